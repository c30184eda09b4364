/*
 * Declares the typed properties of a render preset, with KDManagedObject holding the actual
 * values. Since the class adds no fields, creating or copying state is left to the base class and
 * its keyed storage.
 */
#pragma once

// Written by scripts/entity-accessors.py from the library model: change the model and run it again.

#include "datastore/KDManagedObject.h"
#include "model/KXEntityValues.h"
#include "model/KXModelForward.h"

// The stored keys of the library entity "RenderPreset".
class KXRenderPresetProperties : public KDManagedObject
{
public:
    QString uid() const;
    void setUid(const QString& value);
    QDateTime creationDate() const;
    void setCreationDate(const QDateTime& value);
    QString name() const;
    void setName(const QString& value);
    QString comment() const;
    void setComment(const QString& value);
    // Returned by value: inserting into the result does not alter the preset until
    // setConfiguration is called.
    QVariantMap configuration() const;
    void setConfiguration(const QVariantMap& value);
    KXProjectInfoRef project() const;
    void setProject(const KXProjectInfoRef& value);
    // The add and remove methods ending in Object take one reference, those without it take a
    // list.
    QList<KXRenderConfigurationRef> usedInRenderConfiguration() const;
    void setUsedInRenderConfiguration(const QList<KXRenderConfigurationRef>& values);
    void addUsedInRenderConfigurationObject(const KXRenderConfigurationRef& value);
    void removeUsedInRenderConfigurationObject(const KXRenderConfigurationRef& value);
    void addUsedInRenderConfiguration(const QList<KXRenderConfigurationRef>& values);
    void removeUsedInRenderConfiguration(const QList<KXRenderConfigurationRef>& values);
};
