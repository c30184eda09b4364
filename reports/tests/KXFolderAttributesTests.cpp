/*
 * Checks the statistics, summaries, path lists, header values and icons that folders, clips and
 * documents give to reports, mostly read by key. SetUp builds one shooting day from which the
 * expected figures follow; rows() puts the switches on the shared KXReportSession, resets it and
 * returns the rows of a freshly computed block. One test saves the library and derives the same
 * sums with SQL. Values read by key without a reset in between may come from the session's cache,
 * so the order of calls within a test matters.
 */
#include "model/KXFolder.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXMediaBinInfo.h"
#include "model/KXResidual.h"
#include "model/KXSidecar.h"
#include "model/KXUserInfo.h"
#include "model/KXVersion.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoResource.h"
#include "model/KXVolume.h"
#include "extensions/foundation/KUDateExtensions.h"
#include "extensions/strings/KUStringDuration.h"
#include "platform/core/KPBundle.h"
#include "platform/core/KPKeyExtensions.h"
#include "platform/core/KPValue.h"
#include "reports/session/KXReportHelper.h"
#include "utilities/text/KUStringFileSize.h"
#include "model/tests/KXFixedFolders.h"
#include "model/tests/KXModelTestSupport.h"
#include "reports/KXReportPropertyKeys.h"
#include "reports/attributes/KXFolderAttributes.h"
#include "reports/session/KXReportSession.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace {

// Queries the file through the sqlite3 program in a process of its own, so it sees only what the
// context has saved. An error comes back as a single row holding the message, which the callers'
// checks of the column count then print.
QStringList kxReportSqlite(const QString& dataBasePath, const QString& sql)
{
    QProcess sqlite;
    sqlite.start(QStringLiteral("sqlite3"), {dataBasePath, sql});
    // Waits up to a minute. The wait comes first because the exit code means something only after
    // the process has ended; a program that could not be started fails here too.
    if (!sqlite.waitForFinished(60000) || sqlite.exitCode() != 0)
        return {QStringLiteral("sqlite3 failed: ") + QString::fromUtf8(sqlite.readAllStandardError())};
    return QString::fromUtf8(sqlite.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// One shooting day: 10 clips (clip 0 of 9,000 bytes with a 1,000-byte companion sidecar; the
// others 1,000 × i bytes), 2 further sidecars of 100 bytes, 4 documents of 10 bytes, and a camera
// roll holding the original versions of clips 1 and 2.
class KXFolderAttributesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto* context = library.context.get();
        kxInsertFixedFolders(context);
        const KXFolderRef project = XMManagedObjectContext::insertNewProjectWithName(context, QStringLiteral("P"));
        day = XMManagedObjectContext::insertNewFolderWithParent(context, project, QStringLiteral("Day 1"));
        const KXFolderRef bin = XMManagedObjectContext::insertNewMediaBinWithParent(context, day, QStringLiteral("A"));
        const KXFolderRef roll = XMManagedObjectContext::insertNewCameraRollWithParent(context, day, QStringLiteral("Roll"));
        for (int i = 0; i < 10; ++i) {
            const auto clip = library.insert<KXVideoClip>(QStringLiteral("VideoClip"));
            clip->setCodec(QStringLiteral("ProRes"));
            // Nine clips last 100 / 25 = 4 seconds. The last has rate 0, which counts as 24, so
            // its 48 frames last 2 seconds and the day comes to 38.
            clip->setDuration(i == 9 ? 48 : 100);
            clip->setFps(i == 9 ? 0.0 : 25.0);
            const auto info = library.insert<KXUserInfo>(QStringLiteral("UserInfo"));
            // Clips 0 and 1 carry the flag, which is 2 of the 16 counted owners.
            info->setFlag(i < 2);
            // Label 2 goes to clips 2 and 3, label 7 to clip 4, and the other seven clips keep 0.
            info->setLabel(i == 2 || i == 3 ? 2 : i == 4 ? 7 : 0);
            // Gives 0 to 5 and then 0 to 3 again, so each rating from 0 to 5 occurs.
            info->setRating(i % 6);
            clip->setUserInfo(info);
            // Clip 6 has five files and the others one. It alone falls into the "3+" row of the
            // backups, and its size must count once, as 6,000 bytes and not 30,000.
            for (int file = 0; file < (i == 6 ? 5 : 1); ++file)
                resource(clip, i == 0 ? 9000 : 1000 * i);
            XMManagedObjectContext::insertNewVersionWithResourceOwner(context, clip, bin->mediaBinInfo());
            // A second version of clip 5 in the same bin tells counting versions from counting
            // owners: 11 versions, 10 clips.
            if (i == 5)
                XMManagedObjectContext::insertNewVersionWithResourceOwner(context, clip, bin->mediaBinInfo());
            // These two versions lie in the camera roll and count only with
            // includeOriginalVersion, which raises 11 versions to 13.
            if (i == 1 || i == 2)
                XMManagedObjectContext::insertNewVersionWithResourceOwner(context, clip, roll->mediaBinInfo());
            clips.append(clip);
        }
        for (int i = 0; i < 3; ++i) {
            const auto sidecar = library.insert<KXSidecar>(QStringLiteral("Sidecar"));
            // The first sidecar is the companion of clip 0. Its 1,000 bytes belong to that clip's
            // size, and it is not counted as an owner of its own, which leaves 10 + 2 + 4 = 16.
            sidecar->setCompanionSidecar(i == 0);
            resource(sidecar, i == 0 ? 1000 : 100);
            if (i == 0) {
                sidecar->addVideoClipsObject(clips.first());
                companion = sidecar;
            }
            XMManagedObjectContext::insertNewVersionWithResourceOwner(context, sidecar, bin->mediaBinInfo());
        }
        for (int i = 0; i < 4; ++i) {
            const auto residual = library.insert<KXResidual>(QStringLiteral("Residual"));
            resource(residual, 10);
            XMManagedObjectContext::insertNewVersionWithResourceOwner(context, residual, bin->mediaBinInfo());
            document = residual;
        }
    }
    // The session outlives the fixture and keys its cache by the address of the context. The reset
    // keeps a later library whose context gets the same address from finding these values.
    void TearDown() override
    {
        session().setShowResiduals(false);
        session().setIncludeOriginalVersion(false);
        session().reset();
    }
    void resource(const KXResourceOwnerRef& owner, qint64 bytes)
    {
        const auto file = library.insert<KXVideoResource>(QStringLiteral("VideoResource"));
        file->setFileSize(bytes);
        file->setOwner(owner);
    }
    static KXReportSession& session() { return KXReportSession::sharedSession(); }
    // The rows of the folder's block by key, from a fresh computation with the switches.
    QVariantList rows(const QString& key, bool showResiduals = false, bool includeOriginal = false)
    {
        // The switches are set before the reset, and both stay set after the call. Cached values
        // are not kept apart by switch, so without the reset a block computed under other settings
        // would come back.
        session().setShowResiduals(showResiduals);
        session().setIncludeOriginalVersion(includeOriginal);
        session().reset();
        return day->valueForKey(key).toMap().value(QStringLiteral("stat")).toList();
    }
    static QStringList names(const QVariantList& rows)
    {
        QStringList list;
        for (const QVariant& row : rows)
            list.append(row.toMap().value(QStringLiteral("name")).toString());
        return list;
    }
    // Gives the first row of that name, or an empty map, so a missing row shows up as a failed
    // comparison of its values.
    static QVariantMap row(const QVariantList& rows, const QString& name)
    {
        for (const QVariant& row : rows)
            if (row.toMap().value(QStringLiteral("name")) == name)
                return row.toMap();
        return {};
    }

    KXLibraryFixture library;
    KXFolderRef day;
    QList<KXVideoClipRef> clips;
    KXSidecarRef companion;
    KXResidualRef document;
};

TEST_F(KXFolderAttributesTest, GeneralStatisticsCountEveryOwnerWithTheCompanionInItsClip)
{
    const QVariantList general = rows(kStatistics);
    EXPECT_EQ(names(general), QStringList({statisticsResidualsName, statisticsClipsName, statisticsSidecarsName,
                                           statisticsDocumentsName, statisticsFlagClipsName}));
    const QVariantMap all = row(general, statisticsResidualsName);
    // The count of this row is a double while the clips' row below holds a 64-bit integer; the
    // test fixes both types.
    EXPECT_EQ(all.value(QStringLiteral("count")).typeId(), QMetaType::Double);
    EXPECT_EQ(all.value(QStringLiteral("count")).toDouble(), 16.0);
    // 10,000 for clip 0, 1,000 × i for the others (clip 6 by its first file), 200 and 40.
    EXPECT_EQ(all.value(QStringLiteral("sizeInBytes")).toULongLong(), 10000u + 45000u + 200u + 40u);
    // Nine clips of 4 seconds and one of 2; sidecars and documents add nothing.
    EXPECT_DOUBLE_EQ(all.value(QStringLiteral("durationInSec")).toDouble(), 9 * 4.0 + 2.0);
    const QVariantMap clipsRow = row(general, statisticsClipsName);
    EXPECT_EQ(clipsRow.value(QStringLiteral("count")).toLongLong(), 10);
    EXPECT_EQ(clipsRow.value(QStringLiteral("count")).typeId(), QMetaType::LongLong);
    // Shares are fractions, not hundredths: 10 clips of 16 owners give 0.625, and the 2 flagged
    // ones below give 0.125.
    EXPECT_DOUBLE_EQ(clipsRow.value(QStringLiteral("percentage")).toDouble(), 0.625);
    EXPECT_EQ(row(general, statisticsSidecarsName).value(QStringLiteral("count")).toLongLong(), 2);
    EXPECT_EQ(row(general, statisticsSidecarsName).value(QStringLiteral("sizeInBytes")).toULongLong(), 200u);
    EXPECT_EQ(row(general, statisticsDocumentsName).value(QStringLiteral("count")).toLongLong(), 4);
    EXPECT_DOUBLE_EQ(row(general, statisticsFlagClipsName).value(QStringLiteral("percentage")).toDouble(), 0.125);
    // The general statistics count sidecars and documents under either setting, so the residuals
    // switch must not change them.
    EXPECT_EQ(rows(kStatistics, true), general);

    // Starts as true so that the first call has to write false. The flag tells whether the owner
    // is a companion sidecar, whose report size is 0 because its clip already includes it.
    bool flag = true;
    EXPECT_EQ(KXResourceOwnerAttributes::reportFileSize(*clips.first(), &flag), 10000u);
    EXPECT_FALSE(flag);
    EXPECT_EQ(KXResourceOwnerAttributes::reportFileSize(*companion, &flag), 0u);
    EXPECT_TRUE(flag);
    EXPECT_EQ(KXResourceOwnerAttributes::reportFileSize(*document, &flag), 10u);
    EXPECT_FALSE(flag);
    // By key: the owner's own file size counts a companion's file, its report size does not.
    EXPECT_EQ(companion->valueForKey(QStringLiteral("fileSize")).toULongLong(), 1000u);
    EXPECT_EQ(companion->valueForKey(kFileSize).toULongLong(), 0u);
    EXPECT_TRUE(companion->valueForKey(QStringLiteral("isSidecarCompanion")).toBool());
    EXPECT_FALSE(clips.first()->valueForKey(QStringLiteral("isSidecarCompanion")).toBool());
    EXPECT_EQ(clips.first()->valueForKey(QStringLiteral("fileSize")).toULongLong(), 10000u);
    // Megabytes are decimal here: 10,000 / 1,000,000 = 0.01.
    EXPECT_DOUBLE_EQ(clips.first()->valueForKey(QStringLiteral("fileSizeInMB")).toDouble(), 0.01);
    // Asked of the file instead of the clip, the sum is the same: its own 9,000 bytes and the
    // companion's 1,000.
    EXPECT_EQ(clips.first()->resources().first()->valueForKey(QStringLiteral("companionsIncludedFileSize")).toULongLong(),
              10000u);
}

TEST_F(KXFolderAttributesTest, GroupedBlocksListTheirRowsInOrderAndDivideByTheListedOwners)
{
    const QVariantList backups = rows(kBackupStats);
    // Backups run downwards from "3+". The rows "2" and "1" are listed although no clip falls into
    // them, since 1 + 9 already makes the ten clips.
    EXPECT_EQ(names(backups), QStringList({"3+", "2", "1", "0"}));
    EXPECT_EQ(row(backups, "3+").value(QStringLiteral("count")).toLongLong(), 1);
    EXPECT_EQ(row(backups, "0").value(QStringLiteral("count")).toLongLong(), 9);
    // Without residuals the divisor is the 10 listed clips, not the 16 owners of the general
    // statistics.
    EXPECT_DOUBLE_EQ(row(backups, "0").value(QStringLiteral("percentage")).toDouble(), 0.9);

    const QVariantList ratings = rows(kRatingStats);
    EXPECT_EQ(names(ratings), QStringList({"5", "4", "3", "2", "1", "0"}));
    EXPECT_EQ(row(ratings, "5").value(kRatingIcon).toString(), QStringLiteral("&#9733;").repeated(5));

    const QVariantList labels = rows(kLabelStats);
    // Unlike backups, labels have rows only for the values that occur, in ascending order.
    EXPECT_EQ(names(labels), QStringList({"0", "2", "7"}));
    EXPECT_EQ(row(labels, "2").value(kLabelIconURL).toString(), QStringLiteral("img/label2.png"));
    EXPECT_EQ(row(labels, "2").value(QStringLiteral("count")).toLongLong(), 2);
    EXPECT_TRUE(row(labels, "2").value(QStringLiteral("labelColor")).toString().startsWith(QLatin1Char('#')));
    EXPECT_EQ(row(labels, "0").value(QStringLiteral("labelColor")).toString(), QStringLiteral("#ffffff"));

    // With residuals every listed owner counts and the shares divide by all 16.
    const QVariantList withResiduals = rows(kLabelStats, true);
    // The seven unlabelled clips, two sidecars and four documents make 13; the companion stays out
    // here as well.
    EXPECT_EQ(row(withResiduals, "0").value(QStringLiteral("count")).toLongLong(), 13);
    EXPECT_DOUBLE_EQ(row(withResiduals, "0").value(QStringLiteral("percentage")).toDouble(), 13.0 / 16.0);
    const QVariantList formats = rows(kFormatStats, true);
    // By the alphabet "N/A" would come before "ProRes"; names holding "N/A" are moved to the end.
    EXPECT_EQ(names(formats).last(), QStringLiteral("N/A (Sidecars & Documents)"));
    EXPECT_EQ(names(formats).first(), QStringLiteral("ProRes"));
}

TEST_F(KXFolderAttributesTest, VersionsSummaryCountsVersionsAndEachOwnerOnce)
{
    const QVariantMap summary = rows(kVersionsSummary).first().toMap();
    // Eleven versions, but clip 5 with its two versions adds its 5,000 bytes once, so the size
    // below stays 55,000.
    EXPECT_EQ(summary.value(QStringLiteral("count")).toLongLong(), 11);
    EXPECT_EQ(summary.value(QStringLiteral("sizeInBytes")).toULongLong(), 10000u + 45000u);
    EXPECT_EQ(rows(kVersionsSummary, false, true).first().toMap().value(QStringLiteral("count")).toLongLong(), 13);
    // The call before left includeOriginalVersion on, so the two camera-roll versions are in this
    // list as well.
    EXPECT_EQ(KXFolderAttributes::versionsDependingOnShowingResiduals(*day).size(), 13);

    // Within a run a second request computes nothing again.
    session().setIncludeOriginalVersion(false);
    // The switch is off again but no reset followed, so 13 can only come from the cache; a fresh
    // computation would give 11.
    const QVariantMap cached = day->valueForKey(kVersionsSummary).toMap();
    EXPECT_EQ(cached.value(QStringLiteral("stat")).toList().first().toMap().value(QStringLiteral("count")).toLongLong(), 13);
}

TEST_F(KXFolderAttributesTest, SizesAndDurationsOfTheRowsAreTheLibraryFilesSums)
{
    // The SQL below reads the database file, so whatever SetUp inserted has to be written first.
    ASSERT_TRUE(library.context->save());
    // Per owner its largest file (an owner's files are of one size here); clips also their
    // companion sidecars' files; durations with a frame rate of 0 counted as 24.
    const QString owners = QStringLiteral(
        "WITH owner AS (SELECT o.Z_PK pk, e.Z_NAME entity, o.ZCOMPANIONSIDECAR companion, u.ZFLAG flag, "
        "  CASE WHEN e.Z_NAME = 'VideoClip' THEN o.ZDURATION * 1.0 / (CASE WHEN o.ZFPS = 0 THEN 24 ELSE o.ZFPS END) "
        "  ELSE 0 END seconds, "
        "  (SELECT MAX(f.ZFILESIZE) FROM ZFILERESOURCE f WHERE f.ZOWNER = o.Z_PK) "
        "  + CASE WHEN e.Z_NAME = 'VideoClip' THEN (SELECT IFNULL(SUM(f.ZFILESIZE), 0) FROM ZFILERESOURCE f "
        "    JOIN ZRESOURCEOWNER s ON f.ZOWNER = s.Z_PK WHERE s.ZCOMPANIONSIDECAR = 1 AND s.Z_PK IN "
        "    (SELECT j.Z_SOURCE FROM Z_45VIDEOCLIPS j WHERE j.Z_DEST = o.Z_PK "
        "     UNION SELECT j.Z_DEST FROM Z_45VIDEOCLIPS j WHERE j.Z_SOURCE = o.Z_PK)) ELSE 0 END bytes "
        "  FROM ZRESOURCEOWNER o JOIN Z_PRIMARYKEY e ON e.Z_ENT = o.Z_ENT LEFT JOIN ZUSERINFO u ON u.Z_PK = o.ZUSERINFO) ");
    // Returns count, bytes and seconds, split at the "|" that sqlite3 puts between columns. IFNULL
    // turns the sum over no rows into 0. A failed query normally yields one field instead of
    // three, which the callers assert.
    const auto sums = [&](const QString& where) {
        const QStringList result = kxReportSqlite(
            library.dataBasePath,
            owners + QStringLiteral("SELECT COUNT(*), IFNULL(SUM(bytes), 0), IFNULL(SUM(seconds), 0) FROM owner WHERE ") +
                where);
        return result.isEmpty() ? QStringList() : result.first().split(QLatin1Char('|'));
    };
    struct Case
    {
        QString row;
        QString where;
    };
    // Each row of the statistics with the owners it covers. The first condition leaves companions
    // out because their bytes are already in the sums of their clips. An owner without user info
    // has a null flag and so does not match "flag = 1".
    const Case cases[] = {
        {statisticsResidualsName, QStringLiteral("NOT (entity = 'Sidecar' AND companion = 1)")},
        {statisticsClipsName, QStringLiteral("entity = 'VideoClip'")},
        {statisticsSidecarsName, QStringLiteral("entity = 'Sidecar' AND companion = 0")},
        {statisticsDocumentsName, QStringLiteral("entity = 'Residual'")},
        {statisticsFlagClipsName, QStringLiteral("flag = 1")},
    };
    const QVariantList general = rows(kStatistics);
    for (const Case& c : cases) {
        const QStringList sum = sums(c.where);
        ASSERT_EQ(sum.size(), 3) << c.row.toStdString() << " " << sum.join(' ').toStdString();
        const QVariantMap figures = row(general, c.row);
        EXPECT_EQ(figures.value(QStringLiteral("count")).toLongLong(), sum[0].toLongLong()) << c.row.toStdString();
        EXPECT_EQ(figures.value(QStringLiteral("sizeInBytes")).toULongLong(), sum[1].toULongLong()) << c.row.toStdString();
        // Compares the displayed text with the formatted SQL sum, so the text and the byte count
        // of a row cannot drift apart.
        EXPECT_EQ(figures.value(QStringLiteral("size")).toString(),
                  KUStringFileSize::humanReadableFileSizeStringFromByteCount(sum[1].toULongLong()))
            << c.row.toStdString();
        // Documents and sidecars have no duration of their own.
        if (c.row != statisticsDocumentsName && c.row != statisticsSidecarsName) {
            EXPECT_DOUBLE_EQ(figures.value(QStringLiteral("durationInSec")).toDouble(), sum[2].toDouble())
                << c.row.toStdString();
            EXPECT_EQ(figures.value(QStringLiteral("duration")).toString(),
                      KUStringDuration::humanReadableStringForDuration(float(sum[2].toDouble())))
                << c.row.toStdString();
        }
    }
    // The versions summary: the listed clips (no camera-roll versions) each once.
    const QStringList listed = sums(QStringLiteral(
        "entity = 'VideoClip' AND pk IN (SELECT v.ZOWNER FROM ZVERSION v JOIN ZMEDIABININFO b ON b.Z_PK = v.ZMEDIABIN "
        "JOIN ZFOLDER f ON f.ZMEDIABININFO = b.Z_PK OR b.ZFOLDER = f.Z_PK WHERE f.ZFOLDERTYPE <> 20012)"));
    // The IN condition takes clip 5 once despite its two versions. Clips 1 and 2 are still listed,
    // through their versions in the bin, although they also have one in the camera roll. The join
    // accepts the link between folder and bin info from either side.
    ASSERT_EQ(listed.size(), 3) << listed.join(' ').toStdString();
    const QVariantMap summary = rows(kVersionsSummary).first().toMap();
    EXPECT_EQ(summary.value(QStringLiteral("sizeInBytes")).toULongLong(), listed[1].toULongLong());
    EXPECT_DOUBLE_EQ(summary.value(QStringLiteral("durationInSec")).toDouble(), listed[2].toDouble());
}

TEST_F(KXFolderAttributesTest, PathListsAndFileInfosFollowTheFilesInTheirOrder)
{
    const QString mount = QDir(library.folder).filePath(QStringLiteral("A001"));
    // A real folder, since missing and playable files are told apart by whether they exist on
    // disk.
    ASSERT_TRUE(QDir().mkpath(mount));
    const auto volume = library.insert<KXVolume>(QStringLiteral("Volume"));
    volume->setMountPath(mount);
    volume->setLabel(QStringLiteral("A001"));
    volume->setDiskUuid(QStringLiteral("6F1C"));
    const auto clip = library.insert<KXVideoClip>(QStringLiteral("VideoClip"));
    const QDateTime start(QDate(2026, 1, 1), QTime(9, 0), QTimeZone::utc());
    // Made in reverse: the order is the files' creation order, not the insert order.
    for (int i = 2; i >= 0; --i) {
        const auto file = library.insert<KXVideoResource>(QStringLiteral("VideoResource"));
        file->setResourceType(1);
        file->setRelativePath(QStringLiteral("C%1.mov").arg(i));
        // C0, C1 and C2 are one second apart, so sorting by this date turns the reversed insertion
        // round.
        file->setCreationDate(start.addSecs(i));
        file->setVolume(volume);
        file->setOwner(clip);
        // The first file is missing.
        if (i > 0)
            ASSERT_TRUE(QFile(QDir(mount).filePath(file->relativePath())).open(QIODevice::WriteOnly));
    }
    const QString path0 = QDir(mount).filePath(QStringLiteral("C0.mov"));
    const QString path1 = QDir(mount).filePath(QStringLiteral("C1.mov"));
    const QString path2 = QDir(mount).filePath(QStringLiteral("C2.mov"));
    // C0 is the one file not created on disk. It appears here and in the full list, and drops out
    // of the playable one.
    EXPECT_EQ(clip->valueForKey(kMissingResourcesReportSummary).toString(), path0);
    EXPECT_EQ(clip->valueForKey(kResourcesReportSummary).toString(), QStringList({path0, path1, path2}).join('\n'));
    EXPECT_EQ(clip->valueForKey(kPlayableResourcesReportSummary).toString(), path1 + QLatin1Char('\n') + path2);
    const auto bare = library.insert<KXVideoClip>(QStringLiteral("VideoClip"));
    // Qt treats a null and an empty string as equal, so this accepts either for a clip without
    // files.
    EXPECT_EQ(bare->valueForKey(kResourcesReportSummary).toString(), QString());

    const QVariantList entries = clip->valueForKey(kFileResourceInfos).toMap().value(QStringLiteral("fileResource")).toList();
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(entries.first().toMap(), QVariantMap({{QStringLiteral("absolutePath"), path0},
                                                    {QStringLiteral("volumeLabel"), QStringLiteral("A001")},
                                                    {QStringLiteral("diskUUID"), QStringLiteral("6F1C")}}));
    // A missing value ends the entry: a volume without label gives the path alone.
    volume->setLabel(QString());
    // The disk identifier is still set, yet it is gone too because it comes after the label. The
    // new result appears without a reset, so this block does not come from the session's cache.
    EXPECT_EQ(clip->valueForKey(kFileResourceInfos).toMap().value(QStringLiteral("fileResource")).toList().first().toMap(),
              QVariantMap({{QStringLiteral("absolutePath"), path0}}));
}

TEST_F(KXFolderAttributesTest, HeaderValuesNameTheProjectAndTheListedOwnersFirstAndLastDates)
{
    const QDateTime early(QDate(2026, 3, 2), QTime(8, 30), QTimeZone::utc());
    // Puts the clips one minute apart from 8:30 to 8:39, which makes the end date nine minutes
    // after the start.
    for (int i = 0; i < clips.size(); ++i)
        clips[i]->setCreationDate(early.addSecs(60 * i));
    // Not listed: the documents and the originals' camera roll do not move the dates.
    document->setCreationDate(early.addDays(-1));
    // Empties the cache so that the dates below are computed from the creation dates just set.
    session().reset();
    EXPECT_EQ(day->valueForKey(kProjectTitle).toString(), QStringLiteral("P"));
    EXPECT_EQ(day->valueForKey(kProjectUID).toString(), day->projectFolder()->uid());
    // The report type is not set in this test, so the name is the plain "Report" without a kind.
    EXPECT_EQ(day->valueForKey(kReportName).toString(), QStringLiteral("Report"));
    EXPECT_EQ(day->valueForKey(kStartDate).toDateTime(), early);
    EXPECT_EQ(day->valueForKey(kEndDate).toDateTime(), early.addSecs(60 * 9));
    EXPECT_EQ(day->valueForKey(kStartDateString).toString(), KUDateExtensions::reportConformString(early));
    EXPECT_TRUE(day->valueForKey(kProductName).toString().startsWith(QStringLiteral("Korvane ")));
    // Outside a run the folder is not the report object: no logos.
    EXPECT_TRUE(kpIsNullOrMissing(day->valueForKey(kFolderLogoURL)));
    EXPECT_TRUE(KXFolderAttributes::additionalAttributes(*day).isEmpty());
    EXPECT_EQ(KXFolderAttributes::folderTypeString(*day), QStringLiteral("Folder"));
    EXPECT_EQ(KXFolderAttributes::folderTypeString(*day->projectFolder()), QStringLiteral("Project"));

    // A clip whose only version lies in a camera roll is listed with includeOriginalVersion only.
    const KXFolderRef roll =
        XMManagedObjectContext::insertNewCameraRollWithParent(library.context.get(), day, QStringLiteral("Roll 2"));
    const auto original = library.insert<KXVideoClip>(QStringLiteral("VideoClip"));
    // One hour before the earliest listed clip, so the start date shows whether this original is
    // counted.
    original->setCreationDate(early.addSecs(-3600));
    resource(original, 500);
    XMManagedObjectContext::insertNewVersionWithResourceOwner(library.context.get(), original, roll->mediaBinInfo());
    // The four rows stay whatever the clips are. The call also turns the originals off and resets
    // the session, so the start date read next is computed afresh under that setting.
    EXPECT_EQ(rows(kBackupStats).size(), 4);
    EXPECT_EQ(day->valueForKey(kStartDate).toDateTime(), early);
    EXPECT_EQ(row(rows(kBackupStats), "0").value(QStringLiteral("count")).toLongLong(), 9);
    // The new original has one file and therefore no backup, which raises row "0" from 9 to 10.
    EXPECT_EQ(row(rows(kBackupStats, false, true), "0").value(QStringLiteral("count")).toLongLong(), 10);
    // Relies on the line before, which left includeOriginalVersion on: the start moves to 7:30.
    EXPECT_EQ(day->valueForKey(kStartDate).toDateTime(), early.addSecs(-3600));

    // A folder without owners has no dates and no statistics.
    const KXFolderRef empty =
        XMManagedObjectContext::insertNewMediaBinWithParent(library.context.get(), day, QStringLiteral("Empty"));
    EXPECT_TRUE(kpIsNullOrMissing(empty->valueForKey(kStartDate)));
    // Without owners the whole block is an empty map, not a block with rows of zero.
    EXPECT_TRUE(empty->valueForKey(kStatistics).toMap().isEmpty());
    EXPECT_TRUE(empty->valueForKey(kRatingStats).toMap().isEmpty());
}

TEST_F(KXFolderAttributesTest, PlayStatusIconIsTheApplicationsImageTintedDarkGrey)
{
    // The application answers the name; here a key of the test for documents.
    KPKeyExtensions::registerKey(QStringLiteral("KXResidual"), QStringLiteral("playStatusIconName"),
                                 [](const KPObject&) { return QVariant(QStringLiteral("kxtest_playable")); });
    // Clips do not answer the icon name here and give a null value, while the document below has a
    // name without an image and gives an empty text.
    EXPECT_TRUE(kpIsNullOrMissing(clips.first()->valueForKey(kPlayStatusIconPath)));
    // No such image yet: an empty path.
    EXPECT_EQ(document->valueForKey(kPlayStatusIconPath), QVariant(QStringLiteral("")));

    const QString resources = QDir(library.folder).filePath(QStringLiteral("resources"));
    // Images are looked up in a folder named after the main bundle, below the resource path that
    // is set further down.
    const QString images = QDir(resources).filePath(KPBundle::mainBundle().name());
    ASSERT_TRUE(QDir().mkpath(images));
    QImage badge(32, 32, QImage::Format_ARGB32);
    badge.fill(Qt::transparent);
    // Paints a green square of 16 × 16 pixels, from 8 to 23 in both directions, and leaves a
    // transparent border, so shape and colour can be checked apart.
    for (int y = 8; y < 24; ++y)
        for (int x = 8; x < 24; ++x)
            badge.setPixelColor(x, y, Qt::green);
    ASSERT_TRUE(badge.save(QDir(images).filePath(QStringLiteral("kxtest_playable.png"))));
    const QByteArray previous = qgetenv("KORVANE_RESOURCE_PATH");
    qputenv("KORVANE_RESOURCE_PATH", resources.toUtf8());
    // The export type decides the form of the path: PDF gives the absolute one, kept in a variable
    // for the checks below, and HTML the one relative to the report folder.
    KXReportSession::sharedSession().setReportExportType(KXReportExportTypePDF);
    const QString path = document->valueForKey(kPlayStatusIconPath).toString();
    KXReportSession::sharedSession().setReportExportType(KXReportExportTypeHTML);
    EXPECT_EQ(document->valueForKey(kPlayStatusIconPath).toString(), QStringLiteral("img/kxtest_playable.png"));
    KXReportSession::sharedSession().setReportExportType(KXReportExportType::None);
    qputenv("KORVANE_RESOURCE_PATH", previous);

    EXPECT_EQ(path, KXReportHelper::temporaryReportDirectory() + QStringLiteral("/img/kxtest_playable.png"));
    const QImage written(path);
    // The 32 × 32 badge is written at half its side length.
    ASSERT_EQ(written.size(), QSize(16, 16));
    // Its shape kept, in dark grey.
    EXPECT_EQ(written.pixelColor(0, 0).alpha(), 0);
    // At half size this pixel stems from around 16, 16 of the badge, inside the green square, so
    // it must have turned grey; the corner checked before comes from the transparent border.
    EXPECT_EQ(written.pixelColor(8, 8).rgba(), QColor(85, 85, 85).rgba());
    // The test made no private folder for a run, so this deletes the fixed report folder with the
    // image written above.
    KXReportSession::sharedSession().removeTemporaryData();
}

} // namespace
