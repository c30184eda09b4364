#pragma once

#include <QString>

// The module name of the extensions' log lines.
inline const QString KUExtensionsLogModule = QStringLiteral("KorvaneExtensions");
