/*
 * Builds the outline, its item model and its tree controller, then keeps them in step through the
 * observers, notifications and Qt signals connected in the constructor. Selection runs both ways
 * between outline and tree under one guard flag, while expansion is restored from the folders and
 * written back when a row opens or closes. Library changes end in a repaint of the clip counts, at
 * once or through a timer that gathers them. Menu actions are judged first by the selected folder
 * and then by the responder behind this controller. Handlers for new folders, finished imports,
 * the badge and an undo step complete it.
 */
#include "app/browser/KXFolderViewController.h"
#include "app/shell/KXApplicationShell.h"

#include "app/browser/KXFolderOutlineView.h"
#include "app/browser/KXFolderViewControllerDataSource.h"
#include "app/browser/KXLibraryMenuProvider.h"
#include "app/browser/KXLibraryTabController.h"
#include "app/browser/KXMainActionServices.h"
#include "app/shell/KXMainTabController.h"
#include "datastore/KDManagedObject.h"
#include "datastore/KDManagedObjectContext.h"
#include "extensions/appkit/KUViewExtensions.h"
#include "model/KXFolder.h"
#include "model/KXVersion.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/core/KPMainThread.h"
#include "platform/core/KPTimer.h"
#include "platform/desktop/KPLauncherBadge.h"
#include "platform/store/KPManagedObjectContext.h"
#include "platform/store/KPManagedObjectID.h"
#include "platform/ui/KPApplication.h"
#include "platform/ui/KPTreeController.h"
#include "shared/library/KXSelectionController.h"
#include "shared/library/ui/KXFolderTreeController.h"
#include "shared/media/KXMediaBinOperations.h"

#include <QApplication>
#include <QHeaderView>
#include <QItemSelectionModel>

namespace {

// The data source names the same string as the key of its second column, so the two have to change
// together.
const QString kxClipCountKey = QStringLiteral("dynamicNumberOfResourceOwners");

// One handler for the whole process, made on first use. It is returned by reference so that
// setBadgeHandler() can assign to it.
std::function<void(const QString&)>& kxBadgeHandler()
{
    static std::function<void(const QString&)> handler;
    return handler;
}

// The camera roll root and the volumes folder are left out here; folderAllows() adds them for the
// three actions that create folders.
bool kxIsContentFolderType(qint64 type)
{
    return type == KXFolderTypeProject || type == KXFolderTypeSimpleFolder || type == KXFolderTypeMediaBin ||
           type == KXFolderTypeCameraRoll || type == KXFolderTypeSmartFolder;
}

bool kxHasVideoVersion(const KXFolder& folder)
{
    return !folder.videoVersions().isEmpty();
}

} // namespace

// A null argument falls back to the shared controller. The work-state controller is a plain
// pointer that the destructor still calls, so it has to outlive this object.
KXFolderViewController::KXFolderViewController(std::shared_ptr<KXSelectionController> selection,
                                               KXWorkStateController* workState)
    : mSelection(selection ? std::move(selection) : KXMainActionServices::selectionController()),
      mWorkState(workState ? workState : &KXWorkStateController::sharedController())
{
    // The cast gives null both when there is no tree controller and when it is of another class;
    // in either case a new one takes its place.
    mTree = std::dynamic_pointer_cast<KXFolderTreeController>(mSelection->folderTreeController());
    if (!mTree) {
        mTree = std::make_shared<KXFolderTreeController>();
        mSelection->setFolderTreeController(mTree);
    }
    mMenuProvider = std::make_unique<KXLibraryMenuProvider>(mSelection);

    KPNotificationCenter::Callback import = [this](const KPNotification& n) { finishedImportingBin(n); };
    mImportObservation = KPNotificationObservation(KXImportingBinFinished, nullptr, import);
    mCreationObservation = KPNotificationObservation(KXFolderCreationDidFinishNotification, nullptr,
                                                     [this](const KPNotification& n) { didCreateNewFolder(n); });
    mLaunchObservation = KPNotificationObservation(KPApplicationDidFinishLaunchingNotification, nullptr,
                                                   [this](const KPNotification&) { applicationDidFinishLaunching(); });
    // There is one delegate slot, so a controller made later on the same work state takes it over.
    // The destructor allows for that.
    mWorkState->setDidUpdateDelegate(this);
    // At the program's start the sidebar is drawn first and counts its clips after that paint.
    if (KXApplicationShell::isAwaitingFirstPaint()) {
        // The weak pointer expires together with mAlive, so a first paint that comes after this
        // controller is gone does not reach it.
        std::weak_ptr<int> alive = mAlive;
        KXApplicationShell::afterFirstPaint([this, alive] {
            if (alive.lock())
                reloadClipsCountColumn();
        });
    }
    // The validated actions go on to the responder behind that carries them out.
    for (const QString& action : validatedActions())
        setActionHandler(action, [this, action](QObject* sender) {
            // The responder is looked up when the action is sent, not here, because the chain
            // changes with the key window and the focus. With nobody behind, the action ends here.
            if (KPResponder* behind = responderBehind(action))
                behind->tryToPerform(action, sender);
        });

    auto* outline = new KXFolderOutlineView;
    outline->setObjectName(QStringLiteral("folderOutlineView"));
    outline->setAccessibleName(QStringLiteral("Library"));
    mOutline = outline;
    // The outline is the model's parent and deletes it with itself. mOutline, a QPointer, turns
    // null then, while mDataSource does not, so test mOutline first.
    mDataSource = new KXFolderViewControllerDataSource(mSelection, *mTree, outline);
    mOutline->setModel(mDataSource);
    mOutline->setMenuProvider(mMenuProvider.get());
    // With the last section not stretched, the names take all the width the counts leave: a header
    // 248 pixels wide gives them 200 and the counts 48.
    mOutline->header()->setStretchLastSection(false);
    mOutline->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    mOutline->header()->setSectionResizeMode(ClipCountColumn, QHeaderView::Fixed);
    mOutline->header()->resizeSection(ClipCountColumn, 48);
    // The edit key or a click on a row that is already selected starts editing; the data source's
    // flags() decides which rows allow it.
    mOutline->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    setView(outline);
    // Connected after setModel(), which gives the view a new selection model; one taken earlier
    // would not report these changes.
    QObject::connect(outline->selectionModel(), &QItemSelectionModel::selectionChanged, outline,
                     [this] { outlineSelectionChanged(); });
    QObject::connect(outline, &QTreeView::expanded, outline,
                     [this](const QModelIndex& index) { itemExpansionChanged(index, true); });
    QObject::connect(outline, &QTreeView::collapsed, outline,
                     [this](const QModelIndex& index) { itemExpansionChanged(index, false); });
    // The model resets when the tree is built again: the remembered expansion and the tree's
    // selection are shown again then.
    QObject::connect(mDataSource, &QAbstractItemModel::modelReset, outline, [this] {
        // While the outline still waits for its delayed first restoring, nothing is opened here,
        // since that pass will open these rows too.
        if (!mOutline->isWaitingToExpand())
            mOutline->expandItemsFromCoreData();
        // Qt empties the selection model on a reset without emitting selectionChanged, so the
        // empty selection is not copied into the tree and the tree's own can be shown again.
        treeSelectionChanged();
    });
    // Folders the tree adds or moves in place show their remembered expansion as well.
    const auto expandAgain = [this] {
        if (!mOutline->isWaitingToExpand())
            mOutline->expandItemsFromCoreData();
    };
    QObject::connect(mDataSource, &QAbstractItemModel::rowsInserted, outline, expandAgain);
    QObject::connect(mDataSource, &QAbstractItemModel::layoutChanged, outline, expandAgain);
    // The initial option runs the block during construction, which gives the tree its first
    // project.
    mProjectObservation = kpObserve(mSelection.get(), KXSelectionControllerCurrentProject, KPKeyValueObservingOptionInitial,
                                    [this](const QString&, KPObject*, const KPKeyValueChange&) {
                                        // Setting the project builds the tree again even when it
                                        // is the same one, as other handlers here rely on, so an
                                        // unchanged project is left alone.
                                        if (mTree->projectFolder() != mSelection->currentProject())
                                            mTree->setProjectFolder(mSelection->currentProject());
                                    });
    mTreeSelectionObservation =
        kpObserve(mTree.get(), QStringLiteral("selectionIndexPaths"), 0,
                  [this](const QString&, KPObject*, const KPKeyValueChange&) { treeSelectionChanged(); });

    // Without a main context there is nothing to observe, and the counts are then refreshed by the
    // other triggers only.
    if (KDManagedObjectContext* context = mSelection->mainContext())
        mContextObservation =
            KPNotificationObservation(KPManagedObjectContextObjectsDidChangeNotification,
                                      static_cast<KPManagedObjectContext*>(context), [this](const KPNotification& n) {
                                          // Changes posted on another thread are dropped here,
                                          // because the handler starts a main-loop timer that ends
                                          // in a repaint.
                                          if (KPMainThread::isMainThread())
                                              contextDidChange(n);
                                      });
    // What other contexts saved: new or deleted folders build the tree again (the expansion and
    // selection shown again with it), the counts are read again in any case. A name being edited
    // keeps its tree until the next save.
    mFollowObservation = KPNotificationObservation(
        KXSelectionControllerDidFollowBackgroundSavesNotification, mSelection.get(), [this](const KPNotification& n) {
            // A focused widget inside the outline, other than the outline itself, is taken for the
            // name editor. Building the tree again would reset the model and close it in the
            // middle of typing.
            if (n.userInfo.value(KXFoldersChangedKey).toBool() &&
                !(mOutline && QApplication::focusWidget() && QApplication::focusWidget() != mOutline &&
                  mOutline->isAncestorOf(QApplication::focusWidget())))
                mTree->setProjectFolder(mSelection->currentProject());
            reloadClipsCountColumn();
        });
    // The initial option also runs one refresh now, so clipsCountReloads() is already above zero
    // when the constructor returns.
    mResidualsObservation =
        kpObserve(mSelection.get(), KXSelectionControllerIsHidingResiduals, KPKeyValueObservingOptionInitial,
                  [this](const QString&, KPObject*, const KPKeyValueChange&) { reloadClipsCountColumn(); });
}

// Cuts the ways back into this object while its members are still whole: the delegate slot, the
// timer, the key-value observations and the outline's signals, whose blocks capture this.
KXFolderViewController::~KXFolderViewController()
{
    // The slot is cleared only while it is still this controller's; otherwise a newer controller
    // would lose its updates.
    if (mWorkState->didUpdateDelegate() == this)
        mWorkState->setDidUpdateDelegate(nullptr);
    // Invalidating stops the block even if something else still holds the timer; letting go of the
    // pointer alone would not ensure that.
    if (mClipsCountTimer)
        mClipsCountTimer->invalidate();
    mResidualsObservation.reset();
    mProjectObservation.reset();
    mTreeSelectionObservation.reset();
    if (mOutline) {
        // The menu provider is owned here and the outline may live longer, so the outline must not
        // keep the pointer.
        mOutline->setMenuProvider(nullptr);
        // The blocks were connected with the outline as context object, so naming it as receiver
        // removes them. This drops every connection between each pair of objects, not just those
        // made in the constructor.
        QObject::disconnect(mOutline->selectionModel(), nullptr, mOutline, nullptr);
        QObject::disconnect(mDataSource, nullptr, mOutline, nullptr);
        QObject::disconnect(mOutline, nullptr, mOutline, nullptr);
    }
}

// Nothing is shown at once: the next updateApplicationBadge() of whichever controller uses the new
// handler.
void KXFolderViewController::setBadgeHandler(std::function<void(const QString&)> handler)
{
    kxBadgeHandler() = std::move(handler);
}

// Copies the outline's selection into the tree as index paths. selectedRows() reports a row only
// when all its columns are selected, which is why treeSelectionChanged() selects up to the last
// column.
void KXFolderViewController::outlineSelectionChanged()
{
    // Set while the other direction is copying; without it each side would answer the other's
    // change with one of its own.
    if (mSyncing)
        return;
    mSyncing = true;
    QList<KPIndexPath> paths;
    for (const QModelIndex& index : mOutline->selectionModel()->selectedRows())
        if (const KPTreeNode* node = mDataSource->nodeForIndex(index))
            paths.append(node->indexPath());
    mTree->setSelectionIndexPaths(paths);
    mSyncing = false;
}

// Copies the tree's selection into the outline, replacing what was selected there. A path whose
// node has no row is passed over in the outline but stays selected in the tree.
void KXFolderViewController::treeSelectionChanged()
{
    if (mSyncing)
        return;
    mSyncing = true;
    QItemSelection selection;
    for (const KPIndexPath& path : mTree->selectionIndexPaths()) {
        const QModelIndex index = mDataSource->indexForNode(mTree->nodeAtIndexPath(path));
        if (index.isValid())
            selection.select(index, index.siblingAtColumn(mDataSource->columnCount() - 1));
    }
    // Clearing and selecting in one call avoids a moment with nothing selected. An empty selection
    // clears the outline.
    mOutline->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    mSyncing = false;
}

// An unset "isExpanded" counts as collapsed: opening such a folder writes true, collapsing it
// writes nothing. The comparison also keeps restoring from marking folders as changed in the
// library.
void KXFolderViewController::itemExpansionChanged(const QModelIndex& index, bool expanded)
{
    const KPTreeNode* node = mDataSource->nodeForIndex(index);
    const auto folder = node ? kpObjectFromValue<KXFolder>(node->representedObject()) : nullptr;
    // Restoring the remembered state writes nothing.
    if (folder && folder->isExpanded().value_or(false) != expanded)
        folder->setIsExpanded(expanded);
}

// ---- clip counts

void KXFolderViewController::contextDidChange(const KPNotification& notification)
{
    // The first change that touches a version starts the pause and later ones do not lengthen it:
    // changes at 0, 0.05 and 0.09 s share one refresh at about 0.1 s. Steady changes therefore
    // cannot put the refresh off for ever.
    if (mClipsCountTimer && mClipsCountTimer->isValid())
        return;
    QVariantList changed = notification.userInfo.value(KPInsertedObjectsKey).toList() +
                           notification.userInfo.value(KPDeletedObjectsKey).toList();
    // Updates count only when nothing was inserted or deleted.
    if (changed.isEmpty())
        changed = notification.userInfo.value(KPUpdatedObjectsKey).toList();
    for (const QVariant& value : changed) {
        // One version among the changes is enough to start the timer, and the search ends there.
        if (!dynamic_cast<KXVersion*>(kpObjectFromValue(value).get()))
            continue;
        // The pointer is cleared after the refresh, so updateClipsCountTimer() reports it as
        // pending until the counts have been announced.
        mClipsCountTimer = KPTimer::scheduledTimerOnMainLoop(ClipCountInterval, [this](KPTimer&) {
            reloadClipsCountColumn();
            mClipsCountTimer.reset();
        });
        return;
    }
}

void KXFolderViewController::reloadClipsCountColumn()
{
    // Counts calls, even those that find no folder to announce.
    ++mClipsCountReloads;
    for (const QVariant& value : mTree->content().toList()) {
        const KPObjectRef folder = kpObjectFromValue(value);
        // Only observers of the count are told; a folder nobody binds to it is skipped.
        if (!folder || !folder->hasObservers(kxClipCountKey))
            continue;
        // Nothing is assigned between the two calls: the pair only makes the observers read the
        // count anew.
        folder->willChangeValueForKey(kxClipCountKey);
        folder->didChangeValueForKey(kxClipCountKey);
    }
    // The item model reads the counts when the rows are drawn: a repaint shows the new ones.
    // (Announcing a data change would make the outline measure every row's size again.)
    if (mOutline)
        mOutline->viewport()->update();
}

// ---- badge

void KXFolderViewController::updateApplicationBadge()
{
    // Zero gives an empty label rather than "0"; three failed jobs give "3".
    const quint64 count = mWorkState->unreadFailedJobsCount();
    const QString label = count != 0 ? QString::number(count) : QString();
    if (kxBadgeHandler())
        kxBadgeHandler()(label);
    else
        KPLauncherBadge::setBadgeLabel(label);
}

void KXFolderViewController::applicationDidFinishLaunching()
{
    updateApplicationBadge();
}

// The argument is not needed, since the count is read from mWorkState, the controller this object
// registered with.
void KXFolderViewController::didUpdateWorkStateOfController(KXWorkStateController*)
{
    updateApplicationBadge();
}

// ---- new folders and imports

void KXFolderViewController::didCreateNewFolder(const KPNotification& notification)
{
    // The poster has to send a KXFolder as the object, because this cast is not checked at run
    // time.
    const auto* posted = static_cast<const KXFolder*>(notification.object);
    if (!posted || !mOutline)
        return;
    // The command selected the folder before the outline knew it: build the tree again so that
    // the folder has its node, and select it there.
    const auto folder = std::dynamic_pointer_cast<KXFolder>(const_cast<KXFolder*>(posted)->shared_from_this());
    if (!folder)
        return;
    mTree->setProjectFolder(mSelection->currentProject());
    mSelection->selectFolder(folder);
    // Looked up only after the tree was built again, since before that the outline may have no row
    // for the folder.
    const int row = KUOutlineViewExtensions::rowForRepresentedObject(mOutline, kpObjectValue(folder));
    // Without a row there is nothing to edit; the folder stays selected in the selection
    // controller.
    if (row < 0)
        return;
    // The row number counts the visible rows from the top across all levels, while a model index
    // needs parent and position. Stepping down from the first row translates it: row 3 is reached
    // in three steps. Running out of rows gives an invalid index and ends the handler.
    QModelIndex index = mDataSource->index(0, 0);
    for (int step = 0; step < row && index.isValid(); ++step)
        index = mOutline->indexBelow(index);
    if (!index.isValid())
        return;
    mOutline->setCurrentIndex(index);
    // A missing key reads as false, so the name goes into editing unless the poster set the key to
    // true.
    if (!notification.userInfo.value(KXFolderCreationNamedKey).toBool())
        mOutline->edit(index);
}

// Only the folder's ID and a weak pointer travel to the main thread, so the block neither keeps
// the selection controller alive nor depends on this object. A notification without an ID is
// ignored.
void KXFolderViewController::finishedImportingBin(const KPNotification& notification)
{
    const QVariant value = notification.userInfo.value(KXImportingBinFolderIDKey);
    if (!value.canConvert<KPManagedObjectID>())
        return;
    const auto folderID = value.value<KPManagedObjectID>();
    std::weak_ptr<KXSelectionController> weak = mSelection;
    KPMainThread::perform([weak, folderID] {
        if (const auto selection = weak.lock())
            selection->selectFolderWithID(folderID);
    });
}

// ---- menu validation

const QStringList& KXFolderViewController::validatedActions()
{
    // The constructor's handlers, respondsToAction() and validateMenuItem() share this list. An
    // action added here also needs its rule in folderAllows(), which otherwise allows it for any
    // selected folder.
    static const QStringList actions{QStringLiteral("newFolder:"),
                                     QStringLiteral("newMediaBinFolder:"),
                                     QStringLiteral("newSmartFolder:"),
                                     QStringLiteral("relink:"),
                                     QStringLiteral("deleteItem:"),
                                     QStringLiteral("backup:"),
                                     QStringLiteral("archive:"),
                                     QStringLiteral("restore:"),
                                     QStringLiteral("editSmartFolder:"),
                                     QStringLiteral("newBinFromSmartFolder:"),
                                     QStringLiteral("exportFCP7XML:"),
                                     QStringLiteral("exportFCPXXML:"),
                                     QStringLiteral("exportREDCineXLuaScript:"),
                                     QStringLiteral("exportIRCP:"),
                                     QStringLiteral("exportALE:")};
    return actions;
}

KPResponder* KXFolderViewController::responderBehind(const QString& action) const
{
    // The key window's part of the chain after this controller (none when it is not in it), then
    // the application and the command targets behind it.
    KPApplication& application = KPApplication::shared();
    QList<KPResponder*> behind = application.keyWindowResponders();
    // With this controller second of four responders, "at" is 1 and mid(2) leaves the last two.
    // When it is not in the chain the list is empty, and the application and its command targets
    // alone are asked.
    const qsizetype at = behind.indexOf(const_cast<KXFolderViewController*>(this));
    behind = at < 0 ? QList<KPResponder*>() : behind.mid(at + 1);
    KPResponder* target = application.targetForActionAmong(behind, action);
    // Returning this controller would make its handler send the action to itself without end.
    return target == this ? nullptr : target;
}

// An action on the list is answered only while someone behind can carry it out, so this result
// changes with the chain.
bool KXFolderViewController::respondsToAction(const QString& action) const
{
    return validatedActions().contains(action) && responderBehind(action);
}

// The folder's rule comes first and its refusal is final. A responder behind that gives no answer
// of its own counts as allowing the item, so the result is never empty.
std::optional<bool> KXFolderViewController::validateMenuItem(const KPValidatedItem& item)
{
    if (!folderAllows(item))
        return false;
    // What the folder allows, the responder that carries the action out may still refuse.
    if (validatedActions().contains(item.action))
        if (KPResponder* behind = responderBehind(item.action))
            return behind->validateMenuItem(item).value_or(true);
    return true;
}

bool KXFolderViewController::folderAllows(const KPValidatedItem& item) const
{
    // The rules apply to the library tab alone; while it is not selected in the side bar, every
    // item is refused.
    if (!KXMainTabController::sharedController().selectedSideTabIdentifiers().contains(
            KXLibraryTabController::classIdentifier()))
        return false;
    // With several folders selected the first one decides for all of them.
    const QList<KXFolderRef> selected = mTree->selectedFolders();
    if (selected.isEmpty() || !selected.first())
        return false;
    const KXFolder& folder = *selected.first();
    const qint64 type = folder.folderType().value_or(0);
    const QString& action = item.action;
    if (action == QLatin1String("newFolder:") || action == QLatin1String("newMediaBinFolder:") ||
        action == QLatin1String("newSmartFolder:"))
        return kxIsContentFolderType(type) || type == KXFolderTypeCameraRollRoot || type == KXFolderTypeVolumes;
    if (action == QLatin1String("relink:"))
        return kxIsContentFolderType(type);
    // The outline itself must hold the focus. While a name is being edited the editor holds it, so
    // deleting text cannot delete the folder.
    if (action == QLatin1String("deleteItem:"))
        return mOutline && mOutline->window()->focusWidget() == mOutline && kxIsContentFolderType(type);
    // Only a smart folder has a predicate to edit; "No Backup" is the library's own.
    if (action == QLatin1String("editSmartFolder:"))
        return type == KXFolderTypeSmartFolder && folder.name() != QLatin1String("No Backup");
    // The "No Backup" folder passes here although its predicate cannot be edited: a bin made from
    // it leaves the folder as it is.
    if (action == QLatin1String("newBinFromSmartFolder:"))
        return type == KXFolderTypeSmartFolder;
    static const QStringList withVideoVersions{QStringLiteral("backup:"),        QStringLiteral("archive:"),
                                               QStringLiteral("restore:"),       QStringLiteral("exportFCP7XML:"),
                                               QStringLiteral("exportFCPXXML:"), QStringLiteral("exportREDCineXLuaScript:"),
                                               QStringLiteral("exportIRCP:"),    QStringLiteral("exportALE:")};
    // These actions work on clips, so a folder of the right type without a video version is
    // refused too.
    if (withVideoVersions.contains(action))
        return kxIsContentFolderType(type) && kxHasVideoVersion(folder);
    // An action without a rule above is allowed once a folder is selected in the library tab.
    return true;
}

// ---- undo

namespace {
// Declared ahead because the two functions refer to each other.
void kxRegisterRoundButtonRedo();

// The step's two halves only register each other, so they hold nothing of the controller.
void kxRegisterRoundButtonUndo()
{
    // Running either half registers the other, which lets the step go back and forth any number of
    // times. The name is set in this half only.
    const auto manager = KDUndoManager::sharedManager();
    manager->setActionName(QStringLiteral("Click on round button"));
    manager->registerUndo([] { kxRegisterRoundButtonRedo(); });
}

void kxRegisterRoundButtonRedo()
{
    KDUndoManager::sharedManager()->registerUndo([] { kxRegisterRoundButtonUndo(); });
}
} // namespace

void KXFolderViewController::doWithUndo()
{
    kxRegisterRoundButtonUndo();
}

// Makes the same registration that the undo half makes when it runs.
void KXFolderViewController::performUndo()
{
    kxRegisterRoundButtonRedo();
}
