/*
 * Builds sample pages that show the colour controls in fixed states, and registers them with the
 * gallery under their names. Each builder creates a page without a parent, fills it with controls
 * and captions that the page owns as child widgets, and returns it. Registration hands over the
 * builder functions and does not call them, then goes on to the colour views' pages. The page and
 * caption helpers are shared with those pages.
 */
#include "ui/colour/KIColourControlsGallery.h"

#include "platform/ui/KPGallery.h"
#include "ui/colour/KICircularSliderCell.h"
#include "ui/colour/KIDialView.h"
#include "ui/colour/YRCircularSlider.h"
#include "ui/colour/YRColorWheel.h"
#include "ui/colour/YRSquare.h"
#include "ui/kit/KISlider.h"

#include <QLabel>
#include <QPainter>

QWidget* kiColourGalleryPage(const QSize& size)
{
    // The page has no parent, so whoever receives it must delete it; its children go with it.
    auto* page = new QWidget;
    page->resize(size);
    // A plain child widget does not paint its background by itself; this makes it fill with the
    // palette's Window colour set below.
    page->setAutoFillBackground(true);
    QPalette palette = page->palette();
    palette.setColor(QPalette::Window, QColor(0x3a, 0x3a, 0x3a));
    palette.setColor(QPalette::WindowText, QColor(0xd8, 0xd8, 0xd8));
    page->setPalette(palette);
    return page;
}

void kiColourGalleryCaption(QWidget* page, const QString& text, int x, int y, int width)
{
    // The label belongs to the page through its parent, so no pointer is kept.
    auto* label = new QLabel(text, page);
    label->setGeometry(x, y, width, 16);
    label->setAlignment(Qt::AlignHCenter);
}

namespace {

QWidget* wheelPage()
{
    QWidget* result = kiColourGalleryPage(QSize(460, 250));
    for (int i = 0; i < 2; ++i) {
        auto* wheel = new YRColorWheel(result);
        // The wheels start at x 10 and 240, which leaves 10 pixels between them and ends the
        // second at the page's right edge, 460.
        wheel->setGeometry(10 + i * 230, 24, 220, 220);
        wheel->setAngle(328);
        wheel->setRadius(0.6f);
        wheel->setEnabled(i == 0);
        kiColourGalleryCaption(result, i == 0 ? QStringLiteral("angle 328, radius 0.6") : QStringLiteral("disabled"),
                               10 + i * 230, 4, 220);
    }
    return result;
}

QWidget* circularSliderPage()
{
    QWidget* result = kiColourGalleryPage(QSize(330, 120));
    const float values[] = {0, 0.5f, 1};
    const QString names[] = {QStringLiteral("minimum"), QStringLiteral("middle"), QStringLiteral("maximum")};
    for (int row = 0; row < 2; ++row) {
        for (int i = 0; i < 3; ++i) {
            auto* slider = new YRCircularSlider(result);
            // Columns start at 20, 90 and 160, rows at 20 and 70.
            slider->setGeometry(20 + i * 70, 20 + row * 50, 40, 40);
            slider->setControlSize(row == 0 ? YRCircularSliderCell::ControlSize::Regular
                                            : YRCircularSliderCell::ControlSize::Small);
            slider->awakeFromNib();
            slider->setTotalFloatValue(values[i]);
            // One caption serves both rows. Its 80 pixels start 20 left of the slider, so both are
            // centred on the same x: 40 for the first column.
            if (row == 0)
                kiColourGalleryCaption(result, names[i], i * 70, 4, 80);
        }
    }
    auto* disabled = new YRCircularSlider(result);
    disabled->setGeometry(250, 20, 40, 40);
    disabled->setTotalFloatValue(0.25f);
    disabled->setEnabled(false);
    kiColourGalleryCaption(result, QStringLiteral("disabled"), 230, 4, 80);
    return result;
}

QWidget* artworkSliderPage()
{
    QWidget* result = kiColourGalleryPage(QSize(260, 70));
    const float values[] = {0, 0.25f, 0.5f, 0.75f};
    for (int i = 0; i < 4; ++i) {
        auto* slider = new KISlider(result);
        auto cell = std::make_unique<KICircularSliderCell>();
        // The slider takes over the cell here, before it is woken and given its value.
        slider->setCircularCell(std::move(cell));
        slider->awakeFromNib();
        slider->setGeometry(15 + i * 60, 24, 40, 40);
        slider->setTotalFloatValue(values[i]);
        // The caption is 60 wide and starts 10 left of the 40 wide slider, so their centres agree:
        // 35 for the first one.
        kiColourGalleryCaption(result, QString::number(double(values[i])), 5 + i * 60, 4, 60);
    }
    return result;
}

// The square draws only its indicator: the page draws a frame behind each.
class SquarePage : public QWidget
{
protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // This page is not made by kiColourGalleryPage(), so it paints the same dark background
        // itself.
        painter.fillRect(rect(), QColor(0x3a, 0x3a, 0x3a));
        painter.setPen(QColor(0x80, 0x80, 0x80));
        // The captions are children too; the cast picks out the squares. The outline is one pixel
        // smaller each way because drawRect() with a one pixel pen covers one pixel more than the
        // rectangle's width and height, and the excess would fall outside the square.
        for (const QObject* child : children())
            if (const auto* square = qobject_cast<const YRSquare*>(child))
                painter.drawRect(square->geometry().adjusted(0, 0, -1, -1));
    }
};

QWidget* squarePage()
{
    auto* result = new SquarePage;
    result->resize(400, 150);
    // The last position lies well beyond the other two, to show where the indicator is drawn for
    // such a value.
    const QPointF positions[] = {{0, 0}, {1, 1}, {3, -3}};
    for (int i = 0; i < 3; ++i) {
        auto* square = new YRSquare(result);
        square->setGeometry(10 + i * 130, 24, 120, 120);
        square->setPositionX(float(positions[i].x()));
        square->setPositionY(float(positions[i].y()));
        kiColourGalleryCaption(result, QStringLiteral("(%1, %2)").arg(positions[i].x()).arg(positions[i].y()), 10 + i * 130,
                               4, 120);
    }
    return result;
}

QWidget* dialPage()
{
    QWidget* result = kiColourGalleryPage(QSize(420, 170));
    for (int i = 0; i < 2; ++i) {
        auto* dial = new KIDialView(result);
        dial->setGeometry(10 + i * 205, 24, 200, 140);
        dial->awakeFromNib();
        // The two dials get index 0 and index 2.
        dial->setCurrentIndex(quint64(i * 2));
        // Shown settled: the turn is cut short.
        dial->dialLayer()->removeAllAnimations();
        // The mask is a layer of its own, so its animations have to be removed separately.
        dial->dialLayer()->mask()->removeAllAnimations();
        kiColourGalleryCaption(result, QStringLiteral("index %1").arg(i * 2), 10 + i * 205, 4, 200);
    }
    return result;
}

} // namespace

void kiRegisterColourControlsGalleryPages(KPGallery& gallery)
{
    // Each size given here repeats the one set in the builder; change the two together.
    gallery.addPage({QStringLiteral("colour.wheel"), QSize(460, 250),
                     QStringLiteral("colour wheels at angle 328, radius 0.6 (red); enabled and disabled"), wheelPage});
    gallery.addPage({QStringLiteral("colour.circular-slider"), QSize(330, 120),
                     QStringLiteral("circular sliders, regular and small, at minimum, middle and maximum; one disabled"),
                     circularSliderPage});
    gallery.addPage({QStringLiteral("colour.circular-slider.artwork"), QSize(260, 70),
                     QStringLiteral("kit sliders with the artwork circular cell at 0, a quarter, a half and three quarters"),
                     artworkSliderPage});
    gallery.addPage({QStringLiteral("colour.square"), QSize(400, 150),
                     QStringLiteral("squares at (0, 0), (1, 1) and (3, -3), the last drawn at the edge"), squarePage});
    gallery.addPage({QStringLiteral("colour.dial"), QSize(420, 170),
                     QStringLiteral("dial views settled at index 0 and index 2"), dialPage});
    kiRegisterColourViewsGalleryPages(gallery);
}
