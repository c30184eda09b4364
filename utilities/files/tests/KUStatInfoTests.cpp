/*
 * Tests volume identity, mount path lookup, removable and network flags, and path shortening
 * against a simulated machine. The fixture replaces the sources from which KPVolume reads, so
 * mount table, device facts, sizes and birth times come from its own fields. A test changes the
 * table or the birth time midway and then checks whether the objects it already holds keep their
 * old answer or read again. The stat info list, refresh interval and sources are process-wide, so
 * SetUp and TearDown reset them around each test.
 */
#include "platform/core/KPFolders.h"
#include "platform/core/KPVolume.h"
#include "utilities/files/KUPath.h"
#include "utilities/files/KUStatInfo.h"

#include <QDir>
#include <QTimeZone>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

// A machine with a camera card, an untitled card, a share and a system disk, all in a temporary
// folder so that the paths exist.
class FakeVolumes : public ::testing::Test
{
protected:
    void SetUp() override
    {
        base = KPFolders::makeTemporaryFolder(QStringLiteral("volumes"));
        for (const char* sub : {"/media/dit/A001_1234/DCIM", "/media/dit/A001_1234 1", "/media/dit/1A2B-3C4D",
                                "/mnt/projects", "/media/dit/GONE", "/data/disk2", "/home/x"})
            QDir().mkpath(base + QString::fromLatin1(sub));
        // Rows follow the layout of Linux mountinfo: the third field is major:minor, the fifth the
        // mount point, and file system type and device come after the dash. The minor number links
        // a row to its device facts below, so 8:17 gets the facts of case 17.
        table = "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n"
                "2 1 8:17 / " + mount("/media/dit/A001_1234") + " rw - vfat /dev/sdb1 rw\n"
                "3 1 8:33 / " + mount("/media/dit/1A2B-3C4D") + " rw - exfat /dev/sdc1 rw\n"
                "4 1 0:50 / " + mount("/mnt/projects") + " rw - cifs //fileserver/Projects rw\n"
                "5 1 8:49 / " + mount("/media/dit/A001_1234 1") + " rw - ext4 /dev/sdd1 rw\n"
                "6 1 8:2 / " + mount("/data/disk2") + " rw - ext4 /dev/sde1 rw\n";
        KPVolumeSources sources;
        // Returns the field as it is at the time of the call, so a test that edits the table
        // changes what the next read sees.
        sources.mountTable = [this] { return table; };
        // The major number is ignored. The share's minor 50 has no case, so it gets no device
        // facts, as does any device a test adds with an unlisted number.
        sources.deviceFacts = [](quint32, quint32 minor) -> std::optional<KPVolumeDeviceFacts> {
            switch (minor) {
            case 1: return KPVolumeDeviceFacts{"system", "u-root", "ext4", "ata", false, "sda"};
            case 17: return KPVolumeDeviceFacts{"A001_1234", "5E1F-0A2B", "vfat", "usb", true, "sdb"};
            case 33: return KPVolumeDeviceFacts{"", "1A2B-3C4D", "exfat", "scsi", true, "sdc"};
            case 49: return KPVolumeDeviceFacts{"Card 1", "", "ext4", "ieee1394", false, "sdd"};
            case 2: return KPVolumeDeviceFacts{"", "", "ext4", "ata", false, "sde"};
            }
            return std::nullopt;
        };
        sources.statistics = [](const QString&) -> std::optional<KPVolumeStatistics> {
            // The block size times the block count gives the size in the identity strings: 32768 ×
            // 1953120 = 63999836160. The answer is the same for every path.
            return KPVolumeStatistics{32768, 1953120, 1000, 900};
        };
        sources.rootBirthTime = [this](const QString& path) -> std::optional<QDateTime> {
            // The text must end in the card's name, so the mount "A001_1234 1" gets no birth time.
            if (path.endsWith(QLatin1String("A001_1234")))
                return cardBirth;
            return std::nullopt;
        };
        KPVolume::setSources(sources);
        // Objects listed earlier may hold answers from other sources, so the list is emptied after
        // the new sources are in place.
        KUStatInfo::resetListForTesting();
        // With an interval of 0 ms the stored answers go stale at once, so tests need not wait for
        // a change to show.
        KUStatInfo::setRefreshInterval(0);
    }
    void TearDown() override
    {
        // The sources capture this fixture, so they have to be replaced before it is destroyed;
        // the interval and the list are put back too, as they outlive the test.
        KUStatInfo::setRefreshInterval(10000);
        KUStatInfo::resetListForTesting();
        KPVolume::resetSources();
        QDir(base).removeRecursively();
    }
    // The mount table separates fields by spaces, so a space inside a path is written as \040:
    // "A001_1234 1" becomes "A001_1234\0401".
    QByteArray mount(const char* sub) const
    {
        QString p = base + QString::fromLatin1(sub);
        return p.replace(QLatin1String(" "), QLatin1String("\\040")).toUtf8();
    }
    QString path(const char* sub) const { return base + QString::fromLatin1(sub); }
    // Gives null when the lookup fails, so tests that dereference the result directly rely on a
    // folder made in SetUp.
    std::shared_ptr<KUStatInfo> info(const char* sub) { return KUStatInfo::statInfoForPath(path(sub), nullptr); }

    QString base;
    QByteArray table;
    std::optional<QDateTime> cardBirth = QDateTime(QDate(2013, 5, 14), QTime(7, 31, 7), QTimeZone::utc());
};

} // namespace

TEST_F(FakeVolumes, IdentityStrings)
{
    // A folder inside the card leads to the card's own identity, and vfat appears under the name
    // msdos.
    EXPECT_EQ(info("/media/dit/A001_1234/DCIM")->korvaneVolumeID(),
              QStringLiteral("label=A001_1234_created=2013-05-14_07:31:07_+0000_size=63999836160_fsType=msdos"));
    // No creation date: the file system's serial tells two blank cards apart.
    EXPECT_EQ(info("/media/dit/1A2B-3C4D")->korvaneVolumeID(),
              QStringLiteral("label=1A2B-3C4D_created=fs-1A2B-3C4D_size=63999836160_fsType=exfat"));
    // The share has no device facts: its label is the last part of the share address, its size is
    // left as none, and the address itself is added to tell shares apart.
    EXPECT_EQ(info("/mnt/projects")->korvaneVolumeID(),
              QStringLiteral("label=Projects_created=none_size=none_fsType=smbfs_url=smb://fileserver/Projects"));
    // Without label, serial and birth time, the label comes from the mount folder's name and the
    // date falls back to 1904-01-01.
    EXPECT_EQ(info("/data/disk2")->korvaneVolumeID(),
              QStringLiteral("label=disk2_created=1904-01-01_size=63999836160_fsType=ext4"));
    // A card whose root carries the FAT epoch has no creation date (read again now: the window
    // of 0 ms may not have passed since the first read).
    cardBirth = QDateTime(QDate(1980, 1, 1), QTime(0, 0), QTimeZone::utc());
    info("/media/dit/A001_1234")->updateFSVolumeInfo();
    EXPECT_EQ(info("/media/dit/A001_1234")->korvaneVolumeID(),
              QStringLiteral("label=A001_1234_created=fs-5E1F-0A2B_size=63999836160_fsType=msdos"));
}

TEST_F(FakeVolumes, TheUnknownVolume)
{
    // The object is obtained while the card is still mounted, and its identity is asked for only
    // after the table has lost the row. Label and file system type then fall back to unknown,
    // while a size is still given, as the statistics source answers for any path.
    auto card = info("/media/dit/1A2B-3C4D");
    ASSERT_TRUE(card);
    table = "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n"; // the card went away before anything was read
    EXPECT_EQ(card->korvaneVolumeID(), QStringLiteral("label=unknown_created=1904-01-01_size=63999836160_fsType=unknown"));
    // The same object answers for the path for the rest of the process.
    EXPECT_EQ(KUStatInfo::cachedStatInfoForMountPath(path("/media/dit/1A2B-3C4D")), card);
}

TEST_F(FakeVolumes, MountPathsAndFlags)
{
    // "A001_1234" is a textual prefix of "A001_1234 1", so a plain prefix comparison could pick
    // the wrong card. A path below no other mount belongs to "/".
    EXPECT_EQ(KUStatInfo::mountPathForPath(path("/media/dit/A001_1234 1"), nullptr), path("/media/dit/A001_1234 1"));
    EXPECT_EQ(KUStatInfo::mountPathForPath(path("/home/x"), nullptr), QStringLiteral("/"));
    // Mount paths lead by whole components, however the path spells its slashes.
    for (const char* sub : {"/media/dit/A001_1234/", "/media/dit/A001_1234//DCIM/", "/media/dit/A001_1234/DCIM"})
        EXPECT_EQ(KUStatInfo::mountPathForPath(path(sub), nullptr), path("/media/dit/A001_1234")) << sub;
    EXPECT_EQ(KUStatInfo::mountPathForPath(QDir::cleanPath(path("/media/dit")) + QStringLiteral("//A001_1234 1/"), nullptr),
              path("/media/dit/A001_1234 1"));
    // A path the caller found on disk gets the listed object the checked lookup gives.
    for (const char* sub : {"/media/dit/A001_1234/DCIM", "/media/dit/A001_1234 1", "/home/x"})
        EXPECT_EQ(KUStatInfo::statInfoForExistingPath(path(sub), nullptr), info(sub)) << sub;
    KPError error;
    EXPECT_FALSE(KUStatInfo::statInfoForPath(path("/nothing"), &error));
    EXPECT_EQ(error.domain(), KVErrorDomainKorvaneUtilities);
    EXPECT_EQ(error.code(), 0);
    // This folder exists, as SetUp made a subfolder in it, but no row of the table mounts it; that
    // gives a different error from a path that does not exist.
    EXPECT_FALSE(KUStatInfo::statInfoWithMountPath(path("/home"), &error));
    EXPECT_EQ(error.localizedFailureReason(),
              QStringLiteral("Could not init statistics for file at path %1. Path is no mount path.").arg(path("/home")));

    struct Flags
    {
        const char* path;
        // A disk counts as removable when it is not the one holding "/", which is why the second
        // ATA disk does. A network share can be unmounted without being removable.
        bool removable, unmountable, network;
    } flags[] = {
        {"/media/dit/A001_1234", true, true, false},   // USB
        {"/media/dit/A001_1234 1", true, true, false}, // FireWire
        {"/media/dit/1A2B-3C4D", true, true, false},   // internal reader, removable medium
        {"/data/disk2", true, true, false},            // a second internal ATA disk
        {"/mnt/projects", false, true, true},
    };
    for (const Flags& f : flags) {
        auto i = info(f.path);
        ASSERT_TRUE(i) << f.path;
        EXPECT_EQ(i->isRemovable(), f.removable) << f.path;
        EXPECT_EQ(i->isUnmountable(), f.unmountable) << f.path;
        EXPECT_EQ(i->isNetworkShare(), f.network) << f.path;
    }
    auto root = KUStatInfo::statInfoForPath(QStringLiteral("/"), nullptr);
    ASSERT_TRUE(root);
    EXPECT_FALSE(root->isRemovable()); // the ATA disk that holds "/"
    EXPECT_FALSE(root->isUnmountable());
}

TEST_F(FakeVolumes, RefreshWaitsForTheWindow)
{
    // A window of a minute is far longer than the test, so a changed answer below can come only
    // from an explicit update.
    KUStatInfo::setRefreshInterval(60000);
    auto card = info("/media/dit/A001_1234");
    const QString first = card->korvaneVolumeID();
    // Without a birth time, a fresh read would put the serial in place of the date. The old
    // identity must stay until updateFSVolumeInfo reads again.
    cardBirth.reset();
    EXPECT_EQ(card->korvaneVolumeID(), first);
    card->updateFSVolumeInfo();
    EXPECT_NE(card->korvaneVolumeID(), first);
    // A volume without a label is named by its display name: an update of that name alone
    // gives a new identity too.
    auto disk = info("/data/disk2");
    EXPECT_EQ(disk->korvaneVolumeID(), QStringLiteral("label=disk2_created=1904-01-01_size=63999836160_fsType=ext4"));
    table = "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n";
    EXPECT_EQ(disk->korvaneVolumeID(), QStringLiteral("label=disk2_created=1904-01-01_size=63999836160_fsType=ext4"));
    // Only the name is read again: the label turns to unknown, while the file system type keeps
    // its earlier value ext4.
    disk->updateDisplayName();
    EXPECT_EQ(disk->korvaneVolumeID(), QStringLiteral("label=unknown_created=1904-01-01_size=63999836160_fsType=ext4"));
}

TEST_F(FakeVolumes, VolumeInfoCacheResolvesCardsNeverToRoot)
{
    KUVolumeInfoCache* cache = KUVolumeInfoCache::sharedCache();
    ASSERT_TRUE(cache);
    // The cache is shared and outlives each test, so it has to be filled again from this fixture's
    // table.
    cache->reloadVolumeInfos();
    // The clip does not exist on disk; the volume is found from the mount paths alone, and its
    // name is the label "Card 1", not the folder name.
    auto card1 = cache->volumeInfoForPath(path("/media/dit/A001_1234 1/clip.mov"));
    ASSERT_TRUE(card1);
    EXPECT_EQ(card1->path(), path("/media/dit/A001_1234 1"));
    EXPECT_EQ(card1->name(), QStringLiteral("Card 1"));
    EXPECT_EQ(cache->volumeInfoForPath(path("/home/x/file"))->path(), QStringLiteral("/"));

    // A card mounted after the last reload is found by one reload; a missing card is nothing.
    table += "9 1 8:65 / /media/dit/NEW rw - exfat /dev/sdf1 rw\n";
    auto fresh = cache->volumeInfoForPath(QStringLiteral("/media/dit/NEW/A.mov"));
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->path(), QStringLiteral("/media/dit/NEW"));
    // Falling back to "/" here would make a missing card look like a folder on the system disk, so
    // paths in the places where media are mounted give nothing instead.
    EXPECT_FALSE(cache->volumeInfoForPath(QStringLiteral("/media/dit/GONE/clip.mov")));
    EXPECT_FALSE(cache->volumeInfoForPath(QStringLiteral("/run/media/dit/GONE/clip.mov")));

    // The trailing slash marks the path as a directory and is kept in the relative path.
    auto dir = KUPath::pathWithAbsoluteFilePath(path("/media/dit/A001_1234/DCIM/"));
    ASSERT_TRUE(dir);
    EXPECT_TRUE(dir->isDirectory());
    EXPECT_EQ(dir->relativeFilePath(), QStringLiteral("DCIM/"));
    auto home = KUPath::pathWithAbsoluteFilePath(QStringLiteral("/Users/x/file"));
    ASSERT_TRUE(home);
    EXPECT_EQ(home->volumeMountPath(), QStringLiteral("/"));
    EXPECT_EQ(home->relativeFilePath(), QStringLiteral("Users/x/file"));
    EXPECT_EQ(home->absoluteFilePath(), QStringLiteral("/Users/x/file"));
    // "/Volumes" is treated as a place for mounts too, so an unknown volume there gives nothing,
    // whereas "/Users/x/file" above belongs to "/".
    EXPECT_FALSE(KUPath::pathWithAbsoluteFilePath(QStringLiteral("/Volumes/Nowhere/x")));
}

TEST(KUPathShortener, DistinguishingIndexes)
{
    // These volumes are built by hand, so the shortener is tested without any mount table.
    auto a = std::make_shared<KUVolumeInfo>(QStringLiteral("/media/A"), QStringLiteral("A"));
    auto b = std::make_shared<KUVolumeInfo>(QStringLiteral("/media/B"), QStringLiteral("B"));
    auto p = [](const KUVolumeInfoRef& v, const char* rel) { return KUPath::pathWithVolumeInfo(v, QString::fromUtf8(rel), true); };
    const quint64 none = quint64(KPNotFound);
    struct Case
    {
        QList<KUPathRef> paths;
        // One index per path, counted from 0, naming the component that tells it from the others.
        // The rows fit a comparison from the last component backwards: "Day1" and "Shoot/Day1"
        // share their end, so the shorter has nothing left to show and the longer gets 0 for
        // "Shoot". Paths that differ only in their volume get none.
        QList<quint64> indexes;
    } cases[] = {
        {{p(a, "Backup/Day1"), p(b, "Backup/Day1")}, {none, none}},
        {{p(a, "Shoot/Day1/Clips"), p(a, "Shoot/Day2/Clips")}, {1, 1}},
        {{p(a, "Shoot/Day1/A.mov"), p(a, "Shoot/Day1/B.mov")}, {2, 2}},
        {{p(a, "X/Day1")}, {none}},
        {{p(a, ""), p(a, "Day1")}, {none, 0}},
        {{p(a, "Day1"), p(a, "Shoot/Day1")}, {none, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KUPathShortener(c.paths, true, true, true).uniquePathComponentIndices(), c.indexes);
    // An equal but distinct object counts as another path.
    auto same = p(a, "Shoot/Day1");
    EXPECT_EQ(KUPathShortener({same, p(a, "Shoot/Day1")}, false, true, false).uniquePathComponentIndices(),
              (QList<quint64>{none, none}));
}

TEST_F(FakeVolumes, SharedFromSeveralThreads)
{
    std::vector<std::thread> threads;
    // Both vectors have their full size before the threads start. Each thread writes only its own
    // element, so the vectors need no lock and are read after every thread has been joined.
    std::vector<std::shared_ptr<KUStatInfo>> seen(8);
    std::vector<QString> identities(8);
    // The index is captured by value, since the loop goes on changing its own t while the threads
    // run.
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i) {
                seen[t] = info("/media/dit/A001_1234/DCIM");
                identities[t] = seen[t]->korvaneVolumeID();
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 1; t < 8; ++t) {
        // Comparing the shared pointers checks that all threads got the very same object, not just
        // equal ones.
        EXPECT_EQ(seen[t], seen[0]);
        EXPECT_EQ(identities[t], identities[0]);
    }
}
