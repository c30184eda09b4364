/*
 * Checks how a colour identifier set on a field or cell turns into theme colours, and how these
 * end up in the attributes of its text. A provider registered here supplies the entries, and the
 * lookups add an ending such as ".text" to the identifier. The colorizer behind them is shared by
 * the whole process, so the test that changes its map has to restore it. The button at the end
 * takes its colour directly and uses no theme.
 */
#include "ui/kit/KIColorizedTextFields.h"
#include "ui/kit/KIColorizer.h"

#include "platform/core/KPClassRegistry.h"
#include "platform/ui/KPColorConversion.h"

#include <QLabel>

#include <gtest/gtest.h>

class KITestFieldsColorProvider : public KIColorProvider
{
    KP_OBJECT(KITestFieldsColorProvider)

public:
    QVariantMap colorIdentifierMap() const override
    {
        // The gaps matter as much as the entries: "test.simple" has no background and "test.field"
        // no "general.text", and the tests rely on both being absent.
        return {{QStringLiteral("test.field.background"), QColor(40, 40, 40)},
                {QStringLiteral("test.field.text"), QColor(Qt::white)},
                {QStringLiteral("test.field.shadowColor"), QColor(Qt::black)},
                {QStringLiteral("test.simple.placeholder"), QColor(Qt::gray)},
                {QStringLiteral("test.simple.text"), QColor(Qt::yellow)},
                {QStringLiteral("test.simple.general.text"), QColor(Qt::cyan)}};
    }
};
// Registration is what lets the colorizer find the provider; the tests never create one
// themselves.
KP_REGISTER_CLASS(KITestFieldsColorProvider, KIColorProvider);

namespace {
const KPColor kWhite = KPColor::calibratedRGB(1, 1, 1, 1);
}

TEST(KIColorizedTextField, ThemeColoursStyleTheValue)
{
    KIColorizedTextField field;
    field.setStringValue(QStringLiteral("A001C003"));
    // The value is already there, so setting the identifier has to restyle the present text and
    // not just text set later.
    field.setColorIdentifier(QStringLiteral("test.field"));
    EXPECT_EQ(field.backgroundColor(), QColor(40, 40, 40));
    EXPECT_EQ(field.textColor(), QColor(Qt::white));
    const KPTextAttributes attributes = field.attributedStringValue().attributesAt(0);
    EXPECT_EQ(field.attributedStringValue().string(), QStringLiteral("A001C003"));
    EXPECT_EQ(attributes.foregroundColor, kWhite);
    EXPECT_FALSE(attributes.backgroundColor); // the field draws no background
    ASSERT_TRUE(attributes.shadow);
    // Blur and offset are fixed by the field; the theme supplies only the shadow's colour.
    EXPECT_EQ(attributes.shadow->blurRadius, 1.0);
    EXPECT_EQ(attributes.shadow->offsetX, 0.0);
    EXPECT_EQ(attributes.shadow->offsetY, 1.0);
    EXPECT_EQ(attributes.shadow->color, KPColor::calibratedRGB(0, 0, 0, 1));

    field.setDrawsBackground(true);
    KPTextAttributes bold;
    bold.font = KPTextFont{QStringLiteral("Helvetica"), 30, true};
    field.setAttributedStringValue(KPAttributedString(QStringLiteral("B002"), bold));
    const KPTextAttributes rebuilt = field.attributedStringValue().attributesAt(0);
    // The background colour enters the text attributes only while the field draws its background;
    // above, the same colour was loaded but left out.
    EXPECT_EQ(rebuilt.backgroundColor, kpColorFromQColor(QColor(40, 40, 40)));
    EXPECT_FALSE(rebuilt.font); // the value's own attributes are dropped
}

TEST(KIColorizedTextField, TheSameIdentifierLoadsColoursOnce)
{
    KIColorizedTextField field;
    field.setColorIdentifier(QStringLiteral("test.field"));
    KIColorizer& colorizer = KIColorizer::sharedColorizer();
    // Kept so that the shared map can be put back for the tests that run after this one.
    const QVariantMap saved = colorizer.colorIdentifierMap();
    QVariantMap changed = saved;
    changed.insert(QStringLiteral("test.field.text"), QColor(Qt::green));
    colorizer.setColorIdentifierMap(changed);
    // The identifier is unchanged, so the theme isn't read and the text stays white although the
    // map now says green.
    field.setColorIdentifier(QStringLiteral("test.field"));
    EXPECT_EQ(field.textColor(), QColor(Qt::white));
    field.awakeFromNib(); // reads the theme again
    EXPECT_EQ(field.textColor(), QColor(Qt::green));
    // Restored before the last step, so the green checked at the end can only be the field's own
    // kept colour; the theme says white again.
    colorizer.setColorIdentifierMap(saved);

    // Missing entries leave the colours as they are.
    field.setColorIdentifier(QStringLiteral("test.nothing"));
    EXPECT_EQ(field.textColor(), QColor(Qt::green));
}

TEST(KIColorizedTextFieldCell, OutlineIsBrighterThanTheBackground)
{
    QLabel other;
    const QColor plain = KIColorizedTextFieldCell::outlineColor(&other);
    // A plain label gets a dark outline with a value of 0.1. The field's background has 0.4, so
    // its outline has 0.5, with the same hue and full opacity. The tolerance covers the rounding
    // of colour components.
    EXPECT_NEAR(plain.valueF(), 0.1, 1e-3);
    KIColorizedTextField field;
    field.setBackgroundColor(QColor::fromHsvF(0.5f, 0.5f, 0.4f));
    const QColor outline = KIColorizedTextFieldCell::outlineColor(&field);
    EXPECT_NEAR(outline.valueF(), 0.5, 1e-3);
    EXPECT_NEAR(outline.hsvHueF(), 0.5, 1e-3);
    EXPECT_EQ(outline.alphaF(), 1.0);
}

TEST(KIColorizedSimpleTextField, CellAndFieldColours)
{
    KIColorizedSimpleTextFieldCell cell;
    cell.setPlaceholderString(QStringLiteral("plain"));
    EXPECT_FALSE(cell.placeholderAttributedString().attributesAt(0).foregroundColor);
    cell.setColorIdentifier(QStringLiteral("test.simple"));
    EXPECT_EQ(cell.textColor, QColor(Qt::yellow));
    EXPECT_EQ(cell.placeholderTextColor, QColor(Qt::gray));
    EXPECT_FALSE(cell.backgroundColor.isValid());
    cell.setPlaceholderString(QStringLiteral("Reel name"));
    EXPECT_EQ(cell.placeholderAttributedString().attributesAt(0).foregroundColor, kpColorFromQColor(QColor(Qt::gray)));

    KPTextAttributes font;
    font.font = KPTextFont{QStringLiteral("Helvetica"), 11};
    cell.setAttributedStringValue(KPAttributedString(QStringLiteral("A001"), font));
    // Index 3 is the last character of "A001", so the colour covers the whole value. Unlike
    // KIColorizedTextField, this cell adds its colour and keeps the font it was given.
    const KPTextAttributes kept = cell.attributedStringValue().attributesAt(3);
    EXPECT_EQ(kept.font, font.font);
    EXPECT_EQ(kept.foregroundColor, kpColorFromQColor(QColor(Qt::yellow)));
    const auto copy = cell.copy();
    EXPECT_EQ(copy->colorIdentifier(), QStringLiteral("test.simple"));
    EXPECT_EQ(copy->placeholderTextColor, QColor(Qt::gray));

    KIColorizedSimpleTextField field;
    field.setColorIdentifier(QStringLiteral("test.simple"));
    field.awakeFromNib();
    // The field reads the "general.text" entry, cyan, where the cell with the same identifier took
    // the yellow of "text".
    EXPECT_EQ(field.textColor(), QColor(Qt::cyan));
    field.setColorIdentifier(QStringLiteral("test.field"));
    field.awakeFromNib();
    // The missing entry also clears the earlier cyan, whereas KIColorizedTextField keeps its
    // colours in that case.
    EXPECT_FALSE(field.textColor().isValid()); // no "general.text": no colour of its own
}

TEST(KIColoredTextButton, TextColourAppliesAtOnce)
{
    KIColoredTextButton button;
    button.setTitle(QStringLiteral("Verify"));
    EXPECT_FALSE(button.attributedTitle().attributesAt(0).foregroundColor);
    const KPColor orange = KPColor::calibratedRGB(1, 0.5f, 0, 1);
    button.setTextColor(orange);
    EXPECT_EQ(button.attributedTitle().string(), QStringLiteral("Verify"));
    EXPECT_EQ(button.attributedTitle().attributesAt(0).foregroundColor, orange);
    // An alternate title set after the colour is coloured too, and the main title stays as it was.
    button.setAlternateTitle(QStringLiteral("Verifying"));
    EXPECT_EQ(button.attributedTitle().string(), QStringLiteral("Verify"));
    EXPECT_EQ(button.attributedAlternateTitle().string(), QStringLiteral("Verifying"));
    EXPECT_EQ(button.attributedAlternateTitle().attributesAt(0).foregroundColor, orange);
    EXPECT_EQ(button.text(), QStringLiteral("Verify"));
}
