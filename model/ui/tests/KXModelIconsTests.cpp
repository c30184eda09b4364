/*
 * Checks the volume icons and state lights against real files in a temporary library. The cache
 * test compares what loadIcon() returns with the file on disk, while the sizing test feeds a
 * made-up icon through the hook so that the choice of representation shows as a colour. The light
 * test moves one resource through its three states. Hooks set here are not tied to a test's
 * lifetime, so each test that sets one clears it at its end.
 */
#include "model/KXVideoResource.h"
#include "model/KXVolume.h"
#include "model/tests/KXModelTestSupport.h"
#include "model/ui/KXModelIcons.h"
#include "utilities/files/KUPathUtility.h"
#include "utilities/files/KUStatInfo.h"

#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QProcess>
#include <gtest/gtest.h>

TEST(KXModelIcons, VolumeIconIsCachedOnceAsPNG)
{
    KXLibraryFixture library;
    // The mount path and identity come from the disk that really holds the library folder, so the
    // volume matches a mounted disk and its icon may be cached.
    std::shared_ptr<KUStatInfo> info = KUStatInfo::statInfoForPath(library.folder, nullptr);
    ASSERT_TRUE(info);
    auto volume = library.insert<KXVolume>(QStringLiteral("Volume"));
    volume->setMountPath(info->mountPath());
    volume->setDiskUuid(info->korvaneVolumeID());
    const QString cachePath = KUPathUtility::cacheImagePathWithVolumeUUID(volume->uid());
    ASSERT_TRUE(cachePath.endsWith(QStringLiteral("VolumeIcons/") + volume->uid() + QStringLiteral(".jpg")));
    // A file left in the cache would answer the first load and hide whether the icon is written.
    QFile::remove(cachePath);

    const QIcon first = XMThumbnail::loadIcon(volume);
    ASSERT_FALSE(first.isNull());
    ASSERT_TRUE(QFileInfo::exists(cachePath));
    QProcess file;
    // The cache file is named ".jpg" but holds PNG data, so the content is examined by the "file"
    // tool; "-b" leaves out the path, which puts the type at the start of the output.
    file.start(QStringLiteral("file"), {QStringLiteral("-b"), cachePath});
    ASSERT_TRUE(file.waitForFinished(30000));
    EXPECT_TRUE(QString::fromUtf8(file.readAllStandardOutput()).startsWith(QLatin1String("PNG image data")));

    // Later loads read the file: a replaced file is what comes back, and it is not rewritten.
    QPixmap marker(32, 32);
    // A plain red picture tells the cached file apart from the disk's own icon.
    marker.fill(Qt::red);
    ASSERT_TRUE(marker.save(cachePath, "PNG"));
    const QDateTime written = QFileInfo(cachePath).lastModified();
    const QImage again = XMThumbnail::loadIcon(volume).pixmap(32, 32).toImage();
    EXPECT_EQ(again.pixelColor(16, 16), QColor(Qt::red));
    // An equal modification time shows that loading from the cache did not write the file again.
    EXPECT_EQ(QFileInfo(cachePath).lastModified(), written);

    // Another disk under the same identity's mount: no icon lent, the generic one, nothing cached.
    auto absent = library.insert<KXVolume>(QStringLiteral("Volume"));
    absent->setMountPath(library.folder + QStringLiteral("/gone"));
    absent->setDiskUuid(QStringLiteral("label=GONE_created=none_size=none_fsType=msdos"));
    EXPECT_FALSE(XMThumbnail::loadIcon(absent).isNull());
    EXPECT_FALSE(QFileInfo::exists(KUPathUtility::cacheImagePathWithVolumeUUID(absent->uid())));
    // With neither identity nor mount path there is not even the generic disk.
    EXPECT_TRUE(XMThumbnail::loadIcon(library.insert<KXVolume>(QStringLiteral("Volume"))).isNull());
}

TEST(KXModelIcons, IconWithSizePicksTheClosestWiderRepresentation)
{
    QIcon icon;
    // For a request of 64, both 128 and 512 are wider. Only 128 is blue, so a blue centre proves
    // that the nearer one was scaled down, and not 512 or the smaller 32.
    for (int side : {16, 32, 128, 512}) {
        QPixmap p(side, side);
        p.fill(side == 128 ? Qt::blue : Qt::green);
        icon.addPixmap(p);
    }
    // The lambda holds its own copy of the icon and ignores its argument, which is why a null
    // volume can be passed below.
    XMThumbnail::setVolumeIconHook([icon](const KXVolumeRef&) { return icon; });
    const QImage drawn = XMThumbnail::volumeIconWithSize(nullptr, QSize(64, 64)).toImage();
    EXPECT_EQ(drawn.size(), QSize(64, 64));
    EXPECT_EQ(drawn.pixelColor(32, 32), QColor(Qt::blue));
    EXPECT_EQ(XMThumbnail::volumeIconWithSize(nullptr, QSize(32, 32)).size(), QSize(32, 32));
    XMThumbnail::setVolumeIconHook(nullptr);
}

TEST(KXModelIcons, StatusImageFollowsTheFileAndTheVolume)
{
    KXLibraryFixture library;
    auto volume = library.insert<KXVolume>(QStringLiteral("Volume"));
    volume->setMountPath(library.folder);
    volume->setIsOffline(false);
    auto resource = library.insert<KXVideoResource>(QStringLiteral("VideoResource"));
    resource->setVolume(volume);
    resource->setResourceType(1);
    // The path starts with a slash and is relative to the mount path, so it leads to the file
    // created in the library folder below.
    resource->setRelativePath(QStringLiteral("/A001.mov"));
    QFile file(library.folder + QStringLiteral("/A001.mov"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // An empty file is enough, as the light depends on the file's existence and not on its
    // content.
    file.close();

    EXPECT_EQ(XMThumbnail::statusImageName(resource), QStringLiteral("mount_led_on"));
    // The centre pixel of the drawn light is its plain green, away from the edge.
    EXPECT_EQ(XMThumbnail::statusImage(resource).pixmap(12, 12).toImage().pixelColor(6, 6), QColor(0x3c, 0xc8, 0x3c));
    ASSERT_TRUE(file.remove());
    EXPECT_EQ(XMThumbnail::statusImageName(resource), QStringLiteral("mount_led_warn"));
    volume->setIsOffline(true);
    // The file is still missing here; going offline alone turns the warning into "off".
    EXPECT_EQ(XMThumbnail::statusImageName(resource), QStringLiteral("mount_led_off"));
    EXPECT_TRUE(XMThumbnail::statusImage(nullptr).isNull());

    // The library services' images replace the drawn light.
    QStringList asked;
    // The hook refers to the local list, so it must be cleared before the test returns.
    XMThumbnail::setStatusImageHook([&](const QString& name) {
        asked.append(name);
        QPixmap marker(12, 12);
        marker.fill(Qt::blue);
        return QIcon(marker);
    });
    EXPECT_EQ(XMThumbnail::statusImage(resource).pixmap(12, 12).toImage().pixelColor(6, 6), QColor(Qt::blue));
    XMThumbnail::setStatusImageHook(nullptr);
    // One request for one light, under the name of the offline state the resource was left in.
    EXPECT_EQ(asked, QStringList{QStringLiteral("mount_led_off")});
}
