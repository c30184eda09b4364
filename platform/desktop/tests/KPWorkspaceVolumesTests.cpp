/*
 * Checks which notifications follow from a change of the mount table, and what an eject asks of
 * the disk service. For the first part the fixture replaces the sources of KPVolume with a table
 * and labels of its own, has the workspace compare, and records the posts as strings. A comparison
 * is made against the table seen before it, so a case applies its starting table, clears the
 * record and only then applies the table under test. The eject test uses no fixture: it talks to a
 * mock service on a private bus.
 */
#include "platform/desktop/KPWorkspaceVolumes.h"
#include "platform/desktop/tests/KPUDisksMock.h"

#include "platform/core/KPNotificationCenter.h"
#include "platform/core/tests/main/KorvaneTestPrinters.h"
#include "platform/core/tests/main/KorvaneTestWait.h"

#include <QHash>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

// These lines have the form of /proc/self/mountinfo: the third field is the device as major:minor,
// the fifth the mount point, and after the dash come the file system type and the source.
const QByteArray kRoot = "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n";
const QByteArray kCard = "2 1 8:17 / /media/dit/CARD rw - vfat /dev/sdb1 rw\n";
// The same device, 8:17, at another mount point, which is what makes the change a rename and not
// an unmount with a mount.
const QByteArray kCardMoved = "2 1 8:17 / /media/dit/A001 rw - vfat /dev/sdb1 rw\n";
const QByteArray kShare = "3 1 0:50 / /mnt/projects rw - cifs //fileserver/Projects rw\n";
// The source is the same as in kShare, but the device is 0:51 instead of 0:50.
const QByteArray kShareAgain = "4 1 0:51 / /mnt/projects2 rw - cifs //fileserver/Projects rw\n";
const QByteArray kSnapAndOverlay = "5 1 7:3 / /snap/core/1 ro - squashfs /dev/loop3 ro\n"
                                   "6 1 0:60 / /var/lib/docker/overlay2/x/merged rw - overlay overlay rw\n";

// Mount tables in turn, with udev labels that a case may change; every notification the
// workspace posts, as "<name> <path>" or "<name> <old URL> <new URL>".
class KPWorkspaceVolumes : public ::testing::Test
{
protected:
    void SetUp() override
    {
        token = KPNotificationCenter::defaultCenter().addObserver({}, KPWorkspace::notificationSender(),
                                                                  [this](const KPNotification& n) { record(n); });
    }
    void TearDown() override
    {
        // The observer captures this, and so does the deviceFacts source, so both must be gone
        // before the fixture is destroyed.
        KPNotificationCenter::defaultCenter().removeObserver(token);
        KPVolume::resetSources();
    }
    void mountTable(const QByteArray& table, bool compare = true)
    {
        // The table is captured by value, while the labels are looked up through the fixture at
        // the time of the call. A label changed in between therefore shows at the next comparison,
        // even with the same table.
        KPVolumeSources sources;
        sources.mountTable = [table] { return table; };
        sources.deviceFacts = [this](quint32 major, quint32 minor) -> std::optional<KPVolumeDeviceFacts> {
            // Only major 8 has device facts here. The shares (major 0) and the snap image (major
            // 7) go without, as devices that udev has nothing to tell about.
            if (major != 8)
                return std::nullopt;
            return KPVolumeDeviceFacts{labels.value(minor),   QString(), QStringLiteral("vfat"),
                                       QStringLiteral("usb"), true,      QStringLiteral("sdb")};
        };
        KPVolume::setSources(sources);
        // With compare false the new table is in place but the workspace has not looked at it yet,
        // which leaves the comparison to whatever the test does next.
        if (compare)
            KPWorkspace::volumesDidChange();
    }
    void record(const KPNotification& n)
    {
        // A rename carries two URLs and is told apart first. Of the rest, any name other than the
        // mount one is recorded as an unmount.
        if (n.name == KPWorkspaceDidRenameVolumeNotification)
            posted.append(QStringLiteral("rename %1 %2")
                              .arg(n.userInfo.value(KPWorkspaceVolumeOldURLKey).toUrl().toString(),
                                   n.userInfo.value(KPWorkspaceVolumeURLKey).toUrl().toString()));
        else
            posted.append((n.name == KPWorkspaceDidMountNotification ? QStringLiteral("mount ") : QStringLiteral("unmount ")) +
                          n.userInfo.value(KPWorkspaceDevicePathKey).toString());
    }

    KPNotificationCenter::Token token = 0;
    // Keyed by the minor number: 1 is the root disk 8:1 and 17 the card 8:17.
    QHash<quint32, QString> labels{{1, QStringLiteral("system")}, {17, QStringLiteral("CARD")}};
    QStringList posted;
};

} // namespace

TEST_F(KPWorkspaceVolumes, TablePairsGiveTheirNotifications)
{
    // The expected strings are compared as a list, so their order counts: where one volume
    // replaces another, the unmount has to be posted before the mount.
    const struct
    {
        const char* name;
        QByteArray before;
        QByteArray after;
        QString relabel; // the card's label in the second table, when it changes
        QStringList expected;
    } cases[] = {
        {"mount", kRoot, kRoot + kCard, {}, {QStringLiteral("mount /media/dit/CARD")}},
        {"unmount", kRoot + kCard, kRoot, {}, {QStringLiteral("unmount /media/dit/CARD")}},
        {"move", kRoot + kCard, kRoot + kCardMoved, {}, {QStringLiteral("rename file:///media/dit/CARD file:///media/dit/A001")}},
        {"label",
         kRoot + kCard,
         kRoot + kCard,
         QStringLiteral("A001"),
         {QStringLiteral("rename file:///media/dit/CARD file:///media/dit/CARD")}},
        {"unchanged", kRoot + kCard + kShare, kRoot + kCard + kShare, {}, {}},
        {"snap and overlay", kRoot, kRoot + kSnapAndOverlay, {}, {}},
        // A share remounted elsewhere is a new anonymous device: no rename.
        {"share",
         kRoot + kShare,
         kRoot + kShareAgain,
         {},
         {QStringLiteral("unmount /mnt/projects"), QStringLiteral("mount /mnt/projects2")}},
        {"swap",
         kRoot + kCard,
         kRoot + kShare,
         {},
         {QStringLiteral("unmount /media/dit/CARD"), QStringLiteral("mount /mnt/projects")}},
    };
    for (const auto& c : cases) {
        // The "label" case leaves the card named A001, so the name is set back before the starting
        // table is compared. What that first comparison posts depends on the case before it and is
        // cleared.
        labels[17] = QStringLiteral("CARD");
        mountTable(c.before);
        posted.clear();
        if (!c.relabel.isEmpty())
            labels[17] = c.relabel;
        mountTable(c.after);
        EXPECT_EQ(posted, c.expected) << c.name;
    }
}

TEST_F(KPWorkspaceVolumes, MountTableNotificationsReachTheWorkspaceOnce)
{
    // Gives the workspace a known starting point, so that the card is the one difference when the
    // notification arrives.
    mountTable(kRoot);
    KPWorkspace::startVolumeNotifications();
    mountTable(kRoot + kCard, false);
    posted.clear();
    // The record is read straight after the post, so the comparison and its own notification have
    // to run within this call.
    KPNotificationCenter::defaultCenter().post(KPVolumesDidChangeNotification);
    EXPECT_EQ(posted, QStringList{QStringLiteral("mount /media/dit/CARD")});
    // The table is the same as at the last comparison, so a second notification adds nothing and
    // the count stays at 1.
    KPNotificationCenter::defaultCenter().post(KPVolumesDidChangeNotification);
    EXPECT_EQ(posted.size(), 1);
}

TEST(KPWorkspaceEject, UnmountsThenEjectsOrPowersOffAndReportsTheServicesMessage)
{
    KPUDisksMock udisks;
    // A machine without the tools for the mock skips the test instead of failing it.
    if (const QString missing = udisks.missingTool(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    ASSERT_TRUE(udisks.start());
    const QString base = QStringLiteral("/org/freedesktop/UDisks2");
    // Block device and drive alternate, so objects[0], [2] and [4] take the unmounts and the odd
    // ones the drive calls.
    const QStringList objects{base + QStringLiteral("/block_devices/CARD"), base + QStringLiteral("/drives/CARD"),
                              base + QStringLiteral("/block_devices/DISK"), base + QStringLiteral("/drives/DISK"),
                              base + QStringLiteral("/block_devices/BUSY"), base + QStringLiteral("/drives/BUSY")};

    EXPECT_TRUE(KPWorkspace::unmountAndEjectDeviceAtPath(QStringLiteral("/media/dit/CARD")).isNull());
    EXPECT_TRUE(KPWorkspace::unmountAndEjectDeviceAtPath(QStringLiteral("/media/dit/DISK")).isNull());
    const KPError busy = KPWorkspace::unmountAndEjectDeviceAtPath(QStringLiteral("/media/dit/BUSY"));
    ASSERT_FALSE(busy.isNull());
    EXPECT_EQ(busy.localizedDescription(), QStringLiteral("Error unmounting /dev/sdc1: target is busy"));
    const KPError unknown = KPWorkspace::unmountAndEjectDeviceAtPath(QStringLiteral("/media/dit/OTHER"));
    EXPECT_EQ(unknown.localizedDescription(), QStringLiteral("No disk is mounted at /media/dit/OTHER"));

    // CARD is ejected and DISK powered off, each after its unmount. Nothing is expected for
    // objects[5], since the failed unmount of BUSY must leave its drive alone. The calls are read
    // here because the asynchronous attempt below would unmount BUSY again.
    EXPECT_EQ(udisks.calls(objects),
              (QStringList{objects[0] + QStringLiteral(" Unmount"), objects[1] + QStringLiteral(" Eject"),
                           objects[2] + QStringLiteral(" Unmount"), objects[3] + QStringLiteral(" PowerOff"),
                           objects[4] + QStringLiteral(" Unmount")}));

    // The asynchronous form answers on the main thread.
    bool answered = false;
    KPError error;
    KPWorkspace::unmountAndEjectDeviceAtPath(QStringLiteral("/media/dit/BUSY"), [&](const KPError& e) {
        error = e;
        answered = true;
    });
    ASSERT_TRUE(korvaneSpinUntil([&] { return answered; }, 20000));
    EXPECT_FALSE(error.isNull());
}
