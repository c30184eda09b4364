#pragma once

#include "model/KXResourceOwner.h"
#include "model/KXEntityValues.h"
#include "model/KXModelForward.h"

// The library entity "Residual".
class KXResidual : public KXResourceOwner
{
    KP_OBJECT(KXResidual)
public:
    std::optional<qint64> version() const;
    void setVersion(std::optional<qint64> value);
};
