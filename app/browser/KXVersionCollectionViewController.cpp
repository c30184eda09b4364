/*
 * Runs a grid of versions and the sort bar above it. The layout builder creates the widgets and
 * hands them over through setOutlets, and viewDidLoad then wires them up in setUp. The sort order
 * itself lives in the selection controller: popUpClicked writes it there, and an observation
 * brings changes back to updateSortBar. A drop takes two steps, where validateDrop leaves its
 * verdict in dropOperation and acceptDrop reads that value to choose between versions and a grade.
 * Drag data is resolved into model objects under the context's lock, which is released before the
 * objects are used.
 */
#include "app/browser/KXVersionCollectionViewController.h"

#include "app/browser/KXBrowserItemPrototypeView.h"
#include "app/browser/KXDragHelper.h"
#include "app/browser/KXEmptyViewPlaceholderController.h"
#include "app/browser/KXEmptyViewPlaceholderView.h"
#include "app/browser/KXLibraryActionsController.h"
#include "app/browser/KXLibraryTabController.h"
#include "app/browser/KXMainBrowserViewController.h"
#include "app/browser/KXVersionStacksController.h"
#include "app/playback/KXPlaybackViewController.h"
#include "app/shell/KXMainTabController.h"
#include "datastore/KDManagedObjectContext.h"
#include "extensions/foundation/KUObjectGraphAccessors.h"
#include "jobs/engine/dispatch/KXOperationManager.h"
#include "model/KXFolder.h"
#include "model/KXGrade.h"
#include "model/KXVersion.h"
#include "model/KXVideoVersion.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/core/KPOperationQueue.h"
#include "platform/ui/KPArrayController.h"
#include "platform/ui/KPLayouts.h"
#include "platform/ui/KPPasteboard.h"
#include "shared/library/KXDragNDrop.h"
#include "shared/library/KXSelectionController.h"
#include "shared/library/KXVolumeController.h"
#include "shared/library/ui/KXDragNDropPasteboard.h"
#include "shared/media/KXCreateThumbnailsOperation.h"
#include "shared/media/KXFilterFactory.h"
#include "shared/media/KXGradeFactory.h"
#include "shared/shell/KXPlaybackDragNDrop.h"
#include "ui/kit/KIColorizer.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMimeData>
#include <QVBoxLayout>

KP_REGISTER_ABSTRACT_CLASS(KXVersionCollectionViewController, KUViewController);

namespace {
const QString kCollectionHorizontalKey = QStringLiteral("horizontal");
// The tag needs a role of its own because Qt::UserRole, the default role of itemData and
// setItemData, holds the item's sort key path.
constexpr int kSortTagRole = Qt::UserRole + 1;

// Builds the pane for a KXVersionCollectionViewController and returns null for any other owner.
// The object names given here identify the widgets, but the controller receives them directly and
// does not search for them.
const KPLayoutRegistration kKXVersionCollectionLayout("VersionCollection", [](KPResponder& owner) -> QWidget* {
    auto* controller = dynamic_cast<KXVersionCollectionViewController*>(&owner);
    if (!controller)
        return nullptr;
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("versionCollection"));
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* bar = new QWidget;
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(6, 2, 6, 2);
    auto* sort = new QComboBox;
    sort->setObjectName(QStringLiteral("sortPopUpBtn"));
    const QStringList titles{QStringLiteral("Shooting Date"), QStringLiteral("Creation Date"), QStringLiteral("Name"),
                             QStringLiteral("Duration"),      QStringLiteral("Rating"),        QStringLiteral("Label"),
                             QStringLiteral("Caption")};
    // Tags run from 0 to 6, so none of them equals kOtherSortItemTag (-1), which marks the
    // temporary <Other> item. The titles must stay in the order of sortKeyPaths(), since setUp
    // pairs the two lists by position.
    for (int i = 0; i < titles.size(); ++i) {
        sort->addItem(titles[i]);
        sort->setItemData(i, i, kSortTagRole);
    }
    auto* order = new QComboBox;
    order->setObjectName(QStringLiteral("sortPopUpBtnOrdering"));
    order->addItems({QStringLiteral("Ascending"), QStringLiteral("Descending")});
    barLayout->addWidget(sort);
    barLayout->addWidget(order);
    barLayout->addStretch(1);
    auto* grid = new KXVersionCollectionView;
    layout->addWidget(bar);
    layout->addWidget(grid, 1);
    // The outlets are set before the view is returned, because setUp does nothing while the grid
    // is missing.
    controller->setOutlets(grid, sort, order);
    return view;
});

// Calls a service function, or returns a value-initialised result when it is unset: false for
// bool, 0 for int and nothing for void. Callers can therefore use the result without testing the
// function first.
template <typename Function, typename... Args> auto kxCall(const Function& function, Args&&... args)
{
    using Result = decltype(function(std::forward<Args>(args)...));
    if (!function)
        return Result();
    return function(std::forward<Args>(args)...);
}

// Narrows resolved drag objects to video versions. A missing list gives an empty one, and objects
// of another class are dropped, so the result may be shorter than the input.
QList<KXVideoVersionRef> kxVideoVersions(const std::optional<QList<KPManagedObjectRef>>& objects)
{
    QList<KXVideoVersionRef> versions;
    for (const KPManagedObjectRef& object : objects.value_or(QList<KPManagedObjectRef>()))
        if (auto version = std::dynamic_pointer_cast<KXVideoVersion>(object))
            versions.append(version);
    return versions;
}
} // namespace

// Most entries are lambdas that look up their singleton when called, so building this struct does
// not create the player, the tab controller or the main browser.
KXVersionCollectionServices KXVersionCollectionServices::shared()
{
    KXVersionCollectionServices services;
    services.canApplyGrade = &KXGradeFactory::canApplyGrade;
    services.duplicateGradeOntoVideoVersion = [](const KXGradeRef& grade, const KXVideoVersionRef& version) {
        KXGradeFactory::sharedFactory()->duplicateGradeOntoVideoVersion(grade, version);
    };
    services.queueThumbnailOperation = [](const QList<KPManagedObjectID>& ids) {
        KXOperationManager::sharedManager().mainOperationQueue().addOperation(
            std::make_shared<KXCreateThumbnailsOperation>(KXFilterFactory::sharedFactory(), ids));
    };
    services.selectSideTabWithIdentifier = [](const QString& identifier) {
        KXMainTabController::sharedController().selectSideTabWithIdentifier(identifier);
    };
    services.isPlayerShown = [] { return KXPlaybackViewController::sharedController().isShown(); };
    services.isPlayerFullscreen = [] { return KXPlaybackViewController::sharedController().isFullscreen(); };
    services.centerTabIndex = [] { return KXMainBrowserViewController::sharedController().tabViewIndex(); };
    services.showPlayer = [] { KXMainBrowserViewController::sharedController().showPlayer(); };
    services.dragVideoVersions = &KXDragHelper::dragVideoVersions;
    services.revealVersionInProjectTree = [](const KXVideoVersionRef& version) {
        KXLibraryActionsController().revealVersionInProjectTree(version);
    };
    services.submitVideoVersionDuplicateOperations = [](const QList<KXVideoVersionRef>& versions) {
        KXLibraryActionsController().submitVideoVersionDuplicateOperations(
            QList<KXVersionRef>(versions.begin(), versions.end()));
    };
    return services;
}

// The position in this list is the link to the pop-up: entry 2, "owner.name", belongs to the third
// title, "Name". Inserting or moving a key means making the same change to the titles in the
// layout builder.
const QStringList& KXVersionCollectionViewController::sortKeyPaths()
{
    static const QStringList keys{QStringLiteral("videoClip.shootingDate"),
                                  QStringLiteral("videoClip.creationDate"),
                                  QStringLiteral("owner.name"),
                                  QStringLiteral("videoClip.durationInSeconds"),
                                  QStringLiteral("owner.userInfo.rating"),
                                  QStringLiteral("owner.userInfo.label"),
                                  QStringLiteral("caption")};
    return keys;
}

KXVersionCollectionViewController::KXVersionCollectionViewController()
    : KXVersionCollectionViewController(KXSelectionController::sharedController(),
                                        &KXVersionStacksController::sharedController(), KXVersionCollectionServices::shared())
{
}

KXVersionCollectionViewController::KXVersionCollectionViewController(std::shared_ptr<KXSelectionController> selection,
                                                                     KXVersionStacksController* stacks,
                                                                     KXVersionCollectionServices services)
    : mSelection(std::move(selection)), mStacks(stacks), mServices(std::move(services))
{
}

// The application outlives this controller and its connection captures this, so it has to be cut
// by hand. The grid may also outlive the controller and must not keep it as delegate;
// mCollectionView is a QPointer, so it reads null if the grid went first.
KXVersionCollectionViewController::~KXVersionCollectionViewController()
{
    QObject::disconnect(mApplicationState);
    if (mCollectionView)
        mCollectionView->setCollectionDelegate(nullptr);
}

QComboBox* KXVersionCollectionViewController::sortPopUpBtn() const
{
    return mSortPopUpBtn;
}

QComboBox* KXVersionCollectionViewController::sortPopUpBtnOrdering() const
{
    return mSortPopUpBtnOrdering;
}

void KXVersionCollectionViewController::setOutlets(KXVersionCollectionView* grid, QComboBox* sortPopUp, QComboBox* orderPopUp)
{
    mCollectionView = grid;
    mSortPopUpBtn = sortPopUp;
    mSortPopUpBtnOrdering = orderPopUp;
}

void KXVersionCollectionViewController::viewDidLoad()
{
    setUp();
    KUViewController::viewDidLoad();
}

void KXVersionCollectionViewController::setUp()
{
    // A call made before the outlets exist returns without setting mDidSetUp, so a later call can
    // still do the work. Once set, the flag prevents doubled connections and observers.
    if (mDidSetUp || !mCollectionView)
        return;
    mDidSetUp = true;
    mCollectionView->setServices(mSelection, mStacks);
    mCollectionView->setCollectionDelegate(this);
    mCollectionView->setShowPlayerHandler([this] { kxCall(mServices.showPlayer); });
    mCollectionView->setFullscreenProvider([this] { return kxCall(mServices.isPlayerFullscreen); });

    // setHorizontal returns early when the value is unchanged, and mHorizontal starts out false.
    // Setting it to true first forces the call through, so the row limit and scroll bar policies
    // really reach the grid.
    mHorizontal = true;
    setHorizontal(false);
    // An identifier without a usable colour falls back to dark grey. The colour is stored twice,
    // which gives both alternating backgrounds the same shade until setAlternateColors(true)
    // replaces them with two greys.
    QColor background = KIColorizer::colorForIdentifier(QStringLiteral("center.content.background")).value<QColor>();
    if (!background.isValid())
        background = QColor(45, 45, 45);
    mSavedAlternateColors = {background, background};
    setAlternateColors(false);

    mEmptyPlaceholderController = std::make_unique<KXEmptyViewPlaceholderController>(
        mCollectionView, mSelection, KXSelectionControllerCurrentFolder,
        KXBrowserItemPrototypeView::itemImage(QStringLiteral("noVersionPlaceholder")).toImage(), QStringLiteral("Offload"),
        QStringLiteral("offload:"));

    if (mSortPopUpBtn) {
        // Items with a regular tag carry the sort keys in their order.
        int key = 0;
        // The key index advances only on regular items, so an item tagged kOtherSortItemTag does
        // not use up a key. With the built layout, item 0 gets "videoClip.shootingDate" and item 6
        // gets "caption".
        for (int i = 0; i < mSortPopUpBtn->count() && key < sortKeyPaths().size(); ++i)
            if (mSortPopUpBtn->itemData(i, kSortTagRole).toInt() != kOtherSortItemTag)
                mSortPopUpBtn->setItemData(i, sortKeyPaths().at(key++));
        // QComboBox emits activated for a user's choice and not for setCurrentIndex, so
        // updateSortBar can move the selection without triggering another sort. It also fires when
        // the current item is chosen again, which repeats the sort.
        QObject::connect(mSortPopUpBtn, QOverload<int>::of(&QComboBox::activated), mSortPopUpBtn,
                         [this](int) { popUpClicked(); });
    }
    if (mSortPopUpBtnOrdering)
        QObject::connect(mSortPopUpBtnOrdering, QOverload<int>::of(&QComboBox::activated), mSortPopUpBtnOrdering,
                         [this](int) { popUpClicked(); });

    mNotifications.emplace_back(KXMountedVolumesChangedNotification, nullptr,
                                [this](const KPNotification&) { updateOnlineOfflineStates(); });
    // Without a QGuiApplication there are no activation changes to follow. The connect call has no
    // context object to end it, which is why the handle is kept for the destructor.
    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        mApplicationState =
            QObject::connect(application, &QGuiApplication::applicationStateChanged, [this](Qt::ApplicationState state) {
                if (state == Qt::ApplicationActive)
                    updateOnlineOfflineStates();
            });

    // A changed selection only needs a repaint, as the items themselves stay the same.
    mSelectedObjectsObservation = kpObserve(mStacks->collectionViewItemController().get(), QStringLiteral("selectedObjects"),
                                            0, [this](auto&&...) { refresh(); });
    // This must come after the sort keys were stored in the pop-up. updateSortBar matches items by
    // key, so an earlier run would find no match and show <Other> even for a standard order.
    mSortObservation = kpObserve(mSelection.get(), QStringLiteral("versionSortDescriptors"),
                                 KPKeyValueObservingOptionInitial, [this](auto&&...) { updateSortBar(); });
}

// A scroll area draws its content on the viewport, so the repaint is requested there and not on
// the view itself.
void KXVersionCollectionViewController::refresh()
{
    if (mCollectionView)
        mCollectionView->viewport()->update();
}

// Horizontal mode limits the grid to one row and lets it scroll sideways only; otherwise it
// scrolls vertically only. Observers are told by hand around the change, because
// automaticallyNotifiesObserversForKey turns off automatic notice for this key. Setting the
// current value again tells nobody.
void KXVersionCollectionViewController::setHorizontal(bool horizontal)
{
    if (horizontal == mHorizontal)
        return;
    willChangeValueForKey(kCollectionHorizontalKey);
    mHorizontal = horizontal;
    if (mCollectionView) {
        mCollectionView->setMaximumNumberOfRows(horizontal ? 1 : 0);
        mCollectionView->setHorizontalScrollBarPolicy(horizontal ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
        mCollectionView->setVerticalScrollBarPolicy(horizontal ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    }
    didChangeValueForKey(kCollectionHorizontalKey);
}

// The flag is stored even without a grid, so valueForKey still answers the last value set.
void KXVersionCollectionViewController::setAlternateColors(bool alternate)
{
    mAlternateColors = alternate;
    if (!mCollectionView)
        return;
    mCollectionView->setBackgroundColors(alternate ? QList<QColor>{QColor(128, 128, 128), QColor(170, 170, 170)}
                                                   : mSavedAlternateColors);
}

QVariant KXVersionCollectionViewController::valueForKey(const QString& key) const
{
    if (key == kCollectionHorizontalKey)
        return mHorizontal;
    if (key == QLatin1String("alternateColors"))
        return mAlternateColors;
    return KUViewController::valueForKey(key);
}

// Excludes the key that setHorizontal announces itself; automatic notice on top of that would tell
// observers twice.
bool KXVersionCollectionViewController::automaticallyNotifiesObserversForKey(const QString& key) const
{
    return key != kCollectionHorizontalKey && KUViewController::automaticallyNotifiesObserversForKey(key);
}

// Shows the first sort descriptor in the two pop-ups and ignores further ones. With no descriptors
// the bar keeps what it last showed.
void KXVersionCollectionViewController::updateSortBar()
{
    if (!mSortPopUpBtn || !mSortPopUpBtnOrdering)
        return;
    const QList<KPSortDescriptor> descriptors = mSelection->versionSortDescriptors();
    if (descriptors.isEmpty())
        return;
    const KPSortDescriptor& first = descriptors.first();
    int found = -1;
    for (int i = 0; i < mSortPopUpBtn->count(); ++i) {
        if (mSortPopUpBtn->itemData(i).toString() == first.key()) {
            found = i;
            break;
        }
    }
    // This has to be read before the loop below removes the tagged items, after which found may
    // point past the end. A regular index stays valid, because <Other> is added at the end, behind
    // the regular items.
    const bool foundOther = found >= 0 && mSortPopUpBtn->itemData(found, kSortTagRole).toInt() == kOtherSortItemTag;
    // Runs backwards so that a removal does not shift items still to be checked.
    for (int i = mSortPopUpBtn->count() - 1; i >= 0; --i)
        if (mSortPopUpBtn->itemData(i, kSortTagRole).toInt() == kOtherSortItemTag)
            mSortPopUpBtn->removeItem(i);
    // For "owner.name" found is 2 and no item is added. For a key outside the seven, <Other> is
    // appended at index 7. If the same key is reported again, it matches that old item, which is
    // removed above and added afresh at 7.
    if (found < 0 || foundOther) {
        // The item carries the foreign key as its data, so a click on the ordering pop-up while
        // <Other> is shown sorts by that same key in the new direction.
        mSortPopUpBtn->addItem(QStringLiteral("<Other>"), first.key());
        found = mSortPopUpBtn->count() - 1;
        mSortPopUpBtn->setItemData(found, kOtherSortItemTag, kSortTagRole);
    }
    mSortPopUpBtn->setCurrentIndex(found);
    mSortPopUpBtnOrdering->setCurrentIndex(
        mSortPopUpBtnOrdering->findText(first.ascending() ? QStringLiteral("Ascending") : QStringLiteral("Descending")));
}

// Replaces the whole sort order with one descriptor built from the two pop-ups, so secondary
// descriptors set elsewhere are lost. The direction is read from the item's text, and anything but
// "Ascending" counts as descending; updateSortBar relies on the same two words.
void KXVersionCollectionViewController::popUpClicked()
{
    if (!mSortPopUpBtn || !mSortPopUpBtnOrdering)
        return;
    const QString key = mSortPopUpBtn->currentData().toString();
    const bool ascending = mSortPopUpBtnOrdering->currentText() == QLatin1String("Ascending");
    mSelection->sortVersionsWithSortDescriptors({KPSortDescriptor(key, ascending)});
}

void KXVersionCollectionViewController::updateOnlineOfflineStates()
{
    // Skips the reload while the player is shown or centre tab 0 is in front. With centerTabIndex
    // unset the call yields 0, so nothing is reloaded then either.
    if (kxCall(mServices.isPlayerShown) || kxCall(mServices.centerTabIndex) == 0)
        return;
    mStacks->reloadMissingResourcesOfAllCollectionViewItems();
}

// Writes the selection controller's video versions and ignores the grid indexes passed in. The
// grades go along under their own type, so the same drag can be dropped as versions or as a grade.
bool KXVersionCollectionViewController::writeItemsAtIndexesToPasteboard(const QList<int>&, KPPasteboard& pasteboard)
{
    const QList<KXVideoVersionRef> versions = mSelection->selectedVideoVersions().value_or(QList<KXVideoVersionRef>());
    // The context of the first version stands for the whole list. It stays locked while the grades
    // are read and both lists are written; with no versions, or a context of another class, the
    // work runs without a lock.
    KDManagedObjectContext* context =
        versions.isEmpty() ? nullptr : dynamic_cast<KDManagedObjectContext*>(versions.first()->managedObjectContext());
    if (context)
        context->lock();
    QList<KPManagedObjectRef> objects(versions.cbegin(), versions.cend());
    KXDragNDrop::writeManagedObjects(objects, KXVersionsDragType, pasteboard);
    QList<KPManagedObjectRef> grades;
    // Versions without a grade are skipped, so positions in the grades list need not match
    // positions in the versions list.
    for (const KXVideoVersionRef& version : versions)
        if (const KXGradeRef grade = version->grade())
            grades.append(grade);
    KXDragNDrop::writeManagedObjects(grades, KXGradesDragType, pasteboard);
    if (context)
        context->unlock();
    return true;
}

// Answers which operation a drop would perform and sets dropOperation to match. With Alt held only
// versions count, and the current folder must be a media bin; without Alt only a single grade
// dropped on an item counts. Every refusal returns KXDragOperationNone and leaves dropOperation as
// it came in.
unsigned KXVersionCollectionViewController::validateDrop(const QMimeData* draggingInfo, int& proposedIndex,
                                                         int& dropOperation, Qt::KeyboardModifiers modifiers)
{
    KDManagedObjectContext* context = mSelection->mainContext();
    context->lock();
    const auto grades = KXDragNDrop::resolveManagedObjectsForType(context, KXGradesDragType, draggingInfo);
    const auto versions = KXDragNDrop::resolveManagedObjectsForType(context, KXVersionsDragType, draggingInfo);
    context->unlock();

    if (modifiers & Qt::AltModifier) {
        const KXFolderRef folder = mSelection->currentFolder();
        if (versions && !versions->isEmpty() && folder && folder->folderType() == KXFolderTypeMediaBin) {
            // The value 1 sends the later acceptDrop down its version branch, whatever the grid
            // proposed.
            dropOperation = 1;
            return KXDragOperationCopy::push();
        }
        return KXDragOperationNone::push();
    }
    const QVariantList arranged = mStacks->collectionViewItemController()->arrangedObjects();
    // The index must name an existing item: with five items, 4 is accepted while 5 and -1 are
    // refused. A drag carrying several grades is refused too, since it would not be clear which
    // one to apply.
    if (!grades || grades->size() != 1 || proposedIndex < 0 || proposedIndex >= arranged.size() || dropOperation == 1)
        return KXDragOperationNone::push();
    const auto grade = std::dynamic_pointer_cast<KXGrade>(grades->first());
    // Refuses an item without a representation, one whose version is not a video version, and all
    // items when canApplyGrade is unset.
    auto accepts = [&](const QVariant& item) {
        const auto representation = kpObjectFromValue<KXVersionCollectionViewRepresentation>(item);
        const auto version = representation ? std::dynamic_pointer_cast<KXVideoVersion>(representation->version()) : nullptr;
        return version && kxCall(mServices.canApplyGrade, grade, version);
    };
    const QVariant target = arranged.at(proposedIndex);
    const QVariantList selected = mStacks->collectionViewItemController()->selectedObjects();
    bool accepted = true;
    // Dropping on a selected item applies the grade to the whole selection, as targetsForVersion
    // does later, so each selected item has to accept it. With three selected and one refusing,
    // the drop is refused for all three. An unselected target is judged alone.
    if (KPArrayController::indexOfObject(selected, target) >= 0) {
        for (const QVariant& item : selected)
            accepted = accepted && accepts(item);
    } else {
        accepted = accepts(target);
    }
    if (!accepted)
        return KXDragOperationNone::push();
    dropOperation = 0;
    return KXDragOperationMoveGrade::push();
}

// Resolves the drag data again instead of relying on what validateDrop found. A drag can carry
// both types, so dropOperation decides: nonzero takes the versions, 0 takes the grades, and a
// missing or empty list for the chosen type returns false.
bool KXVersionCollectionViewController::acceptDrop(const QMimeData* draggingInfo, int index, int dropOperation,
                                                   unsigned sourceOperationMask)
{
    KDManagedObjectContext* context = mSelection->mainContext();
    context->lock();
    const auto grades = KXDragNDrop::resolveManagedObjectsForType(context, KXGradesDragType, draggingInfo);
    const auto versions = KXDragNDrop::resolveManagedObjectsForType(context, KXVersionsDragType, draggingInfo);
    context->unlock();
    if (dropOperation != 0 && versions && !versions->isEmpty())
        return acceptVideoVersionDrop(draggingInfo, sourceOperationMask);
    if (dropOperation == 0 && grades && !grades->isEmpty())
        return acceptGradeDrop(draggingInfo, index);
    return false;
}

// Passes the versions and the current folder's media bin to the drag service and returns its
// answer. Without a current folder the service gets a null media bin, and an unset service counts
// as a refusal.
bool KXVersionCollectionViewController::acceptVideoVersionDrop(const QMimeData* draggingInfo, unsigned sourceOperationMask)
{
    KDManagedObjectContext* context = mSelection->mainContext();
    context->lock();
    const QList<KXVideoVersionRef> versions =
        kxVideoVersions(KXDragNDrop::resolveManagedObjectsForType(context, KXVersionsDragType, draggingInfo));
    context->unlock();
    const KXFolderRef folder = mSelection->currentFolder();
    return kxCall(mServices.dragVideoVersions, versions, sourceOperationMask, folder ? folder->mediaBinInfo() : nullptr);
}

// Applies the first dragged grade to the item at index, or to the whole selection if that item is
// part of it. It checks the index and the types for itself, so a direct call with a bad index
// returns false before anything changes.
bool KXVersionCollectionViewController::acceptGradeDrop(const QMimeData* draggingInfo, int index)
{
    KDManagedObjectContext* context = mSelection->mainContext();
    context->lock();
    const auto grades = KXDragNDrop::resolveManagedObjectsForType(context, KXGradesDragType, draggingInfo);
    context->unlock();
    const QVariantList arranged = mStacks->collectionViewItemController()->arrangedObjects();
    if (!grades || grades->isEmpty() || index < 0 || index >= arranged.size())
        return false;
    const auto grade = std::dynamic_pointer_cast<KXGrade>(grades->first());
    const auto representation = kpObjectFromValue<KXVersionCollectionViewRepresentation>(arranged.at(index));
    const auto version = representation ? std::dynamic_pointer_cast<KXVideoVersion>(representation->version()) : nullptr;
    if (!grade || !version)
        return false;
    const QList<KXVideoVersionRef> targets = targetsForVersion(version);
    // One transaction encloses the copies for all targets, so they form a single change in the
    // context.
    const KDManagedObjectTransactionRef transaction = context->beginTransactionWithName(QString());
    for (const KXVideoVersionRef& target : targets)
        kxCall(mServices.duplicateGradeOntoVideoVersion, grade, target);
    context->endTransaction(transaction);
    QVariantList objects;
    for (const KXVideoVersionRef& target : targets)
        objects.append(kpObjectValue(target));
    // Thumbnails are requested only after the transaction has ended, and by object ID. The
    // accessor returns plain variants, which are unpacked here into the type the service takes.
    QList<KPManagedObjectID> ids;
    for (const QVariant& id : KUObjectGraphAccessors::arrayWithObjectIDsFromManagedObjects(objects))
        ids.append(id.value<KPManagedObjectID>());
    kxCall(mServices.queueThumbnailOperation, ids);
    return true;
}

// Gives the versions a command acts on: the full selection when it contains the given version,
// otherwise that version alone. With versions 1, 2 and 3 selected, 2 yields all three and 5 yields
// only 5. A null version yields an empty list.
QList<KXVideoVersionRef> KXVersionCollectionViewController::targetsForVersion(const KXVideoVersionRef& version) const
{
    const QList<KXVideoVersionRef> selected = mSelection->selectedVideoVersions().value_or(QList<KXVideoVersionRef>());
    if (version && selected.contains(version))
        return selected;
    return version ? QList<KXVideoVersionRef>{version} : QList<KXVideoVersionRef>();
}

// A missing selection counts as 0, so this override always returns a number.
std::optional<int> KXVersionCollectionViewController::countOfSelectedVersions()
{
    return int(mSelection->selectedVideoVersions().value_or(QList<KXVideoVersionRef>()).size());
}

// Toggles the fold of the pressed item's stack. An item without a representation, or whose stack
// no longer exists, is ignored.
void KXVersionCollectionViewController::pressedCollectionViewItem(KXBrowserCollectionViewItem& item)
{
    const auto representation = item.representedObject();
    const KXVersionsStackRef stack = representation ? representation->stack() : nullptr;
    if (!stack)
        return;
    if (stack->isFolded())
        mStacks->unfoldStack(stack);
    else
        mStacks->foldStack(stack);
}

// Brings the library tab forward before asking for the version to be revealed in it.
void KXVersionCollectionViewController::revealInProjectTree()
{
    const KXVideoVersionRef version = mCollectionView ? mCollectionView->optionClickedVideoVersion() : nullptr;
    kxCall(mServices.selectSideTabWithIdentifier, KXLibraryTabController::classIdentifier());
    kxCall(mServices.revealVersionInProjectTree, version);
}

// Starts from the option-clicked version but duplicates the whole selection when that version
// belongs to it. Without a clicked version an empty list is submitted.
void KXVersionCollectionViewController::duplicate()
{
    const KXVideoVersionRef version = mCollectionView ? mCollectionView->optionClickedVideoVersion() : nullptr;
    kxCall(mServices.submitVideoVersionDuplicateOperations, targetsForVersion(version));
}
