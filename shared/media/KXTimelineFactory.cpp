/*
 * Builds timelines whose items join a version's playable with import settings from the clip's
 * input device and export settings for one output mode. The clip's stretch and flip go into the
 * export settings before a size is worked out from them. Rendering starts from the caller's
 * settings, fits them to the first clip and copies them for each item, whereas playback, previews
 * and stills make new settings per item. Previews and stills also give each item a file path and a
 * frame, and pass over objects that yield no version.
 */
#include "shared/media/KXTimelineFactory.h"

#include "extensions/strings/KUStringUnique.h"
#include "inputdevice/KIDInputDevice.h"
#include "inputdevice/KIDInputDeviceManager.h"
#include "jobs/engine/KXVideoVersionPlayableExtensions.h"
#include "logging/KULogger.h"
#include "model/KXGrade.h"
#include "model/KXProcessingInfo.h"
#include "model/KXResourceOwner.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoVersion.h"
#include "platform/core/KPFormat.h"
#include "platform/rendering/KREnum.h"
#include "platform/rendering/KREnumOutputDrawingMode.h"
#include "platform/rendering/KRExportSettings.h"
#include "platform/rendering/KRImportSettings.h"
#include "platform/rendering/KRPreviewExportSettings.h"
#include "platform/rendering/KRTimeline.h"
#include "shared/library/KXSharedLog.h"
#include "shared/media/KXGradeThumbnail.h"
#include "shared/media/KXVersionThumbnail.h"

#include <QDir>
#include <QFileInfo>

namespace {

// The longer side of a preview in pixels; smaller pictures are scaled up to it as well.
constexpr double kKXPreviewLongSide = 512;

KIDInputDeviceRef kxDeviceOfClip(const KXVideoClipRef& clip)
{
    return clip ? KIDInputDeviceManager::sharedManager()->inputDeviceForIdentifier(clip->importPluginIdentifier()) : nullptr;
}

std::shared_ptr<KRImportSettings> kxImportSettings(const KIDInputDeviceRef& device, const KXVideoVersionRef& version,
                                                   int outputMode, const std::shared_ptr<KRImportSettings>& base)
{
    // The base settings reach an item only through the device's answer: without a device the
    // result is null even when a base was passed.
    return device ? device->importSettingsForVersion(version, outputMode, base) : nullptr;
}

// The clip's anamorphic factor and flip into the settings (1 and 0 without processing info).
void kxApplyClipGeometry(KRExportSettings& settings, const KXVideoClipRef& clip)
{
    // The neutral values are written too, not skipped, because the settings may still hold another
    // clip's stretch and flip, as the copies made for rendering do.
    const KXProcessingInfoRef info = clip ? clip->processingInfo() : nullptr;
    settings.setAnamorphicStretch(info ? double(info->anamorphicFactor()) : 1.0);
    settings.setFlipMode(info ? info->flip().value_or(0) : 0);
}

// Fits the output size to the clip's display aspect so that no bars are needed.
void kxFitWithoutBars(KRExportSettings& settings, const KXVideoClipRef& clip)
{
    const auto mode = settings.drawingMode();
    if (!mode || mode->selectedElement() != KREnumOutputDrawingMode::fitNoBars() || !clip)
        return;
    double w = settings.outputSize().width();
    double h = settings.outputSize().height();
    // The display width is the stored width times the stretch, so the stretch must already be in
    // the settings: 1440 pixels at 1.3333 count as about 1920.
    const double d = double(float(clip->pixelWidth().value_or(0))) * settings.anamorphicStretch();
    const double p = double(float(clip->pixelHeight().value_or(0)));
    const double source = d / p;
    const double output = w / h;
    // One side shrinks and the other stays. A 1920 x 1080 clip (1.778) in a 1920 x 1200 output
    // (1.6) gives h = 1080 * (1920 / 1920) = 1080; in a 2048 x 1080 output (1.896) it gives w =
    // 1920 * (1080 / 1080) = 1920.
    if (source > output)
        h = p * (w / d);
    else if (output > source)
        w = d * (h / p);
    else
        return; // equal, or not comparable (a side of 0)
    // A fitted size need not be one of the named sizes, so the enumeration is cleared before the
    // size is set.
    settings.setOutputSizeEnum(nullptr);
    settings.setOutputSize(QSizeF(w, h));
}

// A copy of the settings of their own class: the values, the cleared or named size enumeration
// and the size as they are now.
std::shared_ptr<KRExportSettings> kxCopyOfExportSettings(const KRExportSettings& settings)
{
    // The way through the dictionary keeps the settings' own class; copying through the base
    // reference would cut off what a subclass adds.
    std::shared_ptr<KRExportSettings> copy =
        KRExportSettings::exportSettingsWithSerializationDictionary(settings.serializationDictionary());
    if (!copy)
        copy = std::make_shared<KRExportSettings>();
    if (!settings.outputSizeEnum())
        copy->setOutputSizeEnum(nullptr);
    copy->setOutputSize(settings.outputSize());
    copy->setDrawingMode(settings.drawingMode());
    return copy;
}

void kxLogNoThumbnail(const KPObjectRef& thumbnailable)
{
    KU_LOG_FUNCTION(0, "error", KXSharedLogModule,
                    kpFormat("Cannot create thumbnail for thumbnailable: %@",
                             thumbnailable ? thumbnailable->description() : QStringLiteral("(null)")));
}

// What a preview needs to know of a thumbnailable. The version stays null when the object yields
// none, and the caller then skips it.
struct KXThumbnailSource
{
    KXVideoVersionRef version;
    QString path;
    std::uint32_t frame = 0;
};

KXThumbnailSource kxThumbnailSource(const KPObjectRef& thumbnailable, std::uint32_t frameIndex)
{
    KXThumbnailSource source;
    if (auto version = std::dynamic_pointer_cast<KXVideoVersion>(thumbnailable)) {
        source.version = version;
        source.path = KXVersionThumbnail::posterPath(*version);
        // A frame given by the caller wins over the thumbnail position.
        source.frame =
            frameIndex == KXTimelineFactoryNoFrame ? KXTimelineFactory::thumbnailFrameIndexOfVersion(*version) : frameIndex;
    } else if (auto grade = std::dynamic_pointer_cast<KXGrade>(thumbnailable)) {
        source.version = grade->videoVersion();
        if (!source.version) {
            const KXVideoClipRef clip = grade->videoClip();
            source.version = clip ? std::dynamic_pointer_cast<KXVideoVersion>(clip->originalVersion()) : nullptr;
        }
        source.path = KXGradeThumbnail::thumbnailPath(*grade);
        // A grade's stored frame is taken as it is, 0 when unset; the user's poster position plays
        // no part.
        source.frame = frameIndex == KXTimelineFactoryNoFrame ? std::uint32_t(grade->frameIndex().value_or(0)) : frameIndex;
    }
    return source;
}

QStringList kxTIFFRivals(const QString& folder)
{
    QStringList rivals;
    // Folders and hidden entries are listed too, since they occupy a name just as a visible file
    // does. Only the last suffix is cut, so "A.b-49.TIFF" gives "A.b-49", which can be compared
    // with a name that has no suffix yet.
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QFileInfo& entry : entries)
        if (entry.suffix().compare(QLatin1String("tiff"), Qt::CaseInsensitive) == 0)
            rivals.append(entry.completeBaseName());
    return rivals;
}

} // namespace

void KXTimelineFactory::initialize()
{
    kxRegisterThumbnailFrameIndexDefault();
}

std::uint32_t KXTimelineFactory::thumbnailFrameIndexOfVersion(const KXVideoVersion& version)
{
    initialize();
    const KXVideoClipRef clip = version.videoClip();
    const std::uint32_t count = clip ? std::uint32_t(clip->duration().value_or(0)) : 0;
    // Leaves before count - 1, which would wrap round to 4294967295 for an unsigned 0.
    if (count == 0)
        return 0;
    const float position = float(kxThumbnailFrameIndex());
    // Multiplying by count - 1 keeps position 1 on the last frame: 100 frames give 99 there, and
    // at 0.5 they give 49.5, cut to 49.
    return std::uint32_t(float(double(count - 1)) * position);
}

std::shared_ptr<KRTimeline>
KXTimelineFactory::renderTimelineWithVersions(const QList<KXVideoVersionRef>& versions,
                                              const std::shared_ptr<KRExportSettings>& exportSettings,
                                              const std::shared_ptr<KRImportSettings>& importSettings)
{
    initialize();
    QList<KRTimelineItemRef> items;
    for (qsizetype i = 0; i < versions.size(); ++i) {
        const KXVideoVersionRef& version = versions.at(i);
        const KXVideoClipRef clip = version ? version->videoClip() : nullptr;
        // The caller's own settings change here, the geometry before the fit, which reads the
        // stretch. Later items start from the fitted size: once a first clip has brought 1920 x
        // 1200 down to 1920 x 1080, a 4:3 clip gets a 1920 x 1080 frame too.
        if (i == 0 && exportSettings) {
            kxApplyClipGeometry(*exportSettings, clip);
            kxFitWithoutBars(*exportSettings, clip);
        }
        auto item = KRTimelineItem::initWithPlayable(KXVideoVersionPlayableExtensions::flattenedPlayable(version));
        item->setImportSettings(kxImportSettings(kxDeviceOfClip(clip), version, 1, importSettings));
        if (exportSettings) {
            exportSettings->setOutputMode(1);
            std::shared_ptr<KRExportSettings> own = kxCopyOfExportSettings(*exportSettings);
            // The copy was made from settings with the first clip's stretch and flip; this item's
            // clip replaces them and leaves the size alone.
            kxApplyClipGeometry(*own, clip);
            item->setExportSettings(own);
        }
        items.append(item);
    }
    auto timeline = KRTimeline::timelineWithTimelineItems(items);
    timeline->setPlayMode(exportSettings && exportSettings->limitToInOutPoints() ? 1 : 0);
    return timeline;
}

std::shared_ptr<KRTimeline> KXTimelineFactory::playbackTimelineWithVersions(const QList<KXVideoVersionRef>& versions)
{
    initialize();
    QList<KRTimelineItemRef> items;
    for (const KXVideoVersionRef& version : versions) {
        const KXVideoClipRef clip = version ? version->videoClip() : nullptr;
        auto item = KRTimelineItem::initWithPlayable(KXVideoVersionPlayableExtensions::flattenedPlayable(version));
        const auto import = kxImportSettings(kxDeviceOfClip(clip), version, 0, nullptr);
        item->setImportSettings(import);
        auto settings = std::make_shared<KRExportSettings>();
        settings->setOutputMode(0);
        kxApplyClipGeometry(*settings, clip);
        // The size follows the picture: the playable's pixels, then the decoded size if there are
        // import settings, then the processed size from settings that already hold the clip's
        // stretch and flip. Each step takes the result of the one before, so the order matters.
        // Without a playable it starts as the invalid QSizeF of -1 x -1.
        QSizeF size = item->playable() ? KRTimelineItem::pixelSizeOfPlayable(*item->playable()) : QSizeF();
        if (import)
            size = import->decodedSizeOfOriginalSize(size);
        settings->setOutputSize(settings->processedSizeOfOriginalSize(size));
        item->setExportSettings(settings);
        items.append(item);
    }
    return KRTimeline::timelineWithTimelineItems(items);
}

std::shared_ptr<KRTimeline> KXTimelineFactory::previewImageTimelineWithThumbnailables(const QList<KPObjectRef>& thumbnailables,
                                                                                      std::uint32_t frameIndex)
{
    initialize();
    auto timeline = std::make_shared<KRTimeline>();
    for (const KPObjectRef& thumbnailable : thumbnailables) {
        const KXThumbnailSource source = kxThumbnailSource(thumbnailable, frameIndex);
        // One object without a version costs only its own item, so the timeline can hold fewer
        // items than the list has entries.
        if (!source.version) {
            kxLogNoThumbnail(thumbnailable);
            continue;
        }
        const KXVideoClipRef clip = source.version->videoClip();
        const KIDInputDeviceRef device = kxDeviceOfClip(clip);
        auto item = KRTimelineItem::initWithPlayable(KXVideoVersionPlayableExtensions::flattenedPlayable(source.version));
        auto settings = std::make_shared<KRPreviewExportSettings>();
        settings->setOutputMode(2);
        kxApplyClipGeometry(*settings, clip);
        settings->setExportFilePath(source.path);
        const QSizeF processed = settings->processedSizeOfOriginalSize(KRTimelineItem::pixelSizeOfPlayable(*item->playable()));
        const double w = processed.width(), h = processed.height();
        settings->setOutputSizeEnum(nullptr);
        // The longer side becomes 512 and the other keeps the aspect: 1920 x 1080 gives 512 x 1080
        // * (512 / 1920) = 512 x 288, and 1080 x 1920 gives 288 x 512. A square takes the second
        // branch and becomes 512 x 512.
        settings->setOutputSize(w > h ? QSizeF(kKXPreviewLongSide, h * (kKXPreviewLongSide / w))
                                      : QSizeF(w * (kKXPreviewLongSide / h), kKXPreviewLongSide));
        // For other devices, or none, the file type stays as the new settings have it.
        if (device && device->inputIsInLinearColorSpace())
            settings->setFileType(2);
        settings->setPreviewFrameIndex(source.frame);
        item->setExportSettings(settings);
        item->setImportSettings(kxImportSettings(device, source.version, 2, nullptr));
        timeline->addObjectToItems(item);
    }
    timeline->setSelectedItemsIndexes({});
    return timeline;
}

std::shared_ptr<KRTimeline> KXTimelineFactory::stillImageTimelineWithThumbnailables(const QList<KPObjectRef>& thumbnailables,
                                                                                    std::uint32_t frameIndex,
                                                                                    const QString& outputFolder)
{
    initialize();
    auto timeline = std::make_shared<KRTimeline>();
    for (const KPObjectRef& thumbnailable : thumbnailables) {
        const auto version = std::dynamic_pointer_cast<KXVideoVersion>(thumbnailable);
        if (!version) {
            kxLogNoThumbnail(thumbnailable);
            continue;
        }
        const KXVideoClipRef clip = version->videoClip();
        // Settled before the name is built, because the number is part of it: clip "A" at frame 49
        // gives "A-49". Without a clip the name is just "-49".
        const std::uint32_t frame =
            frameIndex == KXTimelineFactoryNoFrame ? thumbnailFrameIndexOfVersion(*version) : frameIndex;
        const QString base = QStringLiteral("%1-%2").arg(clip ? clip->name() : QString()).arg(qint64(qint32(frame)));
        // The rivals carry no suffix, so ".tiff" is added only after the name is unique; added
        // earlier, it would keep equal names from matching. The folder is read again for each
        // item.
        const QString name =
            KUStringUnique::uniqueStringWithRivals(base, kxTIFFRivals(outputFolder)) + QStringLiteral(".tiff");

        auto item = KRTimelineItem::initWithPlayable(KXVideoVersionPlayableExtensions::flattenedPlayable(version));
        auto settings = std::make_shared<KRPreviewExportSettings>();
        settings->setOutputMode(3);
        kxApplyClipGeometry(*settings, clip);
        settings->setExportFilePath(QDir(outputFolder).filePath(name));
        settings->setOutputSizeEnum(nullptr);
        // Unlike a preview, a still keeps the processed size and has no limit on its longer side.
        settings->setOutputSize(
            settings->processedSizeOfOriginalSize(KRTimelineItem::pixelSizeOfPlayable(*item->playable()), true));
        settings->setFileType(3);
        settings->setPreviewFrameIndex(frame);
        item->setExportSettings(settings);
        item->setImportSettings(kxImportSettings(kxDeviceOfClip(clip), version, 3, nullptr));
        timeline->addObjectToItems(item);
    }
    timeline->setSelectedItemsIndexes({});
    return timeline;
}
