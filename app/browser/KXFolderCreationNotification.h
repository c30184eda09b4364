#pragma once

#include <QString>

// Posted with a new folder (the object) once a library command made it; the folder outline
// shows it, selects it and puts its name into editing, unless KXFolderCreationNamedKey is true
// (the folder was named where it was made, as a smart folder in its editor).
inline const QString KXFolderCreationDidFinishNotification = QStringLiteral("KXFolderCreationDidFinishNotification");
inline const QString KXFolderCreationNamedKey = QStringLiteral("KXFolderCreationNamed");
