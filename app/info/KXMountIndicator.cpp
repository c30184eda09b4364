/*
 * Paints a small status light whose image is chosen by the button's text, so setting the text is
 * enough to change the state.
 */
#include "app/info/KXMountIndicator.h"

#include "app/shell/KXShellImages.h"

#include <QPainter>

KXMountIndicator::KXMountIndicator(QWidget* parent) : QAbstractButton(parent) {}

// The match is exact and case-sensitive, so a translated title would show no light.
QString KXMountIndicator::imageNameForTitle(const QString& title)
{
    if (title == QLatin1String("Online"))
        return QStringLiteral("volumesView_connectionIndicator_online.png");
    if (title == QLatin1String("Offline"))
        return QStringLiteral("volumesView_connectionIndicator_offline.png");
    if (title == QLatin1String("Missing"))
        return QStringLiteral("volumesView_connectionIndicator_missing.png");
    return {};
}

void KXMountIndicator::paintEvent(QPaintEvent*)
{
    const QString name = imageNameForTitle(text());
    if (name.isEmpty())
        return;
    const QPixmap image = kxShellImageNamed(name);
    if (image.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The image is stretched to the widget's full rectangle, whatever its own proportions; hence
    // the smooth scaling.
    painter.drawPixmap(rect(), image);
}
