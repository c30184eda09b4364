#pragma once

#include "platform/core/KPAttributedString.h"

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QList>
#include <QMetaType>
#include <QRectF>
#include <QStyledItemDelegate>
#include <memory>
#include <optional>

class QPainter;

// The role under which the kit's models answer a cell content's sort key (its text), so that a
// sorting proxy orders contents as their compare() does.
inline constexpr int KISortRole = Qt::UserRole + 0x4b49;

// An icon and a text for an image-and-text cell; the image slice is as wide as the image's best
// size for availableSizeForImage ((0, 0): the image's own size).
struct KIImageAndTextCellContent
{
    QString text;
    QIcon image;
    QSizeF availableSizeForImage{0, 0};

    static KIImageAndTextCellContent contentWithImage(const QIcon& image, const QString& text);
    static KIImageAndTextCellContent contentWithImage(const QIcon& image, const QString& text, const QSizeF& size);
    // The texts compared case-sensitively, without locale: -1, 0 or 1.
    int compare(const KIImageAndTextCellContent& other) const;
    QString sortKey() const { return text; }
};

// Several styled strings drawn stacked as one centred block.
struct KIMultipleAttributedStringCellContent
{
    QList<KPAttributedString> attributedStrings;

    static KIMultipleAttributedStringCellContent contentWithAttributedStrings(const QList<KPAttributedString>& strings);
    // The plain texts of the first strings compared as the image-and-text content does.
    int compare(const KIMultipleAttributedStringCellContent& other) const;
    QString sortKey() const;
};

Q_DECLARE_METATYPE(KIImageAndTextCellContent)
Q_DECLARE_METATYPE(KIMultipleAttributedStringCellContent)

// The sort key of a cell value: a content's text, any other value as it is.
QVariant kiSortKeyForValue(const QVariant& value);

// A text cell of a table column (the platform's text-field cell): one line of text in a font and
// colour, truncated at the tail, drawn inset 2 points from the sides. Views are flipped.
class KITextCell
{
public:
    KITextCell();
    virtual ~KITextCell();
    virtual std::unique_ptr<KITextCell> copy() const;

    QString stringValue() const { return mStringValue; }
    void setStringValue(const QString& value) { mStringValue = value; }
    // Strings and numbers become the string value.
    virtual void setObjectValue(const QVariant& value);
    QFont font() const { return mFont; }
    void setFont(const QFont& font) { mFont = font; }
    QColor textColor() const { return mTextColor; }
    void setTextColor(const QColor& color) { mTextColor = color; }
    QColor highlightedTextColor() const { return mHighlightedTextColor; }
    void setHighlightedTextColor(const QColor& color) { mHighlightedTextColor = color; }
    bool isHighlighted() const { return mHighlighted; }
    void setHighlighted(bool highlighted) { mHighlighted = highlighted; }
    bool drawsBackground() const { return mDrawsBackground; }
    void setDrawsBackground(bool draws) { mDrawsBackground = draws; }
    QColor backgroundColor() const { return mBackgroundColor; }
    void setBackgroundColor(const QColor& color) { mBackgroundColor = color; }

    // The frame shrunk by dy = floor((height − (ascender − descender)) / 2) at top and bottom.
    static QRectF verticalCenteredFrame(const QRectF& frame, double ascender, double descender);
    QRectF verticalCenteredFrameFromFrame(const QRectF& frame) const;

    virtual QRectF titleRectForBounds(const QRectF& bounds) const;
    // Where the field editor goes when the cell is edited or selected in that frame.
    virtual QRectF editingFrame(const QRectF& frame) const { return frame; }
    virtual void drawWithFrame(QPainter* painter, const QRectF& frame, const QWidget* view) const;
    virtual void drawInteriorWithFrame(QPainter* painter, const QRectF& frame, const QWidget* view) const;
    virtual QSizeF cellSize() const;

protected:
    QColor shownTextColor() const { return mHighlighted ? mHighlightedTextColor : mTextColor; }

private:
    QString mStringValue;
    QFont mFont;
    QColor mTextColor;
    QColor mHighlightedTextColor;
    QColor mBackgroundColor;
    bool mHighlighted = false;
    bool mDrawsBackground = false;
};

// A text cell whose text, editing and selection are centred vertically.
class KIVerticalCenteredTextCell : public KITextCell
{
public:
    std::unique_ptr<KITextCell> copy() const override;
    QRectF editingFrame(const QRectF& frame) const override;
    void drawInteriorWithFrame(QPainter* painter, const QRectF& frame, const QWidget* view) const override;
};

// An icon 3 points from the left of a vertically centred, editable text.
class KIImageAndTextCell : public KITextCell
{
public:
    static constexpr double kImageMargin = 3;

    std::unique_ptr<KITextCell> copy() const override;
    // A content gives image, size and text; none clears image and text.
    void setObjectValue(const QVariant& value) override;
    QIcon image() const { return mImage; }
    void setImage(const QIcon& image) { mImage = image; }
    QSizeF availableSizeForImage() const { return mAvailableSizeForImage; }
    void setAvailableSizeForImage(const QSizeF& size) { mAvailableSizeForImage = size; }

    // The image's own size (its first representation's); empty without an image.
    static QSizeF imageSize(const QIcon& image);
    // The representation the image draws at that size: the smallest that covers it, else the
    // largest.
    static QSize bestRepresentationSize(const QIcon& image, const QSizeF& size);
    QSizeF bestImageSize() const;
    QRectF imageRectForBounds(const QRectF& bounds) const;
    QRectF titleRectForBounds(const QRectF& bounds) const override;
    QRectF editingFrame(const QRectF& frame) const override;
    void drawWithFrame(QPainter* painter, const QRectF& frame, const QWidget* view) const override;
    void drawInteriorWithFrame(QPainter* painter, const QRectF& frame, const QWidget* view) const override;
    QSizeF cellSize() const override;
    // True for a point on the image (the content area); elsewhere the text's hit test, true
    // inside the text's frame.
    bool hitTest(const QPointF& point, const QRectF& frame) const;

private:
    double imageSliceWidth() const;

    QIcon mImage;
    QSizeF mAvailableSizeForImage{0, 0};
};

// Styled strings stacked from the top of a centred block; any other value clears the content.
class KIMultipleAttributedStringCell : public KITextCell
{
public:
    std::unique_ptr<KITextCell> copy() const override;
    void setObjectValue(const QVariant& value) override;
    const std::optional<KIMultipleAttributedStringCellContent>& content() const { return mContent; }
    void setContent(std::optional<KIMultipleAttributedStringCellContent> content) { mContent = std::move(content); }

    // The tops of strings of these heights in the frame: the block of their total height
    // centred (dy = floor((height − total) / 2), single precision), each below the last.
    static QList<double> stringTops(const QRectF& frame, const QList<double>& heights);
    // The strings' colour: the highlighted text colour while highlighted in a view that has the
    // focus in the active window, else the text colour.
    QColor stringColor(const QWidget* view) const;
    void drawWithFrame(QPainter* painter, const QRectF& frame, const QWidget* view) const override;

private:
    std::optional<KIMultipleAttributedStringCellContent> mContent;
};

// The item delegate that draws a column with a copy of its cell per row: the cell takes the
// index's display value and the row's selection, and an edited cell puts its editor in the
// cell's editing frame. The cell's text goes back to the model as the edit value.
class KICellDelegate : public QStyledItemDelegate
{
public:
    explicit KICellDelegate(std::unique_ptr<KITextCell> prototype, QObject* parent = nullptr);
    ~KICellDelegate() override;

    KITextCell& prototype() const { return *mPrototype; }
    // The prototype's copy for the index, set up as the row draws it.
    std::unique_ptr<KITextCell> cellForIndex(const QStyleOptionViewItem& option, const QModelIndex& index) const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    std::unique_ptr<KITextCell> mPrototype;
};
