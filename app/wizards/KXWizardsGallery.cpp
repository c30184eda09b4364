/*
 * Builds sample pages of the wizards for the gallery. kxRegisterWizardsGalleryPages() adds each
 * page with a name, a size, a description and a lambda; the lambda makes the controllers, feeds
 * them sample data and returns a plain widget. A KXGalleryKeeper on that widget holds the
 * controllers for as long as the page lives. Pages that need records take them from sample
 * libraries in temporary folders, held in function-local statics: each is filled at first use and
 * then shared, and the restore pages add their records to the library of the tape pages. If a
 * library, step or wizard cannot be made, the builders that test for it return a label saying so.
 */
#include "app/wizards/KXWizardsGallery.h"

#include "app/wizards/KXArchiveResourceSelectionWizardStep.h"
#include "app/wizards/KXBackupWizard.h"
#include "app/wizards/KXDestinationPathEditorWizard.h"
#include "app/wizards/KXDestinationPathSelectionWizardStep.h"
#include "app/wizards/KXOffloadMediaWizardGallery.h"
#include "app/wizards/KXOutlineWizardStepController.h"
#include "app/wizards/KXPlaceholderItemModels.h"
#include "app/wizards/KXRestoreWizard.h"
#include "app/wizards/KXTableWizardStepController.h"
#include "app/wizards/KXTapePlaceholders.h"
#include "app/wizards/KXTapeSelectionWizardStep.h"
#include "app/wizards/KXTapeSetSelectionWizardStep.h"
#include "app/wizards/KXTapeViews.h"
#include "app/wizards/KXVideoResourceSelectionWizardStep.h"
#include "app/wizards/KXWizardDelegate.h"
#include "app/wizards/KXWizardPanelController.h"
#include "app/wizards/KXWizardProgressPanelController.h"
#include "app/wizards/KXWizardSheetController.h"
#include "datastore/KDManagedObjectContext.h"
#include "datastore/KDModelManager.h"
#include "extensions/foundation/KUManagedObjectCopying.h"
#include "jobs/common/KXCopyItem.h"
#include "model/KXArchive.h"
#include "model/KXArchiveResource.h"
#include "model/KXArchiveSlice.h"
#include "model/KXDestinationPath.h"
#include "model/KXChanger.h"
#include "model/KXFolder.h"
#include "model/KXTape.h"
#include "model/KXTapeSet.h"
#include "model/KXTapeSlot.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXManagedObjectContextJobs.h"
#include "model/KXMediaBinInfo.h"
#include "model/KXProjectInfo.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoResource.h"
#include "model/KXVideoVersion.h"
#include "model/KXVolume.h"
#include "platform/core/KPAttributedString.h"
#include "platform/core/KPFolders.h"
#include "platform/store/KPManagedObjectModel.h"
#include "jobs/registration/KXRegisterResourceOwnerOperation.h"
#include "mediafiles/XBPlaceholder.h"
#include "platform/ui/KPArrayController.h"
#include "platform/ui/KPGallery.h"
#include "platform/ui/KPLayouts.h"
#include "platform/store/predicates/KPPredicate.h"
#include "shared/library/KXSelectionController.h"
#include "wildcards/KXWildcardProvider.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTreeView>
#include <QVBoxLayout>
#include <vector>

namespace {
// Keeps a page's controllers alive as long as its widget; made last among the page's children,
// so that the widgets it would otherwise delete have gone first.
class KXGalleryKeeper : public QObject
{
public:
    // The page owns the keeper as a QObject child. Qt deletes children in the order they were
    // added, so the keeper has to be created after the page's widgets.
    KXGalleryKeeper(QWidget* page, std::vector<std::shared_ptr<void>> kept) : QObject(page), mKept(std::move(kept)) {}

private:
    // shared_ptr<void> lets unrelated classes share one list; each pointer still destroys its
    // object by its real type.
    std::vector<std::shared_ptr<void>> mKept;
};

// Implements one optional operation. Title and subtitle are asked for without a check, and since
// the stepping and finishing questions are not implemented, the engine moves on freely.
class KXGalleryWizardDelegate : public KXWizardDelegate
{
public:
    bool respondsToWizardOperation(KXWizardDelegateOperation operation) const override
    {
        return operation == KXWizardDelegateOperation::HelpButtonUrlForStep;
    }
    QString wizardTitleForStep(KXWizardViewController& wizard, KXWizardStepController*) override
    {
        // The index counts from 0, hence the 1 added: after one nextStep() among three steps it
        // reads "step 2 of 3".
        return QStringLiteral("Offload Media (step %1 of %2)").arg(wizard.currentStepIndex() + 1).arg(wizard.steps().size());
    }
    QString wizardSubTitleForStep(KXWizardViewController&, KXWizardStepController*) override
    {
        return QStringLiteral("Choose the clips to copy and where they go.");
    }
    QUrl wizardHelpButtonUrlForStep(KXWizardViewController&, KXWizardStepController*) override
    {
        // Any non-empty URL will do for the sample: the engine hides the help button when it is
        // empty.
        return QUrl(QStringLiteral("https://help.example.invalid/offload"));
    }
};

// A step whose whole content is one centred label, set in the constructor, so no layout has to be
// registered for it.
class KXGallerySampleStep : public KXWizardStepController
{
    KP_OBJECT(KXGallerySampleStep)
public:
    explicit KXGallerySampleStep(const QString& text)
    {
        auto* label = new QLabel(text);
        label->setAlignment(Qt::AlignCenter);
        setView(label);
    }
};

// Adds nothing but its own class name, which is also the name of the layout registered for it
// below; rename both together. The same holds for the outline step.
class KXGalleryTableStep : public KXTableWizardStepController
{
    KP_OBJECT(KXGalleryTableStep)
};

class KXGalleryOutlineStep : public KXOutlineWizardStepController
{
    KP_OBJECT(KXGalleryOutlineStep)
};

// Used by the table and the outline alike: a check column under a blank heading, then the object
// the row stands for, here simply a string.
const KPModelColumns kKXGalleryColumns{{QStringLiteral(" "), KXPlaceholderCheckKeyPath},
                                       {QStringLiteral("Clip"), QStringLiteral("representedObject")}};

// Tests the owner against the general table step class, which is all the shared builder needs; an
// owner of another kind gets no view.
const KPLayoutRegistration kKXGalleryTableStepLayout("KXGalleryTableStep", [](KPResponder& owner) -> QWidget* {
    auto* step = dynamic_cast<KXTableWizardStepController*>(&owner);
    return step ? KXTableWizardStepController::buildTableView(*step, kKXGalleryColumns) : nullptr;
});
const KPLayoutRegistration kKXGalleryOutlineStepLayout("KXGalleryOutlineStep", [](KPResponder& owner) -> QWidget* {
    auto* step = dynamic_cast<KXOutlineWizardStepController*>(&owner);
    return step ? KXOutlineWizardStepController::buildOutlineView(*step, kKXGalleryColumns) : nullptr;
});

} // namespace

// Shows a wizard's content without its window: adding the view to the layout takes it out of the
// panel. It is not in the unnamed namespace, unlike the builders around it, so other gallery code
// can link to it.
QWidget* kxWizardPage(const std::shared_ptr<KXWizardPanelController>& wizard, const std::shared_ptr<KXWizardDelegate>& delegate)
{
    auto* page = new QWidget;
    // Once moved, the view inherits its palette from the page instead of the panel, so the panel's
    // palette is copied over to keep the colours.
    page->setPalette(wizard->panel()->palette());
    page->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(wizard->view());
    // The delegate must be in the list too: the wizard holds it weakly until it is opened, and
    // this one never is. Without it, a later redraw would find no titles or help link.
    new KXGalleryKeeper(page, {wizard, delegate});
    return page;
}

namespace {

// Builds both panel pages, which differ only in whether the steps can be skipped and the second
// one is.
QWidget* kxBuildPanelStepPage(bool skipped)
{
    auto wizard = KXWizardPanelController::create();
    auto delegate = std::make_shared<KXGalleryWizardDelegate>();
    // Set before the steps, because adding a step already asks the delegate for the titles.
    wizard->setDelegate(delegate);
    for (const QString& text : {QStringLiteral("Source"), QStringLiteral("Clips"), QStringLiteral("Destinations")}) {
        auto step = std::make_shared<KXGallerySampleStep>(QStringLiteral("%1 step").arg(text));
        // Done before the step is added: being skippable is not among the keys the wizard
        // observes, so a later change would not redraw the button by itself.
        step->setIsSkippable(skipped);
        wizard->addStepController(step);
    }
    // Moves to the second of the three steps, where the back button is visible.
    wizard->nextStep();
    // Must follow the move, since it acts on the current step. The other two steps stay unskipped,
    // and the header changes colour through the step's observation.
    if (skipped)
        wizard->setSkipStep(true);
    return kxWizardPage(wizard, delegate);
}

// Imitates a sheet hanging from a window: the wizard's view is placed on a dark widget instead of
// being opened.
QWidget* kxBuildSheetPage()
{
    auto wizard = KXWizardSheetController::create();
    auto delegate = std::make_shared<KXGalleryWizardDelegate>();
    wizard->setDelegate(delegate);
    wizard->addStepController(std::make_shared<KXGallerySampleStep>(QStringLiteral("Tape selection")));
    auto* window = new QWidget;
    window->setAutoFillBackground(true);
    QPalette palette = window->palette();
    palette.setColor(QPalette::Window, QColor(52, 52, 56));
    window->setPalette(palette);
    auto* view = wizard->view();
    view->setParent(window);
    view->setAutoFillBackground(true);
    // The view would otherwise inherit the dark palette set on the window above.
    view->setPalette(wizard->panel()->palette());
    // Centred on the 900 wide page, as (900 - 720) / 2 is 90, and flush with the top edge where a
    // sheet hangs.
    view->setGeometry(90, 0, 720, 520);
    new KXGalleryKeeper(window, {wizard, delegate});
    return window;
}

} // namespace

// Runs no operation. One hand-made "step finished" message carries the value and the text, for
// instance 0.5 and a line about clips, and the panel's widgets are then updated from it.
QWidget* kxWizardProgressPage(double progressValue, const QString& message)
{
    auto progress = KXWizardProgressPanelController::create();
    progress->newProgressMessageAvailable(
        {KXModalOperationStepFinished,
         nullptr,
         {{KXModalOperationProgressKey, progressValue}, {KXModalOperationMessageKey, message}}});
    progress->updateUI();
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    // The panel's own window is used as content. Giving it a parent drops its window type, so it
    // is laid out as an ordinary child of the page.
    QWidget* sheet = progress->window();
    sheet->setParent(page);
    layout->addWidget(sheet);
    new KXGalleryKeeper(page, {progress});
    return page;
}

namespace {

// Shows a step by itself, without the wizard's header and footer. It is a template so that
// builders can pass their concrete step type as it is.
template <typename Step> QWidget* kxStepPage(const std::shared_ptr<Step>& step)
{
    auto* page = new QWidget;
    page->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(step->view());
    new KXGalleryKeeper(page, {step});
    return page;
}

// Five rows numbered 1 to 5, with rows 1 and 3 ticked, so that marked and unmarked rows stand next
// to each other.
QWidget* kxBuildTableMarkedPage()
{
    auto step = std::make_shared<KXGalleryTableStep>();
    QList<XBPlaceholderRef> rows;
    for (int row = 1; row <= 5; ++row) {
        auto placeholder = XBPlaceholder::placeholderWithRepresentedObject(QStringLiteral("A001C00%1_230412").arg(row));
        placeholder->setEnabled(row == 1 || row == 3 ? 1 : 0);
        rows.append(placeholder);
    }
    // The rows are handed over before the view is first asked for.
    step->setPlaceholders(rows);
    step->view();
    return kxStepPage(step);
}

// Given no placeholders at all, so the outline has nothing to list and shows its empty state.
QWidget* kxBuildOutlineEmptyPage()
{
    auto step = std::make_shared<KXGalleryOutlineStep>();
    step->view();
    return kxStepPage(step);
}
QWidget* kxBuildPathEditorPage()
{
    // Comes before the step is made and before it receives a pattern that uses wildcards.
    KXWildcardProvider::registerWildcards();
    // Three files: every one has a source folder, one a library folder, none a scene.
    QList<KXCopyItemRef> items;
    for (int i = 0; i < 3; ++i) {
        auto item = std::make_shared<KXCopyItem>();
        item->setSourceFolderName(QStringLiteral("CARD0%1").arg(i + 1));
        if (i == 0)
            item->setDestinationFolderName(QStringLiteral("Day 1"));
        items.append(item);
    }
    auto step = KXDestinationPathEditorWizardStep::create(nullptr, items);
    // A page must be a widget, so a failed load becomes a readable label instead of a null
    // pointer.
    if (!step)
        return new QLabel(QStringLiteral("The destination path editor could not be loaded"));
    // Mixes a wildcard that has a value for all three items with one that has none, so that the
    // list below shows different availabilities.
    step->tokenView()->setStringValue(QStringLiteral("$sourceFolderName%u%$/$scene$/"));
    // The outline may be absent; the pattern alone still makes a usable page.
    if (auto* outline = step->tokenView()->librayOutlineView())
        outline->expandAll();
    return kxStepPage(step);
}
// A sample library with three volumes for the destination pages: "SHUTTLE A" and "SHUTTLE B"
// online, "SHUTTLE C" offline, one folder on each.
struct KXGalleryDestinations
{
    // Fills the library once. If no context can be registered it stops with ids empty and context
    // null, and the page builder tests context before it goes on.
    KXGalleryDestinations()
    {
        const QString folder = KPFolders::makeTemporaryFolder(QStringLiteral("gallery-destinations"));
        const QStringList models = KPManagedObjectModel::installedModelFilePaths();
        // Opens the database on the last of the installed model files, or with an empty path when
        // none is installed.
        manager = std::make_unique<KDModelManager>(QDir(folder).filePath(QStringLiteral("Library.kxdb")),
                                                   models.isEmpty() ? QString() : models.last());
        context = manager->registerNewManagedObjectContextWithName(QStringLiteral("managedObjectContext"));
        if (!context)
            return;
        // One row for each volume with its folder; the flag makes the third volume offline.
        const struct
        {
            const char* label;
            const char* folder;
            bool offline;
        } rows[] = {{"SHUTTLE A", "/Feature/Day 1", false}, {"SHUTTLE B", "/Feature", false}, {"SHUTTLE C", "/Backup", true}};
        for (const auto& row : rows) {
            auto volume =
                std::dynamic_pointer_cast<KXVolume>(context->insertNewObjectForEntityForName(QStringLiteral("Volume")));
            volume->setLabel(QString::fromLatin1(row.label));
            // Derived from the label, so that the three volumes differ in it as well. The mount
            // paths are sample text too; no folder is created for them.
            volume->setDiskUuid(QStringLiteral("gallery-") + QString::fromLatin1(row.label));
            volume->setMountPath(QStringLiteral("/media/dit/") + QString::fromLatin1(row.label));
            volume->setIsOffline(row.offline);
            auto path = std::dynamic_pointer_cast<KXDestinationPath>(
                context->insertNewObjectForEntityForName(QStringLiteral("DestinationPath")));
            path->setVolumeInfo(volume);
            const QString relative = QString::fromLatin1(row.folder);
            // The same relative path is stored in two forms, the attributed one the editor shows
            // and the wildcard one as plain text. Both are made from one string so that they
            // agree.
            path->setAttributedRelativePath(
                QVariant::fromValue(KXDestinationPath::defaultAttributedPathForRelativePath(relative)));
            path->setRelativePath(KXDestinationPath::defaultWildcardPathForRelativePath(relative));
            path->setEnabled(true);
            // The step is given ids, not objects, so a permanent id is collected here although the
            // save follows only after the loop.
            ids.append(KUManagedObjectCopying::permanentObjectID(path));
        }
        context->save();
    }
    // Declared before the context, so it is destroyed after it: members go in reverse order.
    std::unique_ptr<KDModelManager> manager;
    KDManagedObjectContextRef context;
    QList<KPManagedObjectID> ids;
};

// Used for the normal and the skipped page.
QWidget* kxBuildDestinationsPage(bool skipped)
{
    // Static, so the second page finds the same three records and does not insert them again. It
    // also outlives the steps that work on its context.
    static KXGalleryDestinations library;
    auto step = library.context ? KXDestinationPathSelectionWizardStep::create(library.ids, true, true, library.context.get())
                                : nullptr;
    if (!step)
        return new QLabel(QStringLiteral("The destination step could not be loaded"));
    step->setShowWildcardEditor(true);
    step->setFinishButtonTitle(QStringLiteral("Backup Files"));
    // The call flips the panel, so it is made only when the options are closed; otherwise it would
    // hide them.
    if (!step->showCopyOptions())
        step->toggleAdvancedOptions();
    if (skipped) {
        // Made skippable first and then skipped, as a user could do it.
        step->setIsSkippable(true);
        step->setSkip(true);
    }
    return kxStepPage(step);
}
// A sample bin of five clips for the resource and backup pages: each clip on "SHUTTLE A"
// (mounted over a temporary folder, its files there), three also on the offline "SHUTTLE C";
// the project's ingest destinations on both shuttles; a selection controller on the bin.
struct KXGalleryBin : KXGallerySampleBin
{
    // The base makes the first volume online and the second offline, together with project, bin
    // and bin info; the clips and destinations are added here.
    KXGalleryBin() : KXGallerySampleBin(QStringLiteral("gallery-bin"), "SHUTTLE A", "SHUTTLE C")
    {
        // The base constructor cannot report a failure by a result, so the missing context is the
        // sign. Returning here also leaves the selection null, which the backup page tests.
        if (!context)
            return;
        const char* names[] = {"A001C001", "A001C002", "A001C003", "B002C001", "B002C002"};
        for (int i = 0; i < 5; ++i) {
            const QString name = QString::fromLatin1(names[i]);
            auto clip = std::dynamic_pointer_cast<KXVideoClip>(insert("VideoClip"));
            clip->setName(name);
            clip->setScene(QStringLiteral("12"));
            clip->setTake(QString::number(i + 1));
            // Clips 0 to 2 get two resources and clips 3 and 4 get one, eight in all. The loop
            // index also picks the volume: 0 is the online one, 1 the offline one.
            for (int v = 0; v < (i < 3 ? 2 : 1); ++v) {
                auto resource = std::dynamic_pointer_cast<KXVideoResource>(insert("VideoResource"));
                resource->setResourceType(1);
                resource->setVolume(volumes[v]);
                // The first clip's file is "/Day 1/A/A001C001.mov" on the online volume and "/Day
                // 1/Archive/A001C001.mov" on the offline one.
                resource->setRelativePath(QStringLiteral("/Day 1/%1/%2.mov").arg(v == 0 ? "A" : "Archive", name));
                // Grows by 250,000 a clip, from 1,500,000 to 2,500,000, so the rows show different
                // sizes.
                resource->setFileSize(1500000 + 250000 * i);
                resource->setOwner(clip);
                // Just the online copy exists on disk. Opening for writing creates an empty file,
                // which closes at once as the temporary QFile goes; the size shown comes from the
                // record.
                if (v == 0) {
                    QDir().mkpath(volumes[0]->mountPath() + QStringLiteral("/Day 1/A"));
                    QFile(volumes[0]->mountPath() + resource->relativePath()).open(QIODevice::WriteOnly);
                }
            }
            // The version is what ties a clip to the bin, by way of the bin's info record. It is
            // also collected, since finish() selects exactly this list.
            auto version = std::dynamic_pointer_cast<KXVideoVersion>(insert("VideoVersion"));
            version->setCaption(name);
            version->setVideoClip(clip);
            version->setMediaBin(info);
            versions.append(version);
        }
        for (const char* label : {"SHUTTLE A", "SHUTTLE B"}) {
            // The label is compared as text, not as a pointer. The first destination reuses the
            // volume that already holds the clips; the second needs a new record, which is not
            // added to volumes.
            auto volume =
                label == QLatin1String("SHUTTLE A") ? volumes[0] : std::dynamic_pointer_cast<KXVolume>(insert("Volume"));
            if (volume != volumes[0]) {
                volume->setLabel(QString::fromLatin1(label));
                volume->setDiskUuid(QStringLiteral("gallery-bin-B"));
                volume->setMountPath(QDir(folder).filePath(QString::fromLatin1(label)));
                volume->setIsOffline(false);
            }
            auto path = std::dynamic_pointer_cast<KXDestinationPath>(insert("DestinationPath"));
            path->setVolumeInfo(volume);
            path->setRelativePath(KXDestinationPath::defaultWildcardPathForRelativePath(QStringLiteral("/Backup")));
            path->setAttributedRelativePath(
                QVariant::fromValue(KXDestinationPath::defaultAttributedPathForRelativePath(QStringLiteral("/Backup"))));
            path->setEnabled(true);
            // Attached to the project as ingest destinations, not to the bin; the restore sample
            // uses offload destinations instead.
            project->projectInfo()->addIngestDestinationPathsObject(path);
        }
        // Must stay last: it saves what has been inserted and selects the versions collected
        // above.
        finish();
    }
};

// Shared by the resource and backup pages and filled when the first of them is built. A failed
// library is not tried again, so both builders test its members.
KXGalleryBin& kxGalleryBin()
{
    static KXGalleryBin bin;
    return bin;
}

// Needs the library's context and versions, but no wizard around the step.
QWidget* kxBuildResourceSelectionPage()
{
    KXGalleryBin& bin = kxGalleryBin();
    auto step = bin.context ? KXVideoResourceSelectionWizardStep::create() : nullptr;
    if (!step)
        return new QLabel(QStringLiteral("The resource selection step could not be loaded"));
    step->setStatusMessageSuffix(QStringLiteral("in bin"));
    // Lets through names that begin with "A": A001C001 to A001C003 pass, B002C001 and B002C002 do
    // not. With the suffix set above the status reads "3 of 5 versions in bin".
    step->setFilterPredicate(
        KPPredicate::predicateWithFormat(QStringLiteral("version.videoClip.name BEGINSWITH %@"), {QStringLiteral("A")}));
    step->setVideoVersions(bin.versions);
    step->enableVideoVersions({});
    return kxStepPage(step);
}

// Goes through the real backup wizard, so the page shows the destinations as that wizard sets them
// up from the project.
QWidget* kxBuildBackupDestinationsPage()
{
    KXGalleryBin& bin = kxGalleryBin();
    auto wizard = bin.selection ? std::make_shared<KXBackupWizard>(bin.selection) : nullptr;
    // The panel controller is used only after prepareWizard() has succeeded.
    if (!wizard || !wizard->prepareWizard())
        return new QLabel(QStringLiteral("The backup wizard could not be made"));
    // The destinations are the second step.
    wizard->wizardPanelController()->nextStep();
    // The wizard is its own delegate, so it is passed as such and the keeper holds both it and its
    // panel.
    return kxWizardPage(wizard->wizardPanelController(), wizard);
}

// The tape pages' library: a changer with a tape in the drive and three in slots (A00003L6 in the
// set "Feature"), and the set "Dailies" of three tapes, two of them in slots.
struct KXGalleryTapeLibrary
{
    // Builds records and a changer in memory; no tape hardware is involved. Without a context it
    // leaves changer and sets empty.
    KXGalleryTapeLibrary()
    {
        const QString folder = KPFolders::makeTemporaryFolder(QStringLiteral("gallery-tapes"));
        const QStringList models = KPManagedObjectModel::installedModelFilePaths();
        manager = std::make_unique<KDModelManager>(QDir(folder).filePath(QStringLiteral("Library.kxdb")),
                                                   models.isEmpty() ? QString() : models.last());
        context = manager->registerNewManagedObjectContextWithName(QStringLiteral("managedObjectContext"));
        if (!context)
            return;
        auto set = std::dynamic_pointer_cast<KXTapeSet>(context->insertNewObjectForEntityForName(QStringLiteral("TapeSet")));
        set->setName(QStringLiteral("Feature"));
        QList<KXTapeSlotRef> tapeSlots;
        // One drive and three slots, each with the tape it holds. The order matters to
        // kxBuildTapeSelectionPage(), which picks an entry by position.
        const struct
        {
            const char* slot;
            int type;
            const char* tape;
        } rows[] = {{"Drive0", KXTapeSlot::kDriveType, "A00009L5"},
                    {"Slot1", KXTapeSlot::kRegularSlotType, "A00001L5"},
                    {"Slot2", KXTapeSlot::kRegularSlotType, "A00002L5"},
                    {"Slot3", KXTapeSlot::kRegularSlotType, "A00003L6"}};
        // Makes the slot and the tape record as two separate objects that carry the same
        // identifier; the tape is not given its slot here.
        for (const auto& row : rows) {
            auto slot = std::make_shared<KXTapeSlot>(QString::fromLatin1(row.slot));
            slot->setType(row.type);
            slot->setState(KXTapeSlot::kReadyState);
            slot->setInsertedTapeIdentifer(QString::fromLatin1(row.tape));
            tapeSlots.append(slot);
            auto tape = std::dynamic_pointer_cast<KXTape>(context->insertNewObjectForEntityForName(QStringLiteral("Tape")));
            tape->setIdentifier(QString::fromLatin1(row.tape));
            tape->setType(5);
            // One tape of the four joins the set "Feature", which gives the selection page a tape
            // it does not offer. The comparison is by content, through QByteArray.
            if (QByteArray(row.tape) == "A00003L6")
                set->addTapesObject(tape);
        }
        changer = std::make_shared<KXChanger>(QStringLiteral("Virtual Changer"), QStringLiteral("changer0"), tapeSlots);
        // Called once the set has its tape and the changer exists, so that the stored online state
        // reflects both.
        set->refreshIsOnline();
        auto dailies =
            std::dynamic_pointer_cast<KXTapeSet>(context->insertNewObjectForEntityForName(QStringLiteral("TapeSet")));
        dailies->setName(QStringLiteral("Dailies"));
        // These tapes get slots of their own, outside the changer above. B00003L6 gets none, so
        // the set shows "2 of 3 tapes online".
        for (const char* identifier : {"B00001L6", "B00002L6", "B00003L6"}) {
            auto tape = std::dynamic_pointer_cast<KXTape>(context->insertNewObjectForEntityForName(QStringLiteral("Tape")));
            tape->setIdentifier(QString::fromLatin1(identifier));
            tape->setType(6);
            if (QByteArray(identifier) != "B00003L6") {
                auto slot = std::make_shared<KXTapeSlot>(QStringLiteral("Slot"));
                slot->setType(KXTapeSlot::kRegularSlotType);
                slot->setState(KXTapeSlot::kReadyState);
                tape->setSlot(slot);
            }
            dailies->addTapesObject(tape);
        }
        // Needed after the loop: the online state has to count all three tapes.
        dailies->refreshIsOnline();
        sets = {dailies, set};
    }
    std::unique_ptr<KDModelManager> manager;
    KDManagedObjectContextRef context;
    KXChangerRef changer;
    QList<KXTapeSetRef> sets;
};

// One library for the tape pages and the restore sample. The restore sample inserts into this same
// context, so its tapes and sets live beside these.
KXGalleryTapeLibrary& kxGalleryTapeLibrary()
{
    static KXGalleryTapeLibrary library;
    return library;
}

// The tape sheet's step over the page library's changer, the first slot's tape ticked so the
// changer shows mixed.
QWidget* kxBuildTapeSelectionPage()
{
    KXGalleryTapeLibrary& library = kxGalleryTapeLibrary();
    KXChangerSource source;
    // Asks for the library again when called instead of capturing a local reference; being static,
    // it is always the same changer.
    source.changers = [] { return QList<KXChangerRef>{kxGalleryTapeLibrary().changer}; };
    source.isUpdatingLibraries = [] { return false; };
    auto step = library.context ? KXTapeSelectionWizardStep::create(source, library.context.get()) : nullptr;
    // A step without changer rows is treated like a failed load, since the code below takes the
    // first row.
    if (!step || step->changerRows().isEmpty())
        return new QLabel(QStringLiteral("The tape selection step could not be loaded"));
    const XBPlaceholderRef changerRow = step->changerRows().first();
    // Entry 0 is the drive and entry 1 the first slot. Ticking one of several children is what
    // leaves the changer row mixed; the size test guards the index.
    if (changerRow->children().size() > 1)
        changerRow->children()[1]->setEnabled(1);
    return kxStepPage(step);
}

// The archive wizard's tape-set step over the page library's two sets ("2 of 3 tapes online"),
// optionally with the overlay of a library update.
QWidget* kxBuildTapeSetsPage(bool updating)
{
    // The sets come from the shared library; the source has just its updating answer filled in and
    // no list of changers.
    KXGalleryTapeLibrary& library = kxGalleryTapeLibrary();
    KXChangerSource source;
    // Captured by value: the step keeps the source beyond this call, when the parameter is gone.
    source.isUpdatingLibraries = [updating] { return updating; };
    auto step = library.context
                    ? KXTapeSetSelectionWizardStep::create(library.sets, KPManagedObjectID(), source, library.context.get())
                    : nullptr;
    if (!step)
        return new QLabel(QStringLiteral("The tape set step could not be loaded"));
    QWidget* page = kxStepPage(step);
    if (updating) {
        // The page has not been shown yet, so its widgets have no final size. It gets the size it
        // is registered with, 640 by 320, and the layouts are run by hand, outer before inner, so
        // that the overlay is placed over an outline of the right size.
        page->resize(640, 320);
        if (page->layout())
            page->layout()->activate();
        if (step->view()->layout())
            step->view()->layout()->activate();
        kxShowTapeUpdateOverlay(step->updateOverlayView(), step->outlineView(), true);
    }
    return page;
}

// The restore pages' bin "Day 2" beside the tape pages' library: A001C001 with copies on the sets
// "Day 2 LTO" and "Day 2 Copy", A001C002 on "Day 2 LTO" across C00001L6 (offline) and C00002L6;
// one offload destination on "SHUTTLE A".
struct KXGalleryRestoreBin
{
    // Adds to the tape library's context instead of opening a database of its own. If that library
    // failed, all members stay null and the page builder sees it by the selection.
    KXGalleryRestoreBin()
    {
        KXGalleryTapeLibrary& tapes = kxGalleryTapeLibrary();
        KDManagedObjectContext* main = tapes.context.get();
        if (!main)
            return;
        const auto insert = [main](const char* entity) {
            return main->insertNewObjectForEntityForName(QString::fromLatin1(entity));
        };
        // Makes a set with its tapes and returns the tapes in the order given, so the clip table
        // below can name them by index. A tape marked online gets a slot; the others have none.
        const auto addSet = [&](const char* name, const QList<std::pair<const char*, bool>>& members) {
            auto set = std::dynamic_pointer_cast<KXTapeSet>(insert("TapeSet"));
            set->setName(QString::fromLatin1(name));
            QList<KXTapeRef> made;
            for (const auto& [identifier, online] : members) {
                const KXTapeRef tape =
                    XMManagedObjectContext::insertNewTapeWithIdentifier(main, QString::fromLatin1(identifier));
                tape->setType(6);
                if (online) {
                    // Numbered by the tapes already made: C00002L6 is second in its set, so 1 + 5
                    // gives Slot6, and D00001L6 is first, so it gets Slot5. The numbers stay clear
                    // of the changer's Slot1 to Slot3.
                    auto slot = std::make_shared<KXTapeSlot>(QStringLiteral("Slot%1").arg(made.size() + 5));
                    slot->setType(KXTapeSlot::kRegularSlotType);
                    slot->setState(KXTapeSlot::kReadyState);
                    tape->setSlot(slot);
                }
                set->addTapesObject(tape);
                made.append(tape);
            }
            // After all members are in, since the result depends on them.
            set->refreshIsOnline();
            return made;
        };
        const QList<KXTapeRef> lto = addSet("Day 2 LTO", {{"C00001L6", false}, {"C00002L6", true}});
        const QList<KXTapeRef> copy = addSet("Day 2 Copy", {{"D00001L6", true}});
        project = XMManagedObjectContext::insertNewProjectWithName(main, QStringLiteral("Feature"));
        bin = std::dynamic_pointer_cast<KXFolder>(insert("Folder"));
        bin->setName(QStringLiteral("Day 2"));
        bin->setFolderType(KXFolderTypeMediaBin);
        bin->setParent(project);
        auto info = std::dynamic_pointer_cast<KXMediaBinInfo>(insert("MediaBinInfo"));
        info->setFolder(bin);
        // copies is a list of copies, each a list of the tapes it spans. A001C001 has two copies
        // on one tape each; A001C002 has one copy on two tapes.
        const struct
        {
            const char* name;
            QList<QList<KXTapeRef>> copies;
        } clips[] = {{"A001C001", {{lto[0]}, {copy[0]}}}, {"A001C002", {{lto[0], lto[1]}}}};
        for (const auto& c : clips) {
            auto clip = std::dynamic_pointer_cast<KXVideoClip>(insert("VideoClip"));
            clip->setName(QString::fromLatin1(c.name));
            // Each copy becomes one archive with one resource, however many tapes it covers.
            for (const QList<KXTapeRef>& parts : c.copies) {
                const KXArchiveRef archive = XMManagedObjectContext::insertNewArchiveWithIdentifier(
                    main, QStringLiteral("VIRTUAL-%1-%2").arg(QLatin1String(c.name)).arg(parts.size()));
                archive->setRelativePath(QString::fromLatin1(c.name) + QStringLiteral(".mov"));
                // One slice for each tape, numbered in reading order: for A001C002, slice 0 is on
                // C00001L6, which is offline, and slice 1 on C00002L6.
                for (qsizetype i = 0; i < parts.size(); ++i) {
                    const KXArchiveSliceRef slice = XMManagedObjectContext::insertNewArchiveSlice(main);
                    slice->setIndex(i);
                    slice->setStartingBlock(0);
                    slice->setTape(parts[i]);
                    slice->setArchive(archive);
                }
                XMManagedObjectContext::insertNewResourceWithArchive(main, archive, false, clip)->setFileSize(2400000);
            }
            // Puts the clip into the bin through the info record, as the other sample bin does.
            auto version = std::dynamic_pointer_cast<KXVideoVersion>(insert("VideoVersion"));
            version->setCaption(QString::fromLatin1(c.name));
            version->setVideoClip(clip);
            version->setMediaBin(info);
            versions.append(version);
        }
        auto volume = std::dynamic_pointer_cast<KXVolume>(insert("Volume"));
        volume->setLabel(QStringLiteral("SHUTTLE A"));
        volume->setDiskUuid(QStringLiteral("gallery-restore-A"));
        // An existing temporary folder, so the destination points at a real place on disk.
        volume->setMountPath(KPFolders::makeTemporaryFolder(QStringLiteral("gallery-restore")));
        volume->setIsOffline(false);
        auto path = std::dynamic_pointer_cast<KXDestinationPath>(insert("DestinationPath"));
        path->setVolumeInfo(volume);
        path->setRelativePath(KXDestinationPath::defaultWildcardPathForRelativePath(QStringLiteral("/Restore")));
        path->setAttributedRelativePath(
            QVariant::fromValue(KXDestinationPath::defaultAttributedPathForRelativePath(QStringLiteral("/Restore"))));
        path->setEnabled(true);
        // An offload destination, because restoring copies files out of the library; the backup
        // sample uses ingest destinations.
        project->projectInfo()->addOffloadDestinationPathsObject(path);
        main->save();
        // Works on the tape library's context, where these records were inserted. Project and
        // folder are set before the versions inside them.
        selection = std::make_shared<KXSelectionController>(tapes.context);
        selection->setCurrentProject(project);
        selection->setCurrentFolder(bin);
        selection->setSelectedVersions(versions);
    }
    KXFolderRef project;
    KXFolderRef bin;
    QList<KXVersionRef> versions;
    std::shared_ptr<KXSelectionController> selection;
};

// Filled at the first restore page and shared by both; its creation also triggers that of the tape
// library.
KXGalleryRestoreBin& kxGalleryRestoreBin()
{
    static KXGalleryRestoreBin bin;
    return bin;
}

// The restore wizard on the bin (the libraries never read): on its first step with A001C001's
// copy on "Day 2 Copy" chosen through the pull-down, or on its tapes step for A001C002 alone,
// whose two tapes are one in a slot and one not.
QWidget* kxBuildRestorePage(bool tapesStep)
{
    KXGalleryRestoreBin& bin = kxGalleryRestoreBin();
    KXChangerSource source;
    // Answers that no update is running, so the pages do not show the state of libraries being
    // read.
    source.isUpdatingLibraries = [] { return false; };
    auto wizard = bin.selection ? std::make_shared<KXRestoreWizard>(bin.selection, source) : nullptr;
    if (!wizard || !wizard->prepareWizard())
        return new QLabel(QStringLiteral("The restore wizard could not be made"));
    const std::shared_ptr<KXWizardPanelController> panel = wizard->wizardPanelController();
    if (tapesStep) {
        // Leaves A001C002 as the one enabled version, the clip whose copy needs two tapes. value()
        // gives a null entry instead of failing if the list is too short.
        wizard->tapeSelectionWizardStepController()->enableVideoVersions({bin.versions.value(1)});
        panel->nextStep();
        // The destination rows are ticked once the wizard has reached that step, and the next call
        // then moves on to the tapes step.
        for (const XBPlaceholderRef& row : wizard->destinationSelectionWizardStepController()->placeholders())
            row->setEnabled(1);
        panel->nextStep();
    } else {
        // Stays on the first step and picks entry 0 of the pull-down.
        wizard->tapeSelectionWizardStepController()->changeTapeSetSelection(0);
    }
    return kxWizardPage(panel, wizard);
}

} // namespace

// Each lambda runs when its page is wanted, so registering opens no library and makes no wizard.
// The lambdas capture nothing: where one builder serves two pages, a constant argument tells them
// apart.
void kxRegisterWizardsGalleryPages(KPGallery& gallery)
{
    kxRegisterOffloadMediaWizardGalleryPages(gallery);
    // 720 by 520 is the size the wizard layout gives its view, and the full wizard pages use it
    // again.
    gallery.addPage({QStringLiteral("wizards.panel.step"), QSize(720, 520),
                     QStringLiteral("a three-step wizard panel on its second step, with help and back"),
                     [] { return kxBuildPanelStepPage(false); }});
    gallery.addPage({QStringLiteral("wizards.panel.skipped"), QSize(720, 520),
                     QStringLiteral("a skippable step with skip on: the header is pink"),
                     [] { return kxBuildPanelStepPage(true); }});
    // Larger than the wizard, so that the sample window shows around the sheet.
    gallery.addPage({QStringLiteral("wizards.sheet.first-step"), QSize(900, 640),
                     QStringLiteral("a one-step sheet over a sample window, its back button reading Cancel"),
                     [] { return kxBuildSheetPage(); }});
    // The builder also takes other values and texts; this page fixes them at half way.
    gallery.addPage({QStringLiteral("wizards.progress"), QSize(460, 96),
                     QStringLiteral("the progress sheet at 0.5 with the message \"Adding 5 of 10 clips to library…\""),
                     [] { return kxWizardProgressPage(0.5, QStringLiteral("Adding 5 of 10 clips to library…")); }});
    gallery.addPage({QStringLiteral("wizards.table.marked"), QSize(480, 240),
                     QStringLiteral("a table step with five rows, the first and third marked"),
                     [] { return kxBuildTableMarkedPage(); }});
    gallery.addPage({QStringLiteral("wizards.outline.empty"), QSize(480, 240),
                     QStringLiteral("an outline step with nothing listed: \"No clips found\""),
                     [] { return kxBuildOutlineEmptyPage(); }});
    gallery.addPage({QStringLiteral("wizards.pathEditor"), QSize(640, 420),
                     QStringLiteral("the destination path editor over three files, the pattern "
                                    "\"$sourceFolderName%u%$/$scene$/\" and availabilities in black, orange and red"),
                     [] { return kxBuildPathEditorPage(); }});
    // This page and the skipped one share a static library, so they show the same three volumes.
    gallery.addPage({QStringLiteral("wizards.destinations"), QSize(560, 420),
                     QStringLiteral("the destination step: three volumes, the third offline, the options panel open, "
                                    "hash mode MHL"),
                     [] { return kxBuildDestinationsPage(false); }});
    gallery.addPage({QStringLiteral("wizards.destinations.skipped"), QSize(560, 420),
                     QStringLiteral("the destination step skipped: its table disabled"),
                     [] { return kxBuildDestinationsPage(true); }});
    gallery.addPage({QStringLiteral("wizards.resourceSelection"), QSize(760, 360),
                     QStringLiteral("the resource selection step: five clips, two filtered out (\"3 of 5 versions in "
                                    "bin\"), copies on an online and an offline shuttle"),
                     [] { return kxBuildResourceSelectionPage(); }});
    gallery.addPage({QStringLiteral("wizards.backup.destinations"), QSize(720, 520),
                     QStringLiteral("the backup wizard's destination step: five clips to two shuttles, \"Backup Files\""),
                     [] { return kxBuildBackupDestinationsPage(); }});
    // The tape pages share one library, and building any of them fills it for the others.
    gallery.addPage({QStringLiteral("tape.selection"), QSize(640, 300),
                     QStringLiteral("the tape selection sheet's step: the changer mixed, the drive's tape \"Unknown\", "
                                    "the tape of a set not selectable"),
                     [] { return kxBuildTapeSelectionPage(); }});
    gallery.addPage({QStringLiteral("tape.sets"), QSize(640, 320),
                     QStringLiteral("the tape-set step: two sets with their tapes, \"2 of 3 tapes online\""),
                     [] { return kxBuildTapeSetsPage(false); }});
    gallery.addPage({QStringLiteral("tape.sets.updating"), QSize(640, 320),
                     QStringLiteral("the tape-set step while the tape libraries are read: the overlay with its spinner"),
                     [] { return kxBuildTapeSetsPage(true); }});
    // Uses the clip with one tape outside the changer, which is what makes the step ask for tapes.
    gallery.addPage({QStringLiteral("tape.required.offline"), QSize(720, 520),
                     QStringLiteral("the restore wizard's tapes step: two tapes, one offline, \"Please Insert the Offline "
                                    "Tapes into the Changer\""),
                     [] { return kxBuildRestorePage(true); }});
    gallery.addPage({QStringLiteral("tape.restore.copies"), QSize(720, 520),
                     QStringLiteral("the restore wizard's first step: A001C001, with copies on two tape sets, switched "
                                    "to its copy on \"Day 2 Copy\"; A001C002 on \"Day 2 LTO\""),
                     [] { return kxBuildRestorePage(false); }});
}

// Common ground for the sample bins: a library with two volumes, a project and an empty media bin.
// A derived class adds its clips and then calls finish(). Without a context it stops early, so the
// derived class has to test context first.
KXGallerySampleBin::KXGallerySampleBin(const QString& folderName, const char* firstVolume, const char* secondVolume)
    : folder(KPFolders::makeTemporaryFolder(folderName))
{
    const QStringList models = KPManagedObjectModel::installedModelFilePaths();
    manager = std::make_unique<KDModelManager>(QDir(folder).filePath(QStringLiteral("Library.kxdb")),
                                               models.isEmpty() ? QString() : models.last());
    context = manager->registerNewManagedObjectContextWithName(QStringLiteral("managedObjectContext"));
    if (!context)
        return;
    for (const char* label : {firstVolume, secondVolume}) {
        auto volume = std::dynamic_pointer_cast<KXVolume>(insert("Volume"));
        volume->setLabel(QString::fromLatin1(label));
        volume->setDiskUuid(folderName + QLatin1Char('-') + QString::fromLatin1(label));
        volume->setMountPath(QDir(folder).filePath(QString::fromLatin1(label)));
        // The list holds the volumes made so far: 0 for the first, which is online, and 1 for the
        // second, which is offline. The append must therefore stay below this line.
        volume->setIsOffline(volumes.size() == 1);
        volumes.append(volume);
    }
    project = XMManagedObjectContext::insertNewProjectWithName(context.get(), QStringLiteral("Feature"));
    bin = std::dynamic_pointer_cast<KXFolder>(insert("Folder"));
    bin->setName(QStringLiteral("Day 1"));
    bin->setFolderType(KXFolderTypeMediaBin);
    // The bin hangs under the project and, through info, offers the record that the versions are
    // attached to.
    bin->setParent(project);
    info = std::dynamic_pointer_cast<KXMediaBinInfo>(insert("MediaBinInfo"));
    info->setFolder(bin);
}

// Returns the general object type, which callers cast to the class of the entity. It needs a
// context, so it may be used only after the check in the constructor.
std::shared_ptr<KPManagedObject> KXGallerySampleBin::insert(const char* entity) const
{
    return context->insertNewObjectForEntityForName(QString::fromLatin1(entity));
}

// Called by the derived class when its versions are complete; later additions would be neither
// saved nor selected. If it is not reached, selection stays null and serves as the sign of
// failure.
void KXGallerySampleBin::finish()
{
    context->save();
    selection = std::make_shared<KXSelectionController>(context);
    selection->initSingleton();
    // From the outside in: project, then the bin inside it, then the versions inside the bin.
    selection->setCurrentProject(project);
    selection->setCurrentFolder(bin);
    selection->setSelectedVersions(versions);
}
