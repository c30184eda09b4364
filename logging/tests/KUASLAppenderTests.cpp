/*
 * Checks how one log item becomes a system-log entry, and how that entry turns into journal fields
 * and a syslog line. Only metadata under keys registered with the shared logger comes through, and
 * the priority is 3 although the item's level is 1.
 */
#include "logging/KUASLAppender.h"
#include "logging/KULogger.h"

#include <gtest/gtest.h>

namespace {

TEST(KUASLAppender, EveryItemIsAnErrorWithItsRegisteredMetaData)
{
    // The key is added to the process-wide logger, so later tests in this process see it too. It
    // follows the built-in keys and so comes last below.
    KULogger::sharedLogger().registerMetaDataKeys({QStringLiteral("reel")});
    // No "function" is given: the expected "run" is taken out of "-[KXJob run]".
    const KULogItem item(QStringLiteral("offload, done"), 1, QStringLiteral("M"), QStringLiteral("info"),
                         {{QStringLiteral("class"), QStringLiteral("KXJob")},
                          {QStringLiteral("prettyFunctionOutput"), QStringLiteral("-[KXJob run]")},
                          {QStringLiteral("line"), 7},
                          {QStringLiteral("reel"), QStringLiteral("A001")},
                          {QStringLiteral("unregistered"), QStringLiteral("x")}});
    const KPSystemLog::Entry entry = KUASLAppender::systemLogEntry(item);
    EXPECT_EQ(entry.priority, 3);
    EXPECT_EQ(entry.facility, QStringLiteral("com.apple.console"));
    EXPECT_EQ(entry.message, QStringLiteral("offload, done"));
    // In the order of the registered keys; "prettyFunctionOutput" is not one of them.
    const KPSystemLog::Attributes expected{{QStringLiteral("function"), QStringLiteral("run")},
                                           {QStringLiteral("class"), QStringLiteral("KXJob")},
                                           {QStringLiteral("line"), QStringLiteral("7")},
                                           {QStringLiteral("reel"), QStringLiteral("A001")}};
    EXPECT_EQ(entry.attributes, expected);

    const QList<QByteArray> fields = KPSystemLog::journalFields(entry);
    EXPECT_TRUE(fields.contains("PRIORITY=3"));
    EXPECT_TRUE(fields.contains("FACILITY=com.apple.console"));
    // Journal field names are the attribute keys in upper case.
    EXPECT_TRUE(fields.contains("CLASS=KXJob"));
    EXPECT_TRUE(fields.contains("REEL=A001"));
    EXPECT_EQ(
        KPSystemLog::syslogMessage(entry),
        QByteArray("offload, done [facility=com.apple.console function=run class=KXJob line=7 reel=A001]"));
}

} // namespace
