#pragma once

#include "platform/core/KPObject.h"

#include <QColor>
#include <QList>
#include <QRectF>
#include <QTreeView>
#include <QVariant>

class KXInfoPanelOutlineView;

// What the information outline asks of its delegate besides the item model.
class KXInfoPanelOutlineViewDelegate
{
public:
    virtual ~KXInfoPanelOutlineViewDelegate() = default;
    // The colour behind all rows.
    virtual QColor outlineViewBackgroundColor(KXInfoPanelOutlineView* outlineView) = 0;
    // The background of one row; an invalid item with row 0 asks for the empty area below the
    // last row.
    virtual QColor outlineViewColorOfRowByItem(KXInfoPanelOutlineView* outlineView, const QModelIndex& item, int rowNumber) = 0;
    virtual QString outlineViewTitleForSeparator(KXInfoPanelOutlineView* outlineView, const QVariant& separator) = 0;
};

// The information panes' two-column outline: theme-coloured row backgrounds from the delegate,
// rounded grey selection highlights, and separator bars drawn over their rows after the rows,
// the last one whose row scrolled above the visible top pinned there until the next one pushes
// it up. Its selection goes when the keyboard focus leaves it.
class KXInfoPanelOutlineView : public QTreeView, public KPObject
{
    KP_OBJECT(KXInfoPanelOutlineView)
public:
    // The item a model row answers (compared with the separator entries), else the
    // represented object a tree model's node answers.
    static constexpr int KXInfoPanelItemRole = Qt::UserRole + 0x4950;
    static constexpr int KXInfoPanelRepresentedObjectRole = Qt::UserRole + 0x4951;

    explicit KXInfoPanelOutlineView(QWidget* parent = nullptr);
    ~KXInfoPanelOutlineView() override;

    // Announced under "bezelMode"; the view redraws.
    qint32 bezelMode() const { return mBezelMode; }
    void setBezelMode(qint32 mode);
    QVariantList separators() const { return mSeparators; }
    void setSeparators(const QVariantList& separators);
    KXInfoPanelOutlineViewDelegate* infoDelegate() const { return mDelegate; }
    void setInfoDelegate(KXInfoPanelOutlineViewDelegate* delegate) { mDelegate = delegate; }

    QVariant valueForKey(const QString& key) const override;

    // The visible row of the separator entry (the entry as an item, else as a represented
    // object); invalid when no shown row has it.
    QModelIndex indexForSeparator(const QVariant& separator) const;
    // The separators' rows and the bars drawn for them, in viewport coordinates, separators
    // without a shown row left out.
    struct SeparatorBar
    {
        QVariant separator;
        QRectF rowRect;
        QRectF barRect;
    };
    QList<SeparatorBar> separatorBars() const;
    // Where the bars go: the row rectangles in outline order and the visible top; from the last
    // to the first, a row above the top is pinned to the top, and pushed up so that it ends
    // where the bar below it starts.
    static QList<QRectF> separatorBarRects(const QList<QRectF>& rowRects, double visibleTop);

    // The drawing of the area behind the rows, in viewport coordinates.
    void drawBackgroundInClipRect(QPainter& painter, const QRectF& clipRect);
    static void drawRowInRect(QPainter& painter, const QRectF& rect, const QColor& color);

    // One separator bar anywhere (a flipped view): background, shadow and title.
    static void drawSeparatorInRect(QPainter& painter, const QRectF& rect, qint32 bezelMode, const QString& text);
    static void drawBackgroundInRect(QPainter& painter, const QRectF& rect, qint32 bezelMode);
    static void drawLineInRect(QPainter& painter, const QRectF& rect, qint32 bezelMode);
    static void drawShadowInRect(QPainter& painter, const QRectF& rect);
    static void drawText(QPainter& painter, const QString& text, const QRectF& rect, qint32 bezelMode);

protected:
    void paintEvent(QPaintEvent* event) override;
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void focusOutEvent(QFocusEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

public:
    void setModel(QAbstractItemModel* model) override;

private:
    // The shown rows that meet the rectangle, with their visual row numbers.
    QList<QPair<QModelIndex, int>> rowsInRect(const QRectF& rect) const;

    // The separators' rows, found once per content change.
    const QList<QPersistentModelIndex>& separatorIndexes() const;
    void forgetSeparatorIndexes() { mSeparatorIndexesValid = false; }

    QVariantList mSeparators;
    mutable QList<QPersistentModelIndex> mSeparatorIndexes;
    mutable bool mSeparatorIndexesValid = false;
    KXInfoPanelOutlineViewDelegate* mDelegate = nullptr;
    qint32 mBezelMode = 0;
    // Nil until a pane sets them (an empty list is not nil).
    bool mSeparatorsSet = false;
};
