/*
 * Checks the list of removable volumes with its icons, and the status lights of video resources.
 * The volumes come from a made-up mount table and made-up device facts, so the result does not
 * depend on the disks of the machine. Those sources are global state: the fixture sets them before
 * each test and restores them afterwards. The first test mounts a second card by exchanging the
 * table and posting the notification, and the second compares lights for present, missing and
 * offline files.
 */
#include "datastore/KDManagedObjectContext.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoResource.h"
#include "model/KXVolume.h"
#include "model/tests/KXModelTestSupport.h"
#include "model/ui/KXModelIcons.h"
#include "platform/core/KPFolders.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/core/KPVolume.h"
#include "platform/core/tests/main/KorvaneTestPrinters.h"
#include "platform/desktop/KPWorkspaceVolumes.h"
#include "platform/ui/KPArrayController.h"
#include "shared/library/KXVolumeController.h"
#include "shared/library/tests/KXSharedTestSupport.h"
#include "shared/library/ui/KXVolumeControllerUI.h"
#include "utilities/files/KUStatInfo.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <gtest/gtest.h>

namespace {

// Lines in the form of Linux mountinfo. The third field is the device as major:minor, and the
// minors 1, 17 and, in the second card's line, 33 are what the device facts below are chosen by.
const QByteArray kRootAndCard = "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n"
                                "2 1 8:17 / /media/dit/A001 rw - vfat /dev/sdb1 rw\n";
const QByteArray kSecondCard = "3 1 8:33 / /media/dit/B002 rw - vfat /dev/sdc1 rw\n";

void kxMountTable(const QByteArray& table)
{
    KPVolumeSources sources;
    // The table is captured by value because the source is called long after the argument has
    // gone.
    sources.mountTable = [table] { return table; };
    // Minor 1 describes the system disk, 17 the card A001, and any other number B002, which in
    // these tables means 33.
    sources.deviceFacts = [](quint32, quint32 minor) -> std::optional<KPVolumeDeviceFacts> {
        if (minor == 1)
            return KPVolumeDeviceFacts{QStringLiteral("system"), {},    QStringLiteral("ext4"),
                                       QStringLiteral("ata"),    false, QStringLiteral("sda")};
        return KPVolumeDeviceFacts{minor == 17 ? QStringLiteral("A001") : QStringLiteral("B002"),
                                   {},
                                   QStringLiteral("vfat"),
                                   QStringLiteral("usb"),
                                   true,
                                   QStringLiteral("sd%1").arg(minor)};
    };
    sources.statistics = [](const QString&) -> std::optional<KPVolumeStatistics> {
        return KPVolumeStatistics{32768, 1953120, 1000, 900};
    };
    KPVolume::setSources(sources);
    // Comes after the new sources are set, so that a list built from the earlier ones is not used
    // again.
    KUStatInfo::resetListForTesting();
}

class KXVolumeControllerUITest : public ::testing::Test
{
protected:
    // The table is in place before the change is announced, so whatever reacts to the announcement
    // already reads the made-up volumes.
    void SetUp() override
    {
        KUStatInfo::setRefreshInterval(0);
        kxMountTable(kRootAndCard);
        KPWorkspace::volumesDidChange();
    }
    // The interval, the list and the sources are shared by the whole process, so they are put back
    // for the tests that run later.
    void TearDown() override
    {
        KUStatInfo::setRefreshInterval(10000);
        KUStatInfo::resetListForTesting();
        KPVolume::resetSources();
    }
    KXLibraryFixture library;
};

// The middle pixel of a 14 by 14 rendering stands for the colour of a light, which is easier to
// compare than whole images.
QRgb kxCentre(const QIcon& icon)
{
    const QImage image = icon.pixmap(14, 14).toImage();
    return image.pixel(7, 7);
}

} // namespace

TEST_F(KXVolumeControllerUITest, RemovableListsArrayControllerAndTheIconCache)
{
    KXVolumeController controller(library.context);
    controller.initSingleton();
    KXVolumeControllerUI ui(controller);
    ui.installHooks();
    KPArrayController& list = ui.mountedRemovableVolumesArrayController();
    // The entries are the "Choose Folder..." placeholder and the card A001. The root volume is in
    // the mount table but not in the list.
    ASSERT_EQ(list.content().size(), 2);
    EXPECT_TRUE(list.selectionIndexes().isEmpty());
    EXPECT_FALSE(list.avoidsEmptySelection());
    const KPObjectRef dummy = kpObjectFromValue(list.content().first());
    EXPECT_EQ(dummy->valueForKey(QStringLiteral("label")).toString(), QStringLiteral("Choose Folder..."));
    EXPECT_FALSE(dummy->valueForKey(QStringLiteral("volumeIcon")).value<QIcon>().isNull());
    // The placeholder has an icon, but it did not come through the cache, which is still empty
    // after it was read.
    EXPECT_TRUE(ui.volumeIcons().isEmpty());

    // The library volume answers through the cache, filled once per identity.
    const auto card = kpObjectFromValue<KXVolume>(list.content().last());
    ASSERT_TRUE(card);
    EXPECT_FALSE(card->valueForKey(QStringLiteral("volumeIcon")).value<QIcon>().isNull());
    // Reading the card's icon has added exactly one entry, under the card's disk UUID.
    EXPECT_EQ(ui.volumeIcons().keys(), QStringList{card->diskUuid()});
    EXPECT_FALSE(XMThumbnail::volumeIconWithSize(card, QSize(32, 32)).isNull());

    // A mount fills the cache through the controller's hook and the list follows.
    kxMountTable(kRootAndCard + kSecondCard);
    KPNotificationCenter::defaultCenter().post(KPVolumesDidChangeNotification);
    ASSERT_EQ(list.content().size(), 3);
    const auto second = kpObjectFromValue<KXVolume>(list.content().last());
    ASSERT_TRUE(second);
    EXPECT_EQ(second->label(), QStringLiteral("B002"));
    // The test has not asked for this volume's icon, so the entry was made by the mount itself.
    EXPECT_TRUE(ui.volumeIcons().contains(second->diskUuid()));
    // The new entry must not become selected on its own, in keeping with avoidsEmptySelection
    // being false.
    EXPECT_TRUE(list.selectionIndexes().isEmpty());
}

// Derives the light from two things, whether the volume is online and whether the file is there,
// and checks the name as well as the drawn colour.
TEST_F(KXVolumeControllerUITest, StateLightsAreOursAndFollowTheResource)
{
    KXVolumeController controller(library.context);
    KXVolumeControllerUI ui(controller);
    ui.installHooks();
    const QString folder = KPFolders::makeTemporaryFolder(QStringLiteral("lights"));
    // Only this file is created, and it may stay empty since just its presence counts. A002.mov is
    // left out on purpose to give the warning case.
    QFile file(folder + QStringLiteral("/A001.mov"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    auto online = library.insert<KXVolume>(QStringLiteral("Volume"));
    online->setMountPath(folder);
    online->setIsOffline(false);
    auto offline = library.insert<KXVolume>(QStringLiteral("Volume"));
    offline->setMountPath(folder + QStringLiteral("/gone"));
    offline->setIsOffline(true);
    const KXVideoClipRef clip = kxInsertClip(library.context.get(), QStringLiteral("c"), {});
    // Online with the file gives on, online without it gives warn, and an offline volume gives
    // off. The offline volume has a mount path that does not exist, so A001.mov is not found below
    // it.
    const struct
    {
        const char* light;
        KXVolumeRef volume;
        QString path;
    } cases[] = {
        {"mount_led_on", online, QStringLiteral("/A001.mov")},
        {"mount_led_warn", online, QStringLiteral("/A002.mov")},
        {"mount_led_off", offline, QStringLiteral("/A001.mov")},
    };
    QList<QRgb> centres;
    for (const auto& c : cases) {
        const KXVideoResourceRef resource = kxInsertResource(library.context.get(), clip, c.path);
        resource->setResourceType(1);
        resource->setVolume(c.volume);
        EXPECT_EQ(XMThumbnail::statusImageName(resource), QLatin1String(c.light));
        const QIcon light = resource->valueForKey(QStringLiteral("statusImage")).value<QIcon>();
        ASSERT_FALSE(light.isNull()) << c.light;
        // The icon read by key and the one fetched by name are compared by their middle colour, so
        // they need not be the same icon object.
        EXPECT_EQ(kxCentre(light), kxCentre(KXVolumeControllerUI::statusImageNamed(QLatin1String(c.light))));
        centres.append(kxCentre(light));
    }
    // Green, amber and grey.
    EXPECT_GT(qGreen(centres[0]), qRed(centres[0]));
    // Red above blue tells amber from a grey, whose channels are level. Comparing channels instead
    // of exact values leaves room for a change of shade.
    EXPECT_GT(qRed(centres[1]), qBlue(centres[1]));
    EXPECT_EQ(qRed(centres[2]), qGreen(centres[2]));
    // A name that is not one of the lights gives a null icon and no substitute.
    EXPECT_TRUE(KXVolumeControllerUI::statusImageNamed(QStringLiteral("other")).isNull());
    QDir(folder).removeRecursively();
}
