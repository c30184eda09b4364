#include "app/browser/KXMainBrowserOutlineView.h"

#include "app/shell/KXBadgeDrawing.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>

KXMainBrowserOutlineView::KXMainBrowserOutlineView(QWidget* parent) : KXGradientSelectionOutlineView(parent)
{
    setObjectName(QStringLiteral("videoVersionOutlineView"));
    setMouseTracking(true);
    connect(this, &QTreeView::expanded, this, [this] { invalidateActiveRow(); });
    connect(this, &QTreeView::collapsed, this, [this] { invalidateActiveRow(); });
}

void KXMainBrowserOutlineView::setActiveRowProvider(std::function<int()> provider)
{
    mActiveRowProvider = std::move(provider);
    invalidateActiveRow();
}

void KXMainBrowserOutlineView::invalidateActiveRow()
{
    mActiveRowKnown = false;
    viewport()->update();
}

int KXMainBrowserOutlineView::activeRow() const
{
    if (!mActiveRowKnown) {
        mActiveRow = mActiveRowProvider ? mActiveRowProvider() : -1;
        mActiveRowKnown = true;
    }
    return mActiveRow;
}

void KXMainBrowserOutlineView::rowsInserted(const QModelIndex& parent, int start, int end)
{
    KXGradientSelectionOutlineView::rowsInserted(parent, start, end);
    invalidateActiveRow();
}

void KXMainBrowserOutlineView::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end)
{
    KXGradientSelectionOutlineView::rowsAboutToBeRemoved(parent, start, end);
    invalidateActiveRow();
}

void KXMainBrowserOutlineView::doItemsLayout()
{
    KXGradientSelectionOutlineView::doItemsLayout();
    // The layout repaints the rows itself.
    mActiveRowKnown = false;
}

void KXMainBrowserOutlineView::reset()
{
    KXGradientSelectionOutlineView::reset();
    invalidateActiveRow();
}

QRectF KXMainBrowserOutlineView::activeRowFrameRect(int row) const
{
    // The display row's index, walked down the expanded items.
    QModelIndex index = model() ? model()->index(0, 0, rootIndex()) : QModelIndex();
    for (int i = 0; i < row && index.isValid(); ++i)
        index = indexBelow(index);
    if (!index.isValid())
        return {};
    const QRect cell = visualRect(index);
    QRectF rect(-header()->offset(), cell.top(), header()->length(), cell.height());
    rect.adjust(-5, 0, 5, 0);
    rect.setWidth(rect.width() - 1);
    return rect;
}

void KXMainBrowserOutlineView::paintEvent(QPaintEvent* event)
{
    KXGradientSelectionOutlineView::paintEvent(event);
    const int row = activeRow();
    if (row < 0)
        return;
    const QRectF frame = activeRowFrameRect(row);
    if (frame.isEmpty())
        return;
    QPainter painter(viewport());
    painter.setPen(QPen(Qt::white, kActiveRowLineWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(frame);
}

QImage KXMainBrowserOutlineView::dragImage()
{
    QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    for (int card = 2; card >= 0; --card) {
        const QRectF rect(10 + card * 4, 18 - card * 4, 40, 30);
        painter.setPen(QPen(QColor(30, 30, 30), 1));
        painter.setBrush(QColor(120 + card * 30, 120 + card * 30, 125 + card * 30));
        painter.drawRoundedRect(rect, 3, 3);
    }
    return image;
}

QImage KXMainBrowserOutlineView::dragImageForRows(const QList<int>& rows, QPointF* offset) const
{
    if (rows.size() == 1) {
        const QImage poster = mPoster ? mPoster() : QImage();
        if (poster.isNull())
            return dragImage();
        return poster.scaled(poster.width() / 2, poster.height() / 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    QImage image = dragImage();
    if (offset)
        *offset = QPointF(25.0, -5.0);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QSizeF badge = KXBadgeDrawing::sizeOfBadgeWithNumberOfItems(int(rows.size()));
    KXBadgeDrawing::drawBadgeInRect(painter, QRectF(QPointF(0.27 * image.width(), 0), badge), int(rows.size()));
    return image;
}

void KXMainBrowserOutlineView::keyPressEvent(QKeyEvent* event)
{
    // Space in full screen is the window's (the player's shortcut), not the table's.
    if (event->key() == Qt::Key_Space && mFullscreen && mFullscreen() && window() && window() != this) {
        QApplication::sendEvent(window(), event);
        return;
    }
    KXGradientSelectionOutlineView::keyPressEvent(event);
}

void KXMainBrowserOutlineView::leaveEvent(QEvent* event)
{
    if (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
    KXGradientSelectionOutlineView::leaveEvent(event);
}
