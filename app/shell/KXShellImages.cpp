#include "app/shell/KXShellImages.h"

#include <QHash>
#include <QImageReader>

QPixmap kxShellImageNamed(const QString& name)
{
    if (name.isEmpty())
        return QPixmap();
    // Made once each: the segmented controls ask again whenever a pane comes or goes.
    static QHash<QString, QPixmap> images;
    if (const auto found = images.constFind(name); found != images.cend())
        return *found;
    const QString file = name.endsWith(QLatin1String(".png")) ? name : name + QStringLiteral(".png");
    // Read as PNG without guessing: a guessing read asks every image plugin first, loading them
    // all, which the first window would wait for.
    QImageReader reader(QStringLiteral(":/shell/images/") + file, "png");
    reader.setAutoDetectImageFormat(false);
    const QPixmap image = QPixmap::fromImage(reader.read());
    images.insert(name, image);
    return image;
}
