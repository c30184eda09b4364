// The library window's title band and side panes against hand-written code doing the same
// work: painting the band at 2560×100 200 times against a paint of the same gradient, three
// lines and a ready-made noise texture drawn with the same blend (the first paint, which makes
// the texture, printed beside it); and switching a side pane 1,000 times against a bare
// QStackedWidget::setCurrentIndex plus setting two icons.
#include "app/browser/KXCreateNoiseImage.h"
#include "app/browser/KXGradeTabController.h"
#include "app/info/KXInformationTabController.h"
#include "app/shell/KXLibraryWindowController.h"
#include "app/shell/KXShellImages.h"
#include "app/shell/KXSideTabController.h"
#include "bench/KorvaneBenchGoal.h"
#include "platform/ui/KPTitleBandWindow.h"
#include "ui/kit/KIColorizer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <chrono>
#include <functional>
#include <cstdio>

namespace {
constexpr int kBandPaints = 200;
constexpr int kPaneSwitches = 1000;
const QSize kBandSize(2560, 100);

// An entry that cannot be converted gives an invalid QColor rather than an error.
QColor bandBenchColor(const char* key)
{
    return KIColorizer::colorForIdentifier(QString::fromLatin1(key)).value<QColor>();
}

// Elapsed time of a single run, on a clock that does not jump when the system time is changed.
// Callers put their repetitions inside the work, so the call through std::function is paid once
// for each batch.
double bandBenchSeconds(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The same band by hand, y down: gradient, three lines, the ready texture as overlay.
void bandBenchHandPaint(QImage& image, const QImage& texture, const QColor colours[5])
{
    // The order of the steps decides the picture: the lines go over the gradient, and the noise is
    // blended over both.
    QPainter painter(&image);
    const QRectF rect(QPointF(0, 0), QSizeF(image.size()));
    // The gradient runs upwards, so colours[0] is at the bottom edge and colours[1] at the top.
    QLinearGradient gradient(rect.bottomLeft(), rect.topLeft());
    gradient.setColorAt(0, colours[0]);
    gradient.setColorAt(1, colours[1]);
    painter.fillRect(rect, gradient);
    painter.fillRect(QRectF(0, 0, rect.width(), 1), colours[2]);
    // In a band 100 pixels high the three lines lie at y = 0, 97 and 99, each one pixel thick.
    painter.fillRect(QRectF(0, rect.height() - 3, rect.width(), 1), colours[3]);
    painter.fillRect(QRectF(0, rect.height() - 1, rect.width(), 1), colours[4]);
    // Blend mode and opacity are set after the fills, because they would otherwise change the
    // gradient and the lines as well.
    painter.setCompositionMode(QPainter::CompositionMode_Overlay);
    painter.setOpacity(KXLibraryWindowController::kNoiseOpacity);
    painter.drawImage(rect, texture);
}

// Goes through the window's own painting routine, with the library window's band function passed
// in as the part that draws.
void bandBenchRoutinePaint(QImage& image)
{
    QPainter painter(&image);
    KPTitleBandWindow::paintTitleBand(painter, image.size(), true, &KXLibraryWindowController::drawTitleBand);
}
} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);

    // A new QImage has undefined contents, so it is filled once before anything is blended into
    // it.
    QImage image(kBandSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    // This has to be the first band paint in the process, otherwise the texture would already
    // exist and its cost would not show.
    const double first = bandBenchSeconds([&] { bandBenchRoutinePaint(image); });
    // Made and converted once, outside the timed loops, so that the paint by hand only has to draw
    // it.
    const QImage texture = KXCreateNoiseImage(kBandSize.width(), kBandSize.height(), KXLibraryWindowController::kNoiseFactor)
                               .convertToFormat(QImage::Format_RGB32);
    // The order is the one bandBenchHandPaint indexes: start, end, top line, ridge, bottom line.
    const QColor colours[5] = {bandBenchColor("toolbar.start"), bandBenchColor("toolbar.end"), bandBenchColor("toolbar.top"),
                               bandBenchColor("toolbar.ridge"), bandBenchColor("toolbar.bottom")};
    // Rounds alternate between the two, so that a busy machine weighs on both alike.
    double band = 1e9, bandBaseline = 1e9;
    for (int round = 0; round < 5; ++round) {
        // The smallest of five rounds counts; the starting value of 1e9 is larger than any real
        // timing.
        band = std::min(band, bandBenchSeconds([&] {
                            for (int paint = 0; paint < kBandPaints; ++paint)
                                bandBenchRoutinePaint(image);
                        }));
        bandBaseline = std::min(bandBaseline, bandBenchSeconds([&] {
                                    for (int paint = 0; paint < kBandPaints; ++paint)
                                        bandBenchHandPaint(image, texture, colours);
                                }));
    }

    // The right side area of the window with its two panes, against a stack and two buttons.
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* segments = new QWidget;
    auto* pages = new QStackedWidget;
    column->addWidget(segments);
    column->addWidget(pages);
    KXSideTabController side;
    // The controller gets its segment area and its page stack before the panes are added.
    side.setTabSegmentedControl(segments);
    side.setTabView(pages);
    KXInformationTabController information;
    KXGradeTabController bin;
    side.addTabController(&information);
    side.addTabController(&bin);
    QWidget bare;
    auto* bareColumn = new QVBoxLayout(&bare);
    auto* bareStack = new QStackedWidget;
    // The buttons live on the stack although the layout makes them children of bare. Being
    // declared after it they are destroyed first and leave its list of children, so bare does not
    // delete them a second time.
    QToolButton bareButtons[2];
    for (QToolButton& button : bareButtons)
        bareColumn->addWidget(&button);
    bareColumn->addWidget(bareStack);
    bareStack->addWidget(new QWidget);
    bareStack->addWidget(new QWidget);
    // Two icons for each pane, active before inactive; the indices in the switching loop rely on
    // this order. They are loaded here so that the baseline only sets them.
    const QIcon icons[4] = {QIcon(kxShellImageNamed(information.activeIcon())),
                            QIcon(kxShellImageNamed(information.inactiveIcon())), QIcon(kxShellImageNamed(bin.activeIcon())),
                            QIcon(kxShellImageNamed(bin.inactiveIcon()))};
    window.resize(330, 600);
    bare.resize(330, 600);
    window.show();
    bare.show();
    // Showing and first layout are dealt with before the timing, at the same size for both
    // windows.
    QApplication::processEvents();
    const QString identifiers[2] = {information.identifier(), bin.identifier()};
    double panes = 1e9, panesBaseline = 1e9;
    for (int round = 0; round < 5; ++round) {
        panes = std::min(panes, bandBenchSeconds([&] {
                             // The identifiers alternate and step 999 ends on the second one, so
                             // the next round again begins with a real change of pane.
                             for (int step = 0; step < kPaneSwitches; ++step)
                                 side.selectTabControllerWithIdentifier(identifiers[step % 2]);
                         }));
        panesBaseline = std::min(panesBaseline, bandBenchSeconds([&] {
                                     for (int step = 0; step < kPaneSwitches; ++step) {
                                         const int shown = step % 2;
                                         bareStack->setCurrentIndex(shown);
                                         // With pane 0 shown the buttons get icons 0 and 3, with
                                         // pane 1 shown icons 1 and 2: one active and one inactive
                                         // each time.
                                         bareButtons[0].setIcon(icons[shown == 0 ? 0 : 1]);
                                         bareButtons[1].setIcon(icons[shown == 1 ? 2 : 3]);
                                     }
                                 }));
    }

    std::printf("title band %dx%d: first paint (texture made) %.2f ms; %d paints %.2f ms, by hand %.2f ms\n",
                kBandSize.width(), kBandSize.height(), first * 1e3, kBandPaints, band * 1e3, bandBaseline * 1e3);
    std::printf("side pane: %d switches %.2f ms, bare stack and two icons %.2f ms\n", kPaneSwitches, panes * 1e3,
                panesBaseline * 1e3);
    bool ok = korvaneBenchGoal("title band paint / hand-written paint", band / bandBaseline, "<=", 1.5);
    // The goal is evaluated before ok is looked at, so a failed band paint does not hide the
    // result for the panes.
    ok = korvaneBenchGoal("side pane switch / bare stack and icons", panes / panesBaseline, "<=", 2.0) && ok;
    return ok ? 0 : 1;
}
