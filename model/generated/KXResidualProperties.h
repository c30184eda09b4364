#pragma once

// Written by scripts/entity-accessors.py from the library model: change the model and run it again.

#include "model/KXResourceOwner.h"
#include "model/KXEntityValues.h"
#include "model/KXModelForward.h"

// The stored keys of the library entity "Residual".
class KXResidualProperties : public KXResourceOwner
{
public:
    std::optional<qint64> version() const;
    void setVersion(std::optional<qint64> value);
};
