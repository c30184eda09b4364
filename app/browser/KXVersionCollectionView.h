#pragma once

#include "app/browser/KXBrowserCollectionViewItem.h"
#include "model/KXModelForward.h"
#include "platform/core/KPClock.h"
#include "platform/ui/KPArrayModel.h"

#include <QListView>
#include <QPointer>
#include <functional>
#include <optional>

class KPArrayController;
class KPPasteboard;
class KXBrowserItemPrototypeView;
class KXSelectionController;
class KXVersionStacksController;
class QMimeData;

// What the grid asks of its delegate (the collection controller): drag and drop, the selected
// count for the drag image, the stack icon press and the two item menu commands. Drop
// operations: 0 on an item, 1 between items; answers are drag operations (0 none, 1 copy,
// 16 grade move).
class KXVersionCollectionViewDelegate
{
public:
    virtual ~KXVersionCollectionViewDelegate() = default;
    virtual bool canDragItemsAtIndexes(const QList<int>&) { return true; }
    virtual bool writeItemsAtIndexesToPasteboard(const QList<int>& indexes, KPPasteboard& pasteboard) = 0;
    virtual unsigned validateDrop(const QMimeData* draggingInfo, int& proposedIndex, int& dropOperation,
                                  Qt::KeyboardModifiers modifiers) = 0;
    virtual bool acceptDrop(const QMimeData* draggingInfo, int index, int dropOperation, unsigned sourceOperationMask) = 0;
    virtual std::optional<int> countOfSelectedVersions() { return std::nullopt; }
    virtual void pressedCollectionViewItem(KXBrowserCollectionViewItem& item) = 0;
    virtual void revealInProjectTree() {}
    virtual void duplicate() {}
};

// The grid's item model over the stacks controller's item array controller: one row per
// arranged representation, a KXBrowserCollectionViewItem made for a row when it is first shown
// and dropped when it scrolls well out of sight or the content is replaced. Drag and drop goes
// through the delegate; the drop's modifier keys and the source's operation mask are set by
// the grid from the drag events.
class KXVersionCollectionModel : public KPArrayModel
{
public:
    KXVersionCollectionModel(KPArrayController& items, std::shared_ptr<KXSelectionController> selection,
                             KXVersionStacksController* stacks, QObject* parent = nullptr);
    ~KXVersionCollectionModel() override;

    void setCollectionDelegate(KXVersionCollectionViewDelegate* delegate) { mDelegate = delegate; }
    // The fold button's action of every item made from now on.
    void setStackIconAction(std::function<void(KXBrowserCollectionViewItem&)> action)
    {
        mStackIconAction = std::move(action);
    }

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                         const QModelIndex& parent) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column, const QModelIndex& parent) override;
    Qt::DropActions supportedDropActions() const override { return Qt::CopyAction | Qt::MoveAction; }
    Qt::DropActions supportedDragActions() const override { return Qt::CopyAction | Qt::MoveAction; }

    void setDropModifiers(Qt::KeyboardModifiers modifiers) { mDropModifiers = modifiers; }
    void setDropSourceOperationMask(unsigned mask) { mDropSourceMask = mask; }

    // The row's item, made on first request; null outside the rows.
    KXBrowserCollectionViewItem* itemForRow(int row) const;
    KXBrowserCollectionViewItem* existingItemForRow(int row) const;
    // Drops the items of rows outside first..last.
    void retainItemsInRows(int first, int last);
    int liveItemCount() const { return int(mItems.size()); }
    // While set, items are made without their observations (rows that scroll past are shown
    // once and dropped); clearing it lets every item made meanwhile start observing.
    void setDeferringObservation(bool deferring);
    bool isDeferringObservation() const { return mDeferringObservation; }
    // Ascending, distinct rows (as the item controller keeps its selection).
    void setSelectedRows(const QList<qsizetype>& rows);

private:
    std::shared_ptr<KXSelectionController> mSelection;
    KXVersionStacksController* mStacks = nullptr;
    KXVersionCollectionViewDelegate* mDelegate = nullptr;
    std::function<void(KXBrowserCollectionViewItem&)> mStackIconAction;
    mutable QHash<int, KXBrowserCollectionViewItemRef> mItems;
    QList<qsizetype> mSelectedRows; // ascending
    bool mDeferringObservation = false;
    Qt::KeyboardModifiers mDropModifiers;
    unsigned mDropSourceMask = 0xFFFFFFFFu;
};

// The collection pane's grid: an icon-mode list flowing left to right and wrapping, one item
// delegate for all items. It binds its selection to the item controller's selection indexes,
// empties the library selection on a plain click (the empty selection stands for 0.1 s on the
// clock), builds Shift ranges from the last plain-clicked item, remembers the version whose
// menu was opened, makes the drag image (half the item for one clip version, the badged stack
// picture for more) and, while the player is in full screen, moves the selection with the
// arrow keys and hands the space bar to the window.
class KXVersionCollectionView : public QListView
{
public:
    static constexpr qsizetype kNotFound = 0x7fffffff;
    static constexpr double kAllowEmptySelectionInterval = 0.1;
    static constexpr double kScrollSettleInterval = 0.1;

    explicit KXVersionCollectionView(QWidget* parent = nullptr);
    ~KXVersionCollectionView() override;

    // awakeFromNib: the model over the stacks controller's items, the selection bound.
    void setServices(std::shared_ptr<KXSelectionController> selection, KXVersionStacksController* stacks);
    KXVersionCollectionModel* collectionModel() const { return mModel; }
    KXBrowserItemPrototypeView* itemDelegate() const { return mDelegateView; }
    KXVersionCollectionViewDelegate* collectionDelegate() const { return mCollectionDelegate; }
    void setCollectionDelegate(KXVersionCollectionViewDelegate* delegate);

    qsizetype lastSelectedIndex() const { return mLastSelectedIndex; }
    void setLastSelectedIndex(qsizetype index) { mLastSelectedIndex = index; }
    QList<qsizetype> oldSelection() const { return mOldSelection; }
    KXVideoVersionRef optionClickedVideoVersion() const { return mOptionClickedVideoVersion; }
    QList<qsizetype> selectionIndexes() const;

    // Drag image of the dragged rows; the offset is set to (25, -5) for the badged picture.
    QImage draggingImageForItemsAtIndexes(const QList<int>& indexes, QPointF* offset) const;
    void collectionViewItemPressed(KXBrowserCollectionViewItem& item);
    void browserItemWithObjectIDClickedWithEvent(const KPManagedObjectID& objectID, Qt::KeyboardModifiers modifiers);
    void optionClickedBrowserItemWithObjectID(const KPManagedObjectID& objectID);
    void extendSelectionToIndex(qsizetype index);
    // Shift going down keeps the selection of that moment.
    void flagsChanged(Qt::KeyboardModifiers modifiers);
    void mouseTimerFired();
    // A drag leaving: undoes the cursor the drop validation pushed.
    void draggingExited();
    // The list's own handling of a press or double click (selection); the delegate is not
    // asked again meanwhile (the list offers presses to it).
    void platformMouseEvent(QMouseEvent* event);
    bool isInPlatformMouseHandling() const { return mInPlatformMouseHandling; }
    void moveSelectionLeft();
    void moveSelectionRight();

    void setShowPlayerHandler(std::function<void()> handler) { mShowPlayer = std::move(handler); }
    void showPlayer();
    void setFullscreenProvider(std::function<bool()> provider) { mFullscreen = std::move(provider); }
    // Single row (scrolling sideways) or wrapping rows.
    void setMaximumNumberOfRows(int rows);
    int maximumNumberOfRows() const { return mMaximumRows; }
    QList<QColor> backgroundColors() const { return mBackgroundColors; }
    void setBackgroundColors(const QList<QColor>& colours);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void paintEvent(QPaintEvent* event) override;
    // Rows brought in by scrolling start observing 0.1 s (on the clock) after the scrolling
    // began, so that rows shown for a moment cost no observations.
    void scrollContentsBy(int dx, int dy) override;

private:
    // The delegate's mouse rules for a left press or double click on an item.
    bool offerToItemDelegate(QMouseEvent* event);
    void syncSelectionFromController();
    void pushSelectionToController();
    void handleDrag(QDropEvent* event, bool perform);
    void retainVisibleItems();
    void updateViewportFill();
    bool isFullscreen() const { return mFullscreen && mFullscreen(); }

    std::shared_ptr<KXSelectionController> mSelection;
    KXVersionStacksController* mStacks = nullptr;
    QPointer<KXVersionCollectionModel> mModel;
    KXBrowserItemPrototypeView* mDelegateView = nullptr;
    KXVersionCollectionViewDelegate* mCollectionDelegate = nullptr;
    qsizetype mLastSelectedIndex = 0;
    QList<qsizetype> mOldSelection;
    KXVideoVersionRef mOptionClickedVideoVersion;
    bool mShiftDown = false;
    bool mSyncingSelection = false;
    bool mInPlatformMouseHandling = false;
    KPClock* mTimerClock = nullptr;
    KPClock::Ticket mMouseTimer = 0;
    KPClock* mSettleClock = nullptr;
    KPClock::Ticket mSettleTimer = 0;
    std::function<void()> mShowPlayer;
    std::function<bool()> mFullscreen;
    int mMaximumRows = 0;
    QList<QColor> mBackgroundColors;
    std::pair<int, int> mRetainedRange{-1, -1};
    KPKeyValueObservation mSelectionIndexesObservation;
    QPersistentModelIndex mHoveredIndex;
};
