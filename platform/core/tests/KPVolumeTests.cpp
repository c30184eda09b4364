#include "platform/core/KPFolders.h"
#include "platform/core/KPNotificationCenter.h"
#include "platform/core/KPVolume.h"
#include "platform/core/tests/main/KorvaneTestChild.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QTimeZone>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>

namespace {

const QByteArray kTable =
    "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
    "23 22 0:5 / /proc rw - proc proc rw\n"
    "24 22 0:20 / /sys rw - sysfs sysfs rw\n"
    "25 22 0:21 / /run rw - tmpfs tmpfs rw\n"
    "26 25 0:22 / /run/user/1000 rw - tmpfs tmpfs rw\n"
    "27 22 7:3 / /snap/core/1 ro - squashfs /dev/loop3 ro\n"
    "28 22 8:2 / /boot/efi rw - vfat /dev/sda2 rw\n"
    "29 22 8:17 / /media/dit/A001\\0401234 rw,nosuid shared:7 master:3 - vfat /dev/sdb1 rw\n"
    "30 22 0:50 / /mnt/projects rw - cifs //fileserver/Projects rw\n"
    "31 22 8:1 /var/lib/x /etc/hosts rw - ext4 /dev/sda1 rw\n"
    "32 22 0:40 / /media/dit/RAM rw - tmpfs tmpfs rw\n"
    "33 22 0:41 / /mnt/auto rw - autofs systemd-1 rw\n"
    "34 22 8:33 / /media/dit/NTFS rw - fuseblk /dev/sdc1 rw\n"
    "35 22 0:30 / / rw - overlay overlay rw\n"
    "garbage line\n";

class KPVolumeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        KPVolumeSources sources;
        sources.mountTable = [this] { return table; };
        sources.deviceFacts = [](quint32 major, quint32 minor) -> std::optional<KPVolumeDeviceFacts> {
            if (major == 8 && minor == 33)
                return KPVolumeDeviceFacts{QStringLiteral("DATA"), QString(), QStringLiteral("ntfs"),
                                           QStringLiteral("usb"), true, QStringLiteral("sdc")};
            if (major == 8)
                return KPVolumeDeviceFacts{};
            return std::nullopt;
        };
        sources.rootBirthTime = [this](const QString&) { return birth; };
        KPVolume::setSources(sources);
    }
    void TearDown() override { KPVolume::resetSources(); }

    QByteArray table = kTable;
    std::optional<QDateTime> birth;
};

} // namespace

TEST_F(KPVolumeTest, ParsesTheTableWithEscapesAndOptionalFields)
{
    const QList<KPMountEntry> mounts = KPVolume::parseMountTable(kTable);
    ASSERT_EQ(mounts.size(), 14);
    EXPECT_EQ(mounts[7].mountPoint, QStringLiteral("/media/dit/A001 1234"));
    EXPECT_EQ(mounts[7].fsType, QStringLiteral("vfat"));
    EXPECT_EQ(mounts[7].source, QStringLiteral("/dev/sdb1"));
    EXPECT_EQ(mounts[7].major, 8u);
    EXPECT_EQ(mounts[7].minor, 17u);
}

TEST_F(KPVolumeTest, ListsOnlyVolumesRootFirstAndLastMountWins)
{
    // The later overlay at "/" hides the ext4 root, yet the root always counts.
    EXPECT_EQ(KPVolume::mountedVolumePaths(),
              (QStringList{QStringLiteral("/"), QStringLiteral("/media/dit/A001 1234"), QStringLiteral("/mnt/projects"),
                           QStringLiteral("/media/dit/RAM"), QStringLiteral("/media/dit/NTFS")}));
    const auto card = KPVolume::volumeAtMountPath(QStringLiteral("/media/dit/A001 1234"));
    ASSERT_TRUE(card);
    EXPECT_EQ(card->fsTypeName, QStringLiteral("msdos"));
    const auto ntfs = KPVolume::volumeAtMountPath(QStringLiteral("/media/dit/NTFS"));
    ASSERT_TRUE(ntfs && ntfs->device);
    EXPECT_EQ(ntfs->fsTypeName, QStringLiteral("ntfs")); // the real type below fuseblk
    EXPECT_EQ(ntfs->device->label, QStringLiteral("DATA"));
    EXPECT_TRUE(KPVolume::volumeAtMountPath(QStringLiteral("/mnt/projects"))->isNetworkShare);
}

TEST_F(KPVolumeTest, SeesChangesOfAReplacedTable)
{
    EXPECT_FALSE(KPVolume::volumeAtMountPath(QStringLiteral("/media/dit/B002")));
    table += "40 22 8:49 / /media/dit/B002 rw - exfat /dev/sdd1 rw\n";
    EXPECT_TRUE(KPVolume::volumeAtMountPath(QStringLiteral("/media/dit/B002")));
}

TEST_F(KPVolumeTest, MountForPathTakesTheDeepestMountByComponents)
{
    EXPECT_EQ(KPVolume::mountForPath(QStringLiteral("/media/dit/A001 1234/DCIM"))->mountPoint,
              QStringLiteral("/media/dit/A001 1234"));
    EXPECT_EQ(KPVolume::mountForPath(QStringLiteral("/media/dit/A001 12345/x"))->mountPoint, QStringLiteral("/"));
    EXPECT_EQ(KPVolume::mountForPath(QStringLiteral("/run/user/1000/f"))->mountPoint, QStringLiteral("/run/user/1000"));
}

TEST(KPVolumeNames, FileSystemTypesAndShareURLs)
{
    const std::pair<const char*, const char*> names[] = {{"vfat", "msdos"}, {"cifs", "smbfs"}, {"smb3", "smbfs"},
                                                         {"hfsplus", "hfs"}, {"ntfs3", "ntfs"}, {"exfat", "exfat"},
                                                         {"ext4", "ext4"}};
    for (const auto& [kernel, platform] : names)
        EXPECT_EQ(KPVolume::fileSystemTypeName(QString::fromLatin1(kernel)), QString::fromLatin1(platform)) << kernel;
    EXPECT_EQ(KPVolume::shareURLForSource(QStringLiteral("cifs"), QStringLiteral("//server/Day 1")),
              QStringLiteral("smb://server/Day%201"));
    EXPECT_EQ(KPVolume::shareURLForSource(QStringLiteral("nfs4"), QStringLiteral("nas:/export/media")),
              QStringLiteral("nfs://nas/export/media"));
    EXPECT_EQ(KPVolume::shareURLForSource(QStringLiteral("ext4"), QStringLiteral("/dev/sda1")), QString());
    // A password never reaches the volume identity; the user name does.
    EXPECT_EQ(KPVolume::shareURLForSource(QStringLiteral("cifs"), QStringLiteral("//dit:s3cret@server/Day1")),
              QStringLiteral("smb://dit@server/Day1"));
    EXPECT_EQ(KPVolume::shareURLForSource(QStringLiteral("fuse.sshfs"), QStringLiteral("afp://dit:s3cret@server/Day1")),
              QStringLiteral("afp://dit@server/Day1"));
    EXPECT_EQ(KPVolume::shareURLForSource(QStringLiteral("fuse.sshfs"), QStringLiteral("afp://dit@server/Day1")),
              QStringLiteral("afp://dit@server/Day1"));
}

TEST_F(KPVolumeTest, CreationDateIgnoresTheEpochAndTheFatEpoch)
{
    KPVolumeDescription fat;
    fat.mountPath = QStringLiteral("/media/dit/CARD");
    fat.fsTypeName = QStringLiteral("msdos");
    KPVolumeDescription ext = fat;
    ext.fsTypeName = QStringLiteral("ext4");

    EXPECT_FALSE(KPVolume::creationDate(fat));
    birth = QDateTime::fromSecsSinceEpoch(0, QTimeZone::utc());
    EXPECT_FALSE(KPVolume::creationDate(ext));
    birth = QDateTime(QDate(1980, 1, 1), QTime(1, 0), QTimeZone::utc());
    EXPECT_FALSE(KPVolume::creationDate(fat));
    EXPECT_TRUE(KPVolume::creationDate(ext));
    birth = QDateTime(QDate(2013, 5, 14), QTime(7, 31, 7), QTimeZone::utc());
    EXPECT_EQ(KPVolume::creationDate(fat), birth);
}

TEST(KPVolumeMachine, TheRealTableHasARootVolume)
{
    EXPECT_EQ(KPVolume::mountedVolumePaths().value(0), QStringLiteral("/"));
    KPVolume::mountTableChanged();
    EXPECT_FALSE(KPVolume::mountTableChanged());
}

// The main loop's mount notification: a child in a mount namespace of its own mounts and
// unmounts a tmpfs and counts one notification for each. Exit 77: the machine forbids mounting.
KORVANE_TEST_CHILD(kpVolumeMountNotificationChild)
{
    if (::unshare(CLONE_NEWNS) != 0 || ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return 77;
    int notifications = 0;
    KPNotificationCenter::defaultCenter().addObserver(KPVolumesDidChangeNotification, nullptr,
                                                      [&](const KPNotification&) { ++notifications; });
    if (!KPVolume::startMountNotifications())
        return 3;
    const QByteArray point = QFile::encodeName(KPFolders::makeTemporaryFolder(QStringLiteral("mountpoint")));
    const auto spin = [&](int wanted) {
        QDeadlineTimer deadline(5000);
        while (notifications < wanted && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
        // Nothing more comes for the same change.
        QDeadlineTimer quiet(300);
        while (!quiet.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    };
    if (::mount("tmpfs", point.constData(), "tmpfs", 0, "size=1m") != 0)
        return 77;
    spin(1);
    if (notifications != 1)
        return 10 + notifications;
    ::umount(point.constData());
    spin(2);
    return notifications == 2 ? 0 : 20 + notifications;
}

TEST(KPVolume, PostsOneNotificationOnTheMainLoopForEachMountAndUnmount)
{
    const KorvaneChildResult result = korvaneRunTestChild(QStringLiteral("kpVolumeMountNotificationChild"));
    if (result.exitCode == 77)
        GTEST_SKIP() << "this machine does not allow a mount namespace: " << result.output.constData();
    EXPECT_EQ(result.exitCode, 0) << result.output.constData();
}
