#include "model/KXFolder.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXMediaBinInfo.h"
#include "model/KXResidual.h"
#include "model/KXSidecar.h"
#include "model/KXUserInfo.h"
#include "model/KXVersion.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoResource.h"
#include "model/tests/KXFixedFolders.h"
#include "model/tests/KXModelTestSupport.h"
#include "reports/KXReportPropertyKeys.h"
#include "reports/attributes/KXFolderAttributes.h"
#include "reports/session/KXReportSession.h"

#include <gtest/gtest.h>

namespace {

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
            clip->setDuration(i == 9 ? 48 : 100);
            clip->setFps(i == 9 ? 0.0 : 25.0);
            const auto info = library.insert<KXUserInfo>(QStringLiteral("UserInfo"));
            info->setFlag(i < 2);
            info->setLabel(i == 2 || i == 3 ? 2 : i == 4 ? 7 : 0);
            info->setRating(i % 6);
            clip->setUserInfo(info);
            for (int file = 0; file < (i == 6 ? 5 : 1); ++file)
                resource(clip, i == 0 ? 9000 : 1000 * i);
            XMManagedObjectContext::insertNewVersionWithResourceOwner(context, clip, bin->mediaBinInfo());
            if (i == 5)
                XMManagedObjectContext::insertNewVersionWithResourceOwner(context, clip, bin->mediaBinInfo());
            if (i == 1 || i == 2)
                XMManagedObjectContext::insertNewVersionWithResourceOwner(context, clip, roll->mediaBinInfo());
            clips.append(clip);
        }
        for (int i = 0; i < 3; ++i) {
            const auto sidecar = library.insert<KXSidecar>(QStringLiteral("Sidecar"));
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
    EXPECT_EQ(all.value(QStringLiteral("count")).typeId(), QMetaType::Double);
    EXPECT_EQ(all.value(QStringLiteral("count")).toDouble(), 16.0);
    // 10,000 for clip 0, 1,000 × i for the others (clip 6 by its first file), 200 and 40.
    EXPECT_EQ(all.value(QStringLiteral("sizeInBytes")).toULongLong(), 10000u + 45000u + 200u + 40u);
    EXPECT_DOUBLE_EQ(all.value(QStringLiteral("durationInSec")).toDouble(), 9 * 4.0 + 2.0);
    const QVariantMap clipsRow = row(general, statisticsClipsName);
    EXPECT_EQ(clipsRow.value(QStringLiteral("count")).toLongLong(), 10);
    EXPECT_EQ(clipsRow.value(QStringLiteral("count")).typeId(), QMetaType::LongLong);
    EXPECT_DOUBLE_EQ(clipsRow.value(QStringLiteral("percentage")).toDouble(), 0.625);
    EXPECT_EQ(row(general, statisticsSidecarsName).value(QStringLiteral("count")).toLongLong(), 2);
    EXPECT_EQ(row(general, statisticsSidecarsName).value(QStringLiteral("sizeInBytes")).toULongLong(), 200u);
    EXPECT_EQ(row(general, statisticsDocumentsName).value(QStringLiteral("count")).toLongLong(), 4);
    EXPECT_DOUBLE_EQ(row(general, statisticsFlagClipsName).value(QStringLiteral("percentage")).toDouble(), 0.125);
    EXPECT_EQ(rows(kStatistics, true), general);

    bool flag = true;
    EXPECT_EQ(KXResourceOwnerAttributes::reportFileSize(*clips.first(), &flag), 10000u);
    EXPECT_FALSE(flag);
    EXPECT_EQ(KXResourceOwnerAttributes::reportFileSize(*companion, &flag), 0u);
    EXPECT_TRUE(flag);
    EXPECT_EQ(KXResourceOwnerAttributes::reportFileSize(*document, &flag), 10u);
    EXPECT_FALSE(flag);
}

TEST_F(KXFolderAttributesTest, GroupedBlocksListTheirRowsInOrderAndDivideByTheListedOwners)
{
    const QVariantList backups = rows(kBackupStats);
    EXPECT_EQ(names(backups), QStringList({"3+", "2", "1", "0"}));
    EXPECT_EQ(row(backups, "3+").value(QStringLiteral("count")).toLongLong(), 1);
    EXPECT_EQ(row(backups, "0").value(QStringLiteral("count")).toLongLong(), 9);
    EXPECT_DOUBLE_EQ(row(backups, "0").value(QStringLiteral("percentage")).toDouble(), 0.9);

    const QVariantList ratings = rows(kRatingStats);
    EXPECT_EQ(names(ratings), QStringList({"5", "4", "3", "2", "1", "0"}));
    EXPECT_EQ(row(ratings, "5").value(kRatingIcon).toString(), QStringLiteral("&#9733;").repeated(5));

    const QVariantList labels = rows(kLabelStats);
    EXPECT_EQ(names(labels), QStringList({"0", "2", "7"}));
    EXPECT_EQ(row(labels, "2").value(kLabelIconURL).toString(), QStringLiteral("img/label2.png"));
    EXPECT_EQ(row(labels, "2").value(QStringLiteral("count")).toLongLong(), 2);
    EXPECT_TRUE(row(labels, "2").value(QStringLiteral("labelColor")).toString().startsWith(QLatin1Char('#')));
    EXPECT_EQ(row(labels, "0").value(QStringLiteral("labelColor")).toString(), QStringLiteral("#ffffff"));

    // With residuals every listed owner counts and the shares divide by all 16.
    const QVariantList withResiduals = rows(kLabelStats, true);
    EXPECT_EQ(row(withResiduals, "0").value(QStringLiteral("count")).toLongLong(), 13);
    EXPECT_DOUBLE_EQ(row(withResiduals, "0").value(QStringLiteral("percentage")).toDouble(), 13.0 / 16.0);
    const QVariantList formats = rows(kFormatStats, true);
    EXPECT_EQ(names(formats).last(), QStringLiteral("N/A (Sidecars & Documents)"));
    EXPECT_EQ(names(formats).first(), QStringLiteral("ProRes"));
}

TEST_F(KXFolderAttributesTest, VersionsSummaryCountsVersionsAndEachOwnerOnce)
{
    const QVariantMap summary = rows(kVersionsSummary).first().toMap();
    EXPECT_EQ(summary.value(QStringLiteral("count")).toLongLong(), 11);
    EXPECT_EQ(summary.value(QStringLiteral("sizeInBytes")).toULongLong(), 10000u + 45000u);
    EXPECT_EQ(rows(kVersionsSummary, false, true).first().toMap().value(QStringLiteral("count")).toLongLong(), 13);
    EXPECT_EQ(KXFolderAttributes::versionsDependingOnShowingResiduals(*day).size(), 13);

    // Within a run a second request computes nothing again.
    session().setIncludeOriginalVersion(false);
    const QVariantMap cached = day->valueForKey(kVersionsSummary).toMap();
    EXPECT_EQ(cached.value(QStringLiteral("stat")).toList().first().toMap().value(QStringLiteral("count")).toLongLong(), 13);
}

} // namespace
