#pragma once

#include "app/browser/KXGradientSelectionOutlineView.h"

#include <QColor>
#include <QPointer>
#include <QStyledItemDelegate>

class KPTreeNode;
class KXActivityOutlineView;
class QMenu;

// How a work list's cell is drawn: its text colour and, in the progress column, the bar's height.
struct KXWorkCellAppearance
{
    QColor textColor;
    float progressBarHeight = 12.0f;
};

// The outline delegate of the work lists (the list controllers): row colours, row heights and
// the appearance of cells. Items are tree nodes; none stands for the area below the last row.
class KXWorkOutlineViewDelegate
{
public:
    virtual ~KXWorkOutlineViewDelegate() = default;
    virtual QColor outlineViewColorOfRowByItem(KXActivityOutlineView& outlineView, const KPTreeNode* item) = 0;
    virtual double outlineViewHeightOfRowByItem(KXActivityOutlineView& outlineView, const KPTreeNode* item) = 0;
    virtual void outlineViewWillDisplayCell(KXActivityOutlineView& outlineView, KXWorkCellAppearance& appearance,
                                            const QString& columnIdentifier, const KPTreeNode* item) = 0;
};

// The outline of the work lists: every row painted in its delegate's colour under the selection
// gradient (the area below the last row in the colour for no item), and the context menu with
// the job actions of the shared work selection controller.
class KXActivityOutlineView : public KXGradientSelectionOutlineView
{
public:
    static inline const QString KXAbortAllSubtasksTitle = QStringLiteral("Abort All Subtasks");
    static inline const QString KXRestartAllSubtasksTitle = QStringLiteral("Restart All Subtasks");
    static inline const QString KXRestartOnlyFailedSubtasksTitle = QStringLiteral("Restart Only Failed Subtasks");
    static inline const QString KXMarkAsReadTitle = QStringLiteral("Mark as Read");

    explicit KXActivityOutlineView(QWidget* parent = nullptr);
    ~KXActivityOutlineView() override;

    KXWorkOutlineViewDelegate* workDelegate() const { return mWorkDelegate; }
    // Not owned; the owner clears it before it goes.
    void setWorkDelegate(KXWorkOutlineViewDelegate* delegate) { mWorkDelegate = delegate; }

    // The tree node a model index shows; null for none.
    KPTreeNode* nodeForIndex(const QModelIndex& index) const;

    // The menu for a right click at the viewport point: none below the last row; the row hit
    // becomes the only selected one unless it is selected already; none when the work selection
    // has no items; else the queue's abort item or the history's three items, validated by the
    // work selection controller. The view keeps the menu until the next one.
    QMenu* menuForEvent(const QPoint& position);
    static void drawRowInRect(QPainter& painter, const QRectF& rect, const QColor& color);
    // The background, every row that meets the rectangle in its colour, then the rest below.
    void drawBackgroundInClipRect(QPainter& painter, const QRect& clipRect);

protected:
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    KXWorkOutlineViewDelegate* mWorkDelegate = nullptr;
    std::unique_ptr<QMenu> mMenu;
};

// The cells of the work lists: text in the colour the delegate gives, the progress column as a
// progress bar of the delegate's height, rows as high as the delegate says.
class KXWorkOutlineItemDelegate : public QStyledItemDelegate
{
public:
    explicit KXWorkOutlineItemDelegate(KXActivityOutlineView* outlineView);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    KXWorkCellAppearance appearanceFor(const QModelIndex& index) const;
    QPointer<KXActivityOutlineView> mOutlineView;
};
