#pragma once

#include "model/KXEntityValues.h"
#include "model/KXModelForward.h"
#include "model/generated/KXCopyTaskProperties.h"

// The library entity "CopyTask".
class KXCopyTask : public KXCopyTaskProperties
{
    KP_OBJECT(KXCopyTask)
public:
    // With source resource, version, general copy options and a resolved destination.
    bool isRestartable() const override;
};
