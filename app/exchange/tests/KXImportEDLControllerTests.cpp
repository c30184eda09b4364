/*
 * Runs the EDL import controller on a small library and checks how events are matched to clips by
 * timecode and how the bin is made from the result. The fixture supplies project, bin, clips and
 * default settings; a test inserts its clips, writes an EDL and opens it, which saves the library
 * and waits for the matching. Matching runs in passes that read the library through a context of
 * their own, and changing a matching setting in the user defaults starts another. Tests therefore
 * wait for the passes before they read the rows.
 */
#include "app/exchange/KXImportEDLController.h"
#include "datastore/KDManagedObjectContext.h"
#include "datastore/KDModelManager.h"
#include "jobs/common/KXJobsModelAccess.h"
#include "model/KXFolder.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXMediaBinInfo.h"
#include "model/KXTimecodeRange.h"
#include "model/KXUserInfo.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoVersion.h"
#include "model/tests/KXFixedFolders.h"
#include "model/tests/KXModelTestSupport.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/ui/KPPresenter.h"
#include "shared/library/KXSelectionController.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct KXImportEDLPanelFixture : ::testing::Test
{
    KXImportEDLPanelFixture()
    {
        KDManagedObjectContext* c = library.context.get();
        kxInsertFixedFolders(c);
        project = XMManagedObjectContext::insertNewProjectWithName(c, QStringLiteral("P"));
        bin = XMManagedObjectContext::insertNewMediaBinWithParent(c, project, QStringLiteral("Card"));
        selection->setCurrentProject(project);
        selection->setCurrentFolder(bin);
        KXJobsModelAccess::setModelManager(library.manager.get());
        KPUserDefaults& d = KPUserDefaults::standardUserDefaults();
        // The stored settings are removed before the defaults are registered, so each test starts
        // from the same values. Reel matching is then turned off, leaving timecode to decide, and
        // the EDL's out point counts as the first frame after the event.
        for (const QString& key : KXEDLPanelSettings::keys())
            d.removeObjectForKey(key);
        KXEDLPanelSettings::initUserDefaults();
        d.setBool(false, QStringLiteral("matchReelname"));
        d.setBool(false, QStringLiteral("outPointInclusive"));
    }
    ~KXImportEDLPanelFixture() override
    {
        // The controller goes first: it reacts to changed settings, and the keys are removed
        // below. It also must not find the model manager gone while it is still alive.
        controller.reset();
        KXJobsModelAccess::setModelManager(nullptr);
        KPPresenter::install(nullptr);
        for (const QString& key : KXEDLPanelSettings::keys())
            KPUserDefaults::standardUserDefaults().removeObjectForKey(key);
    }
    // Makes a clip of the given number of frames from a start frame, with a version in the bin.
    // The range's end is inclusive: start 90000 with 500 frames ends at 90499. Only a clip with a
    // comment gets a user info object.
    KXVideoClipRef clip(const QString& name, qint64 start, qint64 frames, const QString& comment = {})
    {
        auto made = library.insert<KXVideoClip>(QStringLiteral("VideoClip"));
        made->setName(name);
        made->setDuration(frames);
        if (!comment.isEmpty()) {
            made->setUserInfo(library.insert<KXUserInfo>(QStringLiteral("UserInfo")));
            made->setComment(comment);
        }
        auto range = library.insert<KXTimecodeRange>(QStringLiteral("TimecodeRange"));
        range->setStartFrame(start);
        range->setEndFrameInclusive(start + frames - 1);
        made->setTimecodeRange(range);
        XMManagedObjectContext::insertNewVersionWithResourceOwner(library.context.get(), made, bin->mediaBinInfo());
        return made;
    }
    QString edl(const QByteArray& text)
    {
        // The name is fixed, so a second call in the same test overwrites the first list. The file
        // is closed, and so written out, by the time the caller has the path.
        const QString path = dir.filePath(QStringLiteral("cut.edl"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
        return path;
    }
    void open(const QString& path)
    {
        // The clips must be saved before the panel opens, because a pass reads them through
        // another context.
        EXPECT_TRUE(library.context->save());
        controller = KXNIBController::create<KXImportEDLController>(selection);
        ASSERT_TRUE(controller);
        ASSERT_TRUE(controller->openEDLPanelForPath(path));
        ASSERT_TRUE(controller->waitForPasses());
    }
    QStringList indicators() const
    {
        QStringList out;
        for (const auto& row : controller->rows())
            out.append(row.indicator);
        return out;
    }

    // The library is declared before the selection, whose initializer uses the library's context.
    KXLibraryFixture library;
    std::shared_ptr<KXSelectionController> selection = std::make_shared<KXSelectionController>(library.context);
    KXFolderRef project, bin;
    QTemporaryDir dir;
    std::shared_ptr<KXImportEDLController> controller;
};

// At 25 frames a second event 001 covers frames 90250 to 90299 and event 002 covers 90004 to
// 90024. Event 003 is audio, 004 starts at frame 450000 where no clip lies, 005 has an unreadable
// in point, and 006 ends where it starts.
const QByteArray kxCut = "TITLE: cut\n*FCM: DIGITAL TV 25.00\n"
                         "001  A V C 01:00:10:00 01:00:12:00 00:00:00:00 00:00:02:00\n"
                         "* FROM CLIP NAME: A.mov\n"
                         "002  B V C 01:00:00:04 01:00:01:00 00:00:02:00 00:00:03:00\n"
                         "* FROM CLIP NAME: B.mov\n"
                         "003  A AA C 01:00:10:00 01:00:12:00 00:00:00:00 00:00:02:00\n"
                         "004  X V C 05:00:00:00 05:00:01:00 00:00:03:00 00:00:04:00\n"
                         "005  X V C 01:00:0x:00 05:00:01:00 00:00:04:00 00:00:05:00\n"
                         "006  X V C 01:00:11:00 01:00:11:00 00:00:05:00 00:00:05:00\n";

TEST_F(KXImportEDLPanelFixture, MatchesTheLibraryAndMakesTheBinWithHandles)
{
    // A covers frames 90000 to 90499 and B2 covers 90000 to 90099, so event 001 fits A alone while
    // 002 fits both.
    const auto a = clip(QStringLiteral("A"), 90000, 500, QStringLiteral("focus buzz"));
    clip(QStringLiteral("B"), 90000 - 200000, 100); // elsewhere
    const auto b = clip(QStringLiteral("B2"), 90000, 100);
    const auto contexts = library.manager->managedObjectContexts().size();
    open(edl(kxCut));
    // Event 002 lies in A and B2; the audio event is not listed; the unreadable and the
    // zero-length ones match nothing.
    EXPECT_EQ(indicators(), (QStringList{"→", "⇉", "?", "?", "?"}));
    EXPECT_EQ(controller->resultText(), QStringLiteral("Matching 1 of 5 clips, 3 have no match, 1 have multiple match."));
    EXPECT_EQ(controller->resultColor().rgba(), QColor::fromRgbF(0.961f, 0.688f, 0.263f, 1.0f).rgba());
    // Row 3 is event 005, since the audio event has no row. Its unreadable timecode leaves the in
    // point empty instead of zero.
    EXPECT_FALSE(controller->rows()[3].inPoint);
    EXPECT_EQ(controller->rows()[0].inPoint, 90250);
    EXPECT_EQ(controller->rows()[0].outPoint, 90299);
    // The pass's own context is gone again.
    EXPECT_EQ(library.manager->managedObjectContexts().size(), contexts);

    // Handles do not rematch; the clip name does.
    const int passes = controller->passesStarted();
    KPUserDefaults::standardUserDefaults().setInteger(4, QStringLiteral("handlesFrames"));
    EXPECT_EQ(controller->passesStarted(), passes);
    KPUserDefaults::standardUserDefaults().setInteger(10, QStringLiteral("handlesFrames"));
    KPUserDefaults::standardUserDefaults().setBool(true, QStringLiteral("matchClipname"));
    // Exactly one more pass: the change of handles to 10 just before must not add one.
    EXPECT_EQ(controller->passesStarted(), passes + 1);
    ASSERT_TRUE(controller->waitForPasses());
    // B.mov names B, which lies elsewhere: 002 now matches nothing.
    EXPECT_EQ(indicators(), (QStringList{"→", "?", "?", "?", "?"}));
    KPUserDefaults::standardUserDefaults().setBool(false, QStringLiteral("matchClipname"));
    // The bin is made from the current rows, so the result of timecode matching has to be back
    // before createBin.
    ASSERT_TRUE(controller->waitForPasses());

    auto scripted = std::make_unique<KPScriptedPresenter>();
    KPScriptedPresenter* presenter = scripted.get();
    KPPresenter::install(std::move(scripted));
    presenter->answerAlert(QStringLiteral("EDL could not be perfectly matched!"), KPAlertFirstButtonReturn);
    controller->createBin();
    const QList<KXFolderRef> made = project->children();
    KXFolderRef clipList;
    for (const KXFolderRef& folder : made)
        if (folder->name() == QStringLiteral("cut"))
            clipList = folder;
    ASSERT_TRUE(clipList);
    const QList<KXVersionRef> versions = clipList->mediaBinInfo()->versions();
    // Only event 001 has a single match. The ambiguous 002 and the unmatched events get no
    // version, which is why the alert appears.
    ASSERT_EQ(versions.size(), 1);
    const auto version = std::dynamic_pointer_cast<KXVideoVersion>(versions.first());
    EXPECT_EQ(version->caption(), QStringLiteral("A.mov"));
    // Event 001 begins 250 frames into A and ends at frame 299. Handles of 10 frames widen this to
    // 240 and 309, still inside the 500 frames of the clip.
    EXPECT_EQ(version->inPoint(), 240);
    EXPECT_EQ(version->outPointInclusive(), 309);
    // The comment is kept, the EDL's line appended.
    EXPECT_EQ(a->comment(), QStringLiteral("focus buzz\nCreated with EDL cut (handles 10 frames)"));
    EXPECT_EQ(b->comment(), QString());
    EXPECT_TRUE(controller->rows().isEmpty());
}

TEST_F(KXImportEDLPanelFixture, OnePassAtATimeThroughABurstOfChanges)
{
    // The clips lie end to end, 300 frames each. C0 ends at frame 90299, the last frame of event
    // 001, so both events at the start fall into C0.
    for (int i = 0; i < 200; ++i)
        clip(QStringLiteral("C%1").arg(i), 90000 + 300 * i, 300);
    open(edl(kxCut));
    const QList<KXImportEDLController::Row> alone = controller->rows();
    KPUserDefaults& d = KPUserDefaults::standardUserDefaults();
    // The setting flips 50 times and ends on false, as it was for the first rows. No clip is
    // called A or B, so rows left over from a pass with name matching on would differ.
    for (int i = 0; i < 50; ++i)
        d.setBool(i % 2 == 0, QStringLiteral("matchClipname"));
    d.setBool(false, QStringLiteral("matchClipname"));
    ASSERT_TRUE(controller->waitForPasses());
    EXPECT_EQ(controller->passesRunningAtOnceMaximum(), 1);
    const QList<KXImportEDLController::Row> after = controller->rows();
    ASSERT_EQ(after.size(), alone.size());
    for (qsizetype i = 0; i < after.size(); ++i) {
        EXPECT_EQ(after[i].indicator, alone[i].indicator) << i;
        EXPECT_EQ(after[i].numberFoundClips, alone[i].numberFoundClips) << i;
    }
}

TEST_F(KXImportEDLPanelFixture, AListWithoutEventsOrTitleIsRefused)
{
    auto scripted = std::make_unique<KPScriptedPresenter>();
    KPScriptedPresenter* presenter = scripted.get();
    KPPresenter::install(std::move(scripted));
    presenter->answerAlert(QStringLiteral("Can't open EDL"), KPAlertFirstButtonReturn);
    controller = KXNIBController::create<KXImportEDLController>(selection);
    ASSERT_TRUE(controller);
    // Called directly because the open helper expects success. The text has neither a title nor an
    // event, so the controller shows the alert, returns false and keeps no rows.
    EXPECT_FALSE(controller->openEDLPanelForPath(edl("nothing to see\n")));
    EXPECT_FALSE(presenter->hasUnusedAnswers());
    EXPECT_TRUE(controller->rows().isEmpty());
}

} // namespace
