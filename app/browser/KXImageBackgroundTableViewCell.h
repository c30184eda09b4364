#pragma once

#include <QPixmap>
#include <QRectF>
#include <QStyledItemDelegate>
#include <functional>

// A row drawn as one skinned bar spread over several columns: a left cap, a stretched centre
// and a right cap. Position 0 draws the left cap and the centre, 1 only the centre, 2 the
// centre and the right cap; any other position draws nothing. Caps keep their natural width
// and take the bar's height; each piece is drawn whole, stretched to its rectangle.
namespace KXImageBackgroundBar {
struct Piece
{
    QPixmap image;
    QRectF rect;
};
// The pieces in drawing order; pieces without an image are left out.
QList<Piece> pieces(const QRectF& bar, int position, const QPixmap& left, const QPixmap& centre, const QPixmap& right);
void draw(QPainter& painter, const QList<Piece>& pieces);
} // namespace KXImageBackgroundBar

// What both cells keep of the bar: the position of their column and the three pieces.
class KXImageBackgroundBarCell
{
public:
    qint32 position() const { return mPosition; }
    void setPosition(qint32 position) { mPosition = position; }
    QPixmap leftImage() const { return mLeft; }
    void setLeftImage(const QPixmap& image) { mLeft = image; }
    QPixmap centerImage() const { return mCenter; }
    void setCenterImage(const QPixmap& image) { mCenter = image; }
    QPixmap rightImage() const { return mRight; }
    void setRightImage(const QPixmap& image) { mRight = image; }
    // Exactly three images become left, centre and right; any other count changes nothing.
    void setImages(const QList<QPixmap>& images);

protected:
    qint32 mPosition = 0;
    QPixmap mLeft, mCenter, mRight;
};

// The text cell of such a bar: its text over the bar, editable. Without overDraw the bar keeps
// end margins (10 at the left end, 20 at the right end); while selected the alternative
// images are drawn instead of the normal ones.
class KXImageBackgroundTableViewCell : public KXImageBackgroundBarCell
{
public:
    bool isSelected() const { return mSelected; }
    void setSelected(bool selected) { mSelected = selected; }
    bool overDraw() const { return mOverDraw; }
    void setOverDraw(bool overDraw) { mOverDraw = overDraw; }
    QPixmap alternativeLeftImage() const { return mAltLeft; }
    void setAlternativeLeftImage(const QPixmap& image) { mAltLeft = image; }
    QPixmap alternativeCenterImage() const { return mAltCenter; }
    void setAlternativeCenterImage(const QPixmap& image) { mAltCenter = image; }
    QPixmap alternativeRightImage() const { return mAltRight; }
    void setAlternativeRightImage(const QPixmap& image) { mAltRight = image; }

    QRectF barRect(const QRectF& frame) const;
    QRectF textRect(const QRectF& frame) const { return barRect(frame).adjusted(5, 5, -5, -5); }
    QList<KXImageBackgroundBar::Piece> barPieces(const QRectF& frame) const;
    void drawInteriorWithFrame(QPainter& painter, const QRectF& frame, const QString& text, const QColor& textColour) const;

    // The editor's frame while editing: the cell inset by 5.
    static QRectF editFrame(const QRectF& frame) { return frame.adjusted(5, 5, -5, -5); }
    // The editor's frame when the text is selected for editing: origin +5, +5; 30 narrower, 20 lower.
    static QRectF selectFrame(const QRectF& frame)
    {
        return QRectF(frame.x() + 5, frame.y() + 5, frame.width() - 30, frame.height() - 20);
    }

private:
    bool mSelected = false;
    bool mOverDraw = false;
    QPixmap mAltLeft, mAltCenter, mAltRight;
};

// The delegate of a column drawn with a text cell: the configure function sets the cell's
// images, position and flags before each row is drawn (one cell per column, as a table
// reuses it); editing happens in a borderless, clear line edit 5 in from the cell's edges.
class KXImageBackgroundTableViewCellDelegate : public QStyledItemDelegate
{
public:
    using Configure = std::function<void(KXImageBackgroundTableViewCell&, const QModelIndex&)>;
    explicit KXImageBackgroundTableViewCellDelegate(Configure configure, QObject* parent = nullptr);

    KXImageBackgroundTableViewCell& cell() { return mCell; }
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    Configure mConfigure;
    mutable KXImageBackgroundTableViewCell mCell;
};
