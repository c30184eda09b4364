/*
 * Keeps the browsing state of the library consistent (project, folder, listed versions, their
 * selection, the current version and its resources) and announces changes through key-value
 * observing. Control mostly runs downwards: a new folder relists its versions, the listing remaps
 * the selection, and the selection decides the current version, its clip version and its
 * resources. Positions and objects of a selection update each other, and that loop ends because
 * their setters return at once for an equal value. Other threads read the project, folder and clip
 * version through a locked snapshot of identifiers. Bursts of saves by other contexts lead to one
 * relisting.
 */
#include "shared/library/KXSelectionController.h"

#include "datastore/KDManagedObjectContext.h"
#include "model/KXFolder.h"
#include "model/KXResourceOwner.h"
#include "model/KXVersion.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoResource.h"
#include "model/KXVideoVersion.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPException.h"
#include "platform/core/KPKeyValueObserving.h"
#include "platform/core/KPMainThread.h"
#include "platform/core/KPUserDefaults.h"
#include "shared/library/KXFolderTreeSelection.h"
#include "shared/library/KXModelManager.h"
#include "shared/library/KXVersionListing.h"
#include "utilities/values/KUNestedBool.h"

#include <QHash>
#include <QTimer>
#include <QSet>

// Registers sharedController() as the source of the instance, so a lookup through the class
// registry and a direct call both end at the same controller.
KP_REGISTER_SINGLETON_CLASS(KXSelectionController, KPObject, KXSelectionController::sharedController);

namespace {

// These strings are the controller's interface for key-value coding: valueForKey(),
// setValueForKey() and the will/did change calls all compare or send exactly this text. Changing
// the spelling of one disconnects observers that still use the old key, and the compiler does not
// notice.
const QString kxCurrentProject = QStringLiteral("currentProject");
const QString kxCurrentFolder = QStringLiteral("currentFolder");
const QString kxSelectedFolders = QStringLiteral("selectedFolders");
const QString kxVideoVersions = QStringLiteral("videoVersions");
const QString kxSelectedVideoVersionIndexes = QStringLiteral("selectedVideoVersionIndexes");
const QString kxSelectedVideoVersions = QStringLiteral("selectedVideoVersions");
const QString kxCurrentVideoVersion = QStringLiteral("currentVideoVersion");
const QString kxVideoResources = QStringLiteral("videoResources");
const QString kxSelectedVideoResourceIndexes = QStringLiteral("selectedVideoResourceIndexes");
const QString kxSelectedVideoResources = QStringLiteral("selectedVideoResources");
const QString kxCurrentVideoResource = QStringLiteral("currentVideoResource");
const QString kxVersions = QStringLiteral("versions");
const QString kxSelectedVersionIndexes = QStringLiteral("selectedVersionIndexes");
const QString kxSelectedVersions = QStringLiteral("selectedVersions");
const QString kxCurrentVersion = QStringLiteral("currentVersion");
const QString kxSearchString = QStringLiteral("searchString");
const QString kxSearchPredicate = QStringLiteral("searchPredicate");
const QString kxVersionSortDescriptors = QStringLiteral("versionSortDescriptors");
const QString kxIsHidingResiduals = QStringLiteral("isHidingResiduals");
const QString kxAllowNoCurrentVersion = QStringLiteral("allowNoCurrentVersion");
const QString kxSelectedResourceOwners = QStringLiteral("selectedResourceOwners");
const QString kxCurrentResourceOwner = QStringLiteral("currentResourceOwner");
const QString kxSelectedVideoClips = QStringLiteral("selectedVideoClips");
const QString kxCurrentVideoClip = QStringLiteral("currentVideoClip");

// The keys whose changes the controller announces by hand.
const QSet<QString>& kxManualKeys()
{
    // A setter that calls willChangeValueForKey() and didChangeValueForKey() itself needs its key
    // in this set. Without the entry, a write through setValueForKey() could be announced a second
    // time by the automatic notification, see automaticallyNotifiesObserversForKey().
    static const QSet<QString> keys{kxCurrentProject,
                                    kxCurrentFolder,
                                    kxSelectedFolders,
                                    kxVideoVersions,
                                    kxSelectedVideoVersionIndexes,
                                    kxSelectedVideoVersions,
                                    kxCurrentVideoVersion,
                                    kxVideoResources,
                                    kxSelectedVideoResourceIndexes,
                                    kxSelectedVideoResources,
                                    kxCurrentVideoResource,
                                    kxVersions,
                                    kxSelectedVersionIndexes,
                                    kxSelectedVersions,
                                    kxCurrentVersion};
    return keys;
}

// A library object that is no longer there to select.
template <typename T> bool kxGone(const std::shared_ptr<T>& object)
{
    // The null test has to come first because the other two dereference the object.
    return !object || object->isDeleted() || !object->managedObjectContext();
}

// Library objects compare by identity, folders also by their identifier.
bool kxSameFolder(const KXFolderRef& a, const KXFolderRef& b)
{
    return a == b || (a && b && a->objectID() == b->objectID());
}

// The positions in the list of the elements contained in the other list (an empty set for none).
template <typename List, typename Elements>
KPIndexSet kxPositions(const std::optional<List>& list, const std::optional<Elements>& elements)
{
    if (!list || !elements || elements->isEmpty())
        return KPIndexSet();
    // Hashing the wanted addresses makes this one pass over the list instead of a nested search.
    // The positions come out ascending, and an element that the list holds twice yields both of
    // its positions.
    QSet<const void*> wanted;
    wanted.reserve(elements->size());
    for (const auto& element : *elements)
        wanted.insert(element.get());
    QList<qsizetype> positions;
    for (qsizetype i = 0; i < list->size(); ++i)
        if (wanted.contains((*list)[i].get()))
            positions.append(i);
    return KPIndexSet::fromList(positions);
}

// The elements at the indexes within the list; absent for an absent list.
template <typename List>
std::optional<List> kxElementsAt(const std::optional<List>& list, const std::optional<KPIndexSet>& indexes)
{
    // An absent list and an empty result mean different things to the callers: absent indexes on a
    // present list give an empty list, not an absent one.
    if (!list)
        return std::nullopt;
    // A run of indexes (a range selected, all selected) is one slice, the whole list shared.
    if (indexes && !indexes->isEmpty() && indexes->lastIndex() < list->size() &&
        indexes->lastIndex() - indexes->firstIndex() + 1 == indexes->count())
        return list->mid(indexes->firstIndex(), indexes->count());
    // Reached for indexes with gaps or beyond the end. With {1, 3}, 3 - 1 + 1 is 3 but the count
    // is 2, so the elements are picked one by one, while {2, 3, 4} gives 3 for both and was sliced
    // above. Indexes past the end are dropped, not treated as an error.
    List elements;
    if (indexes) {
        elements.reserve(indexes->count());
        for (qsizetype index : *indexes)
            if (index < list->size())
                elements.append((*list)[index]);
    }
    return elements;
}

// Whether every element is in the list and none is gone.
template <typename Elements, typename List> bool kxAllContained(const Elements& elements, const List& list)
{
    // Membership goes by address, so an equal object registered in another context does not count
    // as a member.
    QSet<const void*> members;
    members.reserve(list.size());
    for (const auto& member : list)
        members.insert(member.get());
    for (const auto& element : elements)
        if (kxGone(element) || !members.contains(element.get()))
            return false;
    return true;
}

// Compares addresses only and does not test whether the element is gone; callers that care call
// kxGone() first.
template <typename List> bool kxContains(const std::optional<List>& list, const void* object)
{
    if (!list)
        return false;
    for (const auto& element : *list)
        if (element.get() == object)
            return true;
    return false;
}

// The index-set rule of a selection within a list: for a list with elements a present, non-empty
// set ending below its count; otherwise only an absent set.
template <typename List> bool kxValidIndexes(const std::optional<List>& list, const std::optional<KPIndexSet>& indexes)
{
    // For a list of 3 elements {0, 2} passes, while {3}, an empty set and an absent set fail.
    // Testing the last index is enough, because it is the largest one.
    if (list && !list->isEmpty())
        return indexes && !indexes->isEmpty() && indexes->lastIndex() < list->size();
    return !indexes;
}

// The fallback for a selection of positions that breaks the rule: the first element of a list that
// has any, otherwise an empty set.
template <typename List> std::optional<KPIndexSet> kxDefaultIndexes(const std::optional<List>& list)
{
    return list && !list->isEmpty() ? KPIndexSet(0) : KPIndexSet();
}

// The selection rule: within a list with elements a present, non-empty selection of its members,
// none gone; otherwise only an absent selection.
template <typename List> bool kxValidSelection(const std::optional<List>& list, const std::optional<List>& selection)
{
    if (list && !list->isEmpty())
        return selection && !selection->isEmpty() && kxAllContained(*selection, *list);
    return !selection;
}

// The fallback for a selection of objects takes whatever the selected positions point at, so
// positions and objects agree again after a bad value was offered.
template <typename List>
std::optional<List> kxDefaultSelection(const std::optional<List>& list, const std::optional<KPIndexSet>& indexes)
{
    if (!list || list->isEmpty())
        return std::nullopt;
    return kxElementsAt(list, indexes);
}

// An absent list becomes an invalid variant and an empty list becomes an empty variant list, so
// observers can tell "nothing to show" from "shown, but empty".
template <typename T> QVariant kxListValue(const std::optional<QList<std::shared_ptr<T>>>& list)
{
    if (!list)
        return QVariant();
    QVariantList values;
    values.reserve(list->size());
    for (const auto& element : *list)
        values.append(kpObjectValue(element));
    return values;
}

// The reverse of kxListValue(): an invalid or null variant is an absent list. Elements that are
// not of type T are skipped silently, so the result can be shorter than the value passed in.
template <typename T> std::optional<QList<std::shared_ptr<T>>> kxListFromValue(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    QList<std::shared_ptr<T>> list;
    for (const QVariant& element : value.toList())
        if (auto typed = kpObjectFromValue<T>(element))
            list.append(typed);
    return list;
}

QVariant kxIndexesValue(const std::optional<KPIndexSet>& indexes)
{
    return indexes ? QVariant::fromValue(*indexes) : QVariant();
}

// A value of another type counts as an absent selection; it is not converted.
std::optional<KPIndexSet> kxIndexesFromValue(const QVariant& value)
{
    if (value.metaType() == QMetaType::fromType<KPIndexSet>())
        return value.value<KPIndexSet>();
    return std::nullopt;
}

template <typename T> QVariant kxObjectValue(const std::shared_ptr<T>& object)
{
    return object ? kpObjectValue(object) : QVariant();
}

// A fetch by identifier that answers nothing for a missing or deleted object.
KPManagedObjectRef kxExistingObject(KDManagedObjectContext* context, const KPManagedObjectID& id)
{
    if (!context || id.isNull())
        return nullptr;
    // The lookup reports an object it cannot find by throwing. Turning that into null lets callers
    // treat an identifier whose object was deleted meanwhile like no identifier at all. Exceptions
    // of other types still pass through.
    try {
        return context->existingObjectWithID(id);
    } catch (const KPException&) {
        return nullptr;
    }
}

// A plain pointer to the shared pointer, which nothing here deletes: no destructor of the
// controller runs during static destruction at exit, when objects it refers to may already be
// gone.
std::shared_ptr<KXSelectionController>* gKXSharedSelectionController = nullptr;

} // namespace

// The global is set before initSingleton() runs, so code reached from the set-up that asks for the
// shared controller gets this instance instead of starting a second one. The first call belongs on
// the main thread, because the model manager and its main context may only be requested there.
// Without a store the context is null and the controller exists without observing any context.
std::shared_ptr<KXSelectionController> KXSelectionController::sharedController()
{
    if (gKXSharedSelectionController)
        return *gKXSharedSelectionController;
    const std::shared_ptr<KXModelManager> manager = KXModelManager::sharedModelManager();
    gKXSharedSelectionController = new std::shared_ptr<KXSelectionController>(
        std::make_shared<KXSelectionController>(manager ? manager->managedObjectContext() : nullptr));
    (*gKXSharedSelectionController)->initSingleton();
    return *gKXSharedSelectionController;
}

KXSelectionController::KXSelectionController(std::shared_ptr<KDManagedObjectContext> mainContext)
    : mMainContext(std::move(mainContext))
{
}

KXSelectionController::~KXSelectionController() = default;

// Separate from the constructor because shared_from_this() works only once a shared pointer owns
// the object. The setting for residuals is applied before the first sort, so the first listing
// already respects it.
void KXSelectionController::initSingleton()
{
    mDontUpdateVideo = std::make_shared<KUNestedBool>();
    mDontUpdateVersion = std::make_shared<KUNestedBool>();

    KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
    setIsHidingResiduals(defaults.boolForKey(KXVersionListing::KXHideResidualsInLibraryKey));
    // Blocks that are queued for later hold this weak reference. If the controller is gone when
    // such a block finally runs, the block does nothing, and a waiting block does not keep the
    // controller alive.
    const std::weak_ptr<KXSelectionController> weak = std::static_pointer_cast<KXSelectionController>(shared_from_this());
    mDefaultsObservation =
        KPNotificationObservation(KPUserDefaultsDidChangeNotification, &defaults, [weak](const KPNotification&) {
            // A defaults change can be posted on any thread, while relisting belongs on the main
            // one. The value is read when the block runs, not when the notice arrives, so the
            // latest setting wins. Changes to other defaults cost little, since
            // setIsHidingResiduals() returns for an equal value.
            const auto apply = [weak] {
                if (const auto controller = weak.lock())
                    controller->setIsHidingResiduals(
                        KPUserDefaults::standardUserDefaults().boolForKey(KXVersionListing::KXHideResidualsInLibraryKey));
            };
            if (KPMainThread::isMainThread())
                apply();
            else
                KPMainThread::perform(apply);
        });

    // Only the first stored descriptor is proposed as the initial order. The stored list therefore
    // must not be empty, because first() requires an element.
    if (mMainContext && mMainContext->persistentStoreCoordinator()) {
        const KPManagedObjectModel& model = *mMainContext->persistentStoreCoordinator()->managedObjectModel();
        sortVersionsWithSortDescriptors({KXVersionListing::storedSortDescriptors(model).first()});
    }

    if (mMainContext) {
        // Converted to the base class before it becomes an untyped pointer, because notifications
        // are matched by address and a base subobject may lie at a different address than the
        // derived object. The save observation below compares against the same value.
        const void* context = static_cast<KPManagedObjectContext*>(mMainContext.get());
        mObjectsDidChangeObservation = KPNotificationObservation(
            KPManagedObjectContextObjectsDidChangeNotification, context, [this](const KPNotification& notification) {
                if (!KPMainThread::isMainThread())
                    return;
                // Folder insertions and deletions are of interest only between a foreign save and
                // the end of its merge; ordinary edits in the main context skip the scan. Once one
                // folder was found the flag stays set and later notices skip it too, until
                // followBackgroundSaves() takes the flag.
                if (mAwaitingMerge && !mFoldersChangedByMerge)
                    for (const QString& key : {KPInsertedObjectsKey, KPDeletedObjectsKey})
                        for (const QVariant& value : notification.userInfo.value(key).toList())
                            if (dynamic_cast<KXFolder*>(kpObjectFromValue(value).get())) {
                                mFoldersChangedByMerge = true;
                                break;
                            }
                managedObjectContextObjectsDidChange();
            });
        // A save of another context over the same store (a registration, a job, a deletion or
        // duplication on a worker) is merged into the main context on the main thread; the views
        // follow in the turn after, once for every save merged by then.
        const KPPersistentStoreCoordinatorRef coordinator = mMainContext->persistentStoreCoordinator();
        // Registered for every sender, because the contexts that save are not known in advance.
        // The block runs on the thread that saves, so it only filters, sets flags and queues work.
        // The main context's own saves and those over a different store coordinator are ignored.
        mBackgroundSaveObservation =
            KPNotificationObservation(KPManagedObjectContextDidSaveNotification, nullptr,
                                      [this, weak, context, coordinator](const KPNotification& notification) {
                                          const auto* saving = static_cast<const KPManagedObjectContext*>(notification.object);
                                          if (!saving || notification.object == context || !coordinator ||
                                              saving->persistentStoreCoordinator() != coordinator)
                                              return;
                                          mAwaitingMerge = true;
                                          // The exchange makes exactly one save the one that
                                          // schedules. If three saves arrive before the follow-up
                                          // runs, the first sees false and queues it, and the
                                          // other two see true and return.
                                          if (mFollowScheduled.exchange(true))
                                              return;
                                          // Queued behind the merge the save has asked for.
                                          const auto follow = [weak] {
                                              // A zero timer runs in a later turn of the main
                                              // event loop, so merges already queued there come
                                              // first.
                                              QTimer::singleShot(0, [weak] {
                                                  if (const auto controller = weak.lock())
                                                      controller->followBackgroundSaves();
                                              });
                                          };
                                          if (KPMainThread::isMainThread())
                                              follow();
                                          else
                                              KPMainThread::perform(follow);
                                      });
        // Objects saved for the first time gain the permanent identifiers the readers need.
        mDidSaveObservation = KPNotificationObservation(KPManagedObjectContextDidSaveNotification, context,
                                                        [this](const KPNotification&) { refreshSnapshot(); });
    }
}

void KXSelectionController::setFolderTreeController(std::shared_ptr<KXFolderTreeSelection> tree)
{
    // The old observation is dropped before the tree is replaced, since it is tied to the old tree
    // and that tree may be destroyed by the assignment. A tree that is null or not a KPObject is
    // kept but not observed; outlineSelectionDidChange() then has to be called by hand.
    mFolderTreeObservation.reset();
    mFolderTree = std::move(tree);
    if (auto* observable = dynamic_cast<KPObject*>(mFolderTree.get()))
        mFolderTreeObservation = std::make_unique<KPKeyValueObservation>(
            kpObserve(observable, KXSelectionControllerSelectedObjects, 0,
                      [this](const QString&, KPObject*, const KPKeyValueChange&) { outlineSelectionDidChange(); }));
}

// Without a tree the selection becomes absent, which setSelectedFolders() treats as different from
// an empty one.
void KXSelectionController::outlineSelectionDidChange()
{
    setSelectedFolders(mFolderTree ? std::optional(mFolderTree->selectedFolders()) : std::nullopt);
}

// ---- current project, folders

void KXSelectionController::setCurrentProject(const KXFolderRef& project)
{
    // Another instance of the same folder counts as no change, so the stored instance stays. The
    // snapshot is written before the change is announced, so an observer that asks through another
    // context already gets the new project.
    if (kxSameFolder(project, mCurrentProject))
        return;
    willChangeValueForKey(kxCurrentProject);
    mCurrentProject = project;
    storeSnapshot(Reader::Project, project);
    didChangeValueForKey(kxCurrentProject);
}

// The list is compared in order, so the same folders in another order are a change. The current
// folder is derived after the announcement, and from the tree's own selection rather than from
// this list.
void KXSelectionController::setSelectedFolders(const std::optional<QList<KXFolderRef>>& folders)
{
    if (folders == mSelectedFolders)
        return;
    willChangeValueForKey(kxSelectedFolders);
    mSelectedFolders = folders;
    didChangeValueForKey(kxSelectedFolders);
    updateCurrentFolderOrMediaBin();
}

void KXSelectionController::setCurrentFolder(const KXFolderRef& folder)
{
    if (kxSameFolder(folder, mCurrentFolder))
        return;
    willChangeValueForKey(kxCurrentFolder);
    mCurrentFolder = folder;
    storeSnapshot(Reader::Folder, folder);
    // The listing and its selection are brought up to date between the will and did calls, so an
    // observer of the current folder finds versions that belong to it. updateVersions() stops
    // early when the new listing equals the old one, for example between two empty folders, so the
    // selection is updated explicitly as well.
    updateVersions();
    updateSelectedVersions();
    didChangeValueForKey(kxCurrentFolder);
}

void KXSelectionController::updateCurrentFolderOrMediaBin()
{
    // Folders of these three kinds can be current without being selected in the tree, so an empty
    // or multiple selection leaves them in place. With an ordinary current folder and two folders
    // selected, the first of the two becomes current; with none selected the current folder
    // becomes null.
    const bool single = mSelectedFolders && mSelectedFolders->size() == 1;
    if (!single && mCurrentFolder &&
        (mCurrentFolder->isProjectFolder() || mCurrentFolder->isJobsFolder() || mCurrentFolder->isVolumesRootFolder()))
        return;
    const KXFolderRef first = mFolderTree ? mFolderTree->selectedFolders().value(0) : nullptr;
    setCurrentFolder(kxGone(first) ? nullptr : first);
}

// Folders of the three special kinds are made current before the tree is touched. If the tree does
// not show such a folder, its selection is cleared at the end, and updateCurrentFolderOrMediaBin()
// then keeps the folder just set. Any other folder that the tree lacks ends up with a cleared
// selection.
void KXSelectionController::selectFolder(const KXFolderRef& folder)
{
    if (folder && (folder->isProjectFolder() || folder->isJobsFolder() || folder->isVolumesRootFolder()))
        setCurrentFolder(folder);
    if (!mFolderTree)
        return;
    // Each top-level node, then the nodes below it, depth first.
    std::function<bool(const QList<KXFolderTreeNode>&, QList<quint64>&)> below = [&](const QList<KXFolderTreeNode>& nodes,
                                                                                     QList<quint64>& path) {
        // The path holds the route to the node being tested. It is extended before the test and
        // shortened only after a miss, so on success it is left complete. The third child of the
        // second top-level node is found with the path [1, 2].
        for (qsizetype i = 0; i < nodes.size(); ++i) {
            path.append(quint64(i));
            if (kxSameFolder(nodes[i].folder, folder) || below(nodes[i].children, path))
                return true;
            path.removeLast();
        }
        return false;
    };
    if (folder) {
        const QList<KXFolderTreeNode> top = mFolderTree->folderTreeNodes();
        for (qsizetype i = 0; i < top.size(); ++i) {
            QList<quint64> path{quint64(i)};
            if (kxSameFolder(top[i].folder, folder) || below(top[i].children, path)) {
                mFolderTree->selectFolderAtIndexPath(path);
                return;
            }
        }
    }
    mFolderTree->clearFolderSelection();
}

// An unknown identifier, or one of an object that is not a folder, arrives as null and clears the
// tree's selection.
void KXSelectionController::selectFolderWithID(const KPManagedObjectID& folderID)
{
    selectFolder(std::dynamic_pointer_cast<KXFolder>(kxExistingObject(mMainContext.get(), folderID)));
}

// ---- versions

bool KXSelectionController::isValidVersions(const std::optional<QList<KXVersionRef>>& versions) const
{
    // Without a usable folder no listing is valid. An absent listing is valid only for a folder
    // that holds no versions, which is why updateVersions() can pass an absent value: it stays
    // absent for an empty folder and is replaced by a fresh listing otherwise.
    if (kxGone(mCurrentFolder))
        return false;
    const QList<KXVersionRef> all = mCurrentFolder->versions();
    if (!versions)
        return all.isEmpty();
    if (versions->size() != all.size())
        return false;
    // Each match is removed from the set, so a version listed twice fails at its second occurrence
    // even though the sizes agree: [A, A] against a folder of A and B is rejected.
    QSet<const void*> members;
    members.reserve(all.size());
    for (const KXVersionRef& version : all)
        members.insert(version.get());
    // As many distinct members as the folder holds: the same set.
    for (const KXVersionRef& version : *versions)
        if (kxGone(version) || !members.remove(version.get()))
            return false;
    return true;
}

// Builds the listing from the current folder, the setting for residuals, the search and the sort
// order. The search state is copied under the lock and the lock is released before listing,
// because versionSortDescriptors() takes the same lock. The text counts only while the active
// predicate is the very one made from it.
std::optional<QList<KXVersionRef>> KXSelectionController::defaultVersions() const
{
    QString text;
    KPPredicateRef predicate;
    {
        std::lock_guard guard(mListingLock);
        predicate = mSearchPredicate;
        if (predicate && predicate == mTextSearchPredicate)
            text = mTextSearchText;
    }
    // The search of the operator's text reads the fields directly; a predicate set on its own is
    // evaluated as it is.
    if (!text.isEmpty())
        return KXVersionListing::listVersionsMatching(mCurrentFolder, mHidingResiduals, text, versionSortDescriptors());
    return KXVersionListing::listVersions(mCurrentFolder, mHidingResiduals, predicate, versionSortDescriptors());
}

// A valid list is taken as it is, in its own order and without the search applied; anything else
// is replaced by defaultVersions(). Example: A is selected at position 0 of [A, B, C] and a search
// leaves [B, C]. A has no position, so the default {0} is used; it equals the old set, and only
// the explicit updateSelectedVersions() moves the selection from A to B.
void KXSelectionController::setVersions(const std::optional<QList<KXVersionRef>>& versions)
{
    std::optional<QList<KXVersionRef>> value = isValidVersions(versions) ? versions : defaultVersions();
    if (value == mVersions)
        return;
    willChangeValueForKey(kxVersions);
    mVersions = std::move(value);
    // The cached positions describe the old listing and must be dropped before the updates below,
    // which look up positions through listedPositions().
    mListedPositions.reset();
    mListedPositionsMade = false;
    updateVideoVersions();
    updateSelectedVersionIndexes();
    // Mapped indexes equal to the old ones recompute nothing, which would leave the selection
    // of the previous listing (a search that drops the selected versions): bring it over.
    updateSelectedVersions();
    didChangeValueForKey(kxVersions);
}

// Passing an absent value asks setVersions() to list afresh. This is the entry point after a
// change of folder, search, sort order, residuals or store content.
void KXSelectionController::updateVersions()
{
    setVersions(std::nullopt);
}

// Stores without checking; the list is expected to be the one updateVideoVersions() derived. The
// tables between listing and clip positions must already fit it, because the index update here
// reads them.
void KXSelectionController::setVideoVersions(const std::optional<QList<KXVideoVersionRef>>& versions)
{
    if (versions == mVideoVersions)
        return;
    willChangeValueForKey(kxVideoVersions);
    mVideoVersions = versions;
    updateSelectedVideoVersionIndexes();
    // The same for the clip versions at equal indexes of a new list.
    updateSelectedVideoVersions();
    didChangeValueForKey(kxVideoVersions);
}

void KXSelectionController::updateVideoVersions()
{
    // Both tables are rebuilt together with the clip list and before it is set. For a listing of
    // clip, other, clip they become {0, -1, 1} from listing to clips and {0, 2} from clips to
    // listing.
    mVideoIndexOfListed.clear();
    mListedIndexOfVideo.clear();
    if (!mVersions) {
        setVideoVersions(std::nullopt);
        return;
    }
    QList<KXVideoVersionRef> clips;
    clips.reserve(mVersions->size());
    mVideoIndexOfListed.reserve(size_t(mVersions->size()));
    for (const KXVersionRef& version : std::as_const(*mVersions)) {
        auto clip = std::dynamic_pointer_cast<KXVideoVersion>(version);
        mVideoIndexOfListed.push_back(clip ? clips.size() : -1);
        if (clip) {
            mListedIndexOfVideo.push_back(qsizetype(mVideoIndexOfListed.size() - 1));
            clips.append(std::move(clip));
        }
    }
    setVideoVersions(clips);
}

// Made on first use and kept until setVersions() replaces the listing. Answers null when the
// listing is absent or holds a version twice, since one position per version would then lose
// information; callers fall back to a scan. The flag also remembers such a failure, so it is not
// tried again on every call.
const QHash<const void*, qsizetype>* KXSelectionController::listedPositions() const
{
    if (!mListedPositionsMade && mVersions) {
        mListedPositionsMade = true;
        QHash<const void*, qsizetype> positions;
        positions.reserve(mVersions->size());
        bool distinct = true;
        for (qsizetype i = 0; distinct && i < mVersions->size(); ++i) {
            positions.insert((*mVersions)[i].get(), i);
            // After inserting element i a map of distinct keys has i + 1 entries. For [A, B, A] it
            // has 2 entries at i = 2 instead of 3, and the loop stops.
            distinct = positions.size() == i + 1;
        }
        if (distinct)
            mListedPositions = std::move(positions);
    }
    return mListedPositions ? &*mListedPositions : nullptr;
}

// With the cached positions the work depends on the size of the selection, not of the listing.
// Versions that are not listed are left out, so the result can be empty, which
// setSelectedVersionIndexes() may turn into the default.
KPIndexSet KXSelectionController::positionsInVersions(const std::optional<QList<KXVersionRef>>& elements) const
{
    const QHash<const void*, qsizetype>* positions = elements && !elements->isEmpty() ? listedPositions() : nullptr;
    if (!positions)
        return kxPositions(mVersions, elements);
    QList<qsizetype> found;
    found.reserve(elements->size());
    for (const KXVersionRef& element : *elements) {
        const auto at = positions->constFind(element.get());
        if (at != positions->constEnd())
            found.append(*at);
    }
    return KPIndexSet::fromList(found);
}

bool KXSelectionController::isValidSelectedVersionIndexes(const std::optional<KPIndexSet>& indexes) const
{
    return kxValidIndexes(mVersions, indexes);
}

std::optional<KPIndexSet> KXSelectionController::defaultSelectedVersionIndexes() const
{
    return kxDefaultIndexes(mVersions);
}

// Unless having no current version is allowed, a set that does not fit the listing is replaced as
// a whole by the default, not trimmed. When it is allowed, the set is stored as given, and indexes
// past the end simply yield no version later.
void KXSelectionController::setSelectedVersionIndexes(const std::optional<KPIndexSet>& indexes)
{
    std::optional<KPIndexSet> value = indexes;
    if (!mAllowNoCurrentVersion && !isValidSelectedVersionIndexes(value))
        value = defaultSelectedVersionIndexes();
    if (value == mSelectedVersionIndexes)
        return;
    willChangeValueForKey(kxSelectedVersionIndexes);
    mSelectedVersionIndexes = std::move(value);
    // The clip positions come first: updating the selected versions also refreshes the selected
    // clip versions, and those are read at the clip positions.
    updateSelectedVideoVersionIndexes();
    updateSelectedVersions();
    didChangeValueForKey(kxSelectedVersionIndexes);
}

// Carries the selection over to a new listing by object. With B selected in [A, B, C] and a new
// listing [B, C], the selected position moves from 1 to 0 and the selection stays B.
void KXSelectionController::updateSelectedVersionIndexes()
{
    setSelectedVersionIndexes(positionsInVersions(mSelectedVersions));
}

// The cached positions replace a fresh set of the whole listing for each check. The slower
// kxValidSelection() handles empty or absent values and listings with repeated versions.
bool KXSelectionController::isValidSelectedVersions(const std::optional<QList<KXVersionRef>>& versions) const
{
    const QHash<const void*, qsizetype>* positions =
        mVersions && !mVersions->isEmpty() && versions && !versions->isEmpty() ? listedPositions() : nullptr;
    if (!positions)
        return kxValidSelection(mVersions, versions);
    for (const KXVersionRef& version : *versions)
        if (kxGone(version) || !positions->contains(version.get()))
            return false;
    return true;
}

std::optional<QList<KXVersionRef>> KXSelectionController::defaultSelectedVersions() const
{
    return kxDefaultSelection(mVersions, mSelectedVersionIndexes);
}

// One version that is gone or not listed invalidates the whole selection, which then falls back to
// the versions at the positions selected now.
void KXSelectionController::setSelectedVersions(const std::optional<QList<KXVersionRef>>& versions)
{
    std::optional<QList<KXVersionRef>> value = versions;
    if (!mAllowNoCurrentVersion && !isValidSelectedVersions(value))
        value = defaultSelectedVersions();
    storeSelectedVersions(value, true);
}

// The second argument says whether positions still have to be derived from the objects;
// updateSelectedVersions() passes false because it has just read the objects at those positions.
// The value is not checked here.
void KXSelectionController::storeSelectedVersions(const std::optional<QList<KXVersionRef>>& value, bool mapPositions)
{
    if (value == mSelectedVersions)
        return;
    willChangeValueForKey(kxSelectedVersions);
    mSelectedVersions = value;
    if (mapPositions) {
        // New positions lead back into this method with the versions in listing order. Selecting
        // [C, A] in [A, B, C] while only B was selected gives the positions {0, 2}, and the nested
        // call leaves [A, C]. If the positions were already {0, 2}, the order given is kept.
        const KPIndexSet positions = positionsInVersions(value);
        if (mSelectedVersionIndexes != positions)
            setSelectedVersionIndexes(positions);
    }
    updateSelectedVideoVersions();
    // setCurrentVersion() accepts any value while having none is allowed, so an absent selection
    // has to clear the current version explicitly here. Otherwise the present version is offered
    // again and replaced if it left the selection.
    if (!value && mAllowNoCurrentVersion)
        setCurrentVersion(nullptr);
    else
        updateCurrentVersion();
    didChangeValueForKey(kxSelectedVersions);
}

void KXSelectionController::updateSelectedVersions()
{
    // The versions at indexes within a listing of distinct versions: their positions are those
    // very indexes, and the check of setSelectedVersions could only put the same versions back
    // (its default is the versions at the selected indexes), so neither is done again.
    const bool atListedIndexes = mVersions && !mVersions->isEmpty() && mSelectedVersionIndexes &&
                                 !mSelectedVersionIndexes->isEmpty() &&
                                 mSelectedVersionIndexes->lastIndex() < mVersions->size() && listedPositions();
    if (atListedIndexes)
        storeSelectedVersions(kxElementsAt(mVersions, mSelectedVersionIndexes), false);
    else
        setSelectedVersions(kxElementsAt(mVersions, mSelectedVersionIndexes));
}

// Null is valid only when the selection is absent; an empty but present selection does not accept
// it.
bool KXSelectionController::isValidCurrentVersion(const KXVersionRef& version) const
{
    if (!version)
        return !mSelectedVersions;
    return !kxGone(version) && kxContains(mSelectedVersions, version.get());
}

KXVersionRef KXSelectionController::defaultCurrentVersion() const
{
    if (!mSelectedVersions || mSelectedVersions->isEmpty() || kxGone(mSelectedVersions->first()))
        return nullptr;
    return mSelectedVersions->first();
}

// A version outside the selection, or one that is gone, is replaced by the first selected version,
// unless having no current version is allowed, in which case any value is stored.
void KXSelectionController::setCurrentVersion(const KXVersionRef& version)
{
    if (!mAllowNoCurrentVersion && !isValidCurrentVersion(version)) {
        storeCurrentVersion(defaultCurrentVersion(), true);
        return;
    }
    storeCurrentVersion(version, false);
}

// A value that came from the default is stored and announced even if it equals the present one,
// and the resources are read again. Only a value accepted as given takes the shortcut for
// equality.
void KXSelectionController::storeCurrentVersion(const KXVersionRef& version, bool defaulted)
{
    if (!defaulted && version == mCurrentVersion)
        return;
    willChangeValueForKey(kxCurrentVersion);
    mCurrentVersion = version;
    // Both updates read mCurrentVersion, so they must follow the assignment; they finish before
    // observers hear of the new version.
    updateCurrentVideoVersion();
    updateVideoResources();
    didChangeValueForKey(kxCurrentVersion);
}

void KXSelectionController::updateCurrentVersion()
{
    setCurrentVersion(mCurrentVersion);
}

// ---- clip versions

void KXSelectionController::setSelectedVideoVersionIndexes(const std::optional<KPIndexSet>& indexes, bool updateVersions)
{
    if (indexes == mSelectedVideoVersionIndexes)
        return;
    // A change that starts from the clip list is not stored here. It is translated to listing
    // positions and comes back through setSelectedVersionIndexes(), which calls this method again
    // with false. With the table {0, 2}, clip position 1 becomes listing position 2. Positions
    // beyond the table are dropped.
    if (updateVersions) {
        // Clip-version positions to positions within the listing.
        std::optional<KPIndexSet> positions;
        if (indexes) {
            QList<qsizetype> listed;
            listed.reserve(indexes->count());
            for (qsizetype clip : *indexes)
                if (clip < qsizetype(mListedIndexOfVideo.size()))
                    listed.append(mListedIndexOfVideo[size_t(clip)]);
            positions = KPIndexSet::fromList(listed);
        }
        setSelectedVersionIndexes(positions);
        return;
    }
    willChangeValueForKey(kxSelectedVideoVersionIndexes);
    mSelectedVideoVersionIndexes = indexes;
    updateSelectedVideoVersions();
    didChangeValueForKey(kxSelectedVideoVersionIndexes);
}

// The way from listing to clips. It stores with updateVersions false, as otherwise the change
// would be sent back to the listing it came from.
void KXSelectionController::updateSelectedVideoVersionIndexes()
{
    if (!mSelectedVersionIndexes) {
        setSelectedVideoVersionIndexes(std::nullopt, false);
        return;
    }
    // Every listed version a clip version: the indexes are the same.
    if (mListedIndexOfVideo.size() == mVideoIndexOfListed.size() &&
        mSelectedVersionIndexes->lastIndex() < qsizetype(mVideoIndexOfListed.size())) {
        setSelectedVideoVersionIndexes(mSelectedVersionIndexes, false);
        return;
    }
    // Selected versions that are no clip versions have -1 in the table and are left out. Selecting
    // only such versions gives an empty set rather than an absent one.
    QList<qsizetype> clips;
    clips.reserve(mSelectedVersionIndexes->count());
    for (qsizetype i : *mSelectedVersionIndexes)
        if (i < qsizetype(mVideoIndexOfListed.size()) && mVideoIndexOfListed[size_t(i)] >= 0)
            clips.append(mVideoIndexOfListed[size_t(i)]);
    setSelectedVideoVersionIndexes(KPIndexSet::fromList(clips), false);
}

void KXSelectionController::setSelectedVideoVersions(const std::optional<QList<KXVideoVersionRef>>& versions,
                                                     bool updateVersions)
{
    if (versions == mSelectedVideoVersions)
        return;
    // As with the positions, a selection coming from outside is applied to the versions, and the
    // clip selection follows from there. The versions' own checks therefore decide what is finally
    // selected.
    if (updateVersions) {
        std::optional<QList<KXVersionRef>> selection;
        if (versions)
            selection = QList<KXVersionRef>(versions->begin(), versions->end());
        setSelectedVersions(selection);
        return;
    }
    willChangeValueForKey(kxSelectedVideoVersions);
    mSelectedVideoVersions = versions;
    updateCurrentVideoVersion();
    didChangeValueForKey(kxSelectedVideoVersions);
}

// Absent positions keep the clip selection absent, whereas kxElementsAt() alone would answer an
// empty list.
void KXSelectionController::updateSelectedVideoVersions()
{
    setSelectedVideoVersions(
        mSelectedVideoVersionIndexes ? kxElementsAt(mVideoVersions, mSelectedVideoVersionIndexes) : std::nullopt, false);
}

void KXSelectionController::setCurrentVideoVersion(const KXVideoVersionRef& version, bool updateVersions)
{
    if (version == mCurrentVideoVersion)
        return;
    if (updateVersions) {
        // A clip version outside the selection becomes the only selected one first, because
        // setCurrentVersion() would otherwise reject it and fall back to the first selected
        // version. One already in a larger selection becomes current without shrinking that
        // selection.
        if (version && !kxContains(mSelectedVersions, version.get()))
            setSelectedVersions(QList<KXVersionRef>{version});
        setCurrentVersion(version);
        // The value given wins, also over a default the current version fell back to.
        if (version == mCurrentVideoVersion)
            return;
    }
    willChangeValueForKey(kxCurrentVideoVersion);
    mCurrentVideoVersion = version;
    // The snapshot is updated before the change is announced, so readers on other threads that
    // react to it find the new identifier.
    storeSnapshot(Reader::VideoVersion, version);
    didChangeValueForKey(kxCurrentVideoVersion);
}

// A current version that is not a clip version gives null here, so the current clip version is
// cleared.
void KXSelectionController::updateCurrentVideoVersion()
{
    setCurrentVideoVersion(std::dynamic_pointer_cast<KXVideoVersion>(mCurrentVersion), false);
}

// ---- resources

bool KXSelectionController::isValidVideoResources(const std::optional<QList<KXVideoResourceRef>>& resources) const
{
    // Valid means exactly the owner's resources in the owner's order, with none gone. An absent
    // list is never valid, so updateVideoResources() always reads the owner again.
    const KXResourceOwnerRef owner = currentResourceOwner();
    if (kxGone(owner) || !resources || *resources != owner->videoResources())
        return false;
    for (const KXVideoResourceRef& resource : *resources)
        if (kxGone(resource))
            return false;
    return true;
}

std::optional<QList<KXVideoResourceRef>> KXSelectionController::defaultVideoResources() const
{
    const KXResourceOwnerRef owner = currentResourceOwner();
    if (kxGone(owner))
        return std::nullopt;
    return owner->videoResources();
}

// A caller cannot install a partial or reordered list: anything that differs from the owner's
// resources is replaced by them, or by an absent list if there is no usable owner.
void KXSelectionController::setVideoResources(const std::optional<QList<KXVideoResourceRef>>& resources)
{
    std::optional<QList<KXVideoResourceRef>> value = isValidVideoResources(resources) ? resources : defaultVideoResources();
    if (value == mVideoResources)
        return;
    willChangeValueForKey(kxVideoResources);
    mVideoResources = std::move(value);
    updateSelectedVideoResourceIndexes();
    didChangeValueForKey(kxVideoResources);
}

void KXSelectionController::updateVideoResources()
{
    setVideoResources(std::nullopt);
}

bool KXSelectionController::isValidSelectedVideoResourceIndexes(const std::optional<KPIndexSet>& indexes) const
{
    return kxValidIndexes(mVideoResources, indexes);
}

std::optional<KPIndexSet> KXSelectionController::defaultSelectedVideoResourceIndexes() const
{
    return kxDefaultIndexes(mVideoResources);
}

// Unlike for versions, the check always applies here; mAllowNoCurrentVersion has no influence on
// resources.
void KXSelectionController::setSelectedVideoResourceIndexes(const std::optional<KPIndexSet>& indexes)
{
    const std::optional<KPIndexSet> value =
        isValidSelectedVideoResourceIndexes(indexes) ? indexes : defaultSelectedVideoResourceIndexes();
    if (value == mSelectedVideoResourceIndexes)
        return;
    willChangeValueForKey(kxSelectedVideoResourceIndexes);
    mSelectedVideoResourceIndexes = value;
    updateSelectedVideoResources();
    didChangeValueForKey(kxSelectedVideoResourceIndexes);
}

void KXSelectionController::updateSelectedVideoResourceIndexes()
{
    setSelectedVideoResourceIndexes(kxPositions(mVideoResources, mSelectedVideoResources));
}

bool KXSelectionController::isValidSelectedVideoResources(const std::optional<QList<KXVideoResourceRef>>& resources) const
{
    return kxValidSelection(mVideoResources, resources);
}

std::optional<QList<KXVideoResourceRef>> KXSelectionController::defaultSelectedVideoResources() const
{
    return kxDefaultSelection(mVideoResources, mSelectedVideoResourceIndexes);
}

void KXSelectionController::setSelectedVideoResources(const std::optional<QList<KXVideoResourceRef>>& resources)
{
    const std::optional<QList<KXVideoResourceRef>> value =
        isValidSelectedVideoResources(resources) ? resources : defaultSelectedVideoResources();
    if (value == mSelectedVideoResources)
        return;
    willChangeValueForKey(kxSelectedVideoResources);
    mSelectedVideoResources = value;
    updateSelectedVideoResourceIndexes();
    didChangeValueForKey(kxSelectedVideoResources);
}

void KXSelectionController::updateSelectedVideoResources()
{
    setSelectedVideoResources(kxElementsAt(mVideoResources, mSelectedVideoResourceIndexes));
}

bool KXSelectionController::isValidCurrentVideoResource(const KXVideoResourceRef& resource) const
{
    if (!resource)
        return !mSelectedVideoResources;
    return !kxGone(resource) && kxContains(mSelectedVideoResources, resource.get());
}

KXVideoResourceRef KXSelectionController::defaultCurrentVideoResource() const
{
    if (!mSelectedVideoResources || mSelectedVideoResources->isEmpty() || kxGone(mSelectedVideoResources->first()))
        return nullptr;
    return mSelectedVideoResources->first();
}

// A resource outside the selected ones is replaced by the first selected one, or by null if there
// is none.
void KXSelectionController::setCurrentVideoResource(const KXVideoResourceRef& resource)
{
    const KXVideoResourceRef value = isValidCurrentVideoResource(resource) ? resource : defaultCurrentVideoResource();
    if (value == mCurrentVideoResource)
        return;
    willChangeValueForKey(kxCurrentVideoResource);
    mCurrentVideoResource = value;
    didChangeValueForKey(kxCurrentVideoResource);
}

void KXSelectionController::updateCurrentVideoResource()
{
    setCurrentVideoResource(mCurrentVideoResource);
}

// ---- derived keys

QList<KXResourceOwnerRef> KXSelectionController::selectedResourceOwners() const
{
    // Several selected versions can share an owner, which is then listed once, at the place of its
    // first version. With v1 and v2 of X and v3 of Y the result is [X, Y]. It is computed on each
    // call, so the caller owns a plain copy.
    QList<KXResourceOwnerRef> owners;
    QSet<const void*> seen;
    for (const KXVersionRef& version : mSelectedVersions.value_or(QList<KXVersionRef>()))
        if (const KXResourceOwnerRef owner = version ? version->owner() : nullptr)
            if (!seen.contains(owner.get())) {
                seen.insert(owner.get());
                owners.append(owner);
            }
    return owners;
}

KXResourceOwnerRef KXSelectionController::currentResourceOwner() const
{
    return mCurrentVersion ? mCurrentVersion->owner() : nullptr;
}

QList<KXVideoClipRef> KXSelectionController::selectedVideoClips() const
{
    QList<KXVideoClipRef> clips;
    QSet<const void*> seen;
    // The same collapsing for clips, but starting from the selected clip versions, so other
    // selected versions contribute nothing.
    for (const KXVideoVersionRef& version : mSelectedVideoVersions.value_or(QList<KXVideoVersionRef>()))
        if (const KXVideoClipRef clip = version ? version->videoClip() : nullptr)
            if (!seen.contains(clip.get())) {
                seen.insert(clip.get());
                clips.append(clip);
            }
    return clips;
}

KXVideoClipRef KXSelectionController::currentVideoClip() const
{
    return mCurrentVideoVersion ? mCurrentVideoVersion->videoClip() : nullptr;
}

// ---- listing: residuals, search, sort

void KXSelectionController::setAllowNoCurrentVersion(bool allow)
{
    // Switching the permission on changes nothing else. Switching it off while nothing is current
    // has to restore the rule that something is selected and current if the listing has any
    // versions.
    changeValueForKey(kxAllowNoCurrentVersion, [&] {
        mAllowNoCurrentVersion = allow;
        if (allow || mCurrentVersion)
            return;
        // The selection is repaired first, because the default current version is its first
        // element. A selection that still has positions is kept, and only the current version is
        // filled in.
        if (!mSelectedVersionIndexes || mSelectedVersionIndexes->isEmpty())
            setSelectedVersionIndexes(defaultSelectedVersionIndexes());
        setCurrentVersion(defaultCurrentVersion());
    });
}

void KXSelectionController::setIsHidingResiduals(bool hiding)
{
    if (hiding == mHidingResiduals)
        return;
    // The relisting happens inside the change, so an observer of this key already sees the
    // filtered or complete listing.
    changeValueForKey(kxIsHidingResiduals, [&] {
        mHidingResiduals = hiding;
        updateVersions();
    });
}

// Only writes the user default; the listing follows through the observation of the defaults made
// in initSingleton(), which calls setIsHidingResiduals(). The stored setting and the controller
// thus stay in step.
void KXSelectionController::showResiduals()
{
    if (mHidingResiduals)
        KPUserDefaults::standardUserDefaults().setBool(false, KXVersionListing::KXHideResidualsInLibraryKey);
}

QString KXSelectionController::searchString() const
{
    std::lock_guard guard(mListingLock);
    return mSearchString;
}

void KXSelectionController::setSearchString(const QString& text)
{
    changeValueForKey(kxSearchString, [&] {
        {
            // The lock covers just the assignment. updateVersionSearchPredicate() reads the text
            // through searchString(), which takes the same lock, so it must be free by then.
            std::lock_guard guard(mListingLock);
            mSearchString = text;
        }
        updateVersionSearchPredicate();
    });
}

KPPredicateRef KXSelectionController::searchPredicate() const
{
    std::lock_guard guard(mListingLock);
    return mSearchPredicate;
}

// Stores the predicate without relisting; it takes effect with the next updateVersions(). A
// predicate set here differs from the one made from the text, so defaultVersions() stops using the
// text search.
void KXSelectionController::setSearchPredicate(const KPPredicateRef& predicate)
{
    changeValueForKey(kxSearchPredicate, [&] {
        std::lock_guard guard(mListingLock);
        mSearchPredicate = predicate;
    });
}

// The predicate and its text are recorded as a pair before the predicate becomes active, so that
// defaultVersions() recognises it and searches by text. The listing is rebuilt last, once all of
// this is in place.
void KXSelectionController::updateVersionSearchPredicate()
{
    const QString text = searchString();
    const KPPredicateRef predicate = KXVersionListing::searchPredicate(text);
    {
        std::lock_guard guard(mListingLock);
        mTextSearchPredicate = predicate;
        mTextSearchText = text;
    }
    setSearchPredicate(predicate);
    updateVersions();
}

QList<KPSortDescriptor> KXSelectionController::versionSortDescriptors() const
{
    std::lock_guard guard(mListingLock);
    return mVersionSortDescriptors;
}

void KXSelectionController::setVersionSortDescriptors(const QList<KPSortDescriptor>& descriptors)
{
    changeValueForKey(kxVersionSortDescriptors, [&] {
        std::lock_guard guard(mListingLock);
        mVersionSortDescriptors = descriptors;
    });
}

// Sorts the listing by the proposed descriptors and keeps the same versions selected. The proposal
// first goes through KXVersionListing, which may answer with other descriptors or with none; in
// the latter case nothing changes. Without a store there is no object model to judge it by, so the
// call has no effect.
void KXSelectionController::sortVersionsWithSortDescriptors(const QList<KPSortDescriptor>& descriptors)
{
    // The list a view hands back shares its data with the stored one; an equal copy does not.
    if (descriptors.isSharedWith(versionSortDescriptors()) && !descriptors.isEmpty())
        return;
    if (!mMainContext || !mMainContext->persistentStoreCoordinator())
        return;
    // Copied before relisting, because updateVersions() already remaps the stored selection. The
    // copy is sorted with the same descriptors below, so the selection reads in the new order; an
    // absent selection is handed on as absent.
    const std::optional<QList<KXVersionRef>> selection = mSelectedVersions;
    const std::optional<QList<KPSortDescriptor>> sort = KXVersionListing::sortDescriptorsForProposal(
        *mMainContext->persistentStoreCoordinator()->managedObjectModel(), descriptors);
    if (!sort)
        return;
    setVersionSortDescriptors(*sort);
    updateVersions();
    std::optional<QList<KXVersionRef>> sorted;
    if (selection) {
        QVariantList values;
        values.reserve(selection->size());
        for (const KXVersionRef& version : *selection)
            values.append(kpObjectValue(version));
        sorted.emplace();
        for (const QVariant& value : KPSortDescriptor::sortedArray(values, *sort))
            if (auto version = kpObjectFromValue<KXVersion>(value))
                sorted->append(version);
    }
    setSelectedVersions(sorted);
}

// ---- identifiers and other contexts

void KXSelectionController::setCurrentVersionID(const KPManagedObjectID& versionID)
{
    // Other threads wait until the main thread has made the change, so a caller must not hold a
    // lock that the main thread may need, or both wait forever. Capturing this and the identifier
    // is enough, since the call does not return before the block has run.
    if (KPMainThread::isMainThread())
        setCurrentVersionIDMainThread(versionID);
    else
        KPMainThread::performAndWait([this, versionID] { setCurrentVersionIDMainThread(versionID); });
}

void KXSelectionController::setCurrentVideoVersionID(const KPManagedObjectID& versionID)
{
    if (KPMainThread::isMainThread())
        setCurrentVideoVersionIDMainThread(versionID);
    else
        KPMainThread::performAndWait([this, versionID] { setCurrentVideoVersionIDMainThread(versionID); });
}

// The identifier is resolved in the main context. If nothing is found, null goes to
// setCurrentVersion(), which falls back to the first selected version unless having none is
// allowed.
void KXSelectionController::setCurrentVersionIDMainThread(const KPManagedObjectID& versionID)
{
    if (!KPMainThread::isMainThread())
        return;
    setCurrentVersion(std::dynamic_pointer_cast<KXVersion>(kxExistingObject(mMainContext.get(), versionID)));
}

void KXSelectionController::setCurrentVideoVersionIDMainThread(const KPManagedObjectID& versionID)
{
    if (!KPMainThread::isMainThread())
        return;
    setCurrentVideoVersion(std::dynamic_pointer_cast<KXVideoVersion>(kxExistingObject(mMainContext.get(), versionID)));
}

// Finds the counterpart of an object in another context by its identifier. An object already in
// that context is returned as it is. A temporary identifier is known only to the context that made
// it, so an unsaved object has no counterpart and gives null.
KPManagedObjectRef KXSelectionController::objectInContext(const KPManagedObjectRef& object, KDManagedObjectContext* context)
{
    if (!object || !context)
        return nullptr;
    if (object->managedObjectContext() == context)
        return object;
    const KPManagedObjectID id = object->objectID();
    if (id.isNull() || id.isTemporaryID())
        return nullptr;
    // The target context may belong to another thread, so it is locked for the lookup, and the
    // guard releases it on every way out.
    context->lock();
    KDContextUnlockOnExit unlock{*context};
    return kxExistingObject(context, id);
}

// Stores only the identifier, because a library object must not be handed to threads other than
// its context's. A temporary identifier is stored as null: other contexts could not resolve it,
// and refreshSnapshot() fills in the permanent one after the save.
void KXSelectionController::storeSnapshot(Reader reader, const KPManagedObjectRef& object)
{
    KPManagedObjectID id = object ? object->objectID() : KPManagedObjectID();
    if (id.isTemporaryID())
        id = KPManagedObjectID();
    std::lock_guard guard(mSnapshotLock);
    mSnapshot[int(reader)] = id;
}

// Runs after each save of the main context. The objects are the same as before, but their
// identifiers may have turned permanent, and no setter would notice that.
void KXSelectionController::refreshSnapshot()
{
    storeSnapshot(Reader::Project, mCurrentProject);
    storeSnapshot(Reader::Folder, mCurrentFolder);
    storeSnapshot(Reader::VideoVersion, mCurrentVideoVersion);
}

KPManagedObjectRef KXSelectionController::readSnapshot(Reader reader, KDManagedObjectContext* context) const
{
    if (!context)
        return nullptr;
    // On the main thread the live object is returned without a lookup, which also works for an
    // object not saved yet. Other contexts see null for it until the main context has saved.
    if (context == mMainContext.get() && KPMainThread::isMainThread()) {
        switch (reader) {
        case Reader::Project:
            return mCurrentProject;
        case Reader::Folder:
            return mCurrentFolder;
        case Reader::VideoVersion:
            return mCurrentVideoVersion;
        }
    }
    // The identifier is copied out before the context is locked, so the two locks are never held
    // together here and cannot block each other in opposite order.
    KPManagedObjectID id;
    {
        std::lock_guard guard(mSnapshotLock);
        id = mSnapshot[int(reader)];
    }
    if (id.isNull())
        return nullptr;
    context->lock();
    KDContextUnlockOnExit unlock{*context};
    return kxExistingObject(context, id);
}

KXFolderRef KXSelectionController::currentProjectForContext(KDManagedObjectContext* context) const
{
    return std::dynamic_pointer_cast<KXFolder>(readSnapshot(Reader::Project, context));
}

KXFolderRef KXSelectionController::currentFolderOrMediaBinForContext(KDManagedObjectContext* context) const
{
    return std::dynamic_pointer_cast<KXFolder>(readSnapshot(Reader::Folder, context));
}

KXVideoVersionRef KXSelectionController::currentVideoVersionForContext(KDManagedObjectContext* context) const
{
    return std::dynamic_pointer_cast<KXVideoVersion>(readSnapshot(Reader::VideoVersion, context));
}

// Rebuilds the clip list and its position tables from the listing held now; an unchanged clip list
// is not announced. It does not list the folder again, which after foreign saves is left to
// followBackgroundSaves().
void KXSelectionController::managedObjectContextObjectsDidChange()
{
    updateVideoVersions();
}

void KXSelectionController::followBackgroundSaves()
{
    // Cleared before the merge, so a save that arrives while this method runs schedules another
    // follow-up instead of being lost.
    mFollowScheduled = false;
    // Merged now if the merge has not come yet.
    if (KXModelManager* manager = KXModelManager::existingSharedModelManager();
        manager && manager->managedObjectContext() == mMainContext)
        manager->mergeChangesBetweenAllContextsMainThread();
    // Reset only after the merge, since the observer of object changes looks for inserted and
    // deleted folders only while this flag is set. The result is then taken and cleared in one
    // step for the next round.
    mAwaitingMerge = false;
    const bool foldersChanged = std::exchange(mFoldersChangedByMerge, false);
    updateVersions();
    // Posted after the relisting, so receivers find the new versions, and the flag tells them
    // whether folders came or went as well.
    KPNotificationCenter::defaultCenter().post(KXSelectionControllerDidFollowBackgroundSavesNotification, this,
                                               {{KXFoldersChangedKey, foldersChanged}});
}

// ---- key-value coding

QVariant KXSelectionController::valueForKey(const QString& key) const
{
    // The derived keys further down are computed at each request. An absent list or set is
    // answered as an invalid value; keys not named here go to KPObject.
    if (key == kxCurrentProject)
        return kxObjectValue(mCurrentProject);
    if (key == kxCurrentFolder)
        return kxObjectValue(mCurrentFolder);
    if (key == kxSelectedFolders)
        return kxListValue(mSelectedFolders);
    if (key == kxVersions)
        return kxListValue(mVersions);
    if (key == kxVideoVersions)
        return kxListValue(mVideoVersions);
    if (key == kxSelectedVersionIndexes)
        return kxIndexesValue(mSelectedVersionIndexes);
    if (key == kxSelectedVersions)
        return kxListValue(mSelectedVersions);
    if (key == kxCurrentVersion)
        return kxObjectValue(mCurrentVersion);
    if (key == kxSelectedVideoVersionIndexes)
        return kxIndexesValue(mSelectedVideoVersionIndexes);
    if (key == kxSelectedVideoVersions)
        return kxListValue(mSelectedVideoVersions);
    if (key == kxCurrentVideoVersion)
        return kxObjectValue(mCurrentVideoVersion);
    if (key == kxVideoResources)
        return kxListValue(mVideoResources);
    if (key == kxSelectedVideoResourceIndexes)
        return kxIndexesValue(mSelectedVideoResourceIndexes);
    if (key == kxSelectedVideoResources)
        return kxListValue(mSelectedVideoResources);
    if (key == kxCurrentVideoResource)
        return kxObjectValue(mCurrentVideoResource);
    if (key == kxSelectedResourceOwners)
        return kxListValue(std::optional(selectedResourceOwners()));
    if (key == kxCurrentResourceOwner)
        return kxObjectValue(currentResourceOwner());
    if (key == kxSelectedVideoClips)
        return kxListValue(std::optional(selectedVideoClips()));
    if (key == kxCurrentVideoClip)
        return kxObjectValue(currentVideoClip());
    if (key == kxIsHidingResiduals)
        return mHidingResiduals;
    if (key == kxAllowNoCurrentVersion)
        return mAllowNoCurrentVersion;
    if (key == kxSearchString)
        return searchString();
    if (key == QLatin1String("folderTreeController"))
        return kxObjectValue(std::dynamic_pointer_cast<KPObject>(mFolderTree));
    if (key == QLatin1String("dontUpdateVideoVersionArrayController"))
        return kxObjectValue(mDontUpdateVideo);
    if (key == QLatin1String("dontUpdateVersionArrayController"))
        return kxObjectValue(mDontUpdateVersion);
    return KPObject::valueForKey(key);
}

void KXSelectionController::setValueForKey(const QVariant& value, const QString& key)
{
    // Writes go through the setters, so the same checks and defaults apply as for direct calls,
    // and the value read back can differ from the one written. The listing, the clip list and the
    // resources have no branch, because they are derived from the folder and the current version.
    if (key == kxCurrentProject)
        setCurrentProject(kpObjectFromValue<KXFolder>(value));
    else if (key == kxCurrentFolder)
        setCurrentFolder(kpObjectFromValue<KXFolder>(value));
    else if (key == kxSelectedFolders)
        setSelectedFolders(kxListFromValue<KXFolder>(value));
    else if (key == kxSelectedVersionIndexes)
        setSelectedVersionIndexes(kxIndexesFromValue(value));
    else if (key == kxSelectedVersions)
        setSelectedVersions(kxListFromValue<KXVersion>(value));
    else if (key == kxCurrentVersion)
        setCurrentVersion(kpObjectFromValue<KXVersion>(value));
    else if (key == kxSelectedVideoVersionIndexes)
        setSelectedVideoVersionIndexes(kxIndexesFromValue(value));
    else if (key == kxSelectedVideoVersions)
        setSelectedVideoVersions(kxListFromValue<KXVideoVersion>(value));
    else if (key == kxCurrentVideoVersion)
        setCurrentVideoVersion(kpObjectFromValue<KXVideoVersion>(value));
    else if (key == kxSelectedVideoResourceIndexes)
        setSelectedVideoResourceIndexes(kxIndexesFromValue(value));
    else if (key == kxSelectedVideoResources)
        setSelectedVideoResources(kxListFromValue<KXVideoResource>(value));
    else if (key == kxCurrentVideoResource)
        setCurrentVideoResource(kpObjectFromValue<KXVideoResource>(value));
    else if (key == kxIsHidingResiduals)
        setIsHidingResiduals(value.toBool());
    else if (key == kxAllowNoCurrentVersion)
        setAllowNoCurrentVersion(value.toBool());
    else if (key == kxSearchString)
        setSearchString(value.toString());
    else
        KPObject::setValueForKey(value, key);
}

// The manual keys already send their own notices from the setters, also for changes that begin
// elsewhere in the chain; for the rest KPObject decides.
bool KXSelectionController::automaticallyNotifiesObserversForKey(const QString& key) const
{
    return !kxManualKeys().contains(key) && KPObject::automaticallyNotifiesObserversForKey(key);
}

// The derived keys have no setter that could announce them. Naming the key each is computed from
// lets its observers be told whenever that key changes.
QStringList KXSelectionController::keyPathsForValuesAffectingValueForKey(const QString& key) const
{
    if (key == kxSelectedResourceOwners)
        return {kxSelectedVersions};
    if (key == kxCurrentResourceOwner)
        return {kxCurrentVersion};
    if (key == kxSelectedVideoClips)
        return {kxSelectedVideoVersions};
    if (key == kxCurrentVideoClip)
        return {kxCurrentVideoVersion};
    return KPObject::keyPathsForValuesAffectingValueForKey(key);
}
