#include "extensions/appkit/KUExtensionsUIGallery.h"

#include "extensions/appkit/KUViewLayoutExtensions.h"
#include "platform/ui/KPGallery.h"

#include <QLabel>
#include <QPalette>

namespace {

QLabel* columnLabel(QWidget* parent, const QString& text, int width, int height, const QColor& colour)
{
    auto* label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignCenter);
    label->setAutoFillBackground(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::Window, colour);
    palette.setColor(QPalette::WindowText, Qt::white);
    label->setPalette(palette);
    label->setGeometry(37, 91, width, height); // stacking replaces the origin
    return label;
}

// Three labels stacked in a column, then the panel grown to hold them.
QWidget* layoutColumnPage()
{
    auto* page = new QWidget;
    page->setAutoFillBackground(true);
    QPalette pagePalette = page->palette();
    pagePalette.setColor(QPalette::Window, QColor(0xf2, 0xf2, 0xf2));
    page->setPalette(pagePalette);

    auto* panel = new QWidget(page);
    panel->setAutoFillBackground(true);
    QPalette panelPalette = panel->palette();
    panelPalette.setColor(QPalette::Window, QColor(0x3c, 0x4a, 0x5c));
    panel->setPalette(panelPalette);
    panel->setGeometry(20, 20, 160, 40);
    columnLabel(panel, QStringLiteral("Source"), 160, 40, QColor(0x2e, 0x7d, 0x32));
    columnLabel(panel, QStringLiteral("Destination A"), 140, 60, QColor(0x15, 0x65, 0xc0));
    columnLabel(panel, QStringLiteral("Destination B"), 120, 30, QColor(0xc6, 0x28, 0x28));
    kuLayoutSubviews(panel, 1);
    kuSizeToSubviews(panel, 2);
    // The panel's bottom edge stays where it was; bring its top back to the margin.
    panel->move(20, 20);

    auto* caption = new QLabel(QStringLiteral("panel grown to %1 px").arg(panel->height()), page);
    caption->setGeometry(20, 20 + panel->height() + 10, 200, 20);
    return page;
}

} // namespace

void kuRegisterExtensionsUIGalleryPages(KPGallery& gallery)
{
    gallery.addPage({QStringLiteral("extensions.layout.column"), QSize(240, 200),
                     QStringLiteral("three labels stacked in a column; the panel grown to their height"), layoutColumnPage});
}
