/*
 * Decides which volumes a shared list holds, how it is filtered and that something in it is
 * selected. initSingleton() makes the array controller and starts the observations, and has to run
 * before the filter methods are used. From then on updateVolumes() chooses between one project's
 * volumes and all volumes of the store. The search text and the online choice are kept as named
 * predicates, which updateFilterPredicate() combines; they are independent of the content and
 * outlast a change of it.
 */
#include "app/browser/KXVolumesController.h"

#include "datastore/KDManagedObjectContext.h"
#include "model/KXFolder.h"
#include "model/KXProjectInfo.h"
#include "model/KXVolume.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/core/KPKeyValueObserving.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/store/KPFetchRequest.h"
#include "platform/store/predicates/KPPredicate.h"
#include "platform/ui/KPArrayController.h"
#include "shared/library/KXModelManager.h"
#include "shared/library/KXSelectionController.h"
#include "shared/library/KXVolumeController.h"

// Asking the registry for this class gives the shared instance, not a second one with its own list
// and observers.
KP_REGISTER_SINGLETON_CLASS(KXVolumesController, KPObject, []() -> std::shared_ptr<KPObject> {
    return KXVolumesController::sharedController().shared_from_this();
});

namespace {
const QString kxVolumesSelection = QStringLiteral("selection");
const QString kxVolumesEntity = QStringLiteral("Volume");
const QString kxProjectVolumes = QStringLiteral("volumes");

QVariantList kxVolumeValues(const QList<KXVolumeRef>& volumes)
{
    QVariantList values;
    values.reserve(volumes.size());
    for (const KXVolumeRef& volume : volumes)
        values.append(kpObjectValue(volume));
    return values;
}
} // namespace

KXVolumesController& KXVolumesController::sharedController()
{
    // The initialiser of a local static runs once, even if several threads make the first call
    // together. initSingleton() is called only after make_shared() has returned, when the object
    // already has its owner.
    static KXVolumesController* shared = [] {
        // Without a model manager the context is null, and showLibraryVolumes() then lists
        // nothing.
        const std::shared_ptr<KXModelManager> manager = KXModelManager::sharedModelManager();
        // Owned by a shared pointer that is never released, so that observers and the class
        // registry can hold it like any object.
        static std::shared_ptr<KXVolumesController> owner = std::make_shared<KXVolumesController>(
            manager ? manager->managedObjectContext() : nullptr, KXSelectionController::sharedController());
        owner->initSingleton();
        return owner.get();
    }();
    return *shared;
}

KXVolumesController::KXVolumesController(std::shared_ptr<KDManagedObjectContext> context,
                                         std::shared_ptr<KXSelectionController> selection)
    : mContext(std::move(context)), mSelection(std::move(selection))
{
}

KXVolumesController::~KXVolumesController()
{
    // An object that was never started has no array controller and no observers to remove.
    if (!mStarted)
        return;
    if (mSelection)
        mSelection->removeObserver(this, KXSelectionControllerCurrentFolder);
    mArrayController->removeObserver(this, kxVolumesSelection);
}

void KXVolumesController::initSingleton()
{
    if (mStarted)
        return;
    mStarted = true;
    // This is registered before the list is made, which is why updateVolumes() checks for the
    // array controller.
    mMountObservation = KPNotificationObservation(KXMountedVolumesChangedNotification, nullptr,
                                                  [this](const KPNotification&) { updateVolumes(); });
    mFilterPredicates.clear();
    // The list must exist before the folder observer is added, as its initial call may run
    // updateVolumes() at once. The list's selection is observed last, so the content changes made
    // during set-up do not call updateVolumesSelection().
    setupArrayController();
    if (mSelection)
        mSelection->addObserver(this, KXSelectionControllerCurrentFolder, KPKeyValueObservingOptionInitial);
    mArrayController->addObserver(this, kxVolumesSelection);
}

void KXVolumesController::setupArrayController()
{
    mArrayController = std::make_shared<KPArrayController>();
    // The list keeps a selected volume while it lists any; sorting and filtering apply when the
    // content is set or re-arranged.
    mArrayController->setAvoidsEmptySelection(true);
    // Sorting is set before the first content, which is then arranged by label straight away.
    mArrayController->setSortDescriptors({KPSortDescriptor(QStringLiteral("label"), true)});
    showLibraryVolumes();
}

KXVolumeRef KXVolumesController::selectedVolume() const
{
    if (!mArrayController)
        return nullptr;
    const QVariantList selected = mArrayController->selectedObjects();
    return selected.isEmpty() ? nullptr : kpObjectFromValue<KXVolume>(selected.first());
}

void KXVolumesController::updateVolumes()
{
    if (!mArrayController)
        return;
    // Goes from the current folder to its project folder and on to the project's info. A null at
    // any step, such as a folder outside every project, leads to the library's volumes.
    const KXFolderRef folder = mSelection ? mSelection->currentFolder() : nullptr;
    const KXFolderRef project = folder ? folder->projectFolder() : nullptr;
    const KXProjectInfoRef projectInfo = project ? project->projectInfo() : nullptr;
    // Setting the content arranges it with the current sort and filter.
    if (projectInfo)
        showProjectVolumes(projectInfo);
    else
        showLibraryVolumes();
}

void KXVolumesController::showProjectVolumes(const KXProjectInfoRef& projectInfo)
{
    // The observation is renewed only for a different project; for the same one just the content
    // is set again.
    if (projectInfo != mContentProjectInfo) {
        mContentProjectInfo = projectInfo;
        // The list follows the project's set of volumes as it changes.
        std::weak_ptr<KXProjectInfo> weakInfo = projectInfo;
        // The project is captured weakly, so the block does not keep it alive. The comparison with
        // mContentProjectInfo makes a call for a project that is no longer shown change nothing.
        mContentObservation = std::make_unique<KPKeyValueObservation>(kpObserve(
            projectInfo.get(), kxProjectVolumes, 0, [this, weakInfo](const QString&, KPObject*, const KPKeyValueChange&) {
                if (const KXProjectInfoRef info = weakInfo.lock(); info && info == mContentProjectInfo)
                    mArrayController->setContent(kxVolumeValues(info->volumes()));
            }));
    }
    mArrayController->setContent(kxVolumeValues(projectInfo->volumes()));
}

void KXVolumesController::showLibraryVolumes()
{
    // Ends the project's observation, or a later change in its volumes would replace the library
    // list. Clearing mContentProjectInfo as well lets the same project be observed again when it
    // is next shown.
    mContentObservation.reset();
    mContentProjectInfo.reset();
    QVariantList volumes;
    if (mContext) {
        // The request carries no predicate or order of its own; the array controller filters and
        // sorts the result.
        const QList<KPManagedObjectRef> fetched = mContext->executeFetchRequest(KPFetchRequest(kxVolumesEntity));
        volumes.reserve(fetched.size());
        for (const KPManagedObjectRef& volume : fetched)
            volumes.append(kpObjectValue(volume));
    }
    mArrayController->setContent(volumes);
}

void KXVolumesController::updateVolumesSelection()
{
    // Setting the index changes the selection and so leads back here through the observer; the
    // second call finds an index and stops.
    if (mArrayController->selectionIndexes().isEmpty() && !mArrayController->arrangedObjects().isEmpty())
        mArrayController->setSelectionIndexes({0});
}

void KXVolumesController::updateVolumesSearchPredicate(const QObject* searchField)
{
    // A null field, or an object without a "text" property, gives an empty string and so removes
    // the search filter.
    updateVolumesSearchText(searchField ? searchField->property("text").toString() : QString());
}

// The [cd] options ignore case and diacritics. A label may contain the text anywhere, so "card"
// finds "Red CARD"; a mount path must begin with it, so "/vol" finds "/Volumes/A" but "card" does
// not find "/Volumes/card". An empty text removes the filter.
void KXVolumesController::updateVolumesSearchText(const QString& text)
{
    // The text is an argument of the format, never part of it.
    setFilter(KXVolumesSearchStringFilter,
              text.isEmpty() ? nullptr
                             : KPPredicate::predicateWithFormat(
                                   QStringLiteral("(label contains[cd] %@) OR (mountPath beginswith[cd] %@)"), {text, text}));
    updateFilterPredicate();
}

void KXVolumesController::updateVolumesOnlineFilterWithIdentifier(const QString& identifier)
{
    KPUserDefaults::standardUserDefaults().setObject(identifier, KXVolumesViewOnlineFilter);
    // Stays null for any identifier other than the two below, which removes the filter and lists
    // online and offline volumes alike.
    std::shared_ptr<const KPPredicate> filter;
    if (identifier == QLatin1String("Online"))
        filter = KPPredicate::predicateWithFormat(QStringLiteral("isOffline == false"));
    else if (identifier == QLatin1String("Offline"))
        filter = KPPredicate::predicateWithFormat(QStringLiteral("isOffline == true"));
    setFilter(KXVolumesViewOnlineFilter, filter);
    updateFilterPredicate();
}

void KXVolumesController::setFilter(const QString& name, std::shared_ptr<const KPPredicate> predicate)
{
    // Null removes the entry, so the map holds only filters in force and combining them needs no
    // null checks.
    if (predicate)
        mFilterPredicates.insert(name, std::move(predicate));
    else
        mFilterPredicates.remove(name);
}

void KXVolumesController::updateFilterPredicate()
{
    // The stored predicates themselves are combined: a text that the operator typed never goes
    // through a format again, so that quotes and backslashes in it cannot change what it means.
    // The online filter comes first (the order changes no result): a volume in the other state
    // is then left out before its label and mount path are folded for the search text.
    QList<std::shared_ptr<const KPPredicate>> filters;
    if (const auto online = mFilterPredicates.constFind(KXVolumesViewOnlineFilter); online != mFilterPredicates.cend())
        filters.append(online.value());
    for (auto it = mFilterPredicates.cbegin(); it != mFilterPredicates.cend(); ++it)
        if (it.key() != KXVolumesViewOnlineFilter)
            filters.append(it.value());
    // No filter clears the predicate, a single one is used as it is, and several are joined with
    // AND, so that a volume must meet both the online choice and the search text.
    if (filters.isEmpty())
        mArrayController->setFilterPredicate(nullptr);
    else if (filters.size() == 1)
        mArrayController->setFilterPredicate(filters.first());
    else
        mArrayController->setFilterPredicate(KPCompoundPredicate::andPredicateWithSubpredicates(filters));
}

void KXVolumesController::currentFolderDidChange()
{
    const KXFolderRef folder = mSelection ? mSelection->currentFolder() : nullptr;
    // Other folders leave the list as it was, so moving among them causes no new fetch.
    if (folder && (folder->isVolumeFolder() || folder->isVolumesRootFolder()))
        updateVolumes();
}

void KXVolumesController::observeValueForKeyPath(const QString& keyPath, KPObject* object, const KPKeyValueChange& change)
{
    // Both the object and the key must match; anything else is passed to the base class.
    if (object == mSelection.get() && keyPath == KXSelectionControllerCurrentFolder) {
        currentFolderDidChange();
        return;
    }
    if (object == mArrayController.get() && keyPath == kxVolumesSelection) {
        updateVolumesSelection();
        return;
    }
    KPObject::observeValueForKeyPath(keyPath, object, change);
}
