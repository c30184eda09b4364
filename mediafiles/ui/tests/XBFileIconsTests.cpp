/*
 * Checks the icon lookup against a small icon theme written to a temporary folder, then checks
 * which icon a placeholder prefers.
 */
#include "mediafiles/XBFile.h"
#include "mediafiles/XBPlaceholder.h"
#include "mediafiles/ui/XBFileIcons.h"
#include "platform/core/KPKeyValueCoding.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A theme of its own with the two generic icons, so that the answers do not depend on the desktop.
void xbIconsTestTheme(const QString& folder)
{
    // The theme has only generic icons, so a lookup by specific type, such as for a .mov file, has
    // to fall back to them.
    const QString theme = folder + QStringLiteral("/xbtest");
    QDir().mkpath(theme + QStringLiteral("/16x16/mimetypes"));
    QFile index(theme + QStringLiteral("/index.theme"));
    ASSERT_TRUE(index.open(QIODevice::WriteOnly));
    index.write("[Icon Theme]\nName=xbtest\nDirectories=16x16/mimetypes\n\n[16x16/mimetypes]\nSize=16\nType=Fixed\n");
    // Closing writes the buffered index to disk before the theme is looked up.
    index.close();
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::red);
    for (const char* name : {"video-x-generic", "image-x-generic"})
        ASSERT_TRUE(image.save(theme + QStringLiteral("/16x16/mimetypes/") + QLatin1String(name) + QStringLiteral(".png")));
    QIcon::setThemeSearchPaths({folder});
    QIcon::setThemeName(QStringLiteral("xbtest"));
}

TEST(XBFileIcons, FileTypeIconsAndPlaceholderIcons)
{
    QTemporaryDir dir;
    xbIconsTestTheme(dir.path());
    // Nothing is written at this path or at still.jpg, so the type has to come from the file
    // name's extension.
    const auto movie = XBFile::fileWithPath(dir.filePath(QStringLiteral("A001C001.mov")));
    EXPECT_EQ(XBFileIcons::icon(*movie).name(), QStringLiteral("video-x-generic"));
    EXPECT_EQ(XBFileIcons::iconForPath(dir.filePath(QStringLiteral("still.jpg"))).name(), QStringLiteral("image-x-generic"));

    // A placeholder answers its file's icon first, else the one set on it.
    const QIcon drawn(QPixmap::fromImage(QImage(8, 8, QImage::Format_ARGB32)));
    // A string as the represented object gives a row without a file, so its icon is null until one
    // is set.
    auto row = XBPlaceholder::placeholderWithRepresentedObject<XBFilePlaceholder>(QStringLiteral("/x"));
    EXPECT_TRUE(XBFileIcons::icon(*row).isNull());
    XBFileIcons::setIcon(*row, drawn);
    // Copies of a QIcon share the cache key, so equal keys mean the very icon that was set.
    EXPECT_EQ(XBFileIcons::icon(*row).cacheKey(), drawn.cacheKey());
    auto fileRow = XBPlaceholder::placeholderWithRepresentedObject<XBFilePlaceholder>(kpObjectValue(movie));
    XBFileIcons::setIcon(*fileRow, drawn);
    EXPECT_EQ(XBFileIcons::icon(*fileRow).name(), QStringLiteral("video-x-generic"));
}

} // namespace
