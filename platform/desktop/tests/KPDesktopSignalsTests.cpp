// Listening for session-bus signals, on the bus of dbus-run-session.

#include "platform/desktop/KPDesktopSignals.h"
#include "platform/desktop/KPLauncherBadge.h"
#include "platform/core/tests/main/KorvaneTestChild.h"
#include "platform/core/tests/main/KorvaneTestWait.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <algorithm>
#include <gtest/gtest.h>

namespace {
// Sends a signal from a second, named session-bus connection. That connection has a unique name of
// its own, so the signal passes through the bus daemon as one from another program would. A
// repeated connectToBus with the same name hands back the connection already open, so the calls in
// one child share one sender. The signal names no destination and is therefore broadcast.
void kpSendFromOtherConnection(const QString& interface, const QString& member, const QVariantList& arguments)
{
    QDBusConnection other = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("kpSignalSender"));
    QDBusMessage message = QDBusMessage::createSignal(QStringLiteral("/com/korvane/Test"), interface, member);
    message.setArguments(arguments);
    other.send(message);
}
} // namespace

// Exit status 0 when each check held; the number of the first that failed otherwise.
KORVANE_TEST_CHILD(kpDesktopSignalsListen)
{
    // Filled by the listener's callback, which takes it by reference; it has to be declared before
    // the listener so that it outlives it.
    QList<QVariantMap> received;
    auto listener = KPDesktopSignals::listenForSessionSignal(QStringLiteral("com.korvane.Test"), QStringLiteral("Ping"),
                                                             [&](const QVariantMap& arguments) { received << arguments; });
    // Status 2 is also what NoListenerWithoutASessionBus expects, so this number and that test
    // have to change together.
    if (!listener)
        return 2;
    // Another member and another interface are not delivered; nested values arrive plain.
    kpSendFromOtherConnection(QStringLiteral("com.korvane.Test"), QStringLiteral("Pong"), {QVariantMap{{"a", 1}}});
    kpSendFromOtherConnection(QStringLiteral("com.korvane.Other"), QStringLiteral("Ping"), {QVariantMap{{"a", 2}}});
    const QVariantMap nested{{QStringLiteral("inner"), QVariantMap{{QStringLiteral("n"), 7}}},
                             {QStringLiteral("list"), QStringList{QStringLiteral("x"), QStringLiteral("y")}},
                             {QStringLiteral("text"), QStringLiteral("hello")}};
    kpSendFromOtherConnection(QStringLiteral("com.korvane.Test"), QStringLiteral("Ping"), {nested});
    // A signal whose argument is no dictionary arrives with an empty one.
    kpSendFromOtherConnection(QStringLiteral("com.korvane.Test"), QStringLiteral("Ping"), {QStringLiteral("plain")});
    // Two deliveries are due: the nested dictionary and the plain string. The Pong signal and the
    // one from com.korvane.Other must not count towards them.
    if (!korvaneSpinUntil([&] { return received.size() >= 2; }, 10000))
        return 3;
    // The condition never holds, so this runs the event loop for the full 200 ms. A signal that
    // should have been filtered out gets the time to turn up as a third entry and fail the next
    // check.
    korvaneSpinUntil([] { return false; }, 200);
    if (received.size() != 2)
        return 4;
    // Signals of one sender may be handed over in another order: each is found by its content.
    const auto full = std::find_if(received.begin(), received.end(), [](const QVariantMap& m) { return !m.isEmpty(); });
    // The end check comes first because the later operands dereference the iterator. Reading "n"
    // through toMap() and toInt() shows that the inner dictionary arrived as an ordinary map and
    // not as a wrapped D-Bus argument.
    if (full == received.end() || full->value(QStringLiteral("text")).toString() != QLatin1String("hello") ||
        full->value(QStringLiteral("inner")).toMap().value(QStringLiteral("n")).toInt() != 7 ||
        full->value(QStringLiteral("list")).toStringList() != QStringList{QStringLiteral("x"), QStringLiteral("y")})
        return 5;
    // Exactly one empty map: the one standing for the signal whose argument was the string
    // "plain".
    if (std::count_if(received.begin(), received.end(), [](const QVariantMap& m) { return m.isEmpty(); }) != 1)
        return 6;
    // Once the listener is gone nothing more arrives.
    listener.reset();
    // The same signal that was delivered before, so a count still at 2 after the wait can only
    // come from the listener being gone.
    kpSendFromOtherConnection(QStringLiteral("com.korvane.Test"), QStringLiteral("Ping"), {nested});
    korvaneSpinUntil([] { return false; }, 300);
    return received.size() == 2 ? 0 : 7;
}

// Starts this same test program again under dbus-run-session, which gives it a fresh session bus.
// The KORVANE_TEST_CHILD variable names the child body to run, and dbus-run-session passes on its
// exit status, so a failure shows the number of the check that did not hold.
TEST(KPDesktopSignals, ListensForAMemberOfAnInterface)
{
    const QString runner = QStandardPaths::findExecutable(QStringLiteral("dbus-run-session"));
    if (runner.isEmpty())
        GTEST_SKIP() << "dbus-run-session is not installed";
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("KORVANE_TEST_CHILD"), QStringLiteral("kpDesktopSignalsListen"));
    child.setProcessEnvironment(environment);
    // Both output streams are merged so that the failure message below can show everything the
    // child printed.
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(runner, {QStringLiteral("--"), QCoreApplication::applicationFilePath()});
    ASSERT_TRUE(child.waitForFinished(120000));
    EXPECT_EQ(child.exitCode(), 0) << child.readAll().toStdString();
}

// The address names a socket that does not exist, so the listener comes back null and the child
// leaves with 2 before it sends a signal.
TEST(KPDesktopSignals, NoListenerWithoutASessionBus)
{
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/bus"));
    const KorvaneChildResult result = korvaneRunTestChild(QStringLiteral("kpDesktopSignalsListen"), {}, environment);
    EXPECT_EQ(result.exitCode, 2) << result.output.constData();
}

// The launcher badge as a monitor of the bus sees it: the entry's URI, then the count and its
// visibility. Exit status 0 when each check held.
KORVANE_TEST_CHILD(kpLauncherBadgeMonitored)
{
    const QString monitorProgram = QStandardPaths::findExecutable(QStringLiteral("dbus-monitor"));
    if (monitorProgram.isEmpty())
        return 2;
    QProcess monitor;
    monitor.setProcessChannelMode(QProcess::MergedChannels);
    monitor.start(monitorProgram,
                  {QStringLiteral("--session"), QStringLiteral("interface='com.canonical.Unity.LauncherEntry'")});
    if (!monitor.waitForStarted(10000))
        return 3;
    // Collects all the monitor's output across both waits, since a message may arrive split over
    // several reads.
    QByteArray seen;
    // The monitor names itself on the bus once it listens.
    korvaneSpinUntil(
        [&] {
            monitor.waitForReadyRead(50);
            seen += monitor.readAll();
            return seen.contains("NameAcquired") || seen.contains("member=Hello");
        },
        5000);
    // Having a name does not yet mean that the monitor's filter is in force; the pause leaves it
    // time before the first badge signal goes out.
    korvaneSpinUntil([] { return false; }, 300);
    KPLauncherBadge::setDesktopFileName(QStringLiteral("korvane-test"));
    // The operands run left to right, so the shown badge is sent before the hidden one. The split
    // into a first and a second message below relies on that order.
    if (!KPLauncherBadge::setBadgeLabel(QStringLiteral("3")) || !KPLauncherBadge::setBadgeLabel(QString()))
        return 4;
    // The monitor prints a message's header before its body: wait for the second one's
    // visibility entry, not just its header.
    korvaneSpinUntil(
        [&] {
            monitor.waitForReadyRead(50);
            seen += monitor.readAll();
            // Finds the second header. With no header yet the inner search gives -1, the outer one
            // starts at 0 and gives -1 as well; with one header at 40 it starts at 41 and finds
            // only a later one.
            const qsizetype second = seen.indexOf("member=Update", seen.indexOf("member=Update") + 1);
            // The closing newline in the pattern makes sure the value was read whole: "boolean
            // fal" at the end of a partial read does not match.
            static const QRegularExpression visibleLine(QStringLiteral("\"count-visible\"\\s*variant\\s*boolean \\w+\\n"));
            return second >= 0 && visibleLine.match(QString::fromUtf8(seen.mid(second))).hasMatch();
        },
        10000);
    // dbus-monitor runs until it is stopped. If the wait above timed out, the checks below report
    // what is absent.
    monitor.kill();
    monitor.waitForFinished(5000);
    const QString text = QString::fromUtf8(seen);
    const qsizetype first = text.indexOf(QLatin1String("member=Update"));
    const qsizetype second = text.indexOf(QLatin1String("member=Update"), first + 1);
    if (first < 0 || second < 0)
        return 5;
    // The text from the first header up to the second belongs to the shown badge, the rest to the
    // hidden one, so a value from one message cannot satisfy a check on the other.
    const QString shown = text.mid(first, second - first);
    const QString hidden = text.mid(second);
    // The \s* parts also cross line ends, as the monitor prints the key and its variant on
    // separate lines.
    const QRegularExpression count(QStringLiteral("\"count\"\\s*variant\\s*int64 (\\d+)"));
    const QRegularExpression visible(QStringLiteral("\"count-visible\"\\s*variant\\s*boolean (\\w+)"));
    if (!shown.contains(QLatin1String("string \"application://korvane-test.desktop\"")))
        return 6;
    // captured(1) is empty when the pattern finds nothing, so an absent entry fails here just like
    // a wrong value.
    if (count.match(shown).captured(1) != QLatin1String("3") || visible.match(shown).captured(1) != QLatin1String("true"))
        return 7;
    if (visible.match(hidden).captured(1) != QLatin1String("false"))
        return 8;
    return 0;
}

TEST(KPLauncherBadge, SendsTheCountAndItsVisibility)
{
    const QString runner = QStandardPaths::findExecutable(QStringLiteral("dbus-run-session"));
    // The child would leave with status 2 without dbus-monitor; looking for it here turns that
    // into a skip.
    if (runner.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("dbus-monitor")).isEmpty())
        GTEST_SKIP() << "dbus-run-session or dbus-monitor is not installed";
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("KORVANE_TEST_CHILD"), QStringLiteral("kpLauncherBadgeMonitored"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(runner, {QStringLiteral("--"), QCoreApplication::applicationFilePath()});
    ASSERT_TRUE(child.waitForFinished(120000));
    EXPECT_EQ(child.exitCode(), 0) << child.readAll().toStdString();
}

// Inverted on purpose: status 0 means that setBadgeLabel returned false, the result wanted when no
// bus can be reached.
KORVANE_TEST_CHILD(kpLauncherBadgeWithoutBus)
{
    return KPLauncherBadge::setBadgeLabel(QStringLiteral("3")) ? 1 : 0;
}

TEST(KPLauncherBadge, SendsNothingWithoutASessionBus)
{
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/bus"));
    const KorvaneChildResult result = korvaneRunTestChild(QStringLiteral("kpLauncherBadgeWithoutBus"), {}, environment);
    EXPECT_EQ(result.exitCode, 0) << result.output.constData();
}
