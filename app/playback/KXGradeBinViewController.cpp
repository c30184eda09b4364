/*
 * Shows grades in three outlines: the project's grade bins, the current clip's versions and the
 * project's grade slots. The update methods read the model into placeholder nodes, keep them as a
 * content list and pass it to showContent, which fills the tree controller and, once awakeFromNib
 * has built the outlines, expands and reselects their rows. Changes of selection and observed
 * grades start these rebuilds; commands, renames and drops change the model in a transaction and
 * then rebuild. As a rebuild replaces the tree's content, renames and drops that come from a view
 * wait for the event loop.
 */
#include "app/playback/KXGradeBinViewController.h"

#include "app/browser/KXGradeBinOutlinePlaceholder.h"
#include "app/browser/KXGradeBinOutlineView.h"
#include "app/browser/KXGradeOutlinePlaceholder.h"
#include "app/shell/KXAppLog.h"
#include "app/shell/KXXandorackActionTarget.h"
#include "datastore/KDManagedObjectContext.h"
#include "datastore/KDTransactionGuard.h"
#include "extensions/strings/KUStringUnique.h"
#include "grading/model/KIDAlexaLookGradeProxy.h"
#include "inputdevice/KIDAlexaLookXMLSidecarFile.h"
#include "inputdevice/KIDGradeSynchronizer.h"
#include "logging/KULogger.h"
#include "model/KXFolder.h"
#include "model/KXGrade.h"
#include "model/KXGradeBinInfo.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXMediaBinInfo.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoVersion.h"
#include "platform/core/KPFormat.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/core/KPMainThread.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/ui/KPLayouts.h"
#include "platform/ui/KPPasteboard.h"
#include "platform/ui/KPPresenter.h"
#include "platform/ui/KPTreeController.h"
#include "platform/ui/KPTreeModel.h"
#include "shared/library/KXDeletion.h"
#include "shared/library/KXDragNDrop.h"
#include "shared/library/KXSelectionController.h"
#include "shared/library/ui/KXDragNDropPasteboard.h"
#include "shared/media/KXGradeFactory.h"
#include "shared/media/KXGradeThumbnail.h"
#include "shared/media/ui/KXPoster.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QMimeData>
#include <QToolButton>
#include <QSplitter>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <thread>

namespace {

const QString kxImportLookFilesURLKey = QStringLiteral("importLookFilesURL");
const QString kxImportAlexaLookTransaction = QStringLiteral("importAlexaLook");
constexpr int kxBinRowHeight = 25;
constexpr int kxGradeRowHeight = 50;
// Less than a grade row's 50, so the picture leaves 10 pixels of the row free.
constexpr int kxThumbnailHeight = 40;

// Null for an item of another class; callers use that to tell a bin row from a grade row.
std::shared_ptr<KXGradeBinOutlinePlaceholder> kxBinNode(const QVariant& item)
{
    return kpObjectFromValue<KXGradeBinOutlinePlaceholder>(item);
}

std::shared_ptr<KXGradeOutlinePlaceholder> kxGradeNode(const QVariant& item)
{
    return kpObjectFromValue<KXGradeOutlinePlaceholder>(item);
}

bool kxNameIsLess(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) < 0;
}

// The grade may be null, as for an empty slot or an ungraded version. The bin info is set
// separately, so a drop on an empty slot still finds the bin it has to fill.
QVariant kxGradeNodeValue(const KXGradeRef& grade, const KXGradeBinInfoRef& info, const QString& placeholderName)
{
    auto node = std::make_shared<KXGradeOutlinePlaceholder>(grade);
    node->setGradeBinInfo(info);
    node->setPlaceholderName(placeholderName);
    return kpObjectValue(node);
}

// A copy of a dragged or collected grade: named "new <name>" when its source is modified.
KXGradeRef kxCopyOfGrade(const KXGradeRef& source)
{
    const KXGradeRef copy = KXGradeFactory::sharedFactory()->duplicateGradeFromGrade(source);
    // A source whose modified flag is unset counts as unmodified and its copy keeps the name the
    // factory gave it. A modified source called Look gives "new Look"; making that unique within a
    // bin is left to the callers.
    if (copy && source->modified().value_or(false))
        copy->setName(kpFormat("new %@", source->name()));
    return copy;
}

// Null for a null object and for one whose context is of another class; setData refuses the edit
// in that case.
KDManagedObjectContext* kxContextOf(const KPManagedObjectRef& object)
{
    return object ? dynamic_cast<KDManagedObjectContext*>(object->managedObjectContext()) : nullptr;
}

QString kxEntityNameOfProxy(const std::shared_ptr<KIDAlexaLookGradeProxy>& proxy)
{
    return proxy ? QStringLiteral("AlexaLookGrade") : QString();
}

// The outline's item model: the node's name (editable but for the three groups), the grade's
// thumbnail read when its row is drawn, the row heights and the drags and drops of the grade
// bins' controller.
class KXGradeBinTreeModel : public KPTreeModel
{
public:
    KXGradeBinTreeModel(KXGradeBinViewController& owner, KPTreeController& tree, QObject* parent)
        : KPTreeModel(tree, {{QString(), QStringLiteral("name")}}, parent), mOwner(owner), mTree(tree)
    {
    }
    // Set by awakeFromNib right after construction. The controller picks the tree for a drop by
    // this pointer, and a null one would be taken for the grade bin outline.
    KXGradeBinOutlineView* outline = nullptr;

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid())
            return {};
        const QVariant item = nodeForIndex(index)->representedObject();
        // The controller's row height counts the spacing between rows, so the hint leaves it out:
        // with a spacing of 2, a grade row of 50 gives 48 and a bin row of 25 gives 23.
        if (role == Qt::SizeHintRole)
            return QSize(160, KXGradeBinViewController::heightOfRowByItem(item) -
                                  int(KXGradeBinOutlineView::intercellSpacing().height()));
        if (role == Qt::DecorationRole) {
            const auto grade = kxGradeNode(item);
            if (!grade)
                return {};
            // Scaled again at each call, the width following the picture's proportions: 1920 by
            // 1080 becomes 71 by 40, which just fills the icon size set in awakeFromNib. A grade
            // without an image gets no icon.
            const QImage image = grade->thumbnail().image();
            return image.isNull() ? QVariant() : QVariant(image.scaledToHeight(kxThumbnailHeight, Qt::SmoothTransformation));
        }
        return KPTreeModel::data(index, role);
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        // An invalid index stands for the empty area or a gap between top-level rows. The flag
        // only lets the question reach canDropMimeData, where validateDrop refuses it for want of
        // an item.
        if (!index.isValid())
            return Qt::ItemIsDropEnabled;
        Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDropEnabled;
        const QVariant item = nodeForIndex(index)->representedObject();
        if (!mOwner.isSpecialNode(item))
            flags |= Qt::ItemIsEditable;
        // Rows without a grade behind them, such as bins, empty slots and "Version not graded",
        // cannot start a drag.
        if (const auto grade = kxGradeNode(item); grade && grade->grade())
            flags |= Qt::ItemIsDragEnabled;
        return flags;
    }
    bool setData(const QModelIndex& index, const QVariant& value, int role) override
    {
        if (role != Qt::EditRole || !index.isValid())
            return false;
        const QVariant item = nodeForIndex(index)->representedObject();
        // Blank names are refused here, but the trimmed text serves only for this test: a name
        // that passes is stored as typed.
        if (mOwner.isSpecialNode(item) || value.toString().trimmed().isEmpty())
            return false;
        const auto grade = kxGradeNode(item);
        const auto bin = kxBinNode(item);
        // The transaction needs the context of the object behind the row, the grade for a grade
        // row and the bin info for a bin row. An empty slot has no grade and so no context, which
        // makes its row refuse the edit although it is flagged editable.
        KDManagedObjectContext* context = grade && grade->grade()      ? kxContextOf(grade->grade())
                                          : bin && bin->gradeBinInfo() ? kxContextOf(bin->gradeBinInfo())
                                                                       : nullptr;
        if (!context)
            return false;
        {
            // The block ends the guard's scope before the rebuild is queued, so the outlines are
            // read again only after the rename's transaction is over.
            KDTransactionGuard transaction(context);
            kpSetValueForKey(item, value.toString(), QStringLiteral("name"));
        }
        // The outlines are rebuilt once the editor has let go of the row.
        QPointer<QObject> guard(this);
        KXGradeBinViewController* owner = &mOwner;
        // All three outlines are rebuilt because one grade can appear in several of them. With the
        // model as context object the call is dropped if the model goes first, and the owner's
        // destructor deletes the view, and the models with it, while the owner still exists.
        QTimer::singleShot(0, this, [owner] {
            owner->updateGradeBins();
            owner->updateSlotBins();
            owner->updateVersionBins();
        });
        return true;
    }
    QStringList mimeTypes() const override { return {KPPasteboard::mimeTypeForType(KXGradesDragType)}; }
    QMimeData* mimeData(const QModelIndexList& indexes) const override
    {
        QList<KPTreeNode*> nodes;
        // Taking column 0 alone counts each row once. writeItems accepts exactly one node, so
        // dragging two selected rows gives null here, and Qt then starts no drag.
        for (const QModelIndex& index : indexes) {
            if (index.isValid() && index.column() == 0)
                nodes.append(nodeForIndex(index));
        }
        const std::shared_ptr<KPPasteboard> pasteboard = KPPasteboard::pasteboardWithUniqueName();
        return mOwner.writeItems(outline, nodes, *pasteboard) ? pasteboard->makeMimeData() : nullptr;
    }
    Qt::DropActions supportedDragActions() const override { return Qt::CopyAction; }
    Qt::DropActions supportedDropActions() const override { return Qt::CopyAction; }
    bool canDropMimeData(const QMimeData* data, Qt::DropAction, int row, int, const QModelIndex& parent) const override
    {
        // validateDrop may point the item and index at another row; these are local copies, so a
        // mere query changes nothing.
        KPTreeNode* item = parent.isValid() ? nodeForIndex(parent) : nullptr;
        int childIndex = row;
        return mOwner.validateDrop(outline, data, item, childIndex) == Qt::CopyAction;
    }
    bool dropMimeData(const QMimeData* data, Qt::DropAction, int row, int, const QModelIndex& parent) override
    {
        KPTreeNode* item = parent.isValid() ? nodeForIndex(parent) : nullptr;
        int childIndex = row;
        // Validated again because the rewritten target is needed here: a drop on the "Slots" group
        // has become a drop on one of its slot rows after this call.
        if (mOwner.validateDrop(outline, data, item, childIndex) != Qt::CopyAction)
            return false;
        // The rebuild after the drop replaces the nodes: it waits until the view's drop ends.
        const QByteArray type = KPPasteboard::mimeTypeForType(KXGradesDragType).toUtf8();
        // The drag's own data may be gone when the queued call runs, so the bytes of the grades
        // type are copied. The target is likewise kept as its represented object and not as a node
        // pointer, since a rebuild in between would replace the node.
        auto copy = std::make_shared<QMimeData>();
        copy->setData(QString::fromUtf8(type), data->data(QString::fromUtf8(type)));
        const QVariant target = item ? item->representedObject() : QVariant();
        KXGradeBinViewController* owner = &mOwner;
        KXGradeBinOutlineView* view = outline;
        KPTreeController* tree = &mTree;
        // Searches the tree depth first for the node that now represents the target and stops at
        // the first match. If the target has left the tree meanwhile, nothing is dropped, although
        // the view has already been told that the drop was taken.
        QTimer::singleShot(0, this, [owner, view, tree, copy, target, childIndex] {
            KPTreeNode* node = nullptr;
            std::function<void(KPTreeNode*)> find = [&](KPTreeNode* parentNode) {
                for (const auto& child : parentNode->childNodes()) {
                    if (node)
                        return;
                    if (KPArrayControllerSameObject(child->representedObject(), target))
                        node = child.get();
                    else
                        find(child.get());
                }
            };
            find(tree->arrangedRoot());
            if (node)
                owner->acceptDrop(view, copy.get(), node, childIndex);
        });
        return true;
    }

private:
    static bool KPArrayControllerSameObject(const QVariant& a, const QVariant& b)
    {
        // Compares object identity, and two nulls do not match, so a target without an object
        // finds no node.
        return kpObjectFromValue(a) && kpObjectFromValue(a) == kpObjectFromValue(b);
    }
    KXGradeBinViewController& mOwner;
    KPTreeController& mTree;
};

// The grade bins' view: the three outlines in a split view, the command buttons below.
const KPLayoutRegistration kKXGradeBinViewLayout("KXGradeBinView", [](KPResponder& owner) -> QWidget* {
    // The layout serves this controller class alone; another owner gets no view.
    auto* controller = dynamic_cast<KXGradeBinViewController*>(&owner);
    if (!controller)
        return nullptr;
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("KXGradeBinView"));
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    auto* split = new QSplitter(Qt::Vertical, view);
    // awakeFromNib finds the splitter by this object name. Without a match it would return before
    // building any outline.
    split->setObjectName(QStringLiteral("splitView"));
    split->setChildrenCollapsible(false);
    layout->addWidget(split, 1);
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(4, 0, 4, 4);
    const struct
    {
        const char* title;
        const char* accessibleName;
        std::function<void(KXGradeBinViewController&, QObject*)> action;
    } commands[] = {
        {"+", "New Bin", [](KXGradeBinViewController& c, QObject* s) { c.createNewGradeBin(s); }},
        {"Copy", "Copy Grades", [](KXGradeBinViewController& c, QObject* s) { c.createNewGrade(s); }},
        {"−", "Delete", [](KXGradeBinViewController& c, QObject* s) { c.deleteSelection(s); }},
        {"Import…", "Import Looks…", [](KXGradeBinViewController& c, QObject* s) { c.importLooks(s); }},
        {"Export…", "Export Looks…", [](KXGradeBinViewController& c, QObject* s) { c.startExportWizard(s); }},
    };
    for (const auto& command : commands) {
        // Tool buttons: the five fit the side bar's width.
        auto* button = new QToolButton(view);
        button->setText(QString::fromUtf8(command.title));
        button->setAccessibleName(QString::fromUtf8(command.accessibleName));
        button->setToolTip(QString::fromUtf8(command.accessibleName));
        // The action is copied into the handler because the commands array is local to this
        // builder. Using the button as the timer's context drops a queued command if the view is
        // deleted before it runs.
        QObject::connect(button, &QToolButton::clicked, view, [controller, button, action = command.action] {
            // Run from the event loop: a command's alert or panel must not hold the
            // click (an assistive technology's press waits for it to return).
            QTimer::singleShot(0, button, [controller, button, action] { action(*controller, button); });
        });
        buttons->addWidget(button);
    }
    buttons->addStretch(1);
    layout->addLayout(buttons);
    return view;
});

} // namespace

// The outline of a tree: its model, and the selection kept in step both ways.
struct KXGradeBinViewController::OutlineBinding
{
    KPTreeController* tree = nullptr;
    // Owned by the split view, so it can go before the binding does. The model is the outline's
    // child and goes with it, which is why the methods test the outline before using the model.
    QPointer<KXGradeBinOutlineView> outline;
    KXGradeBinTreeModel* model = nullptr;
    // True while the tree's selection is being written to the view. The view's change signal then
    // finds takeViewSelection closed; otherwise it would write the selection straight back to the
    // tree.
    bool syncing = false;

    void showTreeSelection()
    {
        if (!outline || !model)
            return;
        syncing = true;
        QItemSelection selection;
        for (KPTreeNode* node : tree->selectedNodes()) {
            // A selected node that the model has no row for is left out of the view's selection.
            const QModelIndex index = model->indexForNode(node);
            if (index.isValid())
                selection.select(index, index);
        }
        // ClearAndSelect replaces the old rows, so an empty tree selection also clears the view.
        outline->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        syncing = false;
    }
    void takeViewSelection()
    {
        if (syncing || !outline || !model)
            return;
        // The tree takes its selection as index paths, one for each selected row. With no rows
        // selected the list is empty and the tree's selection is emptied too.
        QList<KPIndexPath> paths;
        for (const QModelIndex& index : outline->selectionModel()->selectedRows())
            paths.append(model->nodeForIndex(index)->indexPath());
        tree->setSelectionIndexPaths(paths);
    }
};

// Falls back to the shared selection controller when given null. The trees and lasting
// placeholders are set up before the observations, because the initial report of the current
// project rebuilds bins and slots while the constructor is still running.
KXGradeBinViewController::KXGradeBinViewController(std::shared_ptr<KXSelectionController> selection)
    : mSelection(selection ? std::move(selection) : KXSelectionController::sharedController()),
      mGradeBinTree(std::make_unique<KPTreeController>()), mSlotBinTree(std::make_unique<KPTreeController>()),
      mVersionBinTree(std::make_unique<KPTreeController>())
{
    for (KPTreeController* tree : {mGradeBinTree.get(), mSlotBinTree.get(), mVersionBinTree.get()}) {
        // Both outline levels are reached by key: a bin node offers its rows under "grades", and
        // the leaf key tells the tree where to stop.
        tree->setChildrenKeyPath(QStringLiteral("grades"));
        tree->setLeafKeyPath(QStringLiteral("isLeafInGradeBinOutline"));
    }
    mSlotsPlaceholder = std::make_shared<KXGradeBinOutlinePlaceholder>();
    mSlotsPlaceholder->setPlaceholderName(QStringLiteral("Slots"));
    mCurrentVersionPlaceholder = std::make_shared<KXGradeBinOutlinePlaceholder>();
    mCurrentVersionPlaceholder->setPlaceholderName(QStringLiteral("Selected version"));
    // The constructor's parameter hides the method of the same name and may have been moved from,
    // hence the explicit this.
    KXSelectionController* observed = &this->selection();
    auto observe = [&](const QString& key, KPKeyValueObservingOptions options, std::function<void()> react) {
        mSelectionObservations.push_back(
            kpObserve(observed, key, options, [react](const QString&, KPObject*, const KPKeyValueChange&) { react(); }));
    };
    observe(QStringLiteral("currentVideoVersion"), 0, [this] { updateCurrentVideoVersion(); });
    // With a current version the slots are rebuilt when that version changes. Without one, the
    // folder alone decides which project's slots are shown, so its change has to rebuild them.
    observe(QStringLiteral("currentFolder"), 0, [this] {
        if (!mCurrentVideoVersion) {
            updateCurrentVideoVersion();
            updateSlotBins();
        }
    });
    // Holds the project seen last between calls of the reaction; the shared pointer lets the
    // copied closures work on the same value.
    auto project = std::make_shared<KXFolderRef>();
    observe(QStringLiteral("currentProject"), KPKeyValueObservingOptionInitial, [this, project] {
        const KXFolderRef next = this->selection().currentProject();
        observeCurrentProject(*project, next);
        *project = next;
        updateGradeBins();
        // The slots observed are the new project's.
        updateSlotBins();
    });
    // The version observation above asks for later changes only, so a version that is already
    // current has to be taken up here.
    updateCurrentVideoVersion();
}

KXGradeBinViewController::~KXGradeBinViewController()
{
    *mAlive = false;
    // The observations end before the members their reactions use are destroyed. The flag cleared
    // above does the same for an import still being read: its main-thread part then reports 0 and
    // leaves this object alone.
    mSelectionObservations.clear();
    mSlotObservations.clear();
    mGradeObservation = {};
    // The outlines' models read the trees: the view goes first, wherever it was put.
    mBindings.clear();
    if (isViewLoaded())
        delete view();
}

KXSelectionController& KXGradeBinViewController::selection() const
{
    return *mSelection;
}

KDManagedObjectContext* KXGradeBinViewController::mainContext() const
{
    return selection().mainContext();
}

void KXGradeBinViewController::awakeFromNib()
{
    // Runs its setup once: a second call finds mSplitView set and returns, as does a call without
    // a split view.
    auto* split = view() ? view()->findChild<QSplitter*>(QStringLiteral("splitView")) : nullptr;
    if (!split || mSplitView)
        return;
    mSplitView = split;
    // The order here is the order in the splitter, on which the stretch factors below rely: 0 is
    // the bins, 1 the versions and 2 the slots. The versions outline takes no drops, but its
    // grades can still be dragged out.
    const struct
    {
        KPTreeController* tree;
        QPointer<KXGradeBinOutlineView>* outline;
        const char* name;
        bool takesDrops;
    } outlines[] = {
        {mGradeBinTree.get(), &mGradeBinOutline, "Grade Bins", true},
        {mVersionBinTree.get(), &mVersionBinOutline, "Versions", false},
        {mSlotBinTree.get(), &mSlotBinOutline, "Slots", true},
    };
    for (const auto& entry : outlines) {
        auto* outline = new KXGradeBinOutlineView(split);
        outline->setObjectName(QString::fromUtf8(entry.name));
        outline->setAccessibleName(QString::fromUtf8(entry.name));
        outline->setSelectionMode(QAbstractItemView::ExtendedSelection);
        outline->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
        outline->setAcceptDrops(entry.takesDrops);
        outline->setDropIndicatorShown(entry.takesDrops);
        outline->setDragDropMode(entry.takesDrops ? QAbstractItemView::DragDrop : QAbstractItemView::DragOnly);
        outline->setDefaultDropAction(Qt::CopyAction);
        outline->setIconSize(QSize(kxThumbnailHeight * 16 / 9, kxThumbnailHeight));
        outline->setRootIsDecorated(true);
        // The outline is the model's parent, so the two are deleted together. Both refer to the
        // controller and its tree, which must therefore outlive them.
        auto* model = new KXGradeBinTreeModel(*this, *entry.tree, outline);
        model->outline = outline;
        outline->setModel(model);
        auto binding = std::make_unique<OutlineBinding>();
        binding->tree = entry.tree;
        binding->outline = outline;
        binding->model = model;
        // The binding lives on the heap, so this pointer stays valid when mBindings grows and
        // moves its unique pointers.
        OutlineBinding* raw = binding.get();
        // Connected after setModel, because setting a model gives the view a new selection model
        // and a connection to the earlier one would miss its changes.
        QObject::connect(outline->selectionModel(), &QItemSelectionModel::selectionChanged, outline, [this, raw] {
            raw->takeViewSelection();
            // The bin outline's artwork marks the rows the bin tree selects.
            if (mGradeBinOutline)
                mGradeBinOutline->viewport()->update();
        });
        mBindings.push_back(std::move(binding));
        *entry.outline = outline;
        split->addWidget(outline);
    }
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 1);
    split->setStretchFactor(2, 2);
    mGradeBinOutline->setMinimumHeight(80);
    // The updates made by the constructor filled the trees before there were outlines. Showing the
    // same lists again expands the rows and carries the trees' selections over to the views.
    showContent(*mGradeBinTree, mGradeBins);
    showContent(*mVersionBinTree, mVersionBins);
    showContent(*mSlotBinTree, mSlotBins);
}

// Recognises the groups by object identity. The group of other versions is null when there are
// none and is a new object after each rebuild, so only its latest instance counts. flags and
// setData use this to keep the groups from being renamed.
bool KXGradeBinViewController::isSpecialNode(const QVariant& item) const
{
    const KPObjectRef object = kpObjectFromValue(item);
    return object && (object == mSlotsPlaceholder || object == mCurrentVersionPlaceholder ||
                      (mClipVersionsPlaceholder && object == mClipVersionsPlaceholder));
}

// The groups are bin nodes too and get 25; whatever is not a bin node gets the grade height of 50.
int KXGradeBinViewController::heightOfRowByItem(const QVariant& item)
{
    return kxBinNode(item) ? kxBinRowHeight : kxGradeRowHeight;
}

// The common end of each rebuild. Before awakeFromNib there are no bindings and only the tree is
// filled. Later the matching outline is also fully expanded, so rows the operator had collapsed
// open again, and then takes over the selection the tree holds.
void KXGradeBinViewController::showContent(KPTreeController& tree, const QVariantList& content)
{
    tree.setContent(content);
    for (const auto& binding : mBindings) {
        if (binding->tree != &tree || !binding->outline)
            continue;
        binding->outline->expandAll();
        binding->showTreeSelection();
    }
}

// Rebuilding.

void KXGradeBinViewController::updateCurrentVideoVersion()
{
    const KXVideoVersionRef current = selection().currentVideoVersion();
    // An unchanged version needs no rebuild. The exception is a null version while both the bin
    // and the slot list are still empty, as they are before the first build.
    if (current == mCurrentVideoVersion && (current || !mGradeBins.isEmpty() || !mSlotBins.isEmpty()))
        return;
    // The old version's observation ends before the member that keeps that version alive is
    // replaced.
    mGradeObservation = {};
    mCurrentVideoVersion = current;
    updateGradeBins();
    updateVersionBins();
    updateSlotBins();
    if (current) {
        // Another grade on the same version affects only the versions outline, so only that one is
        // rebuilt.
        mGradeObservation = kpObserve(current.get(), QStringLiteral("grade"), 0,
                                      [this](const QString&, KPObject*, const KPKeyValueChange&) { updateVersionBins(); });
    }
}

void KXGradeBinViewController::updateCurrentVersionGradeBinPlaceholder()
{
    const KXGradeRef grade = mCurrentVideoVersion ? mCurrentVideoVersion->grade() : nullptr;
    // The group has exactly one row in each case; without a version or a grade it holds a null
    // grade with the fallback name.
    mCurrentVersionPlaceholder->setGrades(
        {kxGradeNodeValue(grade, grade ? grade->gradeBin() : nullptr, QStringLiteral("Version not graded"))});
}

QVariantList KXGradeBinViewController::projectGradeBinPlaceholders() const
{
    const KXFolderRef project = selection().currentProject();
    if (!project)
        return {};
    QList<std::shared_ptr<KXGradeBinOutlinePlaceholder>> bins;
    for (const KXFolderRef& folder : project->subFoldersOfFolderType(KXFolderTypeGradeBin)) {
        const KXGradeBinInfoRef info = folder->gradeBinInfo();
        // A folder without bin info has no grades to show and gets no row.
        if (!info)
            continue;
        QList<KXGradeRef> grades = info->grades();
        // Names are compared without regard to case, and the stable sort leaves equal ones in the
        // order the model gave: B, a, b becomes a, B, b. The bins below are sorted by the same
        // rule.
        std::stable_sort(grades.begin(), grades.end(),
                         [](const KXGradeRef& a, const KXGradeRef& b) { return kxNameIsLess(a->name(), b->name()); });
        QVariantList nodes;
        for (const KXGradeRef& grade : grades)
            nodes.append(kxGradeNodeValue(grade, info, QString()));
        auto bin = std::make_shared<KXGradeBinOutlinePlaceholder>(info);
        bin->setGrades(nodes);
        bins.append(bin);
    }
    std::stable_sort(bins.begin(), bins.end(),
                     [](const auto& a, const auto& b) { return kxNameIsLess(a->name(), b->name()); });
    QVariantList values;
    for (const auto& bin : bins)
        values.append(kpObjectValue(bin));
    return values;
}

// The current folder's own project comes first and the selection's current project is the
// fallback. The result can be null, for which slotFoldersOfProject returns an empty list.
KXFolderRef KXGradeBinViewController::projectOfCurrentFolder() const
{
    const KXFolderRef folder = selection().currentFolder();
    const KXFolderRef project = folder ? folder->projectFolder() : nullptr;
    return project ? project : selection().currentProject();
}

QList<KXFolderRef> KXGradeBinViewController::slotFoldersOfProject(const KXFolderRef& project) const
{
    QList<KXFolderRef> folders = project ? project->subFoldersOfFolderType(KXFolderTypeGradeSlot) : QList<KXFolderRef>();
    // A slot without a sort index counts as 0, and equal indexes keep their order: unset, 2, 0
    // becomes unset, 0, 2.
    std::stable_sort(folders.begin(), folders.end(), [](const KXFolderRef& a, const KXFolderRef& b) {
        return a->sortIndex().value_or(0) < b->sortIndex().value_or(0);
    });
    return folders;
}

void KXGradeBinViewController::updateSlotsGradeBinPlaceholder()
{
    QVariantList nodes;
    for (const KXFolderRef& slot : slotFoldersOfProject(projectOfCurrentFolder())) {
        const KXGradeBinInfoRef info = slot->gradeBinInfo();
        if (!info)
            continue;
        const QList<KXGradeRef> grades = info->grades();
        // A slot shows its first grade only. An empty one still gets a row, since that row is what
        // a grade can be dropped on.
        nodes.append(kxGradeNodeValue(grades.isEmpty() ? nullptr : grades.first(), info, QStringLiteral("Empty slot")));
    }
    mSlotsPlaceholder->setGrades(nodes);
}

void KXGradeBinViewController::updateClipVersionsGradeBinPlaceholder()
{
    QVariantList nodes;
    const KXVideoClipRef clip = mCurrentVideoVersion ? mCurrentVideoVersion->videoClip() : nullptr;
    if (clip) {
        for (const KXVersionRef& version : clip->videoVersions()) {
            const auto video = std::dynamic_pointer_cast<KXVideoVersion>(version);
            // The current version has its own group above, so it is left out here, as are versions
            // that are not video versions. Ungraded ones drop out at the next test.
            if (!video || video == mCurrentVideoVersion)
                continue;
            if (const KXGradeRef grade = video->grade())
                nodes.append(kxGradeNodeValue(grade, grade->gradeBin(), video->name()));
        }
    }
    // Null, and not an empty group, tells updateVersionBins to leave the group out of the outline.
    if (nodes.isEmpty()) {
        mClipVersionsPlaceholder = nullptr;
        return;
    }
    mClipVersionsPlaceholder = std::make_shared<KXGradeBinOutlinePlaceholder>();
    mClipVersionsPlaceholder->setPlaceholderName(QStringLiteral("Other versions"));
    mClipVersionsPlaceholder->setGrades(nodes);
}

void KXGradeBinViewController::updateVersionBins()
{
    // Both groups are refreshed before the list is put together, because the second may become
    // null or be replaced by a new object.
    updateCurrentVersionGradeBinPlaceholder();
    updateClipVersionsGradeBinPlaceholder();
    mVersionBins = {kpObjectValue(mCurrentVersionPlaceholder)};
    if (mClipVersionsPlaceholder)
        mVersionBins.append(kpObjectValue(mClipVersionsPlaceholder));
    showContent(*mVersionBinTree, mVersionBins);
}

void KXGradeBinViewController::updateGradeBins()
{
    mGradeBins = projectGradeBinPlaceholders();
    bool anyGrade = false;
    for (const QVariant& bin : mGradeBins)
        anyGrade = anyGrade || !kxBinNode(bin)->grades().isEmpty();
    // The hint depends on grades and not on bins: a project with three empty bins still shows it,
    // and the first grade in any of them removes it.
    if (mGradeBinOutline)
        mGradeBinOutline->setShowHint(!anyGrade);
    showContent(*mGradeBinTree, mGradeBins);
}

void KXGradeBinViewController::updateSlotBins()
{
    updateSlotsGradeBinPlaceholder();
    mSlotBins = {kpObjectValue(mSlotsPlaceholder)};
    showContent(*mSlotBinTree, mSlotBins);
}

void KXGradeBinViewController::observeCurrentProject(const KXFolderRef& previous, const KXFolderRef& project)
{
    (void)previous;
    // Dropping the old entries ends the observation of the former project's slots. A later change
    // of the grades in an observed slot rebuilds the slot rows.
    mSlotObservations.clear();
    for (const KXFolderRef& slot : slotFoldersOfProject(project)) {
        if (const KXGradeBinInfoRef info = slot->gradeBinInfo())
            mSlotObservations.push_back(
                kpObserve(info.get(), QStringLiteral("grades"), 0,
                          [this](const QString&, KPObject*, const KPKeyValueChange&) { updateSlotBins(); }));
    }
}

// Finds the bin by its info object and not by name, since several bins can be called "Unnamed". It
// needs the bin tree to be up to date; if no node matches, the selection stays as it was.
void KXGradeBinViewController::selectBinOfInfo(const KXGradeBinInfoRef& info)
{
    const QList<std::shared_ptr<KPTreeNode>>& bins = mGradeBinTree->arrangedRoot()->childNodes();
    for (const auto& node : bins) {
        const auto bin = kxBinNode(node->representedObject());
        if (bin && bin->gradeBinInfo() == info) {
            mGradeBinTree->setSelectionIndexPaths({node->indexPath()});
            // The selection was set on the tree and not by a click, so the outline has to be told
            // to show it.
            for (const auto& binding : mBindings) {
                if (binding->tree == mGradeBinTree.get())
                    binding->showTreeSelection();
            }
            return;
        }
    }
}

// Commands.

KXFolderRef KXGradeBinViewController::createNewGradeBin(QObject*)
{
    // The project is reached through the media bin of the current version, not through the
    // selection's current project. If any link is missing, or the project has no grade bin root,
    // no bin is made and null is returned.
    const KXMediaBinInfoRef mediaBin = mCurrentVideoVersion ? mCurrentVideoVersion->mediaBin() : nullptr;
    const KXFolderRef binFolder = mediaBin ? mediaBin->folder() : nullptr;
    const KXFolderRef project = binFolder ? binFolder->projectFolder() : nullptr;
    const QList<KXFolderRef> roots =
        project ? project->subFoldersOfFolderType(KXFolderTypeGradeBinRoot) : QList<KXFolderRef>();
    KXFolderRef made;
    if (!roots.isEmpty()) {
        KDTransactionGuard transaction(mainContext());
        made = XMManagedObjectContext::insertNewGradeBinWithParent(mainContext(), roots.first(), QStringLiteral("Unnamed"));
    }
    // The new bin has no node until the tree is rebuilt, so the rebuild has to come before the
    // selection.
    updateGradeBins();
    if (made)
        selectBinOfInfo(made->gradeBinInfo());
    return made;
}

void KXGradeBinViewController::createNewGrade(QObject* sender)
{
    // Collects the grades of the selected versions. A missing selection counts as empty, ungraded
    // versions are passed over, and a grade shared by two versions is collected twice.
    QList<KXGradeRef> sources;
    for (const KXVideoVersionRef& version : selection().selectedVideoVersions().value_or(QList<KXVideoVersionRef>())) {
        if (const KXGradeRef grade = version ? version->grade() : nullptr)
            sources.append(grade);
    }
    if (sources.isEmpty())
        return;
    QVariantList selected = mGradeBinTree->selectedObjects();
    // With nothing selected a bin is made first. createNewGradeBin also selects it, so reading the
    // selection again yields the new bin; if none could be made, the selection is still empty and
    // the command ends with a beep below.
    if (selected.isEmpty()) {
        createNewGradeBin(sender);
        selected = mGradeBinTree->selectedObjects();
    }
    const QVariant node = selected.isEmpty() ? QVariant() : selected.first();
    // A selected grade row stands for the bin it belongs to, so the copies land beside it.
    const KXGradeBinInfoRef bin = kxBinNode(node)     ? kxBinNode(node)->gradeBinInfo()
                                  : kxGradeNode(node) ? kxGradeNode(node)->gradeBinInfo()
                                                      : nullptr;
    if (!bin) {
        QApplication::beep();
        return;
    }
    {
        KDTransactionGuard transaction(mainContext());
        // Starts with the names in the bin and grows with each copy, so the copies also differ
        // from one another: two sources both called Look do not end up with the same name.
        QStringList rivals;
        for (const KXGradeRef& grade : bin->grades())
            rivals.append(grade->name());
        QList<KXGradeRef> copies;
        for (const KXGradeRef& source : sources) {
            const KXGradeRef copy = kxCopyOfGrade(source);
            if (!copy)
                continue;
            copy->setName(KUStringUnique::uniqueStringWithRivals(copy->name(), rivals, true));
            rivals.append(copy->name());
            copies.append(copy);
        }
        bin->addGrades(copies);
    }
    updateGradeBins();
}

void KXGradeBinViewController::deleteSelection(QObject*)
{
    const QVariantList selected = mGradeBinTree->selectedObjects();
    if (selected.isEmpty()) {
        QApplication::beep();
        return;
    }
    // Only the first selected object is deleted, even when several rows are selected.
    const QVariant node = selected.first();
    if (const auto bin = kxBinNode(node)) {
        const KXGradeBinInfoRef info = bin->gradeBinInfo();
        KPAlert alert;
        alert.messageText = kpFormat("Are you sure you want to delete the grade bin \"%@\"?", bin->name());
        alert.informativeText =
            QStringLiteral("This will delete both the grade bin and all contained grades. This action can not be undone!");
        alert.buttons = {QStringLiteral("Delete Bin"), QStringLiteral("Cancel")};
        // Return answers Cancel: deleting takes a click.
        alert.defaultButton = 1;
        alert.escapeButton = 1;
        const int answer = KPPresenter::shared().runModalAlert(alert, view() ? view()->window() : nullptr);
        // Nothing is deleted unless the first button was the answer and the bin still has a
        // folder.
        if (answer == KPAlertFirstButtonReturn && info && info->folder()) {
            // The node stays in the tree until the rebuild, so it lets go of the info before the
            // objects behind it are deleted. The local reference keeps the info usable until then.
            bin->setGradeBinInfo(nullptr);
            KDManagedObjectContext* context = kxContextOf(info);
            KDTransactionGuard transaction(context);
            for (const KXGradeRef& grade : info->grades())
                KXDeletion::deleteGrade(context, grade);
            KXDeletion::deleteFolder(context, info->folder());
        }
    } else if (const auto gradeNode = kxGradeNode(node)) {
        // A single grade is deleted without asking; only a whole bin brings up the alert.
        if (const KXGradeRef grade = gradeNode->grade()) {
            KDManagedObjectContext* context = kxContextOf(grade);
            KDTransactionGuard transaction(context);
            KXDeletion::deleteGrade(context, grade);
        }
    } else if (const KXGradeRef grade = kpObjectFromValue<KXGrade>(node)) {
        KDManagedObjectContext* context = kxContextOf(grade);
        KDTransactionGuard transaction(context);
        KXDeletion::deleteGrade(context, grade);
    }
    // A deleted grade may also have been shown as a slot or a version, so all three outlines are
    // read again. This happens after a cancelled alert as well.
    updateGradeBins();
    updateSlotBins();
    updateVersionBins();
}

void KXGradeBinViewController::startExportWizard(QObject* sender)
{
    // The wizard's class and action are given as strings, so the compiler will not notice if
    // either is renamed.
    KXXandorackActionTarget::startObjectOfClass(QStringLiteral("KXAlexaLookExportWizard"), QStringLiteral("startWizard:"),
                                                sender);
}

void KXGradeBinViewController::importLooks(QObject*)
{
    KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
    const QUrl stored(defaults.stringForKey(kxImportLookFilesURLKey));
    KPOpenPanelOptions options;
    options.title = QStringLiteral("Choose ALEXA Look .xml files");
    options.canChooseFiles = true;
    options.canChooseDirectories = false;
    options.allowsMultipleSelection = true;
    options.allowedFileTypes = {QStringLiteral("xml")};
    // Starts in the folder used last time; if no local file URL is stored, it starts in the home
    // directory's Documents folder.
    options.directory = stored.isLocalFile() ? stored.toLocalFile() : QDir::homePath() + QStringLiteral("/Documents");
    const KPPanelResult result = KPPresenter::shared().runModalOpenPanel(options, view() ? view()->window() : nullptr);
    if (result.response != KPModalResponseOK || result.paths.isEmpty())
        return;
    // Stored only after files were chosen, and as a URL because it is read back as one. If the
    // last path is /looks/a.xml, the folder /looks is remembered.
    defaults.setString(QUrl::fromLocalFile(QFileInfo(result.paths.last()).absolutePath()).toString(), kxImportLookFilesURLKey);
    importLookFromFilesAtURLs(result.paths);
}

// Settles the target bin first, asking the operator if needed, then reads the files on a worker
// and makes the grades in finishImport. A given done is called once on each way out, with the
// number of grades made, which is 0 after a cancel or a failure. A return from this method does
// not mean the import is over.
void KXGradeBinViewController::importLookFromFilesAtURLs(const QStringList& paths, std::function<void(int)> done)
{
    auto finish = [&done](int imported) {
        if (done)
            done(imported);
    };
    KXGradeBinInfoRef bin;
    KXFolderRef lastMade;
    // Runs at most twice. Without a bin in the selection the first pass offers to create one,
    // which createNewGradeBin then selects; the second pass finds it there or gives up, because
    // lastMade is set.
    while (!bin) {
        const QVariantList selected = mGradeBinTree->selectedObjects();
        if (!selected.isEmpty()) {
            KPTreeNode* node = mGradeBinTree->selectedNodes().first();
            // A selected grade stands for its bin.
            const QVariant item = kxGradeNode(selected.first()) && node->parentNode()
                                      ? node->parentNode()->representedObject()
                                      : selected.first();
            const auto binNode = kxBinNode(item);
            bin = binNode ? binNode->gradeBinInfo() : nullptr;
            if (bin)
                break;
        }
        if (lastMade) {
            // A bin was made but did not become the selection: nothing else could.
            break;
        }
        KPAlert alert;
        alert.messageText = QStringLiteral("Can't import Looks");
        alert.informativeText = QStringLiteral("Please create or select a group to insert the looks");
        alert.buttons = {QStringLiteral("Create Group"), QStringLiteral("Cancel")};
        // Escape answers with button 1, Cancel, which ends the import before any file is read.
        alert.escapeButton = 1;
        QWidget* window = view() ? view()->window() : nullptr;
        if (KPPresenter::shared().runModalAlert(alert, window) != KPAlertFirstButtonReturn) {
            finish(0);
            return;
        }
        lastMade = createNewGradeBin(nullptr);
        if (!lastMade) {
            KPAlert failure;
            failure.messageText = QStringLiteral("Can't import Looks");
            failure.informativeText = QStringLiteral("No group could be created for the looks.");
            KPPresenter::shared().runModalAlert(failure, window);
            finish(0);
            return;
        }
    }
    if (!bin) {
        finish(0);
        return;
    }
    // The files are read on a worker; the grades are made on the main thread.
    std::weak_ptr<bool> alive = mAlive;
    // The detached thread works on its own copies of the arguments and does not touch the
    // controller. It only passes the pointer on to the main-thread call, which tests the flag and
    // runs finishImport in one go, so a destructor on that thread cannot come between the two.
    std::thread([this, alive, paths, bin, done] {
        QList<std::pair<QString, std::shared_ptr<KIDAlexaLookGradeProxy>>> looks;
        for (const QString& path : paths) {
            KIDAlexaLookXMLSidecarFile file;
            // A file that cannot be read, or holds no grade, is logged and left out while the
            // others go on. The look is named after the file without its last extension:
            // Day.01.xml gives "Day.01".
            if (file.initWithPath(path) && file.grade())
                looks.append({QFileInfo(path).completeBaseName(), file.grade()});
            else
                KU_LOG(1, "warning", KXAppLogModule, kpFormat("Skipped the look file %@: it could not be read", path));
        }
        KPMainThread::perform([this, alive, looks, bin, done] {
            if (const auto living = alive.lock(); living && *living)
                finishImport(looks, bin, done);
            else if (done)
                done(0);
        });
    }).detach();
}

void KXGradeBinViewController::finishImport(const QList<std::pair<QString, std::shared_ptr<KIDAlexaLookGradeProxy>>>& looks,
                                            const KXGradeBinInfoRef& bin, const std::function<void(int)>& done)
{
    int imported = 0;
    // The bin may have been deleted while the worker was reading. In that case nothing is inserted
    // and done receives 0.
    if (bin && !bin->isDeleted() && !looks.isEmpty()) {
        // One transaction covers all the looks of the import.
        KDTransactionGuard transaction(mainContext(), kxImportAlexaLookTransaction);
        for (const auto& [name, proxy] : looks) {
            const KXGradeRef grade =
                XMManagedObjectContext::insertNewGradeWithName(mainContext(), name, kxEntityNameOfProxy(proxy));
            if (!grade)
                continue;
            KIDGradeSynchronizer::sharedSynchronizer()->transferProxy(proxy, grade);
            // Cleared after the transfer, so an imported grade counts as unmodified whatever the
            // transfer did to the flag. kxCopyOfGrade reads it later to decide whether a copy is
            // called "new".
            grade->setModified(false);
            grade->setGradeBin(bin);
            ++imported;
        }
    }
    updateGradeBins();
    if (done)
        done(imported);
}

// Drag and drop.

KPTreeController* KXGradeBinViewController::treeOfOutline(const KXGradeBinOutlineView* outline) const
{
    if (outline && outline == mSlotBinOutline)
        return mSlotBinTree.get();
    if (outline && outline == mVersionBinOutline)
        return mVersionBinTree.get();
    // A null outline, or one that is neither of the other two, counts as the grade bin outline.
    return mGradeBinTree.get();
}

bool KXGradeBinViewController::writeItems(KXGradeBinOutlineView*, const QList<KPTreeNode*>& nodes, KPPasteboard& pasteboard) const
{
    // A drag carries exactly one grade. Several nodes, a bin or an empty slot write nothing and
    // return false, which mimeData turns into a null result.
    if (nodes.size() != 1 || !nodes.first())
        return false;
    const QVariant item = nodes.first()->representedObject();
    KXGradeRef grade = kpObjectFromValue<KXGrade>(item);
    if (!grade) {
        const auto node = kxGradeNode(item);
        grade = node ? node->grade() : nullptr;
    }
    if (!grade)
        return false;
    KXDragNDrop::writeManagedObjects({grade}, KXGradesDragType, pasteboard);
    return true;
}

QList<KXGradeRef> KXGradeBinViewController::draggedGrades(const QMimeData* data) const
{
    KDManagedObjectContext* context = mainContext();
    if (!context || !data)
        return {};
    // The context is locked just for resolving the dragged references into its own objects. If
    // they cannot be resolved the result is an empty list, and objects that are not grades are
    // passed over.
    context->lock();
    const auto objects = KXDragNDrop::resolveManagedObjectsForType(context, KXGradesDragType, data);
    context->unlock();
    QList<KXGradeRef> grades;
    for (const KPManagedObjectRef& object : objects.value_or(QList<KPManagedObjectRef>())) {
        if (const auto grade = std::dynamic_pointer_cast<KXGrade>(object))
            grades.append(grade);
    }
    return grades;
}

// Decides whether a drop is allowed and may redirect it: item and childIndex are changed in place,
// and a caller that performs the drop must use the changed values. dropMimeData does so, while
// canDropMimeData discards them.
Qt::DropAction KXGradeBinViewController::validateDrop(KXGradeBinOutlineView* outline, const QMimeData* data,
                                                      KPTreeNode*& item, int& childIndex) const
{
    if (!item || !item->representedObject().isValid())
        return Qt::IgnoreAction;
    // Resolves the data each time the view asks, since only the objects themselves show whether it
    // is one grade.
    if (draggedGrades(data).size() != 1)
        return Qt::IgnoreAction;
    const KPTreeController* tree = treeOfOutline(outline);
    if (tree == mSlotBinTree.get()) {
        if (kpObjectFromValue(item->representedObject()) == mSlotsPlaceholder) {
            // Onto the group: the slot below it at the proposed child index, the first for 0 or -1.
            const int slot = std::max(childIndex, 1) - 1;
            // An index of -1, 0 or 1 means the first slot, 2 the second. With three slots an index
            // of 4 gives 3, which is past the end and refused; a group without slots refuses every
            // index.
            if (slot >= item->childNodes().size())
                return Qt::IgnoreAction;
            item = item->childNodes().at(slot).get();
        }
        // The drop is meant for the slot row itself, not for a place among children, which is what
        // -1 says.
        childIndex = -1;
        return Qt::CopyAction;
    }
    if (tree == mVersionBinTree.get())
        return Qt::IgnoreAction;
    if (kpObjectFromValue<KXGrade>(item->representedObject()))
        return Qt::IgnoreAction;
    if (kxBinNode(item->representedObject())) {
        // A drop onto the bin itself comes with -1 and is turned into place 0. The place has no
        // effect on the result, because acceptDrop ignores it and the rebuilt rows are sorted by
        // name.
        childIndex = std::max(childIndex, 0);
        return Qt::CopyAction;
    }
    return Qt::IgnoreAction;
}

// Copies the dragged grades into the target: a bin gains copies beside its own grades, while a
// slot has its grade replaced. The originals stay where they are, and the result says whether at
// least one copy was made.
bool KXGradeBinViewController::acceptDrop(KXGradeBinOutlineView*, const QMimeData* data, KPTreeNode* item, int)
{
    const QVariant target = item ? item->representedObject() : QVariant();
    if (!target.isValid() || kpObjectFromValue<KXGrade>(target))
        return false;
    const auto bin = kxBinNode(target);
    const auto slot = kxGradeNode(target);
    // A bin node without info is one of the groups, which has no bin to put a grade into.
    if ((!bin && !slot) || (bin && !bin->gradeBinInfo()))
        return false;
    const QList<KXGradeRef> grades = draggedGrades(data);
    if (grades.isEmpty() || (slot && grades.size() > 1))
        return false;
    // Filled inside the transaction and read after it, so thumbnails are created only for copies
    // that were really added.
    QList<std::pair<KXGradeRef, KXGradeRef>> copies;
    {
        KDTransactionGuard transaction(mainContext());
        if (bin) {
            const KXGradeBinInfoRef info = bin->gradeBinInfo();
            // As in createNewGrade, the list takes in each new name, so the copies differ from the
            // bin's grades and from each other.
            QStringList rivals;
            for (const KXGradeRef& grade : info->grades())
                rivals.append(grade->name());
            for (const KXGradeRef& source : grades) {
                const KXGradeRef copy = kxCopyOfGrade(source);
                if (!copy)
                    continue;
                copy->setName(KUStringUnique::uniqueStringWithRivals(copy->name(), rivals, true));
                rivals.append(copy->name());
                info->addGradesObject(copy);
                copies.append({source, copy});
            }
        } else {
            const KXGradeBinInfoRef info = slot->gradeBinInfo();
            // Taken before the copy joins the slot's bin, so it still names the grade the row
            // showed. It is deleted only after a copy was made, so a failed copy leaves the slot
            // as it was.
            const KXGradeRef previous = slot->grade();
            const KXGradeRef copy = kxCopyOfGrade(grades.first());
            if (copy && info) {
                copy->setGradeBin(info);
                // A slot holds one grade: the one it held goes.
                if (previous && previous != grades.first())
                    KXDeletion::deleteGrade(mainContext(), previous);
                copies.append({grades.first(), copy});
            }
        }
    }
    for (const auto& [source, copy] : copies)
        KXGradeThumbnail::createThumbnailForGrade(*source, *copy);
    updateGradeBins();
    updateSlotBins();
    return !copies.isEmpty();
}
