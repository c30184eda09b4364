// The kit's artwork button cell painting its bezel against qDrawBorderPixmap of the same pixmap
// and margins: the artwork draws its pieces straight from the shared image, with no offscreen
// piece per draw.
#include "bench/KorvaneBenchGoal.h"
#include "ui/kit/KIArtwork.h"
#include "ui/kit/KIButton.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <cmath>
#include <cstdio>
#include <qdrawutil.h>

// Takes the pixmap and cap insets out of the cell itself, so both timed loops paint the same image
// with the same caps into one painter and differ only in who splits the pixmap. The exit status is
// 0 when the ratio meets its goal and 1 otherwise.
int main(int argc, char** argv)
{
    // QApplication picks its platform plugin while it is constructed, so the variable must be set
    // before it; a non-empty value from the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);

    KIButtonCell cell;
    cell.setTitle(QStringLiteral("Offload"), 1);
    cell.setState(1);
    const KIButtonArtwork* artwork = cell.buttonArtwork();
    const QPixmap pixmap = artwork->currentImage();
    if (pixmap.isNull()) {
        std::puts("the kit's button artwork was not found");
        return 1;
    }
    const KIEdgeInsets caps = artwork->capInsets();
    // Top and bottom are zero, so the border pixmap is cut into left, middle and right pieces
    // only. The insets are rounded because QMargins holds whole numbers.
    const QMargins margins(int(std::lround(caps.left)), 0, int(std::lround(caps.right)), 0);
    const QRect source = QRectF(QPointF(0, 0), pixmap.deviceIndependentSize()).toRect();
    // Whole coordinates keep frame.toRect() below from rounding, so both sides fill the same 120
    // by 22 rectangle.
    const QRectF frame(4, 4, 120, 22);
    constexpr int kDraws = 10000;

    QImage target(160, 40, QImage::Format_ARGB32_Premultiplied);
    target.fill(Qt::transparent);
    QPainter painter(&target);
    const double kit = korvaneBenchFastest(5, [&] {
        for (int i = 0; i < kDraws; ++i)
            cell.drawBezel(&painter, frame, nullptr);
    });
    const double border = korvaneBenchFastest(5, [&] {
        for (int i = 0; i < kDraws; ++i)
            qDrawBorderPixmap(&painter, frame.toRect(), margins, pixmap, source, margins);
    });
    painter.end();
    std::printf("%d artwork button draws: %.1f ms, qDrawBorderPixmap %.1f ms\n", kDraws, kit * 1e3, border * 1e3);
    // The goal is on the ratio, so the speed of the machine largely cancels out: 13 ms against 10
    // ms gives 1.3 and is still within it.
    const bool ok = korvaneBenchGoal("artwork button / qDrawBorderPixmap", kit / border, "<=", 1.3);
    return ok ? 0 : 1;
}
