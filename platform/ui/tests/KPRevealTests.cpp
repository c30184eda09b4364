// Reveal in the file manager: the widgets' presenter asks FileManager1 on the session bus to
// show the items (a private bus and a stand-in service in a thread of the test's child).
#include "platform/core/tests/main/KorvaneTestChild.h"
#include "platform/ui/KPPresenter.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <cstdio>
#include <gtest/gtest.h>
#include <mutex>

namespace {

// Answers ShowItems and remembers its arguments.
class KPRevealFileManager : public QDBusVirtualObject
{
public:
    QString introspect(const QString&) const override { return {}; }
    // Returning false leaves a call to QtDBus as unhandled. The URIs are the first argument of
    // ShowItems; they are stored before the reply goes out, so a caller that has its reply can
    // rely on them.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.member() != QLatin1String("ShowItems"))
            return false;
        {
            std::lock_guard lock(mutex);
            shown = message.arguments().value(0).toStringList();
        }
        connection.send(message.createReply());
        return true;
    }
    // Guards shown, which is written when a message is handled and read by the child's main
    // thread.
    std::mutex mutex;
    QStringList shown;
};

} // namespace

KORVANE_TEST_CHILD(KPRevealOnPrivateBus)
{
    QThread service;
    service.start();
    KPRevealFileManager manager;
    // The main thread is busy in the reveal below and reads the result right after it, so the
    // service has to answer from a thread of its own.
    manager.moveToThread(&service);
    // A named connection of its own keeps the service apart from the default session bus
    // connection.
    QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("kpRevealService"));
    if (!bus.registerService(QStringLiteral("org.freedesktop.FileManager1")) ||
        !bus.registerVirtualObject(QStringLiteral("/org/freedesktop/FileManager1"), &manager))
        return 2;
    KPWidgetPresenter presenter;
    presenter.revealInFileManager({QStringLiteral("/tmp/a b/Clip.mov"), QStringLiteral("/tmp/Other.kxdbb")});
    std::lock_guard lock(manager.mutex);
    std::printf("shown %s\n", qPrintable(manager.shown.join(QLatin1Char('|'))));
    std::fflush(stdout);
    // Unregistered first, so that no further message is routed to the manager; the thread must
    // then have finished before its QThread is destroyed.
    bus.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
    service.quit();
    service.wait();
    return 0;
}

TEST(KPWidgetPresenter, RevealAsksTheFileManagerToShowTheItems)
{
    if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
        GTEST_SKIP() << "dbus-daemon is not installed";
    QProcess daemon;
    // Without forking, the daemon stays this QProcess's child and terminate reaches it. It prints
    // its address as a line, which is read below.
    daemon.start(QStringLiteral("dbus-daemon"),
                 {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address")});
    ASSERT_TRUE(daemon.waitForStarted(5000));
    ASSERT_TRUE(daemon.waitForReadyRead(5000));
    const QString address = QString::fromUtf8(daemon.readLine()).trimmed();
    ASSERT_FALSE(address.isEmpty());
    QProcessEnvironment environment;
    // The address is passed to the child alone; this process's own session bus setting stays as it
    // was.
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
    const KorvaneChildResult result = korvaneRunTestChild(QStringLiteral("KPRevealOnPrivateBus"), {}, environment);
    daemon.terminate();
    daemon.waitForFinished(3000);
    EXPECT_EQ(result.exitCode, 0) << result.output.constData();
    // The paths arrive as file URIs in the order given, with the space in "a b" encoded as %20.
    EXPECT_TRUE(result.output.contains("shown file:///tmp/a%20b/Clip.mov|file:///tmp/Other.kxdbb\n"))
        << result.output.constData();
}
