/*
 * Runs the MovieSlate XML import wizard end to end without real dialogs: a fixture builds clips,
 * bins and versions in a test library, writes small XML logs to a temporary folder, and queues the
 * dialog answers in a scripted presenter. Activating the matching step consumes those answers and
 * matches log entries to clips, and finishing the wizard writes the results into the model. User
 * defaults and the installed presenter are shared by the whole process, so they are reset around
 * the tests. An answer has to be queued before the call that opens its dialog.
 */
#include "app/ingest/KXMovieSlateXMLImport.h"
#include "app/wizards/KXWizardPanelController.h"
#include "datastore/KDManagedObjectContext.h"
#include "model/KXFolder.h"
#include "model/KXMediaBinInfo.h"
#include "model/KXTimecodeRange.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoResource.h"
#include "model/KXVideoVersion.h"
#include "model/tests/KXModelTestSupport.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/ui/KPPresenter.h"
#include "shared/library/KXSelectionController.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using Step = KXMovieSlateXMLMatchingVideoClipWizardStep;

struct KXMovieSlateImportFixture : ::testing::Test
{
    KXMovieSlateImportFixture()
    {
        // The raw pointer is taken before the move because install receives ownership, and the
        // tests still need to queue answers on the same object.
        auto scripted = std::make_unique<KPScriptedPresenter>();
        presenter = scripted.get();
        KPPresenter::install(std::move(scripted));
        KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
        // Clearing these keys makes the wizard start as if for the first time, so values left by
        // an earlier test cannot change which criteria apply.
        for (const QString& key : {Step::matchByTimecodeKey, Step::matchByFileNameKey, Step::matchByCreationDateKey,
                                   Step::matchDateSecondsKey, Step::dontWarnDuplicatesKey})
            defaults.removeObjectForKey(key);
    }
    ~KXMovieSlateImportFixture() override { KPPresenter::install(nullptr); }

    // Links folder and media bin info in both directions, since version() reaches the bin through
    // folder->mediaBinInfo(). The type matters to the transfer, which treats bins below an
    // imported clip lists root differently.
    KXFolderRef bin(const QString& name, qint64 type, const KXFolderRef& parent = nullptr)
    {
        auto folder = library.insert<KXFolder>(QStringLiteral("Folder"));
        folder->setName(name);
        folder->setFolderType(type);
        folder->setParent(parent);
        auto info = library.insert<KXMediaBinInfo>(QStringLiteral("MediaBinInfo"));
        info->setFolder(folder);
        folder->setMediaBinInfo(info);
        return folder;
    }
    // Points are frames counted from the clip's start, not timecodes, and the out point is
    // inclusive. Passing std::nullopt leaves a point unset.
    KXVideoVersionRef version(const KXVideoClipRef& clip, const KXFolderRef& folder, std::optional<qint64> in,
                              std::optional<qint64> out)
    {
        auto made = library.insert<KXVideoVersion>(QStringLiteral("VideoVersion"));
        made->setOwner(clip);
        made->setMediaBin(folder->mediaBinInfo());
        made->setInPoint(in);
        made->setOutPointInclusive(out);
        return made;
    }
    // Start and end are absolute timecode frames and both belong to the clip, so 1000 to 1100
    // covers 101 frames. Without a file name, the clip A001 gets the path CARD/A001.mov.
    KXVideoClipRef clip(const QString& name, qint64 start, qint64 end, const QString& file = {})
    {
        auto made = library.insert<KXVideoClip>(QStringLiteral("VideoClip"));
        made->setName(name);
        auto range = library.insert<KXTimecodeRange>(QStringLiteral("TimecodeRange"));
        range->setStartFrame(start);
        range->setEndFrameInclusive(end);
        made->setTimecodeRange(range);
        auto resource = library.insert<KXVideoResource>(QStringLiteral("VideoResource"));
        resource->setRelativePath(QStringLiteral("CARD/") + (file.isEmpty() ? name + QStringLiteral(".mov") : file));
        resource->setOwner(made);
        return made;
    }
    // The shots are inserted as raw markup, so callers must pass well-formed elements; an empty
    // string gives a valid document with no entries. The local QFile closes on return, which
    // flushes the text before the wizard reads it.
    QString writeLog(const QString& name, const QString& shots)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(("<?xml version=\"1.0\"?><movieSlate>" + shots + "</movieSlate>").toUtf8());
        return path;
    }
    std::shared_ptr<KXMovieSlateXMLImportWizard> wizard(const QList<KXResourceOwnerRef>& clips, const KXFolderRef& folder = {})
    {
        auto made = std::make_shared<KXMovieSlateXMLImportWizard>(selection);
        made->setMediaBinFolder(folder);
        EXPECT_TRUE(made->prepareWizardWithClips(clips));
        QCoreApplication::processEvents(); // the first start's defaults
        return made;
    }
    // The cast is unchecked and relies on the wizard's matching controller being a Step.
    static Step& stepOf(KXMovieSlateXMLImportWizard& wizard)
    {
        return static_cast<Step&>(*wizard.matchingWizardStepController());
    }
    // Queues the panel answer first, because becomeActive opens the chooser itself. This only
    // works while the step has no duplicates; otherwise it alerts instead and the queued paths
    // stay unused.
    void choose(Step& step, const QStringList& paths)
    {
        presenter->answerOpenPanel({KPModalResponseOK, paths});
        step.becomeActive();
    }
    KXLibraryFixture library;
    // Must stay declared after library, since members are initialized in declaration order and
    // this one uses library.context.
    std::shared_ptr<KXSelectionController> selection = std::make_shared<KXSelectionController>(library.context);
    KPScriptedPresenter* presenter = nullptr;
    QTemporaryDir dir;
};

TEST_F(KXMovieSlateImportFixture, ChooserOnEntryCriteriaAndEmptyFiles)
{
    const auto a = clip(QStringLiteral("A001"), 1000, 1100);
    const auto b = clip(QStringLiteral("B001"), 2000, 2100);
    auto made = wizard({a, b});
    Step& step = stepOf(*made);
    EXPECT_TRUE(KPUserDefaults::standardUserDefaults().boolForKey(Step::matchByTimecodeKey)); // set by the start
    EXPECT_EQ(step.matchDateTime(), QStringLiteral("30 seconds"));
    // The field shows the window the first start registered, as the label does.
    auto* seconds = step.view() ? step.view()->findChild<QDoubleSpinBox*>(Step::matchDateSecondsKey) : nullptr;
    ASSERT_TRUE(seconds);
    EXPECT_EQ(seconds->value(), 30.0);
    EXPECT_EQ(made->wizardTitleForStep(*made->wizardPanelController(), &step), QStringLiteral("Choose a MovieSlate XML"));

    // Entering the step opens the chooser; in frames at the start and at the inclusive end match.
    const QString log = writeLog(QStringLiteral("day1.xml"),
                                 QStringLiteral("<shot><timecodeInFrame>1000</timecodeInFrame><fileName>x</fileName></shot>"
                                                "<shot><timecodeInFrame>2100</timecodeInFrame></shot>"
                                                "<shot><timecodeInFrame>2101</timecodeInFrame></shot>"));
    // Frame 1000 is the first of A001 and 2100 the last of B001, while 2101 lies one past it. So
    // three entries are read but only two clips match.
    choose(step, {log});
    EXPECT_EQ(step.numberOfMatchingPlaceholders(), 2);
    EXPECT_EQ(step.fileStatusText(), QStringLiteral("day1.xml, 3 clips"));
    EXPECT_EQ(made->wizardSubTitleForStep(*made->wizardPanelController(), &step),
              QStringLiteral("Found 2 clips in MovieSlate XML that match"));
    EXPECT_TRUE(step.canProceedToNextStep());

    // All criteria off: nothing matches, after one coalesced rematch.
    KPUserDefaults::standardUserDefaults().setBool(false, Step::matchByTimecodeKey);
    // Changing a default only marks the step as stale; the rematch itself waits for the event
    // loop, so the counts are checked after processEvents.
    EXPECT_TRUE(step.needsRematch());
    QCoreApplication::processEvents();
    EXPECT_EQ(step.statusText(), QStringLiteral("Matching 0 of 2 clips, 2 have no match."));
    // Timecode matching is switched back on here, which the final count of two matches depends on.
    KPUserDefaults::standardUserDefaults().setBool(true, Step::matchByTimecodeKey);
    KPUserDefaults::standardUserDefaults().setDouble(120, Step::matchDateSecondsKey);
    QCoreApplication::processEvents();
    EXPECT_EQ(step.matchDateTime(), QStringLiteral("2 minutes"));
    EXPECT_EQ(seconds->value(), 120.0);

    // Coming back opens the chooser again; a file without entries alerts and keeps the entries.
    const QString empty = writeLog(QStringLiteral("empty.xml"), QString());
    presenter->answerAlert(QStringLiteral("No MovieSlate clips found"), KPAlertFirstButtonReturn);
    choose(step, {empty});
    // Shows that both the chooser and the alert really appeared, as each had one answer waiting.
    EXPECT_FALSE(presenter->hasUnusedAnswers());
    EXPECT_EQ(step.matchCandidates().size(), 3);
    EXPECT_EQ(step.numberOfMatchingPlaceholders(), 2);
}

TEST_F(KXMovieSlateImportFixture, DuplicateAlertWithItsSuppressionBox)
{
    // The earlier row's start lies in the later row's range.
    const auto a = clip(QStringLiteral("A001"), 1050, 1200);
    const auto b = clip(QStringLiteral("B001"), 1000, 1100);
    auto made = wizard({a, b});
    Step& step = stepOf(*made);
    // Frame 1060 lies in both 1050 to 1200 and 1000 to 1100, so one entry claims two clips and
    // both count as duplicates.
    choose(step,
           {writeLog(QStringLiteral("log.xml"), QStringLiteral("<shot><timecodeInFrame>1060</timecodeInFrame></shot>"))});
    ASSERT_EQ(step.numberOfDuplicatePlaceholders(), 2);
    EXPECT_FALSE(step.canProceedToNextStep());
    // Entering again with duplicates: the alert, not the chooser; its box stores the suppression.
    presenter->answerAlert(QStringLiteral("Some duplicate clips are detected"), KPAlertFirstButtonReturn,
                           [](QWidget* accessory) {
                               if (auto* box = qobject_cast<QCheckBox*>(accessory))
                                   box->setChecked(true);
                           });
    step.becomeActive();
    EXPECT_FALSE(presenter->hasUnusedAnswers());
    EXPECT_TRUE(KPUserDefaults::standardUserDefaults().boolForKey(Step::dontWarnDuplicatesKey));
    step.becomeActive(); // suppressed: neither alert nor chooser
}

TEST_F(KXMovieSlateImportFixture, TransferWritesPointsOnlyIntoTheImportBin)
{
    const KXFolderRef project = bin(QStringLiteral("Day 1"), KXFolderTypeMediaBin);
    const KXFolderRef sub = bin(QStringLiteral("Card A"), KXFolderTypeMediaBin, project);
    // This root sits inside the project, so "Cut 1" is a descendant of the import bin yet must be
    // skipped, whereas "Card A" must be written.
    const KXFolderRef lists = bin(QStringLiteral("Imported Clip Lists"), KXFolderTypeImportedClipListsRoot, project);
    const KXFolderRef cut = bin(QStringLiteral("Cut 1"), KXFolderTypeMediaBin, lists);
    const auto overwriteClip = clip(QStringLiteral("A001"), 1000, 1500);
    const auto inBin = version(overwriteClip, sub, 5, 6);
    const auto edited = version(overwriteClip, cut, 40, 80);
    const auto fillClip = clip(QStringLiteral("B001"), 3000, 3500);
    const auto partly = version(fillClip, project, 20, std::nullopt);
    overwriteClip->setComment(QStringLiteral("old"));
    // The first shot's out frame 9999 lies far beyond the clip's end at 1500, to exercise
    // clamping, and its empty comment must not add a blank paragraph to the joined text.
    const QString log = writeLog(
        QStringLiteral("log.xml"),
        QStringLiteral("<shot><timecodeInFrame>1100</timecodeInFrame><timecodeOutFrame>9999</timecodeOutFrame>"
                       "<comment></comment><comment>one</comment><comment>two</comment></shot>"
                       "<shot><timecodeInFrame>3050</timecodeInFrame><timecodeOutFrame>3400</timecodeOutFrame></shot>"));
    KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
    for (const char* key : {"movieSlateImportInOutPoints", "movieSlateImportComments"})
        defaults.setBool(true, QString::fromLatin1(key));

    // With 1, existing values are replaced: in becomes 1100 - 1000 = 100 over the old 5, and the
    // comment "old" disappears.
    defaults.setInteger(1, QStringLiteral("movieSlateImportBehavior"));
    auto overwrite = wizard({overwriteClip}, project);
    choose(stepOf(*overwrite), {log});
    overwrite->wizardDidFinish(*overwrite->wizardPanelController());
    EXPECT_EQ(inBin->inPoint(), 100);
    EXPECT_EQ(inBin->outPointInclusive(), 500); // end - start
    EXPECT_EQ(edited->inPoint(), 40);           // the editor's cut is kept
    EXPECT_EQ(edited->outPointInclusive(), 80);
    EXPECT_EQ(overwriteClip->comment(), QStringLiteral("one\n\ntwo"));

    // With 0, only unset values are filled: in stays 20 although the log would give 3050 - 3000 =
    // 50, and the missing out becomes 3400 - 3000 = 400.
    defaults.setInteger(0, QStringLiteral("movieSlateImportBehavior"));
    auto fill = wizard({fillClip}, project);
    choose(stepOf(*fill), {log});
    fill->wizardDidFinish(*fill->wizardPanelController());
    EXPECT_EQ(partly->inPoint(), 20);
    EXPECT_EQ(partly->outPointInclusive(), 400);
}

} // namespace
