#pragma once

#include <QString>

// The desktop-notification poster's automation mode for programs outside the job engine (the
// application's test hook): once on, every desktop notification is also emitted as the
// session-bus signal "KTHeraldNotification" (interface "com.korvane.Herald") with its title,
// description and name. Nothing turns it off again during the run.
namespace KXHeraldTestMode {
inline const QString signalInterface = QStringLiteral("com.korvane.Herald");
inline const QString signalName = QStringLiteral("KTHeraldNotification");

void enable();
bool isEnabled();
// Posts a notification as the engine does, without a click action (a test driver's probe).
void postNotification(const QString& title, const QString& description, const QString& name);
} // namespace KXHeraldTestMode
