#pragma once

#include "datastore/KDManagedObject.h"
#include "model/KXEntityValues.h"
#include "model/KXModelForward.h"

// The library entity "Version".
class KXVersion : public KDManagedObject
{
    KP_OBJECT(KXVersion)
public:
    QString caption() const;
    void setCaption(const QString& value);
    QString uid() const;
    void setUid(const QString& value);
    QDateTime creationDate() const;
    void setCreationDate(const QDateTime& value);
    std::optional<qint64> version() const;
    void setVersion(std::optional<qint64> value);
    KXMediaBinInfoRef mediaBin() const;
    void setMediaBin(const KXMediaBinInfoRef& value);
    KXResourceOwnerRef owner() const;
    void setOwner(const KXResourceOwnerRef& value);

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
