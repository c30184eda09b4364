/*
 * Checks the value conversions on their own, then whole requests against small test services. The
 * request tests share a fixture that captures log lines, because a failed request shows itself by
 * an empty result together with the exact messages it logged. They need the echo service to be
 * available, while the conversion tests need no service.
 */
#include "logging/KULogger.h"
#include "logging/KUUnitTestAppender.h"
#include "utilities/ipc/XPCRequest.h"

#include <QDateTime>
#include <QTimeZone>
#include <csignal>
#include <gtest/gtest.h>

namespace {

TEST(XPCConversions, Tables)
{
    EXPECT_EQ(nsobject_to_xpc_object(true).kind(), KPXPCObject::Kind::Bool);
    // A short has type code "s", which neither integer check accepts, so it is sent as a double.
    EXPECT_EQ(nsobject_to_xpc_object(QVariant::fromValue<short>(3)).kind(), KPXPCObject::Kind::Double);
    EXPECT_EQ(nsobject_to_xpc_object(qlonglong(-3)).kind(), KPXPCObject::Kind::Int64);
    EXPECT_EQ(nsobject_to_xpc_object(5).kind(), KPXPCObject::Kind::Int64);
    EXPECT_EQ(nsobject_to_xpc_object(5u).kind(), KPXPCObject::Kind::UInt64);
    // The largest unsigned 64-bit value would not survive a detour through a signed integer or a
    // double.
    EXPECT_EQ(nsobject_to_xpc_object(qulonglong(18446744073709551615ull)).uint64Value(), 18446744073709551615ull);
    EXPECT_EQ(nsobject_to_xpc_object(2.5f).kind(), KPXPCObject::Kind::Double);
    const QDateTime epoch = QDateTime::fromMSecsSinceEpoch(0, QTimeZone::utc());
    EXPECT_EQ(nsobject_to_xpc_object(epoch.addMSecs(1900)).dateValue(), 1);
    // Truncation goes toward zero: -1500 ms gives -1, where rounding down would give -2.
    EXPECT_EQ(nsobject_to_xpc_object(epoch.addMSecs(-1500)).dateValue(), -1);
    EXPECT_EQ(xpc_object_to_nsobject(KPXPCObject::date(1)).toDateTime(), epoch.addSecs(1));
    EXPECT_TRUE(nsobject_to_xpc_object(QVariantList{1}).isNone());
    EXPECT_TRUE(nsobject_to_xpc_object(QVariantMap{}).isNone());

    const QVariant empty = xpc_object_to_nsobject(KPXPCObject::string(""));
    EXPECT_EQ(empty.typeId(), QMetaType::QString);
    // The empty text must not come back as a null string, which callers could mistake for no
    // value.
    EXPECT_FALSE(empty.toString().isNull());
    EXPECT_EQ(xpc_object_to_nsobject(KPXPCObject::uint64(7)).typeId(), QMetaType::ULongLong);
    EXPECT_EQ(xpc_object_to_nsobject(KPXPCObject::int64(-7)).typeId(), QMetaType::LongLong);
    EXPECT_FALSE(xpc_object_to_nsobject(KPXPCObject::array()).isValid());

    KPXPCObject dict = KPXPCObject::dictionary();
    // The list cannot be converted and is skipped without affecting "a".
    encode_dictionary_as_xpc_object(dict, {{"a", 1}, {"list", QVariantList{}}});
    EXPECT_EQ(dict.dictionaryEntries().keys(), QStringList{"a"});
    EXPECT_EQ(decode_dictionary_from_xpc_object(dict).value("a").toLongLong(), 1);
}

// Gives each test a fresh appender on the shared logger, so the log lines of one test do not show
// up in the next.
class XPCRequestTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // By default, writing to a pipe or socket whose other end has closed ends the process.
        // Ignoring the signal turns that into a write error, which the crash test needs to get as
        // far as its checks.
        signal(SIGPIPE, SIG_IGN);
        qputenv("KORVANE_TOOLS_DIR", KORVANE_TOOLS_BUILD_DIR);
        appender = std::make_shared<KUUnitTestAppender>(3);
        KULogger::sharedLogger().subscribe(appender);
    }
    // The shared logger outlives the test, so the appender has to be taken off again.
    void TearDown() override { KULogger::sharedLogger().unsubscribe(appender); }
    std::shared_ptr<KUUnitTestAppender> appender;
};

TEST_F(XPCRequestTest, ParametersTravelAsTexts)
{
    XPCRequest request("com.korvane.test.EchoService");
    // The numbers are set as int and double but are expected back as texts, because message()
    // formats each parameter before sending.
    request.setParameters({{"action", "technicalMetadata"}, {"number", 5}, {"real", 2.5}});
    const auto reply = request.send();
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->value("number"), QVariant(QStringLiteral("5")));
    EXPECT_EQ(reply->value("real"), QVariant(QStringLiteral("2.5")));
    EXPECT_EQ(reply->value("action"), QVariant(QStringLiteral("technicalMetadata")));

    XPCRequest empty("com.korvane.test.EchoService");
    const auto emptyReply = empty.send();
    ASSERT_TRUE(emptyReply.has_value());
    // Even a request without parameters gets a dictionary; the one key in it comes from the
    // service.
    EXPECT_EQ(emptyReply->keys(), QStringList{"reply"});
}

TEST_F(XPCRequestTest, FailuresLogAndGiveNothing)
{
    XPCRequest missing("com.korvane.test.Missing");
    EXPECT_FALSE(missing.send().has_value());
    // The general line comes first, then the one for the kind of error.
    EXPECT_EQ(appender->receivedLogStatements(),
              (QStringList{"error calling metadata XPC service",
                           "connection is invalid, service com.korvane.test.Missing not found"}));

    // Without this the lines of the missing service would still be in the second comparison.
    appender->clearLog();
    XPCRequest crashing("com.korvane.test.EchoService");
    // This action makes the service quit instead of answering, which reaches result() as an
    // interrupted connection.
    crashing.setParameters({{"action", "exit"}});
    EXPECT_FALSE(crashing.send().has_value());
    EXPECT_EQ(appender->receivedLogStatements(),
              (QStringList{"error calling metadata XPC service", "premature exit of service, maybe it crashed?"}));
}

} // namespace
