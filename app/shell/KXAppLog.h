#pragma once

#include <QString>

// The module name of the application's own log lines.
inline const QString KXAppLogModule = QStringLiteral("xandorack");
