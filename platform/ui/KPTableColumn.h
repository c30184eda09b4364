#pragma once

#include "platform/core/KPObject.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>

class QAbstractItemView;
class QHeaderView;
class QTreeView;

// Posted with the view as object when the user or the code moves a column of a tree view; the
// user information holds the display indexes before and after under these keys.
inline const QString KPOutlineViewColumnDidMoveNotification = QStringLiteral("NSOutlineViewColumnDidMoveNotification");
inline const QString KPOldColumnKey = QStringLiteral("NSOldColumn");
inline const QString KPNewColumnKey = QStringLiteral("NSNewColumn");
// The selection notifications of tables and outlines, with the view as object.
inline const QString KPTableViewSelectionIsChangingNotification =
    QStringLiteral("NSTableViewSelectionIsChangingNotification");
inline const QString KPTableViewSelectionDidChangeNotification = QStringLiteral("NSTableViewSelectionDidChangeNotification");
inline const QString KPOutlineViewSelectionIsChangingNotification =
    QStringLiteral("NSOutlineViewSelectionIsChangingNotification");
inline const QString KPOutlineViewSelectionDidChangeNotification =
    QStringLiteral("NSOutlineViewSelectionDidChangeNotification");

// One column of a table or tree view, over one section of its horizontal header: identifier,
// header title and tooltip, width within its minimum and maximum, hidden. The width keeps
// minimum <= width <= maximum: a width is clamped, a higher minimum or lower maximum drags it
// along. "width", "minWidth", "maxWidth" and "hidden" announce their changes.
class KPTableColumn : public KPObject
{
    KP_OBJECT(KPTableColumn)
public:
    explicit KPTableColumn(const QString& identifier = QString());

    QString identifier() const { return mIdentifier; }
    void setIdentifier(const QString& identifier) { mIdentifier = identifier; }
    QString headerTitle() const { return mHeaderTitle; }
    void setHeaderTitle(const QString& title);
    QString headerToolTip() const { return mHeaderToolTip; }
    void setHeaderToolTip(const QString& toolTip);

    double width() const { return mWidth; }
    void setWidth(double width);
    double minWidth() const { return mMinWidth; }
    void setMinWidth(double minWidth);
    double maxWidth() const { return mMaxWidth; }
    void setMaxWidth(double maxWidth);
    bool isHidden() const { return mHidden; }
    void setHidden(bool hidden);

    // The header section shown by the column (its logical index), -1 while detached.
    int section() const { return mSection; }

    QVariant valueForKey(const QString& key) const override;

private:
    friend class KPTableColumns;
    void setWidthValue(double width);
    void headerResized(int size);

    QString mIdentifier;
    QString mHeaderTitle;
    QString mHeaderToolTip;
    double mWidth = 100;
    double mMinWidth = 10;
    double mMaxWidth = 1.0e6;
    bool mHidden = false;
    QPointer<QHeaderView> mHeader;
    int mSection = -1;
};
using KPTableColumnRef = std::shared_ptr<KPTableColumn>;

// The columns of a table or tree view, one per section of its horizontal header, made on first
// use from the model's header data (title, tooltip; the identifier from the header data under
// KPTableColumnIdentifierRole, else the title) and kept by the view until the model's columns
// change. Moving a section posts the column-did-move notification of a tree view. The outline
// column of a tree view is the one at its treePosition(); "outlineTableColumn" announces its
// changes with the old column.
class KPTableColumns : public QObject, public KPObject
{
    KP_OBJECT(KPTableColumns)
public:
    static constexpr int KPTableColumnIdentifierRole = Qt::UserRole + 0x4b50;

    static KPTableColumns& of(QAbstractItemView* view);

    // In display order.
    QList<KPTableColumn*> tableColumns() const;
    KPTableColumn* tableColumnWithIdentifier(const QString& identifier) const;
    // The display index of the column with the identifier, -1 when none.
    int columnWithIdentifier(const QString& identifier) const;
    // Moves a column between display indexes.
    void moveColumn(int from, int to);

    KPTableColumn* outlineTableColumn() const;
    // The column's section becomes the tree view's tree position; nothing for a table.
    void setOutlineTableColumn(KPTableColumn* column);

    QVariant valueForKey(const QString& key) const override;

private:
    explicit KPTableColumns(QAbstractItemView* view);
    void rebuild();
    KPTableColumnRef columnRef(const KPTableColumn* column) const;

    QAbstractItemView* mView;
    QHeaderView* mHeader;
    QTreeView* mTree;
    QList<KPTableColumnRef> mColumns; // by section
};
