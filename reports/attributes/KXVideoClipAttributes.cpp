/*
 * Turns clips, resource owners and versions into values the reports can print: durations, sizes,
 * path lists, file entries and small images. During static initialisation a series of lambdas is
 * registered, each binding a class name and a key to one function, mostly together with the keys
 * the value depends on; a keyed read therefore ends in the same code as a direct call. Path lists,
 * cue point lines and file entries go through one shared sort, so repeated reports list things
 * alike. The two image functions look up or tint a picture and leave the scaled temporary copy to
 * KXReportHelper.
 */
#include "reports/attributes/KXVideoClipAttributes.h"

#include "extensions/strings/KUStringDuration.h"
#include "model/KXCuePoint.h"
#include "model/KXFolder.h"
#include "model/KXMediaBinInfo.h"
#include "model/KXVersion.h"
#include "model/KXVideoClip.h"
#include "model/KXSidecarCompanion.h"
#include "model/KXVideoResource.h"
#include "model/KXVolume.h"
#include "platform/core/KPBundle.h"
#include "platform/core/KPKeyExtensions.h"
#include "reports/KXReportPropertyKeys.h"
#include "reports/attributes/KXFolderAttributes.h"
#include "reports/session/KXReportHelper.h"
#include "reports/session/KXReportSession.h"
#include "utilities/text/KUStringFileSize.h"

#include <QImage>
#include <QPainter>
#include <typeinfo>
#include <algorithm>

namespace {

const QString kxPlayStatusIconNameKey = QStringLiteral("playStatusIconName");

// The cast is unchecked, so T must fit the class name under which the calling lambda is
// registered; a key registered under the wrong class would read a foreign object.
template <typename T> const T& kxClipAs(const KPObject& object)
{
    return static_cast<const T&>(object);
}

// The library's set order, fixed as creation date, then uid, so that texts are stable.
template <typename Ref> QList<Ref> kxInSetOrder(QList<Ref> objects)
{
    // The list was taken by value, so the sort leaves the caller's own list in its order.
    std::stable_sort(objects.begin(), objects.end(), [](const Ref& a, const Ref& b) {
        if (a->creationDate() != b->creationDate())
            return a->creationDate() < b->creationDate();
        return a->uid() < b->uid();
    });
    return objects;
}

// The paths of the owner's video resources that pass the test, one a line.
QString kxPaths(const KXResourceOwner& owner, bool (*keep)(const KXVideoResource&))
{
    QStringList paths;
    // A null keep lets all resources through. With nothing kept, the join gives an empty string.
    for (const KXVideoResourceRef& resource : kxInSetOrder(owner.videoResources()))
        if (!keep || keep(*resource))
            paths.append(resource->absolutePath());
    return paths.join(QLatin1Char('\n'));
}

// The bool exists only so that its initialiser runs: the lambda is called once, registers the keys
// and returns true. Nothing reads the result, hence the attribute. The list at the end of a
// registration names the keys whose change affects the value, so a function that starts to read
// another property needs its list extended.
[[maybe_unused]] const bool gKXVideoClipAttributeKeys = [] {
    using KPKeyExtensions::registerKey;
    const QString clip = QStringLiteral("KXVideoClip");
    const QStringList frames = {QStringLiteral("duration"), QStringLiteral("fps")};
    registerKey(
        clip, kDurationInSeconds,
        [](const KPObject& o) { return QVariant(KXVideoClipAttributes::durationInSeconds(kxClipAs<KXVideoClip>(o))); },
        frames);
    registerKey(
        clip, kDurationHumanReadable,
        [](const KPObject& o) { return QVariant(KXVideoClipAttributes::durationHumanReadable(kxClipAs<KXVideoClip>(o))); },
        frames);
    registerKey(
        clip, kCuePointsReportSummary,
        [](const KPObject& o) { return QVariant(KXVideoClipAttributes::cuePointsReportSummary(kxClipAs<KXVideoClip>(o))); },
        {QStringLiteral("cuePoints"), QStringLiteral("cuePoints.@count")});

    const QString owner = QStringLiteral("KXResourceOwner");
    const QStringList resources = {QStringLiteral("resources"), QStringLiteral("resources.@count")};
    registerKey(
        owner, kResourcesReportSummary,
        [](const KPObject& o) {
            return QVariant(KXResourceOwnerAttributes::resourcesReportSummary(kxClipAs<KXResourceOwner>(o)));
        },
        resources);
    registerKey(
        owner, kPlayableResourcesReportSummary,
        [](const KPObject& o) {
            return QVariant(KXResourceOwnerAttributes::playableResourcesReportSummary(kxClipAs<KXResourceOwner>(o)));
        },
        resources);
    registerKey(owner, kMissingResourcesReportSummary,
                [](const KPObject& o) {
                    return QVariant(KXResourceOwnerAttributes::missingResourcesReportSummary(kxClipAs<KXResourceOwner>(o)));
                },
                {QStringLiteral("resources")});
    // This key answers with reportFileSize, the number that the readable text and the megabyte
    // value also start from; the key after it answers with fileSize instead.
    registerKey(
        owner, kFileSize,
        [](const KPObject& o) { return QVariant(KXResourceOwnerAttributes::reportFileSize(kxClipAs<KXResourceOwner>(o))); },
        resources);
    registerKey(
        owner, QStringLiteral("fileSize"),
        [](const KPObject& o) { return QVariant(KXResourceOwnerAttributes::fileSize(kxClipAs<KXResourceOwner>(o))); },
        resources);
    registerKey(
        owner, QStringLiteral("fileSizeInMB"),
        [](const KPObject& o) { return QVariant(KXResourceOwnerAttributes::fileSizeInMB(kxClipAs<KXResourceOwner>(o))); },
        resources);
    registerKey(owner, QStringLiteral("isSidecarCompanion"), [](const KPObject& o) {
        return QVariant(KXAttributesExtension::isSidecarCompanion(&kxClipAs<KXResourceOwner>(o)));
    });
    // Registered for the resource itself and not for its owner, hence the different class name and
    // cast; the owner appears as a dependency.
    registerKey(QStringLiteral("KXVideoResource"), QStringLiteral("companionsIncludedFileSize"),
                [](const KPObject& o) {
                    return QVariant(KXVideoResourceAttributes::companionsIncludedFileSize(kxClipAs<KXVideoResource>(o)));
                },
                {QStringLiteral("fileSize"), QStringLiteral("owner")});
    registerKey(
        owner, kFileSizeHumanReadable,
        [](const KPObject& o) {
            return QVariant(KXResourceOwnerAttributes::fileSizeHumanReadable(kxClipAs<KXResourceOwner>(o)));
        },
        resources);

    registerKey(
        owner, kFileResourceInfos,
        [](const KPObject& o) { return QVariant(KXResourceOwnerAttributes::fileResourceInfos(kxClipAs<KXResourceOwner>(o))); },
        resources);
    // A null path becomes an invalid QVariant, meaning no value, while an empty path is passed on
    // as a string. The two cases differ: null means there is no icon name, empty that there is a
    // name but no image.
    registerKey(owner, kPlayStatusIconPath,
                [](const KPObject& o) {
                    const QString path = KXResourceOwnerAttributes::playStatusIconPath(kxClipAs<KXResourceOwner>(o));
                    return path.isNull() ? QVariant() : QVariant(path);
                },
                {kxPlayStatusIconNameKey});

    const QString version = QStringLiteral("KXVersion");
    registerKey(version, kMediaBinName,
                [](const KPObject& o) { return QVariant(KXVersionAttributes::mediaBinName(kxClipAs<KXVersion>(o))); },
                {QStringLiteral("mediaBin")});
    registerKey(version, kThumbURL,
                [](const KPObject& o) { return QVariant(KXVersionAttributes::thumbURL(kxClipAs<KXVersion>(o))); });
    return true;
}();

} // namespace

// A missing frame count is 0 and a missing rate is treated like 0, so 48 frames without a rate
// give 48 / 24 = 2 seconds. The quotient is widened to double only after the division and keeps
// its float rounding: 100 frames at 30 give about 3.33333325, not 3.33333333.
double KXVideoClipAttributes::durationInSeconds(const KXVideoClip& clip)
{
    float fps = float(clip.fps().value_or(0.0));
    if (fps == 0.0f)
        fps = 24.0f;
    return double(float(clip.duration().value_or(0)) / fps);
}

// Hands over the raw frame count and rate. The fallback to 24 used by durationInSeconds is not
// applied here, so a rate of 0 reaches the formatter as 0.
QString KXVideoClipAttributes::durationHumanReadable(const KXVideoClip& clip)
{
    return KUStringDuration::humanReadableStringForDuration(qint32(clip.duration().value_or(0)),
                                                            float(clip.fps().value_or(0.0)));
}

QString KXVideoClipAttributes::cuePointsReportSummary(const KXVideoClip& clip)
{
    QStringList lines;
    for (const KXCuePointRef& point : kxInSetOrder(clip.cuePoints())) {
        QString line = QStringLiteral("%1 | %2 | %3")
                           .arg(point->framePositionTCString(), point->typeString())
                           .arg(point->duration().value_or(0));
        // The name is appended after the placeholders are filled, so a name holding text such as
        // "%1" is printed as it stands.
        if (!point->name().isEmpty())
            line += QStringLiteral(" | ") + point->name();
        lines.append(line);
    }
    return lines.join(QLatin1Char('\n'));
}

QString KXResourceOwnerAttributes::resourcesReportSummary(const KXResourceOwner& owner)
{
    return kxPaths(owner, nullptr);
}

QString KXResourceOwnerAttributes::playableResourcesReportSummary(const KXResourceOwner& owner)
{
    // Without a capture the lambda converts to the plain function pointer kxPaths takes; one that
    // captured something would not compile here.
    return kxPaths(owner, [](const KXVideoResource& resource) { return resource.isPlayable(); });
}

QString KXResourceOwnerAttributes::missingResourcesReportSummary(const KXResourceOwner& owner)
{
    return kxPaths(owner, [](const KXVideoResource& resource) { return resource.isMissing(); });
}

QString KXResourceOwnerAttributes::fileSizeHumanReadable(const KXResourceOwner& owner)
{
    return KUStringFileSize::humanReadableFileSizeStringFromByteCount(reportFileSize(owner));
}

// Decimal megabytes: 2,500,000 bytes give 2.5.
double KXResourceOwnerAttributes::fileSizeInMB(const KXResourceOwner& owner)
{
    return double(reportFileSize(owner)) / 1000000.0;
}

QString KXVersionAttributes::mediaBinName(const KXVersion& version)
{
    const KXMediaBinInfoRef bin = version.mediaBin();
    // A version without a bin and a bin without a folder end alike, in a null string.
    const KXFolderRef folder = bin ? bin->folder() : nullptr;
    return folder ? folder->name() : QString();
}

QString KXVersionAttributes::thumbURL(const KXVersion& version)
{
    // Tested first, so that outside a run no poster is requested and no image is written.
    if (!KXReportSession::sharedSession().reportObject())
        return {};
    // The poster comes from a library above this one; none while nothing answers the key.
    const QVariant poster = version.valueForKey(QStringLiteral("posterWithoutCachingResult"));
    // A missing poster, or one of a type that cannot become a QImage, turns into a null image and
    // still goes to the helper.
    const QImage image = poster.canConvert<QImage>() ? poster.value<QImage>() : QImage();
    // The uid in the name keeps the thumbnails of different versions apart.
    return KXReportHelper::urlOfTemporaryImageCopyWithImage(image, QStringLiteral("clip_thumb_%1").arg(version.uid()),
                                                            QSizeF(128, 128));
}

QVariantMap KXResourceOwnerAttributes::fileResourceInfos(const KXResourceOwner& owner)
{
    QVariantList entries;
    for (const KXFileResourceRef& file : kxInSetOrder(owner.resources())) {
        // typeid compares the dynamic type exactly, so subclasses of KXVideoResource are skipped
        // too; past this test the static_cast below is valid.
        if (!file || typeid(*file) != typeid(KXVideoResource))
            continue;
        const auto& resource = static_cast<const KXVideoResource&>(*file);
        QVariantMap entry;
        // In this order; the first missing value ends the entry.
        const KXVolumeRef volume = resource.volume();
        const QString values[] = {resource.absolutePath(), volume ? volume->label() : QString(),
                                  volume ? volume->diskUuid() : QString()};
        const QString keys[] = {QStringLiteral("absolutePath"), QStringLiteral("volumeLabel"), QStringLiteral("diskUUID")};
        // Null ends the entry, an empty string does not. With a null label, the disk UUID is
        // dropped even if it is known. The order decides only where an entry is cut, because
        // QVariantMap itself keeps its keys sorted.
        for (int i = 0; i < 3 && !values[i].isNull(); ++i)
            entry.insert(keys[i], values[i]);
        // The entry is added even when it is empty, so the list has one element per video
        // resource.
        entries.append(entry);
    }
    return {{QStringLiteral("fileResource"), entries}};
}

QString KXResourceOwnerAttributes::playStatusIconPath(const KXResourceOwner& owner)
{
    // The image name comes from the application; none while nothing answers the key.
    const QVariant value = owner.valueForKey(kxPlayStatusIconNameKey);
    const QString name = value.isValid() && !value.isNull() ? value.toString() : QString();
    // This null string is what the registered key turns into no value.
    if (name.isEmpty())
        return {};
    QString file = KPBundle::mainBundle().pathForResource(name, QStringLiteral("png"));
    // The second lookup has no extension, for names that do not match a PNG resource.
    if (file.isEmpty())
        file = KPBundle::mainBundle().pathForResource(name, QString());
    QImage image = file.isEmpty() ? QImage() : QImage(file);
    if (!image.isNull()) {
        // The image's shape in dark grey.
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        // The painter lives only in this block, so painting has ended before the image is handed
        // on below.
        QPainter painter(&image);
        // SourceIn keeps the image's alpha and replaces its colour: transparent pixels stay
        // transparent, opaque ones become grey 85 of 255. This needs an alpha channel, which the
        // conversion above ensures.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(image.rect(), QColor::fromRgbF(1.0f / 3, 1.0f / 3, 1.0f / 3));
    }
    return KXReportHelper::urlOfTemporaryImageCopyWithImage(image, name, QSizeF(16, 16));
}
