/*
 * Checks the text layout of the Wave's displays in two stages. The first test takes the pure
 * functions, which fit a string into a field of ten characters and join three fields with bars
 * into one line. The second takes the setters, which build the same lines and hand them to a
 * writer callback with a display and a line number; a recording lambda stands in for the hardware.
 */
#include "grading/surfaces/KGTangentWaveDisplayTexts.h"

#include <gtest/gtest.h>

namespace T = KGTangentWaveDisplayTexts;

TEST(KGTangentWaveDisplayTexts, FieldsAndLines)
{
    struct Fit
    {
        std::optional<QString> text;
        QString fitted;
    };
    // Spare room is split evenly and an odd blank goes to the right: "Gain" leaves 6, so 3 on
    // either side, while "Printer R" leaves 1, which follows the text. Longer texts keep their
    // first ten characters.
    const Fit fits[] = {
        {QStringLiteral("Saturation"), QStringLiteral("Saturation")},
        {QStringLiteral("Printer R"), QStringLiteral("Printer R ")},
        {QString(), QString(10, u' ')},
        {std::nullopt, QString(10, u' ')},
        {QStringLiteral("Temperature!"), QStringLiteral("Temperatur")},
        {QStringLiteral("Gain"), QStringLiteral("   Gain   ")},
    };
    for (const Fit& f : fits)
        EXPECT_EQ(T::stringOfLength(10, f.text), f.fitted) << f.fitted.toStdString();

    // An invalid QVariant gives a blank field, not 0.00, so an unused knob differs from one at
    // zero.
    const QString values = T::knobValuesLine({-0.25, QVariant(), 1.0});
    EXPECT_EQ(values, QStringLiteral("  -0.25   |          |   1.00   "));

    const auto [upper, lower] = T::buttonTitlesLines({"Create", "Update", "Apply"});
    EXPECT_EQ(upper, QStringLiteral("          |          |          "));
    EXPECT_EQ(lower, QStringLiteral("  Create  |  Update  |  Apply   "));
    // A title without a line break goes to the lower line. With a break the first part moves to
    // the upper line, and a third part is dropped.
    const auto [bypassUpper, bypassLower] = T::buttonTitlesLines({"Bypass\nColor", "", "a\nb\nc"});
    EXPECT_EQ(bypassUpper, QStringLiteral("  Bypass  |          |    a     "));
    EXPECT_EQ(bypassLower, QStringLiteral("  Color   |          |    b     "));

    for (const QString& line :
         {values, upper, lower, bypassUpper, bypassLower, T::knobTitlesLine({"Saturation", "Printer R", "Lift Master"})}) {
        // Three fields of 10 and two bars make 32.
        EXPECT_EQ(line.size(), 32);
        EXPECT_EQ(line.count(u'|'), 2);
    }
}

TEST(KGTangentWaveDisplayTexts, WritesTheRoomsLines)
{
    struct Written
    {
        QString text;
        int display, line;
        bool operator==(const Written&) const = default;
    };
    QList<Written> written;
    const T::LineWriter write = [&](const QString& text, int display, int line) {
        written.append({text, display, line});
        return true;
    };
    T::setTitlesOfKnobsInDisplay(write, 1, {"A", "B", "C"});
    T::setValuesOfKnobsInDisplay(write, 2, {0.5, 0.0, -1.0});
    T::setTitlesOfButtonsInDisplay(write, 3, {"Bypass\nColor", "X", "Y"});
    // Button titles take two writes, upper line first, so three calls give four entries.
    ASSERT_EQ(written.size(), 4);
    EXPECT_EQ(written[0], (Written{"    A     |    B     |    C     ", 1, 1}));
    EXPECT_EQ(written[1], (Written{"   0.50   |   0.00   |  -1.00   ", 2, 2}));
    EXPECT_EQ(written[2].line, 4);
    EXPECT_EQ(written[3], (Written{"  Color   |    X     |    Y     ", 3, 5}));
}
