// The clip thumbnail and still operations over the preview-image generator, and the thumbnail
// controller that batches requests and refreshes posters.
#include "jobs/common/KXJobsModelAccess.h"
#include "jobs/engine/dispatch/KXOperationManager.h"
#include "jobs/registration/KXRegisterResourceOwnerOperation.h"
#include "model/KXFolder.h"
#include "model/KXGrade.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoVersion.h"
#include "model/tests/KXModelTestSupport.h"
#include "platform/core/KPFolders.h"
#include "platform/core/KPKeyValueObserving.h"
#include "platform/core/KPNotificationCenter.h"
#include "platform/core/KPOperationQueue.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/image/KPImage.h"
#include "platform/rendering/KRFrameSource.h"
#include "platform/rendering/KRFrameSourceRegistry.h"
#include "platform/rendering/KRPlayable.h"
#include "platform/rendering/KRPreviewImageGenerator.h"
#include "platform/rendering/KRRenderer.h"
#include "platform/rendering/KRTimeline.h"
#include "shared/media/KXCreateResidualThumbnailsOperation.h"
#include "shared/media/KXCreateStillFrameOperation.h"
#include "shared/media/KXCreateThumbnailsOperation.h"
#include "shared/media/KXFilterFactory.h"
#include "shared/media/KXGradeThumbnail.h"
#include "shared/media/KXThumbnailDefaults.h"
#include "shared/media/KXThumbnailController.h"
#include "shared/media/KXVersionThumbnail.h"
#include "shared/media/tests/KXMediaFactoryTestSupport.h"
#include "shared/media/tests/KXMediaTestSupport.h"
#include "utilities/files/KUPathUtility.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QStandardPaths>
#include <algorithm>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

namespace {

struct KXPosted
{
    QString name;
    QVariantMap userInfo;
};

// Records the named notifications one object posts, from any thread.
struct KXPostRecorder
{
    KXPostRecorder(const void* object, const QStringList& names)
    {
        for (const QString& name : names)
            observations.emplace_back(name, object, [this](const KPNotification& note) {
                std::lock_guard lock(mutex);
                posted.append({note.name, note.userInfo});
            });
    }
    QList<KXPosted> all() const
    {
        std::lock_guard lock(mutex);
        return posted;
    }
    mutable std::mutex mutex;
    QList<KXPosted> posted;
    std::vector<KPNotificationObservation> observations;
};

// A saved library of clips from the fake device, whose media files do not exist: the generator
// ends each item without a file, so the operations' bookkeeping shows on its own.
struct KXRenderLibrary
{
    KXRenderLibrary() : device(devices.add(QStringLiteral("com.korvane.importPlugin.tests.fake")))
    {
        bin = kxInsertMediaBin(context());
        KXJobsModelAccess::setModelManager(library.manager.get());
        QDir(KUPathUtility::thumbnailsFolder()).removeRecursively();
    }
    ~KXRenderLibrary() { KXJobsModelAccess::setModelManager(nullptr); }
    KDManagedObjectContext* context() const { return library.context.get(); }
    KXObjectIDList clips(const QStringList& names)
    {
        QList<KXVideoVersionRef> versions;
        for (const QString& name : names)
            versions.append(kxInsertMediaClip(context(), bin, {name, {}, {320, 180}, 100}));
        EXPECT_TRUE(context()->save());
        KXObjectIDList ids;
        for (const auto& version : versions)
            ids.append(version->objectID());
        return ids;
    }

    KXLibraryFixture library;
    KXFakeDevices devices;
    std::shared_ptr<KXFakeInputDevice> device;
    KXFolderRef bin;
};

bool kxWaitUntilFinished(const KPOperation& operation)
{
    QElapsedTimer timer;
    timer.start();
    while (!operation.isFinished() && timer.elapsed() < 20000)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return operation.isFinished();
}

class KXVideoVersionsProvider : public KUOperation, public KXVideoVersionProvider
{
public:
    KXObjectIDList ids;
    KXObjectIDList versionIDs() const override { return ids; }
    KXObjectIDList videoVersionIDs() const override { return ids; }
};

// Frame n of a clip named "frames…" is flat grey 16 + 2n (of 255); "frames-slow" takes 300 ms a
// frame, so that a cancel lands while it renders.
class KXFlatFrameSource : public KRFrameSource
{
public:
    KXFlatFrameSource(std::uint32_t frames, bool slow) : mFrames(frames), mSlow(slow) {}
    std::uint32_t frameCount() const override { return mFrames; }
    QSizeF pixelSize() const override { return QSizeF(320, 180); }
    KRFrameRate frameRate() const override { return {}; }
    std::shared_ptr<KPImage> imageForFrameAtIndex(std::uint32_t index, KPError*) override
    {
        if (mSlow)
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        QByteArray bytes(320 * 180 * 4, char(16 + 2 * index));
        for (qsizetype i = 3; i < bytes.size(); i += 4)
            bytes[i] = char(255);
        return KPImage::imageWithBitmap(bytes, 320, 180, 320 * 4, KPPixelFormat::RGBA8);
    }

private:
    std::uint32_t mFrames;
    bool mSlow;
};

struct KXFlatFrames
{
    KXFlatFrames()
    {
        KRFrameSourceRegistry::shared().registerFormat(
            {QStringLiteral("thumbnailTestFrames"), [](const KRPlayable& p) { return p.name.startsWith("frames"); },
             [](const KRPlayable& p, const std::shared_ptr<KRImportSettings>&, KPError*) -> std::unique_ptr<KRFrameSource> {
                 return std::make_unique<KXFlatFrameSource>(std::uint32_t(p.frameCount.value_or(100)),
                                                            p.name == QLatin1String("frames-slow"));
             }});
    }
    ~KXFlatFrames() { KRFrameSourceRegistry::shared().unregisterFormat(QStringLiteral("thumbnailTestFrames")); }
};

// The poster's mean grey, -1 without a poster.
double kxMeanGrey(const QString& path)
{
    const QImage image = QImage(path).convertToFormat(QImage::Format_Grayscale8);
    if (image.isNull())
        return -1;
    double sum = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            sum += image.constScanLine(y)[x];
    return sum / (double(image.width()) * image.height());
}

const QStringList kxThumbnailNotifications = {KXCreateThumbnailsOperationStepFinished, KXModalOperationStepFinished,
                                              KXCreateThumbnailsOperationFinished, KXCreateThumbnailsOperationCancelled};

} // namespace

TEST(KXCreateThumbnailsOperation, EachItemPostsBothStepsInOrderThenOneFinish)
{
    KXRenderLibrary lib;
    const KXObjectIDList ids = lib.clips({"a", "b", "missing"});
    auto operation = std::make_shared<KXCreateThumbnailsOperation>(KXFilterFactory::sharedFactory(), ids);
    EXPECT_EQ(operation->frameIndex(), 2147483647u);
    KXPostRecorder recorder(dynamic_cast<const void*>(operation.get()), kxThumbnailNotifications);
    operation->start();
    ASSERT_TRUE(kxWaitUntilFinished(*operation));
    EXPECT_FALSE(operation->isFailed());
    EXPECT_FALSE(operation->executing());
    EXPECT_FLOAT_EQ(operation->progress(), 1.0f);

    const QList<KXPosted> posted = recorder.all();
    ASSERT_EQ(posted.size(), 7);
    const float progress[] = {1.0f / 3, 2.0f / 3, 1.0f};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const QString message = QString::fromUtf8("Creating thumbnails for %1 of 3 clips\u2026").arg(i + 1);
        for (int k = 0; k < 2; ++k) {
            const KXPosted& step = posted[2 * i + k];
            EXPECT_EQ(step.name, k ? KXModalOperationStepFinished : KXCreateThumbnailsOperationStepFinished);
            EXPECT_FLOAT_EQ(step.userInfo.value("progress").toFloat(), progress[i]);
            EXPECT_EQ(step.userInfo.value("message").toString(), message);
            const auto playable = step.userInfo.value("playable").value<std::shared_ptr<KRPlayable>>();
            ASSERT_TRUE(playable);
            // The controller finds the version again by this identifier.
            EXPECT_EQ(playable->URIIdentifier, ids[i].URIRepresentation());
        }
    }
    EXPECT_EQ(posted[6].name, KXCreateThumbnailsOperationFinished);
    EXPECT_EQ(posted[6].userInfo.value("timeline").value<std::shared_ptr<KRTimeline>>(), operation->timeline());
    ASSERT_TRUE(operation->timeline());
    EXPECT_EQ(operation->timeline()->items().size(), 3);
    // Media that could not be read leaves no poster behind.
    EXPECT_TRUE(QDir(KUPathUtility::thumbnailsFolder()).isEmpty());
}

TEST(KXCreateThumbnailsOperation, FailuresEndBeforeRenderingAndPostNothing)
{
    KXRenderLibrary lib;
    const KXObjectIDList ids = lib.clips({"a"});
    struct Case
    {
        const char* name;
        bool canRender;
        bool emptyProvider;
        const char* reason;
    };
    const Case cases[] = {
        {"no renderer", false, false, "No hardware acceleration available, can not create thumbnails"},
        {"empty provider", true, true, "No video versions provided to create thumbnail operation"},
        {"no provider", true, false, "No video versions provided to create thumbnail operation"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KRRenderer::setCanRenderForTesting(c.canRender);
        auto provider = std::make_shared<KXVideoVersionsProvider>();
        if (!c.emptyProvider && !c.canRender)
            provider->ids = ids;
        const bool withProvider = c.emptyProvider || !c.canRender;
        auto operation = std::make_shared<KXCreateThumbnailsOperation>(
            KXFilterFactory::sharedFactory(), withProvider ? KPOperationRef(provider) : KPOperationRef());
        KXPostRecorder recorder(dynamic_cast<const void*>(operation.get()), kxThumbnailNotifications);
        operation->start();
        KRRenderer::setCanRenderForTesting(true);
        EXPECT_TRUE(operation->isFinished());
        EXPECT_TRUE(operation->isFailed());
        EXPECT_EQ(operation->error().domain(), QStringLiteral("KXErrorDomain"));
        EXPECT_EQ(operation->error().code(), 0);
        EXPECT_EQ(operation->error().localizedFailureReason(), QLatin1String(c.reason));
        EXPECT_FALSE(operation->previewImageGenerator());
        EXPECT_TRUE(recorder.all().isEmpty());
    }
}

TEST(KXCreateThumbnailsOperation, TheProviderAndTheFrameInitialiserSetWhatIsRendered)
{
    KXRenderLibrary lib;
    const KXObjectIDList ids = lib.clips({"a", "b"});
    auto provider = std::make_shared<KXVideoVersionsProvider>();
    provider->ids = ids;
    auto fromProvider = std::make_shared<KXCreateThumbnailsOperation>(KXFilterFactory::sharedFactory(), provider);
    fromProvider->start();
    ASSERT_TRUE(kxWaitUntilFinished(*fromProvider));
    EXPECT_EQ(fromProvider->thumbnailableIDs(), ids);
    EXPECT_EQ(fromProvider->timeline()->items().size(), 2);

    auto single = std::make_shared<KXCreateThumbnailsOperation>(KXFilterFactory::sharedFactory(), ids[1], 10);
    EXPECT_EQ(single->thumbnailableIDs(), KXObjectIDList{ids[1]});
    EXPECT_EQ(single->frameIndex(), 10u);
    // An operation cancelled before it starts renders nothing and does not fail.
    auto cancelled = std::make_shared<KXCreateThumbnailsOperation>(KXFilterFactory::sharedFactory(), ids);
    cancelled->cancel();
    cancelled->start();
    EXPECT_TRUE(cancelled->isFinished());
    EXPECT_FALSE(cancelled->isFailed());
    EXPECT_FALSE(cancelled->previewImageGenerator());
}

TEST(KXCreateThumbnailsOperation, PostersTakeThePosterPositionOrTheGivenFrame)
{
    KXRenderLibrary lib;
    KXFlatFrames frames;
    KPUserDefaults::standardUserDefaults().removeObjectForKey(KXDefaultsThumbnailFrameIndex);
    const KXVideoVersionRef hundred = kxInsertMediaClip(lib.context(), lib.bin, {"frames-100", {}, {320, 180}, 100});
    const KXVideoVersionRef one = kxInsertMediaClip(lib.context(), lib.bin, {"frames-1", {}, {320, 180}, 1});
    ASSERT_TRUE(lib.context()->save());
    auto operation = std::make_shared<KXCreateThumbnailsOperation>(KXFilterFactory::sharedFactory(),
                                                                   KXObjectIDList{hundred->objectID(), one->objectID()});
    operation->start();
    ASSERT_TRUE(kxWaitUntilFinished(*operation));
    const QString hundredPoster = KXVersionThumbnail::posterPath(*hundred);
    EXPECT_EQ(QImage(hundredPoster).size(), QSize(512, 288));
    EXPECT_NEAR(kxMeanGrey(hundredPoster), 16 + 2 * 49, 1.5);
    EXPECT_NEAR(kxMeanGrey(KXVersionThumbnail::posterPath(*one)), 16, 1.5);

    KPUserDefaults::standardUserDefaults().setObject(0.9, KXDefaultsThumbnailFrameIndex);
    auto given = std::make_shared<KXCreateThumbnailsOperation>(KXFilterFactory::sharedFactory(), hundred->objectID(), 10);
    given->start();
    ASSERT_TRUE(kxWaitUntilFinished(*given));
    EXPECT_NEAR(kxMeanGrey(hundredPoster), 16 + 2 * 10, 1.5);
    KPUserDefaults::standardUserDefaults().removeObjectForKey(KXDefaultsThumbnailFrameIndex);
}

TEST(KXCreateThumbnailsOperation, CancellingDuringTheSecondItemEndsWithoutTheThird)
{
    KXRenderLibrary lib;
    KXFlatFrames frames;
    QList<KXVideoVersionRef> versions;
    for (const char* name : {"frames-a", "frames-slow", "frames-c"})
        versions.append(kxInsertMediaClip(lib.context(), lib.bin, {name, {}, {320, 180}, 100}));
    ASSERT_TRUE(lib.context()->save());
    KXObjectIDList ids;
    for (const auto& version : versions)
        ids.append(version->objectID());
    auto operation = std::make_shared<KXCreateThumbnailsOperation>(KXFilterFactory::sharedFactory(), ids);
    const void* object = dynamic_cast<const void*>(operation.get());
    KXPostRecorder recorder(object, kxThumbnailNotifications);
    operation->start();
    // Once the first item is done the second is under way, slowly.
    QElapsedTimer timer;
    timer.start();
    while (recorder.all().size() < 2 && timer.elapsed() < 20000)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    operation->cancel();
    ASSERT_TRUE(kxWaitUntilFinished(*operation));
    EXPECT_FALSE(operation->isFailed());
    const QList<KXPosted> posted = recorder.all();
    ASSERT_FALSE(posted.isEmpty());
    EXPECT_EQ(posted.last().name, KXCreateThumbnailsOperationCancelled);
    EXPECT_EQ(posted.size(), 3);
    EXPECT_TRUE(QFileInfo::exists(KXVersionThumbnail::posterPath(*versions[0])));
    EXPECT_FALSE(QFileInfo::exists(KXVersionThumbnail::posterPath(*versions[1])));
    EXPECT_FALSE(QFileInfo::exists(KXVersionThumbnail::posterPath(*versions[2])));
}

TEST(KXThumbnailController, RequestsGatherOnceInOrderAndEachTickSubmitsOneOperation)
{
    KXRenderLibrary lib;
    KPOperationQueue& queue = KXOperationManager::sharedManager().mainOperationQueue();
    queue.setSuspended(true);
    KXThumbnailController controller;
    const auto submitted = [&] {
        QList<std::shared_ptr<KXCreateThumbnailsOperation>> operations;
        for (const KPOperationRef& operation : queue.operations())
            if (auto thumbnails = std::dynamic_pointer_cast<KXCreateThumbnailsOperation>(operation))
                operations.append(thumbnails);
        return operations;
    };
    const KXObjectIDList ids = lib.clips({"a", "b", "c"});
    const qsizetype before = submitted().size();

    controller.updateThumbnailsNow();
    EXPECT_EQ(submitted().size(), before);

    const KPObjectRef a = lib.context()->existingObjectWithPermanentID(ids[0]);
    const KPObjectRef b = lib.context()->existingObjectWithPermanentID(ids[1]);
    controller.scheduleUpdateOfThumbnailable(b);
    controller.scheduleUpdateOfThumbnailables({a, b, a});
    EXPECT_EQ(controller.pendingThumbnailableIDs(), (KXObjectIDList{ids[1], ids[0]}));
    controller.updateThumbnailsNow();
    controller.scheduleUpdateOfThumbnailableIDs({ids[2]});
    controller.updateThumbnailsNow();
    controller.updateThumbnailsNow();
    const auto operations = submitted();
    ASSERT_EQ(operations.size(), before + 2);
    EXPECT_EQ(operations[before]->thumbnailableIDs(), (KXObjectIDList{ids[1], ids[0]}));
    EXPECT_EQ(operations[before + 1]->thumbnailableIDs(), KXObjectIDList{ids[2]});
    for (const auto& operation : operations.mid(before)) {
        EXPECT_TRUE(operation->skipAutoWhiteBalance());
        EXPECT_EQ(operation->frameIndex(), 2147483647u);
    }
    queue.cancelAllOperations();
    queue.setSuspended(false);
    queue.waitUntilAllOperationsAreFinished();
}

TEST(KXThumbnailController, RequestsFromFourThreadsDuringTicksAreEachSubmittedOnce)
{
    KXRenderLibrary lib;
    const KXObjectIDList seed = lib.clips({"a"});
    KPOperationQueue& queue = KXOperationManager::sharedManager().mainOperationQueue();
    queue.setSuspended(true);
    const qsizetype before = queue.operations().size();
    KXThumbnailController controller;
    std::atomic<int> running{4};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 250; ++i)
                controller.scheduleUpdateOfThumbnailableIDs(
                    {KPManagedObjectID::permanent(seed[0].storeIdentifier(), seed[0].entity(), 1000 + t * 250 + i)});
            --running;
        });
    while (running.load() > 0)
        controller.updateThumbnailsNow();
    for (auto& thread : threads)
        thread.join();
    controller.updateThumbnailsNow();
    QList<qint64> rows;
    const QList<KPOperationRef> operations = queue.operations().mid(before);
    for (const KPOperationRef& operation : operations)
        for (const KPManagedObjectID& id :
             std::dynamic_pointer_cast<KXCreateThumbnailsOperation>(operation)->thumbnailableIDs())
            rows.append(id.rowID());
    std::sort(rows.begin(), rows.end());
    ASSERT_EQ(rows.size(), 1000);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(rows[i], 1000 + i);
    queue.cancelAllOperations();
    queue.setSuspended(false);
    queue.waitUntilAllOperationsAreFinished();
}

TEST(KXThumbnailController, AStepFromAWorkerRefreshesEveryPosterOfTheClipAndTheirGrades)
{
    KXMediaLibrary lib;
    KXThumbnailController controller;
    controller.setManagedObjectContext(lib.library.context);
    KDManagedObjectContext* c = lib.context();
    const KXVersionRef second =
        XMManagedObjectContext::insertNewVersionWithResourceOwner(c, lib.clip, lib.bin->mediaBinInfo());
    const KXGradeRef grade = lib.insertGrade(lib.clip);
    const KXVideoClipRef other = std::dynamic_pointer_cast<KXVideoClip>(c->insertNewObjectForEntityForName("VideoClip"));
    const KXVersionRef otherVersion =
        XMManagedObjectContext::insertNewVersionWithResourceOwner(c, other, lib.bin->mediaBinInfo());
    ASSERT_TRUE(c->save());

    QMap<const void*, int> changes;
    std::vector<KPKeyValueObservation> observations;
    for (const KXVersionRef& version : {lib.rollVersion, lib.binVersion, second, otherVersion})
        observations.push_back(
            kpObserve(version.get(), QStringLiteral("poster"), {}, [&, key = version.get()](auto&&...) { ++changes[key]; }));
    observations.push_back(kpObserve(grade.get(), QStringLiteral("thumbnail"), {}, [&](auto&&...) { ++changes[grade.get()]; }));

    const auto postFromWorker = [](const QVariantMap& userInfo) {
        std::thread([userInfo] {
            KPNotificationCenter::defaultCenter().post(KXCreateThumbnailsOperationStepFinished, nullptr, userInfo);
        }).join();
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    };
    auto playable = std::make_shared<KRPlayable>();
    playable->URIIdentifier = lib.binVersion->objectID().URIRepresentation();
    postFromWorker({{"playable", QVariant::fromValue(playable)}, {"progress", 1.0f}});
    EXPECT_EQ(changes.value(lib.rollVersion.get()), 1);
    EXPECT_EQ(changes.value(lib.binVersion.get()), 1);
    EXPECT_EQ(changes.value(second.get()), 1);
    EXPECT_EQ(changes.value(otherVersion.get()), 0);
    EXPECT_GE(changes.value(grade.get()), 1);

    // A residual's "versionID" works the same; a step with neither key is ignored.
    postFromWorker({{"versionID", otherVersion->objectID().URIRepresentation()}});
    EXPECT_EQ(changes.value(otherVersion.get()), 1);
    postFromWorker({{"progress", 1.0f}});
    EXPECT_EQ(changes.value(otherVersion.get()), 1);
    EXPECT_EQ(changes.value(lib.rollVersion.get()), 1);
}

TEST(KXThumbnailController, CopyingAPosterToAGradeKeepsAnExistingThumbnail)
{
    KXMediaLibrary lib;
    const auto version = std::dynamic_pointer_cast<KXVideoVersion>(lib.rollVersion);
    ASSERT_TRUE(version);
    const KXGradeRef fresh = lib.insertGrade();
    const KXGradeRef existing = lib.insertGrade();
    ASSERT_NE(fresh->uid(), existing->uid());
    ASSERT_TRUE(kxWriteFile(KXVersionThumbnail::posterPath(*version), "poster"));
    ASSERT_TRUE(kxWriteFile(KXGradeThumbnail::thumbnailPath(*existing), "grade"));
    KXThumbnailController::copyThumbnailOfVideoVersionToGrade(*version, *fresh);
    KXThumbnailController::copyThumbnailOfVideoVersionToGrade(*version, *existing);
    EXPECT_EQ(kxReadFile(KXGradeThumbnail::thumbnailPath(*fresh)), "poster");
    EXPECT_EQ(kxReadFile(KXGradeThumbnail::thumbnailPath(*existing)), "grade");
}

TEST(KXCreateStillFrameOperation, AMissingFolderIsMadeAndAStillNotWrittenFails)
{
    KXRenderLibrary lib;
    const KXObjectIDList ids = lib.clips({"A001C003"});
    KXCreateStillFrameOperation::initialize();
    KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
    EXPECT_EQ(defaults.registeredDefaults().value("stillFrameExportPath").toString(),
              QStandardPaths::writableLocation(QStandardPaths::DesktopLocation));
    const QString root = KPFolders::makeTemporaryFolder(QStringLiteral("stills"));
    const QString folder = QDir(root).filePath("a/b/stills");
    defaults.setObject(folder, "stillFrameExportPath");

    auto operation = std::make_shared<KXCreateStillFrameOperation>(KXFilterFactory::sharedFactory(), ids[0], 120);
    KXPostRecorder recorder(dynamic_cast<const void*>(operation.get()), {KXModalOperationStepFinished});
    operation->start();
    ASSERT_TRUE(kxWaitUntilFinished(*operation));
    EXPECT_TRUE(QFileInfo(folder).isDir());
    const QList<KXPosted> posted = recorder.all();
    ASSERT_EQ(posted.size(), 1);
    EXPECT_FLOAT_EQ(posted[0].userInfo.value("progress").toFloat(), 1.0f);
    EXPECT_EQ(posted[0].userInfo.value("message").toString(), QString::fromUtf8("Creating Stills for 1 of 1 clips\u2026"));
    EXPECT_FLOAT_EQ(operation->progress(), 1.0f);
    // The clip's media is missing, so no still could be written: a failure, not a success.
    const QString still = QDir(folder).filePath("A001C003-120.tiff");
    EXPECT_FALSE(QFileInfo::exists(still));
    EXPECT_TRUE(operation->isFailed());
    EXPECT_EQ(operation->error().domain(), QStringLiteral("KXErrorDomain"));
    EXPECT_TRUE(operation->error().localizedFailureReason().contains(still))
        << operation->error().localizedFailureReason().toStdString();

    // A folder that cannot be made fails before rendering, naming the folder.
    ASSERT_TRUE(kxWriteFile(QDir(root).filePath("file"), "x"));
    const QString blocked = QDir(root).filePath("file/stills");
    defaults.setObject(blocked, "stillFrameExportPath");
    auto refused = std::make_shared<KXCreateStillFrameOperation>(KXFilterFactory::sharedFactory(), ids[0], 120);
    refused->start();
    EXPECT_TRUE(refused->isFinished());
    EXPECT_TRUE(refused->isFailed());
    EXPECT_EQ(refused->error().code(), 0);
    EXPECT_TRUE(refused->error().localizedFailureReason().contains(blocked));
    EXPECT_FALSE(refused->previewImageGenerator());
    defaults.removeObjectForKey("stillFrameExportPath");
}
