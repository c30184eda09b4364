/*
 * Tests building and changing attributed strings, turning text into outlines, and drawing embossed
 * lettering. The string tests read attributes back at chosen character positions, and the outline
 * test compares path widths with font metrics. The embossing test renders a fixed label on grey
 * through one helper and measures its distance from stored reference images with another.
 */
#include "extensions/appkit/BezierNSLayoutManager.h"
#include "extensions/appkit/KUAttributedStringExtensions.h"
#include "extensions/appkit/KUStringDrawing.h"
#include "platform/core/KPColor.h"

#include <QFile>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <gtest/gtest.h>

namespace {

QImage embossed(const QVariantMap& attributes)
{
    QImage image(120, 40, QImage::Format_ARGB32_Premultiplied);
    // Mid-grey leaves room for the lettering's light and dark parts both to show against it.
    image.fill(QColor(0x80, 0x80, 0x80));
    QPainter painter(&image);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(20);
    font.setBold(true);
    QVariantMap withFont = attributes;
    // Inserted last, so it replaces any font among the caller's attributes and every rendering
    // uses the same face.
    withFont.insert(KUFontAttributeName, font);
    KUStringDrawing::drawEmbossedAtPoint(painter, QStringLiteral("A01"), QPointF(6, 4), withFont);
    return image;
}

// Mean and largest difference of the colour channels.
std::pair<double, int> difference(const QImage& a, const QImage& b)
{
    // Both images must have the same size, since a's dimensions index both. The maximum is kept
    // because the mean hides local faults: one channel off by 48 in a 120x40 image moves the mean
    // by only 48 / 14400, about 0.003. Alpha is not compared.
    double sum = 0;
    int largest = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            for (int d : {qRed(p) - qRed(q), qGreen(p) - qGreen(q), qBlue(p) - qBlue(q)}) {
                sum += std::abs(d);
                largest = std::max(largest, std::abs(d));
            }
        }
    return {sum / (a.width() * a.height() * 3), largest};
}

} // namespace

TEST(KUAttributedStringExtensions, CreationAndChanges)
{
    KPAttributedString empty;
    KPTextAttributes red;
    red.foregroundColor = KPColor::calibratedRGB(1, 0, 0);
    KUCreation::addAttributes(empty, red);
    // Attributes attach to characters, so an empty string gains no run.
    EXPECT_TRUE(empty.runs().isEmpty());
    EXPECT_TRUE(KUAttributedStringExtensions::stringByAddingAttributes(KPAttributedString(), red).isEmpty());

    // An unknown face yields a string without runs rather than one in a substitute font.
    EXPECT_TRUE(KUAttributedCreation::attributedStringWithFontName(QStringLiteral("x"), QStringLiteral("No Such Face"), 12)
                    .runs()
                    .isEmpty());
    const KPAttributedString named = KUAttributedCreation::attributedStringWithFontName(
        QStringLiteral("x"), QStringLiteral("Lucida Grande"), 13, true, false);
    EXPECT_EQ(named.attributesAt(0).font, (KPTextFont{QStringLiteral("Lucida Grande"), 13, true, false}));

    KPAttributedString text =
        KUAttributedCreation::attributedStringWithFontName(QStringLiteral("Day1"), QStringLiteral("Helvetica"), 12);
    KUCreation::appendString(text, QStringLiteral(" Clips"), red);
    KUCreation::appendString(text, QStringLiteral("!"), QStringLiteral("Helvetica"), 9);
    EXPECT_EQ(text.string(), QStringLiteral("Day1 Clips!"));
    // "Day1" fills positions 0 to 3, " Clips" 4 to 9 and "!" 10, so 6 falls in the red run and 10
    // in the 9-point one.
    EXPECT_EQ(text.attributesAt(6).foregroundColor, red.foregroundColor);
    EXPECT_EQ(text.attributesAt(10).font->size, 9);

    // A line-break mode replaces the paragraph style that was there.
    KPTextAttributes centred;
    centred.paragraphStyle =
        KPParagraphStyle{KPParagraphStyle::Alignment::Center, KPParagraphStyle::LineBreakMode::CharWrapping};
    KUCreation::addAttributes(text, centred);
    KUCreation::setLineBreakMode(text, KPParagraphStyle::LineBreakMode::TruncatingMiddle);
    // Checks every position because the text has several runs. The centred alignment set above
    // must be back to Natural, as the whole style is replaced, while the colour checked afterwards
    // survives.
    for (qsizetype i = 0; i < text.length(); ++i)
        EXPECT_EQ(text.attributesAt(i).paragraphStyle,
                  (KPParagraphStyle{KPParagraphStyle::Alignment::Natural, KPParagraphStyle::LineBreakMode::TruncatingMiddle}));
    EXPECT_EQ(text.attributesAt(6).foregroundColor, red.foregroundColor);
    const KPAttributedString added =
        KUAttributedStringExtensions::stringByAddingAttributes(KPAttributedString(QStringLiteral("ab")), red);
    EXPECT_EQ(added.attributesAt(1).foregroundColor, red.foregroundColor);
}

TEST(KUStringDrawing, OutlinesAreAsWideAsTheLaidOutText)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(18);
    EXPECT_TRUE(KUStringDrawing::bezierWithFont(QString(), font).isEmpty());
    const QString longText = QStringLiteral("A001_C002_0101XY Shoot Day1 Clips, far wider than ten points");
    const QRectF bounds = KUStringDrawing::bezierWithFont(longText, font).boundingRect();
    EXPECT_NEAR(bounds.width(), QFontMetricsF(font).boundingRect(longText).width(), 2.0);
    // Text wrapped to a ten-point column would give a narrow, tall outline. A width above 400
    // shows that it stayed on one line.
    EXPECT_GT(bounds.width(), 10 * 40);

    BezierNSLayoutManager manager;
    EXPECT_FALSE(manager.theBezierPath());
    auto path = std::make_shared<QPainterPath>();
    manager.setTheBezierPath(path);
    // Setting the path already held must not release it.
    manager.setTheBezierPath(path);
    EXPECT_EQ(manager.theBezierPath(), path);
}

// The references were drawn once and checked by eye: a light band along the top of each letter,
// a fine edge inside it.
TEST(KUStringDrawing, EmbossedLetteringMatchesItsReferences)
{
    struct Case
    {
        const char* reference;
        QVariantMap attributes;
    };
    // The second entry is used again by index after the loop, so the order matters.
    const Case cases[] = {
        {"embossed-default.png", {}},
        {"embossed-edge.png", {{KXEmbossBackgroundColor, QVariant::fromValue(KPColor::calibratedRGB(0.8f, 0.1f, 0.1f))}}},
    };
    for (const Case& c : cases) {
        const QImage drawn = embossed(c.attributes);
        const QImage reference(QStringLiteral(KORVANE_TEST_SOURCE_DIR "/appkit/tests/fixtures/") + QLatin1String(c.reference));
        // Stops the test before difference() reads pixels from images of unequal size. A reference
        // that fails to load is caught here too, since its size is empty.
        ASSERT_EQ(reference.size(), drawn.size()) << c.reference;
        const auto [mean, largest] = difference(drawn, reference.convertToFormat(QImage::Format_ARGB32_Premultiplied));
        EXPECT_LT(mean, 1.0) << c.reference;
        EXPECT_LT(largest, 48) << c.reference;
    }
    // Only the edge differs: the face colour and font stay at their defaults.
    const QImage plain = embossed({});
    const QImage edged = embossed(cases[1].attributes);
    // The edge colour must have a visible effect somewhere, while the corner, outside the
    // lettering, keeps the same backdrop.
    EXPECT_GT(difference(plain, edged).second, 20);
    EXPECT_EQ(plain.pixel(0, 0), edged.pixel(0, 0));
}
