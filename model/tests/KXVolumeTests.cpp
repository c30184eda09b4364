/*
 * Runs volume lookup, registration, caching and deletion against a simulated machine. The fixture
 * feeds KPVolume a mount table, device facts, disk statistics and a birth time from lambdas, while
 * the mount folders really exist in a temporary folder. volumeForPath() goes from a path to its
 * mount, to the disk's identity and then to the stored volume; volumeWithUUID() starts at the
 * identity. The simulated sources and the stat info list are global to the process, so each test
 * has to install them afresh and take them away again.
 */
#include "datastore/KDManagedObjectContext.h"
#include "model/KXManagedObjectContextVolumes.h"
#include "model/KXVolume.h"
#include "model/tests/KXModelTestSupport.h"
#include "platform/core/KPFolders.h"
#include "platform/core/KPVolume.h"
#include "platform/store/KPFetchRequest.h"
#include "utilities/files/KUStatInfo.h"

#include <QDir>
#include <QTimeZone>
#include <gtest/gtest.h>

using namespace XMManagedObjectContext;

namespace {

// Two cards whose mount paths share a leading text, a share and the system disk, in a
// temporary folder so that the paths exist.
class KXVolumeMounts : public ::testing::Test
{
protected:
    // The temporary folder comes first because the mount table is built from its path, and the
    // stat info list is reset last, once the simulated sources are in place.
    void SetUp() override
    {
        base = KPFolders::makeTemporaryFolder(QStringLiteral("volumes"));
        // CARD1 exists as a folder but has no line in the mount table; the remount test later
        // moves a card there.
        for (const char* sub : {"/media/dit/CARD_A/DCIM", "/media/dit/CARD_AB/DCIM", "/mnt/projects/Day1", "/media/dit/CARD1"})
            QDir().mkpath(base + QString::fromLatin1(sub));
        // The lines follow Linux's mountinfo layout: mount id, parent id, major:minor, root, mount
        // point, options, then file system type and source after the dash. The minor number is the
        // link to the device facts below, so 8:17 leads to CARD_A.
        table = "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n"
                "2 1 8:17 / " + mountText("/media/dit/CARD_A") + " rw - vfat /dev/sdb1 rw\n"
                "3 1 8:33 / " + mountText("/media/dit/CARD_AB") + " rw - vfat /dev/sdc1 rw\n"
                "4 1 0:50 / " + mountText("/mnt/projects") + " rw - cifs //fileserver/Projects rw\n";
        KPVolumeSources sources;
        // Reads the member at each call, so a test can change the table and simulate a remount. It
        // also holds the fixture pointer, which is why TearDown has to remove the sources.
        sources.mountTable = [this] { return table; };
        sources.deviceFacts = [](quint32, quint32 minor) -> std::optional<KPVolumeDeviceFacts> {
            switch (minor) {
            case 1: return KPVolumeDeviceFacts{"system", "u-root", "ext4", "ata", false, "sda"};
            case 17: return KPVolumeDeviceFacts{"CARD_A", "5E1F-0A2B", "vfat", "usb", true, "sdb"};
            case 33: return KPVolumeDeviceFacts{"CARD_AB", "6E1F-0A2B", "vfat", "usb", true, "sdc"};
            }
            // The share, 0:50, ends up here: a network mount has no local device to describe.
            return std::nullopt;
        };
        // The same figures serve each mount: block size, then the number of blocks, so the total
        // is 32768 * 1953120 = 63,999,836,160 bytes.
        sources.statistics = [](const QString&) -> std::optional<KPVolumeStatistics> {
            return KPVolumeStatistics{32768, 1953120, 1000, 900};
        };
        // A fixed time keeps whatever is derived from it equal across runs and machines.
        sources.rootBirthTime = [](const QString&) -> std::optional<QDateTime> {
            return QDateTime(QDate(2013, 5, 14), QTime(7, 31, 7), QTimeZone::utc());
        };
        KPVolume::setSources(sources);
        // Entries gathered by an earlier test would describe mounts that no longer apply.
        KUStatInfo::resetListForTesting();
        KUStatInfo::setRefreshInterval(0);
    }
    // Puts the refresh interval back to 10000 and drops entries made from simulated mounts before
    // the normal sources return. The folder goes last, when nothing refers to its mounts any more.
    void TearDown() override
    {
        KUStatInfo::setRefreshInterval(10000);
        KUStatInfo::resetListForTesting();
        KPVolume::resetSources();
        QDir(base).removeRecursively();
    }
    QByteArray mountText(const char* sub) const { return (base + QString::fromLatin1(sub)).toUtf8(); }
    QString path(const char* sub) const { return base + QString::fromLatin1(sub); }

    QString base;
    QByteArray table;
};

} // namespace

TEST_F(KXVolumeMounts, CardsWithSharedLeadingTextRegisterApart)
{
    KXLibraryFixture library;
    KDManagedObjectContext* c = library.context.get();
    KXVolumeRef a = volumeForPath(c, path("/media/dit/CARD_A/DCIM"), true);
    // The mount path of CARD_A is also the beginning of CARD_AB's, so a match by leading text
    // alone would give this path to the wrong card. A mount path has to end at a folder boundary.
    KXVolumeRef ab = volumeForPath(c, path("/media/dit/CARD_AB/DCIM"), true);
    ASSERT_TRUE(a && ab);
    EXPECT_NE(a, ab);
    EXPECT_EQ(a->label(), QStringLiteral("CARD_A"));
    EXPECT_EQ(a->mountPath(), path("/media/dit/CARD_A"));
    EXPECT_EQ(a->isRemovable(), std::optional<bool>(true));
    // A second lookup must find the volume registered above, not add another one for the same
    // disk.
    EXPECT_EQ(volumeForPath(c, path("/media/dit/CARD_A/DCIM"), true), a);
    // A path the caller found on disk gets the same volumes.
    EXPECT_EQ(volumeForPath(c, path("/media/dit/CARD_A/DCIM"), true, true), a);
    EXPECT_EQ(volumeForPath(c, path("/media/dit/CARD_AB/DCIM"), false, true), ab);
    // The relative path keeps its leading slash, so mount path plus relative path gives the full
    // path again.
    EXPECT_EQ(a->relativePathForPath(path("/media/dit/CARD_A/DCIM/A001.mov")), QStringLiteral("/DCIM/A001.mov"));
    EXPECT_EQ(ab->relativePathForPath(path("/media/dit/CARD_AB/DCIM/A001.mov")), QStringLiteral("/DCIM/A001.mov"));

    // A path of the other card is refused, with the log entry, never "B/x".
    auto log = std::make_shared<KXCollectingAppender>();
    log->start();
    const QString foreign = path("/media/dit/CARD_AB/x");
    EXPECT_TRUE(a->relativePathForPath(foreign).isNull());
    // Clearing the mount path takes the same call to its other refusal, which has a log message of
    // its own.
    a->setMountPath(QString());
    EXPECT_TRUE(a->relativePathForPath(foreign).isNull());
    log->stop();
    EXPECT_EQ(log->levelOfMessage(QStringLiteral("Path: %1 is not relative to mount path: %2 of volume: CARD_A")
                                      .arg(foreign, path("/media/dit/CARD_A"))),
              0);
    EXPECT_EQ(log->levelOfMessage(QStringLiteral("Mount path must not be nil for path: %1 of volume: CARD_A").arg(foreign)), 0);

    // The system disk gives paths unchanged.
    KXVolumeRef root = library.insert<KXVolume>(QStringLiteral("Volume"));
    root->setMountPath(QStringLiteral("/"));
    EXPECT_EQ(root->relativePathForPath(QStringLiteral("/data/x.mov")), QStringLiteral("/data/x.mov"));
    EXPECT_EQ(root->relativePathForPath(QStringLiteral("/")), QString(QLatin1String("")));
    // Null means refused, while an empty string means the mount point itself. QString treats the
    // two as equal in a comparison, so this needs a check of its own.
    EXPECT_FALSE(root->relativePathForPath(QStringLiteral("/")).isNull());
}

TEST_F(KXVolumeMounts, RemountedCardStillGivesRelativePaths)
{
    KXLibraryFixture library;
    KXVolumeRef a = volumeForPath(library.context.get(), path("/media/dit/CARD_A/DCIM"), true);
    ASSERT_TRUE(a);
    // The card comes back as CARD1; the stored mount path is stale data.
    table.replace(mountText("/media/dit/CARD_A"), mountText("/media/dit/CARD1"));
    // Without the reset, the lookup could be answered from entries gathered before the table
    // changed.
    KUStatInfo::resetListForTesting();
    // The device number and its facts are unchanged, so the identity is too, and the stored volume
    // is found at its new place.
    EXPECT_EQ(volumeForPath(library.context.get(), path("/media/dit/CARD1"), true), a);
    EXPECT_EQ(a->mountPath(), path("/media/dit/CARD_A")); // this lookup stores nothing
    // The stored mount path still names CARD_A, so this result can only come from where the disk
    // is mounted now.
    EXPECT_EQ(a->relativePathForPath(path("/media/dit/CARD1/DCIM/A002.mov")), QStringLiteral("/DCIM/A002.mov"));
}

TEST_F(KXVolumeMounts, ShareWithoutUrlIsRepairedAndCached)
{
    KXLibraryFixture library;
    KDManagedObjectContext* c = library.context.get();
    const QString live = KUStatInfo::statInfoForPath(path("/mnt/projects/Day1"), nullptr)->korvaneVolumeID();
    // A precondition for the cut below: without the marker indexOf() gives -1, and left(-1) would
    // return the whole identity, leaving nothing to repair.
    ASSERT_TRUE(live.contains(QLatin1String("_url=smb://fileserver/Projects"))) << live.toStdString();
    KXVolumeRef share = library.insert<KXVolume>(QStringLiteral("Volume"));
    // Stores the identity without its address part, the state that the lookup is expected to
    // repair.
    share->setDiskUuid(live.left(live.indexOf(QLatin1String("_url="))));
    ASSERT_TRUE(library.context->save());

    // The counter keeps running across tests, so only the difference from this point means
    // something.
    const quint64 before = volumeFetchCount();
    EXPECT_EQ(volumeForPath(c, path("/mnt/projects/Day1"), false), share);
    EXPECT_EQ(share->diskUuid(), live);
    EXPECT_FALSE(share->hasChanges()); // the repair was saved by its transaction
    EXPECT_EQ(volumeFetchCount() - before, 2u);
    // Asking by the repaired identity without another fetch shows that the volume was cached under
    // the new text, not the shortened one.
    EXPECT_EQ(volumeWithUUID(c, live), share);
    EXPECT_EQ(volumeFetchCount() - before, 2u); // from the cache
}

TEST_F(KXVolumeMounts, DeletedVolumeIsNeverHandedOutAgain)
{
    KXLibraryFixture library;
    KDManagedObjectContext* c = library.context.get();
    KXVolumeRef a = volumeForPath(c, path("/media/dit/CARD_A"), true);
    ASSERT_TRUE(a && library.context->save());
    // Copied while the volume is alive, because the later lookups need the text after the object
    // is gone.
    const QString identity = a->diskUuid();
    EXPECT_EQ(volumeWithUUID(c, identity), a);
    library.context->deleteObject(a);
    // The deletion is still pending here and the lookup above may have filled the cache, so a
    // cached object has to be checked for deletion before it is returned.
    EXPECT_FALSE(volumeWithUUID(c, identity));
    ASSERT_TRUE(library.context->save());
    EXPECT_FALSE(volumeWithUUID(c, identity));
    // The same disk may be registered again. It gets a new object with the same identity, and the
    // save below shows that the deleted row does not stand in its way.
    KXVolumeRef again = volumeForPath(c, path("/media/dit/CARD_A"), true);
    ASSERT_TRUE(again);
    EXPECT_NE(again, a);
    KPError error;
    EXPECT_TRUE(library.context->save(&error)) << error.description().toStdString();

    // A volume cached by another context is not used.
    KDManagedObjectContextRef other = library.manager->registerNewManagedObjectContextWithName(QStringLiteral("other"));
    // Plants an object of the first context in the second one's cache. Managed objects belong to
    // one context, so handing it out would mix the two.
    other->objectCacheWithID(QStringLiteral("volumeByUUID"))->setObjectForKey(QVariant::fromValue(KPObjectRef(again)), identity);
    auto log = std::make_shared<KXCollectingAppender>();
    log->start();
    KXVolumeRef own = volumeWithUUID(other.get(), identity);
    log->stop();
    ASSERT_TRUE(own);
    EXPECT_NE(own, again);
    // A different object with the same object ID: both contexts show one row of the store.
    EXPECT_EQ(own->objectID(), again->objectID());
    EXPECT_EQ(log->levelOfMessage(QStringLiteral("Volume returned by object cache has different context: %1 self:%2")
                                      .arg(library.context->description(), other->description())),
              0);

    // A reset context no longer owns the volume it cached: the store's row comes back anew.
    library.context->reset();
    KXVolumeRef reloaded = volumeWithUUID(c, identity);
    ASSERT_TRUE(reloaded);
    EXPECT_NE(reloaded, again);
    EXPECT_EQ(reloaded->objectID(), again->objectID());
}

TEST_F(KXVolumeMounts, DeleteVolumeIsAPlainDeleteUntilTheServicesReplaceIt)
{
    KXLibraryFixture library;
    KDManagedObjectContext* c = library.context.get();
    KXVolumeRef a = volumeForPath(c, path("/media/dit/CARD_A"), true);
    KXVolumeRef b = volumeForPath(c, path("/media/dit/CARD_AB"), true);
    ASSERT_TRUE(a && b && library.context->save());
    deleteVolume(c, nullptr); // nothing
    // No hook is installed yet, so the volume is simply deleted in its context.
    deleteVolume(c, a);
    EXPECT_TRUE(a->isDeleted());
    QList<KXVolumeRef> handed;
    // An installed hook takes over the whole job, including the deletion itself. It refers to
    // locals of this test, so it has to be removed before they go out of scope.
    setDeleteVolumeHook([&](KDManagedObjectContext* context, const KXVolumeRef& volume) {
        handed.append(volume);
        context->deleteObject(volume);
    });
    deleteVolume(c, b);
    setDeleteVolumeHook(nullptr);
    // Only b arrives, since a was deleted before the hook was set.
    EXPECT_EQ(handed, QList<KXVolumeRef>{b});
    ASSERT_TRUE(library.context->save());
    EXPECT_EQ(library.context->countForFetchRequest(KPFetchRequest(QStringLiteral("Volume"))), 0);
}

TEST_F(KXVolumeMounts, StateTextsAndCapacities)
{
    KXLibraryFixture library;
    KXVolumeRef a = volumeForPath(library.context.get(), path("/media/dit/CARD_A"), true);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->onlineOfflineString(), QStringLiteral("Online"));
    EXPECT_EQ(a->totalCapacity(), std::optional<qint64>(qint64(32768) * 1953120));
    EXPECT_EQ(a->valueForKey(QStringLiteral("labelIncludingState")).toString(), QStringLiteral("CARD_A"));
    // Being offline changes the texts only through this flag; the disk is still mounted in the
    // simulated table, yet the capacities read "N/A".
    a->setIsOffline(true);
    EXPECT_EQ(a->valueForKey(QStringLiteral("onlineOfflineString")).toString(), QStringLiteral("Offline"));
    EXPECT_EQ(a->totalCapacityString(), QStringLiteral("N/A"));
    EXPECT_EQ(a->diskUsageString(), QStringLiteral("N/A"));
    EXPECT_EQ(a->labelIncludingState(), QStringLiteral("CARD_A (Offline)"));
    // Neither part comes from the temporary folder, so this path is not the stored mount path.
    // Only its beginning and end are checked.
    EXPECT_TRUE(a->defaultMountPath().startsWith(QLatin1String("/media/")));
    EXPECT_TRUE(a->defaultMountPath().endsWith(QLatin1String("/CARD_A")));
    // Observers of the combined text must hear changes of either part. The list comparison is
    // sensitive to order.
    EXPECT_EQ(a->keyPathsForValuesAffectingValueForKey(QStringLiteral("labelIncludingState")),
              QStringList({QStringLiteral("label"), QStringLiteral("isOffline")}));
    // Asking for registration does not help a path that does not exist: the result is null and no
    // volume is made up.
    EXPECT_FALSE(volumeForPath(library.context.get(), path("/nothing/here"), true));
}
