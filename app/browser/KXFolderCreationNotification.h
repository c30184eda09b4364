#pragma once

#include <QString>

// Posted with a new folder (the object) once a library command made it; the folder outline
// shows it and puts its name into editing.
inline const QString KXFolderCreationDidFinishNotification = QStringLiteral("KXFolderCreationDidFinishNotification");
