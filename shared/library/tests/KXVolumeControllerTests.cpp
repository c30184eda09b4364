/*
 * Takes the volume controller through start-up, mounting, renaming, remounting and unmounting
 * without a real disk. The fixture gives KPVolume a mount table put together from named lines,
 * along with invented device facts, and the tests compare the controller's two lists and the rows
 * of the volume table. A test may set the mounts first, then calls start(), and brings later
 * mounts in with change(), which swaps the table and posts the notification. The controller's own
 * notification arrives in changed(), which records both lists at that moment. The last test also
 * talks to a mock of the UDisks service.
 */
#include "datastore/KDManagedObjectContext.h"
#include "model/KXManagedObjectContextVolumes.h"
#include "model/KXVolume.h"
#include "model/tests/KXModelTestSupport.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/core/KPVolume.h"
#include "platform/core/tests/main/KorvaneTestPrinters.h"
#include "platform/core/tests/main/KorvaneTestWait.h"
#include "platform/desktop/KPWorkspaceVolumes.h"
#include "platform/desktop/tests/KPUDisksMock.h"
#include "shared/library/KXVolumeController.h"
#include "shared/library/tests/KXSharedTestSupport.h"
#include "utilities/files/KUPathUtility.h"
#include "utilities/files/KUStatInfo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace {

// Lines of the mount table by name. The system disk is sda (ATA); "sys" is a hidden mount on
// it (not unmountable), "boot" its EFI partition; the cards are USB devices.
const QHash<QString, QByteArray> kMounts = {
    {QStringLiteral("root"), "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n"},
    {QStringLiteral("boot"), "2 1 8:2 / /boot/efi rw - vfat /dev/sda2 rw\n"},
    {QStringLiteral("sys"), "3 1 8:3 / /mnt/.sys rw - ext4 /dev/sda3 rw\n"},
    {QStringLiteral("share"), "4 1 0:60 / /net/server/share rw - nfs server:/share rw\n"},
    {QStringLiteral("snap"), "5 1 7:3 / /snap/core/1 ro - squashfs /dev/loop3 ro\n"},
    {QStringLiteral("card"), "6 1 8:17 / /media/dit/CARD rw - vfat /dev/sdb1 rw\n"},
    {QStringLiteral("moved"), "6 1 8:17 / /media/dit/A001 rw - vfat /dev/sdb1 rw\n"},
    {QStringLiteral("hidden"), "7 1 8:33 / /media/dit/.backup rw - exfat /dev/sdc1 rw\n"},
    {QStringLiteral("twin"), "8 1 8:49 / /media/dit/CARD1 rw - vfat /dev/sdd1 rw\n"},
    {QStringLiteral("other"), "9 1 8:65 / /media/dit/OTHER rw - vfat /dev/sde1 rw\n"},
};

class KXVolumeControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // With an interval of zero a test need not wait between two mount tables; TearDown sets
        // 10000 again.
        KUStatInfo::setRefreshInterval(0);
        mount({QStringLiteral("root")});
        // Has to follow mount(), so that the workspace is told of a change when the table with
        // only the root is in place.
        KPWorkspace::volumesDidChange();
        // Registered before a controller exists, so a post made during initSingleton() would be
        // counted as well. The check for zero posts after start-up depends on that.
        token = KPNotificationCenter::defaultCenter().addObserver(KXMountedVolumesChangedNotification, nullptr,
                                                                  [this](const KPNotification&) { changed(); });
    }
    void TearDown() override
    {
        // The observer goes first because changed() dereferences the controller, which the next
        // line destroys. The sources must be reset before the fixture dies, since one of them
        // captures this.
        KPNotificationCenter::defaultCenter().removeObserver(token);
        controller.reset();
        KUStatInfo::setRefreshInterval(10000);
        KUStatInfo::resetListForTesting();
        KPVolume::resetSources();
    }
    // Replaces the mount table with the named lines.
    void mount(const QStringList& names)
    {
        // A name that is not in kMounts adds an empty line, so a misspelt name mounts nothing and
        // raises no error.
        QByteArray table;
        for (const QString& name : names)
            table += kMounts.value(name);
        KPVolumeSources sources;
        sources.mountTable = [table] { return table; };
        // Reads labels when it is called and not when it is installed, so a test renames a volume
        // by changing its entry there. Only major 8 has facts: the share at 0:60 and the loop
        // device at 7:3 get none.
        sources.deviceFacts = [this](quint32 major, quint32 minor) -> std::optional<KPVolumeDeviceFacts> {
            if (major != 8)
                return std::nullopt;
            // Linux gives each disk of major 8 sixteen minors, so 1 to 3 are partitions of sda and
            // 17, 33, 49 and 65 lie on four other disks. Minor 17 therefore becomes a USB device
            // with the id "id-17" on drive "sd17".
            const bool system = minor < 16;
            return KPVolumeDeviceFacts{labels.value(minor),
                                       QStringLiteral("id-%1").arg(minor),
                                       QStringLiteral("vfat"),
                                       system ? QStringLiteral("ata") : QStringLiteral("usb"),
                                       false,
                                       system ? QStringLiteral("sda") : QStringLiteral("sd%1").arg(minor)};
        };
        // These figures and the birth time below are the same for every path, so two volumes with
        // one label differ only in path, device number and what is derived from that number.
        sources.statistics = [](const QString&) -> std::optional<KPVolumeStatistics> {
            return KPVolumeStatistics{32768, 1953120, 1000, 900};
        };
        sources.rootBirthTime = [](const QString&) -> std::optional<QDateTime> {
            return QDateTime(QDate(2013, 5, 14), QTime(7, 31, 7), QTimeZone::utc());
        };
        KPVolume::setSources(sources);
        // Drops the list read from the previous table, so the next question is answered from the
        // new one.
        KUStatInfo::resetListForTesting();
    }
    // A change of the mount table as the workspace sees it.
    void change(const QStringList& names)
    {
        // The tests check posts and rows right after change() returns, so they count on the
        // notification being handled within this call.
        mount(names);
        KPNotificationCenter::defaultCenter().post(KPVolumesDidChangeNotification);
    }
    void start()
    {
        // The hook is set before initSingleton(), so that icon requests made during start-up would
        // be recorded too.
        controller = std::make_unique<KXVolumeController>(library.context);
        controller->setMountIconHook([this](const KXVolumeRef& volume) { iconsAsked.append(volume->label()); });
        controller->initSingleton();
    }
    // Copies the lists while the notification is being delivered. Reading them after change()
    // would not show whether they were already complete when observers were told.
    void changed()
    {
        ++posts;
        fixedAtPost = paths(controller->mountedVolumes());
        removableAtPost = removablePaths();
    }
    // The two lists hold different element types, the removable one plain objects because of its
    // placeholder, so the path is read by key, which works for both.
    template <typename List> static QStringList paths(const List& volumes)
    {
        QStringList out;
        for (const auto& volume : volumes)
            out.append(volume->valueForKey(QStringLiteral("mountPath")).toString());
        return out;
    }
    QStringList removablePaths() const { return paths(controller->mountedRemovableVolumes()); }
    // Queries the database file and not the context, so the tests see what the controller has
    // saved.
    QStringList rows(const QString& sql) const { return kxSqlite(library.dataBasePath, sql); }
    // A dash marks a column that was never set, which must stay distinct from 0. SQLite compares
    // text by bytes, so upper-case labels come before "system".
    QStringList volumeRows() const
    {
        return rows(QStringLiteral(
            "SELECT ZLABEL, ZMOUNTPATH, ZISOFFLINE, IFNULL(ZISREMOVABLE, '-'), IFNULL(ZPLAYBACKPRIORITY, '-') FROM ZVOLUME "
            "ORDER BY ZLABEL"));
    }

    KXLibraryFixture library;
    std::unique_ptr<KXVolumeController> controller;
    // Keyed by device minor. 17 and 49 share the label CARD on purpose, for the test of duplicate
    // names.
    QHash<quint32, QString> labels{{1, QStringLiteral("system")},  {2, QStringLiteral("EFI")},
                                   {3, QStringLiteral("sys")},     {17, QStringLiteral("CARD")},
                                   {33, QStringLiteral("BACKUP")}, {49, QStringLiteral("CARD")},
                                   {65, QStringLiteral("OTHER")}};
    KPNotificationCenter::Token token = 0;
    int posts = 0;
    QStringList fixedAtPost, removableAtPost;
    QStringList iconsAsked;
};

} // namespace

TEST_F(KXVolumeControllerTest, StartUpListsOnlyTheVolumesTheFiltersLetThrough)
{
    mount({QStringLiteral("root"), QStringLiteral("boot"), QStringLiteral("sys"), QStringLiteral("share"),
           QStringLiteral("snap")});
    start();
    EXPECT_EQ(paths(controller->mountedVolumes()), QStringList{QStringLiteral("/")});
    // Only the placeholder: no removable media.
    const QList<KPObjectRef> removable = controller->mountedRemovableVolumes();
    // The placeholder heads the removable list and has the path "/", which is why every removable
    // list expected in these tests begins with "/".
    ASSERT_EQ(removable.size(), 1);
    auto dummy = std::dynamic_pointer_cast<KXVolumeDummy>(removable.first());
    ASSERT_TRUE(dummy);
    EXPECT_EQ(dummy->label(), QStringLiteral("Choose Folder..."));
    EXPECT_EQ(dummy->mountPath(), QStringLiteral("/"));
    // The share, the boot partition and the hidden system mount leave no library volume.
    EXPECT_EQ(volumeRows(), QStringList{QStringLiteral("system|/|0|0|2")});
    EXPECT_EQ(posts, 0);

    // A hidden mount name is removable only, when it can be unmounted.
    controller.reset();
    // The second start uses the same database, so the system volume's row from the first start is
    // already there and must not appear twice.
    mount({QStringLiteral("root"), QStringLiteral("hidden")});
    start();
    EXPECT_EQ(paths(controller->mountedVolumes()), QStringList{QStringLiteral("/")});
    EXPECT_EQ(removablePaths(), (QStringList{QStringLiteral("/"), QStringLiteral("/media/dit/.backup")}));
    EXPECT_EQ(volumeRows(),
              (QStringList{QStringLiteral("BACKUP|/media/dit/.backup|0|1|1"), QStringLiteral("system|/|0|0|2")}));
}

TEST_F(KXVolumeControllerTest, StartUpForgetsUnusedVolumesOfflineSinceTheLastQuit)
{
    KDManagedObjectContext* c = library.context.get();
    // Leaves the removable flag and the priority unset, so these volumes show a dash in both
    // columns unless a registration fills them in.
    const auto insertVolume = [&](const QString& label, bool offline) {
        auto volume = library.insert<KXVolume>(QStringLiteral("Volume"));
        volume->setLabel(label);
        volume->setDiskUuid(QStringLiteral("uuid-") + label);
        volume->setMountPath(QStringLiteral("/media/dit/") + label);
        volume->setIsOffline(offline);
        return volume;
    };
    const KXVolumeRef gone = insertVolume(QStringLiteral("GONE"), true);
    insertVolume(QStringLiteral("ONLINE"), false);
    const KXVolumeRef used = insertVolume(QStringLiteral("USED"), true);
    // This resource is what makes USED a volume in use; without it nothing but the label would set
    // it apart from GONE.
    kxInsertResource(c, kxInsertClip(c, QStringLiteral("clip"), {}), QStringLiteral("/A001.mov"))->setVolume(used);
    ASSERT_TRUE(c->save());
    // The path depends on the volume's uid, so it is worked out while the volume still exists.
    const QString icon = KUPathUtility::cacheImagePathWithVolumeUUID(gone->uid());
    QDir().mkpath(QFileInfo(icon).path());
    QFile file(icon);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("jpg");
    file.close();

    start();
    EXPECT_FALSE(QFile::exists(icon));
    // GONE was offline and unused, so its row is deleted along with the icon. ONLINE was not yet
    // marked offline, so it stays and is only marked now, as it is not mounted.
    EXPECT_EQ(volumeRows(), (QStringList{QStringLiteral("ONLINE|/media/dit/ONLINE|1|-|-"),
                                         QStringLiteral("USED|/media/dit/USED|1|-|-"), QStringLiteral("system|/|0|0|2")}));
}

TEST_F(KXVolumeControllerTest, MountRenameAndUnmountFollowTheWorkspace)
{
    start();
    change({QStringLiteral("root"), QStringLiteral("card")});
    EXPECT_EQ(posts, 1);
    // Posted once both lists held the card.
    EXPECT_EQ(fixedAtPost, (QStringList{QStringLiteral("/"), QStringLiteral("/media/dit/CARD")}));
    EXPECT_EQ(removableAtPost, (QStringList{QStringLiteral("/"), QStringLiteral("/media/dit/CARD")}));
    EXPECT_EQ(rows(QStringLiteral("SELECT ZLABEL, ZMOUNTPATH, ZISOFFLINE, ZISREMOVABLE FROM ZVOLUME WHERE ZLABEL = 'CARD'")),
              QStringList{QStringLiteral("CARD|/media/dit/CARD|0|1")});
    const QString identity = rows(QStringLiteral("SELECT ZDISKUUID FROM ZVOLUME WHERE ZLABEL = 'CARD'")).value(0);

    // Renamed on the desktop: the same device at a new path with a new label.
    labels[17] = QStringLiteral("A001");
    // The line "moved" has the device number 8:17 of "card" with another path. The post count
    // stays at 1, so a rename is not announced as a change of the mounted volumes.
    change({QStringLiteral("root"), QStringLiteral("moved")});
    EXPECT_EQ(posts, 1);
    const QStringList renamed =
        rows(QStringLiteral("SELECT ZLABEL, ZMOUNTPATH, ZDISKUUID FROM ZVOLUME WHERE ZMOUNTPATH LIKE '/media/%'"));
    // One row means that the existing volume was updated and no second one added. The check also
    // guards first() below.
    ASSERT_EQ(renamed.size(), 1);
    EXPECT_TRUE(renamed.first().startsWith(QStringLiteral("A001|/media/dit/A001|label=A001")))
        << renamed.first().toStdString();
    // The identifier starts with the label, so a new label changes it. section() from field 2
    // takes the whole rest of the row, even if the identifier contained a bar itself.
    EXPECT_NE(renamed.first().section(QLatin1Char('|'), 2), identity);

    // Unmounting takes the volume out of both lists but keeps its row, marked offline.
    change({QStringLiteral("root")});
    EXPECT_EQ(posts, 2);
    EXPECT_EQ(fixedAtPost, QStringList{QStringLiteral("/")});
    EXPECT_EQ(removableAtPost, QStringList{QStringLiteral("/")});
    EXPECT_EQ(rows(QStringLiteral("SELECT ZISOFFLINE FROM ZVOLUME WHERE ZLABEL = 'A001'")), QStringList{QStringLiteral("1")});

    // A mount that both registrations ignore is handled but gains no library volume.
    change({QStringLiteral("root"), QStringLiteral("share")});
    EXPECT_EQ(posts, 3);
    // One request in all: neither the system volume, the rename nor the share asked for an icon.
    EXPECT_EQ(iconsAsked, QStringList{QStringLiteral("CARD")});
    // The two rows are the system volume and the offline A001.
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM ZVOLUME")), QStringList{QStringLiteral("2")});
}

TEST_F(KXVolumeControllerTest, PlaybackPriorityIsSetOnceByTheFirstRegistration)
{
    start();
    change({QStringLiteral("root"), QStringLiteral("card"), QStringLiteral("hidden")});
    // BACKUP is only in the removable list and gets 1. CARD is in both lists and has 2 like the
    // system volume, so the registration for the fixed list comes first and the later one leaves
    // the value alone.
    EXPECT_EQ(rows(QStringLiteral("SELECT ZLABEL, ZPLAYBACKPRIORITY FROM ZVOLUME ORDER BY ZLABEL")),
              (QStringList{QStringLiteral("BACKUP|1"), QStringLiteral("CARD|2"), QStringLiteral("system|2")}));
    // The operator's value stays across a remount.
    KXVolumeRef card =
        XMManagedObjectContext::volumeForPath(library.context.get(), QStringLiteral("/media/dit/CARD"), false, true);
    ASSERT_TRUE(card);
    // Registration hands out 1 or 2 here, so a 7 that was overwritten would be noticed.
    card->setPlaybackPriority(7);
    ASSERT_TRUE(library.context->save());
    // The card has to leave the table and come back, as only its return makes the controller
    // register it again.
    change({QStringLiteral("root"), QStringLiteral("hidden")});
    change({QStringLiteral("root"), QStringLiteral("card"), QStringLiteral("hidden")});
    EXPECT_EQ(rows(QStringLiteral("SELECT ZPLAYBACKPRIORITY, ZISOFFLINE FROM ZVOLUME WHERE ZLABEL = 'CARD'")),
              QStringList{QStringLiteral("7|0")});
}

TEST_F(KXVolumeControllerTest, DuplicateNamesOfMountedVolumes)
{
    start();
    // Uses mount() without a notification, so both answers must come from the current mount table
    // and not from the controller's lists. The two cards share label, size and birth time, and so
    // the identifier too.
    mount({QStringLiteral("root"), QStringLiteral("card"), QStringLiteral("twin")});
    EXPECT_EQ(controller->volumeWithDuplicateLabelMounted(), QStringLiteral("CARD"));
    EXPECT_EQ(controller->volumeWithDuplicateIdentifierMounted(), QStringLiteral("CARD"));
    mount({QStringLiteral("root"), QStringLiteral("card"), QStringLiteral("other")});
    EXPECT_TRUE(controller->volumeWithDuplicateLabelMounted().isNull());
    EXPECT_TRUE(controller->volumeWithDuplicateIdentifierMounted().isNull());
}

TEST_F(KXVolumeControllerTest, UnmountRefusesTheRootAndReportsTheDiskServicesError)
{
    KXAlertsScope scope;
    start();
    // Empty until the callback has run, which keeps "not answered yet" apart from a refusal. It is
    // reset before each further attempt.
    std::optional<bool> answer;
    const auto answered = [&](bool done) { answer = done; };

    auto relative = std::make_shared<KXVolumeDummy>();
    relative->setMountPath(QStringLiteral("media/dit/CARD"));
    controller->unmountVolume(relative, answered);
    // Checked without waiting, so a refusal has to call back before unmountVolume returns. A
    // relative path is refused without an alert.
    EXPECT_EQ(answer, std::optional<bool>(false));
    EXPECT_TRUE(scope.alerts->calls.isEmpty());

    answer.reset();
    // The first removable entry is the placeholder with the path "/", so this asks for the root;
    // the alert quotes the placeholder's label.
    controller->unmountVolume(controller->mountedRemovableVolumes().first(), answered);
    EXPECT_EQ(answer, std::optional<bool>(false));
    ASSERT_EQ(scope.alerts->calls.size(), 1);
    EXPECT_EQ(scope.alerts->calls[0].kind, QStringLiteral("critical"));
    EXPECT_EQ(scope.alerts->calls[0].title, QStringLiteral("Could not unmount volume \"Choose Folder...\""));
    EXPECT_EQ(scope.alerts->calls[0].message, QStringLiteral("The root volume can not be unmounted"));

    KPUDisksMock udisks;
    // Without the tools for the mock only the rest is skipped; the refusals above have been
    // checked by then.
    if (const QString missing = udisks.missingTool(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    ASSERT_TRUE(udisks.start());
    QList<bool> answers;
    for (const char* name : {"BUSY", "CARD"}) {
        auto volume = std::make_shared<KXVolumeDummy>();
        volume->setLabel(QString::fromLatin1(name));
        volume->setMountPath(QStringLiteral("/media/dit/") + QString::fromLatin1(name));
        answer.reset();
        controller->unmountVolume(volume, answered);
        // The disk service answers later, so the event loop must run until the callback has come,
        // with a limit of 20000.
        ASSERT_TRUE(korvaneSpinUntil([&] { return answer.has_value(); }, 20000)) << name;
        answers.append(*answer);
    }
    EXPECT_EQ(answers, (QList<bool>{false, true}));
    // BUSY adds one alert to the earlier one, and the successful CARD adds none.
    ASSERT_EQ(scope.alerts->calls.size(), 2);
    EXPECT_EQ(scope.alerts->calls[1].title, QStringLiteral("Could not unmount volume \"BUSY\""));
    EXPECT_EQ(scope.alerts->calls[1].message, QStringLiteral("Error unmounting /dev/sdc1: target is busy"));
    // The calls are compared in order: the file system is unmounted before its drive is ejected.
    EXPECT_EQ(udisks.calls({QStringLiteral("/org/freedesktop/UDisks2/block_devices/CARD"),
                            QStringLiteral("/org/freedesktop/UDisks2/drives/CARD")}),
              (QStringList{QStringLiteral("/org/freedesktop/UDisks2/block_devices/CARD Unmount"),
                           QStringLiteral("/org/freedesktop/UDisks2/drives/CARD Eject")}));
}
