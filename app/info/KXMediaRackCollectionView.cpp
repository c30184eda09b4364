/*
 * Lays out the rack as one column of equally sized rows and paints the rack artwork behind them.
 * The row width is derived from the view's width, so each resize runs repairSizes again. Painting
 * has two passes over the same viewport: drawRack first, then the list's own items on top.
 */
#include "app/info/KXMediaRackCollectionView.h"

#include "app/shell/KXShellImages.h"

#include <QKeyEvent>
#include <QPainter>

KXMediaRackCollectionView::KXMediaRackCollectionView(QWidget* parent) : QListView(parent)
{
    setViewMode(QListView::ListMode);
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Keeps the viewport from being filled with a plain background of its own.
    viewport()->setAutoFillBackground(false);
    mAlternateKeyFlag = false;
    repairSizes();
}

void KXMediaRackCollectionView::repairSizes()
{
    // A view 400 wide gives items of 395 x 204; below a width of 5 the result is held at 0 instead
    // of going negative.
    mItemSize = QSize(std::max(0, width() - 5), itemHeight);
    setGridSize(mItemSize);
}

void KXMediaRackCollectionView::resizeEvent(QResizeEvent* event)
{
    QListView::resizeEvent(event);
    repairSizes();
}

void KXMediaRackCollectionView::focusInEvent(QFocusEvent* event)
{
    QListView::focusInEvent(event);
    viewport()->update();
}

void KXMediaRackCollectionView::focusOutEvent(QFocusEvent* event)
{
    QListView::focusOutEvent(event);
    viewport()->update();
}

void KXMediaRackCollectionView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Alt)
        mAlternateKeyFlag = true;
    // Removing files goes through the box's actions, never a key.
    if (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete) {
        // Accepting the event keeps it from travelling on to the parent widget, which could act on
        // the key.
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

void KXMediaRackCollectionView::keyReleaseEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Alt)
        mAlternateKeyFlag = false;
    QListView::keyReleaseEvent(event);
}

void KXMediaRackCollectionView::paintEvent(QPaintEvent* event)
{
    {
        // The inner block ends this painter before the base class opens its own on the viewport;
        // two active painters on one widget are not allowed.
        QPainter painter(viewport());
        drawRack(painter);
    }
    QListView::paintEvent(event);
}

void KXMediaRackCollectionView::drawRack(QPainter& painter)
{
    const QRect bounds = viewport()->rect();
    // Middle tiles overlap by 100 and start 50 from the left edge; the caps run down each side.
    const QPixmap middle = kxShellImageNamed(QStringLiteral("media_rack_bg_m.png"));
    // The step between tiles is the width less 100, so a narrower image would give a zero or
    // negative divisor.
    if (!middle.isNull() && middle.width() > 100 && middle.height() > 0) {
        const int w = middle.width(), h = middle.height();
        // The added 1 covers the partly visible last row: a height of 500 with tiles 204 high
        // gives int(3.45) = 3 rows, at 0, 204 and 408.
        const int rows = int(bounds.height() / double(h) + 1);
        // With a viewport 700 wide and tiles 300 wide this is 600 / 200 = 3 columns, starting at
        // 50, 250 and 450.
        const int columns = int((bounds.width() - 100) / double(w - 100));
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c)
                painter.drawPixmap(QPoint(c * (w - 100) + 50, r * h), middle, QRect(0, 0, w, w));
    }
    const QPixmap left = kxShellImageNamed(QStringLiteral("media_rack_bg_l.png"));
    const QPixmap right = kxShellImageNamed(QStringLiteral("media_rack_bg_r.png"));
    // The caps come after the middle tiles and so cover their outer ends.
    for (const auto& [image, x] : {std::pair{left, 0}, std::pair{right, bounds.width() - right.width()}}) {
        if (image.isNull() || image.height() <= 0)
            continue;
        const int rows = int(bounds.height() / double(image.height()) + 1);
        for (int r = 0; r < rows; ++r)
            painter.drawPixmap(QPoint(x, r * image.height()), image, QRect(0, 0, image.width(), image.width()));
    }
}
