#pragma once

#include <QPixmap>
#include <QString>

// The shell's own images ("left_segm_library.png", the toolbar's icons), built from their SVG
// sources into the library's resources; a null pixmap for a name it has not.
QPixmap kxShellImageNamed(const QString& name);
