// The shared player controller over a library of three movie clips (ffmpeg's test pattern, 50
// frames at 25 fps, the third with in 5 and out 20): the timeline follows the listing and the
// selection, the current version follows the playhead, in and out points, the clip jumps, the
// settings renewed per clip, and the version array controller's active object.
#include "app/browser/KXMainBrowserViewController.h"
#include "app/browser/KXVersionStacksController.h"
#include "app/browser/tests/KXVolumesTestLibrary.h"
#include "app/playback/KXPlaybackViewController.h"
#include "app/playback/KXVideoVersionArrayController.h"
#include "datastore/KDManagedObjectContext.h"
#include "model/KXFolder.h"
#include "model/KXGrade.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXMetadata.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoResource.h"
#include "model/KXVideoVersion.h"
#include "platform/core/KPKeyValueObserving.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/core/tests/main/KPTestClock.h"
#include "platform/core/tests/main/KorvaneTestWait.h"
#include "platform/rendering/KRExportSettings.h"
#include "platform/rendering/KRFrameRate.h"
#include "platform/rendering/KRPlayer.h"
#include "platform/rendering/KRTimeline.h"
#include "platform/rendering/KRTimelineItem.h"
#include "quicktime/32/tests/KQOracle.h"
#include "shared/library/KXDragNDrop.h"
#include "shared/library/KXSelectionController.h"
#include "shared/shell/KXHUDWindow.h"
#include "shared/shell/KXMainWindow.h"
#include "shared/shell/KXPlaybackHUDs.h"
#include "shared/shell/KXPlaybackView.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMimeData>
#include <QScreen>
#include <QTest>

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Shared by the ffmpeg command, the clip's recorded duration and the expected values, so they stay
// in step. Frames count from 0, so a clip's last frame is kFrames - 1, that is 49.
constexpr qint64 kFrames = 50;

// The library, listed and selected through its own selection controller, which the shared player
// follows while the fixture lives; the player shown on the selection given.
struct KXPlayerLibrary
{
    // Builds the listing first and hands it to the shared player last, so the player meets a
    // finished selection controller. The player outlives the fixture, and the destructor takes
    // back each hook set here.
    KXPlayerLibrary()
    {
        // User defaults outlast a single test, so values left by an earlier one are cleared before
        // the player is set up. The loop also removes visualControlsPanelIsHidden, which is why
        // that key is set after it.
        for (const char* key : {"loopPlayback", "playbackRespectsInOutPoints", "visualControlsPanelIsHidden"})
            KPUserDefaults::standardUserDefaults().removeObjectForKey(QString::fromLatin1(key));
        KPUserDefaults::standardUserDefaults().setBool(true, QStringLiteral("visualControlsPanelIsHidden"));
        KDManagedObjectContext* context = lib.library.context.get();
        const KXFolderRef project = lib.insertProject(QStringLiteral("P"));
        bin = XMManagedObjectContext::insertNewMediaBinWithParent(context, project, QStringLiteral("Bin"));
        other = XMManagedObjectContext::insertNewMediaBinWithParent(context, project, QStringLiteral("Other"));
        // Here -1 stands for a point that isn't set; the third clip alone gets a range of its own.
        for (int i = 0; i < 3; ++i)
            versions.append(insertClip(bin, QStringLiteral("C%1").arg(i), i == 2 ? 5 : -1, i == 2 ? 20 : -1));
        // This clip sits alone in the second bin, so changing the folder gives a listing of one
        // item that shares nothing with the first.
        otherVersion = insertClip(other, QStringLiteral("O"), -1, -1);
        lib.select(bin);
        player().setSelectionController(lib.selection);
        player().loadView();
        player().playbackView()->resize(320, 180);
        // The observer captures this fixture, so it has to be removed before the fixture goes.
        player().playbackView()->setShownFrameObserver([this](const KRPlayerFrame& frame) { shown.append(frame.frame); });
    }
    // Unhooks the shared player while the library members still exist, since members are destroyed
    // after this body has run.
    ~KXPlayerLibrary()
    {
        player().stopPlayback();
        player().viewWillBecomeInactive(QVariant());
        // Has to follow viewWillBecomeInactive, which saves the version at the playhead. Cleared
        // before it, the saved version would be set again and reach the next test.
        player().setSavedVideoVersion(nullptr);
        player().playbackView()->setShownFrameObserver({});
        player().setTimeline(nullptr);
        player().setSelectionController(nullptr);
    }
    // Makes a real movie file and the records that describe it: clip, metadata, resource and a
    // version in the folder's bin. The out point is inclusive, so 5 and 20 cover 16 frames. The
    // caller saves the context and refreshes the listing if the bin is already shown.
    KXVideoVersionRef insertClip(const KXFolderRef& folder, const QString& name, qint64 in, qint64 out)
    {
        const QString movie = KQOracle::ffmpeg(
            dir, name + QStringLiteral(".mov"),
            QStringLiteral("-f lavfi -i testsrc=size=320x180:rate=25 -frames:v %1 -pix_fmt yuv420p").arg(kFrames));
        KDManagedObjectContext* context = lib.library.context.get();
        auto clip = lib.library.insert<KXVideoClip>(QStringLiteral("VideoClip"));
        clip->setName(name);
        // Rate, size and duration are entered by hand and have to agree with the ffmpeg arguments
        // above, because nothing here reads them back from the movie.
        clip->setFps(25.0);
        clip->setPixelWidth(320);
        clip->setPixelHeight(180);
        clip->setDuration(kFrames);
        auto metadata = lib.library.insert<KXMetadata>(QStringLiteral("Metadata"));
        metadata->setHeaderType(4); // a movie
        clip->setMetadata(metadata);
        if (const KXVideoResourceRef resource = XMManagedObjectContext::insertNewResourceWithPath(context, movie, false))
            resource->setOwner(clip);
        // The insert call returns a more general type, and the in and out points need the video
        // version itself.
        auto version = std::dynamic_pointer_cast<KXVideoVersion>(
            XMManagedObjectContext::insertNewVersionWithResourceOwner(context, clip, folder->mediaBinInfo()));
        version->setInPoint(in);
        version->setOutPointInclusive(out);
        return version;
    }
    static KXPlaybackViewController& player() { return KXPlaybackViewController::sharedController(); }
    KXSelectionController& selection() const { return *lib.selection; }
    // Gives the place in the current listing, which need not be the order of insertion in
    // versions. A version that isn't listed, or a missing listing, gives -1.
    qsizetype listed(const KXVideoVersionRef& version) const
    {
        return selection().videoVersions().value_or(QList<KXVideoVersionRef>()).indexOf(version);
    }
    // Replaces the whole selection. Selection indexes refer to the listing, so each version is
    // looked up there first and must be listed at the time of the call.
    void select(const QList<KXVideoVersionRef>& chosen)
    {
        KPIndexSet indexes;
        for (const KXVideoVersionRef& version : chosen)
            indexes.addIndex(listed(version));
        selection().setSelectedVideoVersionIndexes(indexes);
    }
    // Activates the player over the present selection. The assertion ends this helper alone: a
    // failure is recorded, but the calling test runs on.
    void show()
    {
        player().viewWillBecomeActive(QVariant());
        ASSERT_TRUE(player().timeline());
    }
    // The version under the playhead and its item-relative frame, as the timeline has them.
    std::pair<KXVideoVersionRef, std::uint32_t> atPlayhead() const
    {
        // The timeline holds its items in listing order, so an item's index also finds its version
        // in the listing. Without a timeline, without an item at the playhead, or with an index
        // past the listing, the answer is a null version and frame 0.
        const auto line = player().timeline();
        const std::uint32_t index = line ? line->indexOfItemAtPlayhead() : KRFrameIndexNotFound;
        const auto listing = selection().videoVersions().value_or(QList<KXVideoVersionRef>());
        if (index == KRFrameIndexNotFound || index >= std::uint32_t(listing.size()))
            return {nullptr, 0};
        return {listing.at(index), line->itemRelativePlayhead()};
    }
    // Takes a frame of the whole timeline, not of one clip. Frames reach the view some time after
    // the request, so this runs the event loop until the last one shown is the one wanted; earlier
    // frames in the list don't matter.
    bool showsFrame(std::uint32_t absolute)
    {
        return korvaneSpinUntil([&] { return !shown.isEmpty() && shown.last() == absolute; }, 10000);
    }

    // Declared first and so destroyed last: the movie files stay on disk until the library that
    // refers to them is gone.
    QTemporaryDir dir;
    KXVolumesTestLibrary lib;
    KXFolderRef bin, other;
    QList<KXVideoVersionRef> versions;
    KXVideoVersionRef otherVersion;
    // Filled by the observer set in the constructor, in the order in which the view shows the
    // frames.
    QList<std::uint32_t> shown;
};

// The tests that build a KXPlayerLibrary ask this first and skip themselves when there is no
// ffmpeg to make the clips.
bool kxHasFFmpeg()
{
    return KQOracle::has("ffmpeg");
}

} // namespace

// The install count is the probe here: it rises by one for each new timeline, so an unchanged
// count shows that a selection change was applied to the existing one. The steps build on each
// other and can't be reordered.
TEST(KXPlayerFollowsBrowser, TheSelectionNarrowsTheTimelineWithoutRebuildingIt)
{
    if (!kxHasFFmpeg())
        GTEST_SKIP() << "ffmpeg makes the clips";
    KXPlayerLibrary p;
    KXPlaybackViewController& player = KXPlayerLibrary::player();
    const KXVideoVersionRef a = p.versions[0], b = p.versions[1], c = p.versions[2];
    p.select({a, b});
    p.show();
    // Read after the player is shown, because showing it installs a timeline too.
    const int installs = player.timelineInstallCount();
    player.requestPlayheadInVersion(7, b);
    ASSERT_EQ(p.atPlayhead(), std::make_pair(b, 7u));
    ASSERT_TRUE(p.showsFrame(player.timeline()->playhead()));

    // The version under the playhead follows it into the browser.
    ASSERT_TRUE(korvaneSpinUntil([&] { return p.selection().currentVideoVersion() == b; }, 10000));

    struct Case
    {
        const char* name;
        QList<KXVideoVersionRef> selected;
        KXVideoVersionRef version;
        std::uint32_t frame;
    };
    // The second case starts where the first ends, with b at frame 7. Selecting a and c then takes
    // b away from under the playhead, which falls back to frame 0 of a.
    const QList<Case> cases{
        {"the clip at the playhead stays selected: same frame of the same clip", {a, b, c}, b, 7},
        {"the clip at the playhead leaves the selection: the selection's first frame", {a, c}, a, 0},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        p.select(test.selected);
        EXPECT_EQ(p.atPlayhead(), std::make_pair(test.version, test.frame));
        EXPECT_EQ(player.timelineInstallCount(), installs) << "the selection rebuilt the timeline";
    }
    EXPECT_EQ(player.timeline()->selectedItemsIndexes().size(), 2);

    // Hidden, the player applies nothing; shown again it rebuilds over the selection, and the
    // saved place is dropped when its version left the selection.
    player.requestPlayheadInVersion(4, c);
    // The current version follows the playhead with a delay. Waiting for it here keeps a late
    // update from arriving in the middle of the hiding and the new selection below.
    ASSERT_TRUE(korvaneSpinUntil([&] { return p.selection().currentVideoVersion() == c; }, 10000));
    player.viewWillBecomeInactive(QVariant());
    EXPECT_EQ(player.savedVideoVersion(), c);
    p.select({a});
    // The selection now has one version, yet the timeline still counts a and c from before the
    // player was hidden.
    EXPECT_EQ(player.timeline()->selectedItemsIndexes().size(), 2) << "applied while hidden";
    p.show();
    // The two selection changes and the return add up to a single install, the one made by showing
    // the player. Its saved version c is no longer selected, so the playhead goes to frame 0 of a.
    EXPECT_EQ(player.timelineInstallCount(), installs + 1);
    EXPECT_EQ(p.atPlayhead(), std::make_pair(a, 0u));

    // With the version still selected, the player comes back on its saved frame.
    p.select({a, c});
    // Frame 9 is neither the clip's first frame nor its in point 5, so finding it again can only
    // come from the saved place.
    player.requestPlayheadInVersion(9, c);
    ASSERT_TRUE(korvaneSpinUntil([&] { return p.selection().currentVideoVersion() == c; }, 10000));
    player.viewWillBecomeInactive(QVariant());
    p.show();
    EXPECT_EQ(p.atPlayhead(), std::make_pair(c, 9u));
}

// Compares three changes of listing through the install count: a version added, another folder,
// and another folder while hidden. The first two add one install each and the last adds none.
TEST(KXPlayerFollowsBrowser, ANewListingRebuildsKeepingTheVersionAtThePlayhead)
{
    if (!kxHasFFmpeg())
        GTEST_SKIP() << "ffmpeg makes the clips";
    KXPlayerLibrary p;
    KXPlaybackViewController& player = KXPlayerLibrary::player();
    p.select({p.versions[0], p.versions[1]});
    p.show();
    player.requestPlayheadInVersion(12, p.versions[1]);
    ASSERT_TRUE(p.showsFrame(player.timeline()->playhead()));
    // A short run of playback puts the player through a start and a stop before the listing
    // changes. It may move the playhead, so frame 12 is requested again afterwards.
    player.startPlayback();
    ASSERT_TRUE(korvaneSpinUntil([&] { return player.isPlaying(); }, 10000));
    player.stopPlayback();
    ASSERT_TRUE(korvaneSpinUntil([&] { return !player.isPlaying(); }, 10000));
    player.requestPlayheadInVersion(12, p.versions[1]);
    // Taken after playback has stopped, so whatever playback did to the timeline isn't counted
    // against the listing changes.
    const int installs = player.timelineInstallCount();

    // A version added to the bin (as a merged save lists it): a new timeline, the same place.
    p.versions.append(p.insertClip(p.bin, QStringLiteral("C3"), -1, -1));
    p.lib.library.context->save();
    // The save and the explicit refresh together may cost one rebuild, not two.
    p.selection().updateVersions();
    EXPECT_EQ(player.timelineInstallCount(), installs + 1);
    // Two versions are selected but the timeline has four items: it is built from the whole
    // listing, and the selection just marks a part of it.
    EXPECT_EQ(player.timeline()->items().size(), 4);
    EXPECT_EQ(p.atPlayhead(), std::make_pair(p.versions[1], 12u));

    // A listing without it: the new timeline starts on the selection's first frame.
    p.selection().setCurrentFolder(p.other);
    EXPECT_EQ(player.timelineInstallCount(), installs + 2);
    EXPECT_EQ(player.timeline()->items().size(), 1);
    // The version that was at frame 12 isn't in this folder, so there is no place to keep and the
    // playhead starts at 0.
    EXPECT_EQ(player.timeline()->itemRelativePlayhead(), 0u);

    // Hidden, a new listing builds nothing.
    player.viewWillBecomeInactive(QVariant());
    p.selection().setCurrentFolder(p.bin);
    // Still the count reached with the other folder, although the listing has gone back to the
    // first bin.
    EXPECT_EQ(player.timelineInstallCount(), installs + 2);
}

// Each row gives the points before, the playhead and the points wanted after. A point set at the
// playhead stays where it is put, and the opposite one moves to the clip's end or start when it is
// missing or would lie on the wrong side.
TEST(KXPlayerFollowsBrowser, InAndOutPointsAtThePlayhead)
{
    if (!kxHasFFmpeg())
        GTEST_SKIP() << "ffmpeg makes the clips";
    struct Case
    {
        const char* name;
        qint64 in, out;
        std::uint32_t playhead;
        bool setIn;
        qint64 wantIn, wantOut;
    };
    // In the third row, an in point at 30 would pass the out point 10, so the out point goes to
    // 49. In the last row, 8 lies before 40 and the out point is left alone.
    const QList<Case> cases{
        {"in without an out point: the out point becomes the last frame", -1, -1, 5, true, 5, kFrames - 1},
        {"out without an in point: the in point becomes the first frame", -1, -1, 15, false, 0, 15},
        {"in after the out point: the out point becomes the last frame", 2, 10, 30, true, 30, kFrames - 1},
        {"out before the in point: the in point becomes the first frame", 20, 40, 3, false, 0, 3},
        {"in before the out point keeps it", 2, 40, 8, true, 8, 40},
    };
    KXPlayerLibrary p;
    KXPlaybackViewController& player = KXPlayerLibrary::player();
    const KXVideoVersionRef version = p.versions[0];
    p.select({version});
    p.show();
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        version->setInPoint(test.in);
        version->setOutPointInclusive(test.out);
        // The points were written straight to the version, so the player is reloaded to bring them
        // into its timeline before the playhead is placed.
        player.reloadPlaybackView();
        player.requestPlayheadInVersion(test.playhead, version);
        ASSERT_TRUE(korvaneSpinUntil([&] { return player.itemAtPlayhead() != nullptr; }, 10000));
        // Counted after the reload above, so the one install expected below belongs to the point
        // being set.
        const int installs = player.timelineInstallCount();
        test.setIn ? player.setInPointAtPlayhead() : player.setOutPointAtPlayhead();
        EXPECT_EQ(version->inPoint(), std::optional<qint64>(test.wantIn));
        EXPECT_EQ(version->outPointInclusive(), std::optional<qint64>(test.wantOut));
        EXPECT_EQ(player.timelineInstallCount(), installs + 1) << "the points reach the timeline by a rebuild";
        EXPECT_EQ(p.atPlayhead(), std::make_pair(version, test.playhead)) << "the rebuild kept the playhead";
    }

    // Respecting the points clamps the playhead into the clip's in to out range.
    version->setInPoint(10);
    // The playhead is put at 30, outside 10 to 20, while the points are still ignored. Turning
    // them on moves it to the nearer end, the inclusive out point 20.
    version->setOutPointInclusive(20);
    player.reloadPlaybackView();
    player.requestPlayheadInVersion(30, version);
    player.setRespectInOutPoints(true);
    EXPECT_EQ(player.timeline()->playMode(), 1);
    EXPECT_EQ(p.atPlayhead(), std::make_pair(version, 20u));
    player.setRespectInOutPoints(false);
    EXPECT_EQ(player.timeline()->playMode(), 0);
    // Clears the stored choice so that no later test in the process starts with the points
    // respected.
    KPUserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("playbackRespectsInOutPoints"));
}

// Covers play at the end and the jumps between clips with one version selected. A jump to another
// clip moves the selection itself, so most steps check the selected index as well as the playhead.
TEST(KXPlayerFollowsBrowser, TransportAtTheEndAndTheClipJumpsOfOneSelectedVersion)
{
    if (!kxHasFFmpeg())
        GTEST_SKIP() << "ffmpeg makes the clips";
    // Replaces real time, so the half second between two jumps is set by the test and not by the
    // speed of the machine. Declared before the fixture, it is still there when the player is
    // unhooked.
    KPTestClock clock;
    KXPlayerLibrary p;
    KXPlaybackViewController& player = KXPlayerLibrary::player();
    // The jumps go by the order of the listing, so the clips are taken from it and not from
    // p.versions.
    const auto listing = p.selection().videoVersions().value();
    p.select({listing[1]});
    p.show();

    // Play at the selection's last frame starts again from its first.
    player.requestPlayheadInVersion(kFrames - 1, listing[1]);
    player.startPlayback();
    EXPECT_EQ(player.timeline()->itemRelativePlayhead(), 0u);
    player.stopPlayback();

    // Previous clip: inside a clip to its first frame; again within 0.5 s, the version before.
    player.setLastTimeJumpedToPreviousClip(std::nullopt);
    player.requestPlayheadInVersion(7, listing[1]);
    player.jumpToPreviousClip();
    EXPECT_EQ(p.atPlayhead(), std::make_pair(listing[1], 0u));
    // Back to frame 7 on purpose: 0.4 s after the last jump the player goes to the version before,
    // even from inside the clip. By the playhead alone it would go to frame 0 of the same clip.
    player.requestPlayheadInVersion(7, listing[1]);
    clock.advance(0.4);
    player.jumpToPreviousClip();
    EXPECT_EQ(p.selection().selectedVideoVersionIndexes(), std::optional<KPIndexSet>(KPIndexSet(0)));
    EXPECT_EQ(p.atPlayhead(), std::make_pair(listing[0], 0u));
    // On the first listed version's first frame nothing happens.
    clock.advance(1.0);
    player.jumpToPreviousClip();
    EXPECT_EQ(p.selection().selectedVideoVersionIndexes(), std::optional<KPIndexSet>(KPIndexSet(0)));

    // Next clip selects the version listed after; at the end of the list nothing happens.
    player.jumpToNextClip();
    EXPECT_EQ(p.selection().selectedVideoVersionIndexes(), std::optional<KPIndexSet>(KPIndexSet(1)));
    // The last version has no successor, so the selected index has to stay at the end of the list.
    p.select({listing.last()});
    player.jumpToNextClip();
    EXPECT_EQ(p.selection().selectedVideoVersionIndexes(), std::optional<KPIndexSet>(KPIndexSet(listing.size() - 1)));
}

// Compares the settings objects by identity, not by content: a renewed item holds a new object,
// and the items of other clips keep theirs.
TEST(KXPlayerFollowsBrowser, SettingsAreRenewedForTheClipsItemsOnly)
{
    if (!kxHasFFmpeg())
        GTEST_SKIP() << "ffmpeg makes the clips";
    KXPlayerLibrary p;
    KXPlaybackViewController& player = KXPlayerLibrary::player();
    p.select(p.versions);
    p.show();
    const auto line = player.timeline();
    // Holding shared pointers keeps the old objects alive. Otherwise a new one could be created at
    // a freed address and look unchanged.
    QList<std::shared_ptr<KRExportSettings>> before;
    for (const KRTimelineItemRef& item : line->items())
        before.append(item->exportSettings());
    const KXVideoVersionRef renewed = p.versions[1];
    ASSERT_EQ(KXPlaybackViewController::itemsMatchingClip(*line, *renewed->videoClip()).size(), 1);
    player.invalidateImportExportSettingsForClip(renewed->videoClip());
    const auto listing = p.selection().videoVersions().value();
    for (qsizetype i = 0; i < line->items().size(); ++i)
        EXPECT_EQ(line->items().at(i)->exportSettings() != before.at(i), listing.at(i) == renewed) << i;

    // A refilter asks again for the parameters of the item at the playhead, without a rebuild.
    const int installs = player.timelineInstallCount();
    const int refilters = player.refilterCount();
    player.setNeedsRefiltering();
    EXPECT_EQ(player.refilterCount(), refilters + 1);
    EXPECT_EQ(player.timelineInstallCount(), installs);
}

// Runs on plain strings, without clips or a player. The active object has to be one of the
// selected objects: it is kept as long as it stays selected, otherwise the first selected takes
// its place, and with nothing selected there is none.
TEST(KXVideoVersionArrayController, TheActiveObjectStaysWhileSelected)
{
    KXVideoVersionArrayController list;
    const QVariant a = QStringLiteral("A"), b = QStringLiteral("B"), c = QStringLiteral("C"), d = QStringLiteral("D");
    list.setContent({a, b, c, d});
    int announced = 0;
    // The observation lasts as long as this object, so it is kept in a variable for the whole
    // test.
    KPKeyValueObservation watch = kpObserve(&list, QStringLiteral("activeObject"), 0, [&](auto&&...) { ++announced; });

    list.setSelectionIndexes({0});
    EXPECT_EQ(list.activeObject(), a);
    list.setSelectionIndexes({0, 1, 2});
    EXPECT_EQ(list.activeObject(), a) << "grown around it";
    list.setSelectionIndexes({1, 2});
    EXPECT_EQ(list.activeObject(), b) << "deselected: the first selected";
    list.setActiveObject(c);
    EXPECT_EQ(list.activeObject(), c);
    // D is in the content but not in the selection, so the request is ignored and C stays active.
    // An invalid value is ignored in the same way.
    list.setActiveObject(d);
    EXPECT_EQ(list.activeObject(), c) << "an unselected object";
    list.setActiveObject(QVariant());
    EXPECT_EQ(list.activeObject(), c);
    list.setSelectionIndexes({});
    EXPECT_FALSE(list.activeObject().isValid());

    // Each of the three keys announces it.
    for (const char* key : {"arrangedObjects", "selectedObjects", "selectionIndexes"}) {
        SCOPED_TRACE(key);
        const int before = announced;
        // A bare pair of change calls, with no change of value, shows that the announcement hangs
        // on the key itself. More than one announcement for a key is accepted.
        list.willChangeValueForKey(QString::fromLatin1(key));
        list.didChangeValueForKey(QString::fromLatin1(key));
        EXPECT_GT(announced, before);
    }
}

// Goes in and out of full screen by three routes, then tests mouse, timers and zoom inside it.
// Each route has to put the picture, the timeline strip and the browser tab back where they were,
// or the next round starts from a wrong state.
TEST(KXPlayerFollowsBrowser, FullScreenWithItsHeadsUpDisplaysAndBack)
{
    if (!kxHasFFmpeg())
        GTEST_SKIP() << "ffmpeg makes the clips";
    KPTestClock clock;
    KXPlayerLibrary p;
    KXPlaybackViewController& player = KXPlayerLibrary::player();
    // The main window the heads-up displays belong to, kept for the process like the player.
    static auto* window = new KXMainWindow;
    window->resize(1200, 800);
    window->show();
    player.setAppWindow(window);
    player.setUpInterface(true);
    // The browser takes a plain pointer to this controller, so it is declared before the browser
    // and outlives it.
    auto stacks = std::make_shared<KXVersionStacksController>(p.lib.selection);
    stacks->awakeFromNib();
    KXMainBrowserViewController browser(p.lib.selection, stacks.get(), &player);
    browser.view()->setParent(window);
    browser.view()->setGeometry(0, 0, 1200, 800);
    browser.view()->show();
    p.select({p.versions[0]});
    browser.setTabViewIndex(3);
    ASSERT_TRUE(player.isShown());
    // The picture becomes a window of its own in full screen. Its normal container is remembered
    // here to check that it comes back to it.
    QWidget* container = player.getView();
    KXPlaybackView* view = player.playbackView();
    const QRect screen = QGuiApplication::screens().first()->geometry();

    struct Exit
    {
        const char* name;
        bool hideTimecode;
        std::function<void()> leave;
    };
    const QList<Exit> exits{
        {"the menu's switch, the timecode shown", false, [&] { player.switchPlaybackViewFullscreen(); }},
        {"Escape, the timecode hidden by the default", true, [&] { QTest::keyClick(view, Qt::Key_Escape); }},
        {"exitFullscreenMode", false, [&] { player.exitFullscreenMode(); }},
    };
    for (const Exit& exit : exits) {
        SCOPED_TRACE(exit.name);
        // Set before entering, because the timecode display decides on entry whether it is shown.
        KPUserDefaults::standardUserDefaults().setBool(exit.hideTimecode, QStringLiteral("hideTimecodeHUDInFullscreen"));
        player.switchPlaybackViewFullscreen();
        EXPECT_TRUE(player.isFullscreen());
        EXPECT_TRUE(view->isInFullScreenMode());
        EXPECT_TRUE(view->isWindow());
        EXPECT_EQ(view->geometry(), screen);
        // Full screen moves the browser from tab 3 to tab 2 in play mode; leaving it brings tab 3
        // back, as checked at the end of the round.
        EXPECT_EQ(browser.tabViewIndex(), 2);
        EXPECT_TRUE(browser.playMode());
        EXPECT_TRUE(player.isShown()) << "the player stays shown in full screen";
        ASSERT_TRUE(player.timecodeHUD());
        EXPECT_EQ(player.timecodeHUD()->isPanelVisible(), !exit.hideTimecode);
        ASSERT_TRUE(player.timelineHUD() && player.timelineHUD()->playbackViewHUD());
        // QRect::bottom() is the last row inside the rectangle, so on a screen 1080 high a strip
        // flush with the edge gives 1079.
        EXPECT_EQ(player.timelineHUD()->playbackViewHUD()->geometry().bottom(), screen.height() - 1)
            << "the timeline strip lies along the screen's bottom";
        // Asking for the timecode shows it and also turns the stored default off, so the next
        // entry would show it too.
        if (exit.hideTimecode) {
            player.showFullscreenTimecodeHUD();
            EXPECT_TRUE(player.timecodeHUD()->isPanelVisible());
            EXPECT_FALSE(KPUserDefaults::standardUserDefaults().boolForKey(QStringLiteral("hideTimecodeHUDInFullscreen")));
        }

        // Another program in front leaves full screen; coming back returns to it.
        player.applicationWillResignActive();
        // Two states are kept apart here: the view is no longer a full-screen window, while the
        // player still counts as full screen. That second state is what brings the window back on
        // activation.
        EXPECT_FALSE(view->isInFullScreenMode());
        EXPECT_TRUE(player.isFullscreen());
        player.applicationDidBecomeActive();
        EXPECT_TRUE(view->isInFullScreenMode());

        exit.leave();
        EXPECT_FALSE(player.isFullscreen());
        EXPECT_FALSE(view->isInFullScreenMode());
        EXPECT_EQ(view->parentWidget(), container);
        EXPECT_EQ(player.timelineViewController()->view()->parentWidget(), container);
        EXPECT_EQ(browser.tabViewIndex(), 3);
        EXPECT_FALSE(player.timecodeHUD()->isPanelVisible());
    }
    KPUserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("hideTimecodeHUDInFullscreen"));
    // Outside full screen the timecode command changes nothing.
    player.showFullscreenTimecodeHUD();
    EXPECT_FALSE(player.timecodeHUD()->isPanelVisible());

    // The mouse in full screen: the timeline strip within 40 points of the bottom, the controls
    // hidden at the screen's edges and 3.0 s after the last move.
    player.switchPlaybackViewFullscreen();
    KXHUDWindow* strip = player.timelineHUD()->playbackViewHUD();
    struct Move
    {
        const char* name;
        QPoint at;
        bool strip;
    };
    // On a screen 1080 high these are rows 540, 1050 and 1038. Row 1038 lies 41 above the last
    // row, 1079, and so just outside the strip's zone.
    const QList<Move> moves{
        {"high above the bottom", {screen.width() / 2, screen.height() / 2}, false},
        {"within 40 points of the bottom", {screen.width() / 2, screen.height() - 30}, true},
        {"41 points above it", {screen.width() / 2, screen.height() - 42}, false},
    };
    for (const Move& move : moves) {
        SCOPED_TRACE(move.name);
        player.mouseMovedTo(move.at);
        EXPECT_EQ(strip->isVisible(), move.strip);
        EXPECT_TRUE(player.playbackControlsHUD()->isPanelVisible());
    }
    // Shown, and not fading out.
    const auto controlsShown = [&] {
        KXHUDWindow* panel = player.playbackControlsHUD()->playbackViewHUD();
        return panel->isVisible() && !panel->isFadingOut();
    };
    const auto panShown = [&] {
        KXHUDWindow* panel = player.pressAltToPanHUD()->playbackViewHUD();
        return panel->isVisible() && !panel->isFadingOut();
    };
    // Top, left and right edge in turn. The last column is width - 1, since columns count from 0.
    for (const QPoint edge : {QPoint(screen.width() / 2, 0), QPoint(0, 300), QPoint(screen.width() - 1, 300)}) {
        SCOPED_TRACE(edge.x());
        // Each edge starts from the middle of the screen with the controls shown, so their hiding
        // is due to the edge just reached.
        player.mouseMovedTo({screen.width() / 2, screen.height() / 2});
        ASSERT_TRUE(controlsShown());
        player.mouseMovedTo(edge);
        EXPECT_FALSE(controlsShown());
    }
    // This move restarts the countdown: 2.9 s later the controls are still up, and 0.2 s more
    // makes 3.1, past the limit.
    player.mouseMovedTo({screen.width() / 2, screen.height() / 2});
    clock.advance(2.9);
    EXPECT_TRUE(controlsShown());
    clock.advance(0.2);
    EXPECT_FALSE(controlsShown());

    // The pan hint while zooming, hidden 1.0 s after the zoom ends.
    player.startedZoomingPlaybackView(*view);
    EXPECT_TRUE(panShown());
    player.endedZoomingPlaybackView(*view);
    clock.advance(1.1);
    EXPECT_FALSE(panShown());
    // Undone in this order before the locals go: out of full screen, off the player's tab, then
    // the view out of the window. The window lives on and would otherwise keep as its child a view
    // that belongs to the browser.
    player.exitFullscreenMode();
    browser.setTabViewIndex(2);
    browser.view()->setParent(nullptr);
}

namespace {
// A drag of grades over the picture, as a drag from another view delivers it: entered, then
// dropped; answers the operation validated and whether the drop was taken.
std::pair<Qt::DropAction, bool> kxDropOnPicture(KXPlaybackView& view, const QList<KXGradeRef>& grades,
                                                const std::function<void()>& whileDragging = {})
{
    QList<KPManagedObjectRef> objects(grades.begin(), grades.end());
    QMimeData data;
    data.setData(kxGradesDragMimeType(), KXDragNDrop::archiveForManagedObjects(objects));
    const QPointF middle(view.width() / 2.0, view.height() / 2.0);
    // Both move and copy are offered, so the operation read back afterwards is the view's own
    // choice.
    QDragEnterEvent enter(middle.toPoint(), Qt::MoveAction | Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&view, &enter);
    const Qt::DropAction validated = enter.dropAction();
    // Runs between entering and dropping, when the archive is already made and the drag validated,
    // so a caller can change the data under a drag in progress.
    if (whileDragging)
        whileDragging();
    QDropEvent drop(middle, Qt::MoveAction | Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&view, &drop);
    // Qt keeps override cursors on a stack and each call removes one, so the loop clears them all
    // before the next drag or test.
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
    return {validated, drop.isAccepted()};
}
} // namespace

// Refused drops are checked by what stays the same: the version's grade and the refilter count. An
// accepted one gives the version its grade and raises the count by one.
TEST(KXPlayerFollowsBrowser, GradesDroppedOnThePicture)
{
    if (!kxHasFFmpeg())
        GTEST_SKIP() << "ffmpeg makes the clips";
    KXPlayerLibrary p;
    KXPlaybackViewController& player = KXPlayerLibrary::player();
    KDManagedObjectContext* context = p.lib.library.context.get();
    // Raw clips take a grade; the third is an ALEXA original, which takes none.
    for (int i = 0; i < 3; ++i)
        p.versions[i]->videoClip()->setImportPluginIdentifier(
            i < 2 ? QStringLiteral("com.korvane.importPlugin.dng.blackmagic") : KXAlexaImportPluginIdentifier);
    const KXGradeRef grade =
        XMManagedObjectContext::insertNewGradeWithName(context, QStringLiteral("Day"), QStringLiteral("TarnwickGrade"));
    const KXGradeRef second =
        XMManagedObjectContext::insertNewGradeWithName(context, QStringLiteral("Night"), QStringLiteral("TarnwickGrade"));
    ASSERT_TRUE(context->save());
    // One version that takes a grade and one that doesn't, so the target on the selection and the
    // target on the picture give different answers.
    p.select({p.versions[0], p.versions[2]});
    p.selection().setCurrentVideoVersion(p.versions[0]);
    p.show();
    KXPlaybackView& view = *player.playbackView();

    // Two grades at once: the forbidden operation, and nothing changes.
    const int refilters = player.refilterCount();
    EXPECT_EQ(kxDropOnPicture(view, {grade, second}), std::make_pair(Qt::IgnoreAction, false));
    EXPECT_FALSE(p.versions[0]->versionGrade());

    // A non-gradeable version in the selection refuses the selected-clips target as a whole; the
    // picture (the current version) still takes the grade.
    QMimeData one;
    one.setData(kxGradesDragMimeType(), KXDragNDrop::archiveForManagedObjects({grade}));
    // Asks for the verdict directly, without a drag event, because the event helper drops on the
    // picture alone.
    EXPECT_EQ(player.validateDrop(&one, KXPlaybackViewController::kDropOnSelection), kKXDragOperationNone);
    EXPECT_EQ(player.validateDrop(&one, KXPlaybackViewController::kDropOnClip), kKXDragOperationMove);
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
    EXPECT_EQ(kxDropOnPicture(view, {grade}), std::make_pair(Qt::MoveAction, true));
    const KXGradeRef copy = p.versions[0]->versionGrade();
    ASSERT_TRUE(copy);
    EXPECT_NE(copy, grade) << "the version gets a copy of its own";
    EXPECT_EQ(copy->name(), QStringLiteral("Day"));
    EXPECT_EQ(player.refilterCount(), refilters + 1) << "the picture is filtered again once";
    EXPECT_FALSE(p.versions[2]->versionGrade());

    // Stores the new copy first, so the save made during the next drag holds just the deletion.
    ASSERT_TRUE(context->save());

    // A grade deleted while it is dragged: the drop is refused, nothing changes, and the main
    // context is free at once.
    const int before = player.refilterCount();
    const auto result = kxDropOnPicture(view, {second}, [&] {
        context->deleteObject(second);
        context->save();
    });
    // The drag entered while the grade still existed, so only the drop's answer is checked and not
    // the operation validated on entry.
    EXPECT_FALSE(result.second);
    EXPECT_EQ(p.versions[0]->versionGrade(), copy);
    EXPECT_EQ(player.refilterCount(), before);
    // Trying the lock instead of waiting for it makes a lock left behind by the refused drop fail
    // the test rather than hang it. The unlock balances the successful try.
    ASSERT_TRUE(context->tryLockContext());
    context->unlock();
}
