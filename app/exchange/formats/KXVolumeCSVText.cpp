/*
 * Writes the files of a volume as CSV text. The resources are filtered and sorted first, then
 * wrapped as objects for the generic archiver, which reads the key paths and calls back through a
 * delegate into cellValue for the formatting. The readable size has no stored value behind it and
 * is computed from the resource itself.
 */
#include "app/exchange/formats/KXVolumeCSVText.h"

#include "app/exchange/formats/KXGenericCSVArchiver.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoResource.h"
#include "platform/core/KPDateFormatter.h"
#include "platform/core/KPKeyValueCoding.h"
#include "utilities/text/KUStringFileSize.h"

#include <algorithm>

namespace {
class KXVolumeCellDelegate : public KXGenericCSVArchiverDelegate
{
public:
    bool respondsToStringValueForObject() const override { return true; }
    QVariant csvArchiverStringValueForObject(KXGenericCSVArchiver&, const QVariant& object, const QString& keyPath,
                                             const QVariant& value) override
    {
        return KXVolumeCSVText::cellValue(object, keyPath, value);
    }
    // Files answer no such key: the size text is made from the file's byte count.
    bool csvArchiverComputesValueForKeyPath(const QString& keyPath) const override
    {
        // Claims this key path as computed, so its text comes from cellValue and not from a lookup
        // on the file.
        return keyPath == QStringLiteral("fileSizeHumanReadable");
    }
};
} // namespace

QStringList KXVolumeCSVText::columnHeaders()
{
    return {QStringLiteral("Path"), QStringLiteral("Size"), QStringLiteral("Clip"), QStringLiteral("Creation Date"),
            QStringLiteral("Size (in bytes)")};
}

// The order must match columnHeaders, because the archiver gets both lists and pairs them by
// position.
QStringList KXVolumeCSVText::keyPaths()
{
    return {QStringLiteral("relativePath"), QStringLiteral("fileSizeHumanReadable"), QStringLiteral("owner.name"),
            QStringLiteral("creationDate"), QStringLiteral("fileSize")};
}

QList<KXVideoResourceRef> KXVolumeCSVText::sortResourcesAlphabetically(QList<KXVideoResourceRef> resources)
{
    // The comparison goes by character code, so "B" sorts before "a"; being stable, the sort keeps
    // files with equal paths in the order given. It dereferences each entry, so the list must hold
    // no null references.
    std::stable_sort(resources.begin(), resources.end(), [](const KXVideoResourceRef& a, const KXVideoResourceRef& b) {
        return QString::compare(a->relativePath(), b->relativePath(), Qt::CaseSensitive) < 0;
    });
    return resources;
}

QList<KXVideoResourceRef> KXVolumeCSVText::listedResources(const QList<KXVideoResourceRef>& resources, bool showResiduals)
{
    QList<KXVideoResourceRef> listed;
    // Null entries are dropped here, which the sort below relies on. A residual is a file whose
    // owner is not a KXVideoClip, including one with no owner.
    for (const KXVideoResourceRef& resource : resources)
        if (resource && (showResiduals || std::dynamic_pointer_cast<KXVideoClip>(resource->owner())))
            listed.append(resource);
    return sortResourcesAlphabetically(listed);
}

QVariant KXVolumeCSVText::cellValue(const QVariant& resource, const QString& keyPath, const QVariant& value)
{
    if (keyPath == QStringLiteral("creationDate")) {
        // Anything but a valid date gives an empty cell.
        if (value.typeId() != QMetaType::QDateTime || !value.toDateTime().isValid())
            return QString();
        return KPDateFormatter::stringWithStyles(value.toDateTime(), KPDateFormatterStyle::Short, KPDateFormatterStyle::Short);
    }
    if (keyPath == QStringLiteral("fileSizeHumanReadable")) {
        const auto file = std::dynamic_pointer_cast<KXVideoResource>(resource.value<KPObjectRef>());
        // An unknown or negative size counts as 0; without the lower bound, -1 would turn into a
        // huge number when converted to unsigned.
        return KUStringFileSize::humanReadableFileSizeStringFromByteCount(
            file ? quint64(std::max<qint64>(file->fileSize().value_or(0), 0)) : 0);
    }
    // Writes plain digits without grouping, such as 1048576, so the column can be calculated with.
    // A missing size falls through and is returned as it came.
    if (keyPath == QStringLiteral("fileSize") && value.isValid())
        return QString::number(value.toLongLong());
    return value;
}

QString KXVolumeCSVText::csvText(const QList<KXVideoResourceRef>& resources, bool showResiduals)
{
    QVariantList objects;
    for (const KXVideoResourceRef& resource : listedResources(resources, showResiduals))
        objects.append(QVariant::fromValue<KPObjectRef>(resource));
    KXGenericCSVArchiver archiver;
    KXVolumeCellDelegate cells;
    archiver.setDelegate(&cells);
    archiver.setProtectsFormulas(true);
    archiver.setTypedTextKeyPaths({QStringLiteral("owner.name")});
    return archiver.csvRepresentationOfObjects(objects, keyPaths(), columnHeaders());
}
