/*
 * Checks how the log readers find, order, strip and mark as sent the logs of one program. The
 * tests write small files into the folders that KPFolders names and then read them back through
 * the readers. Log names begin with the program's name, which is how a reader tells its own files
 * from others. The last test uses a real crash file, produced by a child process that kills itself
 * with a signal.
 */
#include "platform/core/KPCrashHandler.h"
#include "platform/core/KPFileInfo.h"
#include "platform/core/KPFolders.h"
#include "platform/core/KPUserDefaults.h"
#include "utilities/reporting/KULogReader.h"
#include "platform/core/tests/main/KorvaneTestChild.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <csignal>
#include <gtest/gtest.h>
#include <memory>

namespace {

// A failed assertion here leaves only this helper; the calling test carries on.
void writeFile(const QString& path, const QByteArray& text)
{
    KPFolders::createDirectory(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

// About 1980, well before any file written here, so the date limit excludes nothing unless a test
// sets its own.
const QDateTime kLongAgo = QDateTime::fromSecsSinceEpoch(0).addYears(10);

TEST(KULogReader, RunLogsNewestByRunNumberAndSentBookkeeping)
{
    const QString folder = KPFolders::logsDirectory() + "/Korvane";
    KURunLogReader reader("Xandorack", kLongAgo);
    EXPECT_FALSE(reader.recentLogString().has_value());
    writeFile(folder + "/Xandorack-9.kvnLog", "nine");
    writeFile(folder + "/Xandorack-10.kvnLog", "ten");
    writeFile(folder + "/Xandorack-11.txt", "not a run log");
    writeFile(folder + "/Other-12.kvnLog", "another program");
    EXPECT_EQ(reader.allLogFilePaths().size(), 2);
    // Run numbers compare as numbers: as text, "9" would come after "10" and win.
    EXPECT_EQ(reader.recentLogString(), std::optional<QString>("ten"));

    // An entry already in the sent list must survive the marking, and the second marking must not
    // add the same paths again.
    KPUserDefaults::standardUserDefaults().setObject(QStringList{"/earlier/run.kvnLog"}, "SentRunLogFilePaths");
    reader.markUnsentLogsAsSent();
    reader.markUnsentLogsAsSent();
    EXPECT_TRUE(reader.unsentLogFilePaths().isEmpty());
    QStringList sent = reader.sentLogFilePaths().value_or(QStringList());
    sent.sort();
    EXPECT_EQ(sent, (QStringList{"/earlier/run.kvnLog", folder + "/Xandorack-10.kvnLog", folder + "/Xandorack-9.kvnLog"}));
    EXPECT_FALSE(reader.recentLogString().has_value());

    // The base reader keeps no sent list, so marking changes nothing and its logs all stay unsent.
    KULogReader base("Xandorack", kLongAgo);
    EXPECT_FALSE(base.sentLogFilePaths().has_value());
    base.markUnsentLogsAsSent();
    EXPECT_EQ(base.unsentLogFilePaths(), base.allLogFilePaths());
}

TEST(KULogReader, EarliestReportDateIsExclusive)
{
    const QString path = KPFolders::logsDirectory() + "/Korvane/Cutoff-0.kvnLog";
    writeFile(path, "x");
    const auto created = KPFileInfo::creationDate(path);
    if (!created)
        GTEST_SKIP() << "this file system keeps no birth times";
    // A log created exactly at the limit is left out; moving the limit one second earlier lets it
    // in.
    EXPECT_TRUE(KURunLogReader("Cutoff", *created).unsentLogFilePaths().isEmpty());
    EXPECT_EQ(KURunLogReader("Cutoff", created->addSecs(-1)).unsentLogFilePaths(), QStringList{path});
}

TEST(KULogReader, CrashReportsAndStripping)
{
    const QString folder = KPFolders::diagnosticReportsDirectory();
    writeFile(folder + "/Xandorack_2014-01-02-101010_host.crash", "first\nBinary Images:\n0x1 a\n\nrest\n");
    // The lower-case heading checks that stripping ignores case.
    writeFile(folder + "/Xandorack_2014-01-03-090000_host.hang", "second\nbinary images:\n0x2 b\n\nafter\n");
    writeFile(folder + "/Xandorack_x.spin", "spin");
    writeFile(folder + "/OtherApp_x.crash", "other");
    KUCrashLogReader plain("Xandorack", kLongAgo, false);
    EXPECT_EQ(plain.recentLogString(), std::optional<QString>("second\nbinary images:\n0x2 b\n\nafter\n"));
    KUCrashLogReader stripping("Xandorack", kLongAgo, true);
    EXPECT_EQ(stripping.recentLogString(), std::optional<QString>("second\nafter\n"));
    // Stripping runs from the heading through the next blank line, or to the end of the text when
    // no blank line follows, as here.
    EXPECT_EQ(KUCrashLogReader::stripBinaryImages(QString("a\nBinary Images:\n1\n2")), std::optional<QString>("a\n"));
    EXPECT_FALSE(KUCrashLogReader::stripBinaryImages(std::nullopt).has_value());

    KUCrashReportReader report("Xandorack", kLongAgo, true);
    // The report reader takes the .crash and .hang files but not the .spin file, which is why that
    // one is still unsent below.
    EXPECT_EQ(report.unsentCrashLogFilePathsInDirectory(folder).size(), 2);
    const auto joined = report.combinedCrashLogString();
    ASSERT_TRUE(joined.has_value());
    EXPECT_EQ(*joined, QStringLiteral("<crash_logs app_name:\"Xandorack\">\n<crashLog>\nsecond\nafter\n</crashLog>\n"
                                      "<crashLog>\nfirst\nrest\n</crashLog>\n</crash_logs>\n\n\n"));
    report.markCrashLogsAsSent();
    // Both readers share one record of sent files, so marking through one shows in the other.
    EXPECT_EQ(plain.unsentLogFilePaths(), QStringList{folder + "/Xandorack_x.spin"});
    EXPECT_FALSE(report.combinedCrashLogString().has_value());
    EXPECT_EQ(report.crashLogFilePaths().size(), 2);
}

// Needs a process of its own, because the signal ends it.
KORVANE_TEST_CHILD(CrashForTheLogReader)
{
    KPCrashHandler::install();
    raise(SIGSEGV);
    return 0;
}

TEST(KULogReader, FindsTheCrashFileOfACrashedProgram)
{
    const std::unique_ptr<QProcess> child(korvaneStartTestChild("CrashForTheLogReader"));
    ASSERT_TRUE(child->waitForFinished(30000));
    KUCrashLogReader reader("KorvaneUtilitiesTests", kLongAgo, true);
    const auto text = reader.recentLogString();
    ASSERT_TRUE(text.has_value());
    EXPECT_TRUE(text->contains("SIGSEGV"));
    EXPECT_FALSE(text->contains("Binary Images"));
    // Memory map lines carry this permission text, so its absence shows that the mappings were
    // stripped too.
    EXPECT_FALSE(text->contains("r-xp"));
}

} // namespace
