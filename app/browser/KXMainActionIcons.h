#pragma once

#include <QImage>
#include <QString>

// The pictures of the main actions' rows, 20 points square: the application's own artwork by its
// image name ("add_project64.png", "add_folder64.png", "add_mediabin64.png",
// "add_smartfolder64.png", "fcp-icon-small", "amc-icon-small", "tb_copy", "tb_relink",
// "tb_movieSlate", "id_qtake", "tb_edl" and the 14-point "eject_white.png"), registered under
// those names in the named images on first use; and the desktop's icons of file types and the
// printer from the icon theme, with our own pictures where the theme has none.
namespace KXMainActionIcons {

// Registers the artwork under its names (once; an image already registered under a name stays).
void registerImages();
// The registered image of the name, after registerImages(); null for an unknown name.
QImage imageNamed(const QString& name);
// The theme's icon of the file type of that extension (through its MIME type), else a page
// marked with the extension.
QImage iconForFileType(const QString& extension);
// The theme's "printer", else ours.
QImage printerIcon();

} // namespace KXMainActionIcons
