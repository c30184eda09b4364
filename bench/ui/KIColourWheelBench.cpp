// The colour wheel under a drag: 1,000 drag steps (each repainting the control) against 1,000
// repaints of the same wheel alone, and a disabled wheel's painting against an enabled one's
// (the grey ring is made once from the colour ring and kept).
#include "bench/KorvaneBenchGoal.h"
#include "ui/colour/YRColorWheel.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cstdio>

namespace {

constexpr int kSteps = 1000;
constexpr int kRounds = 40;

void send(YRColorWheel& wheel, QEvent::Type type, const QPointF& point, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, point, wheel.mapToGlobal(point), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(&wheel, &event);
}

// Paints what is pending: the wheel's own update.
void flush()
{
    QCoreApplication::processEvents();
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);

    YRColorWheel wheel;
    wheel.resize(220, 220);
    wheel.setAngle(328);
    wheel.setRadius(0.6f);
    wheel.show();
    flush();

    // Short alternating chunks, the fastest of each side, scaled to the whole count: the
    // machine's load falls on both alike and a busy moment spoils one chunk only.
    constexpr int kChunk = 100;
    const auto repaint = [&] {
        for (int i = 0; i < kChunk; ++i) {
            wheel.update();
            flush();
        }
    };
    const QPointF press(110, 110);
    int step = 0;
    const auto dragSteps = [&] {
        for (int i = 0; i < kChunk; ++i, ++step) {
            // Back and forth by 50 units: the indicator moves a point each step, inside the rim.
            send(wheel, QEvent::MouseMove, press + QPointF(step % 2 == 0 ? 50 : 0, 0), Qt::NoButton, Qt::LeftButton);
            flush();
        }
    };
    send(wheel, QEvent::MouseButtonPress, press, Qt::LeftButton, Qt::LeftButton);
    flush();
    double repaints = 1e9, drag = 1e9;
    for (int round = 0; round < kRounds; ++round) {
        repaints = std::min(repaints, korvaneBenchFastest(1, repaint));
        drag = std::min(drag, korvaneBenchFastest(1, dragSteps));
    }
    send(wheel, QEvent::MouseButtonRelease, press, Qt::LeftButton, Qt::NoButton);
    flush();
    repaints *= double(kSteps) / kChunk;
    drag *= double(kSteps) / kChunk;
    std::printf("%d drag steps: %.1f ms; %d repaints: %.1f ms; ring images made: %d\n", kSteps, drag * 1e3, kSteps,
                repaints * 1e3, YRColorWheelCell::colorWheelImageCount());
    bool ok = korvaneBenchGoal("wheel drag steps / repaints", drag / repaints, "<=", 1.5);

    QImage target(220, 220, QImage::Format_ARGB32_Premultiplied);
    const auto paint = [&](bool enabled) {
        wheel.setEnabled(enabled);
        return korvaneBenchFastest(1, [&] {
            for (int i = 0; i < kChunk; ++i) {
                target.fill(Qt::transparent);
                wheel.render(&target);
            }
        });
    };
    double enabled = 1e9, disabled = 1e9;
    for (int round = 0; round < kRounds; ++round) {
        enabled = std::min(enabled, paint(true));
        disabled = std::min(disabled, paint(false));
    }
    enabled *= double(kSteps) / kChunk;
    disabled *= double(kSteps) / kChunk;
    std::printf("%d paintings: enabled %.1f ms, disabled %.1f ms; ring images made: %d\n", kSteps, enabled * 1e3,
                disabled * 1e3, YRColorWheelCell::colorWheelImageCount());
    ok = korvaneBenchGoal("disabled wheel painting / enabled", disabled / enabled, "<=", 1.2) && ok;
    return ok ? 0 : 1;
}
