#include "platform/ipc/KPTask.h"
#include "platform/core/KPFolders.h"
#include "platform/core/KPPropertyList.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/ipc/KPXPCConnection.h"
#include "platform/core/tests/main/KorvaneTestWait.h"

#include <QFile>
#include <QFileInfo>
#include <sys/socket.h>
#include <sys/un.h>
#include <atomic>
#include <mutex>
#include <set>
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

// A bare listening socket at the path, standing in for a service that answers by hand; -1 when
// it cannot be made.
int ipcListenRaw(const QByteArray& path)
{
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (size_t(path.size()) >= sizeof addr.sun_path)
        return -1;
    memcpy(addr.sun_path, path.constData(), size_t(path.size()));
    ::unlink(path.constData());
    const int server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (server >= 0 &&
        (::bind(server, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(server, 8) != 0)) {
        ::close(server);
        return -1;
    }
    return server;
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

TEST_F(IPC, WireFormIsABinaryPropertyListBothWays)
{
    // The wire form as a general property-list tree: [tag, value] pairs. Our writer's bytes read
    // back through libplist as that tree, and libplist's bytes of the tree (shared objects, its
    // own integer widths) read back as the message. Long texts, data and lists take the long
    // count form; over 255 objects, two-byte references.
    const QString longText = QStringLiteral("Bildmaterial aus Köln, Kamera A — Rolle 12");
    const QByteArray longData(300, '\x7f');
    KPXPCObject message = sampleMessage();
    message.setValue("long text", KPXPCObject::string(longText));
    message.setValue("long data", KPXPCObject::data(longData));
    QList<KPXPCObject> many;
    QVariantList manyTree;
    for (int i = 0; i < 120; ++i) {
        many.append(KPXPCObject::int64(qint64(i) << (i % 60)));
        manyTree.append(QVariant(QVariantList{"i", qlonglong(qint64(i) << (i % 60))}));
    }
    message.setValue("many", KPXPCObject::array(many));
    const QVariantMap entries{
        {"string", QVariantList{"s", "a text"}},
        {"empty", QVariantList{"s", ""}},
        {"signed", QVariantList{"i", qlonglong(-9223372036854775807LL - 1)}},
        {"unsigned", QVariantList{"u", qlonglong(-1)}},
        {"bool", QVariantList{"b", true}},
        {"double", QVariantList{"d", -2.5}},
        {"date", QVariantList{"t", qlonglong(-1)}},
        {"data", QVariantList{"x", QByteArray("\0\1\2", 3)}},
        {"list", QVariantList{"A", QVariantList{QVariantList{"n", 0}, QVariantList{"i", qlonglong(3)}}}},
        {"long text", QVariantList{"s", longText}},
        {"long data", QVariantList{"x", longData}},
        {"many", QVariantList{"A", manyTree}},
    };
    const QVariant tree = QVariantList{"D", entries};
    const QByteArray ours = message.encode();
    EXPECT_TRUE(ours.startsWith("bplist00"));
    EXPECT_EQ(kpPropertyListFromData(ours), tree);
    const KPXPCObject fromLibplist = KPXPCObject::decode(kpPropertyListData(tree, KPPropertyListFormat::Binary));
    EXPECT_EQ(fromLibplist, message);
    EXPECT_EQ(fromLibplist.valueForKey("unsigned").uint64Value(), 18446744073709551615ULL);

    // Damaged messages are refused, never read past their end: every truncation, and every byte
    // of a small message changed.
    for (qsizetype n = 0; n < ours.size(); ++n)
        EXPECT_TRUE(KPXPCObject::decode(ours.left(n)).isNone()) << n;
    const QByteArray small = sampleMessage().encode();
    for (qsizetype i = 0; i < small.size(); ++i)
        for (const char flip : {char(0x01), char(0x80), char(0xff)}) {
            QByteArray damaged = small;
            damaged[i] = char(damaged[i] ^ flip);
            KPXPCObject::decode(damaged);
        }
    // A list that holds itself twice: refused at the depth limit, and its shared objects, read
    // once per reference, do not double the work at each level.
    const QByteArray loop = QByteArray("bplist00", 8) +
                            QByteArray::fromHex("a20102" "5141" "a20000" "080b0d" "000000000000" "0101"
                                                "0000000000000003" "0000000000000000" "0000000000000010");
    EXPECT_TRUE(KPXPCObject::decode(loop).isNone());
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

TEST_F(IPC, AKeptConnectionSurvivesTheServiceEndingBetweenRequests)
{
    // In order: the retiring listener's closing notice makes the next request open a new
    // connection, to the listener that has taken the name since.
    const QString name = QStringLiteral("com.korvane.test.Kept");
    std::atomic<int> firstServed{0};
    std::atomic<int> secondServed{0};
    auto firstListener = std::make_unique<KPXPCListener>(name, [&](const KPXPCObject& m) {
        ++firstServed;
        return m;
    });
    ASSERT_TRUE(firstListener->listen());
    firstListener->start();
    KPXPCConnection connection(name);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(connection.sendMessageWithReplySync(sampleMessage(), 5000), sampleMessage());
    firstListener->stop();
    firstListener.reset();
    KPXPCListener secondListener(name, [&](const KPXPCObject& m) {
        ++secondServed;
        return m;
    });
    ASSERT_TRUE(secondListener.listen());
    secondListener.start();
    EXPECT_EQ(connection.sendMessageWithReplySync(sampleMessage(), 5000), sampleMessage());
    EXPECT_EQ(firstServed.load(), 3);
    EXPECT_EQ(secondServed.load(), 1);
    secondListener.stop();

    // A crash: the service ends without a notice between two requests; the next request starts
    // it again.
    KPXPCConnection echo(kEcho);
    const KPXPCObject askPid = KPXPCObject::dictionary({{"action", KPXPCObject::string("pid")}});
    const KPXPCObject before = echo.sendMessageWithReplySync(askPid, 20000);
    ASSERT_EQ(before.kind(), KPXPCObject::Kind::Dictionary) << before.errorDescription().toStdString();
    const pid_t crashed = pid_t(before.valueForKey("pid").int64Value());
    ASSERT_GT(crashed, 0);
    ASSERT_EQ(::kill(crashed, SIGKILL), 0);
    ASSERT_TRUE(korvaneEventually([crashed] { return ::kill(crashed, 0) != 0; }, std::chrono::seconds(10)));
    const KPXPCObject after = echo.sendMessageWithReplySync(askPid, 20000);
    ASSERT_EQ(after.kind(), KPXPCObject::Kind::Dictionary) << after.errorDescription().toStdString();
    EXPECT_NE(after.valueForKey("pid").int64Value(), crashed);
}

TEST_F(IPC, AClosingNoticeInPlaceOfTheReplyIsAskedAgainOnce)
{
    // A service that takes a kept connection's request but ends in order without serving it
    // (the request crossed its closing notice): the request goes once more on a new connection.
    // A notice on the new connection too is the failure path, never a loop.
    const QString name = QStringLiteral("com.korvane.test.Notice");
    const QByteArray path = QFile::encodeName(KPXPC::socketPath(name));
    const int server = ipcListenRaw(path);
    ASSERT_GE(server, 0);
    // Each connection: the listed answers in turn ("reply" or "notice"), then it closes.
    auto serveConnection = [server](const std::vector<std::string>& answers) {
        const int fd = ::accept4(server, nullptr, nullptr, SOCK_CLOEXEC);
        for (const std::string& answer : answers) {
            char buffer[65536];
            if (::recv(fd, buffer, sizeof buffer, 0) <= 0)
                break;
            QByteArray message(4, '\0');
            if (answer == "reply") {
                const QByteArray body = KPXPCObject::dictionary({{"n", KPXPCObject::int64(7)}}).encode();
                const quint32 n = quint32(body.size());
                message = QByteArray(1, char(n >> 24)) + char(n >> 16) + char(n >> 8) + char(n) + body;
            }
            ::send(fd, message.constData(), size_t(message.size()), MSG_NOSIGNAL);
        }
        ::close(fd);
    };
    std::thread service([&] {
        serveConnection({"reply", "notice"});
        serveConnection({"reply", "notice"});
        serveConnection({"notice"});
    });
    KPXPCConnection connection(name);
    const KPXPCObject m = KPXPCObject::dictionary();
    EXPECT_EQ(connection.sendMessageWithReplySync(m, 5000).valueForKey("n").int64Value(), 7);
    EXPECT_EQ(connection.sendMessageWithReplySync(m, 5000).valueForKey("n").int64Value(), 7);
    const KPXPCObject failed = connection.sendMessageWithReplySync(m, 5000);
    EXPECT_EQ(failed.kind(), KPXPCObject::Kind::Error);
    EXPECT_EQ(failed.errorKind(), KPXPCObject::ErrorKind::ConnectionInterrupted);
    service.join();
    ::close(server);
    ::unlink(path.constData());
}

TEST_F(IPC, MessagesWrittenTogetherAreAnsweredInTurnOnOneConnection)
{
    // The listener takes several messages from one write (and a large one behind a small one)
    // and answers each in order, on the connection's one thread.
    const QString name = QStringLiteral("com.korvane.test.Together");
    std::mutex threadsMutex;
    std::set<std::thread::id> threads;
    KPXPCListener listener(name, [&](const KPXPCObject& m) {
        std::lock_guard<std::mutex> lock(threadsMutex);
        threads.insert(std::this_thread::get_id());
        return m;
    });
    ASSERT_TRUE(listener.listen());
    listener.start();
    std::vector<KPXPCObject> messages;
    for (int i = 0; i < 3; ++i)
        messages.push_back(KPXPCObject::dictionary({{"n", KPXPCObject::int64(i)}}));
    messages.push_back(KPXPCObject::dictionary({{"large", KPXPCObject::data(QByteArray(100000, 'x'))}}));
    messages.push_back(sampleMessage());
    KPXPCConnection connection(name);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EQ(connection.sendMessagesWithReplySync(messages, 5000), messages);
    }
    EXPECT_EQ(connection.sendMessagesWithReplySync({}, 5000), std::vector<KPXPCObject>());
    listener.stop();
    EXPECT_EQ(threads.size(), 1u);
}

TEST_F(IPC, AFailedMessageOfSeveralLeavesTheOthersTheirOwnAnswers)
{
    // Written together, answered as if each had been sent after its predecessor's reply: the
    // service ending or hanging fails only the message it was serving, and the next goes on a
    // new connection and gets its answer.
    KPXPCConnection echo(kEcho);
    const auto action = [](const char* name) {
        return KPXPCObject::dictionary({{"action", KPXPCObject::string(name)}});
    };
    const std::vector<KPXPCObject> ending =
        echo.sendMessagesWithReplySync({action("pid"), action("exit")}, 20000);
    ASSERT_EQ(ending.size(), 2u);
    ASSERT_EQ(ending[0].kind(), KPXPCObject::Kind::Dictionary) << ending[0].errorDescription().toStdString();
    EXPECT_EQ(ending[1].errorKind(), KPXPCObject::ErrorKind::ConnectionInterrupted);
    // Until the ended instance has gone, a new connection can still reach its socket and die
    // with it, as a request of its own would.
    const pid_t ended = pid_t(ending[0].valueForKey("pid").int64Value());
    ASSERT_TRUE(korvaneEventually([ended] { return ::kill(ended, 0) != 0; }, std::chrono::seconds(10)));

    // The first message starts the service again; the hung one times out alone, with the whole
    // timeout from the reply before it, and the last is answered on a new connection.
    const auto started = std::chrono::steady_clock::now();
    const std::vector<KPXPCObject> slow =
        echo.sendMessagesWithReplySync({action("pid"), action("sleep"), action("pid")}, 400);
    ASSERT_EQ(slow.size(), 3u);
    ASSERT_EQ(slow[0].kind(), KPXPCObject::Kind::Dictionary) << slow[0].errorDescription().toStdString();
    EXPECT_NE(slow[0].valueForKey("pid").int64Value(), ended);
    EXPECT_EQ(slow[1].errorKind(), KPXPCObject::ErrorKind::Timeout);
    ASSERT_EQ(slow[2].kind(), KPXPCObject::Kind::Dictionary) << slow[2].errorDescription().toStdString();
    EXPECT_EQ(slow[2], slow[0]);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
}

TEST_F(IPC, AClosingNoticeBetweenRepliesSendsTheRestAgainOnce)
{
    // A service that answers the first of two messages written together and then ends in order:
    // the second goes once more, on a new connection; a notice there too fails it, never a loop.
    const QString name = QStringLiteral("com.korvane.test.Between");
    const QByteArray path = QFile::encodeName(KPXPC::socketPath(name));
    const int server = ipcListenRaw(path);
    ASSERT_GE(server, 0);
    const auto frame = [](const QByteArray& body) {
        const quint32 n = quint32(body.size());
        return QByteArray(1, char(n >> 24)) + char(n >> 16) + char(n >> 8) + char(n) + body;
    };
    const QByteArray reply = frame(KPXPCObject::dictionary({{"n", KPXPCObject::int64(7)}}).encode());
    const QByteArray notice(4, '\0');
    // Each connection: waits for its bytes, writes the answer at once and closes.
    std::atomic<int> connections{0};
    auto serveConnection = [server, &connections](const QByteArray& answer) {
        const int fd = ::accept4(server, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            return;
        ++connections;
        char buffer[65536];
        if (::recv(fd, buffer, sizeof buffer, 0) > 0)
            ::send(fd, answer.constData(), size_t(answer.size()), MSG_NOSIGNAL);
        ::close(fd);
    };
    // The notice behind the second connection's reply closes it, so that the next call starts on
    // a new one.
    std::thread service([&] {
        serveConnection(reply + notice);
        serveConnection(reply + notice);
        serveConnection(reply + notice);
        serveConnection(notice);
    });
    KPXPCConnection connection(name);
    const KPXPCObject m = KPXPCObject::dictionary();
    const std::vector<KPXPCObject> again = connection.sendMessagesWithReplySync({m, m}, 5000);
    ASSERT_EQ(again.size(), 2u);
    EXPECT_EQ(again[0].valueForKey("n").int64Value(), 7);
    EXPECT_EQ(again[1].valueForKey("n").int64Value(), 7);
    const std::vector<KPXPCObject> failed = connection.sendMessagesWithReplySync({m, m}, 5000);
    ASSERT_EQ(failed.size(), 2u);
    EXPECT_EQ(failed[0].valueForKey("n").int64Value(), 7);
    EXPECT_EQ(failed[1].errorKind(), KPXPCObject::ErrorKind::ConnectionInterrupted);
    // A connection fewer than planned fails the test instead of leaving the stand-in waiting.
    ::shutdown(server, SHUT_RDWR);
    service.join();
    EXPECT_EQ(connections.load(), 4);
    ::close(server);
    ::unlink(path.constData());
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

// A change made on the main thread waits for the end of the turn; a child started before then
// still finds it in the defaults file.
TEST(KPTask, AChildFindsTheDefaultsChangesStillPending)
{
    const QString path = KPFolders::preferencesDirectory() + QStringLiteral("/com.korvane.tests.child.plist");
    KPUserDefaults defaults(path);
    defaults.setString(QStringLiteral("handed over"), QStringLiteral("pendingKey"));
    KPTask task("/bin/cat", {path});
    ASSERT_TRUE(task.launch());
    QByteArray line, text;
    KPTask::Stream stream;
    while (task.readLine(&line, &stream, 5000))
        text += line;
    EXPECT_EQ(task.waitUntilExit(), 0);
    EXPECT_TRUE(text.contains("<string>handed over</string>")) << text.constData();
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
