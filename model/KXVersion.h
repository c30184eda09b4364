#pragma once

#include "model/KXEntityValues.h"
#include "model/KXModelForward.h"
#include "model/generated/KXVersionProperties.h"

// The library entity "Version".
class KXVersion : public KXVersionProperties
{
    KP_OBJECT(KXVersion)
public:
    // The version in a camera roll (its bin folder's type is 20012).
    bool isOriginal() const;
    // isSequence of any one video resource of the owner; false without one.
    bool isSequence() const;
    // The name of the bin-type image ("lib_importRoll_flipped.png", "lib_mediabin_flipped.png").
    virtual QString binTypeImageName() const;
    virtual bool isGradeable() const { return false; }

    // Derived keys; an undefined key answers nothing, as owners do.
    QVariant valueForKey(const QString& key) const override;
};
