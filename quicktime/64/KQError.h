#pragma once

#include "platform/core/KPError.h"

// The domain of the errors the QuickTime helper libraries return.
extern const QString KVErrorDomainKorvaneQuickies;

class KQError : public KPError
{
public:
    using KPError::KPError;
    KQError() = default;
    KQError(const KPError& error) : KPError(error) {}
};
