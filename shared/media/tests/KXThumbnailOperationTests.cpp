// The clip thumbnail and still operations over the preview-image generator, and the thumbnail
// controller that batches requests and refreshes posters.
#include "jobs/common/KXJobsModelAccess.h"
#include "jobs/engine/dispatch/KXOperationManager.h"
#include "jobs/registration/KXRegisterResourceOwnerOperation.h"
#include "model/KXFolder.h"
#include "model/KXGrade.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXMetadata.h"
#include "model/KXVideoResource.h"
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
#include <QImageReader>
#include <QRegularExpression>
#include <QStandardPaths>
#include <algorithm>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

namespace {

// A copy of one notification's name and payload, which a test can inspect after the post has
// returned.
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
        // All names feed one list under one lock, so the list also shows the order between
        // different notifications.
        for (const QString& name : names)
            observations.emplace_back(name, object, [this](const KPNotification& note) {
                std::lock_guard lock(mutex);
                posted.append({note.name, note.userInfo});
            });
    }
    // Returns a copy made under the lock, so a test can poll it while a worker thread is still
    // posting.
    QList<KXPosted> all() const
    {
        std::lock_guard lock(mutex);
        return posted;
    }
    mutable std::mutex mutex;
    QList<KXPosted> posted;
    // Declared last and therefore destroyed first: the callbacks capture this object and use the
    // mutex and the list, which must outlive the observations.
    std::vector<KPNotificationObservation> observations;
};

// A saved library of clips from the fake device, whose media files do not exist: the generator
// ends each item without a file, so the operations' bookkeeping shows on its own.
struct KXRenderLibrary
{
    KXRenderLibrary() : device(devices.add(QStringLiteral("com.korvane.importPlugin.tests.fake")))
    {
        bin = kxInsertMediaBin(context());
        // The operations receive object IDs and reach the model through this global access point,
        // so it has to be set before one starts.
        KXJobsModelAccess::setModelManager(library.manager.get());
        // Posters of an earlier test would spoil the checks that a poster is absent or that the
        // folder is empty.
        QDir(KUPathUtility::thumbnailsFolder()).removeRecursively();
    }
    // Runs before the library member is destroyed, so the global pointer is cleared while its
    // manager still exists.
    ~KXRenderLibrary() { KXJobsModelAccess::setModelManager(nullptr); }
    KDManagedObjectContext* context() const { return library.context.get(); }
    // Inserts one clip of 100 frames per name and returns the version IDs in the order of the
    // names. The IDs are read after the save, since callers use them as permanent IDs.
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
    // Has to stay below the devices member: members are built in declaration order, and this one
    // is initialised by calling add() on devices.
    std::shared_ptr<KXFakeInputDevice> device;
    KXFolderRef bin;
};

// Polls every 5 ms for at most 20 seconds and returns the final state, so a timeout shows up as
// false. It runs no event loop, so the operation must be able to finish without this thread.
bool kxWaitUntilFinished(const KPOperation& operation)
{
    QElapsedTimer timer;
    timer.start();
    while (!operation.isFinished() && timer.elapsed() < 20000)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return operation.isFinished();
}

// Hands out a fixed list of versions under both provider methods. It is an operation as well
// because the thumbnail operation takes its provider as an operation reference.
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
        // Fills all four channels with the grey: frame 49 gives 16 + 98 = 114. The value fits a
        // byte up to frame 119 (254), and the clips here stop at 100 frames.
        QByteArray bytes(320 * 180 * 4, char(16 + 2 * index));
        // The alpha is the fourth byte of each pixel, so it starts at index 3; left at the grey
        // value, the picture would be partly transparent.
        for (qsizetype i = 3; i < bytes.size(); i += 4)
            bytes[i] = char(255);
        return KPImage::imageWithBitmap(bytes, 320, 180, 320 * 4, KPPixelFormat::RGBA8);
    }

private:
    std::uint32_t mFrames;
    bool mSlow;
};

// Keeps the flat source registered for the life of the object. Clips are matched by the start of
// their name, so a test opts in by calling them "frames…", and the destructor takes the format out
// again before other tests look for a source.
struct KXFlatFrames
{
    KXFlatFrames()
    {
        KRFrameSourceRegistry::shared().registerFormat(
            {QStringLiteral("thumbnailTestFrames"), [](const KRPlayable& p) { return p.name.startsWith("frames"); },
             [](const KRPlayable& p, const std::shared_ptr<KRImportSettings>&, KPError*) -> std::unique_ptr<KRFrameSource> {
                 // A playable without a frame count is treated as having 100 frames, the length
                 // the tests give their longer clips.
                 return std::make_unique<KXFlatFrameSource>(std::uint32_t(p.frameCount.value_or(100)),
                                                            p.name == QLatin1String("frames-slow"));
             }});
    }
    ~KXFlatFrames() { KRFrameSourceRegistry::shared().unregisterFormat(QStringLiteral("thumbnailTestFrames")); }
};

// The poster's mean grey, -1 without a poster.
double kxMeanGrey(const QString& path)
{
    // A missing or unreadable file loads as a null image and stays null through the conversion, so
    // the check below also guards the division by the pixel count.
    const QImage image = QImage(path).convertToFormat(QImage::Format_Grayscale8);
    if (image.isNull())
        return -1;
    // Rows are read through their scan lines because Qt may pad them, so the pixels need not be
    // contiguous.
    double sum = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            sum += image.constScanLine(y)[x];
    return sum / (double(image.width()) * image.height());
}

// Clips whose media ffmpeg makes once per run, small so that their posters are quick: frame n of
// the flat clips has the luma 16 + 2n, so every frame, and its neighbour after JPEG, differs.
struct KXGeneratedClips
{
    QString folder;
    // Paths of the made files. For the sequence this first holds ffmpeg's numbering pattern and,
    // after a successful run, the name the library uses.
    QString prores, single, longGOP, sequence, portrait, anamorphic, pattern, still;
    QString problem; // empty once every file was made

    // The local static is built on the first call and reused by later ones, so ffmpeg runs once,
    // and a failure is remembered for the rest of the run too.
    static const KXGeneratedClips& shared()
    {
        static const KXGeneratedClips clips;
        return clips;
    }

private:
    KXGeneratedClips()
    {
        const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
        if (ffmpeg.isEmpty()) {
            problem = QStringLiteral("ffmpeg is not installed");
            return;
        }
        folder = KPFolders::makeTemporaryFolder(QStringLiteral("generated-clips"));
        const QDir dir(folder);
        // Builds a source whose luma depends on the frame number N alone, with neutral chroma.
        // Frame 49 has luma 114, and the last of 100 frames has 214, still below video white at
        // 235.
        const auto flat = [](int width, int height) {
            return QStringLiteral("color=c=black:s=%1x%2:r=24,format=yuv420p,geq=lum='16+2*N':cb=128:cr=128").arg(width).arg(height);
        };
        // Here setparams only tags the frames with the colour description; it converts no pixels.
        const auto testPattern = [] {
            return QStringLiteral("testsrc2=s=320x180:r=24,setparams=colorspace=smpte170m:color_primaries=smpte170m:"
                                  "color_trc=smpte170m");
        };
        const QStringList proRes{"-c:v", "prores_ks", "-profile:v", "2"};
        // One file to make. The path points at the member to fill, so the table ties each file to
        // its field and the loop below sets the field while building the command.
        struct Make
        {
            QString* path;
            QString name;
            QString source;
            int frames;
            QStringList encoding;
        };
        // ffmpeg does not create missing folders for its output, so the sequence's folder has to
        // be there first.
        QDir().mkpath(dir.filePath(QStringLiteral("A001C005")));
        // The DPX entry starts at 1000 and runs for 48 frames, which gives the range 1000-1047 in
        // the library's name below; its seven-digit numbers match the seven # signs there. The
        // H.264 entry uses groups of up to 12 frames with B-frames, so its frames depend on one
        // another, unlike those of the ProRes files.
        const QList<Make> makes = {
            {&prores, "prores.mov", flat(320, 180), 100, proRes},
            {&single, "single.mov", flat(320, 180), 1, proRes},
            {&longGOP, "gop.mov", flat(320, 180), 100, {"-c:v", "libx264", "-g", "12", "-bf", "2", "-pix_fmt", "yuv420p"}},
            {&sequence, "A001C005/A001C005_%07d.dpx", flat(320, 180), 48, {"-start_number", "1000", "-pix_fmt", "rgb24"}},
            {&portrait, "portrait.mov", flat(1080, 1920), 4, proRes},
            {&anamorphic, "anamorphic.mov", flat(960, 1080), 4, proRes},
            // Tagged with the matrix that ffmpeg converts with by default (BT.601), so that its
            // reference frames and the pictures read the colours alike.
            {&pattern, "pattern.mov", testPattern(), 100, proRes},
            {&still, "A001C003.mov", testPattern(), 150, proRes},
        };
        QList<QStringList> commands;
        for (const Make& make : makes) {
            *make.path = dir.filePath(make.name);
            // The lavfi sources have no end of their own, so the frame limit is what stops each
            // command.
            commands.append(
                QStringList{"-v", "error", "-f", "lavfi", "-i", make.source, "-frames:v", QString::number(make.frames)} +
                make.encoding + QStringList{*make.path});
        }
        QList<QByteArray> errors;
        // Statuses and error texts are matched to the table by index. The first failure sets the
        // problem and ends the setup, so the tests that need these clips skip even if the other
        // files were made.
        const QList<int> statuses = kxRunTools(ffmpeg, commands, &errors);
        for (qsizetype i = 0; i < makes.size(); ++i)
            if (statuses[i] != 0) {
                problem = QStringLiteral("ffmpeg could not make %1: %2").arg(makes[i].name, QString::fromUtf8(errors[i]));
                return;
            }
        // The sequence as the library names it: prefix, frame range, a # per digit, extension.
        sequence = dir.filePath(QStringLiteral("A001C005/A001C005_1000-1047#######.dpx"));
    }
};

// GTEST_SKIP returns from the enclosing function, so this belongs directly in a test's body: used
// in a helper, it would leave just the helper. The streamed text says why the test was skipped.
#define KX_REQUIRE_GENERATED_CLIPS()                                                                                        \
    if (!KXGeneratedClips::shared().problem.isEmpty())                                                                      \
    GTEST_SKIP() << KXGeneratedClips::shared().problem.toStdString()

// A clip of the fake device in the library whose media is the file or sequence.
KXVideoVersionRef kxInsertGeneratedClip(KXRenderLibrary& lib, const KXMediaClipSpec& spec, const QString& path,
                                        bool isSequence = false)
{
    const KXVideoVersionRef version = kxInsertMediaClip(lib.context(), lib.bin, spec);
    const KXVideoClipRef clip = version->videoClip();
    // A sequence gets no metadata; a single file needs it to be taken for a movie.
    if (!isSequence) {
        // A movie header: the playable plays the movie file.
        auto metadata = std::dynamic_pointer_cast<KXMetadata>(lib.context()->insertNewObjectForEntityForName("Metadata"));
        metadata->setHeaderType(4);
        clip->setMetadata(metadata);
    }
    const KXVideoResourceRef resource = XMManagedObjectContext::insertNewResourceWithPath(lib.context(), path, isSequence);
    // A resource that could not be made is reported but does not stop the helper: the version
    // comes back without media, and the owner is not set on a null resource.
    EXPECT_TRUE(resource) << path.toStdString();
    if (resource)
        resource->setOwner(clip);
    return version;
}

// The frame a flat poster shows, from its mean grey (the luma 16 + 2n in video range).
double kxFlatFrame(const QString& poster)
{
    // The picture is full range, so black is already 0 and no 16 has to be taken off. For frame 49
    // the luma 114 reads as 98 × 255 / 219 ≈ 114.1 grey, and the formula leads back to 98 / 2 =
    // 49. A missing poster gives -1 and so about -0.43, just outside the 0.4 that the tests allow
    // around frame 0.
    return (kxMeanGrey(poster) * 219.0 / 255.0) / 2.0;
}

// Everything a thumbnail operation may post, so that a recorder given this list also catches a
// notification that should not have come.
const QStringList kxThumbnailNotifications = {KXCreateThumbnailsOperationStepFinished, KXModalOperationStepFinished,
                                              KXCreateThumbnailsOperationFinished, KXCreateThumbnailsOperationCancelled};

} // namespace

TEST(KXCreateThumbnailsOperation, EachItemPostsBothStepsInOrderThenOneFinish)
{
    KXRenderLibrary lib;
    // None of the three clips has media; the name "missing" makes no difference to the outcome.
    const KXObjectIDList ids = lib.clips({"a", "b", "missing"});
    auto operation = std::make_shared<KXCreateThumbnailsOperation>(KXFilterFactory::sharedFactory(), ids);
    // The largest signed 32-bit value is what an operation holds when no frame was given; the
    // poster position is used then.
    EXPECT_EQ(operation->frameIndex(), 2147483647u);
    // Casting to const void* gives the address of the complete object, whichever base the pointer
    // has. The recorder compares addresses, so a pointer to one base could differ from the
    // sender's and record nothing.
    KXPostRecorder recorder(dynamic_cast<const void*>(operation.get()), kxThumbnailNotifications);
    operation->start();
    ASSERT_TRUE(kxWaitUntilFinished(*operation));
    EXPECT_FALSE(operation->isFailed());
    EXPECT_FALSE(operation->executing());
    EXPECT_FLOAT_EQ(operation->progress(), 1.0f);

    const QList<KXPosted> posted = recorder.all();
    // Two steps for each of three items and one finish make seven.
    ASSERT_EQ(posted.size(), 7);
    const float progress[] = {1.0f / 3, 2.0f / 3, 1.0f};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const QString message = QString::fromUtf8("Creating thumbnails for %1 of 3 clips\u2026").arg(i + 1);
        // Each item posts the thumbnail step first and the general modal step second, with the
        // same payload. For the second item (i = 1) these are entries 2 and 3.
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
    // The finish carries the very timeline the operation holds, compared here as a pointer.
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
        // The two flags select three set-ups: without a renderer the provider is there and has a
        // clip, an empty provider is there without clips, and in the last case the provider is
        // null.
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
        // Versions are supplied just where the renderer is missing, so that the failure there
        // cannot come from an empty list.
        if (!c.emptyProvider && !c.canRender)
            provider->ids = ids;
        const bool withProvider = c.emptyProvider || !c.canRender;
        auto operation = std::make_shared<KXCreateThumbnailsOperation>(
            KXFilterFactory::sharedFactory(), withProvider ? KPOperationRef(provider) : KPOperationRef());
        KXPostRecorder recorder(dynamic_cast<const void*>(operation.get()), kxThumbnailNotifications);
        operation->start();
        // Restored straight after the start and before any check, so that a failing check cannot
        // leave rendering off for later tests. The failure has to be complete when start()
        // returns, which is why nothing waits here.
        KRRenderer::setCanRenderForTesting(true);
        EXPECT_TRUE(operation->isFinished());
        EXPECT_TRUE(operation->isFailed());
        EXPECT_EQ(operation->error().domain(), QStringLiteral("KXErrorDomain"));
        EXPECT_EQ(operation->error().code(), 0);
        EXPECT_EQ(operation->error().localizedFailureReason(), QLatin1String(c.reason));
        // No generator means that the operation ended before it set up any rendering.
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
    // The provider is never run here: the operation asks it for its IDs directly.
    fromProvider->start();
    ASSERT_TRUE(kxWaitUntilFinished(*fromProvider));
    EXPECT_EQ(fromProvider->thumbnailableIDs(), ids);
    EXPECT_EQ(fromProvider->timeline()->items().size(), 2);

    // Not started; this looks at what the constructor for one version and one frame stores.
    auto single = std::make_shared<KXCreateThumbnailsOperation>(KXFilterFactory::sharedFactory(), ids[1], 10);
    EXPECT_EQ(single->thumbnailableIDs(), KXObjectIDList{ids[1]});
    EXPECT_EQ(single->frameIndex(), 10u);
    // An operation cancelled before it starts renders nothing and does not fail.
    auto cancelled = std::make_shared<KXCreateThumbnailsOperation>(KXFilterFactory::sharedFactory(), ids);
    // The cancel has to come before the start; the test is about start() noticing it and ending at
    // once.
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
    // A stored value would move the poster position, so it is removed to get back the default of
    // 0.5.
    KPUserDefaults::standardUserDefaults().removeObjectForKey(KXDefaultsThumbnailFrameIndex);
    const KXVideoVersionRef hundred = kxInsertMediaClip(lib.context(), lib.bin, {"frames-100", {}, {320, 180}, 100});
    const KXVideoVersionRef one = kxInsertMediaClip(lib.context(), lib.bin, {"frames-1", {}, {320, 180}, 1});
    ASSERT_TRUE(lib.context()->save());
    auto operation = std::make_shared<KXCreateThumbnailsOperation>(KXFilterFactory::sharedFactory(),
                                                                   KXObjectIDList{hundred->objectID(), one->objectID()});
    operation->start();
    ASSERT_TRUE(kxWaitUntilFinished(*operation));
    const QString hundredPoster = KXVersionThumbnail::posterPath(*hundred);
    // The 320 × 180 frame is scaled up until its longer side is 512, which gives 288 for the
    // other.
    EXPECT_EQ(QImage(hundredPoster).size(), QSize(512, 288));
    // The poster position of 100 frames is (100 - 1) × 0.5 = 49.5, cut to frame 49, with grey 114.
    // Neighbouring frames differ by 2, so a tolerance of 1.5 still tells them apart.
    EXPECT_NEAR(kxMeanGrey(hundredPoster), 16 + 2 * 49, 1.5);
    EXPECT_NEAR(kxMeanGrey(KXVersionThumbnail::posterPath(*one)), 16, 1.5);

    // A poster position of 0.9 would pick frame 89, grey 194. The explicit frame 10, grey 36, must
    // win over it and replace the poster written above.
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
    // Just the middle clip renders slowly, which leaves a window of 300 ms a frame for the cancel.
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
    // Two notifications are the two steps of the first item. If they never come the loop gives up
    // after 20 seconds, and the checks below report it.
    while (recorder.all().size() < 2 && timer.elapsed() < 20000)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    operation->cancel();
    ASSERT_TRUE(kxWaitUntilFinished(*operation));
    EXPECT_FALSE(operation->isFailed());
    const QList<KXPosted> posted = recorder.all();
    ASSERT_FALSE(posted.isEmpty());
    EXPECT_EQ(posted.last().name, KXCreateThumbnailsOperationCancelled);
    // The two steps of the first item and the cancellation: the interrupted item posts no step,
    // and no finish follows.
    EXPECT_EQ(posted.size(), 3);
    EXPECT_TRUE(QFileInfo::exists(KXVersionThumbnail::posterPath(*versions[0])));
    // This clip was being rendered when the cancel came; its picture must not be written
    // afterwards.
    EXPECT_FALSE(QFileInfo::exists(KXVersionThumbnail::posterPath(*versions[1])));
    EXPECT_FALSE(QFileInfo::exists(KXVersionThumbnail::posterPath(*versions[2])));
}

TEST(KXThumbnailController, RequestsGatherOnceInOrderAndEachTickSubmitsOneOperation)
{
    KXRenderLibrary lib;
    KPOperationQueue& queue = KXOperationManager::sharedManager().mainOperationQueue();
    // While the shared queue is suspended, submitted operations stay in it unstarted and can be
    // inspected.
    queue.setSuspended(true);
    KXThumbnailController controller;
    // Lists the thumbnail operations in the queue in their order, leaving out operations of other
    // types.
    const auto submitted = [&] {
        QList<std::shared_ptr<KXCreateThumbnailsOperation>> operations;
        for (const KPOperationRef& operation : queue.operations())
            if (auto thumbnails = std::dynamic_pointer_cast<KXCreateThumbnailsOperation>(operation))
                operations.append(thumbnails);
        return operations;
    };
    const KXObjectIDList ids = lib.clips({"a", "b", "c"});
    // The queue is shared by the whole process, so the test counts from what is already in it.
    const qsizetype before = submitted().size();

    // A tick with no request pending must not submit an empty operation.
    controller.updateThumbnailsNow();
    EXPECT_EQ(submitted().size(), before);

    const KPObjectRef a = lib.context()->existingObjectWithPermanentID(ids[0]);
    const KPObjectRef b = lib.context()->existingObjectWithPermanentID(ids[1]);
    controller.scheduleUpdateOfThumbnailable(b);
    controller.scheduleUpdateOfThumbnailables({a, b, a});
    // The requests came as b, then a, b, a. A repeated one is dropped and keeps its first place,
    // which leaves b, a.
    EXPECT_EQ(controller.pendingThumbnailableIDs(), (KXObjectIDList{ids[1], ids[0]}));
    controller.updateThumbnailsNow();
    controller.scheduleUpdateOfThumbnailableIDs({ids[2]});
    controller.updateThumbnailsNow();
    // The tick before has taken the last request, so this one adds nothing and the total stays at
    // two.
    controller.updateThumbnailsNow();
    const auto operations = submitted();
    ASSERT_EQ(operations.size(), before + 2);
    EXPECT_EQ(operations[before]->thumbnailableIDs(), (KXObjectIDList{ids[1], ids[0]}));
    EXPECT_EQ(operations[before + 1]->thumbnailableIDs(), KXObjectIDList{ids[2]});
    for (const auto& operation : operations.mid(before)) {
        EXPECT_TRUE(operation->skipAutoWhiteBalance());
        EXPECT_EQ(operation->frameIndex(), 2147483647u);
    }
    // Cancelled before the queue resumes, so that nothing is rendered, and then waited for, so
    // that no operation is left when the library goes away.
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
    // Counts the requesting threads still at work; the ticking loop below ends once it reaches
    // zero.
    std::atomic<int> running{4};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            // Thread t asks for rows 1000 + 250t to 1249 + 250t, so no two threads share one and
            // the whole covers 1000 to 1999. The IDs are made up from a real store and entity; no
            // such objects are needed, as the operations never render.
            for (int i = 0; i < 250; ++i)
                controller.scheduleUpdateOfThumbnailableIDs(
                    {KPManagedObjectID::permanent(seed[0].storeIdentifier(), seed[0].entity(), 1000 + t * 250 + i)});
            --running;
        });
    while (running.load() > 0)
        controller.updateThumbnailsNow();
    for (auto& thread : threads)
        thread.join();
    // Requests may have arrived after the loop's last tick, so one more is needed once the threads
    // are joined.
    controller.updateThumbnailsNow();
    QList<qint64> rows;
    const QList<KPOperationRef> operations = queue.operations().mid(before);
    for (const KPOperationRef& operation : operations)
        for (const KPManagedObjectID& id :
             std::dynamic_pointer_cast<KXCreateThumbnailsOperation>(operation)->thumbnailableIDs())
            rows.append(id.rowID());
    // How the threads interleave differs from run to run, so the rows are sorted. A thousand
    // entries that then equal 1000 + i leave room for neither a lost request nor a doubled one.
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
    // The controller looks up the versions named by a step in this context, the one that also
    // holds the observed objects.
    controller.setManagedObjectContext(lib.library.context);
    KDManagedObjectContext* c = lib.context();
    // One more version of the library's clip, which should be refreshed with the others; the
    // version of the separate clip below must stay untouched.
    const KXVersionRef second =
        XMManagedObjectContext::insertNewVersionWithResourceOwner(c, lib.clip, lib.bin->mediaBinInfo());
    const KXGradeRef grade = lib.insertGrade(lib.clip);
    const KXVideoClipRef other = std::dynamic_pointer_cast<KXVideoClip>(c->insertNewObjectForEntityForName("VideoClip"));
    const KXVersionRef otherVersion =
        XMManagedObjectContext::insertNewVersionWithResourceOwner(c, other, lib.bin->mediaBinInfo());
    ASSERT_TRUE(c->save());

    // Keyed by address, so that versions and the grade can share one map.
    QMap<const void*, int> changes;
    std::vector<KPKeyValueObservation> observations;
    // The observer keeps the address by value: the loop variable is gone by the time a change
    // arrives, and a captured reference to it would dangle.
    for (const KXVersionRef& version : {lib.rollVersion, lib.binVersion, second, otherVersion})
        observations.push_back(
            kpObserve(version.get(), QStringLiteral("poster"), {}, [&, key = version.get()](auto&&...) { ++changes[key]; }));
    observations.push_back(kpObserve(grade.get(), QStringLiteral("thumbnail"), {}, [&](auto&&...) { ++changes[grade.get()]; }));

    // Posts from a second thread and joins it, so the post is over before the events run. Work
    // that the controller queues to this thread runs only in the event loop, which is therefore
    // driven for up to 20 short rounds.
    const auto postFromWorker = [](const QVariantMap& userInfo) {
        std::thread([userInfo] {
            KPNotificationCenter::defaultCenter().post(KXCreateThumbnailsOperationStepFinished, nullptr, userInfo);
        }).join();
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    };
    auto playable = std::make_shared<KRPlayable>();
    // The step names the bin version alone; the refresh has to spread from it to the other
    // versions of the same clip.
    playable->URIIdentifier = lib.binVersion->objectID().URIRepresentation();
    postFromWorker({{"playable", QVariant::fromValue(playable)}, {"progress", 1.0f}});
    EXPECT_EQ(changes.value(lib.rollVersion.get()), 1);
    EXPECT_EQ(changes.value(lib.binVersion.get()), 1);
    EXPECT_EQ(changes.value(second.get()), 1);
    EXPECT_EQ(changes.value(otherVersion.get()), 0);
    // Just a lower bound for the grade, while each version of the clip must change exactly once.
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
    // The thumbnail's file name comes from the uid; with equal uids both grades would share one
    // file and the checks below would mean nothing.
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
    // Registers the default export folder, so it has to run before the registered defaults are
    // read.
    KXCreateStillFrameOperation::initialize();
    KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
    EXPECT_EQ(defaults.registeredDefaults().value("stillFrameExportPath").toString(),
              QStandardPaths::writableLocation(QStandardPaths::DesktopLocation));
    const QString root = KPFolders::makeTemporaryFolder(QStringLiteral("stills"));
    // None of the three nested folders exists yet, so the operation has to make the whole chain.
    const QString folder = QDir(root).filePath("a/b/stills");
    defaults.setObject(folder, "stillFrameExportPath");

    auto operation = std::make_shared<KXCreateStillFrameOperation>(KXFilterFactory::sharedFactory(), ids[0], 120);
    KXPostRecorder recorder(dynamic_cast<const void*>(operation.get()), {KXModalOperationStepFinished});
    operation->start();
    ASSERT_TRUE(kxWaitUntilFinished(*operation));
    EXPECT_TRUE(QFileInfo(folder).isDir());
    const QList<KXPosted> posted = recorder.all();
    // The recorder listens for the modal step alone; one clip gives one.
    ASSERT_EQ(posted.size(), 1);
    EXPECT_FLOAT_EQ(posted[0].userInfo.value("progress").toFloat(), 1.0f);
    EXPECT_EQ(posted[0].userInfo.value("message").toString(), QString::fromUtf8("Creating Stills for 1 of 1 clips\u2026"));
    // The progress counts items dealt with, so it reaches 1 although the still failed.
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
    // Here "file" is an ordinary file, so no folder can be made beneath it.
    const QString blocked = QDir(root).filePath("file/stills");
    defaults.setObject(blocked, "stillFrameExportPath");
    auto refused = std::make_shared<KXCreateStillFrameOperation>(KXFilterFactory::sharedFactory(), ids[0], 120);
    // This failure is settled within start(), so no wait is needed, and the missing generator
    // below shows that rendering was not reached.
    refused->start();
    EXPECT_TRUE(refused->isFinished());
    EXPECT_TRUE(refused->isFailed());
    EXPECT_EQ(refused->error().code(), 0);
    EXPECT_TRUE(refused->error().localizedFailureReason().contains(blocked));
    EXPECT_FALSE(refused->previewImageGenerator());
    // The default is global, and later tests should not export into this test's folder.
    defaults.removeObjectForKey("stillFrameExportPath");
}

namespace {

// The picture sizes that OpenImageIO's iinfo reads from the files, else Qt's reader.
QList<QSize> kxPictureSizes(const QStringList& paths)
{
    // Gets one size per path in the order of the paths. A file that iinfo does not report adds an
    // invalid size rather than being left out, so that callers can index the result like their
    // input.
    QList<QSize> sizes;
    const QString iinfo = QStandardPaths::findExecutable(QStringLiteral("iinfo"));
    QByteArray output;
    if (!iinfo.isEmpty())
        kxRunTool(iinfo, paths, &output);
    const QList<QByteArray> lines = output.split('\n');
    for (const QString& path : paths) {
        if (iinfo.isEmpty()) {
            sizes.append(QImageReader(path).size());
            continue;
        }
        QSize size;
        for (const QByteArray& line : lines) {
            // A line such as "/tmp/a.jpg : 512 x 288, 3 channel" yields the path, 512 and 288. The
            // path is compared as a whole, so spaces in it do no harm and one that merely ends
            // alike does not match.
            const QRegularExpressionMatch match =
                QRegularExpression(QStringLiteral("^(.*) :\\s*(\\d+)\\s*x\\s*(\\d+)")).match(QString::fromUtf8(line));
            if (match.hasMatch() && match.captured(1) == path)
                size = QSize(match.captured(2).toInt(), match.captured(3).toInt());
        }
        sizes.append(size);
    }
    return sizes;
}

// Frame n of the clip as ffmpeg decodes and scales it into each path, with that path's filters
// after the scale.
void kxReferenceFrames(const QString& clip, int frame, QSize size, const QList<std::pair<QString, QString>>& pathsAndFilters)
{
    QList<QStringList> commands;
    for (const auto& [path, after] : pathsAndFilters) {
        // For frame 49 this becomes select=eq(n\,49),scale=512:288. The comma inside eq() is
        // escaped because a bare one would end the filter there.
        QString filters = QStringLiteral("select=eq(n\\,%1),scale=%2:%3").arg(frame).arg(size.width()).arg(size.height());
        if (!after.isEmpty())
            filters += QLatin1Char(',') + after;
        // With -y an existing picture is replaced without a question, and one output frame is
        // enough because the filter lets a single frame through.
        commands.append({"-v", "error", "-y", "-i", clip, "-vf", filters, "-frames:v", "1", path});
    }
    QList<QByteArray> errors;
    const QList<int> statuses = kxRunTools(QStandardPaths::findExecutable(QStringLiteral("ffmpeg")), commands, &errors);
    for (qsizetype i = 0; i < statuses.size(); ++i)
        EXPECT_EQ(statuses[i], 0) << errors[i].constData();
}

} // namespace

TEST(KXCreateThumbnailsOperation, PostersOfGeneratedClipsShowTheirFrameAtTheirSize)
{
    KX_REQUIRE_GENERATED_CLIPS();
    const KXGeneratedClips& files = KXGeneratedClips::shared();
    KXRenderLibrary lib;
    KPUserDefaults::standardUserDefaults().removeObjectForKey(KXDefaultsThumbnailFrameIndex);
    const QString scratch = KPFolders::makeTemporaryFolder(QStringLiteral("posters"));
    // Registered while its file is there, rendered once it is gone.
    const QString gone = QDir(scratch).filePath(QStringLiteral("gone.mov"));
    // A copy, as the file is deleted later and the shared clip must remain for other tests.
    ASSERT_TRUE(QFile::copy(files.single, gone));

    struct Case
    {
        KXMediaClipSpec spec;
        QString path;
        bool isSequence;
        QSize poster;    // invalid: no poster file
        int flatFrame;   // the frame a flat clip's poster shows, -1 for the pattern
        QString flipped; // ffmpeg's filters for the pattern's flip
    };
    // The frames follow from (count - 1) × 0.5, cut down: 100 frames give 49, 48 give 23, 4 give 1
    // and a single frame gives 0. The anamorphic clip doubles its width from 960 to 1920, so 1920
    // × 1080 becomes 512 × 288, while the portrait clip has 512 as its height.
    const QList<Case> cases = {
        {{"prores", {}, {320, 180}, 100}, files.prores, false, {512, 288}, 49, {}},
        {{"single", {}, {320, 180}, 1}, files.single, false, {512, 288}, 0, {}},
        {{"long GOP", {}, {320, 180}, 100}, files.longGOP, false, {512, 288}, 49, {}},
        {{"DPX", {}, {320, 180}, 48}, files.sequence, true, {512, 288}, 23, {}},
        {{"portrait", {}, {1080, 1920}, 4}, files.portrait, false, {288, 512}, 1, {}},
        {{"anamorphic", {}, {960, 1080}, 4, 0, 2}, files.anamorphic, false, {512, 288}, 1, {}},
        {{"flip 0", {}, {320, 180}, 100, 0}, files.pattern, false, {512, 288}, -1, {}},
        {{"flip 1", {}, {320, 180}, 100, 1}, files.pattern, false, {512, 288}, -1, "hflip"},
        {{"flip 2", {}, {320, 180}, 100, 2}, files.pattern, false, {512, 288}, -1, "vflip"},
        {{"flip 3", {}, {320, 180}, 100, 3}, files.pattern, false, {512, 288}, -1, "hflip,vflip"},
        {{"missing", {}, {320, 180}, 1}, gone, false, {}, -1, {}},
    };
    QList<KXVideoVersionRef> versions;
    KXObjectIDList ids;
    for (const Case& c : cases)
        versions.append(kxInsertGeneratedClip(lib, c.spec, c.path, c.isSequence));
    // A grade of the first clip's version: its thumbnail at the grade's own frame.
    const KXGradeRef grade = XMManagedObjectContext::insertNewGradeWithName(lib.context(), "g", "TarnwickGrade");
    // Frame 30 differs from the clip's poster frame 49, so the grade's picture cannot be mistaken
    // for a copy of the poster.
    grade->setVideoVersion(versions[0]);
    grade->setFrameIndex(30);
    ASSERT_TRUE(lib.context()->save());
    // Deleted after the save and before the start: the clip is known to the library, but its media
    // can no longer be read.
    ASSERT_TRUE(QFile::remove(gone));
    for (const KXVideoVersionRef& version : versions)
        ids.append(version->objectID());
    // The grade goes last, behind the versions, so that index i means the same clip in the cases,
    // the versions and the IDs.
    ids.append(grade->objectID());

    auto operation = std::make_shared<KXCreateThumbnailsOperation>(KXFilterFactory::sharedFactory(), ids);
    KXPostRecorder recorder(dynamic_cast<const void*>(operation.get()), {KXCreateThumbnailsOperationStepFinished});
    operation->start();
    ASSERT_TRUE(kxWaitUntilFinished(*operation));
    EXPECT_FALSE(operation->isFailed());
    // Every item ends with its step, the missing clip's too, in item order.
    const QList<KXPosted> steps = recorder.all();
    // The count includes the grade's step; the loop below compares identifiers for the versions
    // alone.
    ASSERT_EQ(steps.size(), ids.size());
    for (qsizetype i = 0; i < versions.size(); ++i)
        EXPECT_EQ(steps[i].userInfo.value("playable").value<std::shared_ptr<KRPlayable>>()->URIIdentifier,
                  ids[i].URIRepresentation());

    const auto reference = [&](const QString& flipped) { return QDir(scratch).filePath("flip " + flipped + ".png"); };
    QList<std::pair<QString, QString>> references;
    QStringList pictures;
    for (qsizetype i = 0; i < cases.size(); ++i) {
        // The missing clip also has -1 as its flat frame, so the valid poster size is what marks a
        // real pattern clip.
        if (cases[i].flatFrame < 0 && cases[i].poster.isValid())
            references.append({reference(cases[i].flipped), cases[i].flipped});
        pictures.append(KXVersionThumbnail::posterPath(*versions[i]));
    }
    kxReferenceFrames(files.pattern, 49, {512, 288}, references);
    // Each pattern poster against its reference, and a flipped one against the unflipped frame.
    QList<std::pair<QString, QString>> comparisons;
    // Adds two comparisons per pattern clip: the first against its own flip, the second against
    // the unflipped frame. The loop that checks the results relies on this order.
    for (qsizetype i = 0; i < cases.size(); ++i)
        if (cases[i].flatFrame < 0 && cases[i].poster.isValid()) {
            comparisons.append({pictures[i], reference(cases[i].flipped)});
            comparisons.append({pictures[i], reference({})});
        }
    const QList<double> psnrs = kxPsnrs(comparisons);
    // Added after the comparisons were built, so the grade's picture is the last entry and the
    // earlier ones still line up with the cases.
    pictures.append(KXGradeThumbnail::thumbnailPath(*grade));
    const QList<QSize> sizes = kxPictureSizes(pictures);
    qsizetype compared = 0;
    for (qsizetype i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.spec.name.toStdString());
        if (!c.poster.isValid()) {
            EXPECT_FALSE(QFileInfo::exists(pictures[i]));
            // Skipped clips must not move the comparison index, since they added no comparisons.
            continue;
        }
        EXPECT_EQ(sizes[i], c.poster);
        if (c.flatFrame >= 0) {
            // Neighbouring frames are 1 apart here.
            EXPECT_NEAR(kxFlatFrame(pictures[i]), c.flatFrame, 0.4);
            continue;
        }
        EXPECT_GE(psnrs[compared], 35.0);
        // The pattern is not symmetric: a flipped poster is far from the unflipped frame.
        if (!c.flipped.isEmpty())
            EXPECT_LT(psnrs[compared + 1], 20.0);
        // Steps over both comparisons of this clip: the unflipped one used 0 and 1, the next uses
        // 2 and 3.
        compared += 2;
    }
    EXPECT_EQ(sizes.last(), QSize(512, 288));
    EXPECT_NEAR(kxFlatFrame(pictures.last()), 30, 0.4);
    QDir(scratch).removeRecursively();
}

TEST(KXCreateStillFrameOperation, StillsOfAGeneratedClipAreNumberedSixteenBitTIFFs)
{
    KX_REQUIRE_GENERATED_CLIPS();
    const KXGeneratedClips& files = KXGeneratedClips::shared();
    KXRenderLibrary lib;
    KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
    defaults.removeObjectForKey(KXDefaultsThumbnailFrameIndex);
    // Anamorphic 2.0: the still has the full processed size, 640 × 180.
    const KXVideoVersionRef version = kxInsertGeneratedClip(lib, {"A001C003", {}, {320, 180}, 150, 0, 2}, files.still);
    ASSERT_TRUE(lib.context()->save());
    const QString root = KPFolders::makeTemporaryFolder(QStringLiteral("stills"));
    const QString folder = QDir(root).filePath(QStringLiteral("Desktop"));
    ASSERT_TRUE(QDir().mkpath(folder));
    defaults.setObject(folder, "stillFrameExportPath");
    // Saves one frame to the end before returning, so that a later call finds the earlier file
    // already in the folder.
    const auto save = [&](std::uint32_t frame) {
        auto operation =
            std::make_shared<KXCreateStillFrameOperation>(KXFilterFactory::sharedFactory(), version->objectID(), frame);
        operation->start();
        EXPECT_TRUE(kxWaitUntilFinished(*operation));
        EXPECT_FALSE(operation->isFailed()) << operation->error().localizedFailureReason().toStdString();
    };
    // The same frame is saved twice on purpose: the second still must take a new name and leave
    // the first in place.
    save(120);
    save(120);
    // No frame given: the poster position, (150 - 1) × 0.5.
    save(2147483647u);
    // A space sorts before a dot, so the numbered copy is listed ahead of the first still.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files, QDir::Name),
              (QStringList{"A001C003-120 1.tiff", "A001C003-120.tiff", "A001C003-74.tiff"}));

    const QString still = QDir(folder).filePath(QStringLiteral("A001C003-120.tiff"));
    const QString iinfo = QStandardPaths::findExecutable(QStringLiteral("iinfo"));
    if (!iinfo.isEmpty()) {
        QByteArray output;
        ASSERT_EQ(kxRunTool(iinfo, {"-v", still}, &output), 0);
        const QString text = QString::fromUtf8(output);
        EXPECT_TRUE(text.contains(QRegularExpression(":\\s*640\\s*x\\s*180, 3 channel, uint16 tiff"))) << output.constData();
    } else {
        const QImage image(still);
        EXPECT_EQ(image.size(), QSize(640, 180));
        // Qt has no format for three 16-bit channels and loads such a picture with 64 bits per
        // pixel; an 8-bit still would give less.
        EXPECT_EQ(image.depth(), 64);
    }
    // The frames are the playhead's and the poster position's (neighbouring frames give about
    // 17 dB; at full size the chroma at the pattern's coloured edges is interpolated otherwise
    // than ffmpeg does, which the posters' scaling hides).
    for (const auto& [name, frame] : {std::pair{"A001C003-120.tiff", 120}, std::pair{"A001C003-74.tiff", 74}}) {
        const QString reference = QDir(root).filePath(QString::number(frame) + ".png");
        // The reference is stretched to 640 × 180 as well, since the two pictures need equal sizes
        // for the comparison.
        kxReferenceFrames(files.still, frame, {640, 180}, {{reference, {}}});
        EXPECT_GE(kxPsnr(QDir(folder).filePath(name), reference), 25.0) << name;
    }
    defaults.removeObjectForKey("stillFrameExportPath");
    QDir(root).removeRecursively();
}
