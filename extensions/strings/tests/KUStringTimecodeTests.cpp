/*
 * Tests splitting a timecode into hours, minutes, seconds and frames, the readers for single
 * fields, and what they log on failure. The fixture subscribes an appender to the shared logger
 * before each test, so messages() shows what the calls under test wrote. Since results and log
 * lines are checked together, clear() has to run between groups of calls that are counted
 * separately.
 */
#include "extensions/strings/KUStringTimecode.h"
#include "extensions/strings/tests/KUTestPrinters.h"

#include "logging/KULogger.h"
#include "logging/KUUnitTestAppender.h"

#include <gtest/gtest.h>

using namespace KUStringTimecode;

namespace {

// Collects what the timecode readers log while a test runs.
class TimecodeLog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mAppender = std::make_shared<KUUnitTestAppender>(3);
        KULogger::sharedLogger().subscribe(mAppender);
    }
    // The logger outlives the test, so the appender must be taken off again or it would go on
    // receiving later tests' messages.
    void TearDown() override { KULogger::sharedLogger().unsubscribe(mAppender); }
    QStringList messages() const { return mAppender->receivedLogStatements(); }
    void clear() { mAppender->clearLog(); }

    std::shared_ptr<KUUnitTestAppender> mAppender;
};

// One text with the fields expected from it and the number of log lines the split may write.
struct SplitCase
{
    const char* text;
    std::optional<QStringList> components;
    int separatingErrors;
};

TEST_F(TimecodeLog, Splitting)
{
    // Too few fields are logged, but a field that is out of range or malformed gives no components
    // without a message, as does an empty text. A fifth field is dropped. Hours may have three
    // digits and a minus sign; minutes and seconds stop at 59.
    const SplitCase cases[] = {
        {"01:02:03.04", QStringList{"01", "02", "03", "04"}, 0},
        {"-01:00:00.00", QStringList{"-01", "00", "00", "00"}, 0},
        {"01:02:03.04:05", QStringList{"01", "02", "03", "04"}, 0},
        {"123:59:59.99", QStringList{"123", "59", "59", "99"}, 0},
        {"01:02:03", std::nullopt, 1},
        {"01:02", std::nullopt, 1},
        {"", std::nullopt, 0},
        {"01:60:00.00", std::nullopt, 0},
        {"01:-5:00.00", std::nullopt, 0},
        {"01:02:60.00", std::nullopt, 0},
        {"1 2:00:00.00", std::nullopt, 0},
        {"01:02:03.-4", std::nullopt, 0},
    };
    for (const SplitCase& c : cases) {
        // Without this the count would include lines from earlier rows.
        clear();
        EXPECT_EQ(timeCodeComponents(c.text), c.components) << c.text;
        const QStringList logged = messages();
        EXPECT_EQ(logged.size(), c.separatingErrors) << c.text;
        for (const QString& line : logged)
            EXPECT_TRUE(line.contains(QStringLiteral("Error separating Timecode %1 into its components").arg(c.text)))
                << line.toStdString();
    }
}

TEST_F(TimecodeLog, FieldReaders)
{
    EXPECT_EQ(hoursFromTimecodeString("01:02:03.04"), 1);
    EXPECT_EQ(minutesFromTimecodeString("01:02:03.04"), 2);
    EXPECT_EQ(secondsFromTimecodeString("01:02:03.04"), 3);
    EXPECT_EQ(framesFromTimecodeString("01:02:03.04"), 4);
    // Minus one is a real hour value here, and also what a failed read returns, so the number
    // alone cannot tell the two apart.
    EXPECT_EQ(hoursFromTimecodeString("-01:00:00.00"), -1);
    EXPECT_TRUE(messages().isEmpty());
    EXPECT_TRUE(timeStampNegative("-01:00:00.00"));
    EXPECT_FALSE(timeStampNegative("01:00:00.00"));
    EXPECT_FALSE(timeStampNegative(""));

    // Two lines are expected, in this order: the split reports first, then the hours reader adds
    // its own.
    EXPECT_EQ(hoursFromTimecodeString("01:02:03"), -1);
    const QStringList logged = messages();
    // ASSERT stops the test here, because the next lines index into the list.
    ASSERT_EQ(logged.size(), 2);
    EXPECT_TRUE(logged[0].contains("Error separating Timecode 01:02:03 into its components"));
    EXPECT_TRUE(logged[1].contains("Error getting hours from Timecode 01:02:03"));
    clear();
    // For minutes out of range the minutes and seconds readers return -1 silently, while the
    // frames reader logs one line.
    EXPECT_EQ(minutesFromTimecodeString("01:60:00.00"), -1);
    EXPECT_EQ(secondsFromTimecodeString("01:60:00.00"), -1);
    EXPECT_TRUE(messages().isEmpty());
    EXPECT_EQ(framesFromTimecodeString("01:60:00.00"), -1);
    EXPECT_EQ(messages().size(), 1);

    // Padding to two digits does not count the sign, and longer values are not cut.
    EXPECT_EQ(timeCodeComponentStringForTCValue(5), "05");
    EXPECT_EQ(timeCodeComponentStringForTCValue(123), "123");
    EXPECT_EQ(timeCodeComponentStringForTCValue(-5), "-05");
}

} // namespace
