/*
 * Runs the hub driver against a local TCP server and small shell scripts, all on one thread, so
 * both ends of the connection advance only while waitFor() or spin() processes events. As the
 * messages below show, each starts with a big-endian 32-bit count of the bytes that follow, then
 * holds one or more commands with their arguments. Tests send raw bytes through FakeHub, take the
 * replies from its buffer and compare the delegate calls that Grade noted.
 */
#include "drivers/tangent/TangentHUBDriver.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Processes events until the condition holds or the time is up. Sleeping instead would stall the
// driver and the server, which need this thread's event loop.
bool waitFor(const std::function<bool()>& done, int ms = 3000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// The condition is never true, so this runs for the full time; it is used before checking that
// nothing more has arrived.
void spin(int ms)
{
    waitFor([] { return false; }, ms);
}

QByteArray hex(const char* text)
{
    return QByteArray::fromHex(text);
}

// A parameter without a stored value reads as 0.5, which is 3F000000 in the replies. Changes are
// stored, while resets and actions are only noted.
struct Grade : TangentHUBDriverDelegate
{
    QMap<int, float> values;
    QStringList calls;
    float valueForID(int id) override { return values.value(id, 0.5f); }
    void modifyValueByDelta(float delta, int id) override
    {
        calls << QStringLiteral("modify %1 %2").arg(id).arg(delta);
        values[id] = valueForID(id) + delta;
    }
    void resetParameterWithID(int id) override { calls << QStringLiteral("reset %1").arg(id); }
    void performActionWithID(int id) override { calls << QStringLiteral("action %1").arg(id); }
};

// A stand-in for the hub on an ephemeral loopback port.
struct FakeHub
{
    QTcpServer server;
    QTcpSocket* client = nullptr;
    QByteArray received;

    FakeHub()
    {
        server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server, &QTcpServer::newConnection, &server, [this] {
            client = server.nextPendingConnection();
            QObject::connect(client, &QTcpSocket::readyRead, client, [this] { received += client->readAll(); });
        });
    }
    quint16 port() const { return server.serverPort(); }
    void send(const QByteArray& bytes)
    {
        client->write(bytes);
        client->flush();
    }
    // The next n bytes the driver sent.
    QByteArray take(qsizetype n)
    {
        // On a timeout fewer than n bytes are returned, so the caller's comparison fails rather
        // than the test hanging.
        waitFor([&] { return received.size() >= n; });
        const QByteArray head = received.left(n);
        received.remove(0, head.size());
        return head;
    }
};

struct Scripts
{
    QTemporaryDir dir;
    QString make(const QString& name, const QByteArray& body)
    {
        // The file gets no execute permission, so it has to be run by handing it to a shell.
        const QString path = dir.filePath(name + QStringLiteral(".sh"));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write("#!/bin/sh\n" + body + "\n");
        return path;
    }
};

// The driver is declared last and so destroyed first, while the delegate it points to still
// exists. By default both check scripts exit with 1, which stands for "not running".
struct HubFixture
{
    Scripts scripts;
    FakeHub hub;
    Grade grade;
    std::unique_ptr<TangentHUBDriver> driver;

    explicit HubFixture(const QByteArray& hubCheck = "exit 1", const QByteArray& resolveCheck = "exit 1", bool listening = true)
    {
        TangentHUBDriver::Options options;
        // The port is read before the server may be closed, since a closed server reports 0. With
        // listening false, the driver is then aimed at a port that refuses it.
        options.port = hub.port();
        if (!listening)
            hub.server.close();
        options.hubCheckScript = scripts.make(QStringLiteral("hub"), hubCheck);
        options.resolveCheckScript = scripts.make(QStringLiteral("resolve"), resolveCheck);
        options.scriptTimeoutMs = 200;
        options.connectTimeoutMs = 500;
        options.resourceFolder = QStringLiteral("/usr/share/korvane/tangent/");
        driver = std::make_unique<TangentHUBDriver>(options);
        driver->setDelegate(&grade);
    }
    bool connect()
    {
        driver->setupConnection();
        // Waits for both ends: the driver can count as connected before the server has accepted
        // the socket, and send() needs client to be set.
        return waitFor([&] { return driver->hubConnected() && hub.client; });
    }
};

} // namespace

TEST(TangentHUBDriver, AnswersTheHubsRequests)
{
    HubFixture f;
    f.driver->setMode(2);
    ASSERT_TRUE(f.connect());
    spin(50);
    EXPECT_TRUE(f.hub.received.isEmpty()); // the mode before the connection was dropped

    // Eight bytes follow: command 4 and parameter 0x2A, which is 42. The reply has 16 bytes after
    // its count: command 0x82, the same parameter, the value 0.5 and a zero word.
    f.hub.send(hex("00000008000000040000002A"));
    EXPECT_EQ(f.hub.take(20), hex("00000010000000820000002A3F00000000000000"));
    EXPECT_TRUE(f.driver->elementConnected());

    // A message of length zero is passed over. The next one packs three commands into 28 bytes: 8
    // with one argument, 0x0A with two and 0x0B with parameter 7. Only the last one reaches the
    // delegate.
    f.hub.send(hex("00000000"));
    f.hub.send(hex("0000001C00000008AAAAAAAA0000000ABBBBBBBBCCCCCCCC0000000B00000007"));
    EXPECT_TRUE(waitFor([&] { return f.grade.calls == QStringList{"action 7"}; }));
    EXPECT_TRUE(f.hub.received.isEmpty());

    const QByteArray path = QByteArrayLiteral("/usr/share/korvane/tangent/");
    f.hub.send(hex("0000001C00000001000000000000000211111111111111112222222222222222"));
    // The 23 fixed bytes are the command, two string lengths and a closing zero word, 4 bytes
    // each, plus the 7-letter name. The path adds 27 bytes, hence the length 0x1B.
    const QByteArray reply = f.hub.take(4 + 23 + path.size());
    EXPECT_EQ(qFromBigEndian<quint32>(reply.constData()), quint32(23 + path.size()));
    EXPECT_EQ(reply.mid(4), hex("0000008100000007") + "Korvane" + hex("0000001B") + path + hex("00000000"));

    // A change then a request: the reply carries the value after the change.
    f.hub.send(hex("0000000C00000002000000053E800000"
                   "00000008000000040000000"
                   "5"));
    // 3E800000 is 0.25, so 0.5 becomes 0.75, or 3F400000. The change and the request are each
    // answered with 20 bytes.
    EXPECT_EQ(f.hub.take(40), hex("0000001000000082000000053F40000000000000"
                                  "0000001000000082000000053F40000000000000"));

    f.driver->setMode(3);
    EXPECT_EQ(f.hub.take(12), hex("000000080000008500000003"));
    // Setting up again while connected clears the element state and sends the bare command 0x84
    // over the existing connection.
    f.driver->setupConnection();
    EXPECT_FALSE(f.driver->elementConnected());
    EXPECT_EQ(f.hub.take(8), hex("0000000400000084"));
    spin(20);
    EXPECT_TRUE(f.hub.received.isEmpty());
}

TEST(TangentHUBDriver, SplitsAtEveryByteGiveTheSameCalls)
{
    HubFixture f;
    ASSERT_TRUE(f.connect());
    const QByteArray stream = hex("0000000C00000002000000013F800000"
                                  "00000010"
                                  "00000003000000020000000B00000009");
    // The stream is 36 bytes long, so the cut runs from 1 to 35 and falls inside lengths, commands
    // and arguments alike. The short spin gives the driver a chance to read the first part alone.
    for (qsizetype cut = 1; cut < stream.size(); ++cut) {
        f.grade.calls.clear();
        f.hub.send(stream.left(cut));
        spin(2);
        f.hub.send(stream.mid(cut));
        ASSERT_TRUE(waitFor([&] { return f.grade.calls.size() == 3; })) << cut;
        EXPECT_EQ(f.grade.calls, (QStringList{"modify 1 1", "reset 2", "action 9"})) << cut;
        // Clears away up to 40 bytes of replies, room for two value messages of 20 bytes, so they
        // do not pile up between rounds.
        f.hub.take(40);
    }
}

TEST(TangentHUBDriver, ConnectionErrorsFollowTheChecks)
{
    {
        // The check says the hub is running but nothing listens on its port: this pairing gives
        // error 11. In the next case the check says it is not running, and the same refusal is no
        // error.
        HubFixture f("exit 0", "exit 1", false);
        f.driver->setupConnection();
        ASSERT_TRUE(waitFor([&] { return bool(f.driver->connectionError()); }));
        EXPECT_EQ(f.driver->connectionError().code(), 11);
        EXPECT_EQ(f.driver->connectionError().domain(), QStringLiteral("KXTangentHUBErrorDomain"));
        EXPECT_EQ(f.driver->connectionError().localizedFailureReason(),
                  QStringLiteral("The connection to TangentHub failed becuase of error: 11"));
        EXPECT_FALSE(f.driver->hubConnected());
    }
    {
        HubFixture f("exit 1", "exit 1", false);
        f.driver->setupConnection();
        ASSERT_TRUE(waitFor([&] { return !f.driver->settingUp(); }));
        EXPECT_FALSE(f.driver->connectionError());
        EXPECT_FALSE(f.driver->hubConnected());
    }
    {
        // An error does not rule out a connection: the driver connects and still reports code 20,
        // because the second check exits with 0.
        HubFixture f("exit 1", "exit 0");
        ASSERT_TRUE(f.connect());
        EXPECT_EQ(f.driver->connectionError().code(), 20);
        EXPECT_EQ(f.driver->connectionError().localizedFailureReason(), QStringLiteral("Resolve Daemon is running"));
    }
}

TEST(TangentHUBDriver, HostileMessagesNeverReachTheDelegate)
{
    HubFixture f;
    ASSERT_TRUE(f.connect());
    // Dropped whole, and the stream goes on after it.
    f.hub.send(hex("000F4240") + QByteArray(1000000, '\x0B'));
    // The last word is 0x000F4240, or 1000000, but no bytes follow it, and the driver sends no
    // reply. The next message has four commands in 36 bytes, none of which may cause a delegate
    // call.
    f.hub.send(hex("0000000C0000000100000000000F4240"));
    f.hub.send(hex("00000024"
                   "00000005000000013F800000"
                   "0000000600000001"
                   "0000000700000001"
                   "0000000900000002"));
    // Command 0x4D is unknown, so where its arguments end is unknown too and the rest of the
    // message is given up: action 1 is not performed. Action 4 in the next message shows that the
    // stream is still in step.
    f.hub.send(hex("0000000C0000004D0000000B00000001"));
    f.hub.send(hex("000000080000000B00000004"));
    ASSERT_TRUE(waitFor([&] { return !f.grade.calls.isEmpty(); }, 5000));
    spin(20);
    EXPECT_EQ(f.grade.calls, QStringList{"action 4"});
    EXPECT_TRUE(f.hub.received.isEmpty());
    EXPECT_TRUE(f.driver->hubConnected());

    // A length of 2147483647 is not skipped like the million bytes above; the driver drops the
    // connection.
    f.hub.send(hex("7FFFFFFF"));
    EXPECT_TRUE(waitFor([&] { return !f.driver->hubConnected(); }));
}

TEST(TangentHUBDriver, AClosedHubIsLeftAndReachedAgain)
{
    HubFixture f;
    ASSERT_TRUE(f.connect());
    f.hub.send(hex("000000080000000400000001"));
    f.hub.take(20);
    ASSERT_TRUE(f.driver->elementConnected());
    f.hub.client->close();
    f.hub.client->deleteLater();
    // Cleared so that the next connect() waits for a new socket and is not satisfied by the old
    // one.
    f.hub.client = nullptr;
    ASSERT_TRUE(waitFor([&] { return !f.driver->hubConnected(); }));
    EXPECT_FALSE(f.driver->elementConnected());
    // The count must stand still after the close; a rise would mean that the dead socket keeps
    // waking the driver.
    const int reads = f.driver->readyReadCount();
    spin(200);
    EXPECT_EQ(f.driver->readyReadCount(), reads);
    EXPECT_FALSE(f.driver->connectionError());

    ASSERT_TRUE(f.connect());
    f.hub.send(hex("0000000C000000010000000000000000"));
    // The length word is cut off, as only the command of the reply matters here.
    EXPECT_EQ(f.hub.take(8).mid(4), hex("00000081"));
}

TEST(TangentHUBDriver, SlowOrNoisyChecksDoNotBlock)
{
    {
        // A million bytes are more than a pipe normally holds, so the script would stall if its
        // output were not drained or the script not stopped.
        HubFixture f("head -c 1000000 /dev/zero; exit 0");
        QElapsedTimer timer;
        timer.start();
        f.driver->setupConnection();
        EXPECT_LT(timer.elapsed(), 100);
        EXPECT_TRUE(waitFor([&] { return f.driver->hubConnected(); }));
    }
    {
        HubFixture f("sleep 31; exit 0", "exit 1", false);
        QElapsedTimer timer;
        timer.start();
        f.driver->setupConnection();
        EXPECT_LT(timer.elapsed(), 100);
        ASSERT_TRUE(waitFor([&] { return !f.driver->settingUp(); }));
        EXPECT_LT(timer.elapsed(), 2000);
        EXPECT_FALSE(f.driver->connectionError()); // timed out: not running
        // The script's own child went with it.
        EXPECT_TRUE(waitFor([] { return QProcess::execute(QStringLiteral("pgrep"), {"-f", "^sleep 31$"}) != 0; }, 2000));
    }
}

TEST(TangentHUBDriver, DefaultOptionsUseTheLibrarysScriptsAndThePortVariable)
{
    // 70000 does not fit a 16-bit port, so the default 64246 is used.
    qputenv(TangentHUBDriver::kPortVariable, "70000");
    EXPECT_EQ(TangentHUBDriver::defaultOptions().port, 64246);
    FakeHub hub;
    qputenv(TangentHUBDriver::kPortVariable, QByteArray::number(hub.port()));
    TangentHUBDriver::Options options = TangentHUBDriver::defaultOptions();
    // Removed once the options are read, so that the setting does not leak into other tests of
    // this process.
    qunsetenv(TangentHUBDriver::kPortVariable);
    EXPECT_EQ(options.port, hub.port());
    EXPECT_TRUE(options.hubCheckScript.endsWith(QStringLiteral("/checkForTangentHub.sh")))
        << options.hubCheckScript.toStdString();
    EXPECT_TRUE(options.resolveCheckScript.endsWith(QStringLiteral("/checkForResolve.sh")));
    EXPECT_TRUE(options.resourceFolder.endsWith(QStringLiteral("/share/korvane/tangent/")));
    // No process names are set: the scripts answer "not running", and the listening hub is used.
    EXPECT_TRUE(options.hubProcessNames.isEmpty());
    TangentHUBDriver driver(options);
    driver.setupConnection();
    EXPECT_TRUE(waitFor([&] { return driver.hubConnected(); }));
    EXPECT_FALSE(driver.connectionError());
}
