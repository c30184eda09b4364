#pragma once

#include "platform/store/KPManagedObject.h"
#include "model/KXEntityValues.h"
#include "model/KXModelForward.h"

// The library entity "CameraInfo".
class KXCameraInfo : public KPManagedObject
{
    KP_OBJECT(KXCameraInfo)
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
