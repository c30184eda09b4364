/*
 * Gives line edits and buttons colours from the theme registry or their callers.
 * KIColorizedTextField looks its colours up by identifier, copies them to its palette and rebuilds
 * its styled value in them; while it has no focus, its cell, if set, paints frame and text from
 * that state. The simple cell colours its strings as they are set, and the simple field changes
 * only its palette. The button keeps styled titles of its own and draws them over a textless push
 * button. An invalid QColor stands for no colour.
 */
#include "ui/kit/KIColorizedTextFields.h"

#include "extensions/appkit/KUColorExtensions.h"
#include "platform/ui/KPColorConversion.h"
#include "platform/ui/KPTextDrawing.h"
#include "ui/kit/KIButtonDrawer.h"
#include "ui/kit/KIColorizer.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionButton>
#include <QStylePainter>

namespace {

// The registry's colour for "<identifier><suffix>"; invalid when it has none.
QColor themeColor(const QString& identifier, const char* suffix)
{
    // A list of gradient stops does not convert to a single colour, so it answers invalid, as an
    // unknown identifier does.
    const QVariant value = KIColorizer::colorForIdentifier(identifier + QLatin1String(suffix));
    return value.canConvert<QColor>() ? value.value<QColor>() : QColor();
}

// Each colour the theme has for "<identifier><suffix>" replaces its target; the others stay.
void loadThemeColors(const QString& identifier, std::initializer_list<std::pair<const char*, QColor*>> targets)
{
    for (const auto& [suffix, target] : targets)
        if (const QColor color = themeColor(identifier, suffix); color.isValid())
            *target = color;
}

std::optional<KPColor> textColorOf(const QColor& color)
{
    return color.isValid() ? kpColorFromQColor(color) : std::nullopt;
}

// The text with every character in the colour.
KPAttributedString recoloured(KPAttributedString text, const std::optional<KPColor>& color)
{
    if (!color || text.isEmpty())
        return text;
    KPTextAttributes attributes;
    attributes.foregroundColor = color;
    text.addAttributes(attributes);
    return text;
}

} // namespace

QColor KIColorizedTextFieldCell::sRGBBackgroundColor(const QWidget* view)
{
    const auto* field = dynamic_cast<const KIColorizedTextField*>(view);
    if (!field || !field->backgroundColor().isValid())
        return QColor();
    return field->backgroundColor().toRgb();
}

// A brightness of 0.5 gives 0.6, and 0.95 is capped at 1.0. Without a valid background all three
// parts stay 0 and the outline is a grey of brightness 0.1.
QColor KIColorizedTextFieldCell::outlineColor(const QWidget* view)
{
    const QColor background = sRGBBackgroundColor(view);
    float hue = 0, saturation = 0, brightness = 0;
    if (background.isValid()) {
        // hsvHueF() answers -1 for greys; 0 does as well, since their saturation is 0.
        hue = std::max(0.0f, background.hsvHueF());
        saturation = background.hsvSaturationF();
        brightness = background.valueF();
    }
    return QColor::fromHsvF(hue, saturation, std::min(1.0f, brightness + 0.1f), 1.0f);
}

// In a 100 × 22 frame at the origin the outline fills y 0 to 21, leaving the last row to the light
// line of drawInnerShadowInFrame(). It is a filled shape, so the background has to be painted over
// it.
void KIColorizedTextFieldCell::drawOutlineInFrame(QPainter* painter, const QRectF& frame, const QWidget* view) const
{
    QPainterPath path;
    path.addRoundedRect(QRectF(frame.x(), frame.y(), frame.width(), frame.height() - 1), kCornerRadius, kCornerRadius);
    painter->fillPath(path, outlineColor(view));
}

// In the same 100 × 22 frame this fills x 1 to 99 and y 1 to 20, so one point of outline shows on
// each side.
void KIColorizedTextFieldCell::drawBackgroundInFrame(QPainter* painter, const QRectF& frame, const QColor& background) const
{
    if (!background.isValid())
        return;
    // The radius R − 2 is negative: the corners are square.
    painter->fillRect(QRectF(frame.x() + 1, frame.y() + 1, frame.width() - 2, frame.height() - 3), background);
}

// In the 100 × 22 frame the light line fills y 21 to 22, below the outline, and the dark one y 1
// to 2, the top row of the background. This has to run after drawBackgroundInFrame(), which would
// cover the dark line.
void KIColorizedTextFieldCell::drawInnerShadowInFrame(QPainter* painter, const QRectF& frame, const QColor& background) const
{
    painter->save();
    painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter->fillRect(
        QRectF(frame.x() + kCornerRadius, frame.y() + frame.height() - 1.0, frame.width() - 2 * kCornerRadius, 1.0),
        QColor::fromRgbF(1, 1, 1, 0.6f));
    painter->restore();
    if (background.isValid())
        painter->fillRect(QRectF(frame.x() + kCornerRadius, frame.y() + 1.0, frame.width() - 2 * kCornerRadius, 1.0),
                          KUColorExtensions::colorByChangingBrightness(background, -0.2));
}

// Text 14 points high in a height of 22 starts 4 below the top. Text taller than the frame gets a
// negative offset and sticks out equally at both ends.
bool KIColorizedTextFieldCell::drawInteriorWithFrame(QPainter* painter, const QRectF& frame,
                                                     const KPAttributedString& value) const
{
    if (value.isEmpty())
        return false;
    painter->save();
    painter->setRenderHint(QPainter::TextAntialiasing);
    const QRectF rect = frame.adjusted(2, 0, -2, 0);
    const QSizeF size = KPTextDrawing::size(value);
    KPTextDrawing::draw(*painter, value, QPointF(rect.x(), rect.y() + (rect.height() - size.height()) / 2));
    painter->restore();
    return true;
}

// Without a field the outline is the dark grey fallback, the light line is still drawn, and
// background and text are left out.
void KIColorizedTextFieldCell::drawWithFrame(QPainter* painter, const QRectF& frame, const KIColorizedTextField* field) const
{
    const QColor background = field ? field->backgroundColor() : QColor();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    drawOutlineInFrame(painter, frame, field);
    drawBackgroundInFrame(painter, frame, background);
    drawInnerShadowInFrame(painter, frame, background);
    painter->restore();
    if (field)
        drawInteriorWithFrame(painter, frame, field->attributedStringValue());
}

KIColorizedTextField::KIColorizedTextField(QWidget* parent) : QLineEdit(parent)
{
    // textEdited follows the user's typing, not setText(), so the setText() inside
    // setAttributedStringValue() does not lead back here. Without this link the cell would paint
    // the text from before the edit once the focus leaves.
    QObject::connect(this, &QLineEdit::textEdited, this,
                     [this](const QString& text) { setAttributedStringValue(KPAttributedString(text)); });
}

KIColorizedTextField::~KIColorizedTextField() = default;

void KIColorizedTextField::setColorIdentifier(const QString& identifier)
{
    if (identifier == mColorIdentifier)
        return;
    mColorIdentifier = identifier;
    loadColors();
}

void KIColorizedTextField::loadColors()
{
    if (mColorIdentifier.isEmpty())
        return;
    loadThemeColors(mColorIdentifier,
                    {{".background", &mBackgroundColor}, {".text", &mTextColor}, {".shadowColor", &mShadowColor}});
    applyPalette();
    // The value holds copies of the colours, so it is set to itself to be rebuilt after they
    // change.
    setAttributedStringValue(mValue);
}

void KIColorizedTextField::awakeFromNib()
{
    loadColors();
}

void KIColorizedTextField::setBackgroundColor(const QColor& color)
{
    mBackgroundColor = color;
    applyPalette();
}

void KIColorizedTextField::setTextColor(const QColor& color)
{
    mTextColor = color;
    applyPalette();
}

void KIColorizedTextField::setDrawsBackground(bool draws)
{
    mDrawsBackground = draws;
    applyPalette();
}

// Hands the colours to Qt's own painting, used while editing or without a cell. An invalid colour
// leaves its palette entry alone; a background that is not drawn becomes a transparent base.
void KIColorizedTextField::applyPalette()
{
    QPalette palette = this->palette();
    if (mTextColor.isValid())
        palette.setColor(QPalette::Text, mTextColor);
    if (mBackgroundColor.isValid())
        palette.setColor(QPalette::Base, mDrawsBackground ? mBackgroundColor : QColor(Qt::transparent));
    setPalette(palette);
    update();
}

void KIColorizedTextField::setStringValue(const QString& value)
{
    setAttributedStringValue(KPAttributedString(value));
}

void KIColorizedTextField::setAttributedStringValue(const KPAttributedString& value)
{
    // The starting attributes come from the old value, not from the argument; an empty old value
    // has none to give.
    KPTextAttributes attributes = mValue.isEmpty() ? KPTextAttributes() : mValue.attributesAt(0);
    attributes.foregroundColor = textColorOf(mTextColor);
    if (mDrawsBackground)
        attributes.backgroundColor = textColorOf(mBackgroundColor);
    if (mShadowColor.isValid()) {
        KPTextShadow shadow;
        shadow.offsetX = 0;
        shadow.offsetY = 1.0;
        shadow.blurRadius = 1.0;
        shadow.color = *kpColorFromQColor(mShadowColor);
        attributes.shadow = shadow;
    }
    // The argument may be mValue itself, as in loadColors(): the new string is complete before it
    // is assigned, and its characters are the same afterwards.
    mValue = KPAttributedString(value.string(), attributes);
    // After typing, the editor already holds this text; setting it again would move the cursor to
    // the end.
    if (text() != value.string())
        setText(value.string());
    update();
}

void KIColorizedTextField::setCell(std::unique_ptr<KIColorizedTextFieldCell> cell)
{
    mCell = std::move(cell);
    update();
}

void KIColorizedTextField::paintEvent(QPaintEvent* event)
{
    // While editing, the editor draws the text.
    if (!mCell || hasFocus()) {
        QLineEdit::paintEvent(event);
        return;
    }
    QPainter painter(this);
    mCell->drawWithFrame(&painter, QRectF(rect()), this);
    // The cell draws no text for an empty value, so the placeholder goes over its frame here.
    if (mValue.isEmpty() && !placeholderText().isEmpty()) {
        painter.setPen(palette().color(QPalette::PlaceholderText));
        painter.drawText(QRectF(rect()).adjusted(3, 0, -3, 0), Qt::AlignLeft | Qt::AlignVCenter, placeholderText());
    }
}

void KIColorizedSimpleTextFieldCell::setColorIdentifier(const QString& identifier)
{
    if (identifier == mColorIdentifier)
        return;
    mColorIdentifier = identifier;
    loadColors();
}

// Load the colours before setting strings: a string takes its colour when it is set, and loading
// leaves the stored ones alone.
void KIColorizedSimpleTextFieldCell::loadColors()
{
    if (mColorIdentifier.isEmpty())
        return;
    loadThemeColors(mColorIdentifier,
                    {{".background", &backgroundColor}, {".text", &textColor}, {".placeholder", &placeholderTextColor}});
}

std::unique_ptr<KIColorizedSimpleTextFieldCell> KIColorizedSimpleTextFieldCell::copy() const
{
    return std::make_unique<KIColorizedSimpleTextFieldCell>(*this);
}

void KIColorizedSimpleTextFieldCell::setStringValue(const QString& value)
{
    setAttributedStringValue(KPAttributedString(value));
}

void KIColorizedSimpleTextFieldCell::setAttributedStringValue(const KPAttributedString& value)
{
    mValue = recoloured(value, textColorOf(textColor));
}

void KIColorizedSimpleTextFieldCell::setPlaceholderString(const QString& placeholder)
{
    if (placeholderTextColor.isValid())
        setPlaceholderAttributedString(KPAttributedString(placeholder));
    else
        mPlaceholder = KPAttributedString(placeholder);
}

void KIColorizedSimpleTextFieldCell::setPlaceholderAttributedString(const KPAttributedString& placeholder)
{
    mPlaceholder = recoloured(placeholder, textColorOf(placeholderTextColor));
}

KIColorizedSimpleTextField::KIColorizedSimpleTextField(QWidget* parent) : QLineEdit(parent) {}

void KIColorizedSimpleTextField::awakeFromNib()
{
    if (mColorIdentifier.isEmpty())
        return;
    // Set also when the theme has no colour: the field then has none of its own.
    mTextColor = themeColor(mColorIdentifier, ".general.text");
    QPalette palette = this->palette();
    // Without a theme colour the default palette's entry replaces whatever was set before.
    palette.setColor(QPalette::Text, mTextColor.isValid() ? mTextColor : QPalette().color(QPalette::Text));
    setPalette(palette);
}

KIColoredTextButton::KIColoredTextButton(QWidget* parent) : QPushButton(parent) {}

// The new characters take the attributes at the start of the existing title, so a font set through
// setAttributedTitle() survives a plain setTitle().
KPAttributedString KIColoredTextButton::attributedStringWithTitle(const QString& title, const KPAttributedString& existing) const
{
    return recoloured(KPAttributedString(title, existing.attributesAt(0)), mTextColor);
}

void KIColoredTextButton::setAttributedTitle(const KPAttributedString& title)
{
    mTitle = title;
    // paintEvent() does not draw this text, but QPushButton works out its size hint from it.
    setText(title.string());
    update();
}

void KIColoredTextButton::setTitle(const QString& title)
{
    setAttributedTitle(attributedStringWithTitle(title, mTitle));
}

void KIColoredTextButton::setAlternateTitle(const QString& title)
{
    mAlternateTitle = attributedStringWithTitle(title, mAlternateTitle);
}

void KIColoredTextButton::setTextColor(const std::optional<KPColor>& color)
{
    if (color == mTextColor)
        return;
    mTextColor = color;
    setTitle(mTitle.string());
}

void KIColoredTextButton::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    // Emptied so that the style draws no title of its own under the styled one.
    option.text.clear();
    painter.drawControl(QStyle::CE_PushButton, option);
    const KPAttributedString& shown = isChecked() && !mAlternateTitle.isEmpty() ? mAlternateTitle : mTitle;
    KIButtonDrawer::drawTitle(&painter, shown, QRectF(rect()), this);
}
