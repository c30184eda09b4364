#pragma once

#include <QString>

// The module name of the job engine's log items.
inline const QString KXJobsModuleName = QStringLiteral("KorvaneJobs");
