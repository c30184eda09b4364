// One run from the oldest repaired version to the shipped model through every fixture step.
#include "model/migrations/tests/KXMigrationTestSupport.h"

#include <QProcess>
#include <gtest/gtest.h>

TEST(KXMigrationRun, FromVersion52ToTheShippedModelEveryPostMigrationRunsOnceAndTheFileIsSound)
{
    KXMigrationLibrary library({52, 53, 57, 68, 69, 84, 85, 86, 87, 88});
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
        const auto store = library.open(88);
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
