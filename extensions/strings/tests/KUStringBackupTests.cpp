/*
 * Checks that date, type and version are read from backup file names independently of one another.
 * A table pairs each name with its three expected values, and one loop runs the three readers on
 * every entry.
 */
#include "extensions/strings/KUStringBackup.h"
#include "extensions/strings/tests/KUTestPrinters.h"

#include <QDate>
#include <QTime>
#include <gtest/gtest.h>

using namespace KUStringBackup;

namespace {

// An empty optional means that the reader must return nothing, which differs from a version of 0.
struct BackupCase
{
    const char* name;
    std::optional<QDateTime> date;
    std::optional<QString> type;
    std::optional<qint64> version;
};

TEST(KUStringBackup, NameParts)
{
    const QDateTime mayFirst(QDate(2013, 5, 1), QTime(12, 0, 0));
    // Both "type:" and "type_" spellings are covered. A version that is not a number reads as 0,
    // one without the file extension behind it as absent, and month 13 gives no date.
    const BackupCase cases[] = {
        {"2013-05-01_120000-type:manual-mv:7.kxdb.zip", mayFirst, "manual", 7},
        {"2013-05-01_120000-type:pre restore-mv:12.kxdb.zip", mayFirst, "pre restore", 12},
        {"2013-05-01_120000.kxdb.zip", mayFirst, std::nullopt, std::nullopt},
        {"2013-05-01_120000-type:regular.kxdb.zip", mayFirst, "regular", std::nullopt},
        {"2013-05-01_120000-type:manual-mv:x.kxdb.zip", mayFirst, "manual", 0},
        {"2013-05-01_120000-type:manual-mv:7", mayFirst, "manual", std::nullopt},
        {"2013-05-01_120000-type_pre restore-mv_12.kxdb.zip", mayFirst, "pre restore", 12},
        {"2013-05-01_120000-type_regular.kxdb.zip", mayFirst, "regular", std::nullopt},
        {"notes.txt", std::nullopt, std::nullopt, std::nullopt},
        {"2013-13-01_120000.kxdb.zip", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const BackupCase& c : cases) {
        EXPECT_EQ(backupDate(c.name), c.date) << c.name;
        EXPECT_EQ(backupType(c.name), c.type) << c.name;
        EXPECT_EQ(backupVersion(c.name), c.version) << c.name;
    }
    // Equality of QDateTime compares moments, not time specifications, so local time needs its own
    // check.
    EXPECT_EQ(backupDate("2013-05-01_120000.kxdb.zip")->timeSpec(), Qt::LocalTime);
}

} // namespace
