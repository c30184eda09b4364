#pragma once

// Written by scripts/entity-accessors.py from the library model: change the model and run it again.

#include "datastore/KDManagedObject.h"
#include "model/KXEntityValues.h"
#include "model/KXModelForward.h"

// The stored keys of the library entity "CustomImageSetting".
class KXCustomImageSettingProperties : public KDManagedObject
{
public:
    QString uid() const;
    void setUid(const QString& value);
    QDateTime creationDate() const;
    void setCreationDate(const QDateTime& value);
    QByteArray data() const;
    void setData(const QByteArray& value);
    std::optional<qint64> imageSettingType() const;
    void setImageSettingType(std::optional<qint64> value);
    std::optional<bool> isEnabled() const;
    void setIsEnabled(std::optional<bool> value);
    KXVideoVersionRef videoVersion() const;
    void setVideoVersion(const KXVideoVersionRef& value);
};
