/*
 * Exercises button geometry, drawing and state handling by calling the cells and drawers directly
 * and painting into in-memory canvases, without showing a window. Rectangles are compared with
 * values worked out from the frame, and painted results by the alpha or colour of a few chosen
 * pixels. State numbers pass from the button to its cell and on to the cell's artwork: 1 is on, 0
 * is off and -1 is mixed. The help button's test replaces the process-wide handler for opening
 * addresses and must take it out again at its end.
 */
#include "platform/core/KPKeyValueObserving.h"
#include "platform/ui/KPWorkspace.h"
#include "ui/kit/KIArtwork.h"
#include "ui/kit/KIButton.h"
#include "ui/kit/KIButtonDrawer.h"
#include "ui/kit/KIGlowButton.h"
#include "ui/kit/KIHelpButton.h"
#include "ui/kit/KIPopUpButton.h"

#include "ui/kit/tests/KITestImages.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

TEST(KIButtonDrawer, BezelAndTitleGeometry)
{
    const auto rects = KIButtonDrawer::bezelRects(QRectF(10, 20, 100, 22));
    // The bezel moves in by half a unit, so a stroke one unit wide covers whole pixels, and it is
    // 2 lower than the frame: 22 becomes 20. That leaves room below for the shadow.
    EXPECT_EQ(rects.bezel, QRectF(10.5, 20.5, 99, 20));
    // Keeps the frame's full width, starts 1.5 below its top and, at 36, reaches well past the
    // frame's bottom edge.
    EXPECT_EQ(rects.highlight, QRectF(10, 21.5, 100, 36));
    // Centred both ways: (100 - 40) / 2 = 30 and (22 - 14) / 2 = 4.
    EXPECT_EQ(KIButtonDrawer::titleRect(QSizeF(40, 14), QRectF(0, 0, 100, 22)), QRectF(30, 4, 40, 14));

    QImage image = kiTestCanvas(100, 22);
    QPainter painter(&image);
    const QPainterPath path = KIButtonDrawer::drawButtonBezel(&painter, QRectF(0, 0, 100, 22), nullptr, Qt::darkGray,
                                                              Qt::gray, 4.0, Qt::black, Qt::white);
    painter.end();
    EXPECT_EQ(path.boundingRect(), QRectF(0.5, 0.5, 99, 20));
    EXPECT_EQ(qAlpha(image.pixel(50, 10)), 255);
    EXPECT_EQ(qAlpha(image.pixel(50, 21)) < 40, true); // below the bezel only the faint shadow
}

TEST(KIPopUpButtonCell, TrianglesBezelAndTitleColour)
{
    KIPopUpButton button;
    KIPopUpButtonCell& cell = button.cell();
    EXPECT_EQ(cell.titleColor, QColor(Qt::white));
    EXPECT_EQ(cell.cornerRadius, 2.0);
    EXPECT_TRUE(cell.showsTriangle);

    // Triangles 6 wide and 4.5 high, 4 from the right edge, 4 apart, from the frame's middle.
    const QRectF frame(0, 0, 120, 22);
    const QRectF up = KIPopUpButtonCell::trianglePath(frame, true).boundingRect();
    const QRectF down = KIPopUpButtonCell::trianglePath(frame, false).boundingRect();
    // The left edge is 120 - 4 - 6 = 110. The gap of 4 is centred on the middle, 11, so the upper
    // triangle covers 4.5 to 9 and the lower starts at 13.
    EXPECT_EQ(up, QRectF(110, 4.5, 6, 4.5));
    EXPECT_EQ(down, QRectF(110, 13, 6, 4.5));
    EXPECT_DOUBLE_EQ(down.top() - up.bottom(), 4);

    // One background colour: no bezel, triangles from the whole frame.
    cell.backgroundStartingColor = Qt::darkGray;
    EXPECT_FALSE(cell.drawsBezel());
    EXPECT_EQ(cell.bezelFrame(frame), frame);
    QImage image = kiTestCanvas(120, 22);
    QPainter painter(&image);
    cell.drawBorderAndBackground(&painter, frame, &button);
    painter.end();
    EXPECT_EQ(qAlpha(image.pixel(30, 11)), 0);
    // This point is near the base of the upper triangle, while (30, 11) is far from both and shows
    // whether a bezel was painted.
    EXPECT_GT(qAlpha(image.pixel(113, 8)), 200);

    cell.backgroundEndingColor = Qt::gray;
    EXPECT_TRUE(cell.drawsBezel());
    // With both colours set the bezel is drawn, and its frame gives up 2 of the height at the
    // bottom.
    EXPECT_EQ(cell.bezelFrame(frame), QRectF(0, 0, 120, 20));

    // Without triangles: nothing at all, and the title in the disabled text colour.
    cell.showsTriangle = false;
    QImage none = kiTestCanvas(120, 22);
    painter.begin(&none);
    cell.drawBorderAndBackground(&painter, frame, &button);
    painter.end();
    EXPECT_FALSE(kiTestAnyPainted(none));
    EXPECT_EQ(cell.shownTitleColor(&button), button.palette().color(QPalette::Disabled, QPalette::ButtonText));

    // Both values differ from what the cell started with, so the checks can't pass on a freshly
    // made cell.
    const auto copy = cell.copy();
    EXPECT_EQ(copy->backgroundEndingColor, QColor(Qt::gray));
    EXPECT_FALSE(copy->showsTriangle);
}

TEST(KIGlowButtonCell, StatesChooseFillGlowAndBorder)
{
    struct Case
    {
        bool enabled, selected, highlighted;
        bool gradient, glow;
        float fill, border;
    };
    // The gradient needs enabled and selected together, while selected or highlighted alone brings
    // the glow, even when disabled. The fill is 0.5, or 0.4 when disabled; the border alpha is
    // 0.6, 1.0 when highlighted and 0.4 when disabled.
    const Case cases[] = {
        {true, false, false, false, false, 0.5f, 0.6f},  {true, true, false, true, true, 0.5f, 0.6f},
        {true, false, true, false, true, 0.5f, 1.0f},    {false, true, false, false, true, 0.4f, 0.4f},
        {false, false, false, false, false, 0.4f, 0.4f},
    };
    for (const Case& c : cases) {
        KIGlowButtonCell cell;
        cell.mHighlighted = c.highlighted;
        QImage image = kiTestCanvas(80, 24);
        QPainter painter(&image);
        cell.drawWithFrame(&painter, QRectF(0, 0, 80, 24), c.enabled, c.selected, QString());
        painter.end();
        // The cell learns enabled and selected only as arguments of the draw call, so these
        // answers are read after drawing.
        EXPECT_EQ(cell.drawsGradient(), c.gradient) << c.enabled << c.selected << c.highlighted;
        EXPECT_EQ(cell.glows(), c.glow);
        EXPECT_NEAR(cell.backgroundColor().redF(), c.fill, 1e-4); // 16 bits a component
        EXPECT_NEAR(cell.borderColor().alphaF(), c.border, 1e-4);
        // Inside the pill: blue only with the gradient.
        const QColor inside = image.pixelColor(40, 12);
        // A grey has equal channels and fails the margin of 40. The highlighted case glows without
        // a gradient, so this also shows that the glow doesn't tint the middle.
        EXPECT_EQ(inside.blue() > inside.red() + 40, c.gradient);
    }
    KIGlowButtonCell cell;
    EXPECT_EQ(KIGlowButtonCell::pillPath(QRectF(0, 0, 80, 24)).boundingRect(), QRectF(2, 2, 76, 20));
    const QRectF title = cell.titleRect(QStringLiteral("Grade"), QRectF(10, 10, 80, 24));
    EXPECT_DOUBLE_EQ(title.y(), -2.0);
    // The title is placed relative to the frame: it is centred in the width of 80, and the frame's
    // x of 10 isn't added.
    EXPECT_DOUBLE_EQ(title.x(), (80 - title.width()) * 0.5);
    EXPECT_TRUE(KIGlowButtonCell::titleFont().bold());
    EXPECT_EQ(KIGlowButtonCell::titleFont().family(), QStringLiteral("DejaVu Sans"));
}

TEST(KIHelpButton, OpensItsAddressAndAnswersItsPath)
{
    QList<QUrl> opened;
    // Collects the addresses in a local list and answers true, so a click opens nothing outside
    // the test.
    KPWorkspace::setOpenURLHandler([&opened](const QUrl& url) {
        opened.append(url);
        return true;
    });
    KIHelpButton button;
    EXPECT_EQ(button.focusPolicy(), Qt::NoFocus);
    int told = 0;
    const KPKeyValueObservation observation = kpObserve(
        &button, QStringLiteral("urlString"), 0, [&told](const QString&, KPObject*, const KPKeyValueChange&) { ++told; });
    button.setUrlString(QStringLiteral("https://help.example.org/korvane/offload.html?section=2#top"));
    // Only the path is answered; scheme, host, query and fragment are left out. A click still
    // opens the whole address, as checked further down.
    EXPECT_EQ(button.urlString(), QStringLiteral("/korvane/offload.html"));
    EXPECT_EQ(told, 1);
    button.setUrl(QUrl(QStringLiteral("https://help.example.org/other")));
    // Observers of the string are told of a change made through setUrl as well, since the string
    // is derived from the address.
    EXPECT_EQ(told, 2);
    button.click();
    EXPECT_EQ(opened, QList<QUrl>{QUrl(QStringLiteral("https://help.example.org/other"))});

    button.setUrl(QUrl());
    button.click(); // no address: nothing opens
    EXPECT_EQ(opened.size(), 1);
    // The handler holds a reference to the local list, so it must not outlive this function.
    KPWorkspace::setOpenURLHandler(nullptr);
}

namespace {
KPAttributedString colouredTitle(const QString& text, const KPColor& color)
{
    KPTextAttributes attributes;
    attributes.foregroundColor = color;
    return KPAttributedString(text, attributes);
}
} // namespace

TEST(KIButton, StatesShowTheTitleOrTheAlternateTitle)
{
    struct Case
    {
        QString alternate;
        QString on, off, mixed;
    };
    // The alternate title belongs to the off state alone, and mixed shows the main title. An empty
    // alternate leaves the main title in all three states.
    const Case cases[] = {{QString(), QStringLiteral("Play"), QStringLiteral("Play"), QStringLiteral("Play")},
                          {QStringLiteral("Pause"), QStringLiteral("Play"), QStringLiteral("Pause"), QStringLiteral("Play")}};
    const KPColor red = KPColor::calibratedRGB(1, 0, 0, 1);
    for (const Case& c : cases) {
        KIButton button;
        button.setAllowsMixedState(true);
        button.setAttributedTitle(colouredTitle(QStringLiteral("Play"), red));
        button.setAttributedAlternateTitle(KPAttributedString(c.alternate));
        button.awakeFromNib();
        KIButtonCell* cell = button.cell();
        // The alternate title is given no colour of its own, yet state 0 answers red too: each
        // state takes the main title's colour.
        for (qint64 state : {1, 0, -1})
            EXPECT_EQ(cell->titleColorForState(state), red);
        const std::pair<qint64, QString> expected[] = {{1, c.on}, {0, c.off}, {-1, c.mixed}};
        for (const auto& [state, title] : expected) {
            button.setState(state);
            EXPECT_EQ(cell->attributedTitle().string(), title) << state << " " << qPrintable(c.alternate);
            EXPECT_EQ(cell->buttonArtwork()->state(), state);
        }
    }
}

TEST(KIButtonCell, TitleColoursAndShadowsPerState)
{
    KIButtonCell cell;
    const KPColor blue = KPColor::calibratedRGB(0, 0, 1, 1);
    const KPColor grey = KPColor::calibratedRGB(0.2f, 0.2f, 0.2f, 1);
    // Set before there is a title for the state. The colour must be kept until the title arrives
    // and then appear in its attributes.
    cell.setTitleShadowColor(grey, 1);
    cell.setTitle(QStringLiteral("Offload"), 1);
    cell.setTitleColor(blue, 1);
    const KPTextAttributes attributes = cell.attributedTitleForState(1)->attributesAt(0);
    EXPECT_EQ(attributes.foregroundColor, blue);
    ASSERT_TRUE(attributes.shadow);
    // The caller chooses only the shadow's colour; the blur of 3 and the offsets of 2 come from
    // the cell.
    EXPECT_EQ(attributes.shadow->blurRadius, 3.0);
    EXPECT_EQ(attributes.shadow->offsetX, 2.0);
    EXPECT_EQ(attributes.shadow->offsetY, 2.0);
    EXPECT_EQ(attributes.shadow->color, grey);
    EXPECT_EQ(cell.titleForState(1), QStringLiteral("Offload"));

    const KPColor off = KPColor::calibratedRGB(0.5f, 0.5f, 0, 1);
    cell.setTitleShadowColor(off, 0);
    EXPECT_EQ(cell.titleShadowColorForState(0), off);
    EXPECT_FALSE(cell.titleShadowColorForState(1) == off);
    // Only 1, 0 and -1 are states.
    cell.setTitle(QStringLiteral("Other"), 2);
    cell.setTitleColor(blue, 2);
    EXPECT_FALSE(cell.titleForState(2));
    EXPECT_FALSE(cell.titleColorForState(2));
    // State 0 was given a shadow colour but no title, and the one doesn't bring the other into
    // being.
    EXPECT_FALSE(cell.titleForState(0));
}

TEST(KIButtonCell, BezelIsAsHighAsOnAndHalfOpaqueWhenDisabled)
{
    KIButtonCell cell;
    auto artwork = std::make_unique<KIButtonArtwork>();
    QPixmap on(20, 10);
    on.fill(Qt::red);
    // All six images are the same pixmap, so it doesn't matter which one a state picks, and only
    // height and opacity are tested.
    artwork->on = artwork->on_h = artwork->off = artwork->off_h = artwork->mixed = artwork->mixed_h = on;
    artwork->setCapInsets({0, 4, 0, 4});
    cell.setButtonArtwork(std::move(artwork));
    for (bool enabled : {true, false}) {
        cell.setEnabled(enabled);
        QImage image = kiTestCanvas(60, 40);
        QPainter painter(&image);
        // No view is passed, so the opacity has to follow the cell's own enabled flag.
        const QRectF drawn = cell.drawBezel(&painter, QRectF(5, 5, 50, 30), nullptr);
        painter.end();
        // The frame is 30 high, but the bezel keeps the image's 10 and sits at the top, on rows 5
        // to 14. Row 20 therefore stays unpainted.
        EXPECT_EQ(drawn, QRectF(5, 5, 50, 10));
        EXPECT_NEAR(qAlpha(image.pixel(30, 10)), enabled ? 255 : 128, 2);
        EXPECT_EQ(qAlpha(image.pixel(30, 20)), 0);
    }
}
