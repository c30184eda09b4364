// Every page of the grading panels renders at its size and shows more than a blank panel.

#include "grading/editors/KGGradingEditorsGallery.h"
#include "platform/ui/KPGallery.h"

#include <QDir>
#include <QSet>
#include <gtest/gtest.h>

TEST(KGGradingEditorsGallery, EveryPageRendersWithContent)
{
    KPGallery gallery;
    kgRegisterGradingEditorsGalleryPages(gallery);
    const QStringList expected{QStringLiteral("grading.curveDisplay"),
                               QStringLiteral("grading.curveEditor"),
                               QStringLiteral("grading.panel.cdl"),
                               QStringLiteral("grading.panel.prePostLUT"),
                               QStringLiteral("grading.panel.prePostLUT.empty"),
                               QStringLiteral("grading.panel.primaries"),
                               QStringLiteral("grading.panel.printerLights"),
                               QStringLiteral("grading.panel.slog"),
                               QStringLiteral("grading.panel.tarnwick")};
    QStringList names;
    for (const KPGalleryPage& page : gallery.pages())
        names << page.name;
    // List equality also fixes the order in which the pages are registered.
    EXPECT_EQ(names, expected);
    // When this variable names a directory, the rendered pages are also saved there as PNG files
    // for viewing; unset, nothing is written.
    const QString out = qEnvironmentVariable("KORVANE_GALLERY_OUT");
    QImage emptyLUT, loadedLUT;
    for (const KPGalleryPage& page : gallery.pages()) {
        const QImage image = KPGallery::render(page);
        // A null image ends the test here, before its pixels are read.
        ASSERT_FALSE(image.isNull()) << page.name.toStdString();
        EXPECT_EQ(image.size(), page.size) << page.name.toStdString();
        // Every second pixel of every second row is enough to count distinct colours, at a quarter
        // of the reads.
        QSet<QRgb> colours;
        for (int y = 0; y < image.height(); y += 2)
            for (int x = 0; x < image.width(); x += 2)
                colours.insert(image.pixel(x, y));
        // A panel that draws only its background would yield just a few colours, so twelve stands
        // for real content.
        EXPECT_GE(colours.size(), 12) << page.name.toStdString();
        // The suffix does not match the page ending in ".empty", so the two images stay apart for
        // the comparison after the loop.
        if (page.name.endsWith(QStringLiteral("prePostLUT")))
            loadedLUT = image;
        if (page.name.endsWith(QStringLiteral("prePostLUT.empty")))
            emptyLUT = image;
        if (!out.isEmpty())
            image.save(QDir(out).filePath(page.name + QStringLiteral(".png")));
    }
    EXPECT_NE(loadedLUT, emptyLUT) << "the loaded LUT shows";
}
