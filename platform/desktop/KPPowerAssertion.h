#pragma once

#include <QString>

// Power assertions of the desktop session: while one is held, the machine (or the display)
// does not go to sleep. "PreventSystemSleep" takes a logind sleep inhibitor
// (org.freedesktop.login1.Manager.Inhibit on the system bus, mode "block") and holds its file
// descriptor; "PreventUserIdleDisplaySleep" asks org.freedesktop.ScreenSaver on the session bus
// and keeps its cookie. The application's name is the inhibitor's "who", the assertion's name
// its "why". Without the bus or the service creation fails (logged once per type). Main thread.
namespace KPPowerAssertion {

inline const QString KPPowerAssertionPreventSystemSleep = QStringLiteral("PreventSystemSleep");
inline const QString KPPowerAssertionPreventUserIdleDisplaySleep = QStringLiteral("PreventUserIdleDisplaySleep");

// The identifier of the new assertion; 0 on failure or for an unknown type.
quint32 create(const QString& type, const QString& name);
// Closes the inhibitor's descriptor or sends UnInhibit with the cookie. False for an identifier
// that holds nothing.
bool release(quint32 identifier);
// The number of assertions held.
int heldCount();

} // namespace KPPowerAssertion
