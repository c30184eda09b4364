#pragma once

#include "platform/store/KPManagedObject.h"
#include "model/KXEntityValues.h"
#include "model/KXModelForward.h"

// The library entity "InputDeviceCopyOptionsBlob".
class KXInputDeviceCopyOptionsBlob : public KPManagedObject
{
    KP_OBJECT(KXInputDeviceCopyOptionsBlob)
public:
    QByteArray data() const;
    void setData(const QByteArray& value);
    QString importPluginIdentifier() const;
    void setImportPluginIdentifier(const QString& value);
};
