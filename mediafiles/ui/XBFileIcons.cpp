/*
 * Finds icons in two steps, from a path to its MIME type and from there to the desktop theme;
 * files and placeholders both lead to iconForPath.
 */
#include "mediafiles/ui/XBFileIcons.h"

#include "mediafiles/XBFile.h"
#include "mediafiles/XBPlaceholder.h"

#include <QGuiApplication>
#include <QMimeDatabase>

namespace XBFileIcons {

QIcon iconForPath(const QString& path)
{
    // The cast also gives null when no application object exists yet.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return QIcon();
    const QMimeType type = QMimeDatabase().mimeTypeForFile(path);
    // The type's generic icon is the fallback when the theme lacks the specific one.
    return QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName()));
}

QIcon icon(const XBFile& file)
{
    return iconForPath(file.iconPath());
}

QIcon icon(const XBFilePlaceholder& placeholder)
{
    if (const auto file = placeholder.file())
        return icon(*file);
    return placeholder.storedIcon().value<QIcon>();
}

void setIcon(XBFilePlaceholder& placeholder, const QIcon& icon)
{
    placeholder.setStoredIcon(QVariant::fromValue(icon));
}

} // namespace XBFileIcons
