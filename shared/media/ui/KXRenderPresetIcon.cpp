#include "shared/media/ui/KXRenderPresetIcon.h"

#include "shared/media/ui/KXVersionPoster.h"

QImage KXRenderPresetDisplay::icon()
{
    // A path that names no file, so that the type's icon answers.
    return KXVersionPoster::fileIcon(QStringLiteral("/nonexistent/preset.mov"));
}
