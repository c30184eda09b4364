/*
 * Lets the user rename, reorder and delete table layouts in a sheet, working on the controller's
 * own lists. A thin Qt model, delegate and key filter pass the table's calls to the controller,
 * which decides whether a drop, a title or a key press is accepted. mUserLayouts holds the rows in
 * order and mLayoutTitles the titles in use, so a rename or a deletion has to change both, while a
 * drag changes just the first. The layout registered here builds the window and gives its table to
 * setTableLayoutsTable, which connects these helpers.
 */
#include "app/browser/KXManageTableLayoutsController.h"

#include "platform/core/KPIndexSet.h"
#include "platform/core/KPKeyedArchiver.h"
#include "platform/ui/KPLayouts.h"
#include "platform/ui/KPPasteboard.h"
#include "platform/ui/KPViewAnimation.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

namespace {
// The sheet's table over the controller's list: one editable, draggable title per user layout;
// drops only between rows.
class KXManageTableLayoutsModel : public QAbstractTableModel
{
public:
    KXManageTableLayoutsModel(KXManageTableLayoutsController& controller, QObject* parent)
        : QAbstractTableModel(parent), mController(controller)
    {
    }
    int rowCount(const QModelIndex& parent = QModelIndex()) const override
    {
        // The table is flat: a valid parent is a row, and rows have no children.
        return parent.isValid() ? 0 : mController.numberOfRowsInTableView();
    }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override { return parent.isValid() ? 0 : 1; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role != Qt::DisplayRole && role != Qt::EditRole)
            return {};
        return mController.tableViewObjectValueForRow(index.row());
    }
    QVariant headerData(int, Qt::Orientation orientation, int role) const override
    {
        return orientation == Qt::Horizontal && role == Qt::DisplayRole ? QVariant(QStringLiteral("Layout")) : QVariant();
    }
    bool setData(const QModelIndex& index, const QVariant& value, int role) override
    {
        if (role != Qt::EditRole || !index.isValid())
            return false;
        mController.tableViewSetObjectValueForRow(value, index.row());
        emit dataChanged(index, index);
        return true;
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        // The invalid index stands for the space between and below the rows. It accepts drops and
        // the rows do not, so Qt offers no drop onto a row.
        if (!index.isValid())
            return Qt::ItemIsDropEnabled;
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsDragEnabled;
    }
    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction | Qt::CopyAction; }
    QStringList mimeTypes() const override { return {KPPasteboard::mimeTypeForType(KXManageTableLayoutsDragType)}; }
    QMimeData* mimeData(const QModelIndexList& indexes) const override
    {
        KPIndexSet rows;
        for (const QModelIndex& index : indexes)
            rows.addIndex(index.row());
        const std::shared_ptr<KPPasteboard> pasteboard = KPPasteboard::pasteboardWithUniqueName();
        // Without data Qt starts no drag, so a failed write ends the attempt here.
        if (!mController.tableViewWriteRowsWithIndexes(rows, *pasteboard))
            return nullptr;
        return pasteboard->makeMimeData();
    }
    bool canDropMimeData(const QMimeData* data, Qt::DropAction, int row, int, const QModelIndex& parent) const override
    {
        const auto [target, operation] = dropTarget(row, parent);
        return mController.tableViewValidateDrop(*KPPasteboard::pasteboardWithMimeData(data), target, operation);
    }
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column, const QModelIndex& parent) override
    {
        // Checked again at the drop itself, since the list may have changed after the last check
        // during the drag.
        if (!canDropMimeData(data, action, row, column, parent))
            return false;
        const auto [target, operation] = dropTarget(row, parent);
        return mController.tableViewAcceptDrop(*KPPasteboard::pasteboardWithMimeData(data), target, operation);
    }
    void reload()
    {
        // A reset makes the view read all rows again after a reorder; it also drops the selection.
        beginResetModel();
        endResetModel();
    }
    void removeRowWith(int row, const std::function<void()>& remove)
    {
        beginRemoveRows(QModelIndex(), row, row);
        // The row has to leave the controller's list between the two calls, because rowCount reads
        // that list live and the view expects the old count before and the new one after.
        remove();
        endRemoveRows();
    }

private:
    // A drop onto an item is "on" its row; between rows it is "above" the row (below the last
    // row: above the row count).
    std::pair<int, KXManageTableLayoutsController::DropOperation> dropTarget(int row, const QModelIndex& parent) const
    {
        using Op = KXManageTableLayoutsController::DropOperation;
        if (parent.isValid())
            return {parent.row(), Op::On};
        // Qt gives row -1 for a drop on the empty area. With three rows that becomes "above 3",
        // the end of the list, while a drop onto row 1 becomes "on 1", which tableViewValidateDrop
        // refuses.
        return {row < 0 ? rowCount() : row, Op::Above};
    }
    KXManageTableLayoutsController& mController;
};

// Asks the controller before an edit begins and before it ends; a refused end keeps editing.
class KXManageTableLayoutsDelegate : public QStyledItemDelegate
{
public:
    KXManageTableLayoutsDelegate(KXManageTableLayoutsController& controller, QObject* parent)
        : QStyledItemDelegate(parent), mController(controller)
    {
    }
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // Records the row's present title before the editor opens; controlTextShouldEndEditing
        // compares against it.
        mController.controlTextShouldBeginEditing(index.row());
        return QStyledItemDelegate::createEditor(parent, option, index);
    }

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        // The view installs the delegate as a filter on its editor, and the base class commits and
        // closes on these events. Returning true swallows the event, so the editor stays open with
        // the refused title. Escape is not among them, so an edit can still be cancelled while its
        // title is a duplicate.
        auto* editor = qobject_cast<QLineEdit*>(object);
        if (editor && endsEditing(event) && !mController.controlTextShouldEndEditing(editor->text()))
            return true;
        return QStyledItemDelegate::eventFilter(object, event);
    }

private:
    static bool endsEditing(const QEvent* event)
    {
        if (event->type() == QEvent::FocusOut)
            return true;
        if (event->type() != QEvent::KeyPress)
            return false;
        const int key = static_cast<const QKeyEvent*>(event)->key();
        return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Tab || key == Qt::Key_Backtab;
    }
    KXManageTableLayoutsController& mController;
};

// Passes the table's key presses to keyDown first; a true result keeps the press from the table
// view. The controller owns the filter, not the table, so its destructor has to remove it.
class KXManageTableLayoutsKeys : public QObject
{
public:
    explicit KXManageTableLayoutsKeys(KXManageTableLayoutsController& controller) : mController(controller) {}
    bool eventFilter(QObject*, QEvent* event) override
    {
        return event->type() == QEvent::KeyPress && mController.keyDown(*static_cast<QKeyEvent*>(event));
    }

private:
    KXManageTableLayoutsController& mController;
};

// Builds the sheet's window for a controller. An owner of another type gets none, since the table
// and the buttons need this controller's methods.
const KPLayoutRegistration kKXManageTableLayoutsLayout("KXManageTableLayoutsController", [](KPResponder& owner) -> QWidget* {
    auto* controller = dynamic_cast<KXManageTableLayoutsController*>(&owner);
    if (!controller)
        return nullptr;
    auto* window = new QWidget;
    window->setWindowTitle(QStringLiteral("Manage Layouts"));
    auto* layout = new QVBoxLayout(window);
    layout->addWidget(new QLabel(QStringLiteral("Rename, reorder or delete your layouts:"), window));
    auto* table = new QTableView(window);
    table->setObjectName(QStringLiteral("tableLayoutsTable"));
    layout->addWidget(table, 1);
    controller->setTableLayoutsTable(table);
    KXManageTableLayoutsController::addButtons(
        window, layout, [controller] { controller->cancel(); }, [controller] { controller->save(); });
    return window;
});
} // namespace

KXManageTableLayoutsController::KXManageTableLayoutsController(const QStringList& layoutTitles, const QVariantList& userLayouts)
    : mUserLayouts(userLayouts), mLayoutTitles(layoutTitles)
{
}

KXManageTableLayoutsController::~KXManageTableLayoutsController()
{
    // The window outlives this body; its table must no longer reach the controller.
    if (mTableLayoutsTable) {
        mTableLayoutsTable->removeEventFilter(mKeyFilter.get());
        mTableLayoutsTable->setModel(nullptr);
        // The model is a child of the table and would otherwise live on with it, still holding a
        // reference to this controller.
        delete mModel;
    }
}

void KXManageTableLayoutsController::setTableLayoutsTable(QTableView* table)
{
    mTableLayoutsTable = table;
    auto* model = new KXManageTableLayoutsModel(*this, table);
    mModel = model;
    table->setModel(model);
    table->setItemDelegate(new KXManageTableLayoutsDelegate(*this, table));
    table->horizontalHeader()->setStretchLastSection(true);
    table->verticalHeader()->hide();
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    // Typing on a selected row does not start an edit; a double click or the platform's edit key
    // does.
    table->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    // Rows are reordered by the controller; the view neither overwrites nor removes them.
    table->setDragDropMode(QAbstractItemView::DragDrop);
    // After a move Qt asks the model to remove the dragged rows. This model does not override
    // removeRows, and the base class refuses, so the row that tableViewAcceptDrop has already
    // moved is not deleted.
    table->setDragDropOverwriteMode(false);
    table->setDefaultDropAction(Qt::MoveAction);
    table->setDropIndicatorShown(true);
    mKeyFilter = std::make_unique<KXManageTableLayoutsKeys>(*this);
    table->installEventFilter(mKeyFilter.get());
}

void KXManageTableLayoutsController::save()
{
    closeWindowWithSave(true);
}

// A layout is a map with a single entry, its title pointing to the table layout. {"Compact":
// layout} gives "Compact"; an empty map or one with two entries gives an empty title, which a
// rename treats as nothing to change.
QString KXManageTableLayoutsController::titleForLayout(const QVariant& layout)
{
    const QVariantMap named = layout.toMap();
    return named.size() == 1 ? named.firstKey() : QString();
}

int KXManageTableLayoutsController::numberOfRowsInTableView() const
{
    return int(mUserLayouts.size());
}

QVariant KXManageTableLayoutsController::tableViewObjectValueForRow(int row) const
{
    // Covers the row -1 of an invalid index as well as rows past the end.
    if (row < 0 || row >= mUserLayouts.size())
        return {};
    return titleForLayout(mUserLayouts.at(row));
}

void KXManageTableLayoutsController::tableViewSetObjectValueForRow(const QVariant& value, int row)
{
    if (row < 0 || row >= mUserLayouts.size())
        return;
    const QString oldTitle = titleForLayout(mUserLayouts.at(row));
    if (oldTitle.isEmpty())
        return;
    const QString newTitle = value.toString();
    const QVariant tableLayout = mUserLayouts.at(row).toMap().value(oldTitle);
    // The title is the map's key, so a rename builds a new map around the same layout and puts it
    // in the same row.
    mUserLayouts[row] = QVariantMap{{newTitle, tableLayout}};
    // The new title goes to the end: renaming A to C turns the titles A, B into B, C. The order
    // does not matter for the duplicate check, and the rows take theirs from mUserLayouts.
    mLayoutTitles.removeOne(oldTitle);
    mLayoutTitles.append(newTitle);
}

bool KXManageTableLayoutsController::tableViewWriteRowsWithIndexes(const KPIndexSet& rows, KPPasteboard& pasteboard) const
{
    QVariantList indexes;
    for (const qsizetype row : rows)
        indexes.append(qint64(row));
    const QByteArray archive = KPKeyedArchiver::archivedDataWithRootObject(indexes);
    if (archive.isEmpty())
        return false;
    // The type is declared before its data is set, as a pasteboard expects.
    pasteboard.declareTypes({KXManageTableLayoutsDragType}, this);
    return pasteboard.setData(archive, KXManageTableLayoutsDragType);
}

namespace {
// The first row of the archived index set on the pasteboard, -1 when it holds none.
int kxFirstDraggedRow(const KPPasteboard& pasteboard, int rowCount)
{
    const QByteArray archive = pasteboard.dataForType(KXManageTableLayoutsDragType);
    if (archive.isEmpty())
        return -1;
    const QVariantList rows = KPKeyedUnarchiver::unarchiveObjectWithData(archive).toList();
    if (rows.isEmpty())
        return -1;
    bool ok = false;
    const qint64 first = rows.first().toLongLong(&ok);
    // A row outside the present list counts as none, so the callers can use the result as an
    // index. With three rows, 0 to 2 pass and 3 gives -1.
    return ok && first >= 0 && first < rowCount ? int(first) : -1;
}
} // namespace

bool KXManageTableLayoutsController::tableViewValidateDrop(const KPPasteboard& pasteboard, int row, DropOperation operation) const
{
    // The target may equal the row count, meaning below the last row. A drop without a usable
    // dragged row is refused as well.
    return operation == DropOperation::Above && row >= 0 && row <= mUserLayouts.size() &&
           kxFirstDraggedRow(pasteboard, int(mUserLayouts.size())) >= 0;
}

bool KXManageTableLayoutsController::tableViewAcceptDrop(const KPPasteboard& pasteboard, int row, DropOperation operation)
{
    if (!tableViewValidateDrop(pasteboard, row, operation))
        return false;
    const int from = kxFirstDraggedRow(pasteboard, int(mUserLayouts.size()));
    // Taken out from above the target, the row lands one place higher.
    const int to = from < row ? row - 1 : row;
    if (to != from)
        mUserLayouts.move(from, to);
    // Without a table there is no model to refresh, but the list is still reordered.
    if (auto* model = static_cast<KXManageTableLayoutsModel*>(mModel))
        model->reload();
    return true;
}

bool KXManageTableLayoutsController::controlTextShouldBeginEditing(int row)
{
    mOriginalValue = tableViewObjectValueForRow(row).toString();
    return true;
}

bool KXManageTableLayoutsController::controlTextShouldEndEditing(const QString& text)
{
    // Refuses a title already in use, apart from the row's own. With titles A and B, editing A
    // accepts an unchanged A or a new C and beeps at B. The comparison is case-sensitive, so b
    // counts as a new title.
    if (mLayoutTitles.contains(text) && text != mOriginalValue) {
        kxTableLayoutBeep();
        return false;
    }
    return true;
}

// Has to run before the row is removed, because it takes the row's position and picture from the
// table as it stands.
void KXManageTableLayoutsController::fadeOutRow(int row)
{
    QWidget* viewport = mTableLayoutsTable->viewport();
    const QModelIndex index = mModel->index(row, 0);
    const QRect rect(0, mTableLayoutsTable->visualRect(index).top(), viewport->width(),
                     mTableLayoutsTable->visualRect(index).height());
    // The earlier fade is stopped before its label is deleted, so that it does not go on with a
    // widget that is gone. Deleting the label here also keeps it out of the new picture.
    if (mFade)
        mFade->stop();
    delete mFadingRow;
    // The rows below move up at once; the picture of the removed one fades out over them.
    auto* picture = new QLabel(viewport);
    picture->setObjectName(QStringLiteral("fadingRow"));
    // The new label is still hidden at this point and so does not appear in its own picture.
    picture->setPixmap(viewport->grab(rect));
    picture->setGeometry(rect);
    picture->show();
    mFadingRow = picture;
    mFade = KPViewAnimation::viewAnimation({{picture, std::nullopt, std::nullopt, KPViewAnimation::Effect::FadeOut}});
    mFade->setDuration(0.25);
    mFade->start();
}

// Returns true when the press is used up, which includes a delete key with nothing selected: that
// beeps and goes no further.
bool KXManageTableLayoutsController::keyDown(const QKeyEvent& event)
{
    if (event.key() != Qt::Key_Delete && event.key() != Qt::Key_Backspace)
        return false;
    // While a title is being edited the focus is in the cell's editor, and the delete keys must
    // then change text and not remove the layout.
    if (!mTableLayoutsTable || mTableLayoutsTable->window()->focusWidget() != mTableLayoutsTable)
        return false;
    const QModelIndexList selected = mTableLayoutsTable->selectionModel()->selectedRows();
    if (selected.isEmpty()) {
        kxTableLayoutBeep();
        return true;
    }
    const int row = selected.first().row();
    fadeOutRow(row);
    static_cast<KXManageTableLayoutsModel*>(mModel)->removeRowWith(row, [this, row] {
        // The title is looked up through the row, so it is removed before the row itself; the
        // other order would read the next layout's title or run past the end.
        mLayoutTitles.removeOne(titleForLayout(mUserLayouts.at(row)));
        mUserLayouts.removeAt(row);
    });
    return true;
}

QLabel* KXManageTableLayoutsController::fadingRow() const
{
    return mFadingRow;
}
