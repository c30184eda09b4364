/*
 * Checks that a gallery keeps its pages sorted by name, refuses a duplicate name and renders a
 * page's widget at the page's size.
 */
#include "platform/ui/KPGallery.h"

#include <QLabel>

#include <gtest/gtest.h>

TEST(KPGallery, PagesInNameOrderRenderAtTheirSize)
{
    KPGallery gallery;
    gallery.addPage({QStringLiteral("b.page"), QSize(120, 40), QStringLiteral("a label"), [] {
                         auto* label = new QLabel(QStringLiteral("Gallery"));
                         label->setAutoFillBackground(true);
                         return label;
                     }});
    // Added second but sorted first. Its builder returns no widget, which render answers with a
    // null image.
    gallery.addPage({QStringLiteral("a.page"), QSize(10, 10), QString(), [] { return nullptr; }});
    ASSERT_EQ(gallery.pages().size(), 2);
    EXPECT_EQ(gallery.pages().front().name, QStringLiteral("a.page"));
    // The name is already taken, so addPage throws, whatever the size or builder.
    EXPECT_THROW(gallery.addPage({QStringLiteral("a.page"), QSize(), QString(), {}}), std::logic_error);

    EXPECT_TRUE(KPGallery::render(*gallery.page(QStringLiteral("a.page"))).isNull());
    const QImage image = KPGallery::render(*gallery.page(QStringLiteral("b.page")));
    EXPECT_EQ(image.size(), QSize(120, 40));
}
