/*
 * Shows projects from an array controller in a one-column table whose row backgrounds are painted
 * by separate row view objects. The array controller holds the order and the selection: a change
 * of its arranged objects makes the row views again and refits the height, while a selection in
 * the table is copied into it before the delegate hears of the choice. The registered layout
 * builds the table and hands it to the controller through setTableView(), which wires the
 * callbacks. Menu actions carry the project itself, and a row is looked up only when editing
 * starts.
 */
#include "shared/shell/KXProjectChooserContentViewController.h"

#include "shared/shell/KXGradientSelectionDrawer.h"

#include "platform/ui/KPArrayController.h"
#include "platform/ui/KPArrayModel.h"
#include "platform/ui/KPLayouts.h"
#include "shared/shell/KXProjectChooserTableRowView.h"

#include <QAction>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <cmath>

KP_REGISTER_CLASS(KXProjectChooserContentViewController, KPViewController);

namespace {
// The limit holds for the whole content, otherViewsHeight() included, not for the table alone.
constexpr qreal kxChooserMaximumHeight = 600;

// Light names over the row gradients; an edit that leaves only blanks keeps the old name.
class KXProjectNameDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        const auto* field = qobject_cast<QLineEdit*>(editor);
        // Trimming serves the test only: " A " goes on to the model with its blanks, while "  "
        // never reaches it.
        if (field && field->text().trimmed().isEmpty())
            return;
        QStyledItemDelegate::setModelData(editor, model, index);
    }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        // Without these two states the default painting adds no highlight or focus frame over the
        // background that paintEvent() has already drawn.
        option->state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
        option->palette.setColor(QPalette::Text, Qt::white);
    }
};

// Names are edited in place.
class KXProjectNameModel : public KPArrayModel
{
public:
    using KPArrayModel::KPArrayModel;
    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        // The editable flag is what lets edit() in renameRowAtIndex() open an editor.
        return index.isValid() ? KPArrayModel::flags(index) | Qt::ItemIsEditable : Qt::NoItemFlags;
    }
};

const KPLayoutRegistration kxProjectChooserLayout("KXProjectChooserContentViewController", [](KPResponder& owner) -> QWidget* {
    auto* controller = dynamic_cast<KXProjectChooserContentViewController*>(&owner);
    if (!controller)
        return nullptr;
    auto* view = new QWidget;
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* table = new KXProjectChooserTableView;
    table->setModel(new KXProjectNameModel(*controller->projectInfos(), {{QString(), QStringLiteral("folder.name")}}, table));
    // The single column takes the full width, so names follow the view when it is resized.
    table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    layout->addWidget(table);
    view->resize(240, 0);
    // This comes after setModel(), because setTableView() connects to the selection model, which
    // exists only once the table has a model.
    controller->setTableView(table);
    return view;
});
} // namespace

KXProjectChooserTableView::KXProjectChooserTableView(QWidget* parent) : QTableView(parent)
{
    // Without tracking, move events arrive only while a button is held, and hovering would go
    // unnoticed.
    setMouseTracking(true);
    setShowGrid(false);
    setFrameShape(QFrame::NoFrame);
    viewport()->setAutoFillBackground(false);
    kxSetUpGradientSelectionTable(this);
    setContextMenuPolicy(Qt::CustomContextMenu);
    setItemDelegate(new KXProjectNameDelegate(this));
    setTableRowHeight(mRowHeight);
}

void KXProjectChooserTableView::setTableRowHeight(qreal height)
{
    mRowHeight = height;
    // Spacing counts above and below each row, so a height of 20 with a spacing of 2 gives
    // sections of 24. updateTableViewHeightAnimated() reckons with the same sum, and the two must
    // stay in step.
    verticalHeader()->setDefaultSectionSize(int(std::lround(mRowHeight + 2 * mSpacing)));
}

void KXProjectChooserTableView::setIntercellSpacingHeight(qreal spacing)
{
    mSpacing = spacing;
    setTableRowHeight(mRowHeight);
}

KXProjectChooserTableRowView* KXProjectChooserTableView::rowView(int row) const
{
    return row >= 0 && row < int(mRowViews.size()) ? mRowViews[size_t(row)].get() : nullptr;
}

// The callback is used from the next reloadData() on; row views already made are not passed to it.
void KXProjectChooserTableView::setDidAddRowView(std::function<void(KXProjectChooserTableRowView&, int)> didAdd)
{
    mDidAddRowView = std::move(didAdd);
}

void KXProjectChooserTableView::reloadData()
{
    mRowViews.clear();
    const int rows = model() ? model()->rowCount(rootIndex()) : 0;
    for (int row = 0; row < rows; ++row) {
        auto view = std::make_unique<KXProjectChooserTableRowView>();
        // The row number is captured for good, which holds because every reload replaces all row
        // views.
        view->setRedisplay(
            [this, row] { viewport()->update(0, rowViewportPosition(row), viewport()->width(), rowHeight(row)); });
        // The callback runs before the view is stored, so rowView(row) still answers null inside
        // it; use the reference passed in.
        if (mDidAddRowView)
            mDidAddRowView(*view, row);
        mRowViews.push_back(std::move(view));
    }
    viewport()->update();
}

void KXProjectChooserTableView::setHoveredRow(int row)
{
    // Every row view is told, so the one left behind is cleared in the same pass; -1 matches no
    // index and clears them all.
    for (int index = 0; index < int(mRowViews.size()); ++index)
        mRowViews[size_t(index)]->setMouseInside(index == row);
}

void KXProjectChooserTableView::paintEvent(QPaintEvent* event)
{
    {
        // The inner block ends this painter before the base class opens its own on the same
        // viewport. Backgrounds go first so that the names land on top of them.
        QPainter painter(viewport());
        const int first = std::max(0, rowAt(event->rect().top()));
        int last = rowAt(event->rect().bottom());
        // rowAt() answers -1 below the last row; painting then runs to the last row view.
        if (last < 0)
            last = int(mRowViews.size()) - 1;
        for (int row = first; row <= last; ++row)
            if (const KXProjectChooserTableRowView* view = rowView(row))
                view->drawBackgroundInRect(painter, QRectF(0, rowViewportPosition(row), viewport()->width(), rowHeight(row)));
    }
    QTableView::paintEvent(event);
}

void KXProjectChooserTableView::mouseMoveEvent(QMouseEvent* event)
{
    QTableView::mouseMoveEvent(event);
    setHoveredRow(rowAt(int(event->position().y())));
}

void KXProjectChooserTableView::leaveEvent(QEvent* event)
{
    QTableView::leaveEvent(event);
    setHoveredRow(-1);
}

KXProjectChooserContentViewController::KXProjectChooserContentViewController()
    : mProjectInfos(std::make_shared<KPArrayController>())
{
}

KXProjectChooserContentViewController::KXProjectChooserContentViewController(const KPObjectRef& project)
    : KXProjectChooserContentViewController()
{
    setCurrentProject(project);
}

KXProjectChooserContentViewController::~KXProjectChooserContentViewController()
{
    // Both the observation and the row callback capture this controller, and the table may outlive
    // it, so they are cut before the members go.
    mArrangedObservation.reset();
    if (mTableView)
        mTableView->setDidAddRowView({});
}

void KXProjectChooserContentViewController::viewDidLoad()
{
    // Sorting is set before observing starts; the reload at the end shows whatever is already
    // arranged.
    mProjectInfos->setSortDescriptors({KPSortDescriptor(QStringLiteral("folder.creationDate"), false)});
    mArrangedObservation = KPKeyValueObservation(mProjectInfos.get(), QStringLiteral("arrangedObjects"), 0,
                                                 [this](const QString&, KPObject*, const KPKeyValueChange&) {
                                                     if (mTableView)
                                                         mTableView->reloadData();
                                                     updateTableViewHeightAnimated(true);
                                                 });
    if (mTableView)
        mTableView->reloadData();
}

void KXProjectChooserContentViewController::setTableView(KXProjectChooserTableView* table)
{
    mTableView = table;
    if (!table)
        return;
    table->setDidAddRowView([this](KXProjectChooserTableRowView& view, int row) {
        const QVariantList arranged = mProjectInfos->arrangedObjects();
        // With no current project, or a row beyond the arranged objects, the row is left unmarked.
        view.setMarkedAsCurrent(row < arranged.size() && mCurrentProject &&
                                arranged.at(row).value<KPObjectRef>() == mCurrentProject);
    });
    QObject::connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, table, [this] {
        QList<qsizetype> rows;
        for (const QModelIndex& index : mTableView->selectionModel()->selectedRows())
            rows.append(index.row());
        // The indexes must be stored first, since tableViewSelectionDidChange() reads the
        // selection back from the array controller.
        mProjectInfos->setSelectionIndexes(rows);
        tableViewSelectionDidChange();
    });
    QObject::connect(table, &QWidget::customContextMenuRequested, table, [this](const QPoint& at) {
        QMenu menu;
        menuNeedsUpdate(menu, mTableView->rowAt(at.y()));
        menu.exec(mTableView->viewport()->mapToGlobal(at));
    });
}

void KXProjectChooserContentViewController::setCurrentProject(const KPObjectRef& project)
{
    // The assignment runs inside the change notice, so observers of "currentProject" are told of
    // it; valueForKey() supplies the value.
    changeValueForKey(KXProjectChooserContentViewControllerKeyCurrentProject, [&] { mCurrentProject = project; });
    // Row views are made again, so the mark moves.
    if (mTableView)
        mTableView->reloadData();
}

// The flag is ignored: the new size applies at once. Nothing happens until the view is loaded and
// the table is set.
void KXProjectChooserContentViewController::updateTableViewHeightAnimated(bool)
{
    QWidget* content = isViewLoaded() ? view() : nullptr;
    if (!content || !mTableView)
        return;
    const qreal rows = qreal(mProjectInfos->arrangedObjects().size());
    const qreal rowHeight = mTableView->tableRowHeight();
    const qreal spacing = mTableView->intercellSpacingHeight();
    // At a row height of 20 without spacing, one row gives max(20, 60) = 60, five give 100, and
    // forty give 800, which the next line cuts to 600.
    qreal height = std::max(rows * rowHeight + 2 * rows * spacing, 3 * rowHeight + 6 * spacing);
    height = std::min(height + otherViewsHeight(), kxChooserMaximumHeight);
    const int delta = int(std::lround(height)) - content->height();
    if (delta == 0)
        return;
    QWidget* window = content->window();
    // A content view that is its own window is resized once; going on would apply the difference
    // twice.
    if (window == content) {
        content->resize(content->width(), content->height() + delta);
        return;
    }
    // The top edge stays: the window grows downwards on screen by the difference.
    const QRect frame = window->geometry();
    // The window changes by the difference rather than to the content's height, so whatever else
    // it holds keeps its room.
    window->setGeometry(frame.x(), frame.y(), frame.width(), frame.height() + delta);
    content->resize(content->width(), content->height() + delta);
}

void KXProjectChooserContentViewController::menuNeedsUpdate(QMenu& menu, int clickedRow)
{
    menu.clear();
    const QVariantList arranged = mProjectInfos->arrangedObjects();
    // Outside the rows the menu offers only the item for a new project, if one has been set.
    if (clickedRow < 0 || clickedRow >= arranged.size()) {
        if (mNewProjectMenuItem)
            menu.addAction(mNewProjectMenuItem);
        return;
    }
    const KPObjectRef project = arranged.at(clickedRow).value<KPObjectRef>();
    QAction* unregister = menu.addAction(QStringLiteral("Unregister Project…"));
    // The project is captured by value, so the action still means the clicked project if the rows
    // are rearranged while the menu is open. The menu as context ends the connection with it.
    QObject::connect(unregister, &QAction::triggered, &menu, [this, project] { unregisterProject(project); });
    QAction* rename = menu.addAction(QStringLiteral("Rename…"));
    QObject::connect(rename, &QAction::triggered, &menu, [this, project] { renameProject(project); });
}

void KXProjectChooserContentViewController::unregisterProject(const KPObjectRef& project)
{
    if (mDelegate)
        mDelegate->deleteProject(project);
}

void KXProjectChooserContentViewController::renameProject(const KPObjectRef& project)
{
    // The row is searched for now because the order may have changed since the click; a project no
    // longer arranged is not renamed.
    const QVariantList arranged = mProjectInfos->arrangedObjects();
    for (int row = 0; row < arranged.size(); ++row)
        if (arranged.at(row).value<KPObjectRef>() == project) {
            renameRowAtIndex(row);
            return;
        }
}

void KXProjectChooserContentViewController::renameRowAtIndex(int row)
{
    if (!mTableView || row < 0)
        return;
    const QModelIndex index = mTableView->model()->index(row, 0);
    if (!index.isValid())
        return;
    mRenamingRow = row;
    mTableView->setFocus();
    mTableView->edit(index);
}

void KXProjectChooserContentViewController::tableViewSelectionDidChange()
{
    const QVariantList selected = mProjectInfos->selectedObjects();
    // An empty or multiple selection is not a choice, so clearing the selection does not call the
    // delegate.
    if (selected.size() != 1 || !mDelegate)
        return;
    mDelegate->projectChooserDidSelectProjectInfo(*this, selected.first().value<KPObjectRef>());
}

QVariant KXProjectChooserContentViewController::valueForKey(const QString& key) const
{
    if (key == KXProjectChooserContentViewControllerKeyCurrentProject)
        return QVariant::fromValue(mCurrentProject);
    return KPViewController::valueForKey(key);
}
