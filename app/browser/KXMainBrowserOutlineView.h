#pragma once

#include "app/browser/KXGradientSelectionOutlineView.h"

#include <QImage>
#include <functional>

// The centre browser's versions table: a white frame round the current version's row, the drag
// image (half-size poster for one row, the badged stack picture for more), drags offered inside
// the application only, the space bar handed to the window while the player is in full screen,
// and the drag cursor popped when the pointer leaves.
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

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void rowsInserted(const QModelIndex& parent, int start, int end) override;
    void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;
    void reset() override;

public:
    // Rows moved by a layout change move the current version's row too.
    void doItemsLayout() override;

private:
    std::function<int()> mActiveRowProvider;
    std::function<QImage()> mPoster;
    std::function<bool()> mFullscreen;
    mutable int mActiveRow = -1;
    mutable bool mActiveRowKnown = false;
};
