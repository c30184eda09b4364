/*
 * Gives the CustomImageSetting entity its class, with its members inherited from the generated
 * base.
 */
#pragma once

#include "model/KXEntityValues.h"
#include "model/KXModelForward.h"
#include "model/generated/KXCustomImageSettingProperties.h"

// The library entity "CustomImageSetting".
class KXCustomImageSetting : public KXCustomImageSettingProperties
{
    KP_OBJECT(KXCustomImageSetting)
};
