#pragma once

// Written by scripts/entity-accessors.py from the library model: change the model and run it again.

#include "platform/store/KPManagedObject.h"
#include "model/KXEntityValues.h"
#include "model/KXModelForward.h"

// The stored keys of the library entity "CameraInfo".
class KXCameraInfoProperties : public KPManagedObject
{
public:
    QString uid() const;
    void setUid(const QString& value);
    QDateTime creationDate() const;
    void setCreationDate(const QDateTime& value);
    QString identifier() const;
    void setIdentifier(const QString& value);
    QString manufacturer() const;
    void setManufacturer(const QString& value);
    QString model() const;
    void setModel(const QString& value);
    QString serialNumber() const;
    void setSerialNumber(const QString& value);
    QString firmwareVersion() const;
    void setFirmwareVersion(const QString& value);
    KXVideoClipRef videoClip() const;
    void setVideoClip(const KXVideoClipRef& value);
};
