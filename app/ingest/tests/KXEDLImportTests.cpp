/*
 * Runs the EDL import wizard from list files on disk to the clip versions it writes. A fixture
 * builds a library with one project and one camera roll, and its helpers make clips, write EDL
 * text and load it into the matching step. The tests then read the step's matches, status and log,
 * or finish the wizard and wait for its background operation. Matching options travel through the
 * shared user defaults, so a test has to set them before the events are loaded or matched again.
 * The frame numbers in the tests follow from timecode and rate: at 25 fps, 01:00:00:00 is frame
 * 90000.
 */
#include "app/ingest/KXEDLImport.h"
#include "app/wizards/KXWizardPanelController.h"
#include "datastore/KDManagedObjectContext.h"
#include "datastore/KDModelManager.h"
#include "jobs/common/KXJobsModelAccess.h"
#include "model/KXFolder.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXMediaBinInfo.h"
#include "model/KXTimecodeRange.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoResource.h"
#include "model/KXVideoVersion.h"
#include "model/tests/KXFixedFolders.h"
#include "model/tests/KXModelTestSupport.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/ui/KPPresenter.h"
#include "shared/library/KXSelectionController.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using EDLStep = KXEDLMatchingVideoClipWizardStep;

// Besides its own library the fixture changes process-wide state: the model manager, the presenter
// and the user defaults. The destructor resets the model manager, the presenter and the matching
// options, so the next test starts from a known state.
struct KXEDLImportFixture : ::testing::Test
{
    KXEDLImportFixture()
    {
        KDManagedObjectContext* c = library.context.get();
        kxInsertFixedFolders(c);
        project = XMManagedObjectContext::insertNewProjectWithName(c, QStringLiteral("P"));
        roll = XMManagedObjectContext::insertNewCameraRollWithParent(c, project->cameraRollFolder(), QStringLiteral("R"));
        selection->setCurrentProject(project);
        selection->setCurrentFolder(roll);
        KXJobsModelAccess::setModelManager(library.manager.get());
        // Timecode and reel on, clip name off, and out points exclusive: the starting point that
        // tests rely on when they set no options themselves.
        setDefaults(true, false, true);
        KPUserDefaults::standardUserDefaults().setBool(false, EDLStep::inOutPointInclusiveKey);
    }
    ~KXEDLImportFixture() override
    {
        // The destructor body runs before the members are destroyed, so the shared pointer to the
        // manager is cleared while the library still exists.
        KXJobsModelAccess::setModelManager(nullptr);
        KPPresenter::install(nullptr);
        KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
        for (const QString& key : {EDLStep::matchByTimecodeKey, EDLStep::matchByClipNameKey, EDLStep::matchByReelNameKey,
                                   EDLStep::inOutPointInclusiveKey, EDLStep::fpsIndexKey})
            defaults.removeObjectForKey(key);
    }
    static void setDefaults(bool timecode, bool name, bool reel)
    {
        KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
        defaults.setBool(timecode, EDLStep::matchByTimecodeKey);
        defaults.setBool(name, EDLStep::matchByClipNameKey);
        defaults.setBool(reel, EDLStep::matchByReelNameKey);
    }
    // A clip of the roll with its range, reel, file and (unless told) its original version.
    KXVideoClipRef clip(const QString& name, qint64 start, qint64 frames, const QString& reel, bool original = true)
    {
        KDManagedObjectContext* c = library.context.get();
        auto made = library.insert<KXVideoClip>(QStringLiteral("VideoClip"));
        made->setName(name);
        auto range = library.insert<KXTimecodeRange>(QStringLiteral("TimecodeRange"));
        range->setStartFrame(start);
        // The end is inclusive: 500 frames from 90000 end at 90499.
        range->setEndFrameInclusive(start + frames - 1);
        range->setReelName(reel);
        made->setTimecodeRange(range);
        auto resource = library.insert<KXVideoResource>(QStringLiteral("VideoResource"));
        resource->setRelativePath(QStringLiteral("CARD/") + name + QStringLiteral(".MOV"));
        resource->setOwner(made);
        // A clip made without this version can still be matched, but finishing the wizard has
        // nothing to make a list entry from.
        if (original)
            XMManagedObjectContext::insertNewVersionWithResourceOwner(c, made, roll->mediaBinInfo());
        return made;
    }
    // Writes the list into the fixture's temporary folder and returns its path. The name matters,
    // because it reappears in the log, the captions and the name of the finished bin. The file is
    // flushed and closed when the local QFile goes out of scope, before a caller reads it.
    QString edl(const QString& name, const QString& body)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(body.toUtf8());
        return path;
    }
    // One event line in EDL form, with the number padded to three digits, so 1 becomes the
    // identifier 001. The given in and out are the source timecodes; the record timecodes are
    // fixed. A clip name adds a comment line below the event.
    static QString event(int number, const char* reel, const char* in, const char* out, const char* name = nullptr,
                         const char* channel = "V")
    {
        QString line = QStringLiteral("%1  %2 %3     C        %4 %5 00:00:00:00 00:00:01:00\n")
                           .arg(number, 3, 10, QLatin1Char('0'))
                           .arg(QString::fromLatin1(reel), QString::fromLatin1(channel), QString::fromLatin1(in),
                                QString::fromLatin1(out));
        if (name)
            line += QStringLiteral("* FROM CLIP NAME: %1\n").arg(QString::fromLatin1(name));
        return line;
    }
    // Gives the step its files and loads them directly, so no file chooser has to be answered.
    // Options must be in the user defaults before this call.
    std::shared_ptr<KXEDLImportWizard> wizard(const QList<KXVideoClipRef>& clips, const QStringList& files)
    {
        auto made = std::make_shared<KXEDLImportWizard>(selection);
        QList<KXResourceOwnerRef> owners(clips.cbegin(), clips.cend());
        EXPECT_TRUE(made->prepareWizardWithClips(owners));
        EDLStep* step = made->matchingWizardStepController();
        step->setFileURLs(files);
        step->loadEDLEvents();
        return made;
    }
    // Per candidate in order, the names of the clips it is matched to.
    static QStringList matchedClips(EDLStep& step)
    {
        // The step keeps its matches by clip, so they are turned round here. Events are keyed by
        // object and not by identifier, because two lists can both hold an event 001.
        QMap<const KPObject*, QStringList> byEvent;
        for (const KXMatchingPlaceholderRef& row : step.matchingPlaceholders()) {
            QList<QVariant> matched;
            // A row without children carries its match itself; otherwise each child carries one.
            if (row->isLeaf())
                matched.append(row->matchedObject());
            for (const XBPlaceholderRef& child : row->children())
                matched.append(std::static_pointer_cast<KXMatchingPlaceholder>(child)->matchedObject());
            for (const QVariant& value : matched)
                if (const auto event = kpObjectFromValue(value))
                    byEvent[event.get()].append(row->resourceOwner()->name());
        }
        QStringList out;
        // Going through the candidates keeps their order and gives an unmatched event an empty
        // string. Sorting makes the result independent of row order: an event matched to B and A
        // reads "A+B".
        for (const QVariant& value : step.matchCandidates()) {
            QStringList names = byEvent.value(kpObjectFromValue(value).get());
            names.sort();
            out.append(names.join(QLatin1Char('+')));
        }
        return out;
    }
    // The main loop turns meanwhile: the background save is merged on the main thread.
    static void runUntilFinished(KPOperation& operation)
    {
        QElapsedTimer timer;
        timer.start();
        while (!operation.isFinished() && timer.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // A failing ASSERT leaves this helper but not the calling test, which goes on to its own
        // checks.
        ASSERT_TRUE(operation.isFinished());
        // One more turn delivers events that were posted just as the operation finished.
        QCoreApplication::processEvents();
    }
    KXFolderRef versionBin(const KXVersionRef& version) const
    {
        return version && version->mediaBin() ? version->mediaBin()->folder() : nullptr;
    }

    // Declared first because the selection below is built from its context; members are
    // initialised in this order and destroyed in reverse.
    KXLibraryFixture library;
    std::shared_ptr<KXSelectionController> selection = std::make_shared<KXSelectionController>(library.context);
    KXFolderRef project, roll;
    QTemporaryDir dir;
};

TEST_F(KXEDLImportFixture, MatchingRules)
{
    // 25 fps: A from 01:00:00:00 for 20 s (90000 to 90499), B from 01:00:20:00 without a reel, C
    // from 02:00:00:00 on reel B001.
    const auto a = clip(QStringLiteral("A001C003"), 90000, 500, QStringLiteral("A001"));
    const auto b = clip(QStringLiteral("GOPR0001"), 90500, 500, QString());
    const auto c = clip(QStringLiteral("B001C001"), 180000, 500, QStringLiteral("B001"));
    // At 25 fps the first event runs from 90000 up to but not including 90500, so its last frame
    // is A's last, 90499. The second ends on 90500 and falls outside. Event 7 points at different
    // clips on purpose: its timecode (from 90125) and name fit A, while its reel fits C.
    const QString body = QStringLiteral("TITLE: rules\n*FCM: DIGITAL TV 25.00\n") +
                         event(1, "A001", "01:00:00:00", "01:00:20:00", "a001c003.mxf") + // in = start, last frame = end
                         event(2, "A001", "01:00:00:00", "01:00:20:01") +                 // one past the end
                         event(3, "a001", "01:00:05:00", "01:00:06:00") +                 // reel in lower case
                         event(4, "GOPR", "01:00:21:00", "01:00:22:00", "GOPR0001.MP4") + // B has no reel
                         event(5, "A001", "01:00:04:14", "01:00:04:14") +                 // zero length
                         event(6, "A001", "01:00:0x:00", "01:00:06:00") +                 // unreadable
                         event(7, "B001", "01:00:05:00", "01:00:06:00", "A001C003.MOV");
    const QString path = edl(QStringLiteral("rules.edl"), body);
    // Active rules must hold together: under the defaults event 7 matches nothing, since A has the
    // wrong reel and C the wrong timecode. The reel-only row also shows that an event without a
    // usable range, of zero length or unreadable, stays unmatched even when timecode is not
    // compared.
    struct Case
    {
        const char* what;
        bool timecode, name, reel, inclusive;
        QStringList matched;
    } cases[] = {
        {"defaults", true, false, true, false, {"A001C003", "", "A001C003", "", "", "", ""}},
        // Out points taken as inclusive: the last event ends past A, the zero-length one lasts a frame.
        {"out inclusive as written", true, false, true, true, {"", "", "A001C003", "", "A001C003", "", ""}},
        {"timecode only", true, false, false, false, {"A001C003", "", "A001C003", "GOPR0001", "", "", "A001C003"}},
        // Names without extension and case; reel and timecode off.
        {"name only", false, true, false, false, {"A001C003", "", "", "GOPR0001", "", "", "A001C003"}},
        {"reel only", false, false, true, false, {"A001C003", "A001C003", "A001C003", "", "", "", "B001C001"}},
        {"nothing", false, false, false, false, {"", "", "", "", "", "", ""}},
    };
    for (const Case& c_ : cases) {
        setDefaults(c_.timecode, c_.name, c_.reel);
        KPUserDefaults::standardUserDefaults().setBool(c_.inclusive, EDLStep::inOutPointInclusiveKey);
        // A new wizard for each case, so no matches carry over from the options before.
        auto made = wizard({a, b, c}, {path});
        EDLStep& step = *made->matchingWizardStepController();
        // Unreadable and zero-length events still count as candidates; the names below are
        // compared by position and need all seven.
        ASSERT_EQ(step.matchCandidates().size(), 7) << c_.what;
        EXPECT_EQ(matchedClips(step), c_.matched) << c_.what;
    }
}

TEST_F(KXEDLImportFixture, EachListAtItsOwnRate)
{
    // 24 fps 01:00:00:00 is frame 86400, 25 fps frame 90000; 29.97 drop 01:00:00;00 is 107892.
    const auto at24 = clip(QStringLiteral("C24"), 86400, 100, QStringLiteral("R"));
    const auto at25 = clip(QStringLiteral("C25"), 90000, 100, QStringLiteral("R"));
    const auto at29 = clip(QStringLiteral("C29"), 107892, 100, QStringLiteral("R"));
    // The same text goes into every list and the three clips share a reel, so the frame number
    // worked out from the rate decides the match.
    const QString cut = event(1, "R", "01:00:00:00", "01:00:01:00");
    const QString one = edl(QStringLiteral("one.edl"), QStringLiteral("*FCM: DIGITAL TV 25.00\n") + cut);
    const QString two = edl(QStringLiteral("two.edl"), QStringLiteral("*FCM: DIGITAL TV 25.00\n") + cut);
    const QString film = edl(QStringLiteral("film.edl"), QStringLiteral("*FCM: DIGITAL TV 24\n") + cut);
    const QString none = edl(QStringLiteral("none.edl"), cut);
    auto made = wizard({at24, at25, at29}, {one, two, film});
    EDLStep& step = *made->matchingWizardStepController();
    // Lists that state different rates ask for a custom one, yet each is still matched at the rate
    // it states: film.edl finds C24 while the other two find C25.
    EXPECT_TRUE(step.edlNeedsCustomFps());
    EXPECT_EQ(matchedClips(step), (QStringList{"C25", "C25", "C24"}));
    EXPECT_EQ(step.fileStatusText(), QStringLiteral("3 EDL files, 3 events"));

    auto same = wizard({at24, at25, at29}, {one, two});
    EXPECT_FALSE(same->matchingWizardStepController()->edlNeedsCustomFps());

    // The list without a rate takes the chosen one, which the checks below show to be 29.97 drop.
    // Drop frame skips two numbers in 54 of the 60 minutes, so one hour is 108000 - 108 = 107892,
    // the start of C29.
    KPUserDefaults::standardUserDefaults().setInteger(9, EDLStep::fpsIndexKey);
    auto unstated = wizard({at24, at25, at29}, {none});
    EXPECT_TRUE(unstated->matchingWizardStepController()->edlNeedsCustomFps());
    EXPECT_EQ(matchedClips(*unstated->matchingWizardStepController()), QStringList{"C29"});
    EXPECT_DOUBLE_EQ(unstated->matchingWizardStepController()->customEDLFps(), 29.97);
    EXPECT_TRUE(unstated->matchingWizardStepController()->customEDLDrop());
}

TEST_F(KXEDLImportFixture, DuplicatesByTheirDirection)
{
    const auto a = clip(QStringLiteral("A"), 90000, 500, QStringLiteral("A001"));
    const auto b = clip(QStringLiteral("B"), 90100, 500, QStringLiteral("A001"));
    const auto noReel = clip(QStringLiteral("N"), 90100, 500, QString());
    // Rows in the order b, a: the later row's clip (a) holds the earlier one's start (b).
    auto made = wizard({b, a, noReel}, {edl(QStringLiteral("d.edl"), QStringLiteral("*FCM: DIGITAL TV 25.00\n") +
                                                                         event(1, "A001", "01:00:05:00", "01:00:06:00"))});
    EDLStep& step = *made->matchingWizardStepController();
    // The relation has a direction: A's range holds B's start 90100, but B's range does not hold
    // A's start 90000. The clip without a reel starts inside A as well and is still no duplicate,
    // because the reel rule is on.
    EXPECT_TRUE(step.resourceOwnerIsDuplicateToResourceOwner(a, b));
    EXPECT_FALSE(step.resourceOwnerIsDuplicateToResourceOwner(b, a));
    EXPECT_FALSE(step.resourceOwnerIsDuplicateToResourceOwner(a, noReel));
    // Both are listed and stay selectable; the status says so.
    EXPECT_EQ(step.numberOfDuplicatePlaceholders(), 2);
    EXPECT_TRUE(step.canProceedToNextStep());
    EXPECT_EQ(step.statusText(), QStringLiteral("2 clips are referenced by the same EDL event(s). You should refine "
                                                "matching options or choose a different library folder."));
}

TEST_F(KXEDLImportFixture, StatusAndLog)
{
    auto scripted = std::make_unique<KPScriptedPresenter>();
    // Kept as a plain pointer because install takes the ownership; it stays usable until another
    // presenter is installed.
    KPScriptedPresenter* presenter = scripted.get();
    KPPresenter::install(std::move(scripted));
    const auto a = clip(QStringLiteral("A"), 90000, 500, QStringLiteral("A001"));
    const QString path =
        edl(QStringLiteral("cut.edl"),
            QStringLiteral("TITLE: cut\n*FCM: DIGITAL TV 25.00\n") + event(1, "A001", "01:00:01:00", "01:00:02:00") +
                event(2, "A001", "01:00:03:00", "01:00:04:00") + event(3, "A001", "03:00:00:00", "03:00:01:00") +
                event(4, "A001", "01:00:0x:00", "01:00:01:00") + event(5, "A001", "01:00:01:00", "01:00:02:00", nullptr, "A"));
    // Built without the helper, so that the title, status and log can be checked before a file has
    // been chosen.
    auto made = std::make_shared<KXEDLImportWizard>(selection);
    ASSERT_TRUE(made->prepareWizardWithClips({a}));
    EDLStep& step = *made->matchingWizardStepController();
    KXWizardPanelController& panel = *made->wizardPanelController();
    EXPECT_EQ(made->wizardTitleForStep(panel, &step), QStringLiteral("Choose an EDL file"));
    EXPECT_EQ(step.statusText(), QStringLiteral("No EDL events to match."));
    EXPECT_EQ(step.detailedLogText(), QString());
    // Activating the step opens the chooser.
    presenter->answerOpenPanel({KPModalResponseOK, {path}});
    step.becomeActive();
    ASSERT_FALSE(presenter->calls().isEmpty());
    const KPOpenPanelOptions options = presenter->calls().last().openOptions;
    EXPECT_EQ(options.title, QStringLiteral("Import EDL File"));
    EXPECT_EQ(options.allowedFileTypes, QStringList{QStringLiteral("edl")});
    EXPECT_TRUE(options.allowsMultipleSelection);
    // The chosen file's folder is remembered, not the file itself.
    EXPECT_EQ(KPUserDefaults::standardUserDefaults().stringForKey(EDLStep::importPathKey), dir.path());
    EXPECT_EQ(made->wizardTitleForStep(panel, &step), QStringLiteral("Review matching EDL events"));
    EXPECT_EQ(made->wizardSubTitleForStep(panel, &step), QStringLiteral("Found 1 events in EDL that match"));
    // The audio-only event is not counted; the unreadable one is unmatched and named.
    EXPECT_EQ(step.statusText(),
              QStringLiteral("Found matching clips for 2 of 4 EDL events, for 2 no clip could be found."));
    // The warning colour stands for a partial result: events 1 and 2 lie within A, event 3 is
    // hours later and event 4 cannot be read.
    EXPECT_EQ(step.statusColor().rgba(), KXMatchingWizardStepController::warningColor().rgba());
    EXPECT_FALSE(step.matchingLogButton()->isHidden());
    const QString log = step.detailedLogText();
    EXPECT_TRUE(log.startsWith(
        QStringLiteral("\n* EDL Events:\n  Found matching clips for 2 of 4 events from \"cut.edl\" in \"R\".\n")))
        << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("  For the following 2 event(s) no matching clip could be found:\n"
                                            "    cut.edl - 003\n    cut.edl - 004 (unreadable timecode)\n")))
        << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("  1 of 1 clips from \"R\" are referenced by events from \"cut.edl\"\n")));
    EXPECT_TRUE(log.endsWith(QStringLiteral("  - Project bin: P\n  - Library bin: R\n  - Match by: Timecode, Reel Name")))
        << log.toStdString();
    // All rules off: nothing matches, the error colour, the summary names no rule.
    setDefaults(false, false, false);
    // Matches the loaded events again with the options just changed, without reading the file a
    // second time.
    step.rematch();
    EXPECT_EQ(step.statusColor().rgba(), KXMatchingWizardStepController::errorColor().rgba());
    EXPECT_TRUE(step.detailedLogText().endsWith(QStringLiteral("  - Match by: ")));
    EXPECT_FALSE(step.canProceedToNextStep());
    // A list without events: the alert, and the earlier candidates stay.
    presenter->answerAlert(QStringLiteral("No EDL events found"), 0);
    // Setting the files does not load them; the alert comes from the load that follows.
    step.setFileURLs({edl(QStringLiteral("empty.edl"), QStringLiteral("TITLE: empty\n"))});
    step.loadEDLEvents();
    EXPECT_EQ(presenter->calls().last().kind, QStringLiteral("alert"));
    EXPECT_EQ(presenter->calls().last().alert.informativeText,
              QStringLiteral("No EDL events were found in the chosen file.\nPlease choose a different file."));
    // Four of the five events written, because the audio-only one never became a candidate.
    EXPECT_EQ(step.matchCandidates().size(), 4);
}

TEST_F(KXEDLImportFixture, FinishingMakesTheClipListInTheBackground)
{
    // Two clips on event 001 (the later row wins), A on two events, one event before A's start
    // (matched by reel only: in point 0) and one running past its end (out point L), a clip
    // without an original version.
    const auto a = clip(QStringLiteral("A"), 90000, 500, QStringLiteral("A001"));
    const auto twin = clip(QStringLiteral("B"), 90000, 500, QStringLiteral("A001"));
    const auto orphan = clip(QStringLiteral("C"), 180000, 500, QStringLiteral("C001"), false);
    // With timecode off, events that reach beyond A's range are matched too, which is what brings
    // up the clamped in and out points.
    setDefaults(false, false, true);
    const QString first =
        edl(QStringLiteral("First.edl"),
            QStringLiteral("*FCM: DIGITAL TV 25.00\n") + event(1, "A001", "01:00:10:00", "01:00:12:00") +
                event(2, "A001", "00:59:59:00", "01:00:01:00") + event(3, "C001", "02:00:01:00", "02:00:02:00"));
    const QString second = edl(QStringLiteral("Second.edl"),
                               QStringLiteral("*FCM: DIGITAL TV 25.00\n") + event(7, "A001", "01:00:19:00", "01:00:25:00"));
    // The order of the files matters: the new bin is named after them, "First, Second".
    auto made = wizard({a, twin, orphan}, {first, second});
    EDLStep& step = *made->matchingWizardStepController();
    // Both clips keep event 001 (the row listed last, B, wins); B's rows of 002 and 007 are
    // unticked, so that A makes those.
    for (const KXMatchingPlaceholderRef& row : step.matchingPlaceholders())
        for (const XBPlaceholderRef& child : row->children()) {
            const auto matching = std::static_pointer_cast<KXMatchingPlaceholder>(child);
            const auto event = kpObjectFromValue<KIDEDLEvent>(matching->matchedObject());
            // Unticking takes a single clip and event pair out of the import and leaves the clip's
            // other matches in place.
            if (row->resourceOwner() == twin && event->identifier() != QStringLiteral("001"))
                child->setEnabled(0);
        }
    // Compared again after the operation, to show that a context opened for the background work is
    // gone.
    const auto contextsBefore = library.manager->managedObjectContexts().size();
    // Started before the wizard finishes, as the missing version is reported while the operation
    // runs.
    auto log = std::make_shared<KXCollectingAppender>();
    log->start();
    made->wizardDidFinish(*made->wizardPanelController());
    ASSERT_TRUE(made->lastOperation());
    runUntilFinished(*made->lastOperation());
    log->stop();
    // A clip without an original version is logged and skipped; it does not fail the import of the
    // others.
    EXPECT_FALSE(made->lastOperation()->isFailed()) << made->lastOperation()->error().localizedFailureReason().toStdString();
    EXPECT_TRUE(log->containsMessage(QStringLiteral("Could not find original VideoVersion for VideoClip: C")));
    EXPECT_EQ(library.manager->managedObjectContexts().size(), contextsBefore);
    // The folders below are read through the main context, which shows them once the background
    // save is merged.
    library.manager->waitUntilMerged();

    const QList<KXFolderRef> lists = project->subFoldersOfFolderType(KXFolderTypeImportedClipListsRoot);
    ASSERT_EQ(lists.size(), 1);
    EXPECT_EQ(lists[0]->name(), QStringLiteral("Imported Clip Lists"));
    EXPECT_EQ(lists[0]->sortIndex(), 1200000);
    EXPECT_EQ(lists[0]->parent(), project);
    ASSERT_EQ(lists[0]->children().size(), 1);
    const KXFolderRef bin = lists[0]->children().first();
    EXPECT_EQ(bin->name(), QStringLiteral("First, Second"));
    EXPECT_EQ(bin->folderType(), KXFolderTypeMediaBin);
    // Keyed by caption, so the order of the versions does not matter. A missing in or out point
    // becomes -1, which no expected value uses.
    QMap<QString, std::tuple<QString, qint64, qint64>> versions;
    for (const KXVersionRef& version : bin->mediaBinInfo()->versions()) {
        const auto video = std::dynamic_pointer_cast<KXVideoVersion>(version);
        ASSERT_TRUE(video);
        versions.insert(video->caption(),
                        {video->videoClip()->name(), video->inPoint().value_or(-1), video->outPointInclusive().value_or(-1)});
    }
    // Points count from the clip's start at 90000. Event 001 starts at 90250 and ends before
    // 90300, giving 250 to 299. Event 002 starts at 89975, so its in point is raised to 0, and its
    // last frame 90024 gives 24. Event 007 would end at 624 and is cut to the clip's last frame,
    // 499.
    const QMap<QString, std::tuple<QString, qint64, qint64>> expected = {
        {QStringLiteral("From EDL: First - 001"), {QStringLiteral("B"), 250, 299}},
        {QStringLiteral("From EDL: First - 002"), {QStringLiteral("A"), 0, 24}},
        {QStringLiteral("From EDL: Second - 007"), {QStringLiteral("A"), 475, 499}},
    };
    EXPECT_EQ(versions, expected);

    // A second import reuses the folder.
    selection->setCurrentFolder(roll);
    auto again = wizard({a}, {second});
    again->wizardDidFinish(*again->wizardPanelController());
    ASSERT_TRUE(again->lastOperation());
    runUntilFinished(*again->lastOperation());
    EXPECT_EQ(project->subFoldersOfFolderType(KXFolderTypeImportedClipListsRoot).size(), 1);
    // Still one root folder, now with a second bin beside the first.
    EXPECT_EQ(lists[0]->children().size(), 2);
}

TEST_F(KXEDLImportFixture, CancelAtALargeFolderWritesNothing)
{
    // Enough clips to bring up the question about a large folder. The ranges follow one another
    // without overlap: clip 1 starts at 90500.
    for (int i = 0; i < 1001; ++i)
        clip(QStringLiteral("C%1").arg(i), 90000 + 500 * i, 500, QStringLiteral("A001"));
    auto scripted = std::make_unique<KPScriptedPresenter>();
    KPScriptedPresenter* presenter = scripted.get();
    KPPresenter::install(std::move(scripted));
    // The first button is the one that cancels here, as prepareWizard then returns false.
    presenter->answerAlert(QStringLiteral("Selected folder is quite large"), KPAlertFirstButtonReturn);
    // The inserts above may already have left unsaved changes, so the state is compared with this
    // value and not with false.
    const bool changes = library.context->hasChanges();
    auto made = std::make_shared<KXEDLImportWizard>(selection);
    // Called without clips, so the wizard works from the selected folder, the roll.
    EXPECT_FALSE(made->prepareWizard());
    EXPECT_FALSE(made->wizardPanelController());
    EXPECT_EQ(library.context->hasChanges(), changes);
    EXPECT_TRUE(project->subFoldersOfFolderType(KXFolderTypeImportedClipListsRoot).isEmpty());
    // The wizard can also be found by its class name, which needs its registration to be linked
    // in.
    EXPECT_TRUE(KPClassRegistry::shared().classExists(QStringLiteral("KXEDLImportWizard")));
}

} // namespace
