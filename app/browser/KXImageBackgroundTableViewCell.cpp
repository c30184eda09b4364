/*
 * Cuts a bar into image rectangles and paints them with text on top, for use by an item delegate.
 * On each paint the delegate lets the configure function set up its one cell, which picks the
 * normal or alternative images, trims the bar and draws the pieces before the text. What the
 * function does not set carries over from the index painted before.
 */
#include "app/browser/KXImageBackgroundTableViewCell.h"

#include <QLineEdit>
#include <QPainter>

namespace KXImageBackgroundBar {

QList<Piece> pieces(const QRectF& bar, int position, const QPixmap& left, const QPixmap& centre, const QPixmap& right)
{
    QList<Piece> result;
    auto add = [&result](const QPixmap& image, const QRectF& rect) {
        if (!image.isNull())
            result.append({image, rect});
    };
    const qreal x = bar.x(), y = bar.y(), w = bar.width(), h = bar.height();
    if (position == 0) {
        // A missing cap counts as width 0, so the centre fills the bar. For a bar 100 wide at x 0
        // and a cap of 12, the cap covers 0 to 12 and the centre 12 to 100.
        const qreal lw = left.isNull() ? 0 : left.deviceIndependentSize().width();
        add(left, QRectF(x, y, lw, h));
        add(centre, QRectF(x + lw, y, w - lw, h));
    } else if (position == 1) {
        add(centre, bar);
    } else if (position == 2) {
        // Measured back from the right edge: with the same bar and cap, the cap starts at 88 and
        // the centre covers 0 to 88.
        const qreal rw = right.isNull() ? 0 : right.deviceIndependentSize().width();
        add(right, QRectF(x + w - rw, y, rw, h));
        add(centre, QRectF(x, y, w - rw, h));
    }
    return result;
}

void draw(QPainter& painter, const QList<Piece>& pieces)
{
    // The source rectangle counts the pixmap's own pixels, so rect() takes in the whole image at
    // any device pixel ratio.
    for (const Piece& piece : pieces)
        painter.drawPixmap(piece.rect, piece.image, QRectF(piece.image.rect()));
}

} // namespace KXImageBackgroundBar

void KXImageBackgroundBarCell::setImages(const QList<QPixmap>& images)
{
    if (images.size() != 3)
        return;
    mLeft = images[0];
    mCenter = images[1];
    mRight = images[2];
}

QRectF KXImageBackgroundTableViewCell::barRect(const QRectF& frame) const
{
    if (mOverDraw)
        return frame;
    // Only outer ends are trimmed: a frame 200 wide gives 190 here and 180 at position 2. Middle
    // columns keep their full width, so the bar runs on unbroken.
    if (mPosition == 0)
        return frame.adjusted(10, 0, 0, 0);
    if (mPosition == 2)
        return frame.adjusted(0, 0, -20, 0);
    return frame;
}

QList<KXImageBackgroundBar::Piece> KXImageBackgroundTableViewCell::barPieces(const QRectF& frame) const
{
    // An alternative image that was not set is not replaced by the normal one; its piece is left
    // out.
    return mSelected ? KXImageBackgroundBar::pieces(barRect(frame), mPosition, mAltLeft, mAltCenter, mAltRight)
                     : KXImageBackgroundBar::pieces(barRect(frame), mPosition, mLeft, mCenter, mRight);
}

void KXImageBackgroundTableViewCell::drawInteriorWithFrame(QPainter& painter, const QRectF& frame, const QString& text,
                                                           const QColor& textColour) const
{
    KXImageBackgroundBar::draw(painter, barPieces(frame));
    painter.save();
    painter.setPen(textColour);
    painter.drawText(textRect(frame), Qt::AlignLeft | Qt::AlignVCenter, text);
    painter.restore();
}

KXImageBackgroundTableViewCellDelegate::KXImageBackgroundTableViewCellDelegate(Configure configure, QObject* parent)
    : QStyledItemDelegate(parent), mConfigure(std::move(configure))
{
}

void KXImageBackgroundTableViewCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                                   const QModelIndex& index) const
{
    if (mConfigure)
        mConfigure(mCell, index);
    mCell.drawInteriorWithFrame(*painter, option.rect, index.data(Qt::DisplayRole).toString(),
                                option.palette.color(QPalette::Text));
}

QWidget* KXImageBackgroundTableViewCellDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                                              const QModelIndex&) const
{
    auto* editor = new QLineEdit(parent);
    editor->setFrame(false);
    // The bar shows through the editor.
    editor->setAttribute(Qt::WA_TranslucentBackground);
    QPalette palette = editor->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    editor->setPalette(palette);
    editor->setAutoFillBackground(false);
    return editor;
}

void KXImageBackgroundTableViewCellDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                                                  const QModelIndex&) const
{
    // The inset is taken from the whole cell, not the trimmed bar: at position 0 without overDraw
    // the editor starts 5 in, the drawn text 15.
    editor->setGeometry(KXImageBackgroundTableViewCell::editFrame(option.rect).toRect());
}
