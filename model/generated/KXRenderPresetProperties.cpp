// Written by scripts/entity-accessors.py from the library model: change the model and run it again.

#include "model/generated/KXRenderPresetProperties.h"

#include "model/KXProjectInfo.h"
#include "model/KXRenderConfiguration.h"

// Exposes a render preset's identity, descriptive text, settings map and relations as typed
// properties over string-keyed storage. Getters for plain values fetch a QVariant and convert it,
// so a missing value turns into that type's empty form instead of an error. The project and the
// configurations that use the preset go through object calls with their own casts.
QString KXRenderPresetProperties::uid() const
{
    const QVariant v = valueForKey(QStringLiteral("uid"));
    return v.toString();
}

void KXRenderPresetProperties::setUid(const QString& value)
{
    setValueForKey(value, QStringLiteral("uid"));
}

QDateTime KXRenderPresetProperties::creationDate() const
{
    const QVariant v = valueForKey(QStringLiteral("creationDate"));
    // QVariant also converts an ISO 8601 string to a date; text it cannot parse gives an invalid
    // QDateTime.
    return v.toDateTime();
}

void KXRenderPresetProperties::setCreationDate(const QDateTime& value)
{
    setValueForKey(value, QStringLiteral("creationDate"));
}

QString KXRenderPresetProperties::name() const
{
    const QVariant v = valueForKey(QStringLiteral("name"));
    // An unset name and a stored empty name both come out as an empty string, so this getter
    // cannot tell them apart.
    return v.toString();
}

void KXRenderPresetProperties::setName(const QString& value)
{
    setValueForKey(value, QStringLiteral("name"));
}

QString KXRenderPresetProperties::comment() const
{
    const QVariant v = valueForKey(QStringLiteral("comment"));
    // The conversion also accepts other simple types: a stored integer 42 would read as the text
    // 42.
    return v.toString();
}

void KXRenderPresetProperties::setComment(const QString& value)
{
    setValueForKey(value, QStringLiteral("comment"));
}

QVariantMap KXRenderPresetProperties::configuration() const
{
    const QVariant v = valueForKey(QStringLiteral("configuration"));
    // Anything that is not a map converts to an empty map. The result is a copy, so to change one
    // setting, read the map, edit it and pass it to setConfiguration.
    return v.toMap();
}

void KXRenderPresetProperties::setConfiguration(const QVariantMap& value)
{
    // The map is handed over whole; this method does not merge it with the settings already
    // stored.
    setValueForKey(value, QStringLiteral("configuration"));
}

KXProjectInfoRef KXRenderPresetProperties::project() const
{
    return std::dynamic_pointer_cast<KXProjectInfo>(objectForKey(QStringLiteral("project")));
}

void KXRenderPresetProperties::setProject(const KXProjectInfoRef& value)
{
    setObjectForKey(value, QStringLiteral("project"));
}

QList<KXRenderConfigurationRef> KXRenderPresetProperties::usedInRenderConfiguration() const
{
    // Yields a list despite the singular key name, since several configurations can refer to one
    // preset.
    return kxCastObjects<KXRenderConfiguration>(objectsForKey(QStringLiteral("usedInRenderConfiguration")));
}

void KXRenderPresetProperties::setUsedInRenderConfiguration(const QList<KXRenderConfigurationRef>& values)
{
    setObjectsForKey(kxManagedObjects(values), QStringLiteral("usedInRenderConfiguration"));
}

void KXRenderPresetProperties::addUsedInRenderConfigurationObject(const KXRenderConfigurationRef& value)
{
    addObjectForKey(value, QStringLiteral("usedInRenderConfiguration"));
}

void KXRenderPresetProperties::removeUsedInRenderConfigurationObject(const KXRenderConfigurationRef& value)
{
    removeObjectForKey(value, QStringLiteral("usedInRenderConfiguration"));
}

void KXRenderPresetProperties::addUsedInRenderConfiguration(const QList<KXRenderConfigurationRef>& values)
{
    // Binding by const reference avoids a reference count update for each element.
    for (const KXRenderConfigurationRef& value : values)
        addObjectForKey(value, QStringLiteral("usedInRenderConfiguration"));
}

void KXRenderPresetProperties::removeUsedInRenderConfiguration(const QList<KXRenderConfigurationRef>& values)
{
    for (const KXRenderConfigurationRef& value : values)
        removeObjectForKey(value, QStringLiteral("usedInRenderConfiguration"));
}
