// Rasterises an SVG drawing of the repository into a PNG resource at the drawing's own size
// (or a scale of it), so that the artwork is kept as source and built like code.
// Usage: KorvaneRasterizeSVG <in.svg> <out.png> [scale]

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSaveFile>
#include <QSvgRenderer>
#include <cmath>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: KorvaneRasterizeSVG <in.svg> <out.png> [scale]\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    const double scale = argc == 4 ? std::atof(argv[3]) : 1.0;
    QSvgRenderer renderer(QString::fromLocal8Bit(argv[1]));
    if (!renderer.isValid() || !(scale > 0.0)) {
        std::fprintf(stderr, "KorvaneRasterizeSVG: cannot read %s\n", argv[1]);
        return 1;
    }
    const QSize size(int(std::lround(renderer.defaultSize().width() * scale)),
                     int(std::lround(renderer.defaultSize().height() * scale)));
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
    painter.end();
    QSaveFile file(QString::fromLocal8Bit(argv[2]));
    if (!file.open(QIODevice::WriteOnly) || !image.save(&file, "PNG") || !file.commit()) {
        std::fprintf(stderr, "KorvaneRasterizeSVG: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
