/*
 * Checks the timer's pairing rules, its two CSV layouts and its running statistics, and then the
 * event recorder's file. The durations come from the real clock, so the tests look at counts, text
 * formats and relations between values; exact figures are used only where they are passed in by
 * hand. The CSV files are written to disk and read back as lines.
 */
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPFolders.h"
#include "utilities/reporting/KVTiming.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace {

// KVTiming's constructor is protected, so a test can make a timer only through a subclass.
class ProfilingTimer : public KVTiming
{
public:
    ProfilingTimer() = default;
};

// Dropping empty parts removes the one after the final newline, so the size is the number of
// non-empty lines. A file that cannot be opened gives none, which the size assertions catch.
QStringList linesOf(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

TEST(KVTiming, ThereIsNoSharedTimer)
{
    EXPECT_EQ(KVTiming::sharedTimer(), nullptr);
    EXPECT_EQ(KPClassRegistry::shared().createInstance("KVTiming"), nullptr);
}

TEST(KVTiming, IndexedDurationsOnlyForCompletedPairs)
{
    QTemporaryDir folder;
    ProfilingTimer timer;
    timer.startTiming("decode", 1);
    timer.startTiming("decode", 2);
    timer.stopTiming("decode", 1);
    // Of the other kind than the name's first use: ignored.
    timer.stopTiming("decode");

    const QString plain = folder.filePath("durations.csv");
    timer.saveCSVToFileAtPath(plain);
    const QStringList lines = linesOf(plain);
    // The header and index 1 only: index 2 was started but never stopped.
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], QStringLiteral("identifier,index,duration,startDate"));
    EXPECT_TRUE(QRegularExpression(R"(^decode,1,\d+\.\d{6},\d{4}-\d\d-\d\d \d\d:\d\d:\d\d \+0000$)")
                    .match(lines[1])
                    .hasMatch())
        << lines[1].toStdString();

    const QString byFrame = folder.filePath("frames.csv");
    timer.saveFrameIndexBasedCSVToFileAtPath(byFrame);
    const QStringList frameLines = linesOf(byFrame);
    ASSERT_EQ(frameLines.size(), 2);
    EXPECT_EQ(frameLines[0], QStringLiteral("index,decode-duration"));
    EXPECT_TRUE(frameLines[1].startsWith(QStringLiteral("1,"))) << frameLines[1].toStdString();
}

TEST(KVTiming, FrameIndexFileHasACellPerNameAndIndex)
{
    QTemporaryDir folder;
    ProfilingTimer timer;
    // Started out of order on purpose, since the rows must come out ascending. Index 2 gets no
    // stop for "write", which leaves one gap in that column.
    for (int index : {3, 1, 2}) {
        timer.startTiming("read", index);
        timer.startTiming("write", index);
        timer.stopTiming("read", index);
        if (index != 2)
            timer.stopTiming("write", index);
    }
    // Has no index and no stop, yet still gets a column, which holds 0.0 in each row.
    timer.startTiming("setup");
    const QString path = folder.filePath("frames.csv");
    timer.saveFrameIndexBasedCSVToFileAtPath(path);
    const QStringList lines = linesOf(path);
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0], QStringLiteral("index,read-duration,setup-duration,write-duration"));
    for (int i = 1; i <= 3; ++i) {
        const QStringList cells = lines[i].split(QLatin1Char(','));
        ASSERT_EQ(cells.size(), 4) << lines[i].toStdString();
        EXPECT_EQ(cells[0], QString::number(i));
        EXPECT_EQ(cells[2], QStringLiteral("0.0"));
        // Checks both directions: the gap is filled at index 2, and the other two rows hold a
        // measured value.
        EXPECT_EQ(cells[3] == QStringLiteral("0.0"), i == 2) << lines[i].toStdString();
    }
}

TEST(KVTiming, StatisticsCountCompletedPairsOfUnindexedNames)
{
    ProfilingTimer timer;
    for (int i = 0; i < 3; ++i)
        timer.startTiming("model");
    timer.stopTiming("model");
    timer.stopTiming("model");
    const QString report = timer.statistics();
    const KVTiming::Statistics model = timer.statisticsRecords().value("model");
    // Three starts and two stops make two pairs; the third start is left out.
    EXPECT_EQ(model.timesCalled, 2);
    EXPECT_LE(model.minTime, model.maxTime);
    // With exactly two measurements the average lies midway between minimum and maximum, so this
    // checks the sum without knowing the durations.
    EXPECT_NEAR(model.sumTime / model.timesCalled, (model.minTime + model.maxTime) / 2, 1e-9);
    const QString rule = QString(40, QLatin1Char('=')) + QLatin1Char('\n');
    EXPECT_TRUE(report.startsWith(QStringLiteral("\n") + rule + QStringLiteral("Statistics:\n") + rule));
    EXPECT_TRUE(report.contains(QStringLiteral("model\n# of Calls:\t 2\t\tavgTime:\t ")));
    EXPECT_TRUE(report.endsWith(QString(38, QLatin1Char('-')) + QStringLiteral("\n") + rule));
    // Each report adds the same pairs again.
    timer.statistics();
    EXPECT_EQ(timer.statisticsRecords().value("model").timesCalled, 4);

    // These values and their sum are exact in binary, so the results can be compared without a
    // tolerance.
    timer.addElapsedTime(0.5, "manual");
    timer.addElapsedTime(1.5, "manual");
    const KVTiming::Statistics manual = timer.statisticsRecords().value("manual");
    EXPECT_EQ(manual.sumTime, 2.0);
    EXPECT_EQ(manual.minTime, 0.5);
    EXPECT_EQ(manual.maxTime, 1.5);
}

TEST(KVTimeRecorder, SavesItsEventsInThePrivateTemporaryFolder)
{
    KVTimeRecorder::addEventWithType("launch");
    KVTimeRecorder::addEventWithType("library open");
    const QString path = KVTimeRecorder::saveCsv();
    ASSERT_FALSE(path.isEmpty());
    EXPECT_EQ(QFileInfo(path).absolutePath(), QDir(KPFolders::temporaryDirectory()).absolutePath());
    EXPECT_TRUE(QFileInfo(path).fileName().startsWith(QStringLiteral("stats-")));
    const QStringList lines = linesOf(path);
    // The list belongs to the whole process and may already hold events of other code, so the two
    // added here are looked for at the end.
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines[0], QStringLiteral("Timestamp,Event"));
    EXPECT_TRUE(QRegularExpression(R"(^\d+\.\d{6},launch$)").match(lines[lines.size() - 2]).hasMatch())
        << lines[lines.size() - 2].toStdString();
    EXPECT_TRUE(lines.last().endsWith(QStringLiteral(",library open")));
}

} // namespace
