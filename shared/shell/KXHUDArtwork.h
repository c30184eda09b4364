#pragma once

#include <QPixmap>
#include <QString>

// The heads-up displays' own artwork by name ("loupe", "drop_grade_active.png",
// "drop_grade_selected.png", "drop_grade_all.png", "drag_colorball.png", "drag_forbidden.png",
// "miniflagbadge.png" and the transport buttons "HUDControlpanelButton…"),
// drawn from SVG once; a null pixmap for any other name.
QPixmap kxHUDArtwork(const QString& name);
