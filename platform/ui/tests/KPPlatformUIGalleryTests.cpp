/*
 * Registers the platform pages in a local gallery, pins their names and order, then renders each
 * page and requires an image of the page's own size that holds at least three colours.
 */
#include "platform/ui/KPGallery.h"
#include "platform/ui/KPPlatformUIGallery.h"

#include <QDir>
#include <QSet>

#include <gtest/gtest.h>

TEST(KPPlatformUIGallery, EveryPageRendersAtItsSizeAndIsNotBlank)
{
    KPGallery gallery;
    kpRegisterPlatformUIGalleryPages(gallery);
    QStringList names;
    for (const KPGalleryPage& page : gallery.pages())
        names << page.name;
    EXPECT_EQ(names, (QStringList{QStringLiteral("platform.actions.validation"), QStringLiteral("platform.alert.suppression"),
                                  QStringLiteral("platform.bindings.placeholders"), QStringLiteral("platform.tree.selection")}));
    // When the variable is set, the pages are also written there as PNG files; the directory must
    // exist, as QImage::save creates none.
    const QString out = qEnvironmentVariable("KORVANE_GALLERY_OUT");
    for (const KPGalleryPage& page : gallery.pages()) {
        SCOPED_TRACE(page.name.toStdString());
        const QImage image = KPGallery::render(page);
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), page.size);
        QSet<QRgb> colours;
        // Samples one pixel in nine and stops at the third colour, so only a nearly blank page is
        // scanned to its end.
        for (int y = 0; y < image.height() && colours.size() < 3; y += 3)
            for (int x = 0; x < image.width() && colours.size() < 3; x += 3)
                colours.insert(image.pixel(x, y));
        EXPECT_GE(colours.size(), 3) << "blank page";
        if (!out.isEmpty())
            image.save(QDir(out).filePath(page.name + QStringLiteral(".png")));
    }
}
