/*
 * Shows a wizard step's placeholders as a tree and applies marking actions to its nodes. Arranged
 * placeholders flow from the array controller through arrangedObjectsDidChange() and
 * outlineContent() into the tree controller, which feeds the view's model. The view's selection
 * flows back to the tree controller as index paths, and the marking actions read it from there.
 * Marks are changed through applyMarking() in the base class. The view must be set before
 * awakeFromNib() runs, which buildOutlineView() takes care of.
 */
#include "app/wizards/KXOutlineWizardStepController.h"

#include "app/browser/KXOutlineColumnController.h"
#include "app/browser/KXTableHeaderAutosave.h"
#include "app/shell/KXTableHeaderMenuController.h"
#include "app/wizards/KXPlaceholderItemModels.h"
#include "mediafiles/XBPlaceholder.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/ui/KPArrayController.h"
#include "platform/ui/KPTreeController.h"
#include "ui/kit/KIPlaceholderViews.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QVBoxLayout>

KXOutlineWizardStepController::KXOutlineWizardStepController()
    : mPlaceholderTreeController(std::make_shared<KPTreeController>())
{
    mPlaceholderTreeController->setChildrenKeyPath(QStringLiteral("children"));
    mPlaceholderTreeController->setLeafKeyPath(QStringLiteral("isLeaf"));
    // The base constructor has already set up the array controller, but a virtual call made there
    // cannot reach this class. This call therefore gives the tree its first content. A subclass's
    // outlineContent() is not reached from here either.
    arrangedObjectsDidChange();
}

KXOutlineWizardStepController::~KXOutlineWizardStepController()
{
    mTableHeaderMenuController.reset();
    mOutlineColumnController.reset();
}

void KXOutlineWizardStepController::awakeFromNib()
{
    // The flag is set once a view is present, so a call made before setOutlineView() does not use
    // up the single run.
    if (mDidAwakeFromNib || !mOutlineView)
        return;
    mDidAwakeFromNib = true;
    mOutlineColumnController = std::make_unique<KXOutlineColumnController>(mOutlineView);
    // nullopt, the default, means no header menu; an empty list would still create one.
    if (const std::optional<QStringList> identifiers = hideableColumnIdentifiers())
        mTableHeaderMenuController = std::make_unique<KXTableHeaderMenuController>(mOutlineView, *identifiers,
                                                                                   tableHeaderMenuAutosaveName(*this), true);
    mOutlineView->header()->setStretchLastSection(true);
    if (auto* overlay = dynamic_cast<KIPlaceholderOverlayOutlineView*>(mOutlineView.data()))
        overlay->setPlaceholderString(nothingFoundPlaceholderString());
    // Content may have reached the tree before the view existed, when updateOverlay() had nothing
    // to show it on.
    updateOverlay();
}

bool KXOutlineWizardStepController::respondsToStepOperation(KXWizardStepOperation operation) const
{
    // BecomeActive is claimed here because this class implements becomeActive(); other operations
    // are left to the base class.
    return operation == KXWizardStepOperation::BecomeActive ||
           KXPlaceholderWizardStepController::respondsToStepOperation(operation);
}

void KXOutlineWizardStepController::becomeActive()
{
    if (mOutlineView)
        mOutlineView->setFocus(Qt::OtherFocusReason);
}

void KXOutlineWizardStepController::arrangedObjectsDidChange()
{
    // The base class marks its cached set of arranged objects as stale, so an override has to keep
    // this call.
    KXPlaceholderWizardStepController::arrangedObjectsDidChange();
    if (mPlaceholderTreeController && placeholderArrayController())
        setOutlineContent(outlineContent());
    updateOverlay();
}

void KXOutlineWizardStepController::setOutlineContent(const QVariantList& content)
{
    mPlaceholderTreeController->setContent(content);
}

QVariantList KXOutlineWizardStepController::outlineContent() const
{
    return placeholderArrayController() ? placeholderArrayController()->arrangedObjects() : QVariantList();
}

// The message shows while the arranged root has no child nodes, and also when there is no root. A
// view that is not an overlay outline, or is already gone, is left alone.
void KXOutlineWizardStepController::updateOverlay()
{
    auto* overlay = dynamic_cast<KIPlaceholderOverlayOutlineView*>(mOutlineView.data());
    if (overlay && mPlaceholderTreeController && mPlaceholderTreeController->arrangedRoot())
        overlay->setShowPlaceholder(mPlaceholderTreeController->arrangedRoot()->childNodes().isEmpty());
    else if (overlay)
        overlay->setShowPlaceholder(true);
}

void KXOutlineWizardStepController::setEnabled(bool enabled, KPTreeNode* treeNode)
{
    if (!treeNode)
        return;
    // Mark and Unmark ignore the highlighted argument, hence the plain false. An unselectable
    // parent keeps its state while the walk still goes on to its children: with two selectable
    // children, marking leaves the parent as it was and sets both children to 1.
    if (auto placeholder = kpObjectFromValue<XBPlaceholder>(treeNode->representedObject()))
        applyMarking(enabled ? KXPlaceholderMarking::Mark : KXPlaceholderMarking::Unmark, *placeholder, false);
    for (const std::shared_ptr<KPTreeNode>& child : treeNode->childNodes())
        setEnabled(enabled, child.get());
}

void KXOutlineWizardStepController::setEnabled(bool enabled, KPTreeNode* treeNode, const QSet<const KPObject*>& highlighted)
{
    if (!treeNode)
        return;
    // Highlighting is looked up for this very node and does not pass from a parent to its
    // children. With selectable rows A, B and C and B highlighted, marking gives 0, 1, 0 and
    // unmarking gives 1, 0, 1.
    if (auto placeholder = kpObjectFromValue<XBPlaceholder>(treeNode->representedObject()))
        applyMarking(enabled ? KXPlaceholderMarking::MarkOnlySelected : KXPlaceholderMarking::UnmarkOnlySelected,
                     *placeholder, highlighted.contains(placeholder.get()));
    for (const std::shared_ptr<KPTreeNode>& child : treeNode->childNodes())
        setEnabled(enabled, child.get(), highlighted);
}

// Applies the marking to the tree controller's selected objects alone, without descending into
// their children. They are the selection itself, so highlighted is true.
void KXOutlineWizardStepController::visitHighlighted(KXPlaceholderMarking marking)
{
    for (const QVariant& value : mPlaceholderTreeController->selectedObjects()) {
        if (auto placeholder = kpObjectFromValue<XBPlaceholder>(value))
            applyMarking(marking, *placeholder, true);
    }
}

void KXOutlineWizardStepController::toggleSelected(QObject*)
{
    visitHighlighted(KXPlaceholderMarking::Toggle);
}

void KXOutlineWizardStepController::markAll(QObject*)
{
    // The root stands for no row, so the walk starts at its children. Placeholders that are not in
    // the tree keep their marks.
    if (KPTreeNode* root = mPlaceholderTreeController->arrangedRoot()) {
        for (const std::shared_ptr<KPTreeNode>& node : root->childNodes())
            setEnabled(true, node.get());
    }
}

void KXOutlineWizardStepController::unmarkAll(QObject*)
{
    if (KPTreeNode* root = mPlaceholderTreeController->arrangedRoot()) {
        for (const std::shared_ptr<KPTreeNode>& node : root->childNodes())
            setEnabled(false, node.get());
    }
}

void KXOutlineWizardStepController::markSelected(QObject*)
{
    visitHighlighted(KXPlaceholderMarking::Mark);
}

void KXOutlineWizardStepController::unmarkSelected(QObject*)
{
    visitHighlighted(KXPlaceholderMarking::Unmark);
}

void KXOutlineWizardStepController::markOnlySelected(QObject*)
{
    // With nothing selected this set is empty, and marking then clears the placeholders in the
    // tree instead of leaving them as they were.
    QSet<const KPObject*> highlighted;
    for (const QVariant& value : mPlaceholderTreeController->selectedObjects())
        highlighted.insert(kpObjectFromValue(value).get());
    if (KPTreeNode* root = mPlaceholderTreeController->arrangedRoot()) {
        for (const std::shared_ptr<KPTreeNode>& node : root->childNodes())
            setEnabled(true, node.get(), highlighted);
    }
}

void KXOutlineWizardStepController::unmarkOnlySelected(QObject*)
{
    // An empty selection has the opposite effect here: the selectable placeholders in the tree all
    // become marked.
    QSet<const KPObject*> highlighted;
    for (const QVariant& value : mPlaceholderTreeController->selectedObjects())
        highlighted.insert(kpObjectFromValue(value).get());
    if (KPTreeNode* root = mPlaceholderTreeController->arrangedRoot()) {
        for (const std::shared_ptr<KPTreeNode>& node : root->childNodes())
            setEnabled(false, node.get(), highlighted);
    }
}

QWidget* KXOutlineWizardStepController::buildOutlineView(KXOutlineWizardStepController& step, const KPModelColumns& columns,
                                                         KXPlaceholderTreeModel* model)
{
    KPTreeController* controller = step.placeholderTreeController();
    auto* view = new QWidget;
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(12, 12, 12, 12);
    auto* outline = new KIPlaceholderOverlayOutlineView(view);
    outline->setObjectName(QStringLiteral("outlineView"));
    // In both cases the outline becomes the model's parent and deletes it along with itself.
    if (model)
        model->setParent(outline);
    else
        model = new KXPlaceholderTreeModel(*controller, columns, outline);
    outline->setModel(model);
    outline->setSelectionBehavior(QAbstractItemView::SelectRows);
    outline->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Connected after setModel(), because that call gives the view a new selection model. The
    // lambda keeps a bare controller pointer, so the step must live as long as the outline can
    // change its selection.
    QObject::connect(outline->selectionModel(), &QItemSelectionModel::selectionChanged, outline, [outline, model, controller] {
        QList<KPIndexPath> paths;
        for (const QModelIndex& index : outline->selectionModel()->selectedRows()) {
            if (KPTreeNode* node = model->nodeForIndex(index))
                paths.append(node->indexPath());
        }
        controller->setSelectionIndexPaths(paths);
    });
    layout->addWidget(outline);
    // awakeFromNib() returns at once without a view, so the outline has to be set first.
    step.setOutlineView(outline);
    step.awakeFromNib();
    return view;
}
