#pragma once

#include "datastore/KDManagedObject.h"
#include "model/KXEntityValues.h"
#include "model/KXModelForward.h"

#include <QMap>
#include <mutex>

// The library entity "RenderPreset".
class KXRenderPreset : public KDManagedObject
{
    KP_OBJECT(KXRenderPreset)
public:
    QString uid() const;
    void setUid(const QString& value);
    QDateTime creationDate() const;
    void setCreationDate(const QDateTime& value);
    QString name() const;
    void setName(const QString& value);
    QString comment() const;
    void setComment(const QString& value);
    QVariantMap configuration() const;
    void setConfiguration(const QVariantMap& value);
    KXProjectInfoRef project() const;
    void setProject(const KXProjectInfoRef& value);
    QList<KXRenderConfigurationRef> usedInRenderConfiguration() const;
    void setUsedInRenderConfiguration(const QList<KXRenderConfigurationRef>& values);
    void addUsedInRenderConfigurationObject(const KXRenderConfigurationRef& value);
    void removeUsedInRenderConfigurationObject(const KXRenderConfigurationRef& value);
    void addUsedInRenderConfiguration(const QList<KXRenderConfigurationRef>& values);
    void removeUsedInRenderConfiguration(const QList<KXRenderConfigurationRef>& values);

    // Ends the transaction observations of the live settings (not on turning into a fault).
    ~KXRenderPreset() override;
    // The live settings objects of the rendering layer (transient): the export settings,
    // observed under "exportSettings", and the import settings by class name, each observed
    // under its key.
    KPObjectRef renderingExportSettings() const;
    void setRenderingExportSettings(const KPObjectRef& settings);
    QMap<QString, KPObjectRef> renderingImportSettings() const;
    void setRenderingImportSettings(const QMap<QString, KPObjectRef>& settings);

private:
    mutable std::mutex mSettingsMutex;
    KPObjectRef mRenderingExportSettings;
    QMap<QString, KPObjectRef> mRenderingImportSettings;
};
