#include "app/wizards/KXResourceSelectionPlaceholder.h"

#include "model/KXFileResource.h"
#include "model/KXVersion.h"
#include "platform/core/KPKeyValueCoding.h"

#include <QSet>

KXResourceSelectionPlaceholder::KXResourceSelectionPlaceholder() = default;
KXResourceSelectionPlaceholder::~KXResourceSelectionPlaceholder() = default;

KXVersionRef KXResourceSelectionPlaceholder::version() const
{
    return kpObjectFromValue<KXVersion>(representedObject());
}

void KXResourceSelectionPlaceholder::setSelectedResourceIndex(quint64 index)
{
    changeValueForKey(selectedResourceIndexKey, [&] { mSelectedResourceIndex = index; });
}

void KXResourceSelectionPlaceholder::setFileResources(const QList<KXFileResourceRef>& resources)
{
    changeValueForKey(fileResourcesKey, [&] { mFileResources = resources; });
}

QVariant KXResourceSelectionPlaceholder::valueForKey(const QString& key) const
{
    if (key == selectedResourceIndexKey)
        return mSelectedResourceIndex;
    // The pop-up column of the steps lists the files; its cell draws the chosen one's title.
    if (key == fileResourcesKey || key == QLatin1String("videoResources")) {
        QVariantList values;
        for (const KXFileResourceRef& resource : mFileResources)
            values.append(kpObjectValue(resource));
        return values;
    }
    if (key == QLatin1String("version"))
        return kpObjectValue(version());
    // The listed columns of the steps, read through the version and its clip.
    if (key == QLatin1String("clipName"))
        return valueForKeyPath(QStringLiteral("version.owner.name"));
    if (key == QLatin1String("versionCaption"))
        return valueForKeyPath(QStringLiteral("version.caption"));
    static const QSet<QString> ownerKeys = {QStringLiteral("scene"),
                                            QStringLiteral("take"),
                                            QStringLiteral("shot"),
                                            QStringLiteral("camera"),
                                            QStringLiteral("numberOfResources"),
                                            QStringLiteral("numberOfArchives"),
                                            QStringLiteral("label"),
                                            QStringLiteral("rating"),
                                            QStringLiteral("flag"),
                                            QStringLiteral("shootingDate")};
    if (ownerKeys.contains(key))
        return valueForKeyPath(QStringLiteral("version.owner.") + key);
    return XBPlaceholder::valueForKey(key);
}

void KXResourceSelectionPlaceholder::setValueForKey(const QVariant& value, const QString& key)
{
    if (key == selectedResourceIndexKey) {
        setSelectedResourceIndex(value.toULongLong());
    } else if (key == fileResourcesKey) {
        QList<KXFileResourceRef> resources;
        for (const QVariant& element : value.toList()) {
            if (auto resource = kpObjectFromValue<KXFileResource>(element))
                resources.append(resource);
        }
        setFileResources(resources);
    } else {
        XBPlaceholder::setValueForKey(value, key);
    }
}
