#pragma once

#include "app/browser/KXGradientSelectionOutlineView.h"

#include <QImage>
#include <functional>
#include <vector>

// The centre browser's versions table: a white frame round the current version's row, the drag
// image (half-size poster for one row, the badged stack picture for more), drags offered inside
// the application only, the space bar handed to the window while the player is in full screen,
// and the drag cursor popped when the pointer leaves.
//
// Rows of their own heights: given a row height provider and rows that are not uniform, the
// view lays its display rows out itself, one array of row tops built once per layout from the
// provider's (cached) heights, and answers every geometric question from it: offsets, cell
// rectangles, hits, scrolling, selection regions, paging, painting, disclosure clicks. Beneath,
// QTreeView keeps its item list, expansion, header, selection and delegates and runs with
// uniform rows, which is what keeps a layout of many rows cheap. Scrolling is by rows (the
// scroll bar's value is the top row); its page is the rows shown whole from the top, and its
// end shows the last row whole.
class KXMainBrowserOutlineView : public KXGradientSelectionOutlineView
{
public:
    static constexpr qreal kActiveRowLineWidth = 1.5;
    static constexpr int kSpaceKeyCode = 49;

    explicit KXMainBrowserOutlineView(QWidget* parent = nullptr);

    // The display row of the current version, -1 for none or a hidden one (the table's
    // controller answers it). The answer is kept until the content, an expansion or
    // invalidateActiveRow() says it may differ.
    void setActiveRowProvider(std::function<int()> provider);
    void invalidateActiveRow();
    int activeRow() const;
    // The frame round a row: its rectangle over all columns, 5 wider on each side, 1 narrower.
    QRectF activeRowFrameRect(int row) const;

    // Every operation inside the application, none to others.
    static quint32 draggingSourceOperationMaskForLocal(bool local) { return local ? 0xFFFFFFFFu : 0u; }
    // One row: the poster at half size, the offset untouched. More: the stack picture with a
    // count badge, the offset (25, -5).
    QImage dragImageForRows(const QList<int>& rows, QPointF* offset) const;
    void setPosterProvider(std::function<QImage()> provider) { mPoster = std::move(provider); }
    void setFullscreenProvider(std::function<bool()> provider) { mFullscreen = std::move(provider); }
    // The stack picture of drags of several versions, drawn for the dark theme.
    static QImage dragImage();

    // A display row's height from the index of its first column; none: QTreeView's heights.
    void setRowHeightProvider(std::function<int(const QModelIndex&)> provider);
    // Uniform rows: QTreeView's own layout, every row as tall as the first. Otherwise, with a
    // height provider, the rows' own heights laid out by this view. (Hides QTreeView's.)
    void setUniformRowHeights(bool uniform);
    bool uniformRowHeights() const { return mUniformRows; }
    bool laysOutRows() const { return mRowHeightProvider && !mUniformRows; }

    QRect visualRect(const QModelIndex& index) const override;
    QModelIndex indexAt(const QPoint& point) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = QList<int>()) override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void paintRows(QPaintEvent* event) override;
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    int verticalOffset() const override;
    void scrollContentsBy(int dx, int dy) override;
    void updateGeometries() override;
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    QRegion visualRegionForSelection(const QItemSelection& selection) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void rowsInserted(const QModelIndex& parent, int start, int end) override;
    void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;
    void reset() override;

public:
    // Rows moved by a layout change move the current version's row too.
    void doItemsLayout() override;

private:
    // The laid out rows, built when first asked after a change.
    void forgetRows() { mRowsKnown = false; }
    void layOutRows() const;
    int rowCountShown() const;
    int topRow() const;
    int rowTop(int row) const;
    int rowHeight(int row) const { return mTops[size_t(row) + 1] - mTops[size_t(row)]; }
    // The row at a viewport y, of a shown index, of QTreeView's uniform rectangle of a cell, at a
    // content y (the first or last one beyond the ends when asked to clamp), -1 for none.
    int rowAtViewportY(int y) const;
    int rowOfIndex(const QModelIndex& index) const;
    int rowOfUniformRect(const QRect& uniform) const;
    int rowAtContentY(int y, bool clamp) const;
    // Where QTreeView's uniform layout has a row, in viewport coordinates.
    int uniformRowY(int row) const;
    void setUpVerticalScrollBar();
    void updatePageStep();
    int disclosureRowAt(const QPoint& point) const;
    bool toggleDisclosureAt(const QPoint& point);

    std::function<int(const QModelIndex&)> mRowHeightProvider;
    bool mUniformRows = false;
    mutable bool mRowsKnown = false;
    mutable bool mPaintingRows = false;
    // The first-column index and top of each display row, and the end of the last.
    mutable std::vector<QModelIndex> mRows;
    mutable std::vector<int> mTops;
    // QTreeView's uniform row height and where its first row is with the scroll bar at zero.
    mutable int mUniformHeight = 0;
    mutable int mUniformOrigin = 0;
    // The shown column QTreeView is asked in.
    mutable int mProbeColumn = 0;
    QPersistentModelIndex mPressedIndex;
    bool mPressedOnDisclosure = false;

    std::function<int()> mActiveRowProvider;
    std::function<QImage()> mPoster;
    std::function<bool()> mFullscreen;
    mutable int mActiveRow = -1;
    mutable bool mActiveRowKnown = false;
};
