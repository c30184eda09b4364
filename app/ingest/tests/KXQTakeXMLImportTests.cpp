/*
 * Checks how QTake XML logs are matched to library clips and how their metadata is transferred.
 * The fixture inserts clips into a test library and writes small logs to a temporary folder, then
 * builds a wizard that is prepared with the clips before it loads the logs. Tests read the
 * matching step's counts and status text, or finish the wizard and look at the changed clips. The
 * transfer options live in the user defaults, so they are set before a wizard finishes. One test
 * goes through the step's widgets instead, with a scripted presenter answering the open panel.
 */
#include "app/ingest/KXLogImportWizards.h"
#include "app/wizards/KXWizardPanelController.h"
#include "datastore/KDManagedObjectContext.h"
#include "model/KXTimecodeRange.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoResource.h"
#include "model/tests/KXModelTestSupport.h"
#include "platform/core/KPUndoManager.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/ui/KPPresenter.h"
#include "shared/library/KXSelectionController.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A clip can be matched only through the paths of its resources, so the clip names used here need
// not resemble the file names in the logs.
struct KXQTakeImportFixture : ::testing::Test
{
    KXVideoClipRef clip(const QString& name, const QStringList& paths)
    {
        auto made = library.insert<KXVideoClip>(QStringLiteral("VideoClip"));
        made->setName(name);
        // The range is needed by the transfer test, which reads the reel name through it.
        auto range = library.insert<KXTimecodeRange>(QStringLiteral("TimecodeRange"));
        made->setTimecodeRange(range);
        for (const QString& path : paths) {
            auto resource = library.insert<KXVideoResource>(QStringLiteral("VideoResource"));
            resource->setRelativePath(path);
            resource->setOwner(made);
        }
        return made;
    }
    // Wraps the entries in one export element and returns the path. The file is closed when the
    // function returns, so the wizard reads complete content.
    QString writeLog(const QString& name, const QString& clipsXML)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(("<?xml version=\"1.0\"?><export>" + clipsXML + "</export>").toUtf8());
        return path;
    }
    // Without groups the entry names a file but carries no metadata, which the overwrite test
    // relies on. Both values go into one arg() call, so a percent sign in the groups is not taken
    // for a placeholder.
    static QString entry(const QString& file, const QString& groups = {})
    {
        return QStringLiteral("<clip><fileData><filename>%1</filename></fileData>%2</clip>").arg(file, groups);
    }
    // Goes straight to loaded logs without the open panel. The step belongs to the wizard, so a
    // caller has to hold the returned pointer for as long as it uses the step.
    std::shared_ptr<KXQTakeXMLImportWizard> wizard(const QList<KXResourceOwnerRef>& clips, const QStringList& logs)
    {
        auto made = std::make_shared<KXQTakeXMLImportWizard>(selection);
        EXPECT_TRUE(made->prepareWizardWithClips(clips));
        auto* step = static_cast<KXQTakeXMLMatchingVideoClipWizardStep*>(made->matchingWizardStepController());
        // The files have to be set first, as loading takes no arguments and works from them.
        step->setFileURLs(logs);
        step->loadQTakeClips();
        return made;
    }
    // Switches on all five groups of data, so that only the behaviour differs between tests: 0
    // fills empty fields, 1 overwrites.
    static void setOptions(bool overwrite)
    {
        KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
        for (const char* key :
             {"qTakeImportClipData", "qTakeImportCameraData", "qTakeImportRating", "qTakeImportNotes", "qTakeImportLUT"})
            defaults.setBool(true, QString::fromLatin1(key));
        defaults.setInteger(overwrite ? 1 : 0, QStringLiteral("qTakeImportBehavior"));
    }
    // Declared first and therefore destroyed last, after the selection controller that uses its
    // context.
    KXLibraryFixture library;
    std::shared_ptr<KXSelectionController> selection = std::make_shared<KXSelectionController>(library.context);
    QTemporaryDir dir;
};

TEST_F(KXQTakeImportFixture, MatchesExactNamesAndFindsDuplicates)
{
    // This clip and the next have the same file name in different folders, so the single log entry
    // "C001.mov" fits both.
    const auto a = clip(QStringLiteral("A"), {QStringLiteral("CARD/A/C001.mov")});
    const auto b = clip(QStringLiteral("B"), {QStringLiteral("CARD/B/C001.mov")});
    const auto c = clip(QStringLiteral("C"), {QStringLiteral("CARD/C002.mov")});
    const auto d = clip(QStringLiteral("D"), {QStringLiteral("CARD/C003.mov")});
    const QString log = writeLog(QStringLiteral("day1.xml"), entry("C001.mov") + entry("C002.mov") + entry("c003.mov"));
    auto made = wizard({a, b, c, d}, {log});
    KXLogMatchingWizardStep* step = made->matchingWizardStepController();
    EXPECT_EQ(step->numberOfMatchingPlaceholders(), 3); // c003.mov differs in letter case
    // The two are A and B, which share one entry. C matches alone, and D not at all.
    EXPECT_EQ(step->numberOfDuplicatePlaceholders(), 2);
    EXPECT_EQ(step->statusText(),
              QStringLiteral("2 duplicate clips in selected folder. Refine matching options or choose a different folder."));
    // Duplicates block the step, unlike the multiple matches further down.
    EXPECT_FALSE(step->canProceedToNextStep());
    EXPECT_EQ(made->wizardSubTitleForStep(*made->wizardPanelController(), step),
              QStringLiteral("Found 3 entries in QTake XML for matching"));

    // Three files give the union; a clip matched from two files becomes a compound row.
    const QString second = writeLog(QStringLiteral("day2.xml"), entry("C002.mov"));
    const QString third = writeLog(QStringLiteral("day3.xml"), entry("C003.mov"));
    auto unique = wizard({c, d}, {log, second, third});
    KXLogMatchingWizardStep* uniqueStep = unique->matchingWizardStepController();
    // Three entries from the first log and one from each of the others. "C002.mov" occurs twice
    // and is counted twice.
    EXPECT_EQ(uniqueStep->matchCandidates().size(), 5);
    // D matches only the entry of the third log, since the first spells it "c003.mov". C is found
    // in the first and second logs and is the one with multiple matches.
    EXPECT_EQ(uniqueStep->statusText(), QStringLiteral("Matching 1 of 2 clips, 1 have multiple match."));
    EXPECT_TRUE(uniqueStep->canProceedToNextStep());
}

TEST_F(KXQTakeImportFixture, TransferInFillAndOverwriteModesIsOneUndoStep)
{
    const auto filled = clip(QStringLiteral("F"), {QStringLiteral("F001.mov")});
    // Take and lens are set beforehand to show that fill mode keeps them, while the fields left
    // empty take the log's values.
    filled->setTake(QStringLiteral("9"));
    filled->setLens(QStringLiteral("85 mm"));
    const auto bare = clip(QStringLiteral("B"), {QStringLiteral("B001.mov")});
    // Lens and f-stop are given values so that their clearing, and later their return by undo, can
    // be seen.
    bare->setLens(QStringLiteral("25 mm"));
    bare->setFStop(5.6);
    const QString groups =
        QStringLiteral("<clipData camera=\"A\" scene=\"12\" shot=\"3\" take=\"2\" roll=\"A001\" rating=\"4\"/>"
                       "<lutData name=\"Day\" apply=\"1\"/><cameraData fStop=\"2.8\" shutter=\"180\" lens=\"35\"/>"
                       "<noteData note1=\"first\" note2=\"\" note3=\"third\"/>");
    const QString log = writeLog(QStringLiteral("log.xml"), entry("F001.mov", groups) + entry("B001.mov"));
    // The program's contexts have no undo manager yet; the transfer groups its changes in one.
    library.context->setUndoManager(std::make_shared<KPUndoManager>());
    // Settles the inserts and edits made so far, so that they do not mix with the changes of the
    // transfer.
    library.context->processPendingChanges();

    setOptions(false);
    auto fill = wizard({filled}, {log});
    // Finishing the wizard is what carries out the transfer; loading and matching alone leave the
    // clip's metadata as it was.
    fill->wizardDidFinish(*fill->wizardPanelController());
    EXPECT_EQ(filled->scene(), QStringLiteral("12")); // empty scene written
    EXPECT_EQ(filled->take(), QStringLiteral("9"));   // filled take kept
    // The log's roll ends up as the reel name of the clip's timecode range, not on the clip
    // itself.
    EXPECT_EQ(filled->timecodeRange()->reelName(), QStringLiteral("A001"));
    EXPECT_EQ(filled->rating(), 4);
    EXPECT_EQ(filled->lookName(), QStringLiteral("Day"));
    EXPECT_EQ(filled->lookEnabled(), true);
    EXPECT_EQ(filled->fStop(), 2.8);
    // The log's lens "35" is passed over because the clip already had one.
    EXPECT_EQ(filled->lens(), QStringLiteral("85 mm"));
    // The empty second note is dropped before joining, so no blank line stands between the other
    // two.
    EXPECT_EQ(filled->comment(), QStringLiteral("first\nthird"));

    // Overwrite with an entry without camera data: f-stop and shutter cleared, the lens cleared
    // rather than "0 mm".
    setOptions(true);
    auto overwrite = wizard({bare}, {log});
    overwrite->wizardDidFinish(*overwrite->wizardPanelController());
    EXPECT_FALSE(bare->fStop().has_value());
    EXPECT_FALSE(bare->shutter().has_value());
    // Qt treats a null and an empty string as equal, so either form of a cleared lens passes.
    EXPECT_EQ(bare->lens(), QString());
    EXPECT_EQ(bare->comment(), QString());

    // The overwrite was one step of undo.
    KPUndoManager* undo = library.context->undoManager().get();
    ASSERT_TRUE(undo);
    ASSERT_TRUE(undo->canUndo());
    undo->undo();
    // A single undo has to bring back both lens and f-stop; separate steps would restore only one
    // of them.
    EXPECT_EQ(bare->lens(), QStringLiteral("25 mm"));
    EXPECT_EQ(bare->fStop(), 5.6);
    // The earlier fill transfer stays in place, which shows that the two transfers did not end up
    // in the same undo step.
    EXPECT_EQ(filled->scene(), QStringLiteral("12"));
}

// The step's own widgets: the choose button opens the panel (answered by the presenter), and
// the status box shows the text and colour.
TEST_F(KXQTakeImportFixture, ChooseButtonThroughThePresenter)
{
    EXPECT_TRUE(KPClassRegistry::shared().classExists(QStringLiteral("KXQTakeXMLImportWizard")));
    EXPECT_TRUE(KPClassRegistry::shared().classExists(QStringLiteral("KXMovieSlateXMLImportWizard")));
    auto scripted = std::make_unique<KPScriptedPresenter>();
    // Ownership moves to KPPresenter in the next line, so this plain pointer is kept for scripting
    // and reading calls. It must not be used after the presenter is replaced at the end.
    KPScriptedPresenter* presenter = scripted.get();
    KPPresenter::install(std::move(scripted));
    // Set before the click, because the panel is expected to open in this directory.
    KPUserDefaults::standardUserDefaults().setString(dir.path(), QStringLiteral("importQTakePath"));
    const auto a = clip(QStringLiteral("A"), {QStringLiteral("CARD/C001.mov")});
    const auto b = clip(QStringLiteral("B"), {QStringLiteral("CARD/C002.mov")});
    const QString log = writeLog(QStringLiteral("day1.xml"), entry("C001.mov"));
    auto made = std::make_shared<KXQTakeXMLImportWizard>(selection);
    ASSERT_TRUE(made->prepareWizardWithClips({a, b}));
    KXLogMatchingWizardStep* step = made->matchingWizardStepController();
    QWidget* view = step->view();
    ASSERT_TRUE(view);
    auto* label = view->findChild<QLabel*>(QStringLiteral("statusMessageLabel"));
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), QStringLiteral("No candidates to match."));
    // The answer has to be in place before the click, which opens the panel and takes the reply
    // within the same call.
    presenter->answerOpenPanel({KPModalResponseOK, {log}});
    view->findChild<QPushButton*>(QStringLiteral("chooseButton"))->click();
    // Taking the last call of an empty list is not allowed, so the test stops here if the button
    // opened nothing.
    ASSERT_FALSE(presenter->calls().isEmpty());
    const KPOpenPanelOptions options = presenter->calls().last().openOptions;
    EXPECT_EQ(options.title, QStringLiteral("Import QTake XML File"));
    EXPECT_TRUE(options.allowsMultipleSelection);
    EXPECT_EQ(options.allowedFileTypes, QStringList{QStringLiteral("xml")});
    EXPECT_EQ(options.directory, dir.path());
    // The log names only C001.mov, so A is matched and B is left without a match.
    EXPECT_EQ(label->text(), QStringLiteral("Matching 1 of 2 clips, 1 have no match."));
    // Comparing the rgba values leaves aside how each QColor stores its components.
    EXPECT_EQ(view->findChild<QWidget*>(QStringLiteral("statusMessageBox"))->palette().color(QPalette::Window).rgba(),
              KXMatchingWizardStepController::warningColor().rgba());
    // An unmatched clip gives a warning and does not block the step.
    EXPECT_TRUE(step->canProceedToNextStep());
    // Takes the scripted presenter out again, so that later tests do not run into its answers.
    KPPresenter::install(nullptr);
}

} // namespace
