#include "extensions/appkit/KUFilterExtensions.h"
#include "extensions/appkit/KUImageExtensions.h"
#include "platform/core/KPBundle.h"
#include "platform/core/KPColor.h"
#include "platform/image/KPFilter.h"
#include "platform/image/KPFilterGenerator.h"
#include "platform/image/KPFilterRegistry.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QRectF>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cairo.h>
#include <gtest/gtest.h>

namespace {

QImage filled(int width, int height, QColor color)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    return image;
}

// A resource folder of the test program's bundle, searched while the object lives.
class ResourceFolder
{
public:
    ResourceFolder()
    {
        mFolder = mDir.filePath(KPBundle::mainBundle().name());
        QDir().mkpath(mFolder);
        qputenv("KORVANE_RESOURCE_PATH", mDir.path().toUtf8());
    }
    ~ResourceFolder() { qunsetenv("KORVANE_RESOURCE_PATH"); }
    void write(const QString& file, QColor color) const
    {
        filled(4, 4, color).save(mFolder + QLatin1Char('/') + file, file.endsWith(QStringLiteral(".jpg")) ? "JPEG" : "PNG");
    }

private:
    QTemporaryDir mDir;
    QString mFolder;
};

} // namespace

TEST(KUImageExtensions, NamedImagesComeFromTheRegistryThenTheBundle)
{
    ResourceFolder resources;
    resources.write(QStringLiteral("shared.png"), Qt::red);
    resources.write(QStringLiteral("icon.png"), Qt::green);
    resources.write(QStringLiteral("icon.jpg"), Qt::blue);
    resources.write(QStringLiteral("photo.jpg"), Qt::blue);
    resources.write(QStringLiteral("exact.png"), Qt::green);
    resources.write(QStringLiteral("exact.png.png"), Qt::red);
    const KPBundle* bundle = &KPBundle::mainBundle();

    // A registered name wins over the bundle's file of that name.
    KUImageExtensions::setRegisteredImage(QStringLiteral("shared"), filled(2, 2, Qt::white));
    EXPECT_EQ(KUImageExtensions::imageNamed(QStringLiteral("shared"), bundle).size(), QSize(2, 2));

    struct Case
    {
        const char* name;
        QRgb colour; // 0: none
    };
    const Case cases[] = {
        {"icon", qRgb(0, 255, 0)},        // "png" before "jpg"
        {"photo", qRgb(0, 0, 255)},       // "jpg" when there is nothing else
        {"exact.png", qRgb(0, 255, 0)},   // the name as given comes first
        {"missing", 0},
    };
    for (const Case& c : cases) {
        const QString name = QString::fromLatin1(c.name);
        const QImage image = KUImageExtensions::imageNamed(name, bundle);
        ASSERT_EQ(image.isNull(), c.colour == 0) << c.name;
        if (c.colour) {
            const QRgb pixel = image.pixel(1, 1);
            EXPECT_NEAR(qRed(pixel), qRed(c.colour), 8) << c.name;
            EXPECT_NEAR(qGreen(pixel), qGreen(c.colour), 8) << c.name;
            EXPECT_NEAR(qBlue(pixel), qBlue(c.colour), 8) << c.name;
            // Registered under the name that was asked for, pixels shared.
            EXPECT_EQ(KUImageExtensions::registeredImageNamed(name).cacheKey(), image.cacheKey()) << c.name;
        } else {
            EXPECT_TRUE(KUImageExtensions::registeredImageNamed(name).isNull());
        }
    }
    EXPECT_TRUE(KUImageExtensions::imageNamed(QStringLiteral("icon2"), nullptr).isNull());
    KUImageExtensions::setRegisteredImage(QStringLiteral("shared"), QImage());
    EXPECT_EQ(KUImageExtensions::imageNamed(QStringLiteral("shared"), bundle).size(), QSize(4, 4));
}
