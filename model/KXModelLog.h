#pragma once

#include <QString>

// The module name of the library model's log entries.
inline const QString KXModelLogModule = QStringLiteral("XandorackModel");
