/*
 * Turns a request for a power assertion into one blocking D-Bus call and keeps what the service
 * hands back, a descriptor or a cookie, in a process-wide table under a number of its own.
 * create() chooses the bus by type and ends in kpStore() or kpFail(); release() finds the number,
 * drops the entry and, for a cookie, tells the service. The table has no lock, so the calls must
 * all come from one thread.
 */
#include "platform/desktop/KPPowerAssertion.h"

#include "platform/core/KPLog.h"
#include "platform/desktop/KPSystemBus.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusUnixFileDescriptor>
#include <QHash>
#include <QSet>

namespace {

const QString kpLogindService = QStringLiteral("org.freedesktop.login1");
const QString kpScreenSaverService = QStringLiteral("org.freedesktop.ScreenSaver");

struct KPHeldAssertion
{
    QString type;
    QDBusUnixFileDescriptor descriptor; // the sleep inhibitor; closed with the last copy
    quint32 cookie = 0;                 // the screen saver's
};

struct KPPowerAssertionState
{
    QHash<quint32, KPHeldAssertion> held;
    // Types whose failure has been logged since they last succeeded.
    QSet<QString> loggedFailures;
    // The next identifier to try; 0 is never given out, since callers read it as failure.
    quint32 next = 1;
};

KPPowerAssertionState& kpPowerState()
{
    static KPPowerAssertionState state;
    return state;
}

QString kpApplicationName()
{
    const QString name = QCoreApplication::applicationName();
    return name.isEmpty() ? QStringLiteral("Korvane") : name;
}

// Returns 0 so that create() can pass the result straight on. Ten failures of one type in a row
// write one line; a success in kpStore() clears the type, so the next failure is logged again.
quint32 kpFail(const QString& type, const QString& why)
{
    KPPowerAssertionState& state = kpPowerState();
    if (!state.loggedFailures.contains(type)) {
        state.loggedFailures.insert(type);
        kpLog(QStringLiteral("could not create the power assertion %1: %2").arg(type, why));
    }
    return 0;
}

quint32 kpStore(KPHeldAssertion assertion)
{
    KPPowerAssertionState& state = kpPowerState();
    // The counter wraps from 4294967295 to 0, and an old assertion may still hold a low number.
    // With next at 0 and 1 still held, the loop stops at 2.
    while (state.next == 0 || state.held.contains(state.next))
        ++state.next;
    const quint32 identifier = state.next++;
    state.loggedFailures.remove(assertion.type);
    state.held.insert(identifier, std::move(assertion));
    return identifier;
}

} // namespace

quint32 KPPowerAssertion::create(const QString& type, const QString& name)
{
    if (type == KPPowerAssertionPreventSystemSleep) {
        QDBusConnection bus = kpSystemBus();
        if (!bus.isConnected())
            return kpFail(type, QStringLiteral("no system bus"));
        QDBusMessage call =
            QDBusMessage::createMethodCall(kpLogindService, QStringLiteral("/org/freedesktop/login1"),
                                           QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Inhibit"));
        call << QStringLiteral("sleep") << kpApplicationName() << name << QStringLiteral("block");
        const QDBusReply<QDBusUnixFileDescriptor> reply = bus.call(call, QDBus::Block, 5000);
        if (!reply.isValid() || !reply.value().isValid())
            return kpFail(type, reply.error().message());
        KPHeldAssertion assertion;
        assertion.type = type;
        // The reply's copy goes at the end of this block; the one stored in the table keeps the
        // descriptor open, and the inhibitor with it.
        assertion.descriptor = reply.value();
        return kpStore(std::move(assertion));
    }
    if (type == KPPowerAssertionPreventUserIdleDisplaySleep) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected())
            return kpFail(type, QStringLiteral("no session bus"));
        QDBusMessage call =
            QDBusMessage::createMethodCall(kpScreenSaverService, QStringLiteral("/org/freedesktop/ScreenSaver"),
                                           kpScreenSaverService, QStringLiteral("Inhibit"));
        call << kpApplicationName() << name;
        const QDBusReply<quint32> reply = bus.call(call, QDBus::Block, 5000);
        // A service that is absent or does not answer within the 5000 ms ends here too.
        if (!reply.isValid())
            return kpFail(type, reply.error().message());
        KPHeldAssertion assertion;
        assertion.type = type;
        assertion.cookie = reply.value();
        return kpStore(std::move(assertion));
    }
    return kpFail(type, QStringLiteral("unknown assertion type"));
}

bool KPPowerAssertion::release(quint32 identifier)
{
    KPPowerAssertionState& state = kpPowerState();
    const auto found = state.held.constFind(identifier);
    if (found == state.held.constEnd())
        return false;
    // Copied before the erase, which invalidates the iterator: the type and cookie are still
    // needed below.
    const KPHeldAssertion assertion = *found;
    state.held.erase(found);
    if (assertion.type == KPPowerAssertionPreventUserIdleDisplaySleep) {
        QDBusMessage call =
            QDBusMessage::createMethodCall(kpScreenSaverService, QStringLiteral("/org/freedesktop/ScreenSaver"),
                                           kpScreenSaverService, QStringLiteral("UnInhibit"));
        call << assertion.cookie;
        // The entry is already gone here, so the outcome of this call does not change the return
        // value.
        QDBusConnection::sessionBus().call(call, QDBus::Block, 5000);
    }
    // The sleep inhibitor ends when the last copy of its descriptor (ours) is closed here.
    return true;
}

int KPPowerAssertion::heldCount()
{
    return int(kpPowerState().held.size());
}
