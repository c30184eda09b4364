#pragma once

#include "platform/core/KPAttributedString.h"

#include <QColor>
#include <QLineEdit>
#include <QPushButton>
#include <memory>
#include <optional>

class KIColorizedTextField;

// Paints a rounded, lightly embossed field: an outline a little brighter than the field's
// background, the background, a light line along the bottom and a darker one along the top,
// then the text (unless the field is being edited).
class KIColorizedTextFieldCell
{
public:
    static constexpr double kCornerRadius = 1.0;

    // The field's background colour; invalid for any other view.
    static QColor sRGBBackgroundColor(const QWidget* view);
    // The background's hue and saturation at 0.1 more brightness, opaque.
    static QColor outlineColor(const QWidget* view);
    void drawWithFrame(QPainter* painter, const QRectF& frame, const KIColorizedTextField* field) const;
    void drawOutlineInFrame(QPainter* painter, const QRectF& frame, const QWidget* view) const;
    void drawBackgroundInFrame(QPainter* painter, const QRectF& frame, const QColor& background) const;
    void drawInnerShadowInFrame(QPainter* painter, const QRectF& frame, const QColor& background) const;
    // Nothing for an empty value (the placeholder is the field's own drawing); answers whether
    // it drew.
    bool drawInteriorWithFrame(QPainter* painter, const QRectF& frame, const KPAttributedString& value) const;
};

// A text field whose background, text and text-shadow colours come from the theme registry by
// its colour identifier ("<identifier>.background", ".text", ".shadowColor"), read when the
// identifier is set and in awakeFromNib. Its value is styled text rebuilt in those colours.
class KIColorizedTextField : public QLineEdit
{
public:
    explicit KIColorizedTextField(QWidget* parent = nullptr);
    ~KIColorizedTextField() override;

    QString colorIdentifier() const { return mColorIdentifier; }
    // The same identifier again does nothing.
    void setColorIdentifier(const QString& identifier);
    void loadColors();
    void awakeFromNib();

    QColor backgroundColor() const { return mBackgroundColor; }
    void setBackgroundColor(const QColor& color);
    QColor textColor() const { return mTextColor; }
    void setTextColor(const QColor& color);
    QColor shadowColor() const { return mShadowColor; }
    void setShadowColor(const QColor& color) { mShadowColor = color; }
    bool drawsBackground() const { return mDrawsBackground; }
    void setDrawsBackground(bool draws);

    KPAttributedString attributedStringValue() const { return mValue; }
    void setStringValue(const QString& value);
    // Keeps the characters only: the attributes are the field's current first ones with its
    // text colour, its background colour when it draws its background, and a shadow of its
    // shadow colour (offset (0, 1), blur 1).
    void setAttributedStringValue(const KPAttributedString& value);

    // A cell paints the field while it is not being edited.
    void setCell(std::unique_ptr<KIColorizedTextFieldCell> cell);
    KIColorizedTextFieldCell* cell() const { return mCell.get(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void applyPalette();

    std::unique_ptr<KIColorizedTextFieldCell> mCell;
    QString mColorIdentifier;
    QColor mBackgroundColor;
    QColor mTextColor;
    QColor mShadowColor;
    bool mDrawsBackground = false;
    KPAttributedString mValue;
};

// The value and colours of a simple themed field: "<identifier>.background", ".text" and
// ".placeholder" from the theme registry, each only when the registry has it.
class KIColorizedSimpleTextFieldCell
{
public:
    QString colorIdentifier() const { return mColorIdentifier; }
    void setColorIdentifier(const QString& identifier);
    void loadColors();
    // A copy sharing the identifier and placeholder colour.
    std::unique_ptr<KIColorizedSimpleTextFieldCell> copy() const;

    QColor backgroundColor;
    QColor textColor;
    QColor placeholderTextColor;

    KPAttributedString attributedStringValue() const { return mValue; }
    void setStringValue(const QString& value);
    // Keeps the value's attributes, in the text colour over the whole length (when it has one).
    void setAttributedStringValue(const KPAttributedString& value);
    KPAttributedString placeholderAttributedString() const { return mPlaceholder; }
    // Styled in the placeholder colour when there is one, else kept plain.
    void setPlaceholderString(const QString& placeholder);
    void setPlaceholderAttributedString(const KPAttributedString& placeholder);

private:
    QString mColorIdentifier;
    KPAttributedString mValue;
    KPAttributedString mPlaceholder;
};

// A line edit whose text colour is the theme's "<identifier>.general.text" (none when the
// theme lacks it), set in awakeFromNib.
class KIColorizedSimpleTextField : public QLineEdit
{
public:
    explicit KIColorizedSimpleTextField(QWidget* parent = nullptr);
    QString colorIdentifier() const { return mColorIdentifier; }
    void setColorIdentifier(const QString& identifier) { mColorIdentifier = identifier; }
    void awakeFromNib();
    QColor textColor() const { return mTextColor; }

private:
    QString mColorIdentifier;
    QColor mTextColor;
};

// A button whose title and alternate title are drawn in its text colour.
class KIColoredTextButton : public QPushButton
{
public:
    explicit KIColoredTextButton(QWidget* parent = nullptr);

    std::optional<KPColor> textColor() const { return mTextColor; }
    // A different colour re-colours the title at once.
    void setTextColor(const std::optional<KPColor>& color);
    KPAttributedString attributedTitle() const { return mTitle; }
    void setAttributedTitle(const KPAttributedString& title);
    KPAttributedString attributedAlternateTitle() const { return mAlternateTitle; }
    void setAttributedAlternateTitle(const KPAttributedString& title) { mAlternateTitle = title; }
    void setTitle(const QString& title);
    void setAlternateTitle(const QString& title);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    KPAttributedString attributedStringWithTitle(const QString& title, const KPAttributedString& existing) const;

    std::optional<KPColor> mTextColor;
    KPAttributedString mTitle;
    KPAttributedString mAlternateTitle;
};
