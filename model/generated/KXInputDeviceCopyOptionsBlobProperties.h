#pragma once

// Written by scripts/entity-accessors.py from the library model: change the model and run it again.

#include "platform/store/KPManagedObject.h"
#include "model/KXEntityValues.h"
#include "model/KXModelForward.h"

// The stored keys of the library entity "InputDeviceCopyOptionsBlob".
class KXInputDeviceCopyOptionsBlobProperties : public KPManagedObject
{
public:
    QByteArray data() const;
    void setData(const QByteArray& value);
    QString importPluginIdentifier() const;
    void setImportPluginIdentifier(const QString& value);
};
