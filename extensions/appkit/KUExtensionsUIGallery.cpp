/*
 * Builds three gallery pages that show the user-interface extensions at work and registers them
 * with a gallery. One page is made of live child widgets that the layout helpers stack and
 * measure; the other two are painted into an image and shown through a label. Registration passes
 * each builder as a function beside its name, size and description, so the size given there has to
 * agree with what the builder draws. The builders return new widgets without a parent.
 */
#include "extensions/appkit/KUExtensionsUIGallery.h"

#include "extensions/appkit/KUImageExtensions.h"
#include "extensions/appkit/KUStringDrawing.h"
#include "extensions/appkit/KUViewLayoutExtensions.h"
#include "platform/core/KPColor.h"
#include "platform/ui/KPGallery.h"

#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>

namespace {

// The parent owns the label, so a caller may ignore the returned pointer.
QLabel* columnLabel(QWidget* parent, const QString& text, int width, int height, const QColor& colour)
{
    auto* label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignCenter);
    // A child widget fills its background only with this set; otherwise the Window colour below
    // would not show.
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
    // The labels must exist before they are stacked, and be stacked before the panel is measured
    // against them.
    kuLayoutSubviews(panel, 1);
    kuSizeToSubviews(panel, 2);
    // The panel's bottom edge stays where it was; bring its top back to the margin.
    panel->move(20, 20);

    // Placed from the panel's height after it has grown: with a height of 130 the caption's top
    // would be 20 + 130 + 10 = 160.
    auto* caption = new QLabel(QStringLiteral("panel grown to %1 px").arg(panel->height()), page);
    caption->setGeometry(20, 20 + panel->height() + 10, 200, 20);
    return page;
}

// A film-strip icon in greys and a warm accent: the shape and lightness the tint keeps.
QImage sampleIcon()
{
    QImage icon(32, 32, QImage::Format_ARGB32_Premultiplied);
    icon.fill(Qt::transparent);
    QPainter painter(&icon);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient shade(0, 0, 0, 32);
    shade.setColorAt(0, QColor(0xe0, 0xe0, 0xe0));
    shade.setColorAt(1, QColor(0x40, 0x40, 0x40));
    painter.setBrush(shade);
    // Without this the default pen would outline each shape.
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(QRectF(3, 6, 26, 20), 3, 3);
    painter.setBrush(Qt::white);
    // Two rows of five holes, at x = 6, 11, 16, 21 and 26; the last ends at 28.5, inside the
    // body's right edge at 29.
    for (int i = 0; i < 5; ++i) {
        painter.drawRect(QRectF(6 + i * 5, 8, 2.5, 2.5));
        painter.drawRect(QRectF(6 + i * 5, 21.5, 2.5, 2.5));
    }
    painter.setBrush(QColor(0xd0, 0x60, 0x20));
    painter.drawEllipse(QRectF(11, 11.5, 10, 9));
    return icon;
}

// The icon as it is, then tinted blue, green and red (each twice the icon's size).
QWidget* tintPage()
{
    // Four cells of 76 pixels, each with a 64-pixel icon inset by 6, so the icons start at x = 6,
    // 82, 158 and 234.
    QImage sheet(4 * 76, 84, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(QColor(0xf2, 0xf2, 0xf2));
    QPainter painter(&sheet);
    const QImage icon = sampleIcon();
    // The plain icon is stretched from 32 to 64 pixels here; the tinted ones already come back at
    // twice the size.
    painter.drawImage(QRectF(6, 10, 64, 64), icon);
    const KPColor tints[] = {KPColor::calibratedRGB(0.2f, 0.45f, 0.9f), KPColor::calibratedRGB(0.2f, 0.7f, 0.3f),
                             KPColor::calibratedRGB(0.85f, 0.2f, 0.2f)};
    for (int i = 0; i < 3; ++i)
        painter.drawImage(QPointF(6 + 76 * (i + 1), 10), KUImageExtensions::imageByTintingWithColor(icon, tints[i]));
    // Painting has to be finished before the sheet is read into a pixmap.
    painter.end();
    auto* label = new QLabel;
    label->setPixmap(QPixmap::fromImage(sheet));
    return label;
}

// Embossed lettering on the grey of an empty view, in the defaults and with a red edge.
QWidget* embossedPage()
{
    QImage sheet(360, 150, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(QColor(0x9a, 0x9a, 0x9a));
    QPainter painter(&sheet);
    KUStringDrawing::drawEmbossedAtPoint(painter, QStringLiteral("No Clips"), QPointF(14, 8));
    QFont small(QStringLiteral("DejaVu Sans"));
    small.setPointSizeF(24);
    small.setBold(true);
    KUStringDrawing::drawEmbossedAtPoint(
        painter, QStringLiteral("Drop a card here"), QPointF(14, 92),
        {{KUFontAttributeName, small},
         {KXEmbossBackgroundColor, QVariant::fromValue(KPColor::calibratedRGB(0.7f, 0.2f, 0.2f))}});
    painter.end();
    auto* label = new QLabel;
    label->setPixmap(QPixmap::fromImage(sheet));
    return label;
}

} // namespace

void kuRegisterExtensionsUIGalleryPages(KPGallery& gallery)
{
    gallery.addPage({QStringLiteral("extensions.image.tint"), QSize(304, 84),
                     QStringLiteral("an icon, then tinted blue, green and red at twice its size"), tintPage});
    gallery.addPage({QStringLiteral("extensions.text.embossed"), QSize(360, 150),
                     QStringLiteral("embossed lettering in the defaults, then smaller with a red edge"), embossedPage});
    gallery.addPage({QStringLiteral("extensions.layout.column"), QSize(240, 200),
                     QStringLiteral("three labels stacked in a column; the panel grown to their height"), layoutColumnPage});
}
