// The volume controller's start-up, resolving dragged versions and duplicating a bin, each
// against a baseline measured in the same run.
#include "bench/KorvaneBenchGoal.h"
#include "bench/model/KXModelBenchDb.h"

#include "datastore/KDManagedObjectContext.h"
#include "datastore/KDModelManager.h"
#include "model/KXFolder.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXManagedObjectContextVolumes.h"
#include "model/KXVersion.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoResource.h"
#include "model/KXVolume.h"
#include "platform/core/KPFolders.h"
#include "platform/core/KPKeyedArchiver.h"
#include "platform/core/KPVolume.h"
#include "platform/store/KPFetchRequest.h"
#include "platform/store/KPManagedObjectModel.h"
#include "platform/store/predicates/KPPredicate.h"
#include "shared/library/KXDragNDrop.h"
#include "shared/library/KXLibraryHelper.h"
#include "shared/library/KXVolumeController.h"
#include "utilities/files/KUStatInfo.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTimeZone>
#include <vector>

namespace {

// Measures three library operations against hand-written SQL or a plain fetch loop and holds each
// ratio of times to an upper limit. Made-up mounts are installed first, because the volume library
// is filled from them; each library file is then built once through the object model. Where a run
// changes the database, both sides work on fresh copies and take turns, and the fastest run of
// each counts. Opening the database stays outside the timed stretch.
constexpr int kVolumeBenchLibraryVolumes = 2000;
constexpr int kVolumeBenchCards = 9;
constexpr int kVolumeBenchSystemMounts = 30;
constexpr int kVolumeBenchDraggedVersions = 10000;
// These are the first 1,000 of the dragged versions, not an addition to them, so the number must
// stay below kVolumeBenchDraggedVersions for the second bin to get any.
constexpr int kVolumeBenchBinVersions = 1000;

QString volumeBenchModel()
{
    return KPManagedObjectModel::installedModelFilePaths().last();
}

// 40 mounts: the system disk, nine cards and thirty snap and overlay mounts.
void volumeBenchMounts()
{
    QByteArray table = "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n";
    // Card i gets minor 16 * (i + 1) + 1, which the deviceFacts lambda below turns back into its
    // number: card 0 has 17, and 17 / 16 - 1 is 0; card 8 has 145, and 145 / 16 - 1 is 8. The two
    // formulas must change together, or a card's label no longer matches its mount path.
    for (int i = 0; i < kVolumeBenchCards; ++i)
        table += QStringLiteral("%1 1 8:%2 / /media/dit/CARD%3 rw - vfat /dev/sd%4 rw\n")
                     .arg(10 + i)
                     .arg(16 * (i + 1) + 1)
                     .arg(i)
                     .arg(QChar(u'b' + i))
                     .toUtf8();
    // Odd i gives a squashfs mount on major 7, even i an overlay on major 0, fifteen of each. None
    // has major 8, so deviceFacts returns nothing for them.
    for (int i = 0; i < kVolumeBenchSystemMounts; ++i)
        table += i % 2
                     ? QStringLiteral("%1 1 7:%2 / /snap/app%2/1 ro - squashfs /dev/loop%2 ro\n").arg(100 + i).arg(i).toUtf8()
                     : QStringLiteral("%1 1 0:%2 / /var/lib/docker/overlay2/%2/merged rw - overlay overlay rw\n")
                           .arg(100 + i)
                           .arg(200 + i)
                           .toUtf8();
    KPVolumeSources sources;
    sources.mountTable = [table] { return table; };
    sources.deviceFacts = [](quint32 major, quint32 minor) -> std::optional<KPVolumeDeviceFacts> {
        if (major != 8)
            return std::nullopt;
        if (minor == 1)
            return KPVolumeDeviceFacts{QStringLiteral("system"), {},    QStringLiteral("ext4"),
                                       QStringLiteral("ata"),    false, QStringLiteral("sda")};
        return KPVolumeDeviceFacts{QStringLiteral("CARD%1").arg(minor / 16 - 1),
                                   {},
                                   QStringLiteral("vfat"),
                                   QStringLiteral("usb"),
                                   true,
                                   QStringLiteral("sd%1").arg(minor)};
    };
    sources.statistics = [](const QString&) -> std::optional<KPVolumeStatistics> {
        return KPVolumeStatistics{32768, 1953120, 1000, 900};
    };
    sources.rootBirthTime = [](const QString&) -> std::optional<QDateTime> {
        return QDateTime(QDate(2013, 5, 14), QTime(7, 31, 7), QTimeZone::utc());
    };
    KPVolume::setSources(sources);
    KUStatInfo::resetListForTesting();
}

// 2,000 volumes, online at the last quit, half of them holding a resource; the ten mounted ones
// among them.
void volumeBenchFillVolumes(const QString& path)
{
    KDModelManager manager(path, volumeBenchModel());
    const KDManagedObjectContextRef context = manager.registerNewManagedObjectContextWithName(QStringLiteral("main"));
    KDManagedObjectContext* c = context.get();
    // The mounted volumes count towards the total: the system disk and nine cards take ten of the
    // 2,000 places, so the loop below starts at 10 and adds 1,990.
    for (const QString& mount : KPVolume::mountedVolumePaths())
        XMManagedObjectContext::volumeForPath(c, mount, true, true)->setIsOffline(false);
    const auto clip =
        std::dynamic_pointer_cast<KXVideoClip>(c->insertNewObjectForEntityForName(QStringLiteral("VideoClip")));
    for (int i = kVolumeBenchCards + 1; i < kVolumeBenchLibraryVolumes; ++i) {
        auto volume = std::dynamic_pointer_cast<KXVolume>(c->insertNewObjectForEntityForName(QStringLiteral("Volume")));
        // The leading V matters: volumeBenchHandStartUp finds the mounted volumes by the labels
        // that do not begin with V.
        volume->setLabel(QStringLiteral("V%1").arg(i));
        volume->setDiskUuid(QStringLiteral("label=V%1_created=2014_size=1_fsType=msdos").arg(i));
        volume->setMountPath(QStringLiteral("/media/dit/V%1").arg(i));
        volume->setIsOffline(false);
        // Even numbers from 10 to 1998 give 995 volumes a resource. The other 995 have none, and
        // only being online keeps them from the hand-written DELETE.
        if (i % 2 == 0) {
            auto resource = std::dynamic_pointer_cast<KXVideoResource>(
                c->insertNewObjectForEntityForName(QStringLiteral("VideoResource")));
            resource->setOwner(clip);
            resource->setVolume(volume);
        }
    }
    c->save();
}

// Returns the seconds that the controller's constructor and initSingleton take together. The
// manager and context are open before the clock starts, and the stat list is reset so that no run
// profits from the one before.
double volumeBenchStartUp(const QString& path)
{
    KDModelManager manager(path, volumeBenchModel());
    const KDManagedObjectContextRef context = manager.registerNewManagedObjectContextWithName(QStringLiteral("main"));
    KUStatInfo::resetListForTesting();
    QElapsedTimer timer;
    timer.start();
    KXVolumeController controller(context);
    controller.initSingleton();
    const double seconds = timer.nsecsElapsed() / 1e9;
    // Ten are expected, the system disk and nine cards, without the snap and overlay mounts.
    // Another count prints a warning and leaves the timing as it is.
    if (controller.mountedVolumes().size() != kVolumeBenchCards + 1)
        std::fprintf(stderr, "start-up listed %lld fixed volumes\n",
                     static_cast<long long>(controller.mountedVolumes().size()));
    return seconds;
}

// The same rows by hand in one transaction: the unused offline volumes deleted (none), every
// volume offline, the mounted ones online with their paths and priorities.
double volumeBenchHandStartUp(const QString& path)
{
    KXModelBenchDb db(path);
    // Read before the clock starts, one UUID to a line; the filler volumes drop out by their V
    // labels.
    const QString uuids = db.text(QStringLiteral("SELECT ZDISKUUID FROM ZVOLUME WHERE ZLABEL NOT LIKE 'V%'"));
    QElapsedTimer timer;
    timer.start();
    db.exec(QStringLiteral("BEGIN"));
    // Has to run before the next UPDATE: once every volume is offline, this would delete the 995
    // filler volumes that no resource refers to. IS NOT NULL is needed because with a NULL in the
    // list NOT IN is never true, and no row could be deleted.
    db.exec(QStringLiteral(
        "DELETE FROM ZVOLUME WHERE ZISOFFLINE = 1 AND Z_PK NOT IN (SELECT ZVOLUME FROM ZFILERESOURCE WHERE ZVOLUME IS "
        "NOT NULL)"));
    db.exec(QStringLiteral("UPDATE ZVOLUME SET ZISOFFLINE = 1, Z_OPT = Z_OPT + 1"));
    // Prepared once and run for each UUID. IFNULL keeps a priority already stored and puts 2 only
    // where there is none.
    sqlite3_stmt* online = db.prepare(QStringLiteral(
        "UPDATE ZVOLUME SET ZISOFFLINE = 0, ZISREMOVABLE = ?, ZPLAYBACKPRIORITY = IFNULL(ZPLAYBACKPRIORITY, 2), Z_OPT = "
        "Z_OPT + 1 WHERE ZDISKUUID = ?"));
    for (const QString& uuid : uuids.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        sqlite3_bind_int(online, 1, uuid.startsWith(QLatin1String("label=CARD")) ? 1 : 0);
        kxModelBenchBindText(online, 2, uuid);
        sqlite3_step(online);
        // SQLite refuses new bindings on a stepped statement until it is reset; without this the
        // later UUIDs would not be bound.
        sqlite3_reset(online);
    }
    sqlite3_finalize(online);
    db.exec(QStringLiteral("COMMIT"));
    return timer.nsecsElapsed() / 1e9;
}

void volumeBenchCopy(const QString& from, const QString& to)
{
    // QFile::copy does not overwrite, so the last run's file has to go first; otherwise the next
    // side would start from rows already changed.
    QFile::remove(to);
    QFile::copy(from, to);
}

// A bin of 1,000 versions of 1,000 clips, and 10,000 versions in a second bin.
void volumeBenchFillVersions(const QString& path)
{
    KDModelManager manager(path, volumeBenchModel());
    const KDManagedObjectContextRef context = manager.registerNewManagedObjectContextWithName(QStringLiteral("main"));
    KDManagedObjectContext* c = context.get();
    const KXFolderRef project = XMManagedObjectContext::insertNewProjectWithName(c, QStringLiteral("P"));
    const KXFolderRef day = XMManagedObjectContext::insertNewMediaBinWithParent(c, project, QStringLiteral("Day 1"));
    const KXFolderRef many = XMManagedObjectContext::insertNewMediaBinWithParent(c, project, QStringLiteral("Many"));
    for (int i = 0; i < kVolumeBenchDraggedVersions; ++i) {
        auto clip = std::dynamic_pointer_cast<KXVideoClip>(c->insertNewObjectForEntityForName(QStringLiteral("VideoClip")));
        clip->setName(QStringLiteral("A%1.mov").arg(i));
        // The loop makes 10,000 versions in all: i from 0 to 999 go into Day 1, the bin that is
        // duplicated, and the remaining 9,000 into Many.
        const KXFolderRef bin = i < kVolumeBenchBinVersions ? day : many;
        XMManagedObjectContext::insertNewVersionWithResourceOwner(c, clip, bin->mediaBinInfo())
            ->setCaption(QStringLiteral("take"));
    }
    c->save();
}

// Times duplicateFolder alone; the bin is looked up by name before the clock starts. The size of
// the returned map goes to copies, or 0 when no map comes back.
double volumeBenchDuplicate(const QString& path, qsizetype* copies)
{
    KDModelManager manager(path, volumeBenchModel());
    const KDManagedObjectContextRef context = manager.registerNewManagedObjectContextWithName(QStringLiteral("main"));
    KDManagedObjectContext* c = context.get();
    const auto bins = c->executeFetchRequest([] {
        KPFetchRequest request(QStringLiteral("Folder"));
        request.setPredicate(KPPredicate::predicateWithFormat(QStringLiteral("name == 'Day 1'")));
        return request;
    }());
    const auto bin = std::dynamic_pointer_cast<KXFolder>(bins.value(0));
    QElapsedTimer timer;
    timer.start();
    const auto map = KXLibraryHelper::duplicateFolder(bin);
    const double seconds = timer.nsecsElapsed() / 1e9;
    *copies = map ? qsizetype(map->size()) : 0;
    return seconds;
}

// The rows the duplication inserts, written by hand: each copied row of ZFOLDER, ZMEDIABININFO
// and ZVERSION inserted again with a new primary key, in one transaction.
double volumeBenchHandDuplicate(const QString& path, qsizetype* rows)
{
    KXModelBenchDb db(path);
    const QString folder = db.text(QStringLiteral("SELECT Z_PK FROM ZFOLDER WHERE ZNAME = 'Day 1'")).trimmed();
    const QString info = db.text(QStringLiteral("SELECT ZMEDIABININFO FROM ZFOLDER WHERE Z_PK = %1").arg(folder)).trimmed();
    // Pairs each table with the condition that picks its rows: one folder, its one info row and
    // the 1,000 versions pointing at that info, 1,002 rows together. The conditions are built
    // before the clock starts.
    const struct
    {
        const char* table;
        QString where;
    } tables[] = {
        {"ZFOLDER", QStringLiteral("Z_PK = %1").arg(folder)},
        {"ZMEDIABININFO", QStringLiteral("Z_PK = %1").arg(info)},
        {"ZVERSION", QStringLiteral("ZMEDIABIN = %1").arg(info)},
    };
    QElapsedTimer timer;
    timer.start();
    db.exec(QStringLiteral("BEGIN"));
    *rows = 0;
    for (const auto& t : tables) {
        const QString table = QString::fromLatin1(t.table);
        QStringList columns;
        // Column 1 of table_info is the column's name. This info is a statement and hides the
        // outer string, whose value is already in the conditions.
        sqlite3_stmt* info = db.prepare(QStringLiteral("PRAGMA table_info(%1)").arg(table));
        while (sqlite3_step(info) == SQLITE_ROW)
            columns.append(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(info, 1))));
        sqlite3_finalize(info);
        // New keys start above the highest in the table, or at 1 when it is empty: with a highest
        // key of 10,000, the 1,000 copied versions get 10,001 to 11,000.
        const qint64 base = db.text(QStringLiteral("SELECT IFNULL(MAX(Z_PK), 0) FROM %1").arg(table)).trimmed().toLongLong();
        sqlite3_stmt* read = db.prepare(QStringLiteral("SELECT %1 FROM %2 WHERE %3").arg(columns.join(u','), table, t.where));
        QStringList marks(columns.size(), QStringLiteral("?"));
        sqlite3_stmt* write =
            db.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table, columns.join(u','), marks.join(u',')));
        // Read first: the inserted rows match the query too.
        std::vector<std::vector<sqlite3_value*>> values;
        while (sqlite3_step(read) == SQLITE_ROW) {
            values.emplace_back();
            // sqlite3_column_value lends a value that the next step invalidates, so each is
            // duplicated and has to be freed after the insert.
            for (int i = 0; i < columns.size(); ++i)
                values.back().push_back(sqlite3_value_dup(sqlite3_column_value(read, i)));
        }
        qint64 next = base;
        for (std::vector<sqlite3_value*>& row : values) {
            for (int i = 0; i < columns.size(); ++i) {
                // Only the key is new. Every other column keeps the original's value, references
                // included, so the copied versions still point at the original bin's info row.
                if (columns[i] == QLatin1String("Z_PK"))
                    sqlite3_bind_int64(write, i + 1, ++next);
                else
                    sqlite3_bind_value(write, i + 1, row[i]);
                sqlite3_value_free(row[i]);
            }
            sqlite3_step(write);
            sqlite3_reset(write);
            ++*rows;
        }
        sqlite3_finalize(read);
        sqlite3_finalize(write);
        // Raises the stored key counter of each entity found in the table to the last key used;
        // the Z_MAX test keeps a higher counter from being lowered. Without this the counter could
        // stay below keys that already exist.
        db.exec(QStringLiteral("UPDATE Z_PRIMARYKEY SET Z_MAX = %1 WHERE Z_MAX < %1 AND Z_ENT IN (SELECT DISTINCT Z_ENT "
                               "FROM %2)")
                    .arg(next)
                    .arg(table));
    }
    db.exec(QStringLiteral("COMMIT"));
    return timer.nsecsElapsed() / 1e9;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString folder = KPFolders::makeTemporaryFolder(QStringLiteral("volumebench"));
    bool ok = true;

    volumeBenchMounts();
    const QString volumes = QDir(folder).filePath(QStringLiteral("Volumes.kxdb"));
    volumeBenchFillVolumes(volumes);
    const QString copy = QDir(folder).filePath(QStringLiteral("Copy.kxdb"));
    double model = 1e9;
    double hand = 1e9;
    for (int run = 0; run < 5; ++run) {
        volumeBenchCopy(volumes, copy);
        model = std::min(model, volumeBenchStartUp(copy));
        volumeBenchCopy(volumes, copy);
        hand = std::min(hand, volumeBenchHandStartUp(copy));
    }
    std::printf("controller start-up, %d mounts and %d library volumes: hand %.1f ms, controller %.1f ms\n",
                1 + kVolumeBenchCards + kVolumeBenchSystemMounts, kVolumeBenchLibraryVolumes, hand * 1e3, model * 1e3);
    // A ratio of 3 still passes: 10 ms by hand allows the controller 30 ms. With &= a missed goal
    // is remembered while the later measurements still run.
    ok &= korvaneBenchGoal("volume controller start-up / hand-written SQL updates", model / hand, "<=", 3.0, "x");

    const QString versions = QDir(folder).filePath(QStringLiteral("Versions.kxdb"));
    volumeBenchFillVersions(versions);
    {
        KDModelManager manager(versions, volumeBenchModel());
        const KDManagedObjectContextRef main = manager.registerNewManagedObjectContextWithName(QStringLiteral("main"));
        QList<KPManagedObjectRef> all = main->executeFetchRequest(KPFetchRequest(QStringLiteral("Version")));
        all = all.mid(0, kVolumeBenchDraggedVersions);
        const QByteArray archive = KXDragNDrop::archiveForManagedObjects(all);
        QList<KPManagedObjectID> ids;
        for (const KPManagedObjectRef& version : all)
            ids.append(version->objectID());
        // Counts on through both measurements, so that each context gets a name of its own.
        int run = 0;
        qsizetype resolved = 0;
        // A new context for each run keeps objects fetched by an earlier run out of it. Both
        // lambdas register one, so that cost falls on both sides of the ratio.
        const double drop = korvaneBenchFastest(5, [&] {
            const KDManagedObjectContextRef context =
                manager.registerNewUnsaveableManagedObjectContextWithName(QStringLiteral("drop%1").arg(run++));
            resolved = KXDragNDrop::resolveManagedObjects(context.get(), archive).value_or(QList<KPManagedObjectRef>()).size();
        });
        const double fetch = korvaneBenchFastest(5, [&] {
            const KDManagedObjectContextRef context =
                manager.registerNewUnsaveableManagedObjectContextWithName(QStringLiteral("fetch%1").arg(run++));
            for (const KPManagedObjectID& id : ids)
                context->existingObjectWithPermanentID(id);
        });
        const double unarchive = korvaneBenchFastest(5, [&] { KPKeyedUnarchiver::unarchiveObjectWithData(archive); });
        std::printf("resolve %lld dragged versions: fetch loop %.1f ms, resolver %.1f ms (reading the archive %.1f ms)\n",
                    static_cast<long long>(resolved), fetch * 1e3, drop * 1e3, unarchive * 1e3);
        ok &=
            korvaneBenchGoal("resolving dragged versions / existingObjectWithPermanentID loop", drop / fetch, "<=", 1.5, "x");
    }

    double duplicate = 1e9;
    double inserts = 1e9;
    qsizetype copies = 0;
    qsizetype rows = 0;
    // copies and rows hold the last run's counts and are only printed. One counts map entries and
    // the other inserted rows, so they need not agree.
    for (int run = 0; run < 3; ++run) {
        volumeBenchCopy(versions, copy);
        duplicate = std::min(duplicate, volumeBenchDuplicate(copy, &copies));
        volumeBenchCopy(versions, copy);
        inserts = std::min(inserts, volumeBenchHandDuplicate(copy, &rows));
    }
    std::printf("duplicate a bin of %d versions: %lld objects copied, %lld rows by hand; hand %.1f ms, helper %.1f ms\n",
                kVolumeBenchBinVersions, static_cast<long long>(copies), static_cast<long long>(rows), inserts * 1e3,
                duplicate * 1e3);
    ok &= korvaneBenchGoal("duplicating a bin / hand-written inserts", duplicate / inserts, "<=", 3.0, "x");
    KPVolume::resetSources();
    QDir(folder).removeRecursively();
    return ok ? 0 : 1;
}
