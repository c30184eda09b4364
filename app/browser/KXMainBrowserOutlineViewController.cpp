/*
 * Fills and runs the clip table: a tree model reads each row's version through key paths, and
 * edits, drags and drops go back to the controller, which turns them into transactions, grade
 * copies and queued thumbnail work. The rows come from the stacks controller's tree controller,
 * whose selection and the view's mirror each other under one flag that stops echoes. Cells and row
 * heights are cached by tree node and stand while the stamps of the objects they were read from
 * do, so both caches must be emptied before nodes go. The outline view has to be set before
 * awakeFromNib() can build the model on it.
 */
#include "app/browser/KXMainBrowserOutlineViewController.h"

#include "app/browser/KXDragHelper.h"
#include "app/browser/KXEmptyViewPlaceholderController.h"
#include "app/browser/KXEmptyViewPlaceholderView.h"
#include "app/browser/KXLibraryActionsController.h"
#include "app/browser/KXMainBrowserOutlineView.h"
#include "app/browser/KXMainBrowserToolbarViewController.h"
#include "app/browser/KXMainBrowserViewController.h"
#include "app/browser/KXOutlineColumnController.h"
#include "app/browser/KXTableExtensions.h"
#include "app/browser/KXTableHeaderAutosave.h"
#include "app/browser/KXTableHeaderMenuButton.h"
#include "app/browser/KXVersionStacks.h"
#include "app/browser/KXVersionStacksController.h"
#include "datastore/KDManagedObjectContext.h"
#include "jobs/engine/dispatch/KXOperationManager.h"
#include "platform/core/KPOperationQueue.h"
#include "logging/KULogger.h"
#include "model/KXFolder.h"
#include "model/KXGrade.h"
#include "model/KXLabelController.h"
#include "model/KXProcessingInfo.h"
#include "model/KXResourceOwner.h"
#include "model/KXUserInfo.h"
#include "model/KXVersion.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoVersion.h"
#include "model/ui/XMImageFactory.h"
#include "platform/core/KPError.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/core/KPMainThread.h"
#include "platform/ui/KPFonts.h"
#include "platform/ui/KPLayouts.h"
#include "platform/ui/KPPasteboard.h"
#include "platform/ui/KPTableColumn.h"
#include "platform/ui/KPTreeController.h"
#include "platform/ui/KPTreeModel.h"
#include "platform/ui/KPValueTransformer.h"
#include "shared/library/KXDragNDrop.h"
#include "shared/library/KXSelectionController.h"
#include "shared/library/ui/KXDragNDropPasteboard.h"
#include "shared/media/KXCreateThumbnailsOperation.h"
#include "shared/media/KXFilterFactory.h"
#include "shared/media/KXGradeFactory.h"
#include "shared/shell/KXPlaybackDragNDrop.h"

#include <QApplication>
#include <QComboBox>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <atomic>
#include <cmath>
#include <functional>
#include <unordered_map>

namespace {
// A node represents a row object, not the version itself, so bindings and sort keys start one step
// higher than the identifier: "caption" becomes "version.caption". kxClipTableValue() starts from
// the version and takes the bare identifier.
const QString kClipTableVersionPrefix = QStringLiteral("version.");
const QString kClipTableNullPlaceholder = QStringLiteral("-");
// Compared with the current folder's type while the option key is held: versions dragged that way
// are accepted over a folder of this type and refused over others.
constexpr qint64 kClipTableBinFolderType = 20005;
constexpr Qt::KeyboardModifier kClipTableOptionKey = Qt::AltModifier;

// Membership decides three things together: the cell is edited in a combo box, it is enabled for
// clips alone, and it is written by setObjectValue() in a transaction. The label column has a
// combo box too but is left out, because it is written straight through its key path.
bool kxIsPopUpColumn(const QString& identifier)
{
    return identifier == KXMainBrowserOutlineViewController::kColorSpaceColumn ||
           identifier == KXMainBrowserOutlineViewController::kFlipColumn ||
           identifier == KXMainBrowserOutlineViewController::kAnamorphicColumn;
}

// The model column of a layout column; -1 for none.
int kxClipTableColumnOf(const QString& identifier)
{
    // A linear search over the column list, so a caller that asks often should keep the answer, as
    // the delegate does for the comment column.
    const auto& columns = KXMainBrowserOutlineViewController::layoutColumns();
    for (int column = 0; column < columns.size(); ++column)
        if (columns[column].identifier == identifier)
            return column;
    return -1;
}

// The position in the list is the stored value: the combo box's index is written as it is, and a
// stored 1 shows the second name. The order of these lists therefore has to match what the library
// stores. An identifier that is none of the three below falls through to the label names.
QStringList kxPopUpNames(const QString& identifier)
{
    if (identifier == KXMainBrowserOutlineViewController::kColorSpaceColumn)
        return KXVideoClip::sourceColorSpaces();
    if (identifier == KXMainBrowserOutlineViewController::kFlipColumn)
        return KXProcessingInfo::flipModeNames();
    if (identifier == KXMainBrowserOutlineViewController::kAnamorphicColumn)
        return KXProcessingInfo::anamorphicModeNames();
    return KXLabelController::sharedController().labelValues();
}

// The steps of a column's key path, split once per identifier.
const QStringList& kxClipTableSteps(const QString& identifier)
{
    // Grows by one entry per distinct identifier and is not emptied. The returned reference points
    // into the hash, where a later insertion may move it, so use it before asking for another
    // identifier, and from one thread at a time.
    static QHash<QString, QStringList> steps;
    auto found = steps.constFind(identifier);
    if (found == steps.constEnd())
        found = steps.insert(identifier, identifier.split(QLatin1Char('.')));
    return *found;
}

// The version a row of the tree shows; none for another kind of row.
KXVersionRef kxClipTableVersion(const KPTreeNode* node)
{
    auto row = node ? kpObjectFromValue<KXVersionOutlineViewRepresentation>(node->representedObject()) : nullptr;
    return row ? row->version() : nullptr;
}

// A value at a key path of a row's version ("version.<identifier>" of the row); nothing where a
// key does not apply.
QVariant kxClipTableValue(const KXVersionRef& version, const QString& identifier)
{
    if (!version)
        return {};
    // Key lookup throws for a key the object does not have. Caught here, that turns into an
    // invalid value, so one column list can serve versions of different kinds.
    try {
        QVariant current = kpObjectValue(version);
        for (const QString& step : kxClipTableSteps(identifier)) {
            // Stops before asking anything of a missing object: for "videoClip.scene" on a version
            // without a clip, the first step yields nothing and "scene" is not looked up. The last
            // value can still be null itself, which is why callers test both isValid() and
            // isNull().
            if (!current.isValid() || current.isNull())
                return {};
            current = kpValueForKey(current, step);
        }
        return current;
    } catch (const std::exception&) {
        return {};
    }
}

QVariant kxTransformed(const QString& transformer, const QVariant& value)
{
    // With no transformer registered under the name, the value passes through as it is, so a
    // duration would show as its plain number and not vanish.
    const auto found = KPValueTransformer::valueTransformerForName(transformer);
    return found ? found->transformedValue(value) : value;
}

// The objects a row's values were read from, each with its values stamp at the time: what was
// read stands while every stamp does (a set, a merge, a refresh or a fault moves it). Holding
// the objects keeps them from being freed, so a stamp is never compared with a stranger's.
// While no object's stamp moved at all since the row was last found current, the row's own
// stamps are not read (a layout asks every row, and their objects lie all over the heap).
class KXClipTableSources
{
public:
    // A version, its owner, the owner's user info and a clip's processing info: where the
    // table's columns read from.
    void takeVersion(const KXVersionRef& version)
    {
        // Read before the owner and the other objects are reached, since reaching them may fire
        // faults and move the common stamp. With the earlier value kept, the next check sees a
        // difference and compares the four stamps instead of taking the short way out.
        mCheckedAt = KPManagedObject::anyValuesStamp();
        const KXResourceOwnerRef owner = version ? version->owner() : nullptr;
        const auto clip = std::dynamic_pointer_cast<KXVideoClip>(owner);
        const KPManagedObjectRef objects[kCount] = {version, owner, owner ? owner->userInfo() : nullptr,
                                                    clip ? clip->processingInfo() : nullptr};
        for (int i = 0; i < kCount; ++i) {
            mHeld[i] = objects[i];
            // A missing object is stood in for by the version, so that every check reads four
            // stamps without a test.
            mObjects[i] = objects[i] ? objects[i].get() : version.get();
            // Without a version the four pointers stay null and the stamps 0, and isCurrent()
            // answers by its first test. With a version, a clip lacking processing info has the
            // version in slot 3, so the version's stamp is compared twice, which does no harm.
            mStamps[i] = mObjects[i] ? mObjects[i]->valuesStamp() : 0;
        }
    }
    // Goes from cheap to dear: one comparison with the common stamp, then the row's own four
    // stamps. A true answer means that what was read still stands; after a false one the caller
    // reads again and calls takeVersion().
    bool isCurrent() const
    {
        const quint64 now = KPManagedObject::anyValuesStamp();
        if (now == mCheckedAt || !mObjects[0])
            return true; // nothing changed, or no version: nothing was read
        // Equal stamps give 0 under exclusive or, and joining the four results tests them with a
        // single branch. Stamps 5, 7, 7, 9 taken and 5, 7, 8, 9 found give 0 | 0 | 15 | 0, which
        // is not 0, so the row is stale.
        if (((mObjects[0]->valuesStamp() ^ mStamps[0]) | (mObjects[1]->valuesStamp() ^ mStamps[1]) |
             (mObjects[2]->valuesStamp() ^ mStamps[2]) | (mObjects[3]->valuesStamp() ^ mStamps[3])) != 0)
            return false;
        // Moves the short cut forward, so that further checks cost one comparison until some
        // object changes again. A failed check leaves the old value, and the row keeps being
        // compared until its stamps are taken anew.
        mCheckedAt = now;
        return true;
    }

private:
    // isCurrent() spells out the four slots by number, so a change of this count needs a matching
    // change there.
    static constexpr int kCount = 4;
    // The stamp of all objects when the row was last found current (first: the one read most).
    mutable quint64 mCheckedAt = 0;
    KPManagedObjectRef mHeld[kCount];
    // Null in a newly made object, for which isCurrent() says true. Whoever holds one needs a mark
    // of its own for "not read yet": a generation of 0 in the cell cache, a height of -1 in the
    // height cache.
    const KPManagedObject* mObjects[kCount] = {};
    quint64 mStamps[kCount] = {};
};

// How a column's cells are made.
enum class KXClipTableColumnKind { Plain, Poster, PlayStatus, Label, Duration, FileSize, PopUp };

// Strings are compared here once per column when the model is built; from then on the code for a
// cell switches on the kind.
KXClipTableColumnKind kxClipTableColumnKind(const QString& identifier)
{
    using Table = KXMainBrowserOutlineViewController;
    if (kxIsPopUpColumn(identifier))
        return KXClipTableColumnKind::PopUp;
    if (identifier == Table::kPosterColumn)
        return KXClipTableColumnKind::Poster;
    if (identifier == Table::kPlayStatusColumn)
        return KXClipTableColumnKind::PlayStatus;
    if (identifier == Table::kLabelColumn)
        return KXClipTableColumnKind::Label;
    if (identifier == Table::kDurationColumn)
        return KXClipTableColumnKind::Duration;
    if (identifier == Table::kFileSizeColumn)
        return KXClipTableColumnKind::FileSize;
    return KXClipTableColumnKind::Plain;
}

// The shown and the edited value of every cell of a row, made at once (a view asks a row's
// cells one after another, in several roles each) and kept while the row's sources stand.
struct KXClipTableRow
{
    KXClipTableSources sources;
    // A new entry's 0 does not match the model's counter, which starts at 1, so the entry is
    // filled before use even though its empty sources count as current.
    quint64 generation = 0;
    bool isClip = false;
    // Indexed by model column and empty until fill() sizes both lists. What is shown may be
    // formatted text or the placeholder, while the edit value stays raw, such as a number of
    // seconds or an index into a list of names.
    std::vector<QVariant> display;
    std::vector<QVariant> edit;
};

// The rows, with the cells the controller sets up before display and the writes it makes.
class KXClipTableModel : public KPTreeModel
{
public:
    // rowsForgotten: the rows were removed, rearranged or reset, so that what is kept by row
    // must go (a node that left may be freed, and its address used again).
    KXClipTableModel(KXMainBrowserOutlineViewController& owner, KPTreeController& tree, std::function<void()> rowsForgotten)
        : KPTreeModel(tree, columns()), mOwner(owner), mRowsForgotten(std::move(rowsForgotten))
    {
        // Taken from the same list, in the same order, as the columns given to the base class, so
        // that a column number means the same in mKinds, in layoutColumns() and in the model.
        for (const auto& column : KXMainBrowserOutlineViewController::layoutColumns())
            mKinds.push_back(kxClipTableColumnKind(column.identifier));
        // Runs both before and after a change: before, because nodes may be freed during it, and
        // after, because a view may ask for cells in between and fill entries again. Insertions
        // are not listed, since entries are kept by node and not by row number, so new rows leave
        // the old entries right.
        const auto forget = [this] { forgetRows(); };
        connect(this, &QAbstractItemModel::rowsAboutToBeRemoved, this, forget);
        connect(this, &QAbstractItemModel::rowsRemoved, this, forget);
        connect(this, &QAbstractItemModel::layoutAboutToBeChanged, this, forget);
        connect(this, &QAbstractItemModel::layoutChanged, this, forget);
        connect(this, &QAbstractItemModel::modelAboutToBeReset, this, forget);
        connect(this, &QAbstractItemModel::modelReset, this, forget);
    }

    // Static because the constructor passes its result to the base class, before any member of
    // this class exists.
    static KPModelColumns columns()
    {
        KPModelColumns all;
        for (const auto& column : KXMainBrowserOutlineViewController::layoutColumns())
            all.append({column.title, kClipTableVersionPrefix + column.identifier});
        return all;
    }
    // Does not check the range, so the column must come from a valid index or be tested first, as
    // headerData() does.
    static const QString& identifierAt(int column)
    {
        return KXMainBrowserOutlineViewController::layoutColumns()[column].identifier;
    }

    // Values read from elsewhere than a row's sources (a resource's size, the label names) may
    // have changed: every row is read again when next shown. Safe from any thread.
    void invalidateRows() { mGeneration.fetch_add(1, std::memory_order_relaxed); }

    bool isClipRow(const QModelIndex& index) const { return index.isValid() && rowAt(index).isClip; }

    QVariant data(const QModelIndex& index, int role) const override
    {
        // The column is checked against mKinds because both cached lists have that length; past
        // this point they are indexed without a further test.
        if (!index.isValid() || size_t(index.column()) >= mKinds.size())
            return {};
        switch (role) {
        case Qt::DisplayRole:
            return rowAt(index).display[size_t(index.column())];
        case Qt::EditRole:
            return rowAt(index).edit[size_t(index.column())];
        case Qt::ForegroundRole:
            return QColor(Qt::white);
        case Qt::DecorationRole:
            return decoration(index);
        case Qt::AccessibleTextRole: {
            // The whole value, as a painted or elided cell does not show it; a poster by its clip.
            const QVariant shown = rowAt(index).display[size_t(index.column())];
            if (shown.isValid() && !shown.toString().isEmpty())
                return shown.toString();
            if (mKinds[size_t(index.column())] == KXClipTableColumnKind::Poster)
                if (const KXVersionRef version = kxClipTableVersion(nodeForIndex(index)); version && version->owner())
                    return version->owner()->name();
            return {};
        }
        default:
            return {};
        }
    }

    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        // The invalid index stands for the space outside the rows and for the gaps between
        // top-level rows. Without the drop flag there, versions could not be dropped between rows
        // at the top level.
        if (!index.isValid())
            return Qt::ItemIsDropEnabled;
        Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
        const auto& column = KXMainBrowserOutlineViewController::layoutColumns()[index.column()];
        // The row's cells are read only for a column that may be edited: a view lays out every
        // row by the flags of its first column.
        if (mKinds[size_t(index.column())] == KXClipTableColumnKind::PopUp) {
            // The column list marks the pop-up columns as not editable; here the row decides
            // instead, and a version whose owner is not a clip gets no editor.
            if (rowAt(index).isClip)
                flags |= Qt::ItemIsEditable;
        } else if (column.editable) {
            // A key that does not apply to the row ("-") is not edited.
            if (rowAt(index).edit[size_t(index.column())].isValid() ||
                column.identifier == KXMainBrowserOutlineViewController::kCommentColumn ||
                column.identifier == KXMainBrowserOutlineViewController::kLabelColumn)
                flags |= Qt::ItemIsEditable;
        }
        return flags;
    }

    // Pop-up values go through the controller, which wraps the write in a transaction and
    // announces it; the other columns are set directly on the version. Answering false leaves the
    // cell unannounced, so the view goes on showing the stored value.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override
    {
        if (!index.isValid() || role != Qt::EditRole)
            return false;
        KPTreeNode* node = nodeForIndex(index);
        const QString& identifier = identifierAt(index.column());
        if (kxIsPopUpColumn(identifier)) {
            mOwner.setObjectValue(value, identifier, node);
        } else {
            const KXVersionRef version = mOwner.versionForIndex(index);
            if (!version)
                return false;
            try {
                // Takes the bare identifier, since the path starts at the version:
                // "videoClip.take" sets the take of the version's clip. A key that cannot be set
                // throws, and the edit is dropped.
                kpSetValueForKeyPath(kpObjectValue(version), value, identifier);
            } catch (const std::exception&) {
                return false;
            }
            // An edited comment is measured again at once.
            if (identifier == KXMainBrowserOutlineViewController::kCommentColumn)
                mOwner.invalidateRowHeights();
        }
        // Announces the full row and not the one cell, because a row's cells are cached as one
        // entry and are read again together once a stamp has moved.
        emit dataChanged(index.siblingAtColumn(0), index.siblingAtColumn(columnCount() - 1));
        return true;
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        // Lets code that knows columns by identifier find them in the header. The range is tested
        // first because identifierAt() does not test it.
        if (orientation == Qt::Horizontal && role == KPTableColumns::KPTableColumnIdentifierRole && section >= 0 &&
            section < columnCount())
            return identifierAt(section);
        return KPTreeModel::headerData(section, orientation, role);
    }

    QStringList mimeTypes() const override
    {
        return {KPPasteboard::mimeTypeForType(KXVersionsDragType), KPPasteboard::mimeTypeForType(KXGradesDragType)};
    }
    Qt::DropActions supportedDropActions() const override { return Qt::CopyAction | Qt::MoveAction; }
    Qt::DropActions supportedDragActions() const override { return Qt::CopyAction | Qt::MoveAction; }

    QMimeData* mimeData(const QModelIndexList& indexes) const override
    {
        QList<KPTreeNode*> nodes;
        // A selected row arrives as one index per column; counting column 0 alone gives each row
        // once, and the contains() test covers an index passed twice. The order of the indexes
        // becomes the order of the dragged versions.
        for (const QModelIndex& index : indexes)
            if (KPTreeNode* node = nodeForIndex(index); index.column() == 0 && node && !nodes.contains(node))
                nodes.append(node);
        return mOwner.writeItems(nodes);
    }

    bool canDropMimeData(const QMimeData* data, Qt::DropAction, int row, int, const QModelIndex& parent) const override
    {
        // The drop interface carries no modifiers, so the keyboard is asked directly at the moment
        // of the question. Pressing or releasing the key during a drag thus changes the answer at
        // the next question.
        const bool option = QGuiApplication::queryKeyboardModifiers() & kClipTableOptionKey;
        KPTreeNode* item = parent.isValid() ? nodeForIndex(parent) : nullptr;
        return mOwner.validateDrop(data, item, row, option).operation !=
               KXMainBrowserOutlineViewController::kDragOperationNone;
    }

    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int, const QModelIndex& parent) override
    {
        // An invalid parent means a drop among the top-level rows and reaches the controller as a
        // null item; a row of -1 means onto the item itself.
        KPTreeNode* item = parent.isValid() ? nodeForIndex(parent) : nullptr;
        const quint32 mask = action == Qt::MoveAction ? KXMainBrowserOutlineViewController::kDragOperationMove
                                                      : KXMainBrowserOutlineViewController::kDragOperationCopy;
        return mOwner.acceptDrop(data, item, row, mask);
    }

private:
    // Needs a valid index of this model, as its internal pointer is taken for the tree node. The
    // reference holds until forgetRows() clears the table.
    const KXClipTableRow& rowAt(const QModelIndex& index) const
    {
        const auto* node = static_cast<const KPTreeNode*>(index.internalPointer());
        if (!mLastRow || node != mLastNode || !isCurrent(*mLastRow)) {
            // Makes a blank entry for a node not met before, which then fails isCurrent() and is
            // filled. Rehashing an unordered_map does not move its elements, so mLastRow stays
            // good while other rows are added.
            KXClipTableRow& row = mRows[node];
            if (!isCurrent(row))
                fill(row, node);
            mLastNode = node;
            mLastRow = &row;
        }
        return *mLastRow;
    }

    bool isCurrent(const KXClipTableRow& row) const
    {
        // The generation covers values that no stamp of the row's objects tracks, the stamps cover
        // the objects themselves, and a cell is reused when both agree.
        return row.generation == mGeneration.load(std::memory_order_relaxed) && row.sources.isCurrent();
    }

    void fill(KXClipTableRow& row, const KPTreeNode* node) const
    {
        // Read before the values: if another thread calls invalidateRows() while the row is being
        // filled, the row is stored with the older number and is read again at the next request.
        const quint64 generation = mGeneration.load(std::memory_order_relaxed);
        const KXVersionRef version = kxClipTableVersion(node);
        row.display.assign(mKinds.size(), QVariant());
        row.edit.assign(mKinds.size(), QVariant());
        for (size_t column = 0; column < mKinds.size(); ++column) {
            const QString& identifier = identifierAt(int(column));
            switch (mKinds[column]) {
            case KXClipTableColumnKind::Poster:
            case KXClipTableColumnKind::PlayStatus:
                break; // images only
            case KXClipTableColumnKind::PopUp: {
                const auto state = mOwner.popUpCellState(identifier, node);
                row.display[column] = state.title;
                row.edit[column] = state.selectedIndex;
                break;
            }
            case KXClipTableColumnKind::Label: {
                const QVariant value = kxClipTableValue(version, identifier);
                // A missing label becomes -1, which is outside the list of names. With three
                // names, 2 shows the third one, while 3 or -1 shows the placeholder; -1 also
                // leaves the combo box without a choice.
                const int label = value.isValid() && !value.isNull() ? value.toInt() : -1;
                const QStringList names = KXLabelController::sharedController().labelValues();
                row.display[column] = label >= 0 && label < names.size() ? names[label] : kClipTableNullPlaceholder;
                row.edit[column] = label;
                break;
            }
            default: {
                QVariant value = kxClipTableValue(version, identifier);
                // Kept before any formatting, because editors work on the raw value and flags()
                // tests its validity to see whether the key applies to this row.
                row.edit[column] = value;
                const bool given = value.isValid() && !value.isNull();
                if (given && mKinds[column] == KXClipTableColumnKind::Duration)
                    value = kxTransformed(QStringLiteral("KUTimeIntervalToHumanReadableStringValueTransformer"), value);
                else if (given && mKinds[column] == KXClipTableColumnKind::FileSize)
                    value = kxTransformed(QStringLiteral("KUByteCountToHumanReadableStringValueTransformer"), value);
                // Tested again after the transformers, which may answer nothing. A null string
                // gets the placeholder, but an empty string that is not null stays empty.
                if (!value.isValid() || value.isNull() || (value.typeId() == QMetaType::QString && value.toString().isNull()))
                    value = kClipTableNullPlaceholder;
                row.display[column] = value;
                break;
            }
            }
        }
        row.isClip = version && std::dynamic_pointer_cast<KXVideoClip>(version->owner());
        // Taken after the reads, which may have fired faults (and so moved stamps).
        row.sources.takeVersion(version);
        row.generation = generation;
    }

    // Images are made on request: the poster and the play status follow more than the row's
    // stored values (thumbnails, mounted volumes).
    QVariant decoration(const QModelIndex& index) const
    {
        switch (mKinds[size_t(index.column())]) {
        case KXClipTableColumnKind::Label: {
            const int label = rowAt(index).edit[size_t(index.column())].toInt();
            const QList<QImage> images = XMImageFactory::labelImages();
            // A label without an image, including the -1 of a row without a label, gets no
            // decoration, and its text cell still shows the name or the placeholder.
            return label >= 0 && label < images.size() ? QVariant(images[label]) : QVariant();
        }
        case KXClipTableColumnKind::PlayStatus:
            return kxTransformed(QStringLiteral("KUImageNameToImageValueTransformer"),
                                 kxClipTableValue(kxClipTableVersion(nodeForIndex(index)), identifierAt(index.column())));
        case KXClipTableColumnKind::Poster: {
            // Scaled to 4 less than the least row height, so that the poster fits the shortest row
            // with a little room. An absent or null image leaves the cell empty.
            const QVariant poster = kxClipTableValue(kxClipTableVersion(nodeForIndex(index)), identifierAt(index.column()));
            if (poster.canConvert<QImage>() && !poster.value<QImage>().isNull())
                return poster.value<QImage>().scaledToHeight(KXMainBrowserOutlineViewController::kMinimumRowHeight - 4,
                                                             Qt::SmoothTransformation);
            return {};
        }
        default:
            return {};
        }
    }

    // The last-row pointers point into the table and have to go with it. The callback then empties
    // the controller's row heights, which are kept by the same nodes.
    void forgetRows()
    {
        mRows.clear();
        mLastNode = nullptr;
        mLastRow = nullptr;
        if (mRowsForgotten)
            mRowsForgotten();
    }

    KXMainBrowserOutlineViewController& mOwner;
    std::function<void()> mRowsForgotten;
    std::vector<KXClipTableColumnKind> mKinds;
    // By node; a node's entry stays where it is while others come and go.
    mutable std::unordered_map<const KPTreeNode*, KXClipTableRow> mRows;
    // The row asked last, checked before the table.
    mutable const KPTreeNode* mLastNode = nullptr;
    mutable const KXClipTableRow* mLastRow = nullptr;
    // Atomic because invalidateRows() may run on another thread. Relaxed order is enough, since
    // the number guards no other shared data: it tells the reading thread to fetch values itself.
    std::atomic<quint64> mGeneration{1};
};

// Row heights from the controller's cache (never measured per paint) and the pop-up editors.
class KXClipTableDelegate : public QStyledItemDelegate
{
public:
    KXClipTableDelegate(KXMainBrowserOutlineViewController& owner, QObject* parent)
        : QStyledItemDelegate(parent), mOwner(owner),
          mCommentColumn(kxClipTableColumnOf(KXMainBrowserOutlineViewController::kCommentColumn))
    {
    }

    // A view asks every cell of a row for the row's height: only the comment can be taller than
    // one line, so the other cells answer the least height without looking at the row.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // An option without a rectangle yet gets a width of 100; the height does not depend on the
        // width, because comments are measured at a fixed one.
        const int width = option.rect.width() > 0 ? option.rect.width() : 100;
        if (index.column() != mCommentColumn)
            return QSize(width, KXMainBrowserOutlineViewController::kMinimumRowHeight);
        return QSize(width, mOwner.heightOfRowByItem(mOwner.nodeForIndex(index)));
    }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QString& identifier = KXClipTableModel::identifierAt(index.column());
        // The label column is tested by name because it is not one of the pop-up columns but is
        // also edited by choosing from a list. Other columns get the standard editor.
        if (!kxIsPopUpColumn(identifier) && identifier != KXMainBrowserOutlineViewController::kLabelColumn)
            return QStyledItemDelegate::createEditor(parent, option, index);
        auto* combo = new QComboBox(parent);
        const QStringList names = kxPopUpNames(identifier);
        const QList<QImage> images =
            identifier == KXMainBrowserOutlineViewController::kLabelColumn ? XMImageFactory::labelImages() : QList<QImage>();
        for (qsizetype i = 0; i < names.size(); ++i) {
            // Names beyond the list of images are added without an icon, so the two lists may
            // differ in length and every name can still be chosen.
            if (i < images.size())
                combo->addItem(QIcon(QPixmap::fromImage(images[i])), names[i], int(i));
            else
                combo->addItem(names[i], int(i));
        }
        return combo;
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        // Works because the edit value is a position: 2 selects the third entry, and the -1 of a
        // missing label selects none.
        if (auto* combo = qobject_cast<QComboBox*>(editor))
            combo->setCurrentIndex(index.data(Qt::EditRole).toInt());
        else
            QStyledItemDelegate::setEditorData(editor, index);
    }

    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        // Writes the position and not the text, the counterpart of setEditorData(). setData() then
        // sends it to the transaction or to the key path, depending on the column.
        if (auto* combo = qobject_cast<QComboBox*>(editor))
            model->setData(index, combo->currentIndex(), Qt::EditRole);
        else
            QStyledItemDelegate::setModelData(editor, model, index);
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem cell(option);
        const QString& identifier = KXClipTableModel::identifierAt(index.column());
        // The model is compared before the cast because the view may be showing some other model,
        // whose indexes are not rows of this table. Pop-up cells of rows that are not clips are
        // drawn disabled, matching flags().
        if (kxIsPopUpColumn(identifier) && index.model() == mOwner.treeModel() &&
            !static_cast<const KXClipTableModel*>(index.model())->isClipRow(index))
            cell.state &= ~QStyle::State_Enabled;
        // Keeps the cells of a row level with the first line of a tall comment. It stays in force
        // because the model answers nothing for the text alignment role, which would otherwise
        // replace it.
        cell.displayAlignment = Qt::AlignLeft | Qt::AlignTop;
        QStyledItemDelegate::paint(painter, cell, index);
    }

private:
    KXMainBrowserOutlineViewController& mOwner;
    const int mCommentColumn;
};

// Registered by the constructor of a static object under the layout's name. The builder serves
// this one kind of owner and answers null for others.
const KPLayoutRegistration kKXMainBrowserOutlineViewLayout("KXMainBrowserOutlineView", [](KPResponder& owner) -> QWidget* {
    auto* controller = dynamic_cast<KXMainBrowserOutlineViewController*>(&owner);
    if (!controller)
        return nullptr;
    // The table sits in a container of its own, which the empty-state placeholder covers.
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("KXMainBrowserOutlineView"));
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* outline = new KXMainBrowserOutlineView(view);
    outline->setObjectName(QStringLiteral("mainBrowserOutlineView"));
    layout->addWidget(outline);
    // The container owns the table; the controller is told of it here, because awakeFromNib()
    // returns early while it has none.
    controller->setOutlineView(outline);
    return view;
});
} // namespace

// Heights kept by tree node, each with the sources it was measured from, plus a second table by
// comment text that outlives the nodes. Row pointers lead into the node table and stay good while
// rows are added, until forgetRows().
struct KXMainBrowserOutlineViewController::RowHeights
{
    // Comment texts measured before the table of them starts again.
    static constexpr qsizetype kMeasuredComments = 20000;
    // A height of -1 means not measured yet, and an asked of -1 means not yet listed in the order
    // below; both are set on first use.
    struct Row
    {
        // Beside the key and the sources' check, on one cache line.
        int height = -1;
        // Where the row is in the order of asking.
        qsizetype asked = -1;
        KXClipTableSources sources;
    };
    // By node; a node's entry stays where it is while others come and go.
    std::unordered_map<const KPTreeNode*, Row> rows;
    const KPTreeNode* lastNode = nullptr;
    Row* last = nullptr;
    // The rows in the order they were first asked: the view lays its rows out top to bottom,
    // so the row asked next is looked for after the last one before it is looked up by node.
    std::vector<std::pair<const KPTreeNode*, Row*>> order;
    // The place in the order where the next request is expected to hit.
    size_t next = 0;
    // The font is the same for every comment, so a text once measured keeps its height.
    QHash<QString, int> byComment;

    // Tries the last node, then the one expected next, then the table. Rows A, B, C asked once get
    // places 0, 1, 2. On the next layout A misses the guess and is looked up, which sets next to
    // 1; B and C are then found by comparing one pointer each. The node must not be null, as null
    // is also the mark for "no last row".
    Row* rowOf(const KPTreeNode* node)
    {
        if (node == lastNode)
            return last;
        Row* row = nullptr;
        if (next < order.size() && order[next].first == node) {
            row = order[next++].second;
        } else {
            row = &rows[node];
            if (row->asked < 0) {
                row->asked = qsizetype(order.size());
                order.emplace_back(node, row);
            }
            // Set from the row's own place and not just moved on by one, so that after a jump,
            // such as a scroll to the middle, the rows that follow are guessed right again.
            next = size_t(row->asked) + 1;
        }
        lastNode = node;
        last = row;
        return row;
    }
    // Clears the pointers along with the table they lead into. The heights by comment text are
    // left alone, since a text's height does not depend on which node shows it.
    void forgetRows()
    {
        rows.clear();
        order.clear();
        next = 0;
        lastNode = nullptr;
        last = nullptr;
    }
};

const QList<KXMainBrowserOutlineViewController::Column>& KXMainBrowserOutlineViewController::layoutColumns()
{
    // Holds identifier, title, width and whether the cell is edited in place. The position in this
    // list is the model's column number, on which the column kinds, the sort handler and the
    // initial widths rely, so a new column needs no other numbering.
    static const QList<Column> columns{
        {kPosterColumn, QStringLiteral("Poster"), 48, false},
        {kNameColumn, QStringLiteral("Name"), 180, false},
        {QStringLiteral("caption"), QStringLiteral("Version"), 90, true},
        {kLabelColumn, QStringLiteral("Label"), 90, true},
        {kCommentColumn, QStringLiteral("Comment"), 220, true},
        {QStringLiteral("videoClip.scene"), QStringLiteral("Scene"), 60, true},
        {QStringLiteral("videoClip.take"), QStringLiteral("Take"), 50, true},
        {kDurationColumn, QStringLiteral("Duration"), 80, false},
        {kFileSizeColumn, QStringLiteral("Size"), 80, false},
        {kPlayStatusColumn, QStringLiteral("Play"), 40, false},
        {kColorSpaceColumn, QStringLiteral("Color Space"), 120, false},
        {kFlipColumn, QStringLiteral("Flip"), 110, false},
        {kAnamorphicColumn, QStringLiteral("Anamorphic"), 90, false},
    };
    return columns;
}

KXMainBrowserOutlineViewController::KXMainBrowserOutlineViewController() : KXMainBrowserOutlineViewController(Services{}) {}

KXMainBrowserOutlineViewController::KXMainBrowserOutlineViewController(Services services)
    : mServices(std::move(services)), mRowHeights(std::make_unique<RowHeights>())
{
    // A service left empty is replaced by the shared one, so a caller can pass just those it wants
    // to differ. The selection comes first because the default library actions are built on it.
    if (!mServices.selection)
        mServices.selection = KXSelectionController::sharedController();
    if (!mServices.stacks)
        mServices.stacks = &KXVersionStacksController::sharedController();
    if (!mServices.libraryActions)
        mServices.libraryActions = std::make_shared<KXLibraryActionsController>(mServices.selection);
    if (!mServices.addOperation)
        mServices.addOperation = [](const std::shared_ptr<KPOperation>& operation) {
            KXOperationManager::sharedManager().mainOperationQueue().addOperation(operation);
        };
    if (!mServices.dragVersions)
        mServices.dragVersions = [](const QList<KXVersionRef>& versions, quint32 mask, const KXMediaBinInfoRef& bin) {
            QList<KXVideoVersionRef> videoVersions;
            // The drag helper takes video versions, so versions of another kind are left out of
            // the drop.
            for (const KXVersionRef& version : versions) {
                if (auto video = std::dynamic_pointer_cast<KXVideoVersion>(version))
                    videoVersions.append(video);
            }
            return KXDragHelper::dragVideoVersions(videoVersions, mask, bin);
        };
    // A new current version moves the frame but changes no row, so the remembered row is dropped
    // and the table repainted, without a new layout.
    mCurrentVersionObservation =
        kpObserve(mServices.selection.get(), KXSelectionControllerCurrentVersion, 0, [this](auto&&...) {
            if (mOutlineView) {
                mOutlineView->invalidateActiveRow();
                mOutlineView->viewport()->update();
            }
        });
    // Asked for last, once the services are filled in, since awakeFromNib() reads the stacks
    // controller and the selection from them.
    view();
}

KXMainBrowserOutlineViewController::~KXMainBrowserOutlineViewController()
{
    *mAlive = false;
    // Observers go first: their callbacks hold this controller or the model as plain pointers and
    // must not run while the rest is taken down.
    mNotifications.clear();
    mTreeSelectionObservation.reset();
    mLabelValuesObservation.reset();
    mCurrentVersionObservation.reset();
    mHeaderMenuController.reset();
    mOutlineColumnController.reset();
    mPlaceholder.reset();
    // The view goes before the model it shows, and asks this controller nothing more.
    if (mOutlineView) {
        // The providers are cleared before the model, because taking the model away makes the view
        // reset itself, and it may ask for heights or the active row while doing so.
        mOutlineView->setRowHeightProvider(nullptr);
        mOutlineView->setActiveRowProvider(nullptr);
        mOutlineView->setModel(nullptr);
    }
}

KXMainBrowserOutlineView* KXMainBrowserOutlineViewController::outlineView() const
{
    return mOutlineView;
}

void KXMainBrowserOutlineViewController::setOutlineView(KXMainBrowserOutlineView* view)
{
    mOutlineView = view;
}

QMenu* KXMainBrowserOutlineViewController::tableMenu() const
{
    return mTableMenu;
}

KPTreeModel* KXMainBrowserOutlineViewController::treeModel() const
{
    return mModel.get();
}

void KXMainBrowserOutlineViewController::setToolbarViewController(KXMainBrowserToolbarViewController* toolbar)
{
    // The toolbar and the header menu controller may arrive in either order. The toolbar is kept
    // here, and setupTableHeaderMenuController() calls this again with the kept one, so the button
    // is connected once both exist.
    mToolbar = toolbar;
    if (mToolbar && mToolbar->tableHeaderMenuButton() && mHeaderMenuController)
        mToolbar->tableHeaderMenuButton()->setReferencedTableHeaderMenuController(mHeaderMenuController);
}

void KXMainBrowserOutlineViewController::awakeFromNib()
{
    // Runs its set-up once, because a second model or a second set of connections would answer
    // every signal twice. A call without a view returns before the flag is set, so a later call
    // can still do the work.
    if (mDidAwakeFromNib || !mOutlineView)
        return;
    mDidAwakeFromNib = true;
    KUViewController::awakeFromNib();
    // The callback empties the height cache whenever the model drops its rows, so neither cache
    // keeps an entry for a node that may have been freed.
    mModel = std::make_unique<KXClipTableModel>(*this, *mServices.stacks->outlineViewTreeController(),
                                                [this] { mRowHeights->forgetRows(); });
    mOutlineView->setItemDelegate(new KXClipTableDelegate(*this, mOutlineView));
    // Columns are bound at once: each reads "version.<identifier>" of its row.
    mOutlineView->setModel(mModel.get());
    // Comes after setModel(), because the header has no sections to size until the view has a
    // model.
    for (int column = 0; column < layoutColumns().size(); ++column)
        mOutlineView->setColumnWidth(column, layoutColumns()[column].width);
    mOutlineView->setActiveRowProvider([this] { return rowIndexOfActiveObject(); });
    // The view lays out the rows from the kept heights.
    mOutlineView->setRowHeightProvider([this](const QModelIndex& index) { return heightOfRowByItem(nodeForIndex(index)); });
    mOutlineView->setUniformRowHeights(false);
    // Keeps the view from sorting through the model. In Qt this call also turns off clickable
    // sections and the sort indicator, so the two calls that turn them on again have to follow it.
    mOutlineView->setSortingEnabled(false);
    mOutlineView->header()->setSectionsClickable(true);
    mOutlineView->header()->setSortIndicatorShown(true);
    QObject::connect(mOutlineView->header(), &QHeaderView::sortIndicatorChanged, mOutlineView,
                     [this](int section, Qt::SortOrder order) {
                         // The header reports section -1 when the indicator is taken away; the
                         // sort order is then left as it was.
                         if (section < 0 || section >= layoutColumns().size())
                             return;
                         // The sort is done by the tree controller and not by the model: a click
                         // on Version sorts by "version.caption", and the rows come back through
                         // the model's layout change.
                         mServices.stacks->outlineViewTreeController()->setSortDescriptors({KPSortDescriptor(
                             kClipTableVersionPrefix + layoutColumns()[section].identifier, order == Qt::AscendingOrder)});
                     });
    setupTableViewMenu();
    setupTableHeaderMenuController();
    configureTableView();
    mPlaceholder = std::make_unique<KXEmptyViewPlaceholderController>(
        mOutlineView.data(), std::static_pointer_cast<KPObject>(mServices.selection), KXSelectionControllerCurrentFolder,
        noVersionPlaceholderImage(), QStringLiteral("Offload"), QStringLiteral("offload:"));
    registerForNotifications();
    QHeaderView* header = mOutlineView->header();
    header->setFixedHeight(kHeaderHeight);
    // The rows selected and the tree controller's selection, which the stacks controller keeps
    // equal to the library selection, follow each other both ways.
    QObject::connect(mOutlineView->selectionModel(), &QItemSelectionModel::selectionChanged, mOutlineView,
                     [this] { pushSelectionToTreeController(); });
    // A reset drops the view's selection and a rearrangement may move it, so in both cases it is
    // taken again from the tree controller.
    QObject::connect(mModel.get(), &QAbstractItemModel::modelReset, mOutlineView,
                     [this] { syncSelectionFromTreeController(); });
    QObject::connect(mModel.get(), &QAbstractItemModel::layoutChanged, mOutlineView,
                     [this] { syncSelectionFromTreeController(); });
    // The initial option runs the callback at once, so the table starts with the selection the
    // library already has.
    mTreeSelectionObservation =
        kpObserve(mServices.stacks->outlineViewTreeController().get(), QStringLiteral("selectionIndexPaths"),
                  KPKeyValueObservingOptionInitial, [this](auto&&...) { syncSelectionFromTreeController(); });
}

// Carries the view's selected rows to the tree controller as index paths. Setting them notifies
// the observer of the same key, which calls syncSelectionFromTreeController(); the flag makes that
// call return at once.
void KXMainBrowserOutlineViewController::pushSelectionToTreeController()
{
    if (mSyncingSelection || !mOutlineView || !mModel)
        return;
    mSyncingSelection = true;
    QList<KPIndexPath> paths;
    for (const QModelIndex& index : mOutlineView->selectionModel()->selectedRows())
        if (const KPTreeNode* node = nodeForIndex(index))
            paths.append(node->indexPath());
    mServices.stacks->outlineViewTreeController()->setSelectionIndexPaths(paths);
    mSyncingSelection = false;
}

// The opposite direction: index paths become nodes, then model indexes. A path with no row in the
// model is skipped and does not break the rest of the selection.
void KXMainBrowserOutlineViewController::syncSelectionFromTreeController()
{
    if (mSyncingSelection || !mOutlineView || !mModel)
        return;
    mSyncingSelection = true;
    const std::shared_ptr<KPTreeController>& tree = mServices.stacks->outlineViewTreeController();
    QItemSelection selection;
    for (const KPIndexPath& path : tree->selectionIndexPaths()) {
        const QModelIndex index = mModel->indexForNode(tree->nodeAtIndexPath(path));
        if (index.isValid())
            selection.select(index, index.siblingAtColumn(mModel->columnCount() - 1));
    }
    // Replaces the selection in one step, with the flag still set; otherwise the view's change
    // signal would write the rows straight back, without any path that had been skipped.
    mOutlineView->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    mSyncingSelection = false;
}

void KXMainBrowserOutlineViewController::setupTableViewMenu()
{
    mTableMenu = new QMenu(mOutlineView);
    QObject::connect(mTableMenu->addAction(QStringLiteral("Reveal in Project Tree")), &QAction::triggered, mTableMenu,
                     [this] { revealInProjectTree(); });
    QObject::connect(mTableMenu->addAction(QStringLiteral("Duplicate")), &QAction::triggered, mTableMenu,
                     [this] { duplicate(); });
    mOutlineView->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(mOutlineView, &QWidget::customContextMenuRequested, mTableMenu, [this](const QPoint& point) {
        // Remembered now because popup() returns at once and the actions run later, when the
        // pointer may be elsewhere. A click beside the rows stores null, and both actions then do
        // nothing.
        mClickedVersion = versionForIndex(mOutlineView->indexAt(point));
        mTableMenu->popup(mOutlineView->viewport()->mapToGlobal(point));
    });
}

void KXMainBrowserOutlineViewController::setupTableHeaderMenuController()
{
    mOutlineColumnController = std::make_unique<KXOutlineColumnController>(mOutlineView);
    mHeaderMenuController = std::make_shared<KXTableHeaderMenuController>(
        mOutlineView.data(), hideableColumnIdentifiers(), tableHeaderMenuAutosaveName(*this), true,
        static_cast<KXTableHeaderMenuControllerDelegate*>(this));
    setToolbarViewController(mToolbar);
}

void KXMainBrowserOutlineViewController::configureTableView()
{
    QObject::connect(mOutlineView, &QAbstractItemView::doubleClicked, mOutlineView, [this](const QModelIndex& index) {
        // Looked up at the double click and not at set-up, so building this controller does not
        // bring the shared browser controller into being.
        KXMainBrowserViewController* browser =
            mServices.browser ? mServices.browser : &KXMainBrowserViewController::sharedController();
        browser->showPlayerFromTable(mOutlineView, index);
    });
    // A double click is left out of the edit triggers because it opens the player; editing starts
    // with the edit key or a click on a selected cell.
    mOutlineView->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    mOutlineView->setDragEnabled(true);
    mOutlineView->setAcceptDrops(true);
    mOutlineView->setDropIndicatorShown(true);
    mOutlineView->setDragDropMode(QAbstractItemView::DragDrop);
    // A vertical drag selects rows, so drags begin only from a sideways motion.
    mOutlineView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    mOutlineView->setSelectionBehavior(QAbstractItemView::SelectRows);
    QObject::connect(mOutlineView, &QTreeView::expanded, mOutlineView,
                     [this](const QModelIndex& index) { outlineViewItemDidExpand(index); });
    QObject::connect(mOutlineView, &QTreeView::collapsed, mOutlineView,
                     [this](const QModelIndex& index) { outlineViewItemDidCollapse(index); });
}

void KXMainBrowserOutlineViewController::registerForNotifications()
{
    mNotifications.emplace_back(KXLabelsDidChangeNotification, nullptr, [this](const KPNotification&) {
        if (mOutlineView)
            mOutlineView->viewport()->update();
    });
    // The label column shows the label names.
    auto* model = static_cast<KXClipTableModel*>(mModel.get());
    // The callback holds the model as a plain pointer. The destructor resets this observation
    // before the model is destroyed, and that order has to stay.
    mLabelValuesObservation = kpObserve(&KXLabelController::sharedController(), QStringLiteral("labelValues"), 0,
                                        [model](auto&&...) { model->invalidateRows(); });
    // Cells read more than their rows' own objects (a resource's size): any change of the
    // library announced (or saved) has every row read again when next shown, and the row
    // heights the view keeps checked (a comment changed in an edit panel).
    if (KDManagedObjectContext* context = mServices.selection->mainContext())
        for (const QString& name :
             {KPManagedObjectContextObjectsDidChangeNotification, KPManagedObjectContextDidSaveNotification})
            mNotifications.emplace_back(name, static_cast<const void*>(static_cast<KPManagedObjectContext*>(context)),
                                        [this, model](const KPNotification&) {
                                            // Cells go stale by generation, heights by stamps: the
                                            // first call merely marks the cells, while the second
                                            // looks for changed comments and lays out again if
                                            // some height differs.
                                            model->invalidateRows();
                                            followRowHeights();
                                        });
    mNotifications.emplace_back(
        KXVersionStacksControllerDidFoldStackNotification, nullptr,
        [this](const KPNotification& notification) { stacksControllerDidFoldStack(notification, true); });
    mNotifications.emplace_back(
        KXVersionStacksControllerDidUnfoldStackNotification, nullptr,
        [this](const KPNotification& notification) { stacksControllerDidFoldStack(notification, false); });
}

QStringList KXMainBrowserOutlineViewController::hideableColumnIdentifiers() const
{
    QStringList identifiers =
        KXTableExtensions::tableColumnIdentifiersSortedByColumnTitle(mOutlineView).value_or(QStringList());
    // Poster and name cannot be hidden, so the table keeps something that identifies a clip and a
    // column to carry the tree.
    identifiers.removeAll(kPosterColumn);
    identifiers.removeAll(kNameColumn);
    return identifiers;
}

void KXMainBrowserOutlineViewController::showTableHeaderMenuFromView(QWidget* view)
{
    if (mHeaderMenuController)
        mHeaderMenuController->showMenuForView(view);
}

void KXMainBrowserOutlineViewController::updateOutlineTableColumnToFirstColumn()
{
    if (!mOutlineView)
        return;
    // The tree's indentation and disclosure belong to one column, which has to be visible or
    // stacks could not be opened. This moves them to the first shown column, and does nothing if
    // they are there already or if no column is shown.
    KPTableColumns& columns = KPTableColumns::of(mOutlineView);
    QList<KPTableColumn*> shown;
    for (KPTableColumn* column : columns.tableColumns())
        if (!column->isHidden())
            shown.append(column);
    if (!shown.isEmpty() && columns.outlineTableColumn() != shown.first())
        columns.setOutlineTableColumn(shown.first());
}

void KXMainBrowserOutlineViewController::tableHeaderMenuControllerDidChangeTableColumn(KXTableHeaderMenuController&,
                                                                                       KPTableColumn* column, bool isHidden,
                                                                                       qint64 oldColumnIndex, qint64)
{
    // Hiding a column further along cannot take the tree column away, so only the first position
    // calls for a new choice.
    if (isHidden && oldColumnIndex == 0)
        updateOutlineTableColumnToFirstColumn();
    // Row heights depend on whether the comments show.
    if (column && column->identifier() == kCommentColumn)
        invalidateRowHeights();
}

void KXMainBrowserOutlineViewController::tableHeaderMenuControllerLayoutDidChange(KXTableHeaderMenuController&)
{
    updateOutlineTableColumnToFirstColumn();
    invalidateRowHeights();
}

KPTreeNode* KXMainBrowserOutlineViewController::nodeForIndex(const QModelIndex& index) const
{
    // An index of another model (a test's, set on the view) names none of the table's nodes.
    return index.isValid() && mModel && index.model() == mModel.get() ? mModel->nodeForIndex(index) : nullptr;
}

KXVersionRef KXMainBrowserOutlineViewController::versionForIndex(const QModelIndex& index) const
{
    return kxClipTableVersion(nodeForIndex(index));
}

int KXMainBrowserOutlineViewController::rowIndexOfActiveObject() const
{
    // Counts display rows down the tree, which has two levels here: a parent, then its children
    // when expanded. With a first stack expanded over two children and a second one collapsed, the
    // parents are rows 0 and 3 and the first stack's second child is row 2. A child of the second
    // stack gives -1, as it is in no visible row.
    const KXVersionRef current = mServices.selection->currentVersion();
    if (!current || !mModel || !mOutlineView)
        return -1;
    int row = 0;
    const KPTreeNode* root = mServices.stacks->outlineViewTreeController()->arrangedRoot();
    if (!root)
        return -1;
    for (const auto& node : root->childNodes()) {
        const bool expanded = mOutlineView->isExpanded(mModel->indexForNode(node.get()));
        if (kxClipTableVersion(node.get()) == current)
            return row;
        ++row;
        for (const auto& child : node->childNodes()) {
            if (kxClipTableVersion(child.get()) == current)
                return expanded ? row : -1;
            if (expanded)
                ++row;
        }
    }
    return -1;
}

QFont KXMainBrowserOutlineViewController::commentFont()
{
    // The pixel size replaces the 12 asked of systemFont(), so kCommentFontPixelSize alone decides
    // how tall comments are measured.
    QFont font = KPFonts::systemFont(12);
    font.setPixelSize(int(kCommentFontPixelSize));
    return font;
}

bool KXMainBrowserOutlineViewController::isCommentColumnShown() const
{
    // Three states: -1 not known, 0 hidden, 1 shown. Finding the column for each cell of a layout
    // would be slow, so the answer is kept until the main thread's next turn. Without a view the
    // answer is false and is not kept.
    if (mCommentShown < 0) {
        if (!mOutlineView)
            return false;
        KPTableColumn* column = KPTableColumns::of(mOutlineView).tableColumnWithIdentifier(kCommentColumn);
        mCommentShown = column && !column->isHidden() ? 1 : 0;
        scheduleMeasureReset();
    }
    return mCommentShown == 1;
}

void KXMainBrowserOutlineViewController::scheduleMeasureReset() const
{
    // At most one reset is pending, however many questions come in during the turn.
    if (mMeasureResetScheduled)
        return;
    mMeasureResetScheduled = true;
    // The block may run after the controller has gone. The weak pointer expires with mAlive, a
    // member, so the block returns before it touches this.
    std::weak_ptr<bool> alive = mAlive;
    KPMainThread::perform([this, alive] {
        if (!alive.lock())
            return;
        mMeasureResetScheduled = false;
        mCommentShown = -1;
    });
}

void KXMainBrowserOutlineViewController::invalidateRowHeights()
{
    // Drops the heights by node and the column's state, then lays out at once, which measures
    // again. Heights by comment text stay, because neither the font nor the layout width changes.
    mRowHeights->forgetRows();
    mCommentShown = -1;
    if (mOutlineView)
        mOutlineView->doItemsLayout();
}

void KXMainBrowserOutlineViewController::followRowHeights()
{
    if (!mOutlineView || !isCommentColumnShown())
        return;
    // Only rows whose objects changed are measured again; their own stamps are read only when
    // any object changed.
    bool changed = false;
    // heightOfRowByItem() looks the node up again through rowOf(), but as the node is in the table
    // already nothing is inserted, so changing the entry inside this loop does not disturb the
    // iteration.
    for (auto& [node, row] : mRowHeights->rows) {
        if (row.height < 0 || row.sources.isCurrent())
            continue;
        const int before = row.height;
        // The measuring stands to the left of the || on purpose: the other way round it would be
        // skipped after the first difference, and later rows would not be brought up to date here.
        changed = heightOfRowByItem(node) != before || changed;
    }
    // A change that leaves the heights as they were, such as a new label, costs no layout.
    if (changed)
        mOutlineView->doItemsLayout();
}

int KXMainBrowserOutlineViewController::heightOfRowByItem(const KPTreeNode* node) const
{
    // The view asks every column of every row: the column's state is read once a turn.
    if (!node || !(mCommentShown < 0 ? isCommentColumnShown() : mCommentShown == 1))
        return kMinimumRowHeight;
    // A view asks every column of a row in a row, and its rows in order.
    RowHeights::Row* row = mRowHeights->rowOf(node);
    if (row->height < 0 || !row->sources.isCurrent()) {
        const KXVersionRef version = kxClipTableVersion(node);
        const KXResourceOwnerRef owner = version ? version->owner() : nullptr;
        // A node without a version, or a version without an owner, has no comment and gets the
        // least height.
        row->height = owner ? commentHeight(owner->comment()) : kMinimumRowHeight;
        // Taken after the comment was read, because reading may fire a fault and move the very
        // stamps that are to be kept.
        row->sources.takeVersion(version);
    }
    return row->height;
}

int KXMainBrowserOutlineViewController::commentHeight(const QString& comment) const
{
    if (comment.isEmpty())
        return kMinimumRowHeight;
    // Keyed by the text itself, so versions of one clip, which share its comment, are measured
    // once between them.
    QHash<QString, int>& measured = mRowHeights->byComment;
    if (const auto found = measured.constFind(comment); found != measured.constEnd())
        return *found;
    const QFontMetricsF metrics(commentFont());
    // The rectangle has the fixed comment width and a height no comment reaches, so the text wraps
    // at the width and the result's height is what it needs. The column's actual width plays no
    // part.
    const QRectF bounds =
        metrics.boundingRect(QRectF(0, 0, kCommentLayoutWidth, 1e6), Qt::AlignLeft | Qt::TextWordWrap, comment);
    // Rounded up so that the last line is not cut: a text 51.2 high takes 52, or the least row
    // height if that is more.
    const int height = std::max(kMinimumRowHeight, int(std::ceil(bounds.height())));
    // Emptied as a whole at the limit, which bounds the memory without tracking which texts are in
    // use; the worst cost is measuring some texts again.
    if (measured.size() >= RowHeights::kMeasuredComments)
        measured.clear();
    measured.insert(comment, height);
    return height;
}

KXMainBrowserOutlineViewController::PopUpCellState
KXMainBrowserOutlineViewController::popUpCellState(const QString& identifier, const KPTreeNode* node) const
{
    PopUpCellState state;
    const KXVersionRef version = kxClipTableVersion(node);
    // For a row that is not a clip the default state goes back, without the enabled mark and the
    // triangle set below.
    if (!version || !std::dynamic_pointer_cast<KXVideoClip>(version->owner()))
        return state;
    state.enabled = true;
    state.showsTriangle = true;
    const QVariant value = kxClipTableValue(version, identifier);
    // A value not set counts as 0 and shows the first name. An index past the end of the names
    // gives an empty title and no out-of-range access.
    state.selectedIndex = value.isValid() && !value.isNull() ? int(value.toULongLong()) : 0;
    const QStringList names = kxPopUpNames(identifier);
    state.title = state.selectedIndex >= 0 && state.selectedIndex < names.size() ? names[state.selectedIndex] : QString();
    return state;
}

// Writes one pop-up value in a transaction of its own. Other columns, missing nodes, versions that
// are not video versions and versions without a library context are left untouched.
void KXMainBrowserOutlineViewController::setObjectValue(const QVariant& value, const QString& identifier,
                                                        const KPTreeNode* node)
{
    if (!kxIsPopUpColumn(identifier) || !node)
        return;
    const auto version = std::dynamic_pointer_cast<KXVideoVersion>(kxClipTableVersion(node));
    if (!version)
        return;
    auto* context = dynamic_cast<KDManagedObjectContext*>(version->managedObjectContext());
    if (!context)
        return;
    const auto transaction = context->beginTransactionWithName(QString());
    try {
        // Caught inside the transaction so that endTransaction() runs after a failed write too;
        // leaving by an exception would keep the transaction open.
        kpSetValueForKeyPath(kpObjectValue(version), value.toULongLong(), identifier);
    } catch (const std::exception& error) {
        KU_LOG_ERROR(QStringLiteral("xandorack"), QString::fromUtf8(error.what()));
    }
    context->endTransaction(transaction);
    // Cuts the first 10 characters, the length of "videoClip.", so listeners get the key as the
    // clip knows it. A new pop-up column must therefore have an identifier with that prefix.
    const QString keyPath = identifier.mid(QStringLiteral("videoClip.").size());
    KPNotificationCenter::defaultCenter().post(KXGeneralClipInfoDidChangeNotification, version->videoClip().get(),
                                               {{QStringLiteral("keyPath"), keyPath}});
}

void KXMainBrowserOutlineViewController::outlineViewItemDidExpand(const QModelIndex& index)
{
    // Set while stacksControllerDidFoldStack() itself expands or collapses the row: the stack has
    // changed already, and passing the change back would fold or unfold it a second time.
    if (mFollowingStacks)
        return;
    const KXVersionsOwnerStackRef stack = mServices.stacks->stackForVersion(versionForIndex(index));
    if (!stack) {
        KU_LOG_DEBUG(QStringLiteral("xandorack"),
                     QStringLiteral("Trying to expand a stack that does not exist. Crossing fingeres and ignoring..."));
        return;
    }
    mServices.stacks->unfoldStack(stack);
    // The rows below have moved, and a current version inside this stack now has a row of its own.
    mOutlineView->invalidateActiveRow();
}

void KXMainBrowserOutlineViewController::outlineViewItemDidCollapse(const QModelIndex& index)
{
    if (mFollowingStacks)
        return;
    const KXVersionsOwnerStackRef stack = mServices.stacks->stackForVersion(versionForIndex(index));
    if (!stack) {
        KU_LOG_DEBUG(QStringLiteral("xandorack"),
                     QStringLiteral("Trying to collapse a stack that does not exist. Crossing fingeres and ignoring..."));
        return;
    }
    mServices.stacks->foldStack(stack);
    // A current version inside the collapsed stack no longer has a row, so the remembered one must
    // be asked for again.
    mOutlineView->invalidateActiveRow();
}

void KXMainBrowserOutlineViewController::stacksControllerDidFoldStack(const KPNotification& notification, bool folded)
{
    if (!mOutlineView || !mModel || !notification.object)
        return;
    // The notification's object is the stack itself.
    KXVersionsStackRef found;
    // Finds the stack by address. Each candidate is cast to the base class before it becomes a
    // void pointer, because the same object can have a different address as its derived type, and
    // the comparison would then miss it.
    for (const KXVersionsOwnerStackRef& candidate :
         mServices.stacks->versionStacks().value_or(QList<KXVersionsOwnerStackRef>()))
        if (static_cast<const void*>(static_cast<KXVersionsStack*>(candidate.get())) == notification.object) {
            found = candidate;
            break;
        }
    KPTreeNode* parent = found ? mServices.stacks->parentVersionOutlineViewRepresentationForVersionStack(found) : nullptr;
    if (!parent)
        return;
    const QModelIndex index = mModel->indexForNode(parent);
    // Covers the expand or collapse call alone: the view signals at once, and the two handlers
    // return early while this is set.
    mFollowingStacks = true;
    if (folded)
        mOutlineView->collapse(index);
    else
        mOutlineView->expand(index);
    mFollowingStacks = false;
    // Done here because those handlers, which normally do it, have just returned early.
    mOutlineView->invalidateActiveRow();
}

void KXMainBrowserOutlineViewController::revealInProjectTree()
{
    if (!mClickedVersion)
        return;
    // An optional hook, called first so that the library tab is in front when the version is
    // revealed in its tree.
    if (mServices.selectLibraryTab)
        mServices.selectLibraryTab();
    mServices.libraryActions->revealVersionInProjectTree(mClickedVersion);
}

void KXMainBrowserOutlineViewController::duplicate()
{
    if (!mClickedVersion)
        return;
    const QList<KXVideoVersionRef> selected =
        mServices.selection->selectedVideoVersions().value_or(QList<KXVideoVersionRef>());
    // Follows the usual rule for context menus: a click on one of three selected versions
    // duplicates the three, a click on an unselected one duplicates that one and leaves the
    // selection out of it.
    const bool inSelection = std::any_of(selected.begin(), selected.end(),
                                         [&](const KXVideoVersionRef& version) { return version == mClickedVersion; });
    if (inSelection)
        mServices.libraryActions->submitVideoVersionDuplicateOperations(
            mServices.selection->selectedVersions().value_or(QList<KXVersionRef>()));
    else
        mServices.libraryActions->submitVideoVersionDuplicateOperations({mClickedVersion});
}

QMimeData* KXMainBrowserOutlineViewController::writeItems(const QList<KPTreeNode*>& items)
{
    QList<KXVersionRef> versions;
    QList<KXVideoVersionRef> videoVersions;
    for (KPTreeNode* node : items) {
        if (const KXVersionRef version = kxClipTableVersion(node)) {
            versions.append(version);
            if (auto video = std::dynamic_pointer_cast<KXVideoVersion>(version))
                videoVersions.append(video);
        }
    }
    // A null result tells the view that there is nothing to drag, and no drag begins.
    if (versions.isEmpty())
        return nullptr;
    // Dragging selects what is dragged.
    if (mServices.selection->selectedVideoVersions().value_or(QList<KXVideoVersionRef>()) != videoVersions)
        mServices.selection->setSelectedVideoVersions(videoVersions);
    // The context stays locked while the objects are written, so the versions and their grades are
    // read in one consistent state. The first version's context stands for the whole drag.
    auto* context = dynamic_cast<KDManagedObjectContext*>(versions.first()->managedObjectContext());
    if (context)
        context->lock();
    // A pasteboard of its own keeps the drag from overwriting what the user has copied.
    const std::shared_ptr<KPPasteboard> pasteboard = KPPasteboard::pasteboardWithUniqueName();
    QList<KPManagedObjectRef> objects(versions.begin(), versions.end());
    KXDragNDrop::writeManagedObjects(objects, KXVersionsDragType, *pasteboard);
    QList<KPManagedObjectRef> grades;
    for (const KXVideoVersionRef& version : videoVersions)
        if (const KXGradeRef grade = version->grade())
            grades.append(grade);
    // Grades travel beside the versions, so one drag serves two ends: the versions go between rows
    // or to a folder, and the grade of a single dragged version can be dropped onto another
    // version.
    if (!grades.isEmpty())
        KXDragNDrop::writeManagedObjects(grades, KXGradesDragType, *pasteboard);
    if (context)
        context->unlock();
    return pasteboard->makeMimeData();
}

namespace {
// The failed mark separates a drag that carries objects which cannot be found from one that simply
// carries none; both would otherwise look like empty lists.
struct KXClipTableDragged
{
    QList<KXGradeRef> grades;
    QList<KXVersionRef> versions;
    bool failed = false;
};

// The grades and versions of a drag, read under the main context's lock; an object that no
// longer exists fails the whole read.
KXClipTableDragged kxDraggedObjects(KDManagedObjectContext* context, const QMimeData* data)
{
    KXClipTableDragged dragged;
    if (!context || !data)
        return dragged;
    context->lock();
    KPError error;
    const auto grades = KXDragNDrop::resolveManagedObjectsForType(context, KXGradesDragType, data, &error);
    // A missing result counts as a failure only when the drag has the format: a drag of ungraded
    // versions carries no grade data and must still pass.
    const bool gradesFailed = !grades && data->hasFormat(KPPasteboard::mimeTypeForType(KXGradesDragType));
    const auto versions = KXDragNDrop::resolveManagedObjectsForType(context, KXVersionsDragType, data, &error);
    const bool versionsFailed = !versions && data->hasFormat(KPPasteboard::mimeTypeForType(KXVersionsDragType));
    context->unlock();
    dragged.failed = gradesFailed || versionsFailed;
    // Objects of another class than the type promises are left out and do not fail the drag.
    for (const KPManagedObjectRef& object : grades.value_or(QList<KPManagedObjectRef>()))
        if (auto grade = std::dynamic_pointer_cast<KXGrade>(object))
            dragged.grades.append(grade);
    for (const KPManagedObjectRef& object : versions.value_or(QList<KPManagedObjectRef>()))
        if (auto version = std::dynamic_pointer_cast<KXVersion>(object))
            dragged.versions.append(version);
    return dragged;
}

KXVideoVersionRef kxNodeVideoVersion(const KPTreeNode* node)
{
    return std::dynamic_pointer_cast<KXVideoVersion>(kxClipTableVersion(node));
}
} // namespace

KXMainBrowserOutlineViewController::DropProposal
KXMainBrowserOutlineViewController::validateDrop(const QMimeData* data, KPTreeNode* item, int childIndex, bool optionKey)
{
    // Answers while the pointer moves and changes nothing. With the option key it is about placing
    // versions, without it about applying one grade to the item under the pointer; whatever fits
    // neither is refused.
    const KXClipTableDragged dragged = kxDraggedObjects(mServices.selection->mainContext(), data);
    DropProposal refused;
    if (dragged.failed) {
        refused.operation = KXDragOperationNone::push();
        return refused;
    }
    if (optionKey) {
        const KXFolderRef folder = mServices.selection->currentFolder();
        // The proposed place is one past the given row: 3 becomes 4, and the -1 of a drop onto an
        // item becomes 0.
        if (!dragged.versions.isEmpty() && folder && folder->folderType().value_or(0) == kClipTableBinFolderType)
            return {KXDragOperationCopy::push(), item, childIndex + 1};
        refused.operation = KXDragOperationNone::push();
        return refused;
    }
    // A grade needs one clear source and one clear target: exactly one grade in the drag, and a
    // drop onto an item, not between rows.
    if (dragged.grades.size() != 1 || !item || childIndex != -1) {
        refused.operation = KXDragOperationNone::push();
        return refused;
    }
    const KXGradeRef grade = dragged.grades.first();
    const QList<KPTreeNode*> selectedNodes = mServices.stacks->outlineViewTreeController()->selectedNodes();
    bool allowed = false;
    if (selectedNodes.contains(item)) {
        // Dropping on a selected row aims at the whole selection, as gradeTargets() does on the
        // drop itself, so one selected row that cannot take the grade refuses it for the rest.
        allowed = std::all_of(selectedNodes.begin(), selectedNodes.end(), [&](const KPTreeNode* node) {
            const KXVideoVersionRef version = kxNodeVideoVersion(node);
            return version && KXGradeFactory::canApplyGrade(grade, version);
        });
    } else {
        const KXVideoVersionRef version = kxNodeVideoVersion(item);
        allowed = version && KXGradeFactory::canApplyGrade(grade, version);
    }
    if (!allowed) {
        refused.operation = KXDragOperationNone::push();
        return refused;
    }
    return {KXDragOperationMoveGrade::push(), item, -1};
}

bool KXMainBrowserOutlineViewController::acceptDrop(const QMimeData* data, KPTreeNode* item, int childIndex,
                                                    quint32 sourceOperationMask)
{
    // The objects are resolved again and not kept from validateDrop(), since some may have been
    // deleted while the drag was under way.
    const KXClipTableDragged dragged = kxDraggedObjects(mServices.selection->mainContext(), data);
    if (dragged.failed)
        return false;
    // The place decides between the two uses of a drag: between rows the versions go to the
    // current folder's bin, onto a row (-1) the grade is applied. Without a current folder the bin
    // is passed as null.
    if (childIndex != -1 && !dragged.versions.isEmpty()) {
        const KXFolderRef folder = mServices.selection->currentFolder();
        return mServices.dragVersions(dragged.versions, sourceOperationMask, folder ? folder->mediaBinInfo() : nullptr);
    }
    if (childIndex == -1 && !dragged.grades.isEmpty())
        return acceptGradeDrop(dragged.grades.first(), item);
    return false;
}

QList<KXVideoVersionRef> KXMainBrowserOutlineViewController::gradeTargets(const KXVideoVersionRef& target) const
{
    const QList<KXVideoVersionRef> selected =
        mServices.selection->selectedVideoVersions().value_or(QList<KXVideoVersionRef>());
    // A target inside the selection stands for the whole selection, a target outside it for itself
    // alone. validateDrop() follows the same rule, so the two have to change together.
    return selected.contains(target) ? selected : QList<KXVideoVersionRef>{target};
}

bool KXMainBrowserOutlineViewController::acceptGradeDrop(const KXGradeRef& grade, KPTreeNode* item)
{
    const KXVideoVersionRef target = kxNodeVideoVersion(item);
    KDManagedObjectContext* context = mServices.selection->mainContext();
    if (!target || !grade || !context)
        return false;
    const QList<KXVideoVersionRef> targets = gradeTargets(target);
    // One transaction spans the copies for all targets, so the drop is recorded as a single
    // change.
    const auto transaction = context->beginTransactionWithName(QString());
    const std::shared_ptr<KXGradeFactory> factory = KXGradeFactory::sharedFactory();
    for (const KXVideoVersionRef& version : targets)
        factory->duplicateGradeOntoVideoVersion(grade, version);
    context->endTransaction(transaction);
    // Collected after the transaction has ended, so the thumbnail operation is queued when the new
    // grades are in place. It is given object IDs and not the objects, which suits work done later
    // on a queue.
    KXObjectIDList ids;
    for (const KXVideoVersionRef& version : targets)
        ids.append(version->objectID());
    mServices.addOperation(std::make_shared<KXCreateThumbnailsOperation>(KXFilterFactory::sharedFactory(), ids));
    return true;
}

QImage KXMainBrowserOutlineViewController::noVersionPlaceholderImage()
{
    QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it is cleared before the outline is drawn over it.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(150, 150, 150), 3));
    painter.drawRoundedRect(QRectF(8, 14, 48, 36), 4, 4);
    painter.drawLine(QPointF(20, 14), QPointF(20, 24));
    painter.drawLine(QPointF(28, 14), QPointF(28, 24));
    return image;
}
