/*
 * Holds the single definition of the domain string declared in KQError.h.
 */
#include "quicktime/64/KQError.h"

const QString KVErrorDomainKorvaneQuickies = QStringLiteral("KVErrorDomainKorvaneQuickies");
