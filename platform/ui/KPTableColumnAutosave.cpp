/*
 * Hangs one helper object on each view that needs one and keeps its column layout in step with the
 * user defaults. The namespace functions find or create that helper and set its two public fields.
 * From then on the header's signals drive saving through write(), while setting a name drives
 * loading through restore(). The two share a flag, because loading changes the header and so sets
 * off the same signals that save.
 */
#include "platform/ui/KPTableColumnAutosave.h"

#include "platform/core/KPNotificationCenter.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/ui/KPTableColumn.h"

#include <QHeaderView>
#include <QTableView>
#include <QTreeView>

namespace {
const QString kKPAutosaveIdentifier = QStringLiteral("Identifier");
const QString kKPAutosaveWidth = QStringLiteral("Width");
const QString kKPAutosaveAscending = QStringLiteral("Ascending");

// Lives as a child of the view; found by its object name.
class KPTableColumnAutosaver : public QObject
{
public:
    // Looks only among the view's direct children, so a helper on a nested view is never mistaken
    // for this one. With create false the result may be null, which lets the getters ask without
    // attaching anything.
    static KPTableColumnAutosaver* of(QAbstractItemView* view, bool create)
    {
        auto* saver =
            view->findChild<KPTableColumnAutosaver*>(QStringLiteral("KPTableColumnAutosaver"), Qt::FindDirectChildrenOnly);
        return saver || !create ? saver : new KPTableColumnAutosaver(view);
    }

    // Gates write() only; restore() runs whether this is on or off.
    bool autosave = false;
    // Part of all three defaults keys. While it is empty, nothing is read or written.
    QString name;

    // Rewrites the whole state on each call instead of patching the part that changed.
    void write() const
    {
        if (!autosave || name.isEmpty() || mRestoring || !mHeader)
            return;
        QVariantList columns;
        QStringList hidden;
        for (KPTableColumn* column : KPTableColumns::of(mView).tableColumns()) {
            columns.append(QVariantMap{{kKPAutosaveIdentifier, column->identifier()}, {kKPAutosaveWidth, column->width()}});
            if (column->isHidden())
                hidden.append(column->identifier());
        }
        // The list stays empty when no indicator is shown or its section is out of range. It is
        // stored even then, so an earlier sort does not come back on the next restore.
        QVariantList sort;
        const int section = mHeader->sortIndicatorSection();
        if (mHeader->isSortIndicatorShown() && section >= 0 && section < mHeader->count()) {
            for (KPTableColumn* column : KPTableColumns::of(mView).tableColumns()) {
                // The header knows its sort by section number, which is translated here to an
                // identifier.
                if (column->section() == section)
                    sort.append(QVariantMap{{kKPAutosaveIdentifier, column->identifier()},
                                            {kKPAutosaveAscending, mHeader->sortIndicatorOrder() == Qt::AscendingOrder}});
            }
        }
        KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
        defaults.setObject(columns, KPTableColumnAutosave::columnsKey(name));
        defaults.setObject(hidden, KPTableColumnAutosave::hiddenColumnsKey(name));
        defaults.setObject(sort, KPTableColumnAutosave::sortOrderingKey(name));
    }

    void restore()
    {
        if (name.isEmpty() || !mHeader)
            return;
        const KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
        const QVariant columns = defaults.objectForKey(KPTableColumnAutosave::columnsKey(name));
        const QVariant hidden = defaults.objectForKey(KPTableColumnAutosave::hiddenColumnsKey(name));
        const QVariant sort = defaults.objectForKey(KPTableColumnAutosave::sortOrderingKey(name));
        // With nothing stored under this name the view keeps the columns it was set up with.
        if (!columns.isValid() && !hidden.isValid() && !sort.isValid())
            return;
        // The moves, widths and sort set below fire the header's signals, and without this flag
        // write() would store the half-restored state.
        mRestoring = true;
        KPTableColumns& all = KPTableColumns::of(mView);
        // Counts only the stored columns that still exist. With columns A, B, C and stored C, X,
        // A, C goes to 0, X is skipped and A goes to 1, which gives C, A, B.
        int position = 0;
        for (const QVariant& entry : columns.toList()) {
            const QVariantMap state = entry.toMap();
            const int from = all.columnWithIdentifier(state.value(kKPAutosaveIdentifier).toString());
            if (from < 0)
                continue;
            all.moveColumn(from, position);
            // The column is fetched after the move, since index "from" may now hold another one.
            KPTableColumn* column = all.tableColumns().at(position);
            if (state.contains(kKPAutosaveWidth))
                column->setWidth(state.value(kKPAutosaveWidth).toDouble());
            ++position;
        }
        // A stored empty list is valid and shows every column; only a missing key leaves
        // visibility alone.
        if (hidden.isValid()) {
            const QStringList identifiers = hidden.toStringList();
            for (KPTableColumn* column : all.tableColumns())
                column->setHidden(identifiers.contains(column->identifier()));
        }
        if (sort.isValid()) {
            const QVariantMap first = sort.toList().value(0).toMap();
            KPTableColumn* column = all.tableColumnWithIdentifier(first.value(kKPAutosaveIdentifier).toString());
            if (column)
                mHeader->setSortIndicator(
                    column->section(), first.value(kKPAutosaveAscending).toBool() ? Qt::AscendingOrder : Qt::DescendingOrder);
        }
        mRestoring = false;
    }

private:
    explicit KPTableColumnAutosaver(QAbstractItemView* view) : QObject(view), mView(view)
    {
        setObjectName(QStringLiteral("KPTableColumnAutosaver"));
        auto* tree = qobject_cast<QTreeView*>(view);
        if (tree)
            mHeader = tree->header();
        else if (auto* table = qobject_cast<QTableView*>(view))
            mHeader = table->horizontalHeader();
        // Views that are neither tree nor table have no header here. The helper still holds their
        // name and flag, but write() and restore() do nothing.
        if (!mHeader)
            return;
        KPTableColumns::of(view); // its columns and the tree's column-moved notification
        connect(mHeader, &QHeaderView::sectionMoved, this, [this, tree] {
            if (!tree)
                KPNotificationCenter::defaultCenter().post(KPTableViewColumnDidMoveNotification, mView);
            write();
        });
        // A column hidden from width 80 reports 80 to 0: no notification is posted, but the state
        // is still written, which records the new hidden list.
        connect(mHeader, &QHeaderView::sectionResized, this, [this, tree](int, int oldSize, int newSize) {
            // Hiding and showing resize to and from nothing: a change of visibility, not a resize.
            if (oldSize != 0 && newSize != 0)
                KPNotificationCenter::defaultCenter().post(
                    tree ? KPOutlineViewColumnDidResizeNotification : KPTableViewColumnDidResizeNotification, mView);
            write();
        });
        connect(mHeader, &QHeaderView::sortIndicatorChanged, this, [this] { write(); });
    }

    QAbstractItemView* mView;
    QHeaderView* mHeader = nullptr;
    bool mRestoring = false;
};
} // namespace

// The key prefixes are the stored format, trailing space included: the name "Files" gives
// "NSTableView Columns Files". Changing one would leave existing saved state unread.
QString KPTableColumnAutosave::columnsKey(const QString& autosaveName)
{
    return QStringLiteral("NSTableView Columns ") + autosaveName;
}

QString KPTableColumnAutosave::hiddenColumnsKey(const QString& autosaveName)
{
    return QStringLiteral("NSTableView Hidden Columns ") + autosaveName;
}

QString KPTableColumnAutosave::sortOrderingKey(const QString& autosaveName)
{
    return QStringLiteral("NSTableView Sort Ordering ") + autosaveName;
}

bool KPTableColumnAutosave::autosaveTableColumns(QAbstractItemView* view)
{
    const KPTableColumnAutosaver* saver = view ? KPTableColumnAutosaver::of(view, false) : nullptr;
    return saver && saver->autosave;
}

// Switching this on writes nothing by itself; the next header signal does.
void KPTableColumnAutosave::setAutosaveTableColumns(QAbstractItemView* view, bool autosave)
{
    if (view)
        KPTableColumnAutosaver::of(view, true)->autosave = autosave;
}

QString KPTableColumnAutosave::autosaveName(QAbstractItemView* view)
{
    const KPTableColumnAutosaver* saver = view ? KPTableColumnAutosaver::of(view, false) : nullptr;
    return saver ? saver->name : QString();
}

void KPTableColumnAutosave::setAutosaveName(QAbstractItemView* view, const QString& name)
{
    if (!view)
        return;
    KPTableColumnAutosaver* saver = KPTableColumnAutosaver::of(view, true);
    // Must come before restore(), which builds its keys from the name.
    saver->name = name;
    saver->restore();
}
