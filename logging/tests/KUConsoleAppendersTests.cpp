/*
 * Checks the line built for the console log, the storing and searching of the in-memory appender,
 * and the date text of the printf appender. The appenders are called directly, so nothing here
 * depends on subscriptions or on the logging thread.
 */
#include "logging/KUNSLogAppender.h"
#include "logging/KUPrintfLogAppender.h"
#include "logging/KUUnitTestAppender.h"

#include <gtest/gtest.h>

namespace {

TEST(KUNSLogAppender, ConsoleText)
{
    // The expected "load" comes from the pretty name, as no "function" is given.
    const KULogItem item(QStringLiteral("clip missing"), 0, QStringLiteral("M"), QStringLiteral("error"),
                         {{QStringLiteral("class"), QStringLiteral("KXClip")},
                          {QStringLiteral("prettyFunctionOutput"), QStringLiteral("-[KXClip load]")},
                          {QStringLiteral("group"), QStringLiteral("media")}});
    EXPECT_EQ(KUNSLogAppender::consoleText(item),
              QStringLiteral("[KXClip load] group:media --  clip missing"));
    // An item without values leaves just the fixed characters of the format.
    EXPECT_EQ(KUNSLogAppender::consoleText(KULogItem()), QStringLiteral("[ ] group: --  "));
}

TEST(KUUnitTestAppender, SearchesWithoutRegardToCase)
{
    KUUnitTestAppender appender(3);
    appender.addLogItem(KULogItem::logEntry(QStringLiteral("disk full"), 0, QStringLiteral("M"),
                                            QStringLiteral("error"), {}));
    // A null message has to be kept as an empty string, which the predicate below then finds.
    appender.addLogItem(KULogItem::logEntry(QString(), 0, QStringLiteral("M"), QStringLiteral("error"), {}));
    EXPECT_EQ(appender.receivedLogStatements(),
              (QStringList{QStringLiteral("disk full"), QStringLiteral("")}));
    EXPECT_TRUE(appender.containsLogMessageContainingString(QStringLiteral("DISK")));
    EXPECT_FALSE(appender.containsLogMessageContainingString(QStringLiteral("tape")));
    EXPECT_TRUE(appender.containsLogMessageMatchingPredicate([](const QString& m) { return m.isEmpty(); }));
    appender.clearLog();
    EXPECT_FALSE(appender.containsLogMessageContainingString(QStringLiteral("DISK")));
}

TEST(KUPrintfLogAppender, DateInTheUsersStyle)
{
    KUPrintfLogAppender appender(3);
    const QString now = appender.formattedNow();
    // The last two digits fit styles with a short or a full year: "26" is found in "2026" as well.
    EXPECT_TRUE(now.contains(QString::number(QDate::currentDate().year() % 100))) << now.toStdString();
    EXPECT_TRUE(now.contains(QLatin1Char(':')));
}

} // namespace
