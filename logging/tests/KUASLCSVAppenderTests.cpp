/*
 * Checks the run-log files of KUASLCSVAppender: the number in a new file's name, the escaping of a
 * column, the line prefix and whole rows. The static helpers are tested with tables of cases,
 * while the fixture's tests log into a temporary folder and read the file back. An appender is
 * expected to make its file with the first item it can write, under the next number in the folder,
 * and to add later items to the same file.
 */
#include "platform/core/KPFolders.h"
#include "logging/KUASLCSVAppender.h"
#include "logging/KULogger.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <gtest/gtest.h>

namespace {

// A file that cannot be opened reads as empty, and lines() then gives a single empty entry.
QString readAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll());
}

// An appender writing into a fresh folder of its own.
struct KLRunLogFixture : ::testing::Test
{
    void SetUp() override
    {
        // The Logs/Korvane part is not made here, which leaves it to the appender or to the test.
        // The path ends in a slash because the tests add file names to it directly.
        folder = KPFolders::makeTemporaryFolder(QStringLiteral("runlog")) + QStringLiteral("/Logs/Korvane/");
        appender = std::make_shared<KUASLCSVAppender>(3, QStringLiteral("Xandorack"));
        appender->setLogDirectoryPath(folder);
    }
    // The newline after the last row leaves an empty entry at the end: a header and two rows give
    // 4 entries.
    QStringList lines() const { return readAll(appender->logFilePath()).split(QLatin1Char('\n')); }
    QString folder;
    std::shared_ptr<KUASLCSVAppender> appender;
};

TEST(KUASLCSVAppender, NextRunNumber)
{
    // The expected number is one more than the highest that follows the name and a hyphen, or 0 if
    // no entry counts. Letter case, extension and spaces around the parts do not matter:
    // "xandorack-12.txt" gives 13. Between name and number only the one hyphen may stand, so
    // "Xandorack-Tool-3" and "Xandorack--9" are passed over.
    const struct
    {
        QStringList entries;
        qint64 expected;
    } cases[] = {
        {{}, 0},
        {{QStringLiteral("Xandorack-0.kvnLog"), QStringLiteral("Xandorack-7.kvnLog")}, 8},
        {{QStringLiteral("Xandorack-0.kvnLog"), QStringLiteral("xandorack-12.txt")}, 13},
        {{QStringLiteral("Xandorack-Tool-3.kvnLog"), QStringLiteral("XandorackOther-5.kvnLog")}, 0},
        {{QStringLiteral(" Xandorack - 4.kvnLog"), QStringLiteral("Xandorack--9.kvnLog")}, 5},
        {{QStringLiteral("Xandorack-+2"), QStringLiteral("Other-40.kvnLog"),
          QStringLiteral("Xandorack-.kvnLog")},
         3},
        // No successor exists for the top of the range: such names are passed over.
        {{QStringLiteral("Xandorack-9223372036854775807.kvnLog"),
          QStringLiteral("Xandorack-99999999999999999999"), QStringLiteral("Xandorack-1.kvnLog")},
         2},
        {{QStringLiteral("Xandorack-9223372036854775806.kvnLog")}, 9223372036854775807LL},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KUASLCSVAppender::nextRunNumber(c.entries, QStringLiteral("Xandorack")), c.expected)
            << c.entries.join(QLatin1Char(' ')).toStdString();
}

TEST(KUASLCSVAppender, ColumnsAreEscaped)
{
    // Commas are dropped and a newline becomes a backslash and an "n", so a row stays on one line
    // and can be split at its commas.
    const struct
    {
        const char* text;
        const char* column;
    } cases[] = {
        {"a,b\nc", "ab\\nc"},
        {"plain", "plain"},
        {",,\n\n", "\\n\\n"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KUASLCSVAppender::escapedColumn(QString::fromUtf8(c.text)), QString::fromUtf8(c.column));
}

TEST(KUASLCSVAppender, LinePrefixNamesTheSeverityAndHoldsNoComma)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // Levels 0 and 1 have names of their own; the others tried, even 2 and -1, count as debug.
    const struct
    {
        qint32 level;
        const char* name;
    } cases[] = {{0, "<Error>: "}, {1, "<Notice>: "}, {3, "<Debug>: "}, {2, "<Debug>: "}, {-1, "<Debug>: "}};
    for (const auto& c : cases) {
        const QByteArray prefix = KUASLCSVAppender::aslHeader(now, c.level);
        EXPECT_TRUE(prefix.endsWith(c.name)) << prefix.constData();
        // A comma here would shift the columns that follow.
        EXPECT_FALSE(prefix.contains(','));
        EXPECT_TRUE(prefix.contains("[" + QByteArray::number(qint64(getpid())) + "]"));
    }
}

TEST_F(KLRunLogFixture, RowsKeepTheHeadersColumns)
{
    // Taken before the late key is registered below, so these are the keys the header should name.
    // Other tests in the process can add keys, which is why the number of columns is not written
    // out as a constant.
    const QStringList keys = KULogger::sharedLogger().customMetaDataKeys();
    auto item =
        KULogItem::logEntry(QStringLiteral("a,b\nc"), 0, QStringLiteral("M"), QStringLiteral("error:a,b"),
                            {{QStringLiteral("line"), 42},
                             {QStringLiteral("stackTrace"), QStringLiteral("frame 1\nframe 2\n")},
                             {QStringLiteral("frameIndex"), QVariantList{1, 2}},
                             {QStringLiteral("pointer"), QStringLiteral("0x1")}});
    // A fixed time lets the time column be compared exactly, down to the milliseconds.
    item->setTime(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5, 6)));
    appender->addLogItem(item);
    // Keys registered after the file was made get no column in it.
    static int run = 0;
    // Registered keys stay registered, so when the test is repeated in one process a reused name
    // would already be in the header.
    const QString lateKey = QStringLiteral("lateKey%1").arg(++run);
    KULogger::sharedLogger().registerMetaDataKeys({lateKey});
    appender->addLogItem(KULogItem::logEntry(QString(), 1, QStringLiteral("M"), QString(),
                                             {{lateKey, QStringLiteral("late")}}));

    ASSERT_EQ(appender->logFilePath(), folder + QStringLiteral("Xandorack-0.kvnLog"));
    const QStringList file = lines();
    ASSERT_EQ(file.size(), 4) << readAll(appender->logFilePath()).toStdString();
    EXPECT_EQ(file[0], QStringLiteral("aslHeader,message,tags,time,") + keys.join(QLatin1Char(',')));
    EXPECT_EQ(file[3], QString());
    // Equal counts also show that no comma from a value got into a row.
    const int columns = int(file[0].split(QLatin1Char(',')).size());
    for (int i = 1; i <= 2; ++i)
        EXPECT_EQ(file[i].split(QLatin1Char(',')).size(), columns) << file[i].toStdString();

    const QStringList first = file[1].split(QLatin1Char(','));
    EXPECT_TRUE(first[0].endsWith(QStringLiteral("<Error>: ")));
    EXPECT_EQ(first[1], QStringLiteral("ab\\nc"));
    EXPECT_EQ(first[2], QStringLiteral("error:ab"));
    EXPECT_EQ(first[3], QStringLiteral("2026-01-02 03:04:05.006"));
    // The four fixed columns come first, then the keys in registered order: a key at index 3 is
    // found in column 4 + 3 = 7.
    const auto column = [&](const QStringList& row, const char* key) {
        return row[4 + keys.indexOf(QLatin1String(key))];
    };
    EXPECT_EQ(column(first, "line"), QStringLiteral("42"));
    EXPECT_EQ(column(first, "stackTrace"), QStringLiteral("frame 1\\nframe 2\\n"));
    EXPECT_EQ(column(first, "class"), QString());
    EXPECT_EQ(column(first, "pointer"), QStringLiteral("0x1"));
    // The text form of a list is left open; it only has to be there and, by the count above, hold
    // no comma.
    EXPECT_FALSE(column(first, "frameIndex").isEmpty());

    const QStringList second = file[2].split(QLatin1Char(','));
    EXPECT_TRUE(second[0].endsWith(QStringLiteral("<Notice>: ")));
    EXPECT_EQ(second[1], QString());
    EXPECT_EQ(second[2], QString());
    // The late value is left out altogether, not put into another column.
    EXPECT_FALSE(file[2].contains(QStringLiteral("late")));
}

TEST_F(KLRunLogFixture, APlainFileInPlaceOfTheFolderIsReplaced)
{
    // Without its trailing slash the path can name a plain file, which then stands where the
    // folder belongs.
    QString plain = folder;
    plain.chop(1);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(plain).path()));
    QFile file(plain);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a folder");
    file.close();

    appender->addLogItem(
        KULogItem::logEntry(QStringLiteral("first"), 1, QStringLiteral("M"), QStringLiteral("info"), {}));
    EXPECT_TRUE(QFileInfo(plain).isDir());
    ASSERT_EQ(lines().size(), 3);
    EXPECT_TRUE(lines()[1].contains(QStringLiteral(",first,info,")));
}

TEST_F(KLRunLogFixture, EachAppenderMakesTheNextFileAndLeavesOthersAlone)
{
    ASSERT_TRUE(QDir().mkpath(folder));
    // The highest number present is 4, so the first appender takes 5 and the next one 6; the gap
    // from 0 to 3 is not filled.
    QFile existing(folder + QStringLiteral("Xandorack-4.kvnLog"));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("earlier run\n");
    existing.close();

    appender->addLogItem(
        KULogItem::logEntry(QStringLiteral("one"), 1, QStringLiteral("M"), QStringLiteral("info"), {}));
    appender->addLogItem(
        KULogItem::logEntry(QStringLiteral("two"), 1, QStringLiteral("M"), QStringLiteral("info"), {}));
    EXPECT_EQ(appender->logFilePath(), folder + QStringLiteral("Xandorack-5.kvnLog"));
    EXPECT_EQ(lines().size(), 4);

    // A second appender starts a file of its own, even in the same process, and does not join
    // number 5.
    KUASLCSVAppender next(1, QStringLiteral("Xandorack"));
    next.setLogDirectoryPath(folder);
    next.addLogItem(
        KULogItem::logEntry(QStringLiteral("three"), 1, QStringLiteral("M"), QStringLiteral("info"), {}));
    EXPECT_EQ(next.logFilePath(), folder + QStringLiteral("Xandorack-6.kvnLog"));
    EXPECT_EQ(readAll(folder + QStringLiteral("Xandorack-4.kvnLog")), QStringLiteral("earlier run\n"));
}

TEST_F(KLRunLogFixture, AFolderThatCannotBeMadeWritesNothingAndTriesAgain)
{
    // A plain file where a parent folder belongs: no folder can be made below it, not even by root.
    const QString blocked = KPFolders::makeTemporaryFolder(QStringLiteral("blocked"));
    const QString plain = blocked + QStringLiteral("/plain");
    {
        QFile file(plain);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    appender->setLogDirectoryPath(plain + QStringLiteral("/Korvane/"));
    appender->addLogItem(
        KULogItem::logEntry(QStringLiteral("lost"), 1, QStringLiteral("M"), QStringLiteral("info"), {}));
    EXPECT_TRUE(appender->logFilePath().isEmpty());
    // A plain file at the folder's own path is replaced, but one in a parent's place has to be
    // left alone.
    EXPECT_TRUE(QFileInfo(plain).isFile());
    // With the obstacle gone the next item makes the folder and file 0, which shows that the
    // earlier failure does not stop the appender for good.
    ASSERT_TRUE(QFile::remove(plain));
    appender->addLogItem(
        KULogItem::logEntry(QStringLiteral("kept"), 1, QStringLiteral("M"), QStringLiteral("info"), {}));
    EXPECT_EQ(appender->logFilePath(), plain + QStringLiteral("/Korvane/Xandorack-0.kvnLog"));
}

} // namespace
