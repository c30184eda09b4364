/*
 * Carries out the library commands on the selection controller's current folder. The commands that
 * create a folder share one path: find a parent that may hold it, insert it in a transaction, end
 * the transaction, then select the result and, in most cases, post a notification about it. Smart
 * folders take another route, through a sheet whose editor is held in mEditor and reports back to
 * smartFolderEditingDidFinish(). At most one editor is held at a time, and closing one goes
 * through hideAndResetSmartFolderView().
 */
#include "app/shell/KXActionTargetLibrary.h"

#include "app/browser/KXMainActionServices.h"
#include "app/shell/KXAppLog.h"
#include "app/shell/KXLibraryWindowController.h"
#include "datastore/KDManagedObjectContext.h"
#include "extensions/strings/KUStringUnique.h"
#include "jobs/engine/dispatch/KXOperationManager.h"
#include "logging/KULogger.h"
#include "model/KXFolder.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXMediaBinInfo.h"
#include "model/KXVideoVersion.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPFormat.h"
#include "platform/core/KPNotificationCenter.h"
#include "platform/core/KPOperationQueue.h"
#include "platform/store/KPManagedObject.h"
#include "platform/ui/KPPresenter.h"
#include "shared/library/KXDeletion.h"
#include "shared/library/KXLibraryHelper.h"
#include "shared/library/KXSelectionController.h"
#include "shared/media/KXMediaBinOperations.h"

#include <QApplication>
#include <QCoreApplication>
#include <QWidget>
#include <functional>

KP_REGISTER_CLASS(KXActionTargetLibrary, KXXandorackActionTarget);

namespace {
const QString kxBackupWizardClass = QStringLiteral("KXBackupWizard");

std::shared_ptr<KXSelectionController> kxLibrarySelection()
{
    return KXMainActionServices::selectionController();
}

// Callers select the folder before they post, so an observer finds it already current.
void kxPostFolderCreated(const KXFolderRef& folder)
{
    KPNotificationCenter::defaultCenter().post(KXFolderCreationDidFinishNotification, folder.get());
}
} // namespace

KXActionTargetLibrary::KXActionTargetLibrary()
{
    const std::pair<const char*, std::function<void()>> gated[] = {
        {"newFolder:", [this] { newFolder(); }},
        {"newMediaBinFolder:", [this] { newMediaBinFolder(); }},
        {"newSmartFolder:", [this] { newSmartFolder(); }},
        {"editSmartFolder:", [this] { editSmartFolder(); }},
        {"duplicateItem:", [this] { duplicateItem(); }},
        {"deleteItem:", [this] { deleteItem(); }},
        {"backup:", [this] { backup(); }},
    };
    QStringList selectors;
    for (const auto& [selector, action] : gated) {
        selectors.append(QString::fromLatin1(selector));
        // The handler keeps its own copy of the action, since the table ends with the constructor.
        setActionHandler(QString::fromLatin1(selector), [action](QObject*) { action(); });
    }
    setSelectors(selectors);
    // Registered after setSelectors() and left out of its list, which is what exempts this command
    // from the project gate.
    setActionHandler(QStringLiteral("newBinFromSmartFolder:"), [this](QObject*) { newBinFromSmartFolder(); });
    const std::shared_ptr<KXSelectionController> selection = kxLibrarySelection();
    // The initial option runs the callback at once, so a project that is already current makes the
    // commands valid without waiting for a change.
    mProjectObservation = kpObserve(selection.get(), KXSelectionControllerCurrentProject, KPKeyValueObservingOptionInitial,
                                    [this](const QString&, KPObject* object, const KPKeyValueChange&) {
                                        auto* observed = dynamic_cast<KXSelectionController*>(object);
                                        setValid(observed && observed->currentProject() != nullptr);
                                    });
}

KXActionTargetLibrary::~KXActionTargetLibrary()
{
    // The callback captures this, so it is stopped first. The editor is shared and may outlive
    // this target, so its pointer back to here is cleared as well.
    mProjectObservation.reset();
    if (mEditor)
        mEditor->setDelegate(nullptr);
}

// Counts matching folders at every depth below the context's current project; newFolder() adds
// one, so two matches lead to "Untitled Folder 3". A null context or no project gives 0.
int KXActionTargetLibrary::untitledFolderNameCountInContext(KDManagedObjectContext* context) const
{
    const KXFolderRef project = context ? kxLibrarySelection()->currentProjectForContext(context) : nullptr;
    int count = 0;
    std::function<void(const KXFolderRef&)> walk = [&](const KXFolderRef& folder) {
        for (const KXFolderRef& child : folder->children()) {
            // The bool adds 1 or 0. The test is a prefix match that ignores case, so "untitled
            // folder old" counts too.
            count += child->name().startsWith(QStringLiteral("Untitled Folder"), Qt::CaseInsensitive) &&
                     child->projectFolder() == project;
            // The walk goes down into every child, whether or not its own name matched.
            walk(child);
        }
    };
    if (project)
        walk(project);
    return count;
}

void KXActionTargetLibrary::newFolder()
{
    const std::shared_ptr<KXSelectionController> selection = kxLibrarySelection();
    const KXFolderRef current = selection->currentFolder();
    if (!current) {
        KU_LOG(0, "error", KXAppLogModule, QStringLiteral("Can't create new folde. No parent folder selected!"));
        return;
    }
    auto* context = dynamic_cast<KDManagedObjectContext*>(current->managedObjectContext());
    if (!context)
        return;
    const QString name = QStringLiteral("Untitled Folder %1").arg(untitledFolderNameCountInContext(context) + 1);
    const KDManagedObjectTransactionRef transaction = context->beginTransactionWithName(QString());
    // The parent is sought from near to far: the current folder if it can hold folders, then an
    // enclosing simple folder, then an enclosing project, and last the selection's current
    // project. With a bin inside a simple folder current, the new folder thus lands beside the
    // bin.
    KXFolderRef parent = current->isSimpleFolder() || current->isProjectFolder() ? current : nullptr;
    if (!parent)
        parent = current->superFolderOfFolderType(KXFolderTypeSimpleFolder);
    if (!parent)
        parent = current->superFolderOfFolderType(KXFolderTypeProject);
    if (!parent)
        parent = selection->currentProject();
    if (!parent) {
        // The transaction was opened before the search for a parent, so this exit must end it too.
        context->endTransaction(transaction);
        KU_LOG(0, "error", KXAppLogModule,
               kpFormat(QStringLiteral("can't add folder with name %@, no parent or project folder found!"), name));
        QApplication::beep();
        return;
    }
    const KXFolderRef folder = XMManagedObjectContext::insertNewFolderWithParent(context, parent, name);
    context->endTransaction(transaction);
    if (!folder)
        return;
    // Selection and notification wait until the transaction has ended and the folder is known to
    // exist.
    selection->selectFolder(folder);
    kxPostFolderCreated(folder);
}

void KXActionTargetLibrary::newMediaBinFolder()
{
    if (const KXFolderRef bin = createNewMediaBinFolderWithName(QStringLiteral("Media Bin")))
        kxPostFolderCreated(bin);
}

KXFolderRef KXActionTargetLibrary::createNewMediaBinFolderWithName(const QString& name)
{
    const std::shared_ptr<KXSelectionController> selection = kxLibrarySelection();
    KXFolderRef parent = selection->currentFolder();
    // The jobs folder and the volumes root cannot take a bin, so the search starts from the
    // current project instead.
    if (parent && (parent->isJobsFolder() || parent->isVolumesRootFolder()))
        parent = selection->currentProject();
    // Climbs until a simple folder or a project is met. Running past the top leaves parent null,
    // and the method then returns without creating anything.
    while (parent && !parent->isSimpleFolder() && !parent->isProjectFolder())
        parent = parent->parent();
    KDManagedObjectContext* context = selection->mainContext();
    if (!parent || !context)
        return nullptr;
    // Only direct children are rivals; the same name deeper down or elsewhere in the project does
    // not matter.
    QStringList rivals;
    for (const KXFolderRef& child : parent->children())
        if (!child->name().isEmpty())
            rivals.append(child->name());
    const QString unique = KUStringUnique::uniqueStringWithRivals(name, rivals);
    const KDManagedObjectTransactionRef transaction = context->beginTransactionWithName(QString());
    const KXFolderRef bin = XMManagedObjectContext::insertNewMediaBinWithParent(context, parent, unique);
    context->endTransaction(transaction);
    if (bin)
        selection->selectFolder(bin);
    // The bin is already selected but not yet announced: newMediaBinFolder() posts the
    // notification itself, and newBinFromSmartFolder() posts none.
    return bin;
}

// "Media Bin" is only the wish; the name stored is the one made unique among the siblings.
void KXActionTargetLibrary::newBinFromSmartFolder()
{
    const KXFolderRef smart = kxLibrarySelection()->currentFolder();
    if (!smart)
        return;
    const QList<KXVideoVersionRef> versions = smart->videoVersions();
    // This call selects the new bin, so from here on the smart folder is no longer the current one
    // and is reached only through the local reference.
    const KXFolderRef bin = createNewMediaBinFolderWithName(smart->name());
    if (!bin || !bin->mediaBinInfo())
        return;
    // The operation is given object IDs rather than the objects held here. An empty smart folder
    // still leaves a new bin and queues a copy of no versions.
    KXObjectIDList ids;
    for (const KXVideoVersionRef& version : versions)
        ids.append(version->objectID());
    KXOperationManager::sharedManager().mainOperationQueue().addOperation(
        std::make_shared<KXCopyVersionsToMediaBinOperation>(ids, bin->mediaBinInfo()->objectID()));
}

void KXActionTargetLibrary::duplicateItem()
{
    const std::shared_ptr<KXSelectionController> selection = kxLibrarySelection();
    const KXFolderRef folder = selection->currentFolder();
    auto* context = folder ? dynamic_cast<KDManagedObjectContext*>(folder->managedObjectContext()) : nullptr;
    if (!context)
        return;
    const KDManagedObjectTransactionRef transaction = context->beginTransactionWithName(QString());
    const std::optional<KXLibraryHelper::CopyMap> copies = KXLibraryHelper::duplicateFolder(folder);
    context->endTransaction(transaction);
    // The map leads from each original to its copy, and the entry of the folder itself is the top
    // of the duplicated tree. Without a map the iterator is a mere placeholder, and the condition
    // below tests copies first so that it is never compared.
    const auto copy = copies ? copies->find(folder) : KXLibraryHelper::CopyMap::const_iterator();
    if (!copies || copy == copies->end())
        return;
    const auto duplicate = std::dynamic_pointer_cast<KXFolder>(copy->second);
    if (!duplicate)
        return;
    selection->selectFolder(duplicate);
    kxPostFolderCreated(duplicate);
}

void KXActionTargetLibrary::deleteItem()
{
    const std::shared_ptr<KXSelectionController> selection = kxLibrarySelection();
    const KXFolderRef folder = selection->currentFolder();
    KDManagedObjectContext* context = selection->mainContext();
    if (!folder || !context)
        return;
    // The folder to select next is found while the doomed one still has its place in the tree: a
    // sibling if there is one, otherwise the parent.
    KXFolderRef next = folder->nearestSibling();
    if (!next)
        next = folder->parent();
    bool deleted = false;
    // Each folder type has its own confirmed deletion, which answers whether it took place. A type
    // without a case, such as a project, is left alone.
    switch (folder->folderType().value_or(0)) {
    case KXFolderTypeSmartFolder:
        deleted = KXDeletion::confirmedDeleteSmartFolder(context, folder);
        break;
    case KXFolderTypeSimpleFolder:
        deleted = KXDeletion::confirmedDeleteSimpleFolder(context, folder);
        break;
    case KXFolderTypeMediaBin:
        deleted = KXDeletion::confirmedDeleteMediaBinFolder(context, folder);
        break;
    case KXFolderTypeCameraRoll:
        deleted = KXDeletion::confirmedDeleteCameraRollFolder(context, folder);
        break;
    default:
        break;
    }
    // When nothing was deleted, the selection stays on the folder.
    if (deleted)
        selection->selectFolder(next);
}

void KXActionTargetLibrary::backup()
{
    // The wizard keeps itself alive while its panel is up; this keeps the last one made.
    if (auto wizard = startObjectOfClass(kxBackupWizardClass, QStringLiteral("startCopyBinWizard:")))
        mBackupWizard = std::dynamic_pointer_cast<KPResponder>(wizard);
}

// QPointer turns null when its window is destroyed, so a window set earlier and since closed for
// good falls back to the library window.
QWidget* KXActionTargetLibrary::sheetWindow() const
{
    return mSheetWindow ? mSheetWindow.data() : KXLibraryWindowController::sharedController().window();
}

void KXActionTargetLibrary::newSmartFolder()
{
    beginSheet(KXSmartFolderEditingViewController::create());
}

void KXActionTargetLibrary::editSmartFolder()
{
    KPError error;
    std::shared_ptr<KXSmartFolderEditingViewController> editor = KXSmartFolderEditingViewController::createForEdit(&error);
    // A null editor with an error brings up the alert; a null editor without one goes on to
    // beginSheet(), which ignores it.
    if (!editor && error) {
        KPAlert alert;
        alert.messageText = KXSmartFolderRuleNotEditableMessage;
        alert.informativeText =
            error.localizedFailureReason().isEmpty() ? error.localizedDescription() : error.localizedFailureReason();
        alert.style = KPAlertStyle::Informational;
        KPPresenter::shared().presentAlert(alert, sheetWindow(), [](int) {});
        return;
    }
    beginSheet(editor);
}

// A sheet still open is closed before the new one starts, which keeps mEditor the only editor
// held. The delegate is set before the sheet begins, so that even an early finish is reported
// here.
void KXActionTargetLibrary::beginSheet(std::shared_ptr<KXSmartFolderEditingViewController> editor)
{
    if (!editor)
        return;
    if (mEditor)
        hideAndResetSmartFolderView(mEditor.get());
    mEditor = std::move(editor);
    mEditor->setDelegate(this);
    KPPresenter::shared().beginSheet(mEditor->window(), sheetWindow(), [](int) {});
}

void KXActionTargetLibrary::smartFolderEditingDidFinish(KXSmartFolderEditingViewController* editor)
{
    const std::shared_ptr<KXSelectionController> selection = kxLibrarySelection();
    // The versions are updated first; the change pair that follows has no assignment between its
    // halves and only makes observers of the current folder read it again, as an edited rule
    // leaves the folder object the same.
    selection->updateVersions();
    selection->willChangeValueForKey(KXSelectionControllerCurrentFolder);
    selection->didChangeValueForKey(KXSelectionControllerCurrentFolder);
    // A new smart folder is listed and selected; its name was typed in the editor.
    const KXFolderRef created = editor ? editor->createdFolder() : nullptr;
    hideAndResetSmartFolderView(editor);
    if (created)
        KPNotificationCenter::defaultCenter().post(KXFolderCreationDidFinishNotification, created.get(),
                                                   {{KXFolderCreationNamedKey, true}});
}

void KXActionTargetLibrary::hideAndResetSmartFolderView(KXSmartFolderEditingViewController* editor)
{
    if (!editor)
        return;
    // Clearing the delegate first keeps the editor from reporting back here while its sheet is
    // being closed.
    editor->setDelegate(nullptr);
    if (QWidget* sheet = editor->window()) {
        KPPresenter::shared().endSheet(sheet, 0);
        sheet->hide();
    }
    // The editor may be finishing inside its own button's signal: it is released afterwards.
    if (mEditor.get() == editor) {
        // The move empties mEditor at once, so beginSheet() can store its next editor straight
        // away, while the copy in the lambda keeps the old one alive until the event loop has run
        // the queued call.
        auto released = std::move(mEditor);
        QMetaObject::invokeMethod(
            qApp, [released] {}, Qt::QueuedConnection);
    }
}
