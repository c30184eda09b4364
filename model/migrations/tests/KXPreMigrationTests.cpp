// The repairs of old stores before their migration step: each runs in the step that leaves its
// version, on the store of that version.
#include "model/migrations/KXPreMigrations.h"
#include "model/migrations/tests/KXMigrationTestSupport.h"
#include "model/tests/KXModelTestSupport.h"

#include <gtest/gtest.h>
#include <memory>

namespace {
// The values are sorted because the checks compare whole lists and should not depend on fetch
// order. Duplicates stay in, so the list also shows how many objects there are. A rating without a
// value would read as 0 here.
QList<qint64> kxPreMigrationRatings(KDManagedObjectContext& context, const QString& entity)
{
    QList<qint64> ratings;
    for (const KPManagedObjectRef& object : kxMigrationObjects(context, entity))
        ratings.append(object->valueForKey(QStringLiteral("rating")).toLongLong());
    std::sort(ratings.begin(), ratings.end());
    return ratings;
}

// Works like the rating helper, but for any text attribute. An object without a value for the key
// adds an empty string, which sorts to the front and makes the comparison fail rather than go
// unnoticed.
QStringList kxPreMigrationNames(KDManagedObjectContext& context, const QString& entity, const QString& key)
{
    QStringList names;
    for (const KPManagedObjectRef& object : kxMigrationObjects(context, entity))
        names.append(object->valueForKey(key).toString());
    names.sort();
    return names;
}
} // namespace

// Writes a store at 52, migrates it and reads it at 53. The expected numbers fit the absolute
// value modulo 5 for ratings out of range: 7 gives 2, -2 gives 2, 10 gives 0, -3 gives 3 and 6
// gives 1.
TEST(KXPreMigrations, RatingsOutsideZeroToFiveAreBroughtIntoRangeInTheStepFrom52)
{
    KXMigrationLibrary library({52, 53});
    library.writeStore(52, [](KDManagedObjectContext& context) {
        // 5 and 0 are the ends of the allowed range and must come through unchanged; a plain
        // modulo 5 would turn the 5 into 0.
        for (int rating : {7, -2, 5, 0})
            kxMigrationInsert(context, QStringLiteral("VideoVersion"), {{QStringLiteral("rating"), rating}});
        for (int rating : {10, -3, 6})
            kxMigrationInsert(context, QStringLiteral("VideoClip"), {{QStringLiteral("rating"), rating}});
    });
    // Started after the store is written and stopped before it is reopened, so the messages
    // checked below belong to the migration itself.
    auto log = std::make_shared<KXCollectingAppender>();
    log->start();
    ASSERT_TRUE(library.migrate());
    log->stop();
    const auto store = library.open(53);
    EXPECT_EQ(kxPreMigrationRatings(*store->context, QStringLiteral("VideoVersion")), (QList<qint64>{0, 2, 2, 5}));
    EXPECT_EQ(kxPreMigrationRatings(*store->context, QStringLiteral("VideoClip")), (QList<qint64>{0, 1, 3}));
    // The counts cover changed objects only: two of the four versions, since 5 and 0 were in
    // range, but all three clips.
    EXPECT_EQ(log->levelOfMessage(QStringLiteral("PreMigration: KXMandatoryRatingPreMigration changed rating of 2 versions")), 1);
    EXPECT_EQ(log->levelOfMessage(QStringLiteral("PreMigration: KXMandatoryRatingPreMigration changed rating of 3 clips")), 1);
}

// One complete chain of template, key and value has to survive, while one incomplete object of
// each entity has to go.
TEST(KXPreMigrations, IncompleteSearchablePropertyDefinitionsGoInTheStepFrom53)
{
    KXMigrationLibrary library({53, 57});
    library.writeStore(53, [](KDManagedObjectContext& context) {
        // Complete: a template with a key that has a value.
        const auto complete = kxMigrationInsert(context, QStringLiteral("SearchablePropertyTemplate"),
                                                {{QStringLiteral("entityClass"), QStringLiteral("complete")}});
        const auto key = kxMigrationInsert(context, QStringLiteral("SearchablePropertyKey"), {{QStringLiteral("name"), QStringLiteral("Scene")}});
        // The chain is linked from the child's side: the key points to its template, and the value
        // below points to its key.
        key->setObjectForKey(complete, QStringLiteral("template"));
        kxMigrationInsert(context, QStringLiteral("SearchablePropertyEnumValue"), {{QStringLiteral("value"), QStringLiteral("kept")}})
            ->setObjectForKey(key, QStringLiteral("key"));
        // Incomplete: a template without keys, a value without key, a key without template.
        kxMigrationInsert(context, QStringLiteral("SearchablePropertyTemplate"), {{QStringLiteral("entityClass"), QStringLiteral("empty")}});
        kxMigrationInsert(context, QStringLiteral("SearchablePropertyEnumValue"), {{QStringLiteral("value"), QStringLiteral("orphan")}});
        // This key has neither a template nor a value, so nothing links it to the complete chain.
        kxMigrationInsert(context, QStringLiteral("SearchablePropertyKey"), {{QStringLiteral("name"), QStringLiteral("Orphan")}});
    });
    auto log = std::make_shared<KXCollectingAppender>();
    log->start();
    ASSERT_TRUE(library.migrate());
    log->stop();
    const auto store = library.open(57);
    // Comparing the whole list checks both halves at once: the incomplete object is gone and the
    // complete one is still there.
    EXPECT_EQ(kxPreMigrationNames(*store->context, QStringLiteral("SearchablePropertyTemplate"), QStringLiteral("entityClass")),
              QStringList{QStringLiteral("complete")});
    EXPECT_EQ(kxPreMigrationNames(*store->context, QStringLiteral("SearchablePropertyKey"), QStringLiteral("name")),
              QStringList{QStringLiteral("Scene")});
    EXPECT_EQ(kxPreMigrationNames(*store->context, QStringLiteral("SearchablePropertyEnumValue"), QStringLiteral("value")),
              QStringList{QStringLiteral("kept")});
    // Each entity had exactly one incomplete object, hence the 1 in each message. The entity name
    // is streamed so that a failure tells which pass of the loop it came from.
    for (const char* entity : {"SearchablePropertyTemplate", "SearchablePropertyEnumValue", "SearchablePropertyKey"})
        EXPECT_EQ(log->levelOfMessage(QStringLiteral("Pre migration KDSearchablePropertyPreMigration deleted 1 objects of entity named %1")
                                          .arg(QLatin1String(entity))),
                  1)
            << entity;
}

TEST(KXPreMigrations, ClipsWithoutVideoVersionsGoInTheStepFrom57)
{
    KXMigrationLibrary library({57, 68});
    library.writeStore(57, [](KDManagedObjectContext& context) {
        const auto kept = kxMigrationInsert(context, QStringLiteral("VideoClip"), {{QStringLiteral("name"), QStringLiteral("A001C001")}});
        // The relationship is named videoClip in the store at 57 but is read as owner after the
        // migration, so the link has to be carried across the renaming.
        kxMigrationInsert(context, QStringLiteral("VideoVersion"))->setObjectForKey(kept, QStringLiteral("videoClip"));
        // No version points to this clip, which is the only difference that matters between it and
        // A001C001.
        kxMigrationInsert(context, QStringLiteral("VideoClip"), {{QStringLiteral("name"), QStringLiteral("A001C002")}});
    });
    ASSERT_TRUE(library.migrate());
    const auto store = library.open(68);
    EXPECT_EQ(kxPreMigrationNames(*store->context, QStringLiteral("VideoClip"), QStringLiteral("name")),
              QStringList{QStringLiteral("A001C001")});
    // The mapping carries each version over to its clip.
    for (const KPManagedObjectRef& version : kxMigrationObjects(*store->context, QStringLiteral("VideoVersion")))
        EXPECT_TRUE(version->objectForKey(QStringLiteral("owner")));
}
