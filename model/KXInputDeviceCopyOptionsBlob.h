/*
 * Adds only the object macro to the generated properties class, from which the blob inherits its
 * fields.
 */
#pragma once

#include "model/KXEntityValues.h"
#include "model/KXModelForward.h"
#include "model/generated/KXInputDeviceCopyOptionsBlobProperties.h"

// The library entity "InputDeviceCopyOptionsBlob".
class KXInputDeviceCopyOptionsBlob : public KXInputDeviceCopyOptionsBlobProperties
{
    KP_OBJECT(KXInputDeviceCopyOptionsBlob)
};
