#include "KQError.h"

const QString KVErrorDomainKorvaneQuickies = QStringLiteral("KVErrorDomainKorvaneQuickies");
