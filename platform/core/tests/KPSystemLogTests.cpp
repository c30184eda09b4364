/*
 * Covers what becomes of a log entry: fields for the journal, a text for syslog and a line on
 * standard error. The first two are checked on the bytes the functions return, the console line by
 * sending it into a pipe and reading it back.
 */
#include "platform/core/KPLog.h"
#include "platform/core/KPSystemLog.h"

#include <QDateTime>
#include <gtest/gtest.h>

namespace {

TEST(KPSystemLog, JournalFieldNames)
{
    // Letters turn to upper case and characters outside ASCII letters and digits become
    // underscores, one per character and not per UTF-8 byte: "Größe" gives "GR__E". META_ goes in
    // front where the name would repeat one of the entry's own fields, such as MESSAGE, or would
    // be empty or start with an underscore or a digit.
    const struct
    {
        const char* attribute;
        const char* field;
    } cases[] = {
        {"class", "CLASS"},
        {"stackTrace", "STACKTRACE"},
        {"frame-index.2", "FRAME_INDEX_2"},
        {"message", "META_MESSAGE"},
        {"priority", "META_PRIORITY"},
        {"_PID", "META__PID"},
        {"2nd", "META_2ND"},
        {"", "META_"},
        {"Größe", "GR__E"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KPSystemLog::journalFieldName(QString::fromUtf8(c.attribute)), QByteArray(c.field))
            << c.attribute;
}

TEST(KPSystemLog, FieldsAndFallbackMessage)
{
    KPSystemLog::Entry entry;
    entry.priority = KPSystemLog::Warning;
    entry.facility = QStringLiteral("com.korvane.Xandorack3");
    entry.message = QStringLiteral("two\nlines");
    entry.attributes = {{QStringLiteral("stackTrace"), QStringLiteral("a\nb")},
                        {QStringLiteral("message"), QStringLiteral("m")}};
    const QList<QByteArray> fields = KPSystemLog::journalFields(entry);
    // Four fixed fields come first, then the attributes in the order given. The assertion also
    // guards the indexing below.
    ASSERT_EQ(fields.size(), 6);
    EXPECT_EQ(fields[0], QByteArray("MESSAGE=two\nlines"));
    EXPECT_EQ(fields[1], QByteArray("PRIORITY=4"));
    EXPECT_EQ(fields[2], QByteArray("FACILITY=com.korvane.Xandorack3"));
    EXPECT_TRUE(fields[3].startsWith("SYSLOG_IDENTIFIER="));
    EXPECT_EQ(fields[4], QByteArray("STACKTRACE=a\nb"));
    EXPECT_EQ(fields[5], QByteArray("META_MESSAGE=m"));
    // A line break stays as it is in the message but is written as a backslash and n in an
    // attribute, and attribute names are not changed here.
    EXPECT_EQ(KPSystemLog::syslogMessage(entry),
              QByteArray("two\nlines [facility=com.korvane.Xandorack3 stackTrace=a\\nb message=m]"));
}

TEST(KPLog, TimestampsInLocalTime)
{
    // Built from local time, so the expected text holds in any time zone. Adding 999 ms to 58.007
    // must carry into the seconds and give 59.006.
    const QDateTime moment(QDate(2026, 12, 31), QTime(23, 59, 58, 7));
    EXPECT_EQ(kpLogTimestamp(moment.toMSecsSinceEpoch()), QByteArray("2026-12-31 23:59:58.007"));
    EXPECT_EQ(kpLogTimestamp(moment.toMSecsSinceEpoch() + 999), QByteArray("2026-12-31 23:59:59.006"));
    EXPECT_EQ(kpLogTimestamp(moment.toMSecsSinceEpoch() + 2000), QByteArray("2027-01-01 00:00:00.007"));
}

TEST(KPLog, ConsoleLineGoesToTheChosenStandardError)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const int before = kpStandardErrorDescriptor();
    kpSetStandardErrorDescriptor(fds[1]);
    kpLogFormat(QStringLiteral("copied %qi files"), qlonglong(3));
    kpSetStandardErrorDescriptor(before);
    // Once no write end is open, read returns 0 instead of blocking when nothing was logged.
    close(fds[1]);
    char buffer[512] = {};
    const ssize_t got = read(fds[0], buffer, sizeof buffer - 1);
    close(fds[0]);
    ASSERT_GT(got, 0);
    const QString line = QString::fromUtf8(buffer, int(got));
    EXPECT_TRUE(QRegularExpression(
                    QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} \\S+\\[\\d+:\\d+\\] "
                                   "copied 3 files\\n$"))
                    .match(line)
                    .hasMatch())
        << line.toStdString();
}

} // namespace
