#include "reports/attributes/KXVideoClipAttributes.h"

#include "extensions/strings/KUStringDuration.h"
#include "model/KXCuePoint.h"
#include "model/KXFolder.h"
#include "model/KXMediaBinInfo.h"
#include "model/KXVersion.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoResource.h"
#include "platform/core/KPKeyExtensions.h"
#include "reports/KXReportPropertyKeys.h"
#include "reports/attributes/KXFolderAttributes.h"
#include "reports/session/KXReportHelper.h"
#include "reports/session/KXReportSession.h"
#include "utilities/text/KUStringFileSize.h"

#include <QImage>
#include <algorithm>

namespace {

template <typename T> const T& kxClipAs(const KPObject& object)
{
    return static_cast<const T&>(object);
}

// The paths of the owner's video resources that pass the test, one a line.
QString kxPaths(const KXResourceOwner& owner, bool (*keep)(const KXVideoResource&))
{
    QStringList paths;
    for (const KXVideoResourceRef& resource : owner.videoResources())
        if (!keep || keep(*resource))
            paths.append(resource->absolutePath());
    return paths.join(QLatin1Char('\n'));
}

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
    registerKey(
        owner, kFileSize,
        [](const KPObject& o) { return QVariant(KXResourceOwnerAttributes::reportFileSize(kxClipAs<KXResourceOwner>(o))); },
        resources);
    registerKey(
        owner, kFileSizeHumanReadable,
        [](const KPObject& o) {
            return QVariant(KXResourceOwnerAttributes::fileSizeHumanReadable(kxClipAs<KXResourceOwner>(o)));
        },
        resources);

    const QString version = QStringLiteral("KXVersion");
    registerKey(version, kMediaBinName,
                [](const KPObject& o) { return QVariant(KXVersionAttributes::mediaBinName(kxClipAs<KXVersion>(o))); },
                {QStringLiteral("mediaBin")});
    registerKey(version, kThumbURL,
                [](const KPObject& o) { return QVariant(KXVersionAttributes::thumbURL(kxClipAs<KXVersion>(o))); });
    return true;
}();

} // namespace

double KXVideoClipAttributes::durationInSeconds(const KXVideoClip& clip)
{
    float fps = float(clip.fps().value_or(0.0));
    if (fps == 0.0f)
        fps = 24.0f;
    return double(float(clip.duration().value_or(0)) / fps);
}

QString KXVideoClipAttributes::durationHumanReadable(const KXVideoClip& clip)
{
    return KUStringDuration::humanReadableStringForDuration(qint32(clip.duration().value_or(0)),
                                                            float(clip.fps().value_or(0.0)));
}

QString KXVideoClipAttributes::cuePointsReportSummary(const KXVideoClip& clip)
{
    QList<KXCuePointRef> points = clip.cuePoints();
    std::stable_sort(points.begin(), points.end(), [](const KXCuePointRef& a, const KXCuePointRef& b) {
        if (a->creationDate() != b->creationDate())
            return a->creationDate() < b->creationDate();
        return a->uid() < b->uid();
    });
    QStringList lines;
    for (const KXCuePointRef& point : points) {
        QString line = QStringLiteral("%1 | %2 | %3")
                           .arg(point->framePositionTCString(), point->typeString())
                           .arg(point->duration().value_or(0));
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

double KXResourceOwnerAttributes::fileSizeInMB(const KXResourceOwner& owner)
{
    return double(reportFileSize(owner)) / 1000000.0;
}

QString KXVersionAttributes::mediaBinName(const KXVersion& version)
{
    const KXMediaBinInfoRef bin = version.mediaBin();
    const KXFolderRef folder = bin ? bin->folder() : nullptr;
    return folder ? folder->name() : QString();
}

QString KXVersionAttributes::thumbURL(const KXVersion& version)
{
    if (!KXReportSession::sharedSession().reportObject())
        return {};
    // The poster comes from a library above this one; none while nothing answers the key.
    const QVariant poster = version.valueForKey(QStringLiteral("posterWithoutCachingResult"));
    const QImage image = poster.canConvert<QImage>() ? poster.value<QImage>() : QImage();
    return KXReportHelper::urlOfTemporaryImageCopyWithImage(image, QStringLiteral("clip_thumb_%1").arg(version.uid()),
                                                            QSizeF(128, 128));
}
