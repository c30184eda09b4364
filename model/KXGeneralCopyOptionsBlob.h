/*
 * Adds only the object macro to the generated properties class, from which the blob inherits its
 * fields.
 */
#pragma once

#include "model/KXEntityValues.h"
#include "model/KXModelForward.h"
#include "model/generated/KXGeneralCopyOptionsBlobProperties.h"

// The library entity "GeneralCopyOptionsBlob".
class KXGeneralCopyOptionsBlob : public KXGeneralCopyOptionsBlobProperties
{
    KP_OBJECT(KXGeneralCopyOptionsBlob)
};
