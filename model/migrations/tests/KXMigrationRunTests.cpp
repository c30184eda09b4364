// One run from the oldest repaired version to the shipped model through every fixture step.
#include "model/migrations/tests/KXMigrationTestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <algorithm>
#include <gtest/gtest.h>

TEST(KXMigrationRun, FromVersion52ToTheShippedModelEveryPostMigrationRunsOnceAndTheFileIsSound)
{
    KXMigrationLibrary library({52, 53, 57, 68, 69, 84, 85, 86, 87, 88, 89});
    library.writeStore(52, [](KDManagedObjectContext& context) {
        for (int i = 0; i < 3; ++i) {
            const auto clip = kxMigrationInsert(context, QStringLiteral("VideoClip"),
                                                {{QStringLiteral("name"), QStringLiteral("A001C00%1").arg(i)}, {QStringLiteral("rating"), 7}});
            if (i < 2)
                kxMigrationInsert(context, QStringLiteral("VideoVersion"), {{QStringLiteral("rating"), -2}})
                    ->setObjectForKey(clip, QStringLiteral("videoClip"));
        }
        const auto key = kxMigrationInsert(context, QStringLiteral("SearchablePropertyKey"), {{QStringLiteral("name"), QStringLiteral("Scene")}});
        key->setObjectForKey(kxMigrationInsert(context, QStringLiteral("SearchablePropertyTemplate")), QStringLiteral("template"));
        kxMigrationInsert(context, QStringLiteral("SearchablePropertyKey"), {{QStringLiteral("name"), QStringLiteral("Orphan")}});
    });
    QStringList executed;
    ASSERT_TRUE(library.migrate(&executed));
    EXPECT_EQ(executed.join(QLatin1Char(' ')),
              QStringLiteral("KDAddMantadoryPropertiesPostMigration KDAddRegisteredTodaySmartFolderPostMigration "
                             "KDJobAndTaskRefactoringPostMigration KDProductionInfoPostMigration "
                             "KDMigrateDestinationPathsToWildcardsPostMigration KDAddProcessingInfoPostMigration "
                             "KDVolumeIdentifierOfFileSharesPostMigration KDExplicitHeaderInfoPropertiesPostMigration"));
    {
        const auto store = library.open(89);
        KDManagedObjectContext& context = *store->context;
        // The clip without a version went in the step from 57; the others keep theirs, with the
        // identities of 69 and the processing infos of 86.
        const QList<KPManagedObjectRef> clips = kxMigrationObjects(context, QStringLiteral("VideoClip"));
        ASSERT_EQ(clips.size(), 2);
        for (const KPManagedObjectRef& clip : clips) {
            EXPECT_EQ(clip->objectsForKey(QStringLiteral("versions")).size(), 1);
            EXPECT_EQ(clip->valueForKey(QStringLiteral("uid")).toString().size(), 36);
            EXPECT_TRUE(clip->objectForKey(QStringLiteral("processingInfo")));
        }
        EXPECT_EQ(kxMigrationObjects(context, QStringLiteral("SearchablePropertyKey")).size(), 1);
    }
    QProcess sqlite;
    sqlite.start(QStringLiteral("sqlite3"), {library.db, QStringLiteral("PRAGMA integrity_check;")});
    ASSERT_TRUE(sqlite.waitForFinished(60000));
    EXPECT_EQ(QString::fromUtf8(sqlite.readAllStandardOutput()).trimmed(), QStringLiteral("ok"))
        << sqlite.readAllStandardError().constData();
}

namespace {
bool kxMigrationIntegrityOK(const QString& db)
{
    QProcess sqlite;
    sqlite.start(QStringLiteral("sqlite3"), {db, QStringLiteral("PRAGMA integrity_check;")});
    return sqlite.waitForFinished(60000) &&
           QString::fromUtf8(sqlite.readAllStandardOutput()).trimmed() == QLatin1String("ok");
}
} // namespace

// Model 89 adds only the optional "lookupTablesArchive" of CDL grades, by the inferred mapping;
// the step of 88 runs again on the 88 library and leaves its explicit values as they were,
// even for objects whose header infos are gone.
TEST(KXMigrationRun, A88LibraryOpensUnder89WithItsValues)
{
    KXMigrationLibrary library({88, 89});
    library.writeStore(88, [](KDManagedObjectContext& context) {
        for (double slope : {1.25, 0.5})
            kxMigrationInsert(context, QStringLiteral("CDLGrade"),
                              {{QStringLiteral("slopeR"), slope}, {QStringLiteral("saturation"), 0.75}});
        const auto clip = kxMigrationInsert(context, QStringLiteral("VideoClip"),
                                            {{QStringLiteral("name"), QStringLiteral("raw")},
                                             {QStringLiteral("rawPixelWidth"), 4096},
                                             {QStringLiteral("rawPixelHeight"), 2160},
                                             {QStringLiteral("rawCropOriginX"), 16},
                                             {QStringLiteral("rawCropOriginY"), 8},
                                             {QStringLiteral("keyFrameInterval"), 12}});
        const auto metadata = kxMigrationInsert(context, QStringLiteral("Metadata"), {{QStringLiteral("headerType"), 5}});
        clip->setObjectForKey(metadata, QStringLiteral("metadata"));
        const auto sidecar =
            kxMigrationInsert(context, QStringLiteral("Sidecar"),
                              {{QStringLiteral("companionSidecar"), true}, {QStringLiteral("referenceMultipleClips"), false}});
        sidecar->setObjectForKey(kxMigrationInsert(context, QStringLiteral("Metadata"), {{QStringLiteral("headerType"), 9}}),
                                 QStringLiteral("metadata"));
    });
    QStringList executed;
    ASSERT_TRUE(library.migrate(&executed));
    EXPECT_EQ(executed, QStringList{QStringLiteral("KDExplicitHeaderInfoPropertiesPostMigration")});
    EXPECT_FALSE(QFileInfo::exists(QDir(library.models).filePath(QStringLiteral("88-89.cdm"))));
    {
        const auto store = library.open(89);
        ASSERT_TRUE(store->context);
        KDManagedObjectContext& context = *store->context;
        QStringList grades;
        for (const KPManagedObjectRef& grade : kxMigrationObjects(context, QStringLiteral("CDLGrade"))) {
            EXPECT_FALSE(grade->valueForKey(QStringLiteral("lookupTablesArchive")).isValid() &&
                         !grade->valueForKey(QStringLiteral("lookupTablesArchive")).isNull());
            grades.append(QStringLiteral("%1/%2")
                              .arg(grade->valueForKey(QStringLiteral("slopeR")).toDouble())
                              .arg(grade->valueForKey(QStringLiteral("saturation")).toDouble()));
        }
        grades.sort();
        EXPECT_EQ(grades, (QStringList{QStringLiteral("0.5/0.75"), QStringLiteral("1.25/0.75")}));
        const QList<KPManagedObjectRef> clips = kxMigrationObjects(context, QStringLiteral("VideoClip"));
        ASSERT_EQ(clips.size(), 1);
        const QList<std::pair<const char*, int>> geometry = {{"rawPixelWidth", 4096},
                                                             {"rawPixelHeight", 2160},
                                                             {"rawCropOriginX", 16},
                                                             {"rawCropOriginY", 8},
                                                             {"keyFrameInterval", 12}};
        for (const auto& [key, value] : geometry)
            EXPECT_EQ(clips[0]->valueForKey(QLatin1String(key)), QVariant(qlonglong(value))) << key;
        const QList<KPManagedObjectRef> sidecars = kxMigrationObjects(context, QStringLiteral("Sidecar"));
        ASSERT_EQ(sidecars.size(), 1);
        EXPECT_EQ(sidecars[0]->valueForKey(QStringLiteral("companionSidecar")), QVariant(true));
        EXPECT_EQ(sidecars[0]->valueForKey(QStringLiteral("referenceMultipleClips")), QVariant(false));
        QList<qlonglong> types;
        for (const KPManagedObjectRef& metadata : kxMigrationObjects(context, QStringLiteral("Metadata")))
            types.append(metadata->valueForKey(QStringLiteral("headerType")).toLongLong());
        std::sort(types.begin(), types.end());
        EXPECT_EQ(types, (QList<qlonglong>{5, 9}));
    }
    EXPECT_TRUE(kxMigrationIntegrityOK(library.db));
}
