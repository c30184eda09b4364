#pragma once

#include "app/browser/KXImageBackgroundTableViewCell.h"

// The image cell of a skinned bar: its image over the bar, the bar widened to the left by 10
// (30 with overDraw) so that it runs under the column gap.
class KIImageBackgroundImageCell : public KXImageBackgroundBarCell
{
public:
    quint32 overDraw() const { return mOverDraw; }
    void setOverDraw(quint32 overDraw) { mOverDraw = overDraw; }

    QRectF barRect(const QRectF& frame) const;
    static QRectF imageRect(const QRectF& frame) { return frame.adjusted(5, 5, -5, -5); }
    QList<KXImageBackgroundBar::Piece> barPieces(const QRectF& frame) const;
    // The image is scaled down to fit, proportionally, centred in imageRect.
    void drawInteriorWithFrame(QPainter& painter, const QRectF& frame, const QPixmap& image) const;

private:
    quint32 mOverDraw = 0;
};

// The delegate of a column drawn with an image cell; the image is the index's decoration.
class KIImageBackgroundImageCellDelegate : public QStyledItemDelegate
{
public:
    using Configure = std::function<void(KIImageBackgroundImageCell&, const QModelIndex&)>;
    explicit KIImageBackgroundImageCellDelegate(Configure configure, QObject* parent = nullptr);

    KIImageBackgroundImageCell& cell() { return mCell; }
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    Configure mConfigure;
    mutable KIImageBackgroundImageCell mCell;
};
