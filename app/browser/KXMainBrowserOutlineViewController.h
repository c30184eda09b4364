#pragma once

#include <QString>

// Posted after a clip's or version's displayed information was changed from the browser or an
// edit panel (object: the changed object; user info {"keyPath": the changed key path}); the
// general information outline reloads on it.
inline const QString KXGeneralClipInfoDidChangeNotification = QStringLiteral("KXGeneralClipInfoDidChangeNotification");
