/*
 * Declares a camera entity that adds no members to those of KXCameraInfoProperties.
 */
#pragma once

#include "model/KXEntityValues.h"
#include "model/KXModelForward.h"
#include "model/generated/KXCameraInfoProperties.h"

// The library entity "CameraInfo".
class KXCameraInfo : public KXCameraInfoProperties
{
    KP_OBJECT(KXCameraInfo)
};
