/*
 * Makes blank canvases for drawing tests and tells whether drawing left a mark.
 */
#pragma once

#include <QImage>

// Small images for the kit's drawing tests.
inline QImage kiTestCanvas(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    // QImage's constructor leaves the pixels uninitialised, so stale alpha could pass for paint.
    image.fill(Qt::transparent);
    return image;
}

inline bool kiTestAnyPainted(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) != 0)
                return true;
    return false;
}
