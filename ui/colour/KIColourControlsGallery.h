#pragma once

#include <QSize>
#include <QString>

class KPGallery;
class QWidget;

// The colour controls' gallery pages ("colour.…").
void kiRegisterColourControlsGalleryPages(KPGallery& gallery);
// The colour views' pages (balls, sliders, combos, the rack), registered by the above.
void kiRegisterColourViewsGalleryPages(KPGallery& gallery);

// A page of the colour galleries: dark, with light text; a caption centred across a width.
QWidget* kiColourGalleryPage(const QSize& size);
void kiColourGalleryCaption(QWidget* page, const QString& text, int x, int y, int width);
