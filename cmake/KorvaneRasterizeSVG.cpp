// Rasterises an SVG drawing of the repository into a PNG resource at the drawing's own size
// (or a scale of it), so that the artwork is kept as source and built like code. An output
// named ".jpg" is a JPEG (quality 90) of the drawing over black.
// Usage: KorvaneRasterizeSVG <in.svg> <out.png|out.jpg> [scale]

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
    const QString output = QString::fromLocal8Bit(argv[2]);
    const bool jpeg = output.endsWith(QLatin1String(".jpg"), Qt::CaseInsensitive);
    if (jpeg)
        image = image.convertToFormat(QImage::Format_RGB32);
    QSaveFile file(output);
    if (!file.open(QIODevice::WriteOnly) || !image.save(&file, jpeg ? "JPEG" : "PNG", jpeg ? 90 : -1) || !file.commit()) {
        std::fprintf(stderr, "KorvaneRasterizeSVG: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
