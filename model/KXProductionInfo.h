#pragma once

#include "model/KXEntityValues.h"
#include "model/KXModelForward.h"
#include "model/generated/KXProductionInfoProperties.h"

// The library entity "ProductionInfo".
class KXProductionInfo : public KXProductionInfoProperties
{
    KP_OBJECT(KXProductionInfo)
public:
    // The uid: the name of the logo's file and of its registered image.
    QString posterFilename() const;
    // posterFilename in the application's logos folder.
    QString logoPath() const;
};
