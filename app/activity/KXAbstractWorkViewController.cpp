/*
 * Drives an outline of jobs and their tasks for a subclass that supplies the jobs. Rows flow from
 * an array controller through the tree controller and the outline model into the view; a selection
 * made in the view travels back to the tree and on to the work selection controller. The order of
 * set-up matters: the layout builder fills the outlets, setUpList creates the model and the
 * connections, and bindTreeController comes last because it can deliver rows at once. Two flags,
 * mSyncingSelection and mRestoringColumns, mark changes made by the code itself, so that the
 * signal handlers do not answer them.
 */
#include "app/activity/KXAbstractWorkViewController.h"

#include "app/activity/KXWorkOutlineModel.h"
#include "app/activity/KXWorkSelectionController.h"
#include "app/browser/KXOutlineColumnController.h"
#include "app/browser/KXTableHeaderAutosave.h"
#include "app/shell/KXTableHeaderMenuController.h"
#include "extensions/appkit/KUColorExtensions.h"
#include "model/KXActivityJob.h"
#include "model/KXActivityTask.h"
#include "datastore/KDManagedObject.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/core/KPValue.h"
#include "platform/ui/KPArrayController.h"
#include "platform/ui/KPLayouts.h"
#include "platform/ui/KPTableColumn.h"
#include "platform/ui/KPTreeController.h"
#include "shared/library/KXActivityDisplay.h"
#include "ui/kit/KIColorizedViews.h"
#include "ui/kit/KIColorizer.h"
#include "ui/kit/KIMarbleTableSkin.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

// The outline's autosave name is appended to these prefixes to form the user defaults key, so two
// lists with different names keep separate orders and expanded rows.
const QString kxSortOrderingPrefix = QStringLiteral("NSTableView Sort Ordering ");
const QString kxExpandedItemsPrefix = QStringLiteral("NSOutlineView Items ");

// The layout of either list: the filter box (scope bar and search field) over the outline.
QWidget* kxBuildWorkView(KPResponder& owner)
{
    // The widgets are handed back through setLayoutOutlets, so an owner of another type gets no
    // view at all.
    auto* controller = dynamic_cast<KXAbstractWorkViewController*>(&owner);
    if (!controller)
        return nullptr;
    auto* root = new KIColorizedView;
    root->setObjectName(QStringLiteral("workView"));
    auto* layout = new QVBoxLayout(root);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* box = new KIColorizedBox;
    box->setObjectName(QStringLiteral("advancedControlsBox"));
    auto* boxLayout = new QHBoxLayout(box);
    boxLayout->setContentsMargins(0, 2, 6, 2);
    auto* scopeBar = new KXScopeBar;
    boxLayout->addWidget(scopeBar, 1);
    auto* search = new QLineEdit;
    search->setObjectName(QStringLiteral("searchField"));
    search->setPlaceholderText(QStringLiteral("Search"));
    search->setClearButtonEnabled(true);
    search->setFixedWidth(180);
    boxLayout->addWidget(search);
    layout->addWidget(box);
    auto* outline = new KXActivityOutlineView;
    outline->setObjectName(QStringLiteral("workOutlineView"));
    layout->addWidget(outline, 1);
    // The corner has no parent and is in no layout yet; awakeFromNib places it beside the
    // outline's vertical scroll bar, which also gives it a parent.
    auto* corner = new KIColorizedView;
    corner->setObjectName(QStringLiteral("squareTopRightCornerScroller"));
    controller->setLayoutOutlets(outline, box, scopeBar, search, corner);
    return root;
}

const KPLayoutRegistration kKXWorkViewLayout("KXWorkView", kxBuildWorkView);

// Walks from the index up to the root and puts each row in front, so the path reads from the top
// down: the second task (row 1) of the fourth job (row 3) gives {3, 1}. An invalid index gives an
// empty path.
KPIndexPath kxIndexPathOfModelIndex(QModelIndex index)
{
    KPIndexPath path;
    for (; index.isValid(); index = index.parent())
        path.prepend(quint64(index.row()));
    return path;
}

} // namespace

KXAbstractWorkViewController::KXAbstractWorkViewController()
    : KXMainAbstractViewController(QStringLiteral("KXWorkView")), mTreeController(std::make_shared<KPTreeController>())
{
}

KXAbstractWorkViewController::~KXAbstractWorkViewController()
{
    // The observations go first, so that no callback can reach the controller while the rest is
    // taken down; only then is the observed selection controller let go.
    mObservations.clear();
    mSelection.reset();
    // The outline belongs to its widget tree and may outlive this object or be gone already. If it
    // is still there it must drop the delegate and the model, since both end with this controller.
    if (mOutlineView) {
        mOutlineView->setWorkDelegate(nullptr);
        mOutlineView->setModel(nullptr);
    }
    if (mScopeBar)
        mScopeBar->setDelegate(nullptr);
    mTableHeaderMenuController.reset();
    mOutlineColumnController.reset();
}

// The outlets are stored as QPointers and turn null when the widgets are destroyed, which is why
// the other methods test them before use.
void KXAbstractWorkViewController::setLayoutOutlets(KXActivityOutlineView* outline, QWidget* box, KXScopeBar* scopeBar,
                                                    QLineEdit* search, KIColorizedView* corner)
{
    mOutlineView = outline;
    mAdvancedControlsBox = box;
    mScopeBar = scopeBar;
    mSearchField = search;
    mCorner = corner;
}

QLineEdit* KXAbstractWorkViewController::searchField() const
{
    return mSearchField;
}

KIColorizedView* KXAbstractWorkViewController::squareTopRightCornerScroller() const
{
    return mCorner;
}

// Must not run from this class's own constructor: bindTreeController and hideableColumnIdentifiers
// are virtual, and at that point the calls would reach the empty versions here instead of the
// subclass's.
void KXAbstractWorkViewController::setUpList()
{
    if (!view() || !mOutlineView)
        return;
    // The model works on the tree controller by reference. mTreeController is declared before
    // mModel, so it is destroyed after it.
    mModel = std::make_unique<KXWorkOutlineModel>(*mTreeController);
    // Setting the model comes before the header and selection work below: the header has no
    // sections without a model, and setModel replaces the view's selection model, which would
    // leave an earlier connection on the old one.
    mOutlineView->setModel(mModel.get());
    mOutlineView->setWorkDelegate(this);
    awakeFromNib();
    KIMarbelizer::marbelizeTableView(mOutlineView.data());
    // Widths by logical column, in the order of the model's columns; a column added to or moved
    // within the model needs the same change here.
    const QList<int> widths{46, 220, 200, 130, 130, 80, 110, 90, 120, 90, 130};
    for (int column = 0; column < widths.size(); ++column)
        mOutlineView->header()->resizeSection(column, widths[column]);
    mOutlineColumnController = std::make_unique<KXOutlineColumnController>(mOutlineView.data());
    mTableHeaderMenuController = std::make_shared<KXTableHeaderMenuController>(
        mOutlineView.data(), hideableColumnIdentifiers(), tableHeaderMenuAutosaveName(*this), true);
    QHeaderView* header = mOutlineView->header();
    header->setSectionsMovable(true);
    header->setSectionsClickable(true);
    QObject::connect(header, &QHeaderView::sectionMoved, mOutlineView.data(),
                     [this](int logical, int from, int to) { sectionMoved(logical, from, to); });
    QObject::connect(header, &QHeaderView::sortIndicatorChanged, mOutlineView.data(),
                     [this](int section, Qt::SortOrder order) { sortIndicatorChanged(section, order); });
    QObject::connect(mOutlineView->selectionModel(), &QItemSelectionModel::selectionChanged, mOutlineView.data(),
                     [this] { viewSelectionDidChange(); });
    // Expanding or collapsing one row rewrites the whole stored list, so no per-row bookkeeping is
    // needed.
    QObject::connect(mOutlineView.data(), &QTreeView::expanded, mOutlineView.data(), [this] { saveExpandedItems(); });
    QObject::connect(mOutlineView.data(), &QTreeView::collapsed, mOutlineView.data(), [this] { saveExpandedItems(); });
    if (mSearchField)
        QObject::connect(mSearchField.data(), &QLineEdit::textChanged, mSearchField.data(),
                         [this](const QString& text) { updateJobsSearchPredicate(text); });
    if (mScopeBar)
        mScopeBar->setDelegate(this);
    // Registered without the initial option: nothing is selected yet, so there is nothing to hand
    // over.
    mObservations.push_back(kpObserve(mTreeController.get(), QStringLiteral("selectedObjects"), 0,
                                      [this](auto&&...) { treeSelectionDidChange(); }));
    // Last, because bindTreeToArrayController calls setTreeContent immediately, and that needs the
    // model, the view and the selection observation in place.
    bindTreeController();
}

void KXAbstractWorkViewController::awakeFromNib()
{
    // The tree finds a job's tasks under this key, so it has to be set before the first content
    // arrives.
    mTreeController->setChildrenKeyPath(QStringLiteral("children"));
    if (mCorner && mOutlineView) {
        mCorner->setBackgroundColor(
            KIColorizer::colorForIdentifier(QStringLiteral("center.content.background")).value<QColor>());
        mCorner->setFixedHeight(mOutlineView->header()->sizeHint().height());
        // Widgets beside a scroll bar are shown only together with it; keeping the bar on keeps
        // the corner visible for short lists too. Its height is the header's, so it closes the gap
        // at the header's right end.
        mOutlineView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        mOutlineView->addScrollBarWidget(mCorner.data(), Qt::AlignTop);
    }
}

// Called from the subclass's bindTreeController. The array controller is captured as a plain
// pointer and therefore has to outlive the observation.
void KXAbstractWorkViewController::bindTreeToArrayController(KPArrayController& array, qint64 part)
{
    mPart = part;
    KXWorkSelectionController* selection = &KXWorkSelectionController::sharedController();
    mSelection = std::static_pointer_cast<KXWorkSelectionController>(selection->shared_from_this());
    KPArrayController* source = &array;
    // The initial option runs the callback during registration, so the tree is filled before this
    // call returns, and later changes take the same way.
    mObservations.push_back(kpObserve(source, QStringLiteral("arrangedObjects"), KPKeyValueObservingOptionInitial,
                                      [this, source](auto&&...) { setTreeContent(source->arrangedObjects()); }));
    // When the other list's part becomes current, this list drops its selection in the tree and in
    // the view. The empty tree selection is not passed on by treeSelectionDidChange, so clearing
    // here cannot overwrite what the other list has just handed over.
    mObservations.push_back(kpObserve(selection, QStringLiteral("currentSelectedPart"), 0, [this, selection](auto&&...) {
        if (selection->currentSelectedPart() == mPart)
            return;
        mTreeController->setSelectionIndexPaths({});
        if (mOutlineView && mOutlineView->selectionModel()) {
            // Without the flag, clearing the view would come back through viewSelectionDidChange
            // and set the tree's selection a second time.
            mSyncingSelection = true;
            mOutlineView->selectionModel()->clearSelection();
            mSyncingSelection = false;
        }
    }));
}

void KXAbstractWorkViewController::setTreeContent(const QVariantList& jobs)
{
    // The tree keeps the nodes of objects still listed and the model tells the view only what
    // changed, so the rows of objects still listed stay selected and expanded. The stored
    // expanded rows are put back once, when the list first has rows.
    mSyncingSelection = true;
    mTreeController->setContent(jobs);
    if (mOutlineView && mModel) {
        // The tree's selection is the one that counts here. It is translated back into full-width
        // row ranges and replaces whatever the view has selected; with no selected nodes the view
        // ends up with no selection.
        QItemSelection selection;
        for (KPTreeNode* node : mTreeController->selectedNodes()) {
            const QModelIndex index = mModel->indexForNode(node);
            selection.select(index, index.siblingAtColumn(mModel->columnCount() - 1));
        }
        mOutlineView->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        if (!mExpandedItemsRestored && !mAutosaveName.isEmpty())
            restoreExpandedItems(
                KPUserDefaults::standardUserDefaults().stringArrayForKey(kxExpandedItemsPrefix + mAutosaveName));
    }
    mSyncingSelection = false;
}

// Translates the view's selected rows into index paths for the tree. The tree's change of
// selectedObjects then triggers treeSelectionDidChange, so the selection controller is not called
// from here.
void KXAbstractWorkViewController::viewSelectionDidChange()
{
    if (mSyncingSelection || !mOutlineView)
        return;
    QList<KPIndexPath> paths;
    for (const QModelIndex& index : mOutlineView->selectionModel()->selectedRows())
        paths.append(kxIndexPathOfModelIndex(index));
    mTreeController->setSelectionIndexPaths(paths);
}

void KXAbstractWorkViewController::treeSelectionDidChange()
{
    const QVariantList objects = mTreeController->selectedObjects();
    if (objects.isEmpty() || !mSelection)
        return;
    // Any part other than the history's is handed over as a queue selection.
    if (mPart == KXWorkSelectionController::HistoryPart)
        mSelection->didChangeHistorySelectedObjects(objects);
    else
        mSelection->didChangeQueueSelectedObjects(objects);
}

// The indexes from and to are visual positions. Dragging position 4 to 1 is refused because 1 is
// fixed, and moveSection(1, 4) puts the column back.
void KXAbstractWorkViewController::sectionMoved(int logicalIndex, int from, int to)
{
    if (mRestoringColumns || shouldReorderColumn(from, to))
        return;
    // Columns 0 and 1 neither move nor give way: the move is undone.
    mRestoringColumns = true;
    mOutlineView->header()->moveSection(to, from);
    mRestoringColumns = false;
    (void)logicalIndex;
}

void KXAbstractWorkViewController::setSortDescriptors(const QList<KPSortDescriptor>& descriptors)
{
    // The tree gets the complete order, while the header can show just the first key. An empty
    // list changes the tree and leaves the header as it was.
    mTreeController->setSortDescriptors(descriptors);
    if (!mOutlineView || descriptors.isEmpty())
        return;
    const int column = KXWorkOutlineModel::columnOfIdentifier(descriptors.first().key());
    // Setting the indicator emits sortIndicatorChanged. Unguarded, the handler would cut an order
    // of several keys down to the first one and store it as the user's choice.
    mRestoringColumns = true;
    mOutlineView->header()->setSortIndicatorShown(column >= 0);
    if (column >= 0)
        mOutlineView->header()->setSortIndicator(column,
                                                 descriptors.first().ascending() ? Qt::AscendingOrder : Qt::DescendingOrder);
    mRestoringColumns = false;
}

void KXAbstractWorkViewController::sortIndicatorChanged(int section, Qt::SortOrder order)
{
    if (mRestoringColumns)
        return;
    // value() gives an empty string for a section outside the list, which ends the handler
    // together with the two columns that do not sort.
    const QString key = KXWorkOutlineModel::columnIdentifiers().value(section);
    if (key.isEmpty() || key == QLatin1String("readMark") || key == QLatin1String("progress"))
        return;
    const bool ascending = order == Qt::AscendingOrder;
    mTreeController->setSortDescriptors({KPSortDescriptor(key, ascending)});
    // Stored as a pair of key and direction, the form setAutosaveName expects when it reads it
    // back.
    if (!mAutosaveName.isEmpty())
        KPUserDefaults::standardUserDefaults().setObject(QVariantList{key, ascending}, kxSortOrderingPrefix + mAutosaveName);
}

// Call it after setUpList, as the expanded rows need the model. If the list has no rows yet,
// mExpandedItemsRestored stays false and setTreeContent restores them later.
void KXAbstractWorkViewController::setAutosaveName(const QString& name)
{
    mAutosaveName = name;
    const QVariantList stored = KPUserDefaults::standardUserDefaults().objectForKey(kxSortOrderingPrefix + name).toList();
    // A missing entry converts to an empty list and fails the size test; a key whose column no
    // longer exists is ignored too. In both cases the present order stays.
    if (stored.size() == 2 && KXWorkOutlineModel::columnOfIdentifier(stored[0].toString()) >= 0)
        setSortDescriptors({KPSortDescriptor(stored[0].toString(), stored[1].toBool())});
    restoreExpandedItems(KPUserDefaults::standardUserDefaults().stringArrayForKey(kxExpandedItemsPrefix + name));
}

void KXAbstractWorkViewController::saveExpandedItems()
{
    if (mAutosaveName.isEmpty() || !mModel || mSyncingSelection)
        return;
    // Looks at top-level rows, that is, jobs. The view's row number doubles as the index path in
    // the tree, since both follow the arranged order.
    QVariantList uids;
    for (int row = 0; row < mModel->rowCount(); ++row)
        if (mOutlineView->isExpanded(mModel->index(row, 0)))
            uids.append(persistentObjectForItem(mTreeController->nodeAtIndexPath({quint64(row)})));
    KPUserDefaults::standardUserDefaults().setObject(uids, kxExpandedItemsPrefix + mAutosaveName);
}

void KXAbstractWorkViewController::restoreExpandedItems(const QStringList& uids)
{
    if (!mOutlineView || !mModel)
        return;
    // Counts as done as soon as there are rows, even if nothing was stored; otherwise a later
    // content change would expand rows the user has since collapsed.
    if (mModel->rowCount() > 0)
        mExpandedItemsRestored = true;
    if (uids.isEmpty())
        return;
    // One pass over the jobs' uids, not one per stored row.
    QHash<QString, KPTreeNode*> nodes;
    for (const auto& node : mTreeController->arrangedRoot()->childNodes())
        nodes.insert(persistentObjectForItem(node.get()), node.get());
    // Uids of jobs no longer listed find no node and are skipped.
    for (const QString& uid : uids)
        if (KPTreeNode* node = nodes.value(uid))
            mOutlineView->expand(mModel->indexForNode(node));
}

void KXAbstractWorkViewController::hideColumns(const QStringList& identifiers)
{
    if (!mOutlineView)
        return;
    for (const QString& identifier : identifiers)
        if (KPTableColumn* column = KPTableColumns::of(mOutlineView.data()).tableColumnWithIdentifier(identifier))
            column->setHidden(true);
}

// Searches the top level one node at a time and does not descend to tasks. For many uids build a
// table once, as restoreExpandedItems does.
KPTreeNode* KXAbstractWorkViewController::itemForPersistentObject(const QString& uid) const
{
    for (const auto& node : mTreeController->arrangedRoot()->childNodes())
        if (const auto object = kpObjectFromValue<KDManagedObject>(node->representedObject()))
            if (object->valueForKey(QStringLiteral("uid")).toString() == uid)
                return node.get();
    return nullptr;
}

// Gives a null string for a null item or one without an object.
QString KXAbstractWorkViewController::persistentObjectForItem(const KPTreeNode* item)
{
    const KPObjectRef object = item ? kpObjectFromValue(item->representedObject()) : nullptr;
    return object ? object->valueForKey(QStringLiteral("uid")).toString() : QString();
}

void KXAbstractWorkViewController::viewWillBecomeActive(const QVariant& sender)
{
    KXMainAbstractViewController::viewWillBecomeActive(sender);
    KXWorkSelectionController::sharedController().persistReadFlags();
}

void KXAbstractWorkViewController::viewWillBecomeInactive(const QVariant& sender)
{
    KXMainAbstractViewController::viewWillBecomeInactive(sender);
    KXWorkSelectionController::sharedController().persistReadFlags();
}

double KXAbstractWorkViewController::heightOfRowByItem(const KPObjectRef& representedObject)
{
    // A job with 5 lines is 48 + 3 * 19 = 105 high. The lines are counted anew on each call,
    // unlike a task's.
    if (const auto* job = dynamic_cast<const KXActivityJob*>(representedObject.get())) {
        const qint64 lines = KXJobDisplay::numberOfLines(*job);
        return lines <= 2 ? 48.0 : 48.0 + double(lines - 2) * 19.0;
    }
    if (const auto* task = dynamic_cast<const KXActivityTask*>(representedObject.get())) {
        const QString uid = task->uid();
        // The count is taken once per uid and then kept for the life of the controller; nothing
        // here refreshes it when the task changes.
        auto cached = mCachedNumberOfLines.constFind(uid);
        if (cached == mCachedNumberOfLines.constEnd())
            cached = mCachedNumberOfLines.insert(uid, KXTaskDisplay::numberOfLines(*task));
        return 22.0 * double(*cached);
    }
    return 22.0;
}

QStringList KXAbstractWorkViewController::columnIdentifiers()
{
    return KXWorkOutlineModel::columnIdentifiers();
}

QColor KXAbstractWorkViewController::outlineViewColorOfRowByItem(KXActivityOutlineView&, const KPTreeNode* item)
{
    QColor background = KIColorizer::colorForIdentifier(QStringLiteral("center.content.background")).value<QColor>();
    if (!background.isValid())
        background = QColor(47, 47, 47);
    // Climbs until the grandparent is missing, which is the level just below the invisible root. A
    // task of the job at index 3 ends at that job, 3 is odd, and the task gets the brighter
    // stripe. A null item or the root itself gets the plain background.
    const KPTreeNode* top = item;
    while (top && top->parentNode() && top->parentNode()->parentNode())
        top = top->parentNode();
    if (!top || !top->parentNode() || top->indexInParent() % 2 == 0)
        return background;
    return KUColorExtensions::colorByChangingBrightness(background, 0.05);
}

double KXAbstractWorkViewController::outlineViewHeightOfRowByItem(KXActivityOutlineView&, const KPTreeNode* item)
{
    return heightOfRowByItem(item ? kpObjectFromValue(item->representedObject()) : nullptr);
}

void KXAbstractWorkViewController::outlineViewWillDisplayCell(KXActivityOutlineView&, KXWorkCellAppearance& appearance,
                                                              const QString& columnIdentifier, const KPTreeNode* item)
{
    // A null item counts as not being a job. The progress column changes the bar height alone, and
    // other columns the text colour alone.
    const bool job = item && dynamic_cast<const KXActivityJob*>(kpObjectFromValue(item->representedObject()).get());
    if (columnIdentifier == QLatin1String("progress"))
        appearance.progressBarHeight = job ? 17.0f : 10.0f;
    else
        appearance.textColor = job ? QColor(Qt::white) : QColor::fromRgbF(0.75f, 0.75f, 0.75f);
}
