#include "platform/ipc/KPTask.h"
#include "platform/ipc/KPXPCConnection.h"

#include <QFileInfo>
#include <atomic>
#include <future>
#include <thread>
#include <csignal>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

namespace {

const QString kEcho = QStringLiteral("com.korvane.test.EchoService");

KPXPCObject sampleMessage()
{
    KPXPCObject m = KPXPCObject::dictionary();
    m.setValue("string", KPXPCObject::string("a text"));
    m.setValue("empty", KPXPCObject::string(""));
    m.setValue("signed", KPXPCObject::int64(-9223372036854775807LL - 1));
    m.setValue("unsigned", KPXPCObject::uint64(18446744073709551615ULL));
    m.setValue("bool", KPXPCObject::boolean(true));
    m.setValue("double", KPXPCObject::real(-2.5));
    m.setValue("date", KPXPCObject::date(-1));
    m.setValue("data", KPXPCObject::data(QByteArray("\0\1\2", 3)));
    m.setValue("list", KPXPCObject::array({KPXPCObject::null(), KPXPCObject::int64(3)}));
    return m;
}

class IPC : public ::testing::Test
{
protected:
    void SetUp() override
    {
        signal(SIGPIPE, SIG_IGN);
        qputenv("KORVANE_TOOLS_DIR", KORVANE_TOOLS_BUILD_DIR);
        KPXPC::setExpectedPeerUid(geteuid());
    }
};

TEST_F(IPC, WireFormKeepsEveryKind)
{
    const KPXPCObject m = sampleMessage();
    const KPXPCObject back = KPXPCObject::decode(m.encode());
    EXPECT_EQ(back, m);
    EXPECT_EQ(back.valueForKey("unsigned").kind(), KPXPCObject::Kind::UInt64);
    EXPECT_EQ(back.valueForKey("signed").kind(), KPXPCObject::Kind::Int64);
    EXPECT_TRUE(KPXPCObject::decode("garbage").isNone());
    EXPECT_TRUE(KPXPCObject::decode(QByteArray()).isNone());
}

TEST_F(IPC, RoundTripThroughAServiceStartedOnDemand)
{
    KPXPCConnection connection(kEcho);
    const KPXPCObject reply = connection.sendMessageWithReplySync(sampleMessage(), 20000);
    ASSERT_EQ(reply.kind(), KPXPCObject::Kind::Dictionary) << reply.errorDescription().toStdString();
    EXPECT_EQ(reply.valueForKey("reply").stringValue(), QStringLiteral("echo"));
    KPXPCObject expected = sampleMessage();
    expected.setValue("reply", KPXPCObject::string("echo"));
    EXPECT_EQ(reply, expected);
    EXPECT_EQ(QFileInfo(KPXPC::socketFolder()).permissions() & (QFile::ReadOther | QFile::ReadGroup),
              QFile::Permissions());
}

TEST_F(IPC, FailuresAreErrorsNeverHangs)
{
    KPXPCConnection echo(kEcho);
    KPXPCObject hang = KPXPCObject::dictionary({{"action", KPXPCObject::string("sleep")}});
    const KPXPCObject timedOut = echo.sendMessageWithReplySync(hang, 300);
    ASSERT_EQ(timedOut.kind(), KPXPCObject::Kind::Error);
    EXPECT_EQ(timedOut.errorKind(), KPXPCObject::ErrorKind::Timeout);

    KPXPCObject exitNow = KPXPCObject::dictionary({{"action", KPXPCObject::string("exit")}});
    const KPXPCObject interrupted = echo.sendMessageWithReplySync(exitNow, 20000);
    ASSERT_EQ(interrupted.kind(), KPXPCObject::Kind::Error);
    EXPECT_EQ(interrupted.errorKind(), KPXPCObject::ErrorKind::ConnectionInterrupted);

    const KPXPCObject missing =
        KPXPCConnection("com.korvane.test.NoSuchService").sendMessageWithReplySync(KPXPCObject::dictionary(), 1000);
    ASSERT_EQ(missing.kind(), KPXPCObject::Kind::Error);
    EXPECT_EQ(missing.errorKind(), KPXPCObject::ErrorKind::ConnectionInvalid);
    const KPXPCObject path = KPXPCConnection("../escape").sendMessageWithReplySync(KPXPCObject::dictionary(), 1000);
    EXPECT_EQ(path.errorKind(), KPXPCObject::ErrorKind::ConnectionInvalid);
}

TEST_F(IPC, PeersOfAnotherUserAreRefused)
{
    KPXPCListener listener("com.korvane.test.Local", [](const KPXPCObject& m) { return m; });
    ASSERT_TRUE(listener.listen());
    listener.start();
    KPXPCConnection local("com.korvane.test.Local");
    EXPECT_EQ(local.sendMessageWithReplySync(KPXPCObject::dictionary(), 5000).kind(), KPXPCObject::Kind::Dictionary);

    // Both ends check: the client refuses the service, and the service the client.
    KPXPC::setExpectedPeerUid(geteuid() + 1);
    const KPXPCObject refused = local.sendMessageWithReplySync(KPXPCObject::dictionary(), 2000);
    ASSERT_EQ(refused.kind(), KPXPCObject::Kind::Error);
    EXPECT_EQ(refused.errorKind(), KPXPCObject::ErrorKind::ConnectionInvalid);
    listener.stop();
    KPXPC::setExpectedPeerUid(geteuid());
}

TEST_F(IPC, IdleListenersRetireAndOneServiceHoldsAName)
{
    const QString name = QStringLiteral("com.korvane.test.Idle");
    KPXPCListener first(name, [](const KPXPCObject& m) { return m; });
    ASSERT_TRUE(first.listen());
    first.setIdleTimeout(400);
    // A second instance finds the socket held and ends at once.
    KPXPCListener second(name, [](const KPXPCObject& m) { return m; });
    QString why;
    EXPECT_FALSE(second.listen(&why));
    EXPECT_EQ(why, QStringLiteral("service already running"));

    std::atomic<bool> ended{false};
    std::thread runner([&] {
        first.run();
        ended = true;
    });
    KPXPCConnection connection(name);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(connection.sendMessageWithReplySync(KPXPCObject::dictionary(), 5000).kind(), KPXPCObject::Kind::Dictionary);
        usleep(200000);
    }
    EXPECT_FALSE(ended.load()) << "requests keep the listener alive";
    runner.join();
    EXPECT_FALSE(QFileInfo::exists(KPXPC::socketPath(name)));
    // Once it has gone, a new instance takes the name.
    KPXPCListener third(name, [](const KPXPCObject& m) { return m; });
    EXPECT_TRUE(third.listen());
    third.start();
    EXPECT_EQ(connection.sendMessageWithReplySync(KPXPCObject::dictionary(), 5000).kind(), KPXPCObject::Kind::Dictionary);
    third.stop();
}

TEST_F(IPC, ARetiringListenerAnswersWhatItHasAccepted)
{
    const QString name = QStringLiteral("com.korvane.test.Retiring");
    KPXPCListener listener(name, [](const KPXPCObject& m) {
        usleep(300000);
        return m;
    });
    ASSERT_TRUE(listener.listen());
    listener.start();
    std::vector<std::thread> clients;
    std::atomic<int> answered{0};
    for (int i = 0; i < 4; ++i)
        clients.emplace_back([&] {
            if (KPXPCConnection(name).sendMessageWithReplySync(KPXPCObject::dictionary(), 5000).kind() ==
                KPXPCObject::Kind::Dictionary)
                ++answered;
        });
    usleep(100000);
    listener.stop();
    for (auto& client : clients)
        client.join();
    EXPECT_EQ(answered.load(), 4);
}

TEST_F(IPC, ABusyConnectionNeverHoldsUpTheNext)
{
    // Workers are kept for later connections, but a connection never waits for a busy one: the
    // first request is answered only after the second has been. The later rounds meet the kept
    // workers.
    const QString name = QStringLiteral("com.korvane.test.Busy");
    std::promise<void> secondAnswered;
    std::shared_future<void> released = secondAnswered.get_future().share();
    KPXPCListener listener(name, [released](const KPXPCObject& m) {
        if (m.valueForKey("action").stringValue() == QLatin1String("wait"))
            released.wait_for(std::chrono::seconds(10));
        return m;
    });
    ASSERT_TRUE(listener.listen());
    listener.start();
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        KPXPCObject first;
        std::thread waiting([&] {
            first = KPXPCConnection(name).sendMessageWithReplySync(
                KPXPCObject::dictionary({{"action", KPXPCObject::string("wait")}}), 15000);
        });
        usleep(50000);
        const KPXPCObject second = KPXPCConnection(name).sendMessageWithReplySync(KPXPCObject::dictionary(), 3000);
        EXPECT_EQ(second.kind(), KPXPCObject::Kind::Dictionary) << second.errorDescription().toStdString();
        if (round == 0)
            secondAnswered.set_value();
        waiting.join();
        EXPECT_EQ(first.kind(), KPXPCObject::Kind::Dictionary);
    }
    listener.stop();
}

TEST(KPTask, LinesExitStatusAndSignals)
{
    KPTask task("/usr/bin/printf", {"one\\ntwo\\nlast"});
    ASSERT_TRUE(task.launch());
    QByteArray line;
    KPTask::Stream stream;
    QList<QByteArray> lines;
    while (task.readLine(&line, &stream, 5000))
        lines.append(line);
    EXPECT_EQ(lines, (QList<QByteArray>{"one", "two", "last"}));
    EXPECT_EQ(task.waitUntilExit(), 0);

    KPTask failing("/bin/ls", {"/no/such/folder/at/all"});
    ASSERT_TRUE(failing.launch());
    bool sawError = false;
    while (failing.readLine(&line, &stream, 5000))
        sawError = sawError || stream == KPTask::StandardError;
    EXPECT_TRUE(sawError);
    EXPECT_NE(failing.waitUntilExit(), 0);

    KPTask sleeper("/bin/sleep", {"30"});
    ASSERT_TRUE(sleeper.launch());
    sleeper.sendSignal(SIGTERM);
    EXPECT_EQ(sleeper.waitUntilExit(), 128 + SIGTERM);

    KPError error;
    KPTask missing("/no/such/program", {});
    EXPECT_FALSE(missing.launch(&error));
    EXPECT_FALSE(error.isNull());
}

TEST(KPTask, MergedOutputInputPipeTimedWaitsAndProcessDescriptor)
{
    KPTask task("/bin/sh", {"-c", "read line; echo \"got $line\"; echo oops >&2; exec sleep 30"});
    task.setStandardInputPipe(true);
    task.setMergesStandardError(true);
    ASSERT_TRUE(task.launch());
    EXPECT_GE(task.processDescriptor(), 0);
    ASSERT_EQ(::write(task.standardInputDescriptor(), "in\n", 3), 3);
    task.closeStandardInput();
    EXPECT_EQ(task.standardInputDescriptor(), -1);
    QByteArray line;
    KPTask::Stream stream;
    ASSERT_TRUE(task.readLine(&line, &stream, 5000));
    EXPECT_EQ(line, "got in");
    ASSERT_TRUE(task.readLine(&line, &stream, 5000));
    EXPECT_EQ(line, "oops");
    EXPECT_EQ(stream, KPTask::StandardOutput);
    EXPECT_FALSE(task.waitUntilExit(100));
    // The signal goes through the process descriptor, from another thread.
    std::thread([&] { task.sendSignal(SIGTERM); }).join();
    EXPECT_TRUE(task.waitUntilExit(5000));
    EXPECT_EQ(task.terminationSignal(), SIGTERM);
    EXPECT_EQ(task.exitStatus(), -1);
    QByteArray rest;
    while (task.readAvailable(&rest) > 0) {
    }
    EXPECT_EQ(task.readAvailable(&rest), 0);
}

} // namespace
