/*
 * These tests check which notification names the notifier lets through and what it puts on the
 * session bus. The filter test runs in the test process against the user defaults. The two bus
 * tests start a private dbus-daemon, then run a test child whose environment names that bus. The
 * child returns a different non-zero code for each step that can fail, and the parent expects 0.
 * The daemon has to start first, because the mock and the child both need the address it prints.
 * The display test reads the mock's recorded calls after the child has ended, while the mock is
 * still running.
 */
#include "jobs/engine/tests/KXHeraldSignalReceiver.h"
#include "jobs/engine/tests/KXJobEngineTestSupport.h"

#include "jobs/common/KXJobsModelAccess.h"
#include "jobs/engine/KXSubmitJobOperation.h"
#include "jobs/engine/dispatch/KXOperationManager.h"
#include "jobs/engine/dispatch/internal/KXHeraldNotifier.h"
#include "model/KXActivityJob.h"
#include "platform/core/KPMainThread.h"
#include "platform/core/KPOperationQueue.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/core/tests/main/KorvaneTestChild.h"
#include "platform/core/tests/main/KorvaneTestPrinters.h"
#include "platform/core/tests/main/KorvaneTestWait.h"
#include "platform/desktop/KPUserNotificationCenter.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace {
// The mock's recorded calls, one line each: method, then the arguments, separated by tabs.
const QString kKXHeraldGetCallsScript = QStringLiteral(
    "import dbus, sys\n"
    "bus = dbus.bus.BusConnection(sys.argv[1])\n"
    "mock = dbus.Interface(bus.get_object('org.freedesktop.Notifications', '/org/freedesktop/Notifications'),"
    " 'org.freedesktop.DBus.Mock')\n"
    "def text(a):\n"
    "    if isinstance(a, dbus.Array):\n"
    "        return '[' + ','.join(str(x) for x in a) + ']'\n"
    "    if isinstance(a, dbus.Dictionary):\n"
    "        return '{' + ','.join('%s=%s' % (k, int(v) if isinstance(v, dbus.Byte) else v) for k, v in sorted(a.items())) + '}'\n"
    "    return str(a)\n"
    "for call in mock.GetCalls():\n"
    "    print('\\t'.join([str(call[1])] + [text(a) for a in call[2]]))\n");

// The Python that has dbusmock: the system's (Debian installs python3-dbusmock there) before
// one found first on the path. Empty when none has it.
QString kxHeraldPython()
{
    // A candidate counts only when the import of both modules exits with 0. QProcess::execute
    // gives a negative value for a program that cannot start or crashes, so a missing interpreter
    // is passed over in the same way as a missing module.
    for (const QString& candidate : {QStringLiteral("/usr/bin/python3"), QStringLiteral("python3")})
        if (QProcess::execute(candidate, {QStringLiteral("-c"), QStringLiteral("import dbusmock, dbus")}) == 0)
            return candidate;
    return {};
}

// A private session bus with, on request, the notification daemon mock on it.
class KXHeraldSessionBus
{
public:
    // Stops the mock before the daemon, since the mock is a client of that bus. A process that was
    // not started is skipped, so this also works after a skipped test or a failed start.
    ~KXHeraldSessionBus()
    {
        for (QProcess* process : {&mMock, &mDaemon})
            if (process->state() != QProcess::NotRunning) {
                process->terminate();
                // A process that ignores the terminate request for 3 seconds is killed. The wait
                // below then collects it, and returns at once where the first wait already saw it
                // end.
                if (!process->waitForFinished(3000))
                    process->kill();
                process->waitForFinished(3000);
            }
    }
    // Empty when the machine lacks what the test needs.
    QString missingTool() const
    {
        if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
            return QStringLiteral("dbus-daemon is not installed");
        if (mPython.isEmpty())
            return QStringLiteral("python3-dbusmock is not installed");
        return {};
    }
    bool startDaemon()
    {
        // With --nofork the daemon stays the direct child of this QProcess, so the destructor can
        // stop it. With --print-address its first output line is the address to connect to.
        mDaemon.start(QStringLiteral("dbus-daemon"),
                      {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address")});
        if (!mDaemon.waitForStarted(5000))
            return false;
        // waitForReadyRead reports only newly arriving data, so canReadLine covers an address that
        // was buffered before the wait began. If nothing arrives within 5 seconds, the line read
        // below is empty and the function returns false.
        korvaneEventually([&] { return mDaemon.waitForReadyRead(100) || mDaemon.canReadLine(); }, std::chrono::seconds(5));
        mAddress = QString::fromUtf8(mDaemon.readLine()).trimmed();
        return !mAddress.isEmpty();
    }
    bool startMock()
    {
        // The mock keeps the system environment, which Python may need to find its modules, and
        // has just the bus address replaced. Without that it would join the user's real session
        // bus.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), mAddress);
        mMock.setProcessEnvironment(environment);
        mMock.start(mPython, {QStringLiteral("-m"), QStringLiteral("dbusmock"),
                                                QStringLiteral("--template"), QStringLiteral("notification_daemon")});
        // A started process does not yet mean a usable mock. The calls script fails until the
        // notification name is owned on the bus, so its first exit with 0 shows that the mock can
        // answer.
        return korvaneEventually([&] { return callsExitCode() == 0; }, std::chrono::seconds(15));
    }
    // Runs the script in a separate Python process and returns one entry per recorded call, oldest
    // first. A query that prints nothing gives an empty list.
    QStringList calls()
    {
        QProcess query;
        query.start(mPython, {QStringLiteral("-c"), kKXHeraldGetCallsScript, mAddress});
        query.waitForFinished(10000);
        return QString::fromUtf8(query.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    QProcessEnvironment childEnvironment() const
    {
        // Starts empty and carries the single bus variable, unlike the mock's environment above.
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), mAddress);
        return environment;
    }

private:
    int callsExitCode()
    {
        QProcess query;
        query.start(mPython, {QStringLiteral("-c"), kKXHeraldGetCallsScript, mAddress});
        query.waitForFinished(10000);
        // A crashed query becomes -1, so startMock does not take it for a ready mock.
        return query.exitStatus() == QProcess::NormalExit ? query.exitCode() : -1;
    }
    QString mPython = kxHeraldPython();
    QProcess mDaemon;
    QProcess mMock;
    QString mAddress;
};

// The count is a running total for the process, not an increase since the last call. The child
// waits for 1 after the copy job and for 3 after two more accepted notifications.
bool kxHeraldSpinUntilAnswered(int count)
{
    return korvaneSpinUntil([&] { return KPUserNotificationCenter::defaultCenter().answeredCount() >= count; }, 10000);
}
} // namespace

// In a child with the private bus: a copy job run by the test job kind, the filtered and the
// unlisted kinds, and a click emitted through the mock.
KORVANE_TEST_CHILD(heraldNotifications)
{
    // With no task setting stored, the task-failed notification posted further down is one that
    // the filter turns away.
    KPUserDefaults::standardUserDefaults().removeObjectForKey(KXHeraldNotificationsOnTaskFinishKey);
    KXHeraldNotifier& notifier = KXHeraldNotifier::sharedNotifier();
    {
        KXEngineLibrary library;
        kxEngineRegisterTestJobKind({QStringLiteral("KXCopyJob")});
        // Each "quick" task runs the fake tool to exit code 0, which gives the text the parent
        // looks for: 3 files, 3 successful, 0 failed.
        auto job = library.makeJob(QStringLiteral("CopyJob"), QStringLiteral("CopyTask"),
                                   {QStringLiteral("quick"), QStringLiteral("quick"), QStringLiteral("quick")});
        KXSubmitJobOperation(job->objectID()).main();
        if (!library.spinUntil([&] { return job->isFinished(); }))
            return 2;
        if (!kxHeraldSpinUntilAnswered(1))
            return 3;
        // The job can read as finished while its operation is still winding down. The queue is
        // drained here because the library, which owns the job's model, is destroyed at the end of
        // this block.
        KXOperationManager::sharedManager().genericJobOperationQueue().waitUntilAllOperationsAreFinished();
    }
    notifier.postNotification(QStringLiteral("Task title"), QStringLiteral("filtered"), KXHeraldNotificationNameTaskFailed, {});
    notifier.postNotification(QStringLiteral("Other title"), QStringLiteral("unlisted"), QStringLiteral("Other kind"), {});
    bool clicked = false;
    bool clickedOnMainThread = false;
    // The action captures two locals by reference, so the child has to see the click before it
    // returns.
    notifier.postNotification(QStringLiteral("Click title"), QStringLiteral("clickable"), QStringLiteral("Other kind"), [&] {
        clicked = true;
        clickedOnMainThread = KPMainThread::isMainThread();
    });
    if (!kxHeraldSpinUntilAnswered(3))
        return 4;
    // The earlier notifications were posted without an action, so exactly one ID should be waiting
    // for a click.
    const QList<uint> ids = KPUserNotificationCenter::defaultCenter().pendingActionIDs();
    if (ids.size() != 1)
        return 5;
    // Asks the mock to send ActionInvoked as a real daemon would. The signature "us" stands for an
    // unsigned ID and a string, here the pending ID and the action key "default".
    QDBusMessage click = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.Notifications"),
                                                       QStringLiteral("/org/freedesktop/Notifications"),
                                                       QStringLiteral("org.freedesktop.DBus.Mock"), QStringLiteral("EmitSignal"));
    click << QStringLiteral("org.freedesktop.Notifications") << QStringLiteral("ActionInvoked") << QStringLiteral("us")
         << QVariantList{QVariant::fromValue(QDBusVariant(ids.first())),
                         QVariant::fromValue(QDBusVariant(QStringLiteral("default")))};
    QDBusConnection::sessionBus().call(click);
    if (!korvaneSpinUntil([&] { return clicked; }, 10000))
        return 6;
    return clickedOnMainThread ? 0 : 7;
}

// In a child with a bus but no notification service: the automation copy still goes out.
KORVANE_TEST_CHILD(heraldSignalWithoutService)
{
    // The subscription must be in place before the post, since a bus signal is not kept for
    // receivers that connect later.
    KXHeraldSignalReceiver receiver;
    if (!receiver.listen())
        return 2;
    KXHeraldNotifier::sharedNotifier().setPostTestNotifications(true);
    KXHeraldNotifier::sharedNotifier().postNotification(QStringLiteral("Copy finished"), QStringLiteral("Copied 1 files"),
                                                        QStringLiteral("Other kind"), {});
    if (!korvaneSpinUntil([&] { return !receiver.received.isEmpty(); }, 10000))
        return 3;
    // The condition stays false, so the wait lasts the full 300 ms and gives a duplicate time to
    // arrive.
    korvaneSpinUntil([] { return false; }, 300); // no second copy
    if (receiver.received.size() != 1)
        return 4;
    const QVariantMap info = receiver.received.first();
    return info.value(QStringLiteral("title")) == QStringLiteral("Copy finished") &&
                   info.value(QStringLiteral("description")) == QStringLiteral("Copied 1 files") &&
                   info.value(QStringLiteral("name")) == QStringLiteral("Other kind")
               ? 0
               : 5;
}

TEST(KXHeraldNotifier, FiltersByTheSettingsAndWritesTheJobDefaultOnlyWhereTheUserHasNone)
{
    KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
    defaults.removeObjectForKey(KXHeraldNotificationsOnTaskFinishKey);
    KXHeraldNotifier::sharedNotifier();
    // Reads the persistent domain to show that obtaining the notifier stored the value.
    EXPECT_TRUE(defaults.persistentDomain().value(KXHeraldNotificationsOnJobFinishKey).toBool());
    EXPECT_TRUE(KXHeraldNotifier::acceptsNotificationName(KXHeraldNotificationNameJobFinished));
    // With the task key absent a task name is refused, while a name outside the registered list is
    // accepted.
    EXPECT_FALSE(KXHeraldNotifier::acceptsNotificationName(KXHeraldNotificationNameTaskFailed));
    EXPECT_TRUE(KXHeraldNotifier::acceptsNotificationName(QStringLiteral("Other kind")));
    // The same static check must follow a changed setting without the notifier being created
    // again.
    defaults.setBool(true, KXHeraldNotificationsOnTaskFinishKey);
    EXPECT_TRUE(KXHeraldNotifier::acceptsNotificationName(KXHeraldNotificationNameTaskFinished));
    defaults.removeObjectForKey(KXHeraldNotificationsOnTaskFinishKey);
    // The lists are compared as a whole, so the order of the names counts too.
    const QStringList names = KXHeraldNotifier::registrationDictionary().value(QStringLiteral("AllNotifications")).toStringList();
    EXPECT_EQ(names, (QStringList{QStringLiteral("Job finished"), QStringLiteral("Job failed"),
                                  QStringLiteral("Subtask finished"), QStringLiteral("Subtask failed")}));
}

TEST(KXHeraldNotifier, ShowsJobNotificationsThroughTheDesktopServiceAndRunsTheClickAction)
{
    KXHeraldSessionBus bus;
    if (const QString missing = bus.missingTool(); !missing.isEmpty())
        GTEST_SKIP() << qPrintable(missing);
    ASSERT_TRUE(bus.startDaemon());
    ASSERT_TRUE(bus.startMock());
    // A child process is needed because Qt keeps one session bus connection per process, and its
    // address must be set before the first use.
    const KorvaneChildResult result =
        korvaneRunTestChild(QStringLiteral("heraldNotifications"), {}, bus.childEnvironment());
    EXPECT_EQ(result.exitCode, 0) << result.output.constData();

    const QStringList calls = bus.calls();
    QStringList notifies;
    for (const QString& call : calls)
        if (call.startsWith(QLatin1String("Notify\t")))
            notifies.append(call);
    // The child posts three notifications directly and the job causes one. The filtered one must
    // not reach the daemon, which leaves three.
    ASSERT_EQ(notifies.size(), 3) << qPrintable(calls.join(QLatin1Char('\n')));
    // Field 0 is the method name, so the eight Notify arguments sit at 1 to 8 and a complete line
    // has at least 9 fields.
    const QStringList copy = notifies[0].split(QLatin1Char('\t'));
    ASSERT_GE(copy.size(), 9);
    EXPECT_EQ(copy[1], QStringLiteral("Xandorack"));
    EXPECT_EQ(copy[2], QStringLiteral("0"));
    EXPECT_EQ(copy[3], QStringLiteral("xandorack"));
    EXPECT_EQ(copy[4], QStringLiteral("Copy finished"));
    EXPECT_EQ(copy[5], QStringLiteral("Copied 3 files, 3 successful, 0 failed"));
    EXPECT_EQ(copy[6], QStringLiteral("[]")) << "no action offered without one";
    // The script sorts the hints by key and prints a byte as a number, which makes this text
    // stable.
    EXPECT_EQ(copy[7], QStringLiteral("{desktop-entry=xandorack,urgency=1}"));
    EXPECT_EQ(copy[8], QStringLiteral("-1"));
    EXPECT_TRUE(notifies[1].contains(QLatin1String("\tOther title\t")));
    // Searches every recorded call, not just the Notify ones, for the filtered title.
    EXPECT_FALSE(calls.join(QLatin1Char('\n')).contains(QLatin1String("Task title")));
    EXPECT_TRUE(notifies[2].contains(QLatin1String("\tClick title\t")));
    // The key "default" offered here is the one the child sends back as the click.
    EXPECT_TRUE(notifies[2].contains(QLatin1String("\t[default,Show]\t")));
}

TEST(KXHeraldNotifier, PostsTheAutomationSignalWithoutANotificationService)
{
    KXHeraldSessionBus bus;
    if (const QString missing = bus.missingTool(); !missing.isEmpty())
        GTEST_SKIP() << qPrintable(missing);
    // The mock is not started here, so the result rests on the signal alone.
    ASSERT_TRUE(bus.startDaemon());
    const KorvaneChildResult result =
        korvaneRunTestChild(QStringLiteral("heraldSignalWithoutService"), {}, bus.childEnvironment());
    // Code 2 means the subscription failed, 3 that no signal came, 4 that there was more than one,
    // and 5 that its texts differ.
    EXPECT_EQ(result.exitCode, 0) << result.output.constData();
}
