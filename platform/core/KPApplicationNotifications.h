#pragma once

#include <QString>

// Posted by the application shell (on the main thread) just before its launch finishes.
inline const QString KPApplicationWillFinishLaunchingNotification =
    QStringLiteral("NSApplicationWillFinishLaunchingNotification");
