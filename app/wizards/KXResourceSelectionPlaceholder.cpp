/*
 * Keeps a row's file resources and the index of the chosen one, and answers for them and for the
 * version behind the row by key. Both setters change their field inside changeValueForKey, and
 * setValueForKey goes through them, so observers hear of a change made either way. Two static
 * helpers work on whole lists: one gathers the marked rows' versions and chosen files, the other
 * adds up file sizes.
 */
#include "app/wizards/KXResourceSelectionPlaceholder.h"

#include "model/KXFileResource.h"
#include "model/KXVersion.h"
#include "platform/core/KPKeyValueCoding.h"

#include <QSet>
#include <algorithm>

KXResourceSelectionPlaceholder::KXResourceSelectionPlaceholder() = default;
KXResourceSelectionPlaceholder::~KXResourceSelectionPlaceholder() = default;

KXVersionRef KXResourceSelectionPlaceholder::version() const
{
    return kpObjectFromValue<KXVersion>(representedObject());
}

// Takes any index, even one past the list; the range is checked on reading, in selectedResource.
void KXResourceSelectionPlaceholder::setSelectedResourceIndex(quint64 index)
{
    changeValueForKey(selectedResourceIndexKey, [&] { mSelectedResourceIndex = index; });
}

// The selected index stays as it is: with index 2 kept and a new list of two files,
// selectedResource gives null until another index is set.
void KXResourceSelectionPlaceholder::setFileResources(const QList<KXFileResourceRef>& resources)
{
    changeValueForKey(fileResourcesKey, [&] { mFileResources = resources; });
}

KXFileResourceRef KXResourceSelectionPlaceholder::selectedResource() const
{
    // With three files the indices 0 to 2 give a file and 3 gives null; an empty list always gives
    // null.
    return mSelectedResourceIndex < quint64(mFileResources.size()) ? mFileResources[qsizetype(mSelectedResourceIndex)]
                                                                   : nullptr;
}

// Appends to both lists without clearing them, in arranged order and one entry each per marked
// row, so equal positions belong together if the lists start out equally long.
void KXResourceSelectionPlaceholder::appendMarkedRows(const QVariantList& arranged, QVariantList& versions,
                                                      QVariantList& resources)
{
    for (const QVariant& value : arranged) {
        const auto row = kpObjectFromValue<KXResourceSelectionPlaceholder>(value);
        if (!row || row->enabled() == 0)
            continue;
        const KXFileResourceRef resource = row->selectedResource();
        versions.append(kpObjectValue(row->version()));
        // An invalid value holds the place of a row without a chosen file. If the second of three
        // marked rows has none, the third row's file still stands at index 2, beside its version.
        resources.append(resource ? kpObjectValue(resource) : QVariant());
    }
}

// An unknown or negative size adds nothing: sizes of 100, unknown and -5 give 100 bytes.
qint64 KXResourceSelectionPlaceholder::byteCountOfResources(const QVariantList& resources, qsizetype* count)
{
    qint64 bytes = 0;
    for (const QVariant& value : resources)
        if (const auto resource = kpObjectFromValue<KXFileResource>(value))
            bytes += std::max<qint64>(0, resource->fileSize().value_or(0));
    // Counts the entries, including those that hold no file, so the three above give 3.
    if (count)
        *count = resources.size();
    return bytes;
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
    // Made once, at the first call that gets this far. Each key must also be a key of the
    // version's owner, as it is appended to the path: "scene" reads "version.owner.scene".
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
        // A value that cannot be converted gives 0, which selects the first file.
        setSelectedResourceIndex(value.toULongLong());
    } else if (key == fileResourcesKey) {
        QList<KXFileResourceRef> resources;
        for (const QVariant& element : value.toList()) {
            // Elements that are not file resources are left out and later ones move up: a file, a
            // foreign value and a file give a list of two, the last at index 1.
            if (auto resource = kpObjectFromValue<KXFileResource>(element))
                resources.append(resource);
        }
        setFileResources(resources);
    } else {
        XBPlaceholder::setValueForKey(value, key);
    }
}
