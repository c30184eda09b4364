#pragma once

#include <QIcon>
#include <QString>

class XBFile;
class XBFilePlaceholder;

// The icons of the media-file model: theme icons of the files' types, which need a GUI
// application object (the headless model answers only the path an icon stands for).
namespace XBFileIcons {
// The theme icon of the path's file type while a GUI application runs, else a null icon.
QIcon iconForPath(const QString& path);
// The icon of the file's iconPath (a sequence clip: its frame at index 0).
QIcon icon(const XBFile& file);
// The placeholder's file's icon when it has a file, else the icon set on it.
QIcon icon(const XBFilePlaceholder& placeholder);
void setIcon(XBFilePlaceholder& placeholder, const QIcon& icon);
} // namespace XBFileIcons
