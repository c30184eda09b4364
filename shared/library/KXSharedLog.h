#pragma once

#include <QString>

// The module name of the library services' log entries.
inline const QString KXSharedLogModule = QStringLiteral("XandorackShared");
