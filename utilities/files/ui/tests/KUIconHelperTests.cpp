// The folder icon lives in the headless library; its tests run here because the title needs
// the application's fonts, which only a QGuiApplication (this program's) provides.
#include "utilities/files/KUIconHelper.h"

#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <thread>

#include <gtest/gtest.h>

namespace {

// Three bands across the image's height or width: red, green, blue, the green one [from, to).
QImage bands(int width, int height, bool horizontal, int from, int to)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int at = horizontal ? y : x;
            image.setPixel(x, y, at < from ? qRgb(255, 0, 0) : at < to ? qRgb(0, 255, 0) : qRgb(0, 0, 255));
        }
    return image;
}

QFont titleFace(int size)
{
    QFont font(QStringLiteral("DejaVu Serif"));
    font.setPixelSize(size);
    return font;
}

} // namespace

TEST(KUIconHelper, PrintsTheCentralBandOfTheImage)
{
    for (const auto& [image, title] :
         {std::pair{QImage(), QString()}, std::pair{bands(7, 3, true, 1, 2), QStringLiteral("A001")}})
        EXPECT_EQ(KUIconHelper::folderIconForImage(image, title).size(), QSize(512, 512));

    // A square image: its central 310/512 of the height (rows 101 to 411 of 512) fills the
    // print area from y 137 to 447 (y down); a very wide one keeps its full height and its
    // centre (a crop of 165 of 2000 columns).
    struct Case
    {
        QImage image;
        QRectF crop;
    };
    const Case cases[] = {
        {bands(512, 512, true, 101, 411), QRectF(0, 101, 512, 310)},
        {bands(2000, 100, false, 900, 1100), QRectF(1000 - 165.16 / 2, 0, 165.16, 100)},
    };
    for (const Case& c : cases) {
        const QRectF crop = KUIconHelper::printCrop(QSizeF(c.image.size()));
        EXPECT_NEAR(crop.x(), c.crop.x(), 0.01);
        EXPECT_NEAR(crop.y(), c.crop.y(), 0.01);
        EXPECT_NEAR(crop.width(), c.crop.width(), 0.01);
        EXPECT_NEAR(crop.height(), c.crop.height(), 0.01);
        const QImage icon = KUIconHelper::folderIconForImage(c.image, QString());
        for (const QPoint& point : {QPoint(256, 150), QPoint(256, 290), QPoint(256, 435), QPoint(40, 290), QPoint(470, 290)})
            EXPECT_EQ(icon.pixel(point), qRgb(0, 255, 0)) << point.x() << "," << point.y();
        // Outside the folder the image does not show.
        EXPECT_EQ(qAlpha(icon.pixel(5, 290)), 0);
    }
}

TEST(KUIconHelper, TitleSizeAndWorkerThread)
{
    EXPECT_EQ(KUIconHelper::titleFontSize(QStringLiteral("A001")), 30);
    ASSERT_LE(QFontMetricsF(titleFace(30)).horizontalAdvance(QStringLiteral("A001")), 135);
    const QString longTitle = QStringLiteral("A001_C002_20260923_R1AB");
    const int size = KUIconHelper::titleFontSize(longTitle);
    EXPECT_LT(size, 30);
    EXPECT_GT(size, 0);
    EXPECT_LE(QFontMetricsF(titleFace(size)).horizontalAdvance(longTitle), 135);
    EXPECT_GT(QFontMetricsF(titleFace(size + 1)).horizontalAdvance(longTitle), 135);
    EXPECT_EQ(KUIconHelper::titleFontSize(QString(400, QLatin1Char('W'))), 0);

    // The title is drawn in the upper part, starting at x 68; the same on a worker thread.
    const QImage image = bands(300, 200, true, 0, 200);
    const QImage onMain = KUIconHelper::folderIconForImage(image, QStringLiteral("A001"));
    EXPECT_NE(onMain, KUIconHelper::folderIconForImage(image, QString()));
    QImage onWorker;
    std::thread worker([&] { onWorker = KUIconHelper::folderIconForImage(image, QStringLiteral("A001")); });
    worker.join();
    EXPECT_EQ(onWorker, onMain);
    const QImage untitled = KUIconHelper::folderIconForImage(image, QString());
    int left = 512, top = 512, bottom = -1;
    for (int y = 0; y < 512; ++y)
        for (int x = 0; x < 512; ++x)
            if (onMain.pixel(x, y) != untitled.pixel(x, y)) {
                left = std::min(left, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    EXPECT_NEAR(left, 68, 3);
    EXPECT_NEAR((top + bottom) / 2.0, 96, 6);
}
