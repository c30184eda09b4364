/*
 * Checks the browser's main actions from the rows they list to the commands, wizard starts and
 * ejects that a click causes, and the button bar that is switched on and off with the selection. A
 * table controller is given an action's key, its array controller then holds that action's rows,
 * and clicks go through the controller or straight to the action. The fixture puts a test library
 * and its controllers in place of the shared services, so selecting a folder there changes what
 * the actions see. Process-wide hooks are put back after use, since later tests share them.
 */
#include "app/browser/KXMainActionIcons.h"
#include "app/browser/KXMainActionIngest.h"
#include "app/browser/KXMainActionOffload.h"
#include "app/browser/KXMainActionServices.h"
#include "app/browser/KXMainActionsButtonBarEnabler.h"
#include "app/browser/KXVolumesController.h"
#include "app/browser/tests/KXVolumesTestLibrary.h"
#include "datastore/KDManagedObjectContext.h"
#include "logging/KLUsageLogger.h"
#include "model/KXFolder.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXVolume.h"
#include "platform/core/KPBundle.h"
#include "platform/core/KPFolders.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/core/tests/main/KorvaneTestWait.h"
#include "platform/desktop/KPWorkspaceVolumes.h"
#include "platform/ui/KPApplication.h"
#include "platform/ui/KPArrayController.h"
#include "shared/library/KXSelectionController.h"
#include "shared/library/KXVolumeController.h"
#include "shared/library/ui/KXVolumeControllerUI.h"
#include "shared/shell/KXMainActionsTableView.h"
#include "shared/shell/KXMainActionsTableViewController.h"

#include <QDir>
#include <QPushButton>
#include <mutex>
#include <gtest/gtest.h>

namespace {

// Records the commands that reach the end of the responder chain, with the action that sent them.
struct KXRecordingCommands
{
    // Only the selectors passed in are handled. The handlers capture this object's address, so it
    // has to stay where it was built for as long as it is installed.
    explicit KXRecordingCommands(const QStringList& selectors)
    {
        for (const QString& selector : selectors)
            responder.setActionHandler(selector, [this, selector](QObject* sender) {
                received.append({selector, KXMainAction::actionOfSender(sender)});
            });
        // The earlier responder is kept so that the destructor can put it back before the
        // responder member is destroyed, leaving the application with no pointer to it.
        previous = KPApplication::shared().nextResponder();
        KPApplication::shared().setNextResponder(&responder);
    }
    ~KXRecordingCommands() { KPApplication::shared().setNextResponder(previous); }
    struct Command
    {
        QString selector;
        KXMainAction* sender;
    };
    KPResponder responder;
    KPResponder* previous = nullptr;
    QList<Command> received;
};

// The usage counter of a feature as the defaults file holds it.
qint64 kxStoredUsageCount(const QString& feature)
{
    // A second defaults object is opened on the same path, so the count comes from what was
    // written out and not from values held by the shared object. A feature without an entry counts
    // as 0.
    KPUserDefaults file(KPUserDefaults::standardUserDefaults().filePath());
    return file.dictionaryForKey(QStringLiteral("AnonymousUsageInfo"))
        .value(KLUsageLogger::fullUsageKey(KPBundle::mainBundle().bundleIdentifier(), feature))
        .toLongLong();
}

QStringList kxRowLabels(const QVariantList& rows)
{
    QStringList labels;
    // Labels are read by key because rows can be menu items or volumes, which share the key but
    // not a class.
    for (const QVariant& row : rows)
        labels.append(kpObjectFromValue(row)->valueForKey(QStringLiteral("label")).toString());
    return labels;
}

// The library and the controllers the actions reach, in place of the shared ones.
struct KXMainActionsTest : public ::testing::Test
{
    // The library is declared first, so it exists before the two controllers that are built from
    // its context and selection.
    KXMainActionsTest()
        : volumeController(library.library.context),
          volumes(std::make_shared<KXVolumesController>(library.library.context, library.selection))
    {
        volumes->initSingleton();
        KXMainActionServices::Overrides overrides;
        overrides.selectionController = library.selection;
        overrides.volumeController = &volumeController;
        overrides.volumesController = volumes.get();
        // The factory makes a new wizard on each call, so the paths are gathered in the fixture's
        // list and outlive the single wizards.
        overrides.offloadWizardFactory = [this] { return std::make_shared<FakeWizard>(wizardPaths); };
        previous = KXMainActionServices::setOverrides(overrides);
    }
    // Runs before the members are destroyed, so the services stop pointing at the fixture's
    // controllers while these still exist.
    ~KXMainActionsTest() override { KXMainActionServices::setOverrides(previous); }

    struct FakeWizard : KXOffloadWizardStarting
    {
        explicit FakeWizard(QStringList& paths) : paths(paths) {}
        // Notes the path and opens nothing, which lets a test compare the wizard starts in order.
        void startWizardWithFilePath(const QString& path) override { paths.append(path); }
        QStringList& paths;
    };

    KXVolumesTestLibrary library;
    KXVolumeController volumeController;
    std::shared_ptr<KXVolumesController> volumes;
    QStringList wizardPaths;
    KXMainActionServices::Overrides previous;
};

} // namespace

TEST(KXBrowserMainActions, TheTableFindsTheSixActionsByKey)
{
    KXMainActionsTableViewController controller;
    const QMap<QString, std::shared_ptr<KXMainAction>> actions = controller.actions();
    // QMap returns its keys in ascending order, so this list has to stay alphabetical.
    const QStringList expected{QStringLiteral("export"), QStringLiteral("file"),    QStringLiteral("import"),
                               QStringLiteral("ingest"), QStringLiteral("offload"), QStringLiteral("transfer")};
    ASSERT_EQ(actions.keys(), expected);
    for (const QString& key : expected) {
        const QString className = actions.value(key)->className();
        // Ties each key to its class: KXMainActionIngest without the 12 characters of the prefix,
        // in lower case, is "ingest". This catches two actions stored under each other's keys.
        EXPECT_EQ(className.mid(QStringLiteral("KXMainAction").size()).toLower(), key);
    }
}

TEST_F(KXMainActionsTest, IngestRowsFollowTheCurrentFolder)
{
    KDManagedObjectContext* context = library.library.context.get();
    const KXFolderRef project = library.insertProject(QStringLiteral("P"));
    const KXFolderRef folder = XMManagedObjectContext::insertNewFolderWithParent(context, project, QStringLiteral("F"));
    const QStringList full{QStringLiteral("New Project"), QStringLiteral("New Folder"), QStringLiteral("New Bin"),
                           QStringLiteral("New Smart Folder…")};
    const QStringList alone{QStringLiteral("New Project")};
    // No folder, a grade bin, the volumes root and the jobs folder offer just a new project. A
    // project and the other folder kinds made inside it get the full list.
    const struct
    {
        KXFolderRef folder;
        QStringList labels;
    } cases[] = {
        {nullptr, alone},
        {XMManagedObjectContext::insertNewGradeBinWithParent(context, project, QStringLiteral("G")), alone},
        {library.fixedFolders.volumesRoot, alone},
        {library.fixedFolders.jobs, alone},
        {project, full},
        {folder, full},
        {XMManagedObjectContext::insertNewMediaBinWithParent(context, folder, QStringLiteral("B")), full},
        {KXVolumesTestLibrary::childOfType(project, KXFolderTypeVolumes), full},
        {XMManagedObjectContext::insertNewCameraRollWithParent(
             context, KXVolumesTestLibrary::childOfType(project, KXFolderTypeCameraRollRoot), QStringLiteral("R")),
         full},
        {KXVolumesTestLibrary::childOfType(project, KXFolderTypeCameraRollRoot), full},
        {XMManagedObjectContext::insertNewSmartFolderWithTitle(context, QStringLiteral("S"),
                                                               QStringLiteral("caption == 'x'"), project),
         full},
    };
    KXMainActionsTableViewController controller;
    // The cast is needed to reach the getters of the single menu items; null would mean that the
    // key leads to another class.
    const auto ingest = std::dynamic_pointer_cast<KXMainActionIngest>(controller.actions().value(QStringLiteral("ingest")));
    ASSERT_NE(ingest, nullptr);
    for (const auto& c : cases) {
        library.select(c.folder);
        // Stops here if the selection did not take, since the row checks would otherwise report
        // the wrong folder's result.
        ASSERT_EQ(library.selection->currentFolder(), c.folder);
        // Set again on every pass, with the new folder already selected, and the rows are read
        // only after that.
        controller.setActionIdentifier(QStringLiteral("ingest"));
        const QVariantList rows = controller.itemArrayController()->arrangedObjects();
        EXPECT_EQ(kxRowLabels(rows), c.labels) << (c.folder ? c.folder->folderType().value_or(0) : 0);
        // The same four rows every time.
        EXPECT_EQ(kpObjectFromValue(rows.first()), ingest->addProjectPopoverMenuItem());
        // The smart folder item is the last row just in the full list; in the short one the last
        // row is the project item.
        if (rows.size() == 4) {
            EXPECT_EQ(kpObjectFromValue(rows.last()), ingest->addSmartFolderPopoverMenuItem());
        }
    }
    // These selectors are checked directly because the click test below runs without a folder and
    // so sees only the project row.
    EXPECT_EQ(ingest->addFolderPopoverMenuItem()->selector(), QStringLiteral("newFolder:"));
    EXPECT_EQ(ingest->addBinPopoverMenuItem()->selector(), QStringLiteral("newMediaBinFolder:"));
    EXPECT_FALSE(ingest->addProjectPopoverMenuItem()->icon().isNull());
}

TEST_F(KXMainActionsTest, CommandRowsSendTheirSelectorsWithTheActionAsSender)
{
    // Labels and selectors run in parallel: row n of a list has to send selector n. The ingest
    // entry has one row because no folder is selected in this test.
    const struct
    {
        const char* key;
        QStringList labels;
        QStringList selectors;
    } lists[] = {
        {"transfer",
         {QStringLiteral("to Final Cut Pro 7 (XML)…"), QStringLiteral("to Final Cut Pro X (XML)…"),
          QStringLiteral("to Avid Media Composer (ALE)…"), QStringLiteral("to Redcine-X (Lua)…"),
          QStringLiteral("to Speedgrade/FrameCycler (IRCP)…")},
         {QStringLiteral("exportFCP7XML:"), QStringLiteral("exportFCPXXML:"), QStringLiteral("exportALE:"),
          QStringLiteral("exportREDCineXLuaScript:"), QStringLiteral("exportIRCP:")}},
        {"export",
         {QStringLiteral("as CSV…"), QStringLiteral("as XML…"), QStringLiteral("as HTML…"), QStringLiteral("as PDF…"),
          QStringLiteral("Print…")},
         {QStringLiteral("reportAsCSV:"), QStringLiteral("reportAsXML:"), QStringLiteral("reportAsHTML:"),
          QStringLiteral("reportAsPDF:"), QStringLiteral("reportAsPrint:")}},
        {"file", {QStringLiteral("Backup"), QStringLiteral("Relink")}, {QStringLiteral("backup:"), QStringLiteral("relink:")}},
        {"import",
         {QStringLiteral("MovieSlate XML"), QStringLiteral("QTake XML"), QStringLiteral("Edit Decision List (CMX 3600 EDL)")},
         {QStringLiteral("importMovieSlateXML:"), QStringLiteral("importQTakeXML:"), QStringLiteral("importEDL:")}},
        {"ingest", {QStringLiteral("New Project")}, {QStringLiteral("newProject:")}},
    };
    KXMainActionsTableViewController controller;
    for (const auto& list : lists) {
        controller.setActionIdentifier(QString::fromLatin1(list.key));
        const QVariantList rows = controller.itemArrayController()->arrangedObjects();
        ASSERT_EQ(kxRowLabels(rows), list.labels) << list.key;
        // Lives for one list only, so each pass starts with an empty record and the earlier
        // responder is back before the next recorder is installed.
        KXRecordingCommands commands(list.selectors);
        for (int row = 0; row < rows.size(); ++row) {
            const auto item = kpObjectFromValue<KXMainActionsTableViewItem>(rows[row]);
            // With no target of its own, the item's command travels along the responder chain,
            // where the recorder picks it up.
            EXPECT_EQ(item->target(), nullptr);
            EXPECT_FALSE(item->icon().isNull()) << item->label().toStdString();
            // The column alternates between 0 and 1, so a command has to be sent whichever of the
            // two is clicked.
            controller.tableViewClicked(row, row % 2);
        }
        // An assertion and not an expectation, because the loop below indexes the record by row.
        ASSERT_EQ(commands.received.size(), list.selectors.size()) << list.key;
        for (int row = 0; row < rows.size(); ++row) {
            EXPECT_EQ(commands.received[row].selector, list.selectors[row]);
            EXPECT_EQ(commands.received[row].sender, controller.action().get());
        }
    }
}

TEST_F(KXMainActionsTest, OffloadListClicksAndEjectCells)
{
    KXVolumeControllerUI ui(volumeController);
    ui.installHooks();
    // Added before the cards and expected as row 0, with the label "Choose Folder...".
    volumeController.addDummyVolume();
    const QString cards = KPFolders::makeTemporaryFolder(QStringLiteral("offload-cards"));
    const KXVolumeRef first = library.insertVolume(QStringLiteral("A001"), cards + QStringLiteral("/A001"));
    const KXVolumeRef second = library.insertVolume(QStringLiteral("B002"), cards + QStringLiteral("/B002"));
    for (const KXVolumeRef& card : {first, second}) {
        // The mount paths are made as real folders before the volumes are handed to the
        // controller.
        QDir().mkpath(card->mountPath());
        volumeController.addRemovableVolume(card);
    }

    // The eject function may run on another thread than the test, so both sides take this lock to
    // touch the list.
    std::mutex unmountedMutex;
    QStringList unmounted;
    // Stands in for the real unmount: it notes the path and returns a default KPError, so no
    // volume of the machine is touched.
    KPWorkspace::setUnmountAndEjectFunction([&](const QString& path) {
        std::lock_guard lock(unmountedMutex);
        unmounted.append(path);
        return KPError();
    });
    const auto unmountedPaths = [&] {
        std::lock_guard lock(unmountedMutex);
        // Returns a copy made under the lock, so callers can compare it at leisure while another
        // eject arrives.
        return unmounted;
    };

    KXMainActionsTableViewController controller;
    controller.setActionIdentifier(QStringLiteral("offload"));
    const QVariantList rows = controller.itemArrayController()->arrangedObjects();
    ASSERT_EQ(kxRowLabels(rows),
              (QStringList{QStringLiteral("Choose Folder..."), QStringLiteral("A001"), QStringLiteral("B002")}));
    // A card's row holds the volume object itself, not a menu item wrapped around it.
    EXPECT_EQ(kpObjectFromValue(rows[1]), first);
    for (const QVariant& row : rows)
        EXPECT_FALSE(kpObjectFromValue(row)->valueForKey(QStringLiteral("icon")).value<QImage>().isNull());

    // The eject column: nothing on the placeholder's row, the eject picture on the cards'.
    KXMainAction& offload = *controller.action();
    const QImage eject = KXMainActionIcons::imageNamed(QStringLiteral("eject_white.png"));
    ASSERT_FALSE(eject.isNull());
    for (int row = 0; row < 3; ++row) {
        // Starts enabled and without an image, so the placeholder's row passes only if the action
        // disables the cell, and the cards' rows only if it sets the picture.
        KXMainActionCell cell{QStringLiteral("unmount"), true, QImage()};
        offload.willDisplayCell(cell, row);
        EXPECT_EQ(cell.enabled, row != 0);
        EXPECT_EQ(cell.image.isNull(), row == 0);
        if (row != 0) {
            EXPECT_EQ(cell.image, eject);
        }
        // Starts with an image on purpose: cells of other columns have to keep both the image and
        // the enabled state they came with.
        KXMainActionCell label{QStringLiteral("label"), true, eject};
        offload.willDisplayCell(label, row);
        EXPECT_TRUE(label.enabled);
        EXPECT_FALSE(label.image.isNull());
    }

    // Taken before the clicks and compared as differences, since the stored counts need not start
    // at 0.
    const qint64 offloads = kxStoredUsageCount(QStringLiteral("offload.volume"));
    const qint64 unmounts = kxStoredUsageCount(QStringLiteral("unmountVolume"));
    KXRecordingCommands commands({QStringLiteral("offload:")});
    // The expectations are running totals, not the effect of one click. Row 0 sends a command in
    // column 0 and in column 2. A card starts the wizard in columns 0 and 1, while column 2 ejects
    // it and adds no wizard path. A row or column of -1 does nothing.
    const struct
    {
        int row;
        int column;
        int commands;
        QStringList wizards;
        QStringList unmounted;
    } clicks[] = {
        {-1, 0, 0, {}, {}},
        {1, -1, 0, {}, {}},
        {0, 0, 1, {}, {}},
        {0, 2, 2, {}, {}},
        {1, 0, 2, {first->mountPath()}, {}},
        {2, 1, 2, {first->mountPath(), second->mountPath()}, {}},
        {2, 2, 2, {first->mountPath(), second->mountPath()}, {second->mountPath()}},
    };
    for (const auto& click : clicks) {
        // Row -1 has no entry in the list, so an invalid value is passed in its place.
        const QVariant item = click.row >= 0 ? rows[click.row] : QVariant();
        offload.tableViewClickedOnItem(item, click.row, click.column);
        EXPECT_EQ(commands.received.size(), click.commands) << click.row << " " << click.column;
        EXPECT_EQ(wizardPaths, click.wizards) << click.row << " " << click.column;
        // The eject can finish after the click returns, so the test waits for the expected number
        // of paths. For clicks that eject nothing the condition holds at once.
        EXPECT_TRUE(korvaneSpinUntil([&] { return unmountedPaths().size() == click.unmounted.size(); }, 5000));
        EXPECT_EQ(unmountedPaths(), click.unmounted);
    }
    for (const auto& command : commands.received)
        EXPECT_EQ(command.sender, &offload);
    // Two wizard starts on cards make 2; the two clicks on the placeholder are not counted as
    // offloads.
    EXPECT_EQ(kxStoredUsageCount(QStringLiteral("offload.volume")), offloads + 2);
    EXPECT_EQ(kxStoredUsageCount(QStringLiteral("unmountVolume")), unmounts + 1);
    // The installed function refers to this test's locals, so it is replaced with an empty one
    // before they go out of scope.
    KPWorkspace::setUnmountAndEjectFunction({});
}

TEST_F(KXMainActionsTest, AnOffloadWizardThatCannotBeMadeLogsAndDoesNothing)
{
    // Starts from the services that were in force before the fixture and changes only the factory,
    // which returns null as if no wizard could be made.
    KXMainActionServices::Overrides refusing = previous;
    refusing.offloadWizardFactory = [] { return std::shared_ptr<KXOffloadWizardStarting>(); };
    // Returns the fixture's own set, which is put back below so that the fixture's destructor
    // finds things as it left them.
    KXMainActionServices::Overrides overrides = KXMainActionServices::setOverrides(refusing);
    const auto log = std::make_shared<KXCollectingAppender>();
    // The appender runs only around this one call, which keeps messages from the set-up out of it.
    log->start();
    KXMainActionServices::startOffloadWizardWithFilePath(QStringLiteral("/media/dit/A001"));
    log->stop();
    KXMainActionServices::setOverrides(overrides);
    EXPECT_EQ(log->levelOfMessage(QStringLiteral("Could not create KXOffloadMediaWizard")), 0);
}

namespace {
// Seven buttons wired to an enabler over the test library.
struct KXEnablerButtons
{
    KXEnablerButtons(std::shared_ptr<KXSelectionController> selection, KXVolumesController* volumes)
        : enabler(std::make_shared<KXMainActionsButtonBarEnabler>(std::move(selection), volumes))
    {
        // All the buttons are connected before awakeFromNib, so they are known to the enabler when
        // it wakes.
        enabler->setCreateButton(&create);
        enabler->setOffloadButton(&offload);
        enabler->setIngestButton(&ingest);
        enabler->setFileButton(&file);
        enabler->setExportButton(&exportReport);
        enabler->setTransferButton(&transfer);
        enabler->setTranscodeButton(&transcode);
        // A new QPushButton is enabled, so they are all switched off first; a 1 in the states then
        // has to come from the enabler.
        for (QPushButton* button : {&create, &offload, &ingest, &file, &exportReport, &transfer, &transcode})
            button->setEnabled(false);
        enabler->awakeFromNib();
    }
    // "create offload ingest file export transfer transcode" as 1 and 0.
    QString states() const
    {
        QString text;
        for (const QPushButton* button : {&create, &offload, &ingest, &file, &exportReport, &transfer, &transcode})
            text += button->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
        return text;
    }
    // Declared before the enabler, so the enabler is released first and the buttons outlive its
    // pointers to them.
    QPushButton create, offload, ingest, file, exportReport, transfer, transcode;
    std::shared_ptr<KXMainActionsButtonBarEnabler> enabler;
};
} // namespace

TEST_F(KXMainActionsTest, EnablerByFolderKind)
{
    KDManagedObjectContext* context = library.library.context.get();
    const KXVolumeRef withMedia = library.insertVolume(QStringLiteral("A001"), QStringLiteral("/media/dit/A001"));
    const KXVolumeRef withoutMedia = library.insertVolume(QStringLiteral("B002"), QStringLiteral("/media/dit/B002"));
    const KXFolderRef project = library.insertProject(QStringLiteral("P"), {withMedia, withoutMedia});
    const KXFolderRef clips = XMManagedObjectContext::insertNewMediaBinWithParent(context, project, QStringLiteral("Clips"));
    // The only clip so far: it gives the "Clips" bin its content and makes A001 the volume with
    // media, while B002 stays without.
    library.insertClip(clips, withMedia);
    const KXFolderRef empty = XMManagedObjectContext::insertNewMediaBinWithParent(context, project, QStringLiteral("Empty"));
    const KXFolderRef gradeBin = XMManagedObjectContext::insertNewGradeBinWithParent(context, project, QStringLiteral("G"));
    const KXFolderRef projectVolumes = KXVolumesTestLibrary::childOfType(project, KXFolderTypeVolumes);
    KXEnablerButtons buttons(library.selection, volumes.get());
    // The list reads the new volumes.
    KPNotificationCenter::defaultCenter().post(KXMountedVolumesChangedNotification);

    const auto selectVolume = [&](const KXVolumeRef& volume) {
        // Selects through the search text: a label that fits one volume leaves that one selected,
        // and a text that fits none leaves no selection.
        volumes->updateVolumesSearchText(volume ? volume->label() : QStringLiteral("no such volume"));
    };
    // Reading one entry: "1110100" means create, offload, ingest and export are on, while file,
    // transfer and transcode are off. Under the volume folders, export depends on whether the
    // selected volume has media. In a bin, the clips decide transfer and transcode, as the two bin
    // entries show with the same volume.
    const struct
    {
        const char* kind;
        KXFolderRef folder;
        KXVolumeRef volume;
        const char* states;
    } cases[] = {
        {"none", nullptr, withMedia, "1110000"},
        {"grade bin", gradeBin, withMedia, "1111100"},
        {"bin with clips", clips, withMedia, "1111111"},
        {"bin without clips", empty, withMedia, "1111100"},
        {"project", project, withMedia, "1111111"},
        {"project volumes, volume with media", projectVolumes, withMedia, "1110100"},
        {"project volumes, volume without", projectVolumes, withoutMedia, "1110000"},
        {"volumes root, volume with media", library.fixedFolders.volumesRoot, withMedia, "1110100"},
        {"volumes root, volume without", library.fixedFolders.volumesRoot, withoutMedia, "1110000"},
        {"volumes root, none selected", library.fixedFolders.volumesRoot, nullptr, "1110000"},
        {"jobs", library.fixedFolders.jobs, withMedia, "1110000"},
        {"library root", library.fixedFolders.libraryRoot, withMedia, "0000000"},
        {"projects root", library.fixedFolders.projectsRoot, withMedia, "0000000"},
    };
    for (const auto& c : cases) {
        // Both observations refresh the buttons: the current folder and the volume selection.
        library.select(c.folder);
        selectVolume(c.volume);
        // Confirms that the search picked the intended volume, so a wrong button state is not
        // blamed on the enabler by mistake.
        EXPECT_EQ(volumes->selectedVolume(), c.volume) << c.kind;
        EXPECT_EQ(buttons.states(), QLatin1String(c.states)) << c.kind;
    }
    // Clips listed in the current bin turn transfer and transcode on.
    library.select(empty);
    EXPECT_EQ(buttons.states(), QStringLiteral("1111100"));
    library.insertClip(empty);
    // The folder stays the same, so the selection is told to read its versions again; the buttons
    // have to follow that change as well.
    library.selection->updateVersions();
    EXPECT_EQ(buttons.states(), QStringLiteral("1111111"));
}
