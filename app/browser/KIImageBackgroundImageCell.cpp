/*
 * Paints table cells that show an image on top of a skinned bar. The delegate adjusts its one cell
 * for an index, then lets it draw.
 */
#include "app/browser/KIImageBackgroundImageCell.h"

#include <QPainter>

QRectF KIImageBackgroundImageCell::barRect(const QRectF& frame) const
{
    // Only the left edge moves: a frame at x 100, 50 wide, gives a bar at x 90, 60 wide.
    const qreal widen = mOverDraw ? 30 : 10;
    return frame.adjusted(-widen, 0, 0, 0);
}

QList<KXImageBackgroundBar::Piece> KIImageBackgroundImageCell::barPieces(const QRectF& frame) const
{
    return KXImageBackgroundBar::pieces(barRect(frame), mPosition, mLeft, mCenter, mRight);
}

void KIImageBackgroundImageCell::drawInteriorWithFrame(QPainter& painter, const QRectF& frame, const QPixmap& image) const
{
    KXImageBackgroundBar::draw(painter, barPieces(frame));
    if (image.isNull())
        return;
    const QRectF box = imageRect(frame);
    QSizeF size = image.deviceIndependentSize();
    // Images are shrunk but not enlarged. In a 40 by 30 frame the box is 30 by 20, so a 60 by 20
    // image becomes 30 by 10.
    if (size.width() > box.width() || size.height() > box.height())
        size.scale(box.size(), Qt::KeepAspectRatio);
    const QRectF target(box.center() - QPointF(size.width() / 2, size.height() / 2), size);
    painter.drawPixmap(target, image, QRectF(image.rect()));
}

KIImageBackgroundImageCellDelegate::KIImageBackgroundImageCellDelegate(Configure configure, QObject* parent)
    : QStyledItemDelegate(parent), mConfigure(std::move(configure))
{
}

void KIImageBackgroundImageCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                               const QModelIndex& index) const
{
    // One cell serves all indexes, so whatever the callback sets stays for the next one unless it
    // is set again.
    if (mConfigure)
        mConfigure(mCell, index);
    mCell.drawInteriorWithFrame(*painter, option.rect, index.data(Qt::DecorationRole).value<QPixmap>());
}
