#include "app/shell/KXShellImages.h"

#include "extensions/appkit/KUImageExtensions.h"

#include <QHash>

QPixmap kxShellImageNamed(const QString& name)
{
    if (name.isEmpty())
        return QPixmap();
    // Made once each: the segmented controls ask again whenever a pane comes or goes.
    static QHash<QString, QPixmap> images;
    if (const auto found = images.constFind(name); found != images.cend())
        return *found;
    const QString file = name.endsWith(QLatin1String(".png")) ? name : name + QStringLiteral(".png");
    // Read as PNG without guessing, which the first window would wait for.
    const QPixmap image =
        QPixmap::fromImage(KUImageExtensions::imageWithContentsOfFile(QStringLiteral(":/shell/images/") + file));
    images.insert(name, image);
    return image;
}
