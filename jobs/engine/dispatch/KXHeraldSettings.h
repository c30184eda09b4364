#pragma once

#include <QString>

// The user's settings of the desktop-notification poster, for programs outside the job engine
// (the preferences' notifications pane).
inline const QString KXHeraldNotificationsOnJobFinishKey = QStringLiteral("heraldNotificationsOnJobFinish");
inline const QString KXHeraldNotificationsOnTaskFinishKey = QStringLiteral("heraldNotificationsOnTaskFinish");

namespace KXHeraldSettings {
// Makes the shared poster, which registers its defaults when it is made.
void makeSharedNotifier();
} // namespace KXHeraldSettings
