#include "app/shell/KXShellImages.h"

QPixmap kxShellImageNamed(const QString& name)
{
    if (name.isEmpty())
        return QPixmap();
    const QString file = name.endsWith(QLatin1String(".png")) ? name : name + QStringLiteral(".png");
    return QPixmap(QStringLiteral(":/shell/images/") + file);
}
