/*
 * Finds the small pictures for the main actions' rows. Named artwork is loaded from the resources
 * once and then served from the shared image registry, while file type and printer pictures are
 * asked of the icon theme on each call, with the bundled artwork as the fallback.
 */
#include "app/browser/KXMainActionIcons.h"

#include "extensions/appkit/KUImageExtensions.h"

#include <QFile>
#include <QFont>
#include <QIcon>
#include <QMimeDatabase>
#include <QPainter>

namespace {
const int kxRowIconSize = 20;

// The rasterised artwork of this folder's resources; "tb_copy" is the activity rows' picture.
QImage kxArtwork(const QString& name)
{
    // Names work with or without the ending: "add_folder64.png" and "add_folder64" both lead to
    // ":/shell/images/add_folder64.png" first, then to the shared directory. A file that exists
    // but cannot be decoded is passed over in the same way as a missing one.
    QString base = name;
    if (base.endsWith(QLatin1String(".png")))
        base.chop(4);
    for (const QString& path :
         {QStringLiteral(":/shell/images/%1.png").arg(base), QStringLiteral(":/shared/images/%1.png").arg(base)}) {
        if (!QFile::exists(path))
            continue;
        QImage image(path);
        if (image.isNull())
            continue;
        // The shared pictures are drawn at twice their size.
        if (image.width() > kxRowIconSize)
            image = image.scaled(kxRowIconSize, kxRowIconSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        return image;
    }
    return {};
}

QImage kxThemeIcon(const QStringList& names)
{
    for (const QString& name : names) {
        if (name.isEmpty() || !QIcon::hasThemeIcon(name))
            continue;
        const QImage image = QIcon::fromTheme(name).pixmap(kxRowIconSize, kxRowIconSize).toImage();
        if (!image.isNull())
            return image;
    }
    return {};
}
} // namespace

void KXMainActionIcons::registerImages()
{
    // The static's initialiser runs the loop on the first call only, so later calls cost next to
    // nothing.
    static const bool registered = [] {
        for (const char* name :
             {"add_project64.png", "add_folder64.png", "add_mediabin64.png", "add_smartfolder64.png", "fcp-icon-small",
              "amc-icon-small", "tb_copy", "tb_relink", "tb_movieSlate", "id_qtake", "tb_edl", "eject_white.png"}) {
            const QString imageName = QString::fromLatin1(name);
            if (!KUImageExtensions::registeredImageNamed(imageName).isNull())
                continue;
            KUImageExtensions::setRegisteredImage(imageName, kxArtwork(imageName));
        }
        return true;
    }();
    (void)registered;
}

QImage KXMainActionIcons::imageNamed(const QString& name)
{
    registerImages();
    return KUImageExtensions::registeredImageNamed(name);
}

QImage KXMainActionIcons::iconForFileType(const QString& extension)
{
    // Matching by extension looks at the name alone, so "file.csv" need not exist. The default
    // type is turned down below, since its icon would say nothing about the extension.
    const QMimeType type = QMimeDatabase().mimeTypeForFile(QStringLiteral("file.") + extension, QMimeDatabase::MatchExtension);
    if (const QImage theme = kxThemeIcon({type.iconName(), type.genericIconName()});
        !theme.isNull() && type.isValid() && !type.isDefault())
        return theme;
    // Our page with the extension written across it.
    QImage page = kxArtwork(QStringLiteral("fileTypeDocument"));
    if (page.isNull())
        return page;
    // QPainter cannot draw on every image format, indexed ones among them, so the page is
    // converted first.
    page = page.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&page);
    QFont font = painter.font();
    // Longer extensions get the smaller type to fit the 14-pixel box: "html" is drawn at 5 pixels,
    // "csv" at 6.
    font.setPixelSize(extension.size() > 3 ? 5 : 6);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(QColor(60, 80, 104));
    painter.drawText(QRect(3, 9, 14, 8), Qt::AlignCenter, extension.toUpper());
    return page;
}

QImage KXMainActionIcons::printerIcon()
{
    const QImage theme = kxThemeIcon({QStringLiteral("printer")});
    return theme.isNull() ? kxArtwork(QStringLiteral("printer")) : theme;
}
