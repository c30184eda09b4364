/*
 * Shows the stacks controller's arranged items as an icon grid and keeps the grid's selection and
 * the item controller's selection equal in both directions, with one flag stopping the echo. The
 * model makes an item for a row when painting or a drag first asks for it and keeps it by row
 * number; after each paint the view drops those far from the viewport. Mouse presses go to the
 * item delegate first and to QListView only if it declines. Drags and drops are turned into an
 * index and an operation and decided by the collection delegate. setServices must run before the
 * grid shows anything, since it creates the model and connects the selection.
 */
#include "app/browser/KXVersionCollectionView.h"

#include "app/browser/KXBrowserItemPrototypeView.h"
#include "app/browser/KXMainBrowserOutlineView.h"
#include "app/browser/KXVersionStacksController.h"
#include "app/shell/KXBadgeDrawing.h"
#include "datastore/KDManagedObjectContext.h"
#include "model/KXVersion.h"
#include "model/KXVideoVersion.h"
#include "platform/core/KPIndexSet.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/ui/KPArrayController.h"
#include "platform/ui/KPPasteboard.h"
#include "shared/library/KXDragNDrop.h"
#include "shared/library/KXSelectionController.h"

#include <QApplication>
#include <QDrag>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

namespace {
KXVersionCollectionViewRepresentationRef kxRepresentationAt(const KPArrayController& items, int row)
{
    const QVariantList arranged = items.arrangedObjects();
    if (row < 0 || row >= arranged.size())
        return nullptr;
    return kpObjectFromValue<KXVersionCollectionViewRepresentation>(arranged[row]);
}

// Drop operation 0 (on the item) for a valid parent, else 1 (between, at the row).
void kxDropTarget(int row, const QModelIndex& parent, int& index, int& operation)
{
    // A valid parent means the pointer is on an item, so the parent's row counts and row is
    // ignored. Over item 4 the result is index 4, operation 0; over the empty area of a grid with
    // 7 items, handleDrag passes row 7 and no parent, giving index 7, operation 1.
    index = parent.isValid() ? parent.row() : row;
    operation = parent.isValid() ? 0 : 1;
}

// Translates Qt's actions into the drag operation bits the delegate works with. Copy and move
// together give 1 + 16 = 17; actions outside the three tested here add nothing.
unsigned kxOperationMask(Qt::DropActions actions)
{
    unsigned mask = 0;
    if (actions & Qt::CopyAction)
        mask |= 1;
    if (actions & Qt::LinkAction)
        mask |= 2;
    if (actions & Qt::MoveAction)
        mask |= 16;
    return mask;
}
} // namespace

KXVersionCollectionModel::KXVersionCollectionModel(KPArrayController& items, std::shared_ptr<KXSelectionController> selection,
                                                   KXVersionStacksController* stacks, QObject* parent)
    : KPArrayModel(items, {{QString(), QStringLiteral("stackStyle")}}, parent), mSelection(std::move(selection)),
      mStacks(stacks)
{
    // Items are kept by row number, so after a reset they would stand for other content. The range
    // 0..-1 is empty: every row is either below 0 or above -1, so all items go.
    connect(this, &QAbstractItemModel::modelAboutToBeReset, this, [this] { retainItemsInRows(0, -1); });
}

KXVersionCollectionModel::~KXVersionCollectionModel()
{
    retainItemsInRows(0, -1);
}

KXBrowserCollectionViewItem* KXVersionCollectionModel::existingItemForRow(int row) const
{
    const auto found = mItems.constFind(row);
    return found == mItems.constEnd() ? nullptr : found->get();
}

// Returns the kept item or makes one, which is why mItems is mutable: data() is const but has to
// create items on demand. The pointer belongs to mItems and is good only until the row is dropped
// by retainItemsInRows or a reset.
KXBrowserCollectionViewItem* KXVersionCollectionModel::itemForRow(int row) const
{
    if (KXBrowserCollectionViewItem* existing = existingItemForRow(row))
        return existing;
    if (row < 0 || row >= rowCount())
        return nullptr;
    // While scrolling defers observation the item is made without observing;
    // setDeferringObservation(false) starts it later.
    auto item = KXBrowserCollectionViewItem::create(kxRepresentationAt(controller(), row), mSelection, mStacks,
                                                    !mDeferringObservation);
    // A new item takes its state from the rows remembered by setSelectedRows. This comes before
    // the refresh handler is installed, so it cannot emit dataChanged in the middle of a data()
    // call.
    item->setSelected(std::binary_search(mSelectedRows.cbegin(), mSelectedRows.cend(), qsizetype(row)));
    QPointer<const KXVersionCollectionModel> guard(this);
    // The handler can outlive the model or the row, for instance when someone else still holds the
    // item, so both are checked before a repaint is announced.
    item->setRefreshHandler([guard, row] {
        if (guard && row < guard->rowCount()) {
            const QModelIndex changed = guard->index(row, 0);
            emit const_cast<KXVersionCollectionModel*>(guard.data())->dataChanged(changed, changed);
        }
    });
    item->setStackIconAction(mStackIconAction);
    mItems.insert(row, item);
    return item.get();
}

// Keeps rows first..last inclusive; a first below 0 or a last beyond the end does no harm.
void KXVersionCollectionModel::retainItemsInRows(int first, int last)
{
    for (auto it = mItems.begin(); it != mItems.end();) {
        if (it.key() < first || it.key() > last) {
            // The item is a shared reference and may live on elsewhere after it leaves the map, so
            // observation is ended explicitly and not left to its destruction.
            it.value()->stopObservingTransactions();
            it = mItems.erase(it);
        } else
            ++it;
    }
}

// Turning deferral on only affects items made from then on; those already observing carry on.
// Turning it off walks all the live items.
void KXVersionCollectionModel::setDeferringObservation(bool deferring)
{
    if (deferring == mDeferringObservation)
        return;
    mDeferringObservation = deferring;
    if (deferring)
        return;
    // A refill may emit dataChanged; the items stay put meanwhile.
    const QList<KXBrowserCollectionViewItemRef> items = mItems.values();
    // The loop runs over a copy of the references, which also keeps each item alive if a refill
    // causes the map to change.
    for (const KXBrowserCollectionViewItemRef& item : items)
        item->startObserving();
}

void KXVersionCollectionModel::setSelectedRows(const QList<qsizetype>& rows)
{
    // Kept as well as applied, because rows scrolled into view later get their state from this
    // list. It must be ascending for the binary searches.
    mSelectedRows = rows;
    for (auto it = mItems.cbegin(); it != mItems.cend(); ++it)
        it.value()->setSelected(std::binary_search(mSelectedRows.cbegin(), mSelectedRows.cend(), qsizetype(it.key())));
}

QVariant KXVersionCollectionModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    // Asking for any of the next three roles creates the row's item if there is none. The raw
    // pointer handed out here does not keep the item alive, so it should be used at once and not
    // stored.
    if (role == KXBrowserItemPrototypeView::KXBrowserItemRole)
        return QVariant::fromValue(static_cast<void*>(itemForRow(index.row())));
    if (role == KXBrowserItemPrototypeView::KXBrowserItemPropertiesRole) {
        KXBrowserCollectionViewItem* item = itemForRow(index.row());
        return item ? QVariant::fromValue(item->view()) : QVariant();
    }
    if (role == Qt::DisplayRole) {
        KXBrowserCollectionViewItem* item = itemForRow(index.row());
        return item ? QVariant(item->view().name) : QVariant();
    }
    return KPArrayModel::data(index, role);
}

Qt::ItemFlags KXVersionCollectionModel::flags(const QModelIndex& index) const
{
    // The invalid index stands for the area outside the items; accepting drops there makes a drop
    // at the end possible.
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
}

QStringList KXVersionCollectionModel::mimeTypes() const
{
    return {KPPasteboard::mimeTypeForType(KXVersionsDragType), KPPasteboard::mimeTypeForType(KXGradesDragType)};
}

QMimeData* KXVersionCollectionModel::mimeData(const QModelIndexList& indexes) const
{
    if (!mDelegate)
        return nullptr;
    QList<int> rows;
    for (const QModelIndex& index : indexes)
        rows.append(index.row());
    // A null result at any of these steps means no drag: startDrag gives up when it gets one.
    if (!mDelegate->canDragItemsAtIndexes(rows))
        return nullptr;
    KPPasteboard pasteboard;
    if (!mDelegate->writeItemsAtIndexesToPasteboard(rows, pasteboard))
        return nullptr;
    return pasteboard.makeMimeData();
}

bool KXVersionCollectionModel::canDropMimeData(const QMimeData* data, Qt::DropAction, int row, int,
                                               const QModelIndex& parent) const
{
    if (!mDelegate)
        return false;
    int index = 0, operation = 0;
    kxDropTarget(row, parent, index, operation);
    // Only yes or no matters here. Changes the delegate makes to index and operation stay in the
    // local variables and are worked out again when the drop happens.
    return mDelegate->validateDrop(data, index, operation, mDropModifiers) != 0;
}

bool KXVersionCollectionModel::dropMimeData(const QMimeData* data, Qt::DropAction, int row, int, const QModelIndex& parent)
{
    if (!mDelegate)
        return false;
    int index = 0, operation = 0;
    kxDropTarget(row, parent, index, operation);
    // The validation may move the drop (versions always go between items).
    if (mDelegate->validateDrop(data, index, operation, mDropModifiers) == 0)
        return false;
    // Index and operation are passed on as the validation left them, not as the pointer gave them.
    // The source mask is the one handleDrag stored from the same event.
    return mDelegate->acceptDrop(data, index, operation, mDropSourceMask);
}

KXVersionCollectionView::KXVersionCollectionView(QWidget* parent) : QListView(parent)
{
    setObjectName(QStringLiteral("versionCollectionView"));
    setViewMode(QListView::IconMode);
    setFlow(QListView::LeftToRight);
    setWrapping(true);
    setResizeMode(QListView::Adjust);
    setMovement(QListView::Static);
    setUniformItemSizes(true);
    setGridSize(KXBrowserItemPrototypeView::kItemSize);
    setSpacing(0);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Has to follow setMovement: QListView switches dragging off when the movement is set to
    // Static.
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(false);
    // Move events are needed with no button held, so that mouseMoveEvent can light the fold
    // button.
    setMouseTracking(true);
    setFrameShape(QFrame::NoFrame);
    mDelegateView = new KXBrowserItemPrototypeView(this);
    setItemDelegate(mDelegateView);
}

KXVersionCollectionView::~KXVersionCollectionView()
{
    // A ticket is only valid on the clock that issued it, and KPClock::current() may be another
    // one by now, so each timer is cancelled on its remembered clock.
    if (mMouseTimer)
        KPClock::cancel(mTimerClock, mMouseTimer);
    if (mSettleTimer)
        KPClock::cancel(mSettleClock, mSettleTimer);
}

void KXVersionCollectionView::scrollContentsBy(int dx, int dy)
{
    // Deferral is switched on before the base class scrolls, so that rows brought in by this step
    // are already made without observing. A running timer is not restarted: during a scroll of
    // 0.25 s the items start observing after about 0.1 s, and the next step begins a new deferral.
    if (mModel && !mSettleTimer) {
        mModel->setDeferringObservation(true);
        mSettleClock = &KPClock::current();
        QPointer<KXVersionCollectionView> guard(this);
        mSettleTimer = mSettleClock->schedule(kScrollSettleInterval, false, [guard] {
            if (!guard)
                return;
            // Zero means no timer is pending; it lets the next scroll schedule again and keeps the
            // destructor from cancelling a spent ticket.
            guard->mSettleTimer = 0;
            if (guard->mModel)
                guard->mModel->setDeferringObservation(false);
        });
    }
    QListView::scrollContentsBy(dx, dy);
}

void KXVersionCollectionView::setServices(std::shared_ptr<KXSelectionController> selection, KXVersionStacksController* stacks)
{
    mSelection = std::move(selection);
    mStacks = stacks;
    mLastSelectedIndex = 0;
    mOldSelection.clear();
    // The stacks controller must not be null here, although other methods allow for a missing one.
    KPArrayController& items = *mStacks->collectionViewItemController();
    auto* model = new KXVersionCollectionModel(items, mSelection, mStacks, this);
    model->setCollectionDelegate(mCollectionDelegate);
    QPointer<KXVersionCollectionView> guard(this);
    model->setStackIconAction([guard](KXBrowserCollectionViewItem& item) {
        if (guard)
            guard->collectionViewItemPressed(item);
    });
    QAbstractItemModel* old = QListView::model();
    // setModel also installs a new selection model, so the selectionChanged connection below has
    // to be made after it, on every call.
    setModel(model);
    // Only a model this view created earlier is deleted, and only once the new one is in place.
    if (old && old->parent() == this)
        old->deleteLater();
    mModel = model;
    connect(model, &QAbstractItemModel::modelReset, this, [this] {
        // Forgetting the range makes the next paint trim again even if the same rows are visible.
        // The reset also clears the view's selection without a signal, so it is read back from the
        // controller.
        mRetainedRange = {-1, -1};
        syncSelectionFromController();
    });
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { pushSelectionToController(); });
    // Comes last because the callback needs mModel and the new selection model.
    mSelectionIndexesObservation = kpObserve(&items, QStringLiteral("selectionIndexes"), KPKeyValueObservingOptionInitial,
                                             [this](auto&&...) { syncSelectionFromController(); });
}

void KXVersionCollectionView::setCollectionDelegate(KXVersionCollectionViewDelegate* delegate)
{
    mCollectionDelegate = delegate;
    if (mModel)
        mModel->setCollectionDelegate(delegate);
}

QList<qsizetype> KXVersionCollectionView::selectionIndexes() const
{
    QList<qsizetype> rows;
    if (!selectionModel())
        return rows;
    // Row by row from the selection's ranges (a whole grid selected is one range), sorted only when
    // the ranges are not in order.
    for (const QItemSelectionRange& range : selectionModel()->selection())
        if (range.isValid())
            for (int row = range.top(); row <= range.bottom(); ++row)
                rows.append(row);
    return KPIndexSet::fromList(rows).indexes();
}

// Controller to grid. The flag keeps the selectionChanged signal raised by select() from writing
// the same rows back through pushSelectionToController.
void KXVersionCollectionView::syncSelectionFromController()
{
    if (!mStacks || !mModel || mSyncingSelection)
        return;
    const QList<qsizetype> rows = mStacks->collectionViewItemController()->selectionIndexes();
    mSyncingSelection = true;
    // One range for each run of consecutive rows (all rows selected: one range), one select call.
    QItemSelection selection;
    const qsizetype count = mModel->rowCount();
    // Rows are ascending, so the loop can stop at the first one past the model's end. With 10
    // items, rows 2, 3, 4, 7 become the ranges 2..4 and 7..7; with 4 items only 2..3 is selected.
    for (qsizetype i = 0; i < rows.size() && rows[i] < count;) {
        qsizetype last = i;
        while (last + 1 < rows.size() && rows[last + 1] == rows[last] + 1 && rows[last + 1] < count)
            ++last;
        selection.select(mModel->index(int(rows[i]), 0), mModel->index(int(rows[last]), 0));
        i = last + 1;
    }
    selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    mSyncingSelection = false;
    mModel->setSelectedRows(rows);
    // The Shift anchor must lie in the selection: with rows 2, 3, 4, 7 an anchor of 5 moves to 2,
    // while one of 4 stays. An empty selection leaves it alone.
    if (!rows.isEmpty() && !std::binary_search(rows.cbegin(), rows.cend(), mLastSelectedIndex))
        mLastSelectedIndex = rows.first();
}

// Grid to controller. Here the flag stops the controller's change notice from selecting the same
// rows in the grid again; the items are therefore updated directly below.
void KXVersionCollectionView::pushSelectionToController()
{
    if (mSyncingSelection || !mStacks)
        return;
    const QList<qsizetype> rows = selectionIndexes();
    mSyncingSelection = true;
    mStacks->collectionViewItemController()->setSelectionIndexes(rows);
    mSyncingSelection = false;
    mModel->setSelectedRows(rows);
    if (!rows.isEmpty() && !rows.contains(mLastSelectedIndex))
        mLastSelectedIndex = rows.first();
}

QImage KXVersionCollectionView::draggingImageForItemsAtIndexes(const QList<int>& indexes, QPointF* offset) const
{
    // The delegate's count wins over the number of rows, so one dragged row for which it reports 3
    // selected versions gets the badged picture with a 3.
    int count = int(indexes.size());
    if (mCollectionDelegate)
        if (const auto selected = mCollectionDelegate->countOfSelectedVersions())
            count = *selected;
    // This branch leaves the offset untouched, so the caller must initialise it.
    if (count == 1 && !indexes.isEmpty() && mModel) {
        // The item as the grid draws it, at half its size.
        const QSize size = KXBrowserItemPrototypeView::kItemSize;
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        QStyleOptionViewItem option;
        option.rect = QRect(QPoint(0, 0), size);
        mDelegateView->paint(&painter, option, mModel->index(indexes.first(), 0));
        painter.end();
        return image.scaled(size.width() / 2, size.height() / 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    QImage image = KXMainBrowserOutlineView::dragImage();
    if (offset)
        *offset = QPointF(25.0, -5.0);
    // QImage is copied on write, so the badge is painted on this copy and the shared picture stays
    // plain. The badge's left edge is at 27% of the width, 27 pixels for a picture 100 wide.
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QSizeF badge = KXBadgeDrawing::sizeOfBadgeWithNumberOfItems(count);
    KXBadgeDrawing::drawBadgeInRect(painter, QRectF(QPointF(0.27 * image.width(), 0), badge), count);
    return image;
}

void KXVersionCollectionView::collectionViewItemPressed(KXBrowserCollectionViewItem& item)
{
    if (mCollectionDelegate)
        mCollectionDelegate->pressedCollectionViewItem(item);
}

// Finds the row by comparing each arranged item's version with the object registered for the ID.
// Only Shift extends; a plain or Control click just moves the anchor.
void KXVersionCollectionView::browserItemWithObjectIDClickedWithEvent(const KPManagedObjectID& objectID,
                                                                      Qt::KeyboardModifiers modifiers)
{
    qsizetype index = kNotFound;
    if (mSelection && mStacks && mSelection->mainContext()) {
        const KPManagedObjectRef object = mSelection->mainContext()->objectRegisteredForID(objectID);
        const QVariantList arranged = mStacks->collectionViewItemController()->arrangedObjects();
        for (qsizetype i = 0; object && i < arranged.size(); ++i) {
            const auto representation = kpObjectFromValue<KXVersionCollectionViewRepresentation>(arranged[i]);
            if (representation && representation->version() == object) {
                index = i;
                break;
            }
        }
    }
    if (!(modifiers & Qt::ShiftModifier))
        mLastSelectedIndex = index;
    else if (index != kNotFound) // a version not among the items leaves anchor and selection alone
        extendSelectionToIndex(index);
}

void KXVersionCollectionView::optionClickedBrowserItemWithObjectID(const KPManagedObjectID& objectID)
{
    // Cleared first, so a failed lookup or a version of another kind leaves null and not the
    // version of an earlier menu.
    mOptionClickedVideoVersion = nullptr;
    if (mSelection && mSelection->mainContext())
        mOptionClickedVideoVersion =
            std::dynamic_pointer_cast<KXVideoVersion>(mSelection->mainContext()->objectRegisteredForID(objectID));
}

// Each range is built on the selection held when Shift went down, not on the previous range, so it
// can shrink again. With old rows 1 and 5 and anchor 5, index 8 gives 1, 5, 6, 7, 8; index 3 then
// gives 1, 3, 4, 5.
void KXVersionCollectionView::extendSelectionToIndex(qsizetype index)
{
    QList<qsizetype> rows = mOldSelection;
    const qsizetype last = mLastSelectedIndex;
    const qsizetype from = std::min(index, last), to = std::max(index, last);
    for (qsizetype row = from; row <= to; ++row)
        rows.append(row);
    // Range and old selection may overlap, and the controller's rows have to be ascending and
    // distinct. The grid itself follows through the observation.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    if (mStacks)
        mStacks->collectionViewItemController()->setSelectionIndexes(rows);
}

void KXVersionCollectionView::flagsChanged(Qt::KeyboardModifiers modifiers)
{
    const bool shift = modifiers & Qt::ShiftModifier;
    // Only the change from up to down takes the snapshot; key repeats and further clicks with
    // Shift held must not replace it.
    if (shift && !mShiftDown)
        mOldSelection = selectionIndexes();
    mShiftDown = shift;
}

void KXVersionCollectionView::mouseTimerFired()
{
    mMouseTimer = 0;
    if (mSelection)
        mSelection->setAllowNoCurrentVersion(false);
}

// Calls QListView's handlers directly, bypassing this class's overrides, which would offer the
// event to the delegate again. If the call is nested, only the outermost one clears the flag.
void KXVersionCollectionView::platformMouseEvent(QMouseEvent* event)
{
    const bool outer = !mInPlatformMouseHandling;
    mInPlatformMouseHandling = true;
    if (event->type() == QEvent::MouseButtonDblClick)
        QListView::mouseDoubleClickEvent(event);
    else
        QListView::mousePressEvent(event);
    if (outer)
        mInPlatformMouseHandling = false;
}

void KXVersionCollectionView::showPlayer()
{
    if (mShowPlayer)
        mShowPlayer();
}

void KXVersionCollectionView::mousePressEvent(QMouseEvent* event)
{
    // Must precede any change of selection, so that the snapshot holds the rows from before this
    // click. It also catches a Shift pressed while another widget had the keyboard.
    flagsChanged(event->modifiers());
    if (!(event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier)) && mSelection) {
        // The permission comes before the emptying, since it is what lets the empty selection
        // stand; mouseTimerFired withdraws it.
        mSelection->setAllowNoCurrentVersion(true);
        mSelection->setSelectedVersions(QList<KXVersionRef>());
        // A second press within the interval restarts it, so the permission lasts the full 0.1 s
        // from the latest press.
        if (mMouseTimer)
            KPClock::cancel(mTimerClock, mMouseTimer);
        mTimerClock = &KPClock::current();
        QPointer<KXVersionCollectionView> guard(this);
        mMouseTimer = mTimerClock->schedule(kAllowEmptySelectionInterval, false, [guard] {
            if (guard)
                guard->mouseTimerFired();
        });
    }
    if (!offerToItemDelegate(event))
        QListView::mousePressEvent(event);
}

// Returns true if the delegate consumed the event. Other buttons and presses outside the items
// return false and get QListView's normal handling.
bool KXVersionCollectionView::offerToItemDelegate(QMouseEvent* event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!index.isValid() || event->button() != Qt::LeftButton)
        return false;
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = visualRect(index);
    return mDelegateView->editorEvent(event, model(), option, index);
}

void KXVersionCollectionView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (!offerToItemDelegate(event))
        QListView::mouseDoubleClickEvent(event);
}

void KXVersionCollectionView::mouseMoveEvent(QMouseEvent* event)
{
    // The fold button under the pointer lights up.
    const QModelIndex index = indexAt(event->position().toPoint());
    // Runs when the pointer has left the last hovered item, for another or for the empty area. The
    // item is only looked up, not created, and may have been dropped meanwhile; its rectangle is
    // repainted either way.
    if (mHoveredIndex.isValid() && mHoveredIndex != index && mModel) {
        if (KXBrowserCollectionViewItem* item = mModel->existingItemForRow(mHoveredIndex.row()))
            item->stackIconCell().mouseExited();
        viewport()->update(visualRect(mHoveredIndex));
        mHoveredIndex = QPersistentModelIndex();
    }
    if (index.isValid() && mModel) {
        if (KXBrowserCollectionViewItem* item = mModel->existingItemForRow(index.row())) {
            const QRect rect = visualRect(index);
            // The point is taken relative to the item's top left corner and then flipped, because
            // the icon rectangle is given in the item's flipped coordinates.
            const QPointF point = KXBrowserItemGeometry::flipped(event->position() - QPointF(rect.topLeft()), rect.height());
            const bool over = item->properties().hasStackButton &&
                              KXBrowserItemGeometry::stackIconRect(item->properties().imageRect).contains(point);
            // Repaints only when the pointer crosses the button's edge, not on each move.
            if (over != item->stackIconCell().isHighlighted()) {
                over ? item->stackIconCell().mouseEntered() : item->stackIconCell().mouseExited();
                viewport()->update(rect);
            }
            // Set for the whole item, not just the button, so leaving the item from anywhere
            // resets its highlight.
            mHoveredIndex = index;
        }
    }
    QListView::mouseMoveEvent(event);
}

void KXVersionCollectionView::moveSelectionLeft()
{
    const QList<qsizetype> rows = selectionIndexes();
    // Goes one left of the first selected row: rows 4, 5, 8 give 3. Row 0 stays at 0, and no
    // selection gives 0, which the check below refuses in an empty grid.
    const qsizetype target = rows.isEmpty() ? 0 : std::max<qsizetype>(rows.first() - 1, 0);
    if (mModel && target < mModel->rowCount() && mStacks)
        mStacks->collectionViewItemController()->setSelectionIndexes({target});
}

void KXVersionCollectionView::moveSelectionRight()
{
    const QList<qsizetype> rows = selectionIndexes();
    // Without this check the cap below would be -1 in an empty grid.
    if (!mModel || !mStacks || mModel->rowCount() == 0)
        return;
    // Goes one right of the last selected row, capped at the end: rows 4, 5, 8 give 9, or 8 if
    // there are 9 items.
    const qsizetype target = rows.isEmpty() ? 0 : std::min<qsizetype>(rows.last() + 1, mModel->rowCount() - 1);
    mStacks->collectionViewItemController()->setSelectionIndexes({target});
}

void KXVersionCollectionView::keyPressEvent(QKeyEvent* event)
{
    // The event's modifiers may not yet include the key being pressed, so Shift is added here and
    // taken out on release.
    if (event->key() == Qt::Key_Shift)
        flagsChanged(event->modifiers() | Qt::ShiftModifier);
    if (isFullscreen()) {
        if (hasFocus() && (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right)) {
            event->key() == Qt::Key_Left ? moveSelectionLeft() : moveSelectionRight();
            event->accept();
            return;
        }
        // If the grid were its own window, sending the event there would lead straight back to
        // this method.
        if (event->key() == Qt::Key_Space && window() && window() != this) {
            QApplication::sendEvent(window(), event);
            event->accept(); // handled there, not offered to the parents again
            return;
        }
    }
    QListView::keyPressEvent(event);
}

void KXVersionCollectionView::keyReleaseEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Shift)
        flagsChanged(event->modifiers() & ~Qt::ShiftModifier);
    QListView::keyReleaseEvent(event);
}

void KXVersionCollectionView::contextMenuEvent(QContextMenuEvent* event)
{
    const QModelIndex index = indexAt(event->pos());
    if (!index.isValid())
        return;
    QMenu* menu = mDelegateView->menuForIndex(index, this);
    // popup() returns at once, so the menu has to delete itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

// Shared by entering, moving and dropping. Moves ask the delegate directly, since the answer's
// bits choose the action; a drop goes through the model, which validates once more before
// accepting.
void KXVersionCollectionView::handleDrag(QDropEvent* event, bool perform)
{
    if (!mModel || !mCollectionDelegate) {
        event->ignore();
        return;
    }
    // Stored before dropMimeData runs, because the model gets no event and has no other source for
    // modifiers and mask.
    mModel->setDropModifiers(event->modifiers());
    mModel->setDropSourceOperationMask(kxOperationMask(event->possibleActions()));
    const QModelIndex on = indexAt(event->position().toPoint());
    const int row = on.isValid() ? -1 : int(mModel->rowCount());
    if (perform) {
        if (mModel->dropMimeData(event->mimeData(), event->dropAction(), row, 0, on))
            event->acceptProposedAction();
        else
            event->ignore();
        return;
    }
    int index = 0, operation = 0;
    kxDropTarget(row, on, index, operation);
    const unsigned answer = mCollectionDelegate->validateDrop(event->mimeData(), index, operation, event->modifiers());
    if (answer == 0) {
        event->ignore();
        return;
    }
    // Move wins when its bit is present: 16 or 17 gives move, 1 gives copy.
    event->setDropAction(answer & 16 ? Qt::MoveAction : Qt::CopyAction);
    event->accept();
}

void KXVersionCollectionView::dragEnterEvent(QDragEnterEvent* event)
{
    handleDrag(event, false);
    if (!event->isAccepted())
        event->accept(); // keeps receiving moves, so the cursor follows the validation
}

void KXVersionCollectionView::dragMoveEvent(QDragMoveEvent* event)
{
    handleDrag(event, false);
}

void KXVersionCollectionView::draggingExited()
{
    QGuiApplication::restoreOverrideCursor();
}

void KXVersionCollectionView::dragLeaveEvent(QDragLeaveEvent* event)
{
    draggingExited();
    QListView::dragLeaveEvent(event);
}

void KXVersionCollectionView::dropEvent(QDropEvent* event)
{
    handleDrag(event, true);
    // Runs whether or not the drop was accepted; Qt ignores the call when no override cursor is
    // set.
    QGuiApplication::restoreOverrideCursor();
}

void KXVersionCollectionView::startDrag(Qt::DropActions supportedActions)
{
    if (!mModel)
        return;
    QModelIndexList indexes = selectedIndexes();
    if (indexes.isEmpty())
        return;
    // Asked for first, so a refused drag costs no image. The QDrag takes ownership of the data
    // further down.
    QMimeData* data = mModel->mimeData(indexes);
    if (!data)
        return;
    QList<int> rows;
    for (const QModelIndex& index : indexes)
        rows.append(index.row());
    QPointF offset;
    const QImage image = draggingImageForItemsAtIndexes(rows, &offset);
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    drag->setPixmap(QPixmap::fromImage(image));
    // Half the image minus the offset: a badged picture of 100 by 80 with (25, -5) gives (25, 45).
    // For a single item the offset is still (0, 0), so the pointer holds its centre.
    drag->setHotSpot(QPoint(image.width() / 2, image.height() / 2) - offset.toPoint());
    // The resulting action is not looked at, so a move removes no rows here, as the base view's
    // own startDrag may.
    drag->exec(supportedActions, Qt::CopyAction);
}

void KXVersionCollectionView::setMaximumNumberOfRows(int rows)
{
    mMaximumRows = rows;
    // Only the value 1 changes the layout; other values, 0 included, wrap without limiting the
    // rows.
    setWrapping(rows != 1);
    updateViewportFill();
}

// Depends on both the colours and the wrapping, so both setters call it after storing their
// values.
void KXVersionCollectionView::updateViewportFill()
{
    // The bands cover the whole viewport: filling it first as well would be wasted.
    viewport()->setAutoFillBackground(!(mBackgroundColors.size() > 1 && isWrapping()));
}

void KXVersionCollectionView::setBackgroundColors(const QList<QColor>& colours)
{
    mBackgroundColors = colours;
    // The first colour also becomes the plain background, used when there is one colour or a
    // single row. An empty list keeps the current palette.
    if (!colours.isEmpty()) {
        QPalette palette = viewport()->palette();
        palette.setColor(QPalette::Base, colours.first());
        viewport()->setPalette(palette);
        setPalette(palette);
    }
    updateViewportFill();
    viewport()->update();
}

void KXVersionCollectionView::retainVisibleItems()
{
    if (!mModel || mModel->rowCount() == 0)
        return;
    const QSize grid = gridSize().isValid() ? gridSize() : KXBrowserItemPrototypeView::kItemSize;
    int first = 0, last = 0;
    if (isWrapping()) {
        const int columns = std::max(1, viewport()->width() / grid.width());
        const int top = verticalOffset() / grid.height();
        const int bottom = (verticalOffset() + viewport()->height()) / grid.height();
        // Keeps a spare row of items on either side. With cells of 100 by 120, a viewport of 450
        // by 360 and offset 600, there are 4 columns, top is 5 and bottom 8, so rows 16..39 stay.
        first = (top - 1) * columns;
        last = (bottom + 2) * columns - 1;
    } else {
        first = horizontalOffset() / grid.width() - 1;
        last = (horizontalOffset() + viewport()->width()) / grid.width() + 1;
    }
    // Most paints do not change the range, and then the walk over the items is skipped.
    if (mRetainedRange == std::pair(first, last))
        return;
    mRetainedRange = {first, last};
    mModel->retainItemsInRows(first, last);
}

void KXVersionCollectionView::paintEvent(QPaintEvent* event)
{
    if (mBackgroundColors.size() > 1 && isWrapping()) {
        // Alternating bands, one per row of items.
        QPainter painter(viewport());
        const int height = gridSize().height() > 0 ? gridSize().height() : KXBrowserItemPrototypeView::kItemSize.height();
        const int offset = verticalOffset();
        // Bands are counted from the top of the content, so they scroll with the items. With
        // height 120 and offset 250 the first band starts at y -10 as band 2, which takes colour 0
        // of two; the next is at 110 with colour 1.
        for (int y = -(offset % height), band = offset / height; y < viewport()->height(); y += height, ++band)
            painter.fillRect(QRect(0, y, viewport()->width(), height), mBackgroundColors.at(band % mBackgroundColors.size()));
    }
    // The items are drawn over the bands. The block above has ended its painter by now, which is
    // required before QListView opens its own on the same viewport.
    QListView::paintEvent(event);
    // Trimming follows the painting, since painting is what creates the items of newly visible
    // rows.
    retainVisibleItems();
}
