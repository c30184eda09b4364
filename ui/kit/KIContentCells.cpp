/*
 * Draws, measures and edits item view entries through small cell objects. For each request
 * KICellDelegate copies its prototype cell, loads the index's display value into the copy with
 * setObjectValue() and asks it to paint, give its size or place the editor. Values may be plain,
 * or content structs that carry an image with text or several styled strings; sorting compares
 * such contents by their sort key. In the cells, drawWithFrame() paints the surroundings and
 * drawInteriorWithFrame() the text, which subclasses shift by passing on a smaller frame.
 */
#include "ui/kit/KIContentCells.h"

#include "platform/ui/KPColorConversion.h"
#include "platform/ui/KPFonts.h"
#include "platform/ui/KPTextDrawing.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QPainter>
#include <cmath>

namespace {

// QString::compare() promises only the sign of its result; this makes it exactly -1, 0 or 1.
int sign(int value)
{
    return value < 0 ? -1 : value > 0 ? 1 : 0;
}

// Leaves 2 points free on either side; KITextCell::cellSize() adds these 4 to the text's width.
QRectF textRect(const QRectF& frame)
{
    return frame.adjusted(2, 0, -2, 0);
}

} // namespace

// Contents

KIImageAndTextCellContent KIImageAndTextCellContent::contentWithImage(const QIcon& image, const QString& text)
{
    KIImageAndTextCellContent content;
    content.image = image;
    content.text = text;
    return content;
}

// The size is the room bestImageSize() fits the image into; a zero width or height there means the
// image's own size.
KIImageAndTextCellContent KIImageAndTextCellContent::contentWithImage(const QIcon& image, const QString& text,
                                                                      const QSizeF& size)
{
    KIImageAndTextCellContent content = contentWithImage(image, text);
    content.availableSizeForImage = size;
    return content;
}

int KIImageAndTextCellContent::compare(const KIImageAndTextCellContent& other) const
{
    return sign(text.compare(other.text, Qt::CaseSensitive));
}

KIMultipleAttributedStringCellContent
KIMultipleAttributedStringCellContent::contentWithAttributedStrings(const QList<KPAttributedString>& strings)
{
    KIMultipleAttributedStringCellContent content;
    content.attributedStrings = strings;
    return content;
}

// Only the first string counts for sorting. An empty list gives an empty key and so comes before
// any text.
QString KIMultipleAttributedStringCellContent::sortKey() const
{
    return attributedStrings.isEmpty() ? QString() : attributedStrings.first().string();
}

int KIMultipleAttributedStringCellContent::compare(const KIMultipleAttributedStringCellContent& other) const
{
    return sign(sortKey().compare(other.sortKey(), Qt::CaseSensitive));
}

namespace {

// A content converts to its sort key, so that the standard comparison of sort descriptors
// (which compares values of one type by their text) and sorting proxies order contents as
// compare() does.
const bool kContentConvertersRegistered = [] {
    QMetaType::registerConverter<KIImageAndTextCellContent, QString>(&KIImageAndTextCellContent::sortKey);
    QMetaType::registerConverter<KIMultipleAttributedStringCellContent, QString>(
        &KIMultipleAttributedStringCellContent::sortKey);
    // The value itself carries nothing: initialising the constant is what runs the registration as
    // the program loads.
    return true;
}();

} // namespace

// Unwraps the two content types to their text and passes other values through unchanged.
QVariant kiSortKeyForValue(const QVariant& value)
{
    if (value.metaType() == QMetaType::fromType<KIImageAndTextCellContent>())
        return value.value<KIImageAndTextCellContent>().sortKey();
    if (value.metaType() == QMetaType::fromType<KIMultipleAttributedStringCellContent>())
        return value.value<KIMultipleAttributedStringCellContent>().sortKey();
    return value;
}

// KITextCell

KITextCell::KITextCell()
    : mFont(KPFonts::systemFont(12)), mTextColor(Qt::black), mHighlightedTextColor(Qt::white), mBackgroundColor(Qt::white)
{
}

KITextCell::~KITextCell() = default;

// Each subclass overrides this to copy its own type; through the base version the delegate would
// get a plain KITextCell without the subclass's drawing.
std::unique_ptr<KITextCell> KITextCell::copy() const
{
    return std::make_unique<KITextCell>(*this);
}

void KITextCell::setObjectValue(const QVariant& value)
{
    mStringValue = value.isValid() && !value.isNull() ? value.toString() : QString();
}

// The descender is negative. With ascender 11 and descender -3 the line is 14 high: a frame of 19
// gives 2.5, floored to 2, and a result 15 high. A frame of 10 gives -2, so the result grows by 2
// at each end and is 14 high.
QRectF KITextCell::verticalCenteredFrame(const QRectF& frame, double ascender, double descender)
{
    const double lineHeight = ascender - descender;
    const double dy = std::trunc(std::floor((frame.height() - lineHeight) / 2));
    return frame.adjusted(0, dy, 0, -dy);
}

QRectF KITextCell::verticalCenteredFrameFromFrame(const QRectF& frame) const
{
    const QFontMetricsF metrics(mFont);
    // Qt gives the descent as a positive number, hence the minus sign.
    return verticalCenteredFrame(frame, metrics.ascent(), -metrics.descent());
}

QRectF KITextCell::titleRectForBounds(const QRectF& bounds) const
{
    return textRect(bounds);
}

void KITextCell::drawWithFrame(QPainter* painter, const QRectF& frame, const QWidget* view) const
{
    if (mDrawsBackground)
        painter->fillRect(frame, mBackgroundColor);
    drawInteriorWithFrame(painter, frame, view);
}

// Draws from the top of the given frame, so a subclass centres the text by passing a centred
// frame. Text too wide for the rectangle ends in an ellipsis.
void KITextCell::drawInteriorWithFrame(QPainter* painter, const QRectF& frame, const QWidget*) const
{
    if (mStringValue.isEmpty())
        return;
    const QRectF rect = textRect(frame);
    const QFontMetricsF metrics(mFont);
    painter->setFont(mFont);
    painter->setPen(shownTextColor());
    painter->drawText(rect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                      metrics.elidedText(mStringValue, Qt::ElideRight, rect.width()));
}

QSizeF KITextCell::cellSize() const
{
    const QFontMetricsF metrics(mFont);
    return QSizeF(metrics.horizontalAdvance(mStringValue) + 4, metrics.height());
}

// KIVerticalCenteredTextCell

std::unique_ptr<KITextCell> KIVerticalCenteredTextCell::copy() const
{
    return std::make_unique<KIVerticalCenteredTextCell>(*this);
}

// The frame the text is drawn in, so that the editor opens right over it.
QRectF KIVerticalCenteredTextCell::editingFrame(const QRectF& frame) const
{
    return verticalCenteredFrameFromFrame(frame);
}

void KIVerticalCenteredTextCell::drawInteriorWithFrame(QPainter* painter, const QRectF& frame, const QWidget* view) const
{
    KITextCell::drawInteriorWithFrame(painter, verticalCenteredFrameFromFrame(frame), view);
}

// KIImageAndTextCell

std::unique_ptr<KITextCell> KIImageAndTextCell::copy() const
{
    return std::make_unique<KIImageAndTextCell>(*this);
}

// A null value clears image and text, and a content replaces both. Any other value changes only
// the text, so an image set on the cell before stays beside it.
void KIImageAndTextCell::setObjectValue(const QVariant& value)
{
    if (!value.isValid() || value.isNull()) {
        mImage = QIcon();
        setStringValue(QString());
        return;
    }
    if (value.metaType() == QMetaType::fromType<KIImageAndTextCellContent>()) {
        const auto content = value.value<KIImageAndTextCellContent>();
        mImage = content.image;
        mAvailableSizeForImage = content.availableSizeForImage;
        setStringValue(content.text);
        return;
    }
    KITextCell::setObjectValue(value);
}

QSizeF KIImageAndTextCell::imageSize(const QIcon& image)
{
    const QList<QSize> sizes = image.availableSizes();
    return sizes.isEmpty() ? QSizeF() : QSizeF(sizes.first());
}

// Picks the smallest representation that covers the size, or the largest one if none does. With
// 16, 32 and 64 square, a wish for 24 × 24 gives 32 and one for 100 × 100 gives 64. The areas are
// compared in 64 bits so that large sizes do not overflow.
QSize KIImageAndTextCell::bestRepresentationSize(const QIcon& image, const QSizeF& size)
{
    QSize best;
    QSize largest;
    for (const QSize& each : image.availableSizes()) {
        if (each.width() >= size.width() && each.height() >= size.height() &&
            (!best.isValid() || qint64(each.width()) * each.height() < qint64(best.width()) * best.height()))
            best = each;
        if (!largest.isValid() || qint64(each.width()) * each.height() > qint64(largest.width()) * largest.height())
            largest = each;
    }
    return best.isValid() ? best : largest;
}

// Shrinks to the room but does not enlarge. With the same three sizes, room for 24 × 24 finds 32,
// which is too big, so the answer is 24 × 24; room for 100 × 100 finds 64 and stays at 64 × 64.
QSizeF KIImageAndTextCell::bestImageSize() const
{
    const QSizeF available = mAvailableSizeForImage;
    if (available.width() == 0 || available.height() == 0)
        return imageSize(mImage);
    const QSize representation = bestRepresentationSize(mImage, available);
    if (representation.width() > available.width() || representation.height() > available.height())
        return available;
    return QSizeF(representation);
}

double KIImageAndTextCell::imageSliceWidth() const
{
    return kImageMargin + (mImage.isNull() ? 0.0 : bestImageSize().width());
}

// The offset is rounded up to whole points: an image 16 high in bounds of 21 has 2.5 above it,
// which becomes 3.
QRectF KIImageAndTextCell::imageRectForBounds(const QRectF& bounds) const
{
    if (mImage.isNull())
        return QRectF();
    const QSizeF size = bestImageSize();
    return QRectF(bounds.x() + kImageMargin, bounds.y() + std::ceil((bounds.height() - size.height()) / 2), size.width(),
                  size.height());
}

QRectF KIImageAndTextCell::titleRectForBounds(const QRectF& bounds) const
{
    if (mImage.isNull())
        return KITextCell::titleRectForBounds(bounds);
    const double slice = imageSliceWidth();
    return bounds.adjusted(slice, 0, 0, 0);
}

QRectF KIImageAndTextCell::editingFrame(const QRectF& frame) const
{
    return verticalCenteredFrameFromFrame(frame.adjusted(imageSliceWidth(), 0, 0, 0));
}

// Cuts a slice for the image off the left and leaves the rest to the base class, which fills its
// background and calls back into this class's drawInteriorWithFrame() for the text.
void KIImageAndTextCell::drawWithFrame(QPainter* painter, const QRectF& frame, const QWidget* view) const
{
    QRectF rest = frame;
    if (!mImage.isNull()) {
        const QSizeF size = bestImageSize();
        const QRectF slice(frame.x(), frame.y(), imageSliceWidth(), frame.height());
        rest = frame.adjusted(slice.width(), 0, 0, 0);
        // The base class fills only the rest of the frame, so the slice gets its background here,
        // before the image goes on top.
        if (drawsBackground())
            painter->fillRect(slice, backgroundColor());
        const QRectF target(slice.x() + kImageMargin, slice.y() + std::ceil((rest.height() - size.height()) / 2),
                            size.width(), size.height());
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatio() : 1.0;
        // Asked for at the device's ratio to stay sharp: a 16 × 16 target at ratio 2 may get 32 ×
        // 32 pixels. The source rectangle is therefore the pixmap's own, in pixels, scaled into
        // the target.
        const QPixmap pixmap = mImage.pixmap(target.size().toSize(), ratio);
        painter->drawPixmap(target, pixmap, QRectF(pixmap.rect()));
    }
    KITextCell::drawWithFrame(painter, rest, view);
}

void KIImageAndTextCell::drawInteriorWithFrame(QPainter* painter, const QRectF& frame, const QWidget* view) const
{
    KITextCell::drawInteriorWithFrame(painter, verticalCenteredFrameFromFrame(frame), view);
}

QSizeF KIImageAndTextCell::cellSize() const
{
    QSizeF size = KITextCell::cellSize();
    size.rwidth() += kImageMargin + (mImage.isNull() ? 0.0 : bestImageSize().width());
    return size;
}

// A point in the margin at the left edge misses, with or without an image.
bool KIImageAndTextCell::hitTest(const QPointF& point, const QRectF& frame) const
{
    const double slice = imageSliceWidth();
    if (!mImage.isNull() && QRectF(frame.x() + kImageMargin, frame.y(), slice, frame.height()).contains(point))
        return true;
    return frame.adjusted(slice, 0, 0, 0).contains(point);
}

// KIMultipleAttributedStringCell

std::unique_ptr<KITextCell> KIMultipleAttributedStringCell::copy() const
{
    return std::make_unique<KIMultipleAttributedStringCell>(*this);
}

// Any other type of value empties the cell, which then draws nothing.
void KIMultipleAttributedStringCell::setObjectValue(const QVariant& value)
{
    if (value.metaType() == QMetaType::fromType<KIMultipleAttributedStringCellContent>())
        mContent = value.value<KIMultipleAttributedStringCellContent>();
    else
        mContent.reset();
}

// Stacks the strings as one block centred in the frame. Two strings 14 high in a frame at y 100
// and 50 high leave 22, so the tops are 111 and 125. A block taller than the frame starts above
// it.
QList<double> KIMultipleAttributedStringCell::stringTops(const QRectF& frame, const QList<double>& heights)
{
    double total = 0;
    for (double height : heights)
        total += height;
    const float dy = std::floor(float((frame.height() - total) / 2));
    double y = frame.y() + dy;
    QList<double> tops;
    for (double height : heights) {
        tops.append(y);
        y += height;
    }
    return tops;
}

// The highlighted colour needs the view to have the focus in the active window; otherwise, and
// without a view, a selected row keeps the normal text colour.
QColor KIMultipleAttributedStringCell::stringColor(const QWidget* view) const
{
    const bool focused = view && view->hasFocus() && view->window() == QApplication::activeWindow();
    return isHighlighted() && focused ? highlightedTextColor() : textColor();
}

void KIMultipleAttributedStringCell::drawWithFrame(QPainter* painter, const QRectF& frame, const QWidget* view) const
{
    // Also protects tops.first() below, which needs at least one string.
    if (!mContent || mContent->attributedStrings.isEmpty())
        return;
    QList<double> heights;
    QList<QSizeF> sizes;
    for (const KPAttributedString& string : mContent->attributedStrings) {
        sizes.append(KPTextDrawing::size(string));
        heights.append(sizes.last().height());
    }
    const QList<double> tops = stringTops(frame, heights);
    const double dy = tops.first() - frame.y();
    // The height of the whole block, 28 in the example of stringTops(), is given to every string,
    // not just its own height.
    const double height = frame.height() - 2 * dy;
    KPTextAttributes colour;
    colour.foregroundColor = kpColorFromQColor(stringColor(view)).value_or(KPColor::calibratedRGB(0, 0, 0, 1));
    for (qsizetype i = 0; i < mContent->attributedStrings.size(); ++i) {
        // A copy, so that the colour laid over it does not reach the stored content.
        KPAttributedString string = mContent->attributedStrings[i];
        string.addAttributes(colour);
        KPTextDrawing::draw(*painter, string, QRectF(frame.x(), tops[i], frame.width(), height));
    }
}

// KICellDelegate

KICellDelegate::KICellDelegate(std::unique_ptr<KITextCell> prototype, QObject* parent)
    : QStyledItemDelegate(parent), mPrototype(std::move(prototype))
{
}

KICellDelegate::~KICellDelegate() = default;

// Works on a copy because the prototype serves every index. Painting, size and editor placement
// all come through here and so see the same value and state.
std::unique_ptr<KITextCell> KICellDelegate::cellForIndex(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    std::unique_ptr<KITextCell> cell = mPrototype->copy();
    cell->setObjectValue(index.data(Qt::DisplayRole));
    cell->setHighlighted(option.state & QStyle::State_Selected);
    return cell;
}

void KICellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // Only a selected row gets the style's panel; it goes underneath, before the cell draws.
    if (option.state & QStyle::State_Selected) {
        QStyleOptionViewItem background = option;
        background.index = index;
        const QWidget* widget = option.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        style->drawPrimitive(QStyle::PE_PanelItemViewItem, &background, painter, widget);
    }
    painter->save();
    // Cells can reach beyond their frame, for instance with a line taller than the row.
    // Intersecting keeps the clip the view has already set.
    painter->setClipRect(option.rect, Qt::IntersectClip);
    cellForIndex(option, index)->drawWithFrame(painter, QRectF(option.rect), option.widget);
    painter->restore();
}

QSize KICellDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // Rows are at least 18 high: a text height of 15.6 rounds to 16 and is raised to 18. The 0
    // leaves the width as measured.
    return cellForIndex(option, index)->cellSize().toSize().expandedTo(QSize(0, 18));
}

QWidget* KICellDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const
{
    auto* editor = new QLineEdit(parent);
    // Without a frame and extra margins the edited text stays close to where the cell drew it.
    editor->setFrame(false);
    editor->setFont(mPrototype->font());
    editor->setTextMargins(0, 0, 0, 0);
    return editor;
}

void KICellDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    // Goes through a cell so that an image and text content shows up in the editor as its text.
    if (auto* line = qobject_cast<QLineEdit*>(editor)) {
        std::unique_ptr<KITextCell> cell = mPrototype->copy();
        cell->setObjectValue(index.data(Qt::DisplayRole));
        line->setText(cell->stringValue());
    }
}

void KICellDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    // The model receives a plain string, even where its display value is a content struct, and has
    // to accept that under EditRole.
    if (auto* line = qobject_cast<QLineEdit*>(editor))
        model->setData(index, line->text(), Qt::EditRole);
}

void KICellDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    editor->setGeometry(cellForIndex(option, index)->editingFrame(QRectF(option.rect)).toRect());
}
