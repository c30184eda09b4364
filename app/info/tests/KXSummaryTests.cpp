/*
 * Checks the summary texts computed for a selection of clips, then the panes that display them.
 * The tests in the first part build a small library, select versions in it, create a summary
 * controller on the selection controller and compare its strings. A controller computes once when
 * created, but a later selection change takes effect on the next event loop turn, so tests either
 * flush or process events before reading again. The last tests drive the whole view controller
 * with clicks and a clock moved by hand. Those tests share the user defaults, which they clear
 * before and after.
 */
#include "app/info/KXClipSummaryController.h"
#include "app/info/KXDataSummaryController.h"
#include "app/info/KXDataSummaryViewController.h"
#include "app/info/KXSummaryViewController.h"
#include "app/info/KXSummaryViewTab.h"
#include "app/info/KXClipSummaryViewController.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/core/tests/main/KPTestClock.h"
#include "datastore/KDManagedObjectContext.h"
#include "model/KXFolder.h"
#include "model/KXResidual.h"
#include "model/KXTimecodeRange.h"
#include "model/KXUserInfo.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoResource.h"
#include "model/KXVideoVersion.h"
#include "model/KXVolume.h"
#include "model/tests/KXModelTestSupport.h"
#include "platform/core/KPLocale.h"
#include "shared/library/KXSelectionController.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QTest>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

using namespace XMManagedObjectContext;

namespace {

// A bin of clips made to order and a selection controller over it, in en_US and UTC.
struct KXSummaryLibrary
{
    // Describes one clip to build. The defaults give 100 frames at 25 fps, so 4 seconds, with a
    // single file of 1000 bytes. Each entry in fileSizes becomes a file of its own, so its length
    // sets how many copies the clip has.
    struct Clip
    {
        QString name = QStringLiteral("A001C001");
        qint64 frames = 100;
        double fps = 25;
        QDate created = QDate(2013, 3, 3);
        bool flagged = false;
        QList<qint64> fileSizes = {1000};
        QString volume = QStringLiteral("A001");
        qint64 in = -1;
        qint64 out = -1;
    };

    // Locale and time zone are set through static calls and apply to the whole process, so they
    // are fixed before any text is formatted. Hiding of residuals is switched off so that a
    // version made by residual() can count in a selection.
    KXSummaryLibrary()
    {
        KPLocale::setCurrentLocaleIdentifier(QStringLiteral("en_US"));
        KPLocale::setCurrentTimeZone(QTimeZone::utc());
        KDManagedObjectContext* c = fixture.context.get();
        bin = insertNewMediaBinWithParent(c, insertNewProjectWithName(c, QStringLiteral("P")), QStringLiteral("Bin"));
        selection = std::make_shared<KXSelectionController>(fixture.context);
        selection->initSingleton();
        selection->setIsHidingResiduals(false);
    }
    // Resets the process-wide locale and time zone, so the values forced by the constructor do not
    // reach tests that run later.
    ~KXSummaryLibrary()
    {
        KPLocale::setCurrentLocaleIdentifier(QString());
        KPLocale::setCurrentTimeZone(QTimeZone());
    }

    // Builds the object graph that the summaries read: the clip, its timecode range, its user info
    // with the flag, one resource per file size, and a version in the bin that owns the clip. The
    // version is returned because selections hold versions, not clips.
    KXVersionRef clip(const Clip& c)
    {
        auto clip = fixture.insert<KXVideoClip>(QStringLiteral("VideoClip"));
        clip->setName(c.name);
        clip->setDuration(c.frames);
        clip->setFps(c.fps);
        // Noon in UTC together with the UTC display zone keeps the shown day equal to the
        // requested one.
        clip->setCreationDate(QDateTime(c.created, QTime(12, 0), QTimeZone::utc()));
        auto range = fixture.insert<KXTimecodeRange>(QStringLiteral("TimecodeRange"));
        range->setStartFrame(0);
        // The end frame is inclusive, so 100 frames starting at 0 end at frame 99.
        range->setEndFrameInclusive(c.frames - 1);
        range->setFps(c.fps);
        clip->setTimecodeRange(range);
        auto info = fixture.insert<KXUserInfo>(QStringLiteral("UserInfo"));
        info->setFlag(c.flagged);
        clip->setUserInfo(info);
        for (qint64 size : c.fileSizes) {
            auto file = fixture.insert<KXVideoResource>(QStringLiteral("VideoResource"));
            file->setFileSize(size);
            // Files of clips that name the same label share one volume object, because volume()
            // looks the label up before it inserts.
            file->setVolume(volume(c.volume));
            clip->addResourcesObject(file);
        }
        auto version = insertNewVersionWithResourceOwner(fixture.context.get(), clip, bin->mediaBinInfo());
        // -1 marks a point that is not set.
        if (auto video = std::dynamic_pointer_cast<KXVideoVersion>(version)) {
            // Both points are written even when unset, and the out point is inclusive: in 25 and
            // out 74 cover 50 frames.
            video->setInPoint(c.in);
            video->setOutPointInclusive(c.out);
        }
        return version;
    }
    // Makes a version whose owner is not a clip. It gets no volume, duration, rate or flag, so a
    // test can see how a selection's texts treat an item without them. Its date is the default day
    // of the clips, which keeps a mixed selection on a single day.
    KXVersionRef residual()
    {
        auto file = fixture.insert<KXResidual>(QStringLiteral("Residual"));
        file->setName(QStringLiteral("notes.txt"));
        file->setCreationDate(QDateTime(QDate(2013, 3, 3), QTime(9, 0), QTimeZone::utc()));
        return insertNewVersionWithResourceOwner(fixture.context.get(), file, bin->mediaBinInfo());
    }
    // Returns the volume with this label, inserting it on first use and keeping it in the map for
    // later calls.
    KXVolumeRef volume(const QString& label)
    {
        if (!volumes.contains(label)) {
            auto volume = fixture.insert<KXVolume>(QStringLiteral("Volume"));
            volume->setLabel(label);
            volumes.insert(label, volume);
        }
        return volumes.value(label);
    }
    // Lists the bin and selects the versions (the first current).
    void select(const QList<KXVersionRef>& versions)
    {
        selection->setCurrentFolder(bin);
        selection->setSelectedVersions(versions);
    }

    // Declared first and therefore destroyed last, after the selection controller and the object
    // references below that come from its context.
    KXLibraryFixture fixture;
    KXFolderRef bin;
    QHash<QString, KXVolumeRef> volumes;
    std::shared_ptr<KXSelectionController> selection;
};

using KXSummaryClip = KXSummaryLibrary::Clip;

// Sets only the name, day and flag; length, rate, files and volume keep their defaults. Cases that
// differ in these three things alone stay short this way.
KXSummaryClip kxSummaryClip(QString name, QDate created = QDate(2013, 3, 3), bool flagged = false)
{
    KXSummaryClip c;
    c.name = std::move(name);
    c.created = created;
    c.flagged = flagged;
    return c;
}

} // namespace

// With nothing selected, some values are absent (a null string) and others are present but empty.
// The test keeps the two apart because QString treats them as different states.
TEST(KXDataSummaryController, NothingSelectedGivesAbsentAndEmptyValues)
{
    KXSummaryLibrary lib;
    KXDataSummaryController data(lib.selection);
    KXClipSummaryController clip(lib.selection);
    EXPECT_TRUE(data.durationString().isNull());
    EXPECT_FALSE(data.multipleSelection());
    EXPECT_TRUE(data.clipString().isNull());
    // isEmpty() is also true for a null string, so the second condition is what proves that the
    // text is empty and not absent.
    EXPECT_TRUE(data.reelString().isEmpty() && !data.reelString().isNull());
    // The flag text is a single space here, not an empty string, and the flag is still shown.
    EXPECT_EQ(data.flagString(), QStringLiteral(" "));
    EXPECT_TRUE(data.showFlag());
    EXPECT_TRUE(data.dateString().isNull());
    EXPECT_TRUE(data.backupString().isEmpty() && !data.backupString().isNull());
    EXPECT_TRUE(data.fpsString().isNull());
    EXPECT_EQ(data.fps(), 0.0f);
    EXPECT_FALSE(data.drop());
    EXPECT_TRUE(data.frameCountString().isNull());
    EXPECT_TRUE(data.fileSizeString().isNull());
    EXPECT_TRUE(clip.inPointString().isNull());
    EXPECT_TRUE(clip.outPointString().isNull());
}

// Runs each kind of selection through the same set of checks. One version shows its own name,
// several show a count of files. A date range within one year names the year once, while a range
// across New Year names it on both sides.
TEST(KXDataSummaryController, StringsOfSelections)
{
    struct Case
    {
        const char* what;
        QList<KXSummaryClip> clips;
        // Appends a residual after the clips. It counts as a file, so one flagged clip plus a
        // residual gives "2 files" and "1/2".
        bool withResidual = false;
        // For a single version the flag text stays a space and showFlag tells whether it is
        // flagged. For several versions the text is flagged over total, and it is shown even when
        // none is flagged, as in "0/3".
        QString clipString, flagString;
        bool showFlag = true;
        QString dateString;
    };
    const QDate d(2013, 3, 3);
    const Case cases[] = {
        {"one flagged clip", {kxSummaryClip("C1", d, true)}, false, "C1", " ", true, "Mar 3, 2013"},
        {"one unflagged clip", {kxSummaryClip("C1", d)}, false, "C1", " ", false, "Mar 3, 2013"},
        {"three clips, one flagged, one day",
         {kxSummaryClip("C1", d, true), kxSummaryClip("C2", d), kxSummaryClip("C3", d)},
         false,
         "3 files",
         "1/3",
         true,
         "Mar 3, 2013"},
        {"three clips, none flagged, two days of a year",
         {kxSummaryClip("C1", QDate(2013, 3, 5)), kxSummaryClip("C2", d), kxSummaryClip("C3", d)},
         false,
         "3 files",
         "0/3",
         true,
         "Mar 3 - Mar 5, 2013"},
        {"across new year",
         {kxSummaryClip("C1", QDate(2013, 12, 31)), kxSummaryClip("C2", QDate(2014, 1, 1))},
         false,
         "2 files",
         "0/2",
         true,
         "Dec 31, 2013 - Jan 1, 2014"},
        {"a residual among the versions", {kxSummaryClip("C1", d, true)}, true, "2 files", "1/2", true, "Mar 3, 2013"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new library per case keeps the clips and the selection of one case out of the next.
        KXSummaryLibrary lib;
        QList<KXVersionRef> versions;
        for (const KXSummaryClip& clip : c.clips)
            versions.append(lib.clip(clip));
        if (c.withResidual)
            versions.append(lib.residual());
        // The selection comes before the controller, which computes its values on creation; the
        // checks below then need no flush.
        lib.select(versions);
        KXDataSummaryController data(lib.selection);
        EXPECT_EQ(data.clipString(), c.clipString);
        EXPECT_EQ(data.flagString(), c.flagString);
        EXPECT_EQ(data.showFlag(), c.showFlag);
        EXPECT_EQ(data.dateString(), c.dateString);
        EXPECT_EQ(data.multipleSelection(), versions.size() > 1);
        // The clips all lie on the default volume and the residual has none, so the reel text is
        // the one label in every case.
        EXPECT_EQ(data.reelString(), QStringLiteral("A001"));
        // Durations and frame counts only for clip versions alone.
        EXPECT_EQ(data.durationString().isNull(), c.withResidual);
        // One residual is enough to make the duration and the frame count absent, while the rate
        // below still comes from the clips.
        EXPECT_EQ(data.frameCountString().isNull(), c.withResidual);
        EXPECT_EQ(data.fpsString(), QStringLiteral("25"));
    }
}

// Clips of different rates are added as time, not as frames at one rate: 50 frames at 25 fps and
// 90 frames at 30 fps are 2 s and 3 s, so 5 s in all. The frame count is simply 50 + 90 = 140.
TEST(KXDataSummaryController, DurationsFrameCountsAndRates)
{
    KXSummaryLibrary lib;
    KXSummaryClip at25;
    at25.frames = 50; // 2 s
    at25.fps = 25;
    KXSummaryClip at30;
    at30.frames = 90; // 3 s
    at30.fps = 30;
    KXSummaryClip atZero;
    atZero.frames = 48;
    atZero.fps = 0;
    const KXVersionRef a = lib.clip(at25), b = lib.clip(at30), z = lib.clip(atZero);

    lib.select({a, b});
    KXDataSummaryController data(lib.selection);
    // Five seconds counted at the rate of the last version; frames plainly summed.
    EXPECT_EQ(data.durationString(), QStringLiteral("5s 0f"));
    EXPECT_EQ(data.frameCountString(), QStringLiteral("140 f"));

    // A clip at 0 fps counts at 24.
    lib.select({z});
    // Applies the selection change now; without it the controller would still hold the values for
    // the first two clips until the next event loop turn.
    data.flushPendingUpdate();
    // 48 frames counted at 24 fps are 2 s, although the rate shown below stays at the clip's own
    // 0.
    EXPECT_EQ(data.durationString(), QStringLiteral("2s 0f"));
    EXPECT_EQ(data.fpsString(), QStringLiteral("0"));
}

// Sizes are summed over all files of all clips and shown in decimal units with one digit: 999
// bytes round to "1.0 KB", and 1,000,000 plus 500,000 give "1.5 MB". A clip with n files has n - 1
// backups, and clips with the same number are grouped: file counts 2, 2, 2 and 3 read "3 files
// with 1 backup, 1 with 2".
TEST(KXDataSummaryController, SizesAndBackups)
{
    const struct
    {
        QList<QList<qint64>> files; // per clip
        QString size, backups;
    } cases[] = {
        // The clip's own file is no backup of it: the backups are its other copies.
        {{{999}}, "1.0 KB", "1 file with 0 backups"},
        {{{1'000'000}, {500'000}}, "1.5 MB", "2 files with 0 backups"},
        {{{0, 0}}, "0.0 KB", "1 file with 1 backup"},
        {{{1, 1}, {1, 1}, {1, 1}, {1, 1, 1}}, "0.0 KB", "3 files with 1 backup, 1 with 2"},
        {{{1, 1, 1}}, "0.0 KB", "1 file with 2 backups"},
    };
    for (const auto& c : cases) {
        // The expected backup text differs in each case, so it also serves as the case's name in a
        // failure.
        SCOPED_TRACE(c.backups.toStdString());
        KXSummaryLibrary lib;
        QList<KXVersionRef> versions;
        for (const QList<qint64>& files : c.files) {
            KXSummaryClip clip;
            clip.fileSizes = files;
            versions.append(lib.clip(clip));
        }
        lib.select(versions);
        KXDataSummaryController data(lib.selection);
        EXPECT_EQ(data.fileSizeString(), c.size);
        EXPECT_EQ(data.backupString(), c.backups);
    }
}

// A registration's copies, saved by a background context after the clip was shown, reach the
// clip pane without another selection.
TEST(KXDataSummaryController, BackupsFollowABackgroundSave)
{
    KXSummaryLibrary lib;
    const KXVersionRef version = lib.clip(KXSummaryClip());
    // Saved before the thread starts, so that the background context can find the clip by its
    // object ID.
    lib.fixture.context->save();
    lib.select({version});
    KXDataSummaryController data(lib.selection);
    // Fixes the starting point: without this check the final text would not prove that the save
    // changed anything.
    ASSERT_EQ(data.backupString(), QStringLiteral("1 file with 0 backups"));
    // Only the ID is handed to the thread, which fetches its own instance of the clip from its own
    // context instead of touching this one's object.
    const KPManagedObjectID clipID = version->owner()->objectID();
    // Written by the thread and read by the waiting loop, hence atomic.
    std::atomic<bool> saved{false};
    KDModelManager& manager = *lib.fixture.manager;
    // The manager and the flag are captured by reference. The join further down happens before
    // either goes out of scope.
    std::thread registration([&manager, clipID, &saved] {
        KDManagedObjectContextRef context =
            manager.registerNewBackgroundManagedObjectContextWithName(QStringLiteral("copies"));
        context->lock();
        // If the clip is not found, the context saves without copies and the last expectation
        // fails.
        if (auto clip = std::dynamic_pointer_cast<KXVideoClip>(context->objectWithID(clipID)))
            for (int copy = 0; copy < 2; ++copy) {
                auto file = std::dynamic_pointer_cast<KXVideoResource>(
                    context->insertNewObjectForEntityForName(QStringLiteral("VideoResource")));
                file->setFileSize(1000);
                clip->addResourcesObject(file);
            }
        context->save();
        context->unlock();
        manager.deregisterManagedObjectContext(context);
        // Set last, after the save and the deregistration, so the loop below does not stop on a
        // half-finished registration.
        saved = true;
    });
    // Events are processed while waiting, so anything the save posts to this thread can be
    // delivered. The 20 s limit ends the polling if the flag never comes.
    QElapsedTimer waited;
    waited.start();
    while (!saved && waited.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    registration.join();
    // A few more turns let through what was posted just before the flag was set, including an
    // update that is itself put off to a later turn.
    for (int turn = 0; turn < 3; ++turn)
        QCoreApplication::processEvents();
    // The clip's own file plus two copies make three files, so two backups.
    EXPECT_EQ(data.backupString(), QStringLiteral("1 file with 2 backups"));
}

// Compares whole clips with their marked parts. Unrestricted, 250 + 100 frames give 350.
// Restricted, the first version counts 74 - 25 + 1 = 50 frames and the second, which has no
// points, its full 100, so 150 frames or 6 s at 25 fps.
TEST(KXDataSummaryController, LimitUsesTheVersionsOwnPoints)
{
    KXSummaryLibrary lib;
    KXSummaryClip limited;
    limited.frames = 250;
    limited.in = 25;
    limited.out = 74; // 50 frames
    KXSummaryClip open;
    open.frames = 100;
    const KXVersionRef a = lib.clip(limited), b = lib.clip(open);
    lib.select({a, b});
    KXDataSummaryController data(lib.selection);
    KXClipSummaryController clip(lib.selection);
    EXPECT_EQ(data.frameCountString(), QStringLiteral("350 f"));
    // The point texts belong to the first, current version. Its last frame is 249 = 9 × 25 + 24,
    // shown as 00:00:09.24.
    EXPECT_EQ(clip.inPointString(), QStringLiteral("00:00:00.00"));
    EXPECT_EQ(clip.outPointString(), QStringLiteral("00:00:09.24"));

    // Unlike a selection change, switching the restriction is visible at once, so no flush stands
    // between these calls and the checks.
    data.setRestrictToInOutPoints(true);
    clip.setRestrictToInOutPoints(true);
    EXPECT_EQ(data.frameCountString(), QStringLiteral("150 f"));
    EXPECT_EQ(data.durationString(), QStringLiteral("6s 0f"));
    EXPECT_EQ(clip.durationString(), QStringLiteral("6s 0f"));
    EXPECT_EQ(clip.inPointString(), QStringLiteral("00:00:01.00"));
    // Frame 74 is 2 × 25 + 24, so second 2, frame 24.
    EXPECT_EQ(clip.outPointString(), QStringLiteral("00:00:02.24"));

    // A version without points falls back to its clip's start and end.
    lib.selection->setSelectedVersions(QList<KXVersionRef>{b});
    // The selection change is still pending; flushing brings in the second version, whose last
    // frame 99 reads 00:00:03.24.
    clip.flushPendingUpdate();
    EXPECT_EQ(clip.inPointString(), QStringLiteral("00:00:00.00"));
    EXPECT_EQ(clip.outPointString(), QStringLiteral("00:00:03.24"));
}

// Two selection changes within one turn must lead to a single recomputation, so observers see one
// change and never the intermediate selection.
TEST(KXDataSummaryController, SelectionChangesRecomputeOncePerTurn)
{
    KXSummaryLibrary lib;
    const KXVersionRef a = lib.clip(kxSummaryClip(QStringLiteral("C1"))), b = lib.clip(kxSummaryClip(QStringLiteral("C2")));
    lib.select({a});
    KXDataSummaryController data(lib.selection);
    EXPECT_EQ(data.clipString(), QStringLiteral("C1")); // at once on creation
    int changes = 0;
    auto counting = kpObserve(&data, QStringLiteral("clipString"), 0, [&](auto&&...) { ++changes; });
    lib.selection->setSelectedVersions(QList<KXVersionRef>{b});
    lib.selection->setSelectedVersions(QList<KXVersionRef>{a, b});
    // Still the text from creation, since neither change has been acted on before events are
    // processed.
    EXPECT_EQ(data.clipString(), QStringLiteral("C1"));
    QCoreApplication::processEvents();
    EXPECT_EQ(data.clipString(), QStringLiteral("2 files"));
    EXPECT_EQ(changes, 1);
}

namespace {
// Starts from the registered summary defaults.
void kxClearSummaryDefaults()
{
    for (const QString& key : {KXSummaryViewLimitDefaultsKey, KXSummaryViewTabDefaultsKey})
        KPUserDefaults::standardUserDefaults().removeObjectForKey(key);
}
// Reads the palette role with which a QLabel draws its text, so the tests see the colour a user
// would.
QColor kxFieldColor(const QLabel* field)
{
    return field->palette().color(QPalette::WindowText);
}
} // namespace

// Follows the tab bar from a first start with no stored choice, through a switch to the second
// pane and back. Each switch must update four things together: the selected element, the shown
// view, the direction of the push and the bar's index.
TEST(KXSummaryViewController, FirstStartTabsAndTransitions)
{
    kxClearSummaryDefaults();
    // Created ahead of the view controller so that the push animation below runs on test time and
    // moves only through advance().
    KPTestClock clock;
    KXSummaryLibrary lib;
    KXSummaryViewController summary(lib.selection);
    // Asking for the view builds it; the outlets are used only after this.
    summary.view();
    ASSERT_NE(summary.outlets().tabBar, nullptr);
    EXPECT_EQ(summary.tab().selectedElement(), KXSummaryViewTab::dataTab());
    EXPECT_EQ(summary.shownView(), summary.dataSummaryViewController()->view());
    EXPECT_EQ(summary.lastTransition(), KXSummaryViewController::Transition::None);
    EXPECT_FALSE(summary.limitToInOutPoints());
    EXPECT_EQ(summary.limitButtonImageName(), QStringLiteral("summaryView_inOut__off"));
    KPTabBar* bar = summary.outlets().tabBar;
    ASSERT_EQ(bar->count(), 2);
    EXPECT_EQ(bar->item(1).toolTip, QStringLiteral("DIT"));
    EXPECT_FALSE(bar->item(1).icon.isNull());
    EXPECT_EQ(bar->selectedIndex(), 0);
    KXDataSummaryViewController::Outlets& data = summary.dataSummaryViewController()->outlets();
    EXPECT_EQ(kxFieldColor(data.durationTextField), QColor(Qt::white));
    EXPECT_EQ(kxFieldColor(data.frameCountTextField), QColor(Qt::white));

    // A click on DIT pushes the clip pane in from the right and is remembered.
    summary.view()->resize(240, KXSummaryViewController::kHeight);
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->itemRect(1).center());
    EXPECT_EQ(summary.tab().selectedElement(), KXSummaryViewTab::clipTab());
    EXPECT_EQ(summary.shownView(), summary.clipSummaryViewController()->view());
    EXPECT_EQ(summary.lastTransition(), KXSummaryViewController::Transition::PushFromRight);
    EXPECT_EQ(KPUserDefaults::standardUserDefaults().stringForKey(KXSummaryViewTabDefaultsKey),
              QStringLiteral("summaryView.tab.dit"));

    // Back to DW from the left; the shown tab again changes nothing.
    summary.tab().setSelectedElement(KXSummaryViewTab::dataTab());
    EXPECT_EQ(summary.lastTransition(), KXSummaryViewController::Transition::PushFromLeft);
    EXPECT_EQ(bar->selectedIndex(), 0);
    // This click hits the tab already shown. The last transition must stay the earlier push from
    // the left, which shows that no new switch was started.
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->itemRect(0).center());
    EXPECT_EQ(summary.lastTransition(), KXSummaryViewController::Transition::PushFromLeft);
    EXPECT_EQ(summary.shownView(), summary.dataSummaryViewController()->view());
    // The push runs 0.3 s; the old view is hidden once it is over.
    QWidget* clipView = summary.clipSummaryViewController()->view();
    // 0.25 s is still inside the push, so both views are needed; the next step brings the total to
    // 0.35 s, past its end.
    clock.advance(0.25);
    EXPECT_FALSE(clipView->isHidden());
    clock.advance(0.1);
    EXPECT_TRUE(clipView->isHidden());
    kxClearSummaryDefaults();
}

// One click on the limit button must reach the stored default, the button image, the text colours
// in both panes and the recomputed values, all before the event loop runs again.
TEST(KXSummaryViewController, LimitIsWrittenAtOnceAndColoursTheTexts)
{
    kxClearSummaryDefaults();
    KXSummaryLibrary lib;
    KXSummaryLibrary::Clip limited;
    limited.frames = 250;
    limited.in = 25;
    limited.out = 74;
    // The 250-frame clip has 50 frames between its points, so the text tells plainly which of the
    // two lengths is in use.
    lib.select({lib.clip(limited)});
    KXSummaryViewController summary(lib.selection);
    summary.view();
    KXDataSummaryViewController* data = summary.dataSummaryViewController();
    EXPECT_EQ(data->fieldForKey(QStringLiteral("frameCountString"))->text(), QStringLiteral("250 f"));

    // Lets any measurement left over from building the view run first, so the baseline taken next
    // counts only what the click causes.
    QCoreApplication::processEvents();
    const int measured = data->frameCountMeasureCount();
    summary.outlets().limitToInOutPointsButton->click();
    EXPECT_TRUE(KPUserDefaults::standardUserDefaults().boolForKey(KXSummaryViewLimitDefaultsKey));
    EXPECT_EQ(summary.limitButtonImageName(), QStringLiteral("summaryView_inOut__on"));
    // The expected colour is given as hue, saturation and value in parts of 255, scaled to the 0
    // to 1 range that fromHsvF takes.
    const QColor limit = QColor::fromHsvF(148.0f / 255, 159.0f / 255, 229.0f / 255);
    EXPECT_EQ(kxFieldColor(data->outlets().durationTextField), limit);
    EXPECT_EQ(kxFieldColor(data->outlets().frameCountTextField), limit);
    for (QLabel* field : {summary.clipSummaryViewController()->outlets().inPointTextField.data(),
                          summary.clipSummaryViewController()->outlets().outPointTextField.data(),
                          summary.clipSummaryViewController()->outlets().timecodeDurationTextField.data()})
        EXPECT_EQ(kxFieldColor(field), limit);
    // Recomputed within the points; the new frame count measured at once and on the next turn.
    EXPECT_EQ(data->fieldForKey(QStringLiteral("frameCountString"))->text(), QStringLiteral("50 f"));
    EXPECT_EQ(summary.clipSummaryViewController()->outlets().inPointTextField->text(), QStringLiteral("00:00:01.00"));
    EXPECT_EQ(data->frameCountMeasureCount(), measured + 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(data->frameCountMeasureCount(), measured + 2);

    // Switches back without the button, to check that the direct call also updates the default and
    // the colours.
    summary.toggleLimitToInOutPoints();
    EXPECT_FALSE(KPUserDefaults::standardUserDefaults().boolForKey(KXSummaryViewLimitDefaultsKey));
    EXPECT_EQ(kxFieldColor(data->outlets().durationTextField), QColor(Qt::white));
    kxClearSummaryDefaults();
}
