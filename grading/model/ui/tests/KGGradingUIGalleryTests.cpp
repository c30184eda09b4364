/*
 * Renders the grade thumbnail page, checks that it isn't blank, and then compares its two
 * thumbnails pixel by pixel. The rendered image serves the first check, while a freshly built
 * widget gives access to the labels for the second.
 */
#include "grading/model/KGGrade.h"
#include "grading/model/ui/KGGradingUIGallery.h"
#include "platform/ui/KPGallery.h"

#include <QDir>
#include <QLabel>
#include <QSet>
#include <gtest/gtest.h>
#include <memory>

// The page shows both thumbnails at the fitted size; only the high-quality one differs from the
// plain one, and only in the indicator's corner.
TEST(KGGradingUIGallery, GradeThumbnailPageShowsThePlainAndTheMarkedThumbnail)
{
    KPGallery gallery;
    kgRegisterGradingUIGalleryPages(gallery);
    const KPGalleryPage* page = gallery.page(QStringLiteral("grading.grade-thumbnail"));
    ASSERT_TRUE(page);
    const QImage image = KPGallery::render(*page);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), page->size);
    QSet<QRgb> colours;
    // Every third pixel in each direction is enough to count colours.
    for (int y = 0; y < image.height(); y += 3)
        for (int x = 0; x < image.width(); x += 3)
            colours.insert(image.pixel(x, y));
    EXPECT_GE(colours.size(), 8) << "blank page";
    // When the variable names a directory, the page is also saved there as a PNG.
    const QString out = qEnvironmentVariable("KORVANE_GALLERY_OUT");
    if (!out.isEmpty())
        image.save(QDir(out).filePath(page->name + QStringLiteral(".png")));

    std::unique_ptr<QWidget> widget(page->build());
    const auto* plain = widget->findChild<QLabel*>(QStringLiteral("thumbnail"));
    const auto* marked = widget->findChild<QLabel*>(QStringLiteral("highQualityThumbnail"));
    ASSERT_TRUE(plain && marked);
    const QImage a = plain->pixmap().toImage(), b = marked->pixmap().toImage();
    ASSERT_EQ(a.size(), QSize(146, 82));
    ASSERT_EQ(b.size(), a.size());
    const QSize indicator = KGGrade::highQualityIndicator().size();
    // The indicator sits 5 pixels in from the right and bottom edges.
    const QRect corner(a.width() - indicator.width() - 5, a.height() - indicator.height() - 5, indicator.width(),
                       indicator.height());
    int differing = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) {
                ASSERT_TRUE(corner.contains(x, y)) << x << "," << y;
                ++differing;
            }
    // More than half of the indicator's area must differ, so a missing or barely visible mark
    // fails.
    EXPECT_GT(differing, indicator.width() * indicator.height() / 2);
}
