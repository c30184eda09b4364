/*
 * Keeps column objects in step with the sections of a view's horizontal header. Widths travel both
 * ways: a column resizes its section, and the header's sectionResized signal comes back through
 * headerResized(), until both agree. KPTableColumns stores the columns by logical section, while
 * its public indexes are display positions, so lookups go through the header's current order.
 * rebuild() adds or drops columns at the end when the section count changes, and the remaining
 * objects stay the same.
 */
#include "platform/ui/KPTableColumn.h"

#include "platform/core/KPNotificationCenter.h"

#include <QAbstractItemModel>
#include <QHeaderView>
#include <QTableView>
#include <QTreeView>
#include <algorithm>
#include <cmath>

namespace {
const QString kKPWidth = QStringLiteral("width");
const QString kKPMinWidth = QStringLiteral("minWidth");
const QString kKPMaxWidth = QStringLiteral("maxWidth");
const QString kKPHidden = QStringLiteral("hidden");
const QString kKPOutlineTableColumn = QStringLiteral("outlineTableColumn");
} // namespace

KPTableColumn::KPTableColumn(const QString& identifier) : mIdentifier(identifier) {}

void KPTableColumn::setHeaderTitle(const QString& title)
{
    mHeaderTitle = title;
    // QAbstractItemModel's own setHeaderData() refuses the change; with such a model the header
    // goes on showing the old text while headerTitle() returns the new one.
    if (mHeader && mHeader->model())
        mHeader->model()->setHeaderData(mSection, Qt::Horizontal, title, Qt::DisplayRole);
}

void KPTableColumn::setHeaderToolTip(const QString& toolTip)
{
    mHeaderToolTip = toolTip;
    if (mHeader && mHeader->model())
        mHeader->model()->setHeaderData(mSection, Qt::Horizontal, toolTip, Qt::ToolTipRole);
}

void KPTableColumn::setWidthValue(double width)
{
    // std::clamp needs its lower bound not above its upper one, so the minimum wins when the
    // limits cross: minimum 200 and maximum 150 give 200.
    const double clamped = std::clamp(width, mMinWidth, std::max(mMinWidth, mMaxWidth));
    // This also ends the echo from the header: setting 250 resizes the section, which reports 250
    // back, and that second call stops here.
    if (clamped == mWidth)
        return;
    changeValueForKey(kKPWidth, [&] { mWidth = clamped; });
    // A hidden section has size 0 in the header, so it is not compared or resized.
    if (mHeader && !mHidden && mHeader->sectionSize(mSection) != int(std::lround(mWidth)))
        mHeader->resizeSection(mSection, int(std::lround(mWidth)));
}

void KPTableColumn::setWidth(double width)
{
    setWidthValue(width);
}

void KPTableColumn::setMinWidth(double minWidth)
{
    if (minWidth == mMinWidth)
        return;
    // The new limit is in place before the width is moved, because setWidthValue() clamps against
    // it.
    changeValueForKey(kKPMinWidth, [&] { mMinWidth = minWidth; });
    if (mWidth < mMinWidth)
        setWidthValue(mMinWidth);
}

void KPTableColumn::setMaxWidth(double maxWidth)
{
    if (maxWidth == mMaxWidth)
        return;
    changeValueForKey(kKPMaxWidth, [&] { mMaxWidth = maxWidth; });
    if (mWidth > mMaxWidth)
        setWidthValue(mMaxWidth);
}

void KPTableColumn::setHidden(bool hidden)
{
    if (hidden == mHidden)
        return;
    // The flag changes before the header does: hiding makes the header report size 0, which
    // headerResized() ignores, so the column keeps its width.
    changeValueForKey(kKPHidden, [&] { mHidden = hidden; });
    if (mHeader) {
        mHeader->setSectionHidden(mSection, hidden);
        if (!hidden)
            mHeader->resizeSection(mSection, int(std::lround(mWidth)));
    }
}

void KPTableColumn::headerResized(int size)
{
    // A drag of the header's divider: the column's limits still hold.
    if (mHidden || size == 0)
        return;
    setWidthValue(size);
    // Needed when the clamped width equals the old one, as setWidthValue() then returns without
    // touching the header. A column at its minimum of 10 whose section is reported as 4 is put
    // back to 10 here.
    if (mHeader && mHeader->sectionSize(mSection) != int(std::lround(mWidth)))
        mHeader->resizeSection(mSection, int(std::lround(mWidth)));
}

QVariant KPTableColumn::valueForKey(const QString& key) const
{
    if (key == kKPWidth)
        return mWidth;
    if (key == kKPMinWidth)
        return mMinWidth;
    if (key == kKPMaxWidth)
        return mMaxWidth;
    if (key == kKPHidden)
        return mHidden;
    return KPObject::valueForKey(key);
}

KPTableColumns& KPTableColumns::of(QAbstractItemView* view)
{
    // Found by the object name the constructor sets, so the two strings must match. A new object
    // becomes a child of the view, which deletes it.
    auto* columns = view->findChild<KPTableColumns*>(QStringLiteral("KPTableColumns"), Qt::FindDirectChildrenOnly);
    return columns ? *columns : *new KPTableColumns(view);
}

KPTableColumns::KPTableColumns(QAbstractItemView* view)
    : QObject(view), mView(view), mHeader(nullptr), mTree(qobject_cast<QTreeView*>(view))
{
    setObjectName(QStringLiteral("KPTableColumns"));
    // A view that is neither a tree nor a table has no header here and ends up without columns.
    if (mTree)
        mHeader = mTree->header();
    else if (auto* table = qobject_cast<QTableView*>(view))
        mHeader = table->horizontalHeader();
    rebuild();
    if (!mHeader)
        return;
    connect(mHeader, &QHeaderView::sectionResized, this, [this](int section, int, int size) {
        // The header may report a section for which rebuild() has not made a column yet.
        if (section >= 0 && section < mColumns.size())
            mColumns[section]->headerResized(size);
    });
    connect(mHeader, &QHeaderView::sectionMoved, this, [this](int, int oldVisual, int newVisual) {
        if (mTree)
            KPNotificationCenter::defaultCenter().post(KPOutlineViewColumnDidMoveNotification, mView,
                                                       {{KPOldColumnKey, oldVisual}, {KPNewColumnKey, newVisual}});
    });
    connect(mHeader, &QHeaderView::sectionCountChanged, this, [this] { rebuild(); });
}

void KPTableColumns::rebuild()
{
    const QAbstractItemModel* model = mView->model();
    const int count = mHeader ? mHeader->count() : 0;
    // With an unchanged count the column objects stay, and so do pointers to them.
    if (count == mColumns.size())
        return;
    // Going from five sections to three drops the columns of sections 3 and 4. Each is detached
    // first, so one still shared elsewhere no longer acts on the header.
    while (mColumns.size() > count)
        mColumns.takeLast()->mHeader = nullptr;
    for (int section = int(mColumns.size()); section < count; ++section) {
        const auto header = [&](int role) { return model ? model->headerData(section, Qt::Horizontal, role) : QVariant(); };
        const QString title = header(Qt::DisplayRole).toString();
        const QVariant identifier = header(KPTableColumnIdentifierRole);
        auto column = std::make_shared<KPTableColumn>(identifier.isValid() ? identifier.toString() : title);
        column->mHeaderTitle = title;
        column->mHeaderToolTip = header(Qt::ToolTipRole).toString();
        // The fields are filled directly, so reading the header's state neither announces a change
        // nor resizes a section.
        column->mWidth = mHeader->sectionSize(section);
        column->mHidden = mHeader->isSectionHidden(section);
        column->mHeader = mHeader;
        column->mSection = section;
        mColumns.append(column);
    }
}

QList<KPTableColumn*> KPTableColumns::tableColumns() const
{
    QList<KPTableColumn*> columns;
    columns.reserve(mColumns.size());
    for (int visual = 0; visual < mColumns.size(); ++visual) {
        // After section 0 of three has been moved to the end, the display order gives sections 1,
        // 2, 0.
        const int section = mHeader->logicalIndex(visual);
        if (section >= 0 && section < mColumns.size())
            columns.append(mColumns[section].get());
    }
    return columns;
}

KPTableColumn* KPTableColumns::tableColumnWithIdentifier(const QString& identifier) const
{
    const int index = columnWithIdentifier(identifier);
    return index < 0 ? nullptr : tableColumns().at(index);
}

int KPTableColumns::columnWithIdentifier(const QString& identifier) const
{
    const QList<KPTableColumn*> columns = tableColumns();
    // Among equal identifiers the first in display order is found, so the answer can change when
    // columns are moved.
    for (int index = 0; index < columns.size(); ++index) {
        if (columns[index]->identifier() == identifier)
            return index;
    }
    return -1;
}

void KPTableColumns::moveColumn(int from, int to)
{
    // The header's sectionMoved signal posts the notification, so a move made in code takes the
    // same path as a drag.
    if (mHeader && from >= 0 && to >= 0 && from < mColumns.size() && to < mColumns.size() && from != to)
        mHeader->moveSection(from, to);
}

KPTableColumn* KPTableColumns::outlineTableColumn() const
{
    if (!mTree || mColumns.isEmpty())
        return nullptr;
    const int position = mTree->treePosition();
    // A negative tree position is Qt's way of placing the tree in whichever column is displayed
    // first; otherwise the position is a logical section.
    const int section = position < 0 ? mHeader->logicalIndex(0) : position;
    return section >= 0 && section < mColumns.size() ? mColumns[section].get() : nullptr;
}

void KPTableColumns::setOutlineTableColumn(KPTableColumn* column)
{
    // The columnRef() test turns away a column that belongs to another view.
    if (!mTree || !column || column == outlineTableColumn() || !columnRef(column))
        return;
    changeValueForKey(kKPOutlineTableColumn, [&] { mTree->setTreePosition(column->section()); });
}

KPTableColumnRef KPTableColumns::columnRef(const KPTableColumn* column) const
{
    for (const KPTableColumnRef& ref : mColumns) {
        if (ref.get() == column)
            return ref;
    }
    return nullptr;
}

QVariant KPTableColumns::valueForKey(const QString& key) const
{
    if (key == kKPOutlineTableColumn) {
        // The shared reference, unlike the plain pointer, keeps the column alive for whoever holds
        // the value, even after rebuild() drops it.
        const KPTableColumnRef column = columnRef(outlineTableColumn());
        return column ? QVariant::fromValue(KPObjectRef(column)) : QVariant();
    }
    return KPObject::valueForKey(key);
}
