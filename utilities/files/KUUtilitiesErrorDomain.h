#pragma once

#include <QString>

// The error domain of KorvaneUtilities; its value is its own name.
inline const QString KVErrorDomainKorvaneUtilities = QStringLiteral("KVErrorDomainKorvaneUtilities");
