/*
 * Checks power assertions against mock services on two private buses, and again with no bus at
 * all. The first test creates a sleep and a display assertion, then has a Python script ask the
 * mocks which calls arrived and which inhibitors are still held, before and after release. The
 * second points both bus variables at sockets that do not exist and expects creation to return 0,
 * with one log line for each of the two known types. The variables have to be set before the
 * process first uses Qt's shared bus connections, because those keep the bus they were opened on.
 */
#include "platform/core/KPFolders.h"
#include "platform/core/KPLog.h"
#include "platform/core/tests/main/KorvaneTestWait.h"
#include "platform/desktop/KPPowerAssertion.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace {

// %1 is the folder for the socket and %2 the bus type. The own="*" rule lets the mocks claim
// well-known names such as org.freedesktop.login1 without a policy file of their own.
const char* const kKPPowerBusConfig = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>%2</type>
  <listen>unix:dir=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

// Prints the mocks' calls ("login1 Inhibit sleep|Korvane|Jobs|block", "screensaver UnInhibit 7")
// and the inhibitors logind still holds ("held sleep").
const char* const kKPPowerQuery = R"py(
import dbus, sys
system = dbus.bus.BusConnection(sys.argv[1])
session = dbus.bus.BusConnection(sys.argv[2])
login = system.get_object('org.freedesktop.login1', '/org/freedesktop/login1')
for call in dbus.Interface(login, 'org.freedesktop.DBus.Mock').GetCalls():
    if call[1] == 'Inhibit':
        print('login1 Inhibit ' + '|'.join(str(a) for a in call[2]))
for inhibitor in dbus.Interface(login, 'org.freedesktop.login1.Manager').ListInhibitors():
    print('held ' + str(inhibitor[0]))
saver = session.get_object('org.freedesktop.ScreenSaver', '/org/freedesktop/ScreenSaver')
for call in dbus.Interface(saver, 'org.freedesktop.DBus.Mock').GetCalls():
    print('screensaver ' + str(call[1]) + ' ' + '|'.join(str(a) for a in call[2]))
)py";

// Tries each interpreter by importing the two modules. execute() gives a negative value when a
// program cannot be started, so an interpreter that is not there is passed over like one without
// dbusmock. Empty when neither works.
QString kpPowerMockPython()
{
    for (const QString& candidate : {QStringLiteral("/usr/bin/python3"), QStringLiteral("python3")})
        if (QProcess::execute(candidate, {QStringLiteral("-c"), QStringLiteral("import dbusmock, dbus")}) == 0)
            return candidate;
    return {};
}

// Two private buses standing in for the system and the session bus, with dbusmock's logind
// template on the one and a screen saver (Inhibit answers the cookie 7) on the other; the bus
// variables point at them while the object lives.
class KPPowerBusMock
{
public:
    KPPowerBusMock() : mPython(kpPowerMockPython()) {}
    ~KPPowerBusMock()
    {
        // The services stop before the buses they are connected to. Each process gets 3 seconds to
        // end by itself, then is killed; the last wait collects it before its QProcess is
        // destroyed.
        for (QProcess* process : {&mLogind, &mSaver, &mSystem, &mSession}) {
            process->terminate();
            if (!process->waitForFinished(3000))
                process->kill();
            process->waitForFinished(3000);
        }
        // An empty path makes QDir mean the current directory, so without this check an object
        // that was never started would delete the working directory.
        if (!mFolder.isEmpty())
            QDir(mFolder).removeRecursively();
    }
    // Empty when both tools are there; otherwise the text for the test's skip message. To be asked
    // before start(), which needs mPython.
    QString missingTool() const
    {
        if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
            return QStringLiteral("dbus-daemon is not installed");
        return mPython.isEmpty() ? QStringLiteral("python3-dbusmock is not installed") : QString();
    }
    // Brings up both buses, then the mock services, then the screen saver's methods. True only
    // once the setup script and the query script have both succeeded, so the tests can read
    // calls() straight away.
    bool start()
    {
        mFolder = KPFolders::makeTemporaryFolder(QStringLiteral("power-bus"));
        mSystemAddress = startBus(mSystem, QStringLiteral("system"));
        mSessionAddress = startBus(mSession, QStringLiteral("session"));
        if (mSystemAddress.isEmpty() || mSessionAddress.isEmpty())
            return false;
        // Set before systemEnvironment() is read below, so the mocks inherit the addresses along
        // with the code under test in this process.
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", mSystemAddress.toUtf8());
        qputenv("DBUS_SESSION_BUS_ADDRESS", mSessionAddress.toUtf8());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        mLogind.setProcessEnvironment(environment);
        mLogind.start(mPython, {QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--system"),
                                QStringLiteral("--template"), QStringLiteral("logind")});
        mSaver.setProcessEnvironment(environment);
        mSaver.start(mPython, {QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--session"),
                               QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("/org/freedesktop/ScreenSaver"),
                               QStringLiteral("org.freedesktop.ScreenSaver")});
        if (!mLogind.waitForStarted(5000) || !mSaver.waitForStarted(5000))
            return false;
        // Inhibit takes two strings and answers an unsigned 7, UnInhibit takes that number back.
        // The fixed cookie is what lets a test look for "screensaver UnInhibit 7".
        const QString setUp = QStringLiteral(
            "import dbus, sys\n"
            "bus = dbus.bus.BusConnection(sys.argv[2])\n"
            "mock = dbus.Interface(bus.get_object('org.freedesktop.ScreenSaver', '/org/freedesktop/ScreenSaver'),"
            " 'org.freedesktop.DBus.Mock')\n"
            "mock.AddMethod('', 'Inhibit', 'ss', 'u', 'ret = 7')\n"
            "mock.AddMethod('', 'UnInhibit', 'u', '', '')\n");
        // A started process need not have claimed its bus name yet, so the scripts are run again
        // until both succeed. The query reaches logind too, which the setup script does not touch.
        return korvaneEventually([&] { return run(setUp) && run(QString::fromUtf8(kKPPowerQuery)); },
                                 std::chrono::seconds(15));
    }
    // Asks afresh on each call, in a new Python process with its own connections, so the result
    // shows the mocks' state at that moment.
    QStringList calls() const
    {
        QString output;
        run(QString::fromUtf8(kKPPowerQuery), &output);
        return output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

private:
    // Each bus gets a folder and a configuration file by its type, such as "system" and
    // "system.conf", so the two do not meet. Returns the address the daemon printed, or an empty
    // string on failure.
    QString startBus(QProcess& daemon, const QString& type)
    {
        const QString folder = mFolder + QLatin1Char('/') + type;
        QDir().mkpath(folder);
        QFile config(folder + QStringLiteral(".conf"));
        if (!config.open(QIODevice::WriteOnly))
            return {};
        config.write(QString::fromLatin1(kKPPowerBusConfig).arg(folder, type).toUtf8());
        config.close();
        // --nofork keeps the daemon as the direct child, so that terminate() in the destructor
        // reaches it.
        daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--config-file=") + config.fileName(),
                                                     QStringLiteral("--nofork"), QStringLiteral("--print-address")});
        if (!daemon.waitForStarted(5000))
            return {};
        // The address is the first line the daemon prints; reading before a whole line is there
        // could give a cut or empty address.
        korvaneEventually([&] { return daemon.canReadLine() || daemon.waitForReadyRead(100); }, std::chrono::seconds(5));
        return QString::fromUtf8(daemon.readLine()).trimmed();
    }
    bool run(const QString& script, QString* output = nullptr) const
    {
        QProcess query;
        // With -c, Python's argv[0] is "-c", so the system address is argv[1] and the session
        // address argv[2], as the scripts expect.
        query.start(mPython, {QStringLiteral("-c"), script, mSystemAddress, mSessionAddress});
        query.waitForFinished(20000);
        if (output)
            *output = QString::fromUtf8(query.readAllStandardOutput());
        return query.exitStatus() == QProcess::NormalExit && query.exitCode() == 0;
    }

    // Empty when no interpreter could import dbusmock.
    QString mPython;
    QString mFolder;
    QString mSystemAddress;
    QString mSessionAddress;
    QProcess mSystem;
    QProcess mSession;
    QProcess mLogind;
    QProcess mSaver;
};

using namespace KPPowerAssertion;

// Each case runs in a process of its own: the buses are Qt's process-wide connections.
TEST(KPPowerAssertionTest, SleepInhibitorHoldsTheDescriptorUntilReleased)
{
    KPPowerBusMock mock;
    if (const QString missing = mock.missingTool(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    ASSERT_TRUE(mock.start());
    // Goes to logind, which answers an inhibit call with a file descriptor: the inhibitor lasts as
    // long as that descriptor is open. An id of 0 means failure.
    const quint32 system = create(KPPowerAssertionPreventSystemSleep, QStringLiteral("Jobs are still running"));
    ASSERT_NE(system, 0u);
    const quint32 display =
        create(KPPowerAssertionPreventUserIdleDisplaySleep, QStringLiteral("Render jobs are still running"));
    ASSERT_NE(display, 0u);
    EXPECT_NE(system, display);
    QStringList calls = mock.calls();
    EXPECT_TRUE(calls.contains(QStringLiteral("held sleep"))) << calls.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(calls.filter(QStringLiteral("login1 Inhibit sleep|")).size(), 1);
    EXPECT_TRUE(calls.filter(QStringLiteral("|Jobs are still running|block")).size() == 1);
    // value(0) gives an empty string when no such call was made, so the check fails instead of
    // reading past the end.
    EXPECT_TRUE(
        calls.filter(QStringLiteral("screensaver Inhibit ")).value(0).endsWith(QStringLiteral("|Render jobs are still running")));
    EXPECT_EQ(heldCount(), 2);

    EXPECT_TRUE(release(system));
    EXPECT_TRUE(release(display));
    EXPECT_FALSE(release(system)) << "a second release holds nothing";
    EXPECT_EQ(heldCount(), 0);
    // logind learns of the closed descriptor some time after release() returns, hence the polling.
    EXPECT_TRUE(korvaneEventually([&] { return !mock.calls().contains(QStringLiteral("held sleep")); }, std::chrono::seconds(10)))
        << "logind sees our descriptor closed";
    // 7 is the cookie the mock gave to Inhibit, so the release passed on the value it had
    // received.
    EXPECT_TRUE(mock.calls().contains(QStringLiteral("screensaver UnInhibit 7")));
}

TEST(KPPowerAssertionTest, WithoutBusCreationFailsAndLogsOnce)
{
    const QString folder = KPFolders::makeTemporaryFolder(QStringLiteral("no-bus"));
    // The folder exists but holds no socket called "none", so connecting fails at once.
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + folder + "/none").toUtf8());
    qputenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + folder + "/none").toUtf8());
    QFile log(folder + QStringLiteral("/log.txt"));
    ASSERT_TRUE(log.open(QIODevice::ReadWrite));
    const int previous = kpStandardErrorDescriptor();
    // Sends the log output into the file so that it can be counted. The former descriptor is put
    // back below, before the file is closed.
    kpSetStandardErrorDescriptor(log.handle());
    EXPECT_EQ(create(KPPowerAssertionPreventSystemSleep, QStringLiteral("Jobs are still running")), 0u);
    // The same request a second time: it has to fail again, yet add no second line to the log.
    EXPECT_EQ(create(KPPowerAssertionPreventSystemSleep, QStringLiteral("Jobs are still running")), 0u);
    EXPECT_EQ(create(KPPowerAssertionPreventUserIdleDisplaySleep, QStringLiteral("Render jobs are still running")), 0u);
    EXPECT_EQ(create(QStringLiteral("PreventNothing"), QStringLiteral("x")), 0u);
    EXPECT_EQ(heldCount(), 0);
    EXPECT_FALSE(release(1));
    kpSetStandardErrorDescriptor(previous);
    // The log was written through the same descriptor, which leaves the file position at the end;
    // reading has to start from the beginning.
    log.seek(0);
    const QString text = QString::fromUtf8(log.readAll());
    EXPECT_EQ(text.count(QStringLiteral("could not create the power assertion PreventSystemSleep")), 1) << text.toStdString();
    EXPECT_EQ(text.count(QStringLiteral("could not create the power assertion PreventUserIdleDisplaySleep")), 1);
    log.close();
    QDir(folder).removeRecursively();
}

} // namespace
