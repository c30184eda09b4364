// Timelines of versions: one item per version with the flattened playable, the device's import
// settings for the mode and export settings of the output frame.
#include "jobs/engine/KXVideoVersionFlattenedPlayable.h"
#include "platform/rendering/KRImportSettings.h"
#include "model/KXFolder.h"
#include "model/KXGrade.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoVersion.h"
#include "model/tests/KXModelTestSupport.h"
#include "platform/core/KPFolders.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/rendering/KREnumOutputDrawingMode.h"
#include "platform/rendering/KRPreviewExportSettings.h"
#include "platform/rendering/KRTimeline.h"
#include "shared/library/tests/KXSharedTestSupport.h"
#include "shared/media/KXTimelineFactory.h"
#include "shared/media/KXVersionThumbnail.h"
#include "shared/media/tests/KXMediaFactoryTestSupport.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

// The setup a test starts from: a library with one media bin, a set of fake devices and the one
// device the clips use. The order of the members matters, because device is filled by
// devices.add() in the initializer list and so has to be declared after devices; bin is made last,
// in the library's context.
struct KXTimelineLibrary
{
    KXTimelineLibrary() : device(devices.add(QStringLiteral("com.korvane.importPlugin.tests.fake")))
    {
        bin = kxInsertMediaBin(context());
        // The defaults are shared by the whole process and the first test stores a thumbnail
        // position in them. Clearing it here keeps one test's frame from leaking into the next.
        KPUserDefaults::standardUserDefaults().removeObjectForKey(KXDefaultsThumbnailFrameIndex);
    }
    KDManagedObjectContext* context() const { return library.context.get(); }
    // The spec is read by position. The calls below give name, an entry left empty, size, frame
    // count, flip and anamorphic factor, so {2880, 2160}, 100, 3, 2 means 100 frames, flip 3 and a
    // stretch of 2.
    KXVideoVersionRef clip(const KXMediaClipSpec& spec) { return kxInsertMediaClip(context(), bin, spec); }

    KXLibraryFixture library;
    KXFakeDevices devices;
    std::shared_ptr<KXFakeInputDevice> device;
    KXFolderRef bin;
};

// Gives null when an item carries export settings of another type. The first test asserts on that
// before going on; the later ones use the result directly.
std::shared_ptr<KRPreviewExportSettings> kxPreviewSettings(const KRTimelineItemRef& item)
{
    return std::dynamic_pointer_cast<KRPreviewExportSettings>(item->exportSettings());
}

} // namespace

TEST(KXTimelineFactory, PreviewImagesTakeTheThumbnailFrameAndA512PixelLongSide)
{
    KXTimelineLibrary lib;
    struct Case
    {
        const char* name;
        QSize size;
        qint64 frames;
        QVariant position; // invalid: the registered default
        QSizeF output;
        std::uint32_t frame;
    };
    // The long side becomes 512 and the other follows: 1080 * 512 / 1920 = 288. With 100 frames
    // the default position gives frame 49 and position 0.0 gives frame 0. The square clip has no
    // frames at all, so its frame has to be 0 even at the default position.
    const Case cases[] = {
        {"wide", {1920, 1080}, 100, {}, {512, 288}, 49},
        {"tall", {1080, 1920}, 100, 0.0, {288, 512}, 0},
        {"square", {1000, 1000}, 0, {}, {512, 512}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set anew for each case, so the 0.0 of the tall clip is gone before the square one is
        // built. No frame is passed to the factory here, which makes this default decide.
        KPUserDefaults::standardUserDefaults().setObject(c.position, KXDefaultsThumbnailFrameIndex);
        const KXVideoVersionRef version = lib.clip({QLatin1String(c.name), {}, c.size, c.frames});
        const auto timeline = KXTimelineFactory::previewImageTimelineWithThumbnailables({version});
        ASSERT_EQ(timeline->items().size(), 1);
        const auto settings = kxPreviewSettings(timeline->items().first());
        ASSERT_TRUE(settings);
        EXPECT_EQ(settings->outputSize(), c.output);
        EXPECT_EQ(settings->previewFrameIndex(), c.frame);
        EXPECT_EQ(settings->outputMode(), 2);
        EXPECT_EQ(settings->exportFilePath(), KXVersionThumbnail::posterPath(*version));
        EXPECT_EQ(settings->fileType(), 1);
        EXPECT_TRUE(timeline->selectedItemsIndexes().isEmpty());
        const auto playable =
            std::dynamic_pointer_cast<KXVideoVersionFlattenedPlayable>(timeline->items().first()->playable());
        ASSERT_TRUE(playable);
        // The playable refers to its version by object ID, and that ID has to be a permanent one
        // by the time the timeline is built.
        EXPECT_EQ(playable->objectID(), version->objectID());
        EXPECT_FALSE(playable->objectID().isTemporaryID());
    }
    // A frame given is taken as it is; a linear device's previews are file type 2.
    lib.device->linear = true;
    const auto given = KXTimelineFactory::previewImageTimelineWithThumbnailables({lib.clip({QStringLiteral("given")})}, 7);
    EXPECT_EQ(kxPreviewSettings(given->items().first())->previewFrameIndex(), 7u);
    EXPECT_EQ(kxPreviewSettings(given->items().first())->fileType(), 2);
    const QList<KXFakeInputDevice::Request> requests = lib.device->requests();
    // Three cases of the loop and the clip with the given frame make four requests, one for an
    // item. None of them hands the device import settings to start from.
    ASSERT_EQ(requests.size(), 4);
    for (const KXFakeInputDevice::Request& request : requests) {
        EXPECT_EQ(request.outputMode, 2);
        EXPECT_FALSE(request.base);
    }
    EXPECT_EQ(requests.last().versionCaption, QStringLiteral("given"));
}

// Four objects go in and two items come out. The two grades that lead to a version become items in
// the order given; the folder and the grade tied to nothing each leave one error in the log
// instead of an item or an early end.
TEST(KXTimelineFactory, GradesRenderTheirVersionOrTheClipsOriginalAndOtherObjectsAreLogged)
{
    KXTimelineLibrary lib;
    KDManagedObjectContext* c = lib.context();
    const KXVideoVersionRef own = lib.clip({QStringLiteral("own")});
    const KXGradeRef ownGrade =
        XMManagedObjectContext::insertNewGradeWithName(c, QStringLiteral("g1"), QStringLiteral("CDLGrade"));
    ownGrade->setVideoVersion(own);
    // A grade's own frame index decides its preview frame, so the first item is expected at 12
    // without a frame being passed.
    ownGrade->setFrameIndex(12);
    // A grade of a clip whose original version sits in a camera roll.
    const KXFolderRef roll =
        XMManagedObjectContext::insertNewCameraRollWithParent(c, lib.bin->parent(), QStringLiteral("Roll"));
    const KXVideoVersionRef original = kxInsertMediaClip(c, roll, {QStringLiteral("original")});
    const KXGradeRef clipGrade =
        XMManagedObjectContext::insertNewGradeWithName(c, QStringLiteral("g2"), QStringLiteral("CDLGrade"));
    // The grade is tied to the clip and to no version, so the factory has to find the clip's
    // original version itself. The caption "original" in the second request shows that it did.
    clipGrade->setVideoClip(original->videoClip());
    const KXGradeRef orphan =
        XMManagedObjectContext::insertNewGradeWithName(c, QStringLiteral("g3"), QStringLiteral("CDLGrade"));

    const auto log = std::make_shared<KXCollectingAppender>();
    // Collecting starts only after the inserts and stops right after the call, so the count of
    // errors below covers the factory alone.
    log->start();
    // The folder stands between two usable grades on purpose: skipping it must not end the loop,
    // and clipGrade must still come second.
    const auto timeline = KXTimelineFactory::previewImageTimelineWithThumbnailables({ownGrade, lib.bin, clipGrade, orphan});
    log->stop();
    ASSERT_EQ(timeline->items().size(), 2);
    EXPECT_EQ(kxPreviewSettings(timeline->items()[0])->previewFrameIndex(), 12u);
    // No frame index was set on this grade, and it is expected at frame 0.
    EXPECT_EQ(kxPreviewSettings(timeline->items()[1])->previewFrameIndex(), 0u);
    const QList<KXFakeInputDevice::Request> requests = lib.device->requests();
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0].versionCaption, QStringLiteral("own"));
    EXPECT_EQ(requests[1].versionCaption, QStringLiteral("original"));
    const QStringList errors = log->messagesUpToLevel(0);
    ASSERT_EQ(errors.size(), 2) << errors.join(QLatin1Char('\n')).toStdString();
    for (const QString& error : errors)
        EXPECT_TRUE(error.startsWith(QLatin1String("Cannot create thumbnail for thumbnailable: "))) << error.toStdString();
}

// Covers how a still gets its file name, size, flip and frame, and that a grade is refused here
// although previews accept one. The name is made of the clip name and the frame, with a number
// added when the folder already has that name.
TEST(KXTimelineFactory, StillsAreUniqueTIFFNamesInTheFolderAtFullProcessedSize)
{
    KXTimelineLibrary lib;
    const QString folder = KPFolders::makeTemporaryFolder(QStringLiteral("stills"));
    // The plain name is taken, and so is number 1 in spite of its upper-case extension, which
    // leaves 2 as the first free number. Number 7 does not push the result to 8, and "-490" is
    // another frame, not a longer form of "-49". The files stay empty, since only their names
    // count.
    for (const char* name : {"A001C003-49.tiff", "A001C003-49 1.TIFF", "A001C003-49 7.tif", "A001C003-490.tiff"}) {
        QFile file(QDir(folder).filePath(QLatin1String(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const KXVideoVersionRef version = lib.clip({QStringLiteral("A001C003"), {}, {2880, 2160}, 100, 3, 2});
    const KXGradeRef grade =
        XMManagedObjectContext::insertNewGradeWithName(lib.context(), QStringLiteral("g"), QStringLiteral("CDLGrade"));
    grade->setVideoVersion(version);
    const auto log = std::make_shared<KXCollectingAppender>();
    log->start();
    const auto timeline =
        KXTimelineFactory::stillImageTimelineWithThumbnailables({version, grade}, KXTimelineFactoryNoFrame, folder);
    log->stop();
    // The version gives the one item and the grade the one logged error.
    ASSERT_EQ(timeline->items().size(), 1);
    EXPECT_EQ(log->messagesUpToLevel(0).size(), 1);
    const auto settings = kxPreviewSettings(timeline->items().first());
    EXPECT_EQ(settings->exportFilePath(), QDir(folder).filePath(QStringLiteral("A001C003-49 2.tiff")));
    // The width is stretched and the height kept: 2880 * 2 = 5760 by 2160. Nothing is scaled down
    // to a preview size.
    EXPECT_EQ(settings->outputSize(), QSizeF(5760, 2160));
    EXPECT_EQ(settings->fileType(), 3);
    EXPECT_EQ(settings->outputMode(), 3);
    EXPECT_EQ(settings->flipMode(), 3);
    // Frame 49 comes from the default position, as no frame is passed. The names prepared above
    // are built on this number and would no longer collide if it changed.
    EXPECT_EQ(settings->previewFrameIndex(), 49u);
    EXPECT_TRUE(timeline->selectedItemsIndexes().isEmpty());
    ASSERT_EQ(lib.device->requests().size(), 1);
    EXPECT_EQ(lib.device->requests().first().outputMode, 3);
    QDir(folder).removeRecursively();

    // A folder that cannot be listed counts as empty.
    const auto unreadable =
        KXTimelineFactory::stillImageTimelineWithThumbnailables({version}, 5, folder + QStringLiteral("/missing"));
    // With nothing listed there is no collision, so the name carries the given frame 5 and no
    // number.
    EXPECT_TRUE(kxPreviewSettings(unreadable->items().first())->exportFilePath().endsWith(QLatin1String("/A001C003-5.tiff")));
}

// Checks that the output frame is fitted once, to the first clip, and written back into the
// settings passed in, while stretch and flip belong to the single item. The play mode follows the
// in and out point limit: 0 without it, 1 with it.
TEST(KXTimelineFactory, RenderTimelinesFitOnceAndGiveEveryItemItsOwnStretchAndFlip)
{
    KXTimelineLibrary lib;
    struct Case
    {
        const char* name;
        QSize clip;
        qint64 anamorphic;
        bool noBars;
        QSizeF output;
        bool enumCleared;
    };
    // Without bars the 1920 x 1080 frame shrinks to the stretched clip's shape. The squeezed clip
    // is 2880 * 2 = 5760 by 2160, so 1920 wide gives 720 high; the 4:3 clip keeps 1080 high and
    // becomes 1440 wide. An equal aspect or a fit with bars leaves the frame alone. Factor 0 means
    // no stretch.
    const Case cases[] = {
        {"squeezed", {2880, 2160}, 2, true, {1920, 720}, true},
        {"same aspect", {3840, 2160}, 0, true, {1920, 1080}, false},
        {"taller", {1440, 1080}, 0, true, {1440, 1080}, true},
        {"with bars", {2880, 2160}, 2, false, {1920, 1080}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const KXVideoVersionRef version = lib.clip({QLatin1String(c.name), {}, c.clip, 10, 0, c.anamorphic});
        // New settings for each case, because the factory changes the output size of the object it
        // is given and the next case would start from the fitted frame.
        auto settings = std::make_shared<KRExportSettings>();
        auto mode = std::make_shared<KREnumOutputDrawingMode>();
        mode->setSelectedElement(c.noBars ? KREnumOutputDrawingMode::fitNoBars() : KREnumOutputDrawingMode::fitWithBars());
        settings->setDrawingMode(mode);
        const auto timeline = KXTimelineFactory::renderTimelineWithVersions({version}, settings, nullptr);
        EXPECT_EQ(settings->outputSize(), c.output);
        // A fitted size no longer matches the chosen preset, so the preset is cleared exactly in
        // the cases where the size changed.
        EXPECT_EQ(settings->outputSizeEnum() == nullptr, c.enumCleared);
        EXPECT_EQ(timeline->items().first()->exportSettings()->outputSize(), c.output);
        EXPECT_EQ(timeline->playMode(), 0);
    }

    // Two clips of different stretch, flip and aspect: each item its own stretch and flip, both
    // the first clip's fitted size; the settings passed keep the first item's values.
    const KXVideoVersionRef first = lib.clip({QStringLiteral("first"), {}, {2880, 2160}, 10, 1, 2});
    // Alone this clip would be fitted to 1440 x 1080, like the "taller" case above. As the second
    // in the list it has to take the first clip's 1920 x 720.
    const KXVideoVersionRef second = lib.clip({QStringLiteral("second"), {}, {1440, 1080}, 10, 2, 0});
    auto settings = std::make_shared<KRExportSettings>();
    auto mode = std::make_shared<KREnumOutputDrawingMode>();
    mode->setSelectedElement(KREnumOutputDrawingMode::fitNoBars());
    settings->setDrawingMode(mode);
    settings->setLimitToInOutPoints(true);
    const auto base = std::make_shared<KRImportSettings>();
    const auto timeline = KXTimelineFactory::renderTimelineWithVersions({first, second}, settings, base);
    ASSERT_EQ(timeline->items().size(), 2);
    const auto a = timeline->items()[0]->exportSettings();
    const auto b = timeline->items()[1]->exportSettings();
    // The items must not share one settings object, or the second clip's stretch and flip would
    // overwrite the first's.
    EXPECT_NE(a, b);
    EXPECT_EQ(a->anamorphicStretch(), 2.0);
    EXPECT_EQ(a->flipMode(), 1);
    EXPECT_EQ(b->anamorphicStretch(), 1.0);
    EXPECT_EQ(b->flipMode(), 2);
    EXPECT_EQ(a->outputSize(), QSizeF(1920, 720));
    EXPECT_EQ(b->outputSize(), QSizeF(1920, 720));
    EXPECT_EQ(a->outputMode(), 1);
    EXPECT_EQ(settings->flipMode(), 1);
    EXPECT_EQ(settings->anamorphicStretch(), 2.0);
    EXPECT_EQ(timeline->playMode(), 1);
    const QList<KXFakeInputDevice::Request> requests = lib.device->requests();
    // The same device also served the loop above, so the count is only a lower bound. The last
    // request belongs to the second clip and must carry the base settings passed in.
    ASSERT_GE(requests.size(), 2);
    EXPECT_EQ(requests.last().outputMode, 1);
    EXPECT_EQ(requests.last().base, base);

    // An empty list still gets its play mode.
    EXPECT_EQ(KXTimelineFactory::renderTimelineWithVersions({}, settings, nullptr)->playMode(), 1);
    EXPECT_TRUE(KXTimelineFactory::renderTimelineWithVersions({}, settings, nullptr)->items().isEmpty());
}

// The device is asked for output mode 0 here, against 1 for rendering, 2 for previews and 3 for
// stills. The same version given twice has to make two items with separate settings objects, so
// that changing one leaves the other alone.
TEST(KXTimelineFactory, PlaybackItemsShowTheDecodedSizeStretched)
{
    KXTimelineLibrary lib;
    const KXVideoVersionRef version = lib.clip({QStringLiteral("play"), {}, {2880, 2160}, 10, 3, 2});
    const auto timeline = KXTimelineFactory::playbackTimelineWithVersions({version, version});
    ASSERT_EQ(timeline->items().size(), 2);
    const auto settings = timeline->items().first()->exportSettings();
    EXPECT_NE(settings, timeline->items().last()->exportSettings());
    // 2880 * 2 = 5760 wide, with the height kept at 2160.
    EXPECT_EQ(settings->outputSize(), QSizeF(5760, 2160));
    EXPECT_EQ(settings->flipMode(), 3);
    EXPECT_EQ(settings->outputMode(), 0);
    ASSERT_EQ(lib.device->requests().size(), 2);
    EXPECT_EQ(lib.device->requests().first().outputMode, 0);
    EXPECT_FALSE(lib.device->requests().first().base);
}
