// The timeline and filter factories against hand-written code in the same run: a playback item's
// filter and parameters with a grade (at most 3 times building the same filters, chain and
// dictionary by hand) and a preview timeline of 2,000 versions in a background context (at most
// 2 times a loop reading the same attributes and filling the same settings).
#include "bench/KorvaneBenchGoal.h"
#include "bench/media/KXIngestBench.h"

#include "datastore/KDManagedObjectContext.h"
#include "grading/model/KXTarnwickGradeProxy.h"
#include "inputdevice/KIDGradeSynchronizer.h"
#include "inputdevice/KIDInputDevice.h"
#include "inputdevice/KIDInputDeviceManager.h"
#include "jobs/engine/KXVideoVersionPlayableExtensions.h"
#include "model/KXFolder.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXProcessingInfo.h"
#include "model/KXTarnwickGrade.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoVersion.h"
#include "platform/core/KPBundle.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/image/KPFilter.h"
#include "platform/image/KPImageTypes.h"
#include "platform/rendering/KRExportSettings.h"
#include "platform/rendering/KRImportSettings.h"
#include "platform/rendering/KRPreviewExportSettings.h"
#include "platform/rendering/KRTimeline.h"
#include "shared/library/KXModelManager.h"
#include "shared/media/KXColorFilterProvider.h"
#include "shared/media/KXFilterFactory.h"
#include "shared/media/KXGradeFactory.h"
#include "shared/media/KXTimelineFactory.h"
#include "shared/media/KXVersionThumbnail.h"
#include "utilities/colour/KUFilterChainWrapper.h"
#include "utilities/colour/KUFilterFactory.h"
#include "utilities/values/KUExtensionRegistry.h"

#include <QCoreApplication>
#include <QDir>
#include <cstdlib>

namespace {

// Clips carry this identifier and main looks up the input device with it, so the device asked for
// a colour filter is the one the clips belong to.
const QString kMediaBenchRaw = QStringLiteral("com.korvane.importPlugin.dng.blackmagic");
constexpr int kMediaBenchVersions = 2000;

// The player's display aids stand-in: one filter and one value.
class KXMediaBenchDisplayProvider : public KPObject, public KRFilterProviding
{
    KP_OBJECT(KXMediaBenchDisplayProvider)
public:
    // The item is ignored and a new filter is made on each call. mediaBenchHandChain builds the
    // same filter by name, so a change here has to be made there too, or the two sides no longer
    // do equal work.
    std::shared_ptr<KPFilter> filterForTimelineItem(const KRTimelineItem&) override
    {
        return KUFilterFactory::filterWithName(QStringLiteral("CIColorControls"));
    }
    // Key and value are repeated by the hand-written side in main, which inserts inputSaturation
    // as 1.0 itself.
    QVariantMap filterParametersForTimelineItem(const KRTimelineItem&) override
    {
        return {{QStringLiteral("inputSaturation"), 1.0}};
    }
};
// The bundle that main registers refers to this class by its name as a string, so renaming the
// class means changing that string as well.
KP_REGISTER_CLASS(KXMediaBenchDisplayProvider, KPObject);

// Builds one clip with its processing info and returns a version of it in the bin. All variation
// comes from i, so runs are repeatable: i = 1 gives A001C001, 4096 × 2160, duration 101, flip 1
// and anamorphic 1. The hand-written side in main has the size and flip of that clip as constants,
// so these formulas can't change alone.
KXVideoVersionRef mediaBenchClip(KDManagedObjectContext* c, const KXFolderRef& bin, int i)
{
    const auto clip =
        std::dynamic_pointer_cast<KXVideoClip>(c->insertNewObjectForEntityForName(QStringLiteral("VideoClip")));
    // Three digits is a minimum width: 7 becomes A001C007, while 1000 becomes A001C1000, so names
    // stay distinct past 999.
    clip->setName(QStringLiteral("A001C%1").arg(i, 3, 10, QLatin1Char('0')));
    clip->setImportPluginIdentifier(kMediaBenchRaw);
    clip->setPixelWidth(i % 2 ? 4096 : 1920);
    clip->setPixelHeight(i % 2 ? 2160 : 1080);
    clip->setDuration(100 + i);
    clip->setAsa(800);
    clip->setWhitepointKelvin(5600);
    clip->setWhitepointCCShift(0);
    auto info =
        std::dynamic_pointer_cast<KXProcessingInfo>(c->insertNewObjectForEntityForName(QStringLiteral("ProcessingInfo")));
    // Flip runs through 0 to 3 and anamorphic through 0 to 2, so together they repeat after 12
    // clips and the preview timeline meets each pairing many times.
    info->setFlip(i % 4);
    info->setAnamorphic(i % 3);
    clip->setProcessingInfo(info);
    return std::dynamic_pointer_cast<KXVideoVersion>(
        XMManagedObjectContext::insertNewVersionWithResourceOwner(c, clip, bin->mediaBinInfo()));
}

// The same chain as the factory's for a playback item of a clip flipped horizontally.
std::shared_ptr<KPFilter> mediaBenchHandChain(const QString& colorFilter)
{
    // The order is the order of the image's path: colour filter first, display adjustment second.
    QList<std::shared_ptr<KPFilter>> filters{KUFilterFactory::filterWithName(colorFilter),
                                             KUFilterFactory::filterWithName(QStringLiteral("CIColorControls"))};
    // A name that gave no filter leaves a null entry. Nulls go before the chain is built, and at
    // least one filter has to remain for last() and first() below.
    filters.removeAll(nullptr);
    auto chain = std::make_shared<KUFilterChainWrapper>();
    chain->concatenateFiltersFromArray(filters);
    auto crop = KUFilterFactory::filterWithName(QStringLiteral("CICrop"));
    auto flip = KUFilterFactory::filterWithName(QStringLiteral("CIAffineTransform"));
    // The image leaves the last colour filter, is cropped and then flipped, so the crop rectangle
    // is given in the coordinates of the unflipped frame.
    chain->connectObject(filters.last(), kKUFilterOutputKey_outputImage, crop, kKUFilterInputKey_inputImage);
    // The crop's own key is inputRectangle; outside the chain it is known as
    // inputCropSizeRectangle. Main fills its parameters under the exported names, here and for
    // flipTransform.
    chain->exportKey(QStringLiteral("inputRectangle"), crop, QStringLiteral("inputCropSizeRectangle"));
    chain->connectObject(crop, kKUFilterOutputKey_outputImage, flip, kKUFilterInputKey_inputImage);
    chain->exportKey(QStringLiteral("inputTransform"), flip, QStringLiteral("flipTransform"));
    // The ends of the chain: the source image enters at the first remaining filter and the result
    // is taken from the flip.
    chain->exportInputImageKeyForFilter(filters.first());
    chain->exportOutputImageKeyForFilter(flip);
    return chain;
}

} // namespace

// Sets up a throwaway library, times the filter factory and then the preview timeline against
// their hand-written loops, and hands the same library to the ingest benchmarks. A missed goal
// only clears ok, so later measurements still run and the exit code reports them together.
int main(int argc, char** argv)
{
    // The library, user defaults and thumbnails go to a folder of the run, never the user's.
    QByteArray home = QDir::tempPath().toUtf8() + "/korvane-media-bench-XXXXXX";
    // mkdtemp replaces the X characters in the array's own buffer, so from here on home holds the
    // name of the folder really created.
    if (!mkdtemp(home.data()))
        return 1;
    // Has to come before the application object and the shared model manager, which would
    // otherwise be able to pick up the user's real paths.
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
        setenv(name, home.constData(), 1);
    QCoreApplication app(argc, argv);
    KPBundle::registerBundle(
        QStringLiteral("XandorackMediaBench"), QStringLiteral("com.korvane.bench.XandorackMediaBench"), QStringLiteral("1"),
        {{KUExtensionsKey,
          QVariantMap{{KXDisplaySettingsFilterProviderRole,
                       QVariantMap{{KUExtensionClassNameKey, QStringLiteral("KXMediaBenchDisplayProvider")}}}}}},
        true);
    bool ok = true;
    {
        // The inner block drops main's references to the manager, timelines and model objects
        // before the library's folder is deleted.
        const std::shared_ptr<KXModelManager> manager = KXModelManager::sharedModelManager();
        KDManagedObjectContext* main = manager->managedObjectContext().get();
        if (!main) {
            std::printf("no library\n");
            return 1;
        }
        const KXFolderRef project = XMManagedObjectContext::insertNewProjectWithName(main, QStringLiteral("P"));
        const KXFolderRef bin = XMManagedObjectContext::insertNewMediaBinWithParent(main, project, QStringLiteral("Bin"));
        QList<KXVideoVersionRef> versions;
        for (int i = 0; i < kMediaBenchVersions; ++i)
            versions.append(mediaBenchClip(main, bin, i));
        const auto grade = std::dynamic_pointer_cast<KXTarnwickGrade>(
            XMManagedObjectContext::insertNewGradeWithName(main, QStringLiteral("g"), QStringLiteral("TarnwickGrade")));
        grade->setExposure(2);
        // Only version 1 is graded. It is also the one whose odd index gives the 4096 × 2160 size
        // used below.
        versions[1]->setVersionGrade(grade);
        // The background context later finds the versions by their permanent IDs, which needs them
        // to be in the store first.
        if (!main->save()) {
            std::printf("library not saved\n");
            return 1;
        }

        // A playback item of the graded version (flipped horizontally).
        const auto timeline = KXTimelineFactory::playbackTimelineWithVersions({versions[1]});
        const KRTimelineItemRef item = timeline->items().first();
        const std::shared_ptr<KXFilterFactory> factory = KXFilterFactory::sharedFactory();
        // Device, colour filter name, grade proxy and device parameters are fetched once outside
        // the timing. The hand-written side therefore pays just for building filters, chain and
        // dictionary, and the factory's own lookups count against the factory.
        const KIDInputDeviceRef device = KIDInputDeviceManager::sharedManager()->inputDeviceForIdentifier(kMediaBenchRaw);
        const QString colorFilter = device->colorFilterNameForVideoVersion(versions[1]);
        const auto proxy = KXGradeFactory::sharedFactory()->gradeProxyForVideoVersion(versions[1]);
        const QVariantMap deviceParameters = device->colorFilterParametersForVideoVersion(versions[1]);
        constexpr int items = 2000;
        // Being volatile, it forces each result to be used, so the compiler can't drop the
        // measured work.
        volatile qsizetype sink = 0;
        const double factored = korvaneBenchFastest(5, [&] {
            for (int i = 0; i < items; ++i) {
                const auto filter = factory->filterForTimelineItem(*item);
                sink = sink + factory->filterParametersForTimelineItem(*item).size() + (filter ? 1 : 0);
            }
        });
        const double hand = korvaneBenchFastest(5, [&] {
            for (int i = 0; i < items; ++i) {
                const auto filter = mediaBenchHandChain(colorFilter);
                QVariantMap parameters = proxy->filterParameters();
                // Inserting a map replaces values under equal keys, so device values win over the
                // grade's, and the entries inserted after this win over both.
                parameters.insert(deviceParameters);
                parameters.insert(QStringLiteral("inputSaturation"), 1.0);
                parameters.insert(QStringLiteral("inputCropSizeRectangle"), QVariant::fromValue(KPVector(0, 0, 4096, 2160)));
                // Mirrors x to 4096 - x and leaves y alone: 0 goes to 4096 and 1000 to 3096.
                // Without the shift by the width, the mirrored picture would lie at negative x.
                parameters.insert(QStringLiteral("flipTransform"),
                                  QVariant::fromValue(KPAffineTransform{-1, 0, 0, 1, 4096, 0}));
                sink = sink + parameters.size() + (filter ? 1 : 0);
            }
        });
        std::printf("playback item's filter and parameters: %.1f us, by hand %.1f us\n", factored / items * 1e6,
                    hand / items * 1e6);
        // Both times cover the same number of items, so the count cancels out and the goal is a
        // plain ratio.
        ok &=
            korvaneBenchGoal("playback item's filter and parameters with a grade / by hand", factored / hand, "<=", 3.0, "x");

        // A preview timeline of every version in a background context.
        const KDManagedObjectContextRef background =
            manager->registerNewBackgroundManagedObjectContextWithName(QStringLiteral("bench"));
        QList<KPObjectRef> thumbnailables;
        // Held over the lookup and both measurements, because all of them touch objects of the
        // background context from this thread.
        background->lock();
        // Model objects belong to one context, so the main context's versions are exchanged for
        // the background's own by ID. This happens before the timing starts.
        for (const KXVideoVersionRef& version : versions)
            thumbnailables.append(background->existingObjectWithPermanentID(version->objectID()));
        const double previews = korvaneBenchFastest(3, [&] {
            sink = sink + KXTimelineFactory::previewImageTimelineWithThumbnailables(thumbnailables)->items().size();
        });
        const double loop = korvaneBenchFastest(3, [&] {
            auto handTimeline = std::make_shared<KRTimeline>();
            for (const KPObjectRef& object : thumbnailables) {
                const auto version = std::dynamic_pointer_cast<KXVideoVersion>(object);
                const KXVideoClipRef clip = version->videoClip();
                // Looked up for each clip inside the timed loop, unlike the single device of the
                // first measurement, because the versions of a timeline may come from different
                // cameras.
                const KIDInputDeviceRef clipDevice =
                    KIDInputDeviceManager::sharedManager()->inputDeviceForIdentifier(clip->importPluginIdentifier());
                auto previewItem =
                    KRTimelineItem::initWithPlayable(KXVideoVersionPlayableExtensions::flattenedPlayable(version));
                auto settings = std::make_shared<KRPreviewExportSettings>();
                settings->setOutputMode(2);
                const KXProcessingInfoRef info = clip->processingInfo();
                settings->setAnamorphicStretch(info->anamorphicFactor());
                // A clip without a stored flip counts as 0.
                settings->setFlipMode(info->flip().value_or(0));
                settings->setExportFilePath(KXVersionThumbnail::posterPath(*version));
                // Asked after stretch and flip are set and before an output size is, so the result
                // describes the processed picture and not the preview.
                const QSizeF size =
                    settings->processedSizeOfOriginalSize(KRTimelineItem::pixelSizeOfPlayable(*previewItem->playable()));
                settings->setOutputSizeEnum(nullptr);
                // Scales the longer side to 512 and keeps the proportions: 1920 × 1080 becomes 512
                // × 288, and 1080 × 1920 becomes 288 × 512. A square takes the second branch and
                // becomes 512 × 512.
                settings->setOutputSize(size.width() > size.height() ? QSizeF(512, size.height() * 512 / size.width())
                                                                     : QSizeF(size.width() * 512 / size.height(), 512));
                if (clipDevice->inputIsInLinearColorSpace())
                    settings->setFileType(2);
                // Picks the middle frame, rounded down: a duration of 100 gives 99 × 0.5 = 49.5,
                // so frame 49. A missing duration counts as 1 and gives frame 0.
                settings->setPreviewFrameIndex(std::uint32_t(float(clip->duration().value_or(1) - 1) * 0.5f));
                previewItem->setExportSettings(settings);
                previewItem->setImportSettings(clipDevice->importSettingsForVersion(version, 2, nullptr));
                handTimeline->addObjectToItems(previewItem);
            }
            handTimeline->setSelectedItemsIndexes({});
            sink = sink + handTimeline->items().size();
        });
        background->unlock();
        std::printf("preview timeline of %d versions: %.1f ms, by hand %.1f ms\n", kMediaBenchVersions, previews * 1e3,
                    loop * 1e3);
        ok &= korvaneBenchGoal("preview timeline of 2,000 versions / hand loop", previews / loop, "<=", 2.0, "x");
        // The background context is unlocked and deregistered before the ingest benchmarks, which
        // get the main context with the 2,000 versions still in it.
        manager->deregisterManagedObjectContext(background);
        ok &= kxIngestBenchmarks(*manager, main);
    }
    QDir(QString::fromUtf8(home)).removeRecursively();
    return ok ? 0 : 1;
}
