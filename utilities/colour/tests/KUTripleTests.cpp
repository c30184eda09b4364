/*
 * Checks the colour triples (RGB, HSV, ARL and TTL) and the value transformers that carry such
 * conversions through QVariant. Triples come from class factories as shared pointers, are
 * converted, and are mostly compared component by component through one tolerance helper. The
 * transformer tests box a triple with kpObjectValue, send it forward or back, and unbox the answer
 * with kpObjectFromValue, where a refused input shows as an invalid QVariant. The tests share no
 * state and can run in any order; the grid comparison starts python3 and is skipped where that is
 * not installed.
 */
#include "platform/core/KPKeyValueCoding.h"
#include "utilities/colour/KUColourValueTransformers.h"
#include "utilities/colour/KUTriple.h"

#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {

// Uses EXPECT rather than ASSERT, so a failure reports all three components. It takes a reference,
// so callers must hold a non-null triple. A NaN component fails, since no comparison with NaN is
// true.
void colourTestExpectTriple(const KUTriple& triple, float x, float y, float z, float tolerance = 1e-5f)
{
    EXPECT_NEAR(triple.x(), x, tolerance);
    EXPECT_NEAR(triple.y(), y, tolerance);
    EXPECT_NEAR(triple.z(), z, tolerance);
}

TEST(KUTriple, RGBToHSVTable)
{
    struct Case
    {
        float r, g, b, h, s, v;
    };
    // Hue is a fraction of a turn, so magenta is 300/360. Greys and black give hue 0 and
    // saturation 0 instead of dividing zero by zero. Saturation is not clamped: in the last row
    // the maximum is -0.2 and the minimum -0.5, so it is 0.3 / -0.2 = -1.5.
    const Case cases[] = {
        {1, 0, 0, 0, 1, 1},
        {0, 1, 0, 1.0f / 3.0f, 1, 1},
        {0, 0, 1, 2.0f / 3.0f, 1, 1},
        {1, 0, 1, 300.0f / 360.0f, 1, 1},
        {0.2f, 0.2f, 0.2f, 0, 0, 0.2f},
        {0, 0, 0, 0, 0, 0},
        {-0.2f, -0.5f, -0.5f, 0, -1.5f, -0.2f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.r << " " << c.g << " " << c.b);
        colourTestExpectTriple(*KURGBTriple::tripleWithRed(c.r, c.g, c.b)->hsvTriple(), c.h, c.s, c.v);
    }
}

TEST(KUTriple, HSVToRGBClampsAndGuardsTheSector)
{
    // Hue 1 is a full turn and has to give the same red as hue 0.
    colourTestExpectTriple(*KUHSVTriple::tripleWithHue(1, 1, 1)->rgbTriple(), 1, 0, 0);
    // The inputs clamp to hue 1, saturation 1 and value 0, which is black.
    colourTestExpectTriple(*KUHSVTriple::tripleWithHue(1.5f, 2, -1)->rgbTriple(), 0, 0, 0);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Clamping can't repair a NaN hue, so it has no sector to fall in and the answer is black.
    colourTestExpectTriple(*KUHSVTriple::tripleWithHue(nan, 1, 1)->rgbTriple(), 0, 0, 0);
    // An infinite hue is clamped to 1 (sector 5) before the sector is taken.
    colourTestExpectTriple(*KUHSVTriple::tripleWithHue(inf, 1, 1)->rgbTriple(), 1, 0, 0);
    // Negative infinity clamps to 0, the other end of the circle, which is red as well.
    colourTestExpectTriple(*KUHSVTriple::tripleWithHue(-inf, 1, 1)->rgbTriple(), 1, 0, 0);
}

TEST(KUTriple, HSVAndARL)
{
    const auto hsv = KUHSVTriple::tripleWithHue(0.25f, 0.5f, 1);
    const auto logarithmic = hsv->arlTriple();
    const auto linear = hsv->arlTripleWithLogarithmicLevel(false);
    // The angle is the hue in degrees, 0.25 * 360 = 90, and the radius is the saturation. The
    // level is by default the logarithm of the value, so value 1 gives 0; the linear form below
    // keeps 1.
    colourTestExpectTriple(*logarithmic, 90, 0.5f, 0);
    colourTestExpectTriple(*linear, 90, 0.5f, 1);
    EXPECT_TRUE(logarithmic->hsvTriple()->isEqual(hsv.get()));
    // The way back must use the same kind of level as the way out: hsvTriple() undoes the
    // logarithmic one, and passing false undoes the linear one.
    EXPECT_TRUE(linear->hsvTripleWithExponentialValue(false)->isEqual(hsv.get()));
    // Value 0 has no finite logarithm. The infinity is compared exactly, because a difference of
    // two infinities is NaN and useless for a tolerance.
    EXPECT_EQ(KUHSVTriple::tripleWithHue(0, 0, 0)->arlTriple()->level(), -std::numeric_limits<float>::infinity());
}

TEST(KUTriple, TTLValuesAndRoundTrips)
{
    // Greys sit at tint and temperature 0.5. For these two the level equals (component + 0.5) *
    // 0.025: 0 gives 0.0125 and 0.5 gives 0.025. Levels are so small that the default tolerance
    // would hide errors near 0.1 percent, hence the tighter ones.
    colourTestExpectTriple(*KURGBTriple::tripleWithRed(0, 0, 0)->ttlTriple(), 0.5f, 0.5f, 0.0125f, 1e-7f);
    colourTestExpectTriple(*KURGBTriple::tripleWithRed(0.5f, 0.5f, 0.5f)->ttlTriple(), 0.5f, 0.5f, 0.025f, 1e-6f);
    // Close to −0.5 a component scales to about 5e-7 and the single-precision tint and
    // temperature keep only a few digits of it: the grid stops at ±0.49.
    const float grid[] = {-0.49f, -0.4375f, -0.3f, -0.125f, 0.0f, 0.0625f, 0.25f, 0.375f, 0.49f};
    for (float r : grid)
        for (float g : grid)
            for (float b : grid) {
                const auto back = KURGBTriple::tripleWithRed(r, g, b)->ttlTriple()->rgbTriple();
                SCOPED_TRACE(testing::Message() << r << " " << g << " " << b);
                colourTestExpectTriple(*back, r, g, b, 2e-5f);
            }
    // At the very edge the round trip still lands within a few thousandths.
    colourTestExpectTriple(*KURGBTriple::tripleWithRed(-0.49999f, 0.4375f, 0.4375f)->ttlTriple()->rgbTriple(), -0.49999f,
                           0.4375f, 0.4375f, 2e-3f);
    // Not limited: a level beyond the forward range answers components beyond 0.5.
    EXPECT_GT(KUTTLTriple::tripleWithTint(0.5f, 0.5f, 0.1f)->rgbTriple()->red(), 0.5f);
}

TEST(KUTriple, ArithmeticKeepsTheClassAndEqualityIsOneWay)
{
    const auto zero = KUARLTriple::tripleZero();
    EXPECT_EQ(zero->className(), QStringLiteral("KUARLTriple"));
    colourTestExpectTriple(*zero, 0, 0, 0);
    const auto rgb = KURGBTriple::tripleWithRed(1, 2, 3);
    // Arithmetic is declared on the base class, so the cast checks that the object returned is
    // still an RGB triple.
    EXPECT_NE(std::dynamic_pointer_cast<KURGBTriple>(rgb->tripleByAdding(1)), nullptr);
    colourTestExpectTriple(*rgb->tripleByDividing(2), 0.5f, 1, 1.5f);
    // The operations return new triples and leave rgb as it was: the clamp starts from 1, 2, 3,
    // not from the halved values, and the maximum below is still 3.
    colourTestExpectTriple(*rgb->clampToMinimum(1.5f, 2.5f), 1.5f, 2, 2.5f);
    EXPECT_EQ(rgb->maximum(), 3.0f);
    EXPECT_EQ(rgb->minimum(), 1.0f);
    // Equality has a tolerance: a difference of about 9e-6 passes and one of 2e-5 does not.
    EXPECT_TRUE(rgb->isEqual(KURGBTriple::tripleWithRed(1.000009f, 2, 3).get()));
    EXPECT_FALSE(rgb->isEqual(KURGBTriple::tripleWithRed(1.00002f, 2, 3).get()));
    const KUTriple plain(1, 2, 3);
    // A plain triple accepts a subclass with the same numbers, but an RGB triple refuses a plain
    // one, so the result depends on which side is asked.
    EXPECT_TRUE(plain.isEqual(rgb.get()));
    EXPECT_FALSE(rgb->isEqual(&plain));
    EXPECT_EQ(KXClamp(5, 0, 1), 1.0f);
    EXPECT_EQ(KXClamp(-1, 0, 1), 0.0f);
    EXPECT_EQ(KXClamp(0.3f, 0, 1), 0.3f);
    // NaN passes through the clamp unchanged, so callers that need a finite number must test for
    // it themselves.
    EXPECT_TRUE(std::isnan(KXClamp(std::numeric_limits<float>::quiet_NaN(), 0, 1)));
    EXPECT_TRUE(rgb->description().endsWith(QStringLiteral("\n\t red: 1.00000000\n\t green: 2.00000000\n\t blue: 3.00000000\n")));
}

// RGB to HSV over a grid (greys and negatives included) against Python's colorsys.
TEST(KUTriple, ComponentNamesByKey)
{
    struct Case
    {
        std::shared_ptr<KUTriple> triple;
        const char* names[3];
        const char* foreign; // a component name of another class
    };
    const Case cases[] = {
        {KURGBTriple::tripleWithRed(0.1f, 0.2f, 0.3f), {"red", "green", "blue"}, "hue"},
        {KUARLTriple::tripleWithAngle(0.1f, 0.2f, 0.3f), {"angle", "radius", "level"}, "red"},
        {KUTTLTriple::tripleWithTint(0.1f, 0.2f, 0.3f), {"tint", "temperature", "level"}, "angle"},
        {KUHSVTriple::tripleWithHue(0.1f, 0.2f, 0.3f), {"hue", "saturation", "value"}, "level"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.triple->className().toStdString());
        for (int k = 0; k < 3; ++k) {
            // Starting values are 0.1, 0.2 and 0.3 in component order, so the k-th name must read
            // 0.1 * (k + 1). Writing 2, 3 and 4 through the same names then shows that reading and
            // writing reach the same component.
            EXPECT_FLOAT_EQ(c.triple->valueForKey(QString::fromLatin1(c.names[k])).toFloat(), 0.1f * float(k + 1));
            c.triple->setValueForKey(2.0f + float(k), QString::fromLatin1(c.names[k]));
        }
        colourTestExpectTriple(*c.triple, 2.0f, 3.0f, 4.0f);
        // A name that belongs to another class must throw rather than reach the component in the
        // same position.
        EXPECT_ANY_THROW(c.triple->valueForKey(QString::fromLatin1(c.foreign)));
    }
    EXPECT_ANY_THROW(KUTriple(1, 2, 3).valueForKey(QStringLiteral("red")));
}

TEST(KUTriple, HSVGridAgainstPythonColorsys)
{
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty())
        GTEST_SKIP() << "python3 is not installed";
    QStringList values;
    // Seven values from -0.5 to 1 in steps of 0.25. These are exact in binary, so passing them as
    // text loses nothing.
    for (int i = -2; i <= 4; ++i)
        values << QString::number(i * 0.25);
    const QString script = QStringLiteral(
        "import colorsys\n"
        "vs=[%1]\n"
        "for r in vs:\n for g in vs:\n  for b in vs:\n"
        "   try: h,s,v=colorsys.rgb_to_hsv(r,g,b)\n"
        "   except ZeroDivisionError: continue\n"
        "   print(r,g,b,h,s,v)\n").arg(values.join(QLatin1Char(',')));
    QProcess process;
    process.start(python, {QStringLiteral("-c"), script});
    ASSERT_TRUE(process.waitForFinished(30000));
    const auto lines = QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // colorsys divides by a zero maximum where the minimum is negative; those are left out.
    ASSERT_GT(lines.size(), 7 * 7 * 7 - 40);
    for (const auto& line : lines) {
        const auto f = line.split(QLatin1Char(' '));
        SCOPED_TRACE(line.toStdString());
        const auto rgb = KURGBTriple::tripleWithRed(f[0].toFloat(), f[1].toFloat(), f[2].toFloat());
        const auto hsv = rgb->hsvTriple();
        EXPECT_NEAR(hsv->saturation(), f[4].toFloat(), 1e-5f);
        EXPECT_NEAR(hsv->value(), f[5].toFloat(), 1e-6f);
        // A grey has no meaningful hue, so only saturation and value are compared for it.
        if (rgb->maximum() != rgb->minimum()) {
            EXPECT_NEAR(hsv->hue(), f[3].toFloat(), 1e-5f);
        }
        // The way back is tried only without negative components. With one, saturation exceeds 1,
        // as (1, -0.5, 0) gives 1.5, and the HSV to RGB conversion clamps it, so the original
        // can't return.
        if (rgb->maximum() > 0.0f && rgb->maximum() != rgb->minimum() && rgb->minimum() >= 0.0f) {
            colourTestExpectTriple(*hsv->rgbTriple(), rgb->red(), rgb->green(), rgb->blue(), 1e-5f);
        }
    }
}

TEST(KUColourValueTransformers, AngleShift)
{
    const KXAngleShiftValueTransformer shift(328);
    EXPECT_TRUE(shift.allowsReverseTransformation());
    // The result is 328 minus the angle, wrapped into a turn: 359 gives -31, which becomes 329.
    // Subtracting from a constant is its own inverse, so one table serves both directions.
    const float pairs[][2] = {{0, 328}, {328, 0}, {90, 238}, {359, 329}, {360, 328}};
    for (const auto& p : pairs) {
        EXPECT_FLOAT_EQ(shift.transformedValue(p[0]).toFloat(), p[1]);
        EXPECT_FLOAT_EQ(shift.reverseTransformedValue(p[0]).toFloat(), p[1]);
    }
    // An integer goes in and a float must come out. Text is refused even when it spells a number.
    EXPECT_EQ(shift.transformedValue(90).metaType(), QMetaType::fromType<float>());
    EXPECT_FALSE(shift.transformedValue(QStringLiteral("90")).isValid());
    EXPECT_FALSE(shift.reverseTransformedValue(QStringLiteral("90")).isValid());
}

TEST(KUColourValueTransformers, ARLCases)
{
    const KURGBToARLTripleValueTransformer linear;
    const auto arl = kpObjectFromValue<KUARLTriple>(linear.transformedValue(kpObjectValue(KURGBTriple::tripleWithRed(0.5f, 0.3f, 0.3f))));
    ASSERT_TRUE(arl);
    // The saturation is 0.2 / 0.5 = 0.4 but the radius is 0.8: this transformer doubles it, unlike
    // arlTriple(), and the reverse halves it again. The level is the plain maximum, 0.5.
    colourTestExpectTriple(*arl, 0, 0.8f, 0.5f);
    const auto rgb = kpObjectFromValue<KURGBTriple>(linear.reverseTransformedValue(kpObjectValue(KUARLTriple::tripleWithAngle(0, 0.8f, 0.5f))));
    ASSERT_TRUE(rgb);
    colourTestExpectTriple(*rgb, 0.5f, 0.3f, 0.3f);

    const KURGBToLogarithmicARLTripleValueTransformer logarithmic;
    const auto white = kpObjectValue(KURGBTriple::tripleWithRed(1, 1, 1));
    colourTestExpectTriple(*kpObjectFromValue<KUARLTriple>(logarithmic.transformedValue(white)), 0, 0, 0);
    const KURGBFlippedToLogarithmicARLTripleValueTransformer flipped;
    const auto flippedWhite = kpObjectFromValue<KUARLTriple>(flipped.transformedValue(white));
    colourTestExpectTriple(*flippedWhite, 180, 0, 0);
    // The flipped form negates the logarithm, so white has level -0.0. The tolerance helper can't
    // tell that from 0, so the sign bit is read directly.
    EXPECT_TRUE(std::signbit(flippedWhite->level()));
    // Hue 180 degrees: turned to exactly 360, not wrapped.
    const auto cyan = kpObjectFromValue<KUARLTriple>(flipped.transformedValue(kpObjectValue(KURGBTriple::tripleWithRed(0.2f, 0.5f, 0.5f))));
    EXPECT_FLOAT_EQ(cyan->angle(), 360.0f);
    // The reverse must undo both the half turn and the negated level, and accept an angle of
    // exactly 360.
    const auto back = kpObjectFromValue<KURGBTriple>(flipped.reverseTransformedValue(kpObjectValue(cyan)));
    colourTestExpectTriple(*back, 0.2f, 0.5f, 0.5f);
    EXPECT_TRUE(std::isinf(kpObjectFromValue<KUARLTriple>(logarithmic.transformedValue(kpObjectValue(KURGBTriple::tripleZero())))->level()));
}

TEST(KUColourValueTransformers, WrongClassesAnswerNothing)
{
    const KURGBToARLTripleValueTransformer linear;
    const KURGBToLogarithmicARLTripleValueTransformer logarithmic;
    const KURGBFlippedToLogarithmicARLTripleValueTransformer flipped;
    const KURGBToTTLTripleValueTransformer ttl;
    const KULog10TripleValueTransformer log10Triple;
    const KURGBFlippedToRGBTripleValue reciprocal;
    const KULog10ValueTransformer log10;
    const KXMultiplyByTwoValueTransformer twice;
    const KUValueTransformer* all[] = {&linear, &logarithmic, &flipped, &ttl, &log10Triple, &reciprocal, &log10, &twice};
    // An HSV triple is a valid object of the wrong class for the transformers that expect RGB.
    const QVariant hsv = kpObjectValue(KUHSVTriple::tripleOne());
    for (const auto* transformer : all) {
        EXPECT_TRUE(transformer->allowsReverseTransformation());
        EXPECT_FALSE(transformer->transformedValue(QVariant()).isValid());
        EXPECT_FALSE(transformer->reverseTransformedValue(QVariant()).isValid());
        EXPECT_FALSE(transformer->transformedValue(QStringLiteral("x")).isValid());
    }
    // The casts give the braced list a single element type; without them the three different
    // pointer types would not deduce.
    for (const KUValueTransformer* t : {static_cast<const KUValueTransformer*>(&linear), static_cast<const KUValueTransformer*>(&ttl),
                                        static_cast<const KUValueTransformer*>(&reciprocal)})
        EXPECT_FALSE(t->transformedValue(hsv).isValid());
    // The reverse direction expects an ARL triple, so its own output class is refused as input.
    EXPECT_FALSE(linear.reverseTransformedValue(kpObjectValue(KURGBTriple::tripleOne())).isValid());
    EXPECT_FALSE(log10Triple.transformedValue(3.0).isValid());
    // The logarithm is taken per component and the class is kept, so HSV comes back as HSV: 10,
    // 100, 1 become 1, 2, 0.
    const auto logHSV = kpObjectFromValue<KUHSVTriple>(log10Triple.transformedValue(kpObjectValue(KUHSVTriple::tripleWithHue(10, 100, 1))));
    ASSERT_TRUE(logHSV);
    colourTestExpectTriple(*logHSV, 1, 2, 0);
    const auto reciprocalRGB = kpObjectValue(KURGBTriple::tripleWithRed(2, 0.5f, 1));
    colourTestExpectTriple(*kpObjectFromValue<KURGBTriple>(reciprocal.transformedValue(reciprocalRGB)), 0.5f, 2, 1);
    // A reciprocal undoes itself, so the same input gives the same answer in both directions.
    colourTestExpectTriple(*kpObjectFromValue<KURGBTriple>(reciprocal.reverseTransformedValue(reciprocalRGB)), 0.5f, 2, 1);
    EXPECT_FLOAT_EQ(twice.transformedValue(1.5).toFloat(), 3.0f);
    // An integer 3 must halve to 1.5, so the value has to become floating point before the
    // division.
    EXPECT_FLOAT_EQ(twice.reverseTransformedValue(3).toFloat(), 1.5f);
    EXPECT_FLOAT_EQ(log10.reverseTransformedValue(2).toFloat(), 100.0f);
}

} // namespace
