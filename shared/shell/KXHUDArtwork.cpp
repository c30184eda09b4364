/*
 * Draws small built-in pictures from SVG text held in a table and keeps each finished pixmap for
 * the life of the process. A request tries the cache first, then searches the table by exact name,
 * renders the match into a transparent square image and stores the result. Because it creates
 * pixmaps and shares one cache without a lock, it belongs on the GUI thread, with the application
 * object already created.
 */
#include "shared/shell/KXHUDArtwork.h"

#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

namespace {

// One picture. The name is only a lookup key: the ".png" in many of them is part of the key, and
// no file is read.
struct KXHUDArtworkEntry
{
    const char* name;
    // Edge length in pixels of the square result. It equals the viewBox size in each entry, so one
    // SVG unit covers one pixel; a different size would scale the drawing.
    int size;
    const char* svg;
};

// A loupe; three grade badges (one frame, a stack, a whole bin); the dragged grade's ball and
// the refusal sign.
const KXHUDArtworkEntry kKXHUDArtworks[] = {
    {"loupe", 24,
     R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><circle cx="10" cy="10" r="7" fill="none" stroke="#000" stroke-width="3.5"/><circle cx="10" cy="10" r="7" fill="none" stroke="#fff" stroke-width="1.5"/><path d="M15 15 L22 22" stroke="#000" stroke-width="4.5" stroke-linecap="round"/><path d="M15 15 L22 22" stroke="#fff" stroke-width="2" stroke-linecap="round"/></svg>)"},
    {"drop_grade_active.png", 128,
     R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 128 128"><rect x="24" y="34" width="80" height="60" rx="6" fill="none" stroke="#ddd" stroke-width="5"/><circle cx="64" cy="64" r="16" fill="#fdae23"/></svg>)"},
    {"drop_grade_selected.png", 128,
     R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 128 128"><rect x="14" y="24" width="64" height="48" rx="5" fill="none" stroke="#999" stroke-width="4"/><rect x="30" y="40" width="64" height="48" rx="5" fill="#333" stroke="#bbb" stroke-width="4"/><rect x="46" y="56" width="64" height="48" rx="5" fill="#333" stroke="#ddd" stroke-width="4"/><circle cx="78" cy="80" r="12" fill="#fdae23"/></svg>)"},
    {"drop_grade_all.png", 128,
     R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 128 128"><path d="M18 44 L50 44 L58 36 L110 36 L110 100 L18 100 Z" fill="none" stroke="#ddd" stroke-width="5" stroke-linejoin="round"/><circle cx="44" cy="72" r="9" fill="#fdae23"/><circle cx="64" cy="72" r="9" fill="#fdae23"/><circle cx="84" cy="72" r="9" fill="#fdae23"/></svg>)"},
    {"drag_colorball.png", 20,
     R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 20 20"><circle cx="10" cy="10" r="8" fill="#fdae23" stroke="#fff" stroke-width="1.5"/></svg>)"},
    {"drag_forbidden.png", 20,
     R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 20 20"><circle cx="10" cy="10" r="8" fill="#fff" stroke="#c00" stroke-width="2.5"/><path d="M4.5 15.5 L15.5 4.5" stroke="#c00" stroke-width="2.5"/></svg>)"},
    {"miniflagbadge.png", 16,
     R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 16 16"><path d="M4 2 L4 15" stroke="#eee" stroke-width="1.5"/><path d="M4.5 2.5 L13 5 L4.5 8.5 Z" fill="#e8412c"/></svg>)"},
    {"HUDControlpanelButtonPlayFW.png", 24,
     R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><path d="M7 4 L20 12 L7 20 Z" fill="#eee"/></svg>)"},
    {"HUDControlpanelButtonStop.png", 24,
     R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><rect x="6" y="6" width="12" height="12" rx="1" fill="#eee"/></svg>)"},
    {"HUDControlpanelButtonStepBW.png", 24,
     R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><rect x="5" y="6" width="2.5" height="12" fill="#eee"/><path d="M19 6 L9 12 L19 18 Z" fill="#eee"/></svg>)"},
    {"HUDControlpanelButtonStepFW.png", 24,
     R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><rect x="16.5" y="6" width="2.5" height="12" fill="#eee"/><path d="M5 6 L15 12 L5 18 Z" fill="#eee"/></svg>)"},
    {"HUDControlpanelButtonPreviousClip.png", 24,
     R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><rect x="3" y="6" width="2.5" height="12" fill="#eee"/><path d="M13 6 L6 12 L13 18 Z M21 6 L14 12 L21 18 Z" fill="#eee"/></svg>)"},
    {"HUDControlpanelButtonNextClip.png", 24,
     R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><rect x="18.5" y="6" width="2.5" height="12" fill="#eee"/><path d="M3 6 L10 12 L3 18 Z M11 6 L18 12 L11 18 Z" fill="#eee"/></svg>)"},
};

} // namespace

// The name must match in full, including case and any ".png" ending.
QPixmap kxHUDArtwork(const QString& name)
{
    // Filled on demand, so a picture that is never requested is never rendered. Entries are not
    // removed, and the table's fixed length limits how many there can be.
    static QHash<QString, QPixmap> cache;
    // The returned copy shares its pixel data with the cached pixmap until one of them is changed,
    // so a repeated request is cheap and a caller painting on its copy leaves the cache intact.
    if (const auto found = cache.constFind(name); found != cache.constEnd())
        return *found;
    for (const KXHUDArtworkEntry& entry : kKXHUDArtworks) {
        if (name != QLatin1String(entry.name))
            continue;
        QSvgRenderer renderer(QByteArray(entry.svg));
        QImage image(entry.size, entry.size, QImage::Format_ARGB32_Premultiplied);
        // A new QImage has undefined pixels; without this fill, the areas the SVG leaves open
        // would show garbage instead of transparency.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        renderer.render(&painter);
        // Painting has to be finished before the image is converted, so the painter is ended here
        // rather than by its destructor at the end of the scope.
        painter.end();
        const QPixmap pixmap = QPixmap::fromImage(image);
        cache.insert(name, pixmap);
        return pixmap;
    }
    // Unknown names are not cached, so each such request searches the whole table again.
    return {};
}
