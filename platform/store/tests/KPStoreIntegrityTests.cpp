/*
 * Checks through gtest that what a save writes to a SQLite store matches what the context showed,
 * and that a save which cannot keep that promise fails with an error naming the object and key.
 * Each check builds a store on its own path, changes objects in one or two contexts that share a
 * coordinator, and saves. It then opens a second coordinator on the same path and fetches through
 * that, so the final assertions rest on the file and not on objects the first contexts still hold.
 */
#include "platform/core/KPFolders.h"
#include "platform/store/KPManagedObjectContext.h"
#include "platform/store/KPPersistentStore.h"

#include <QDateTime>
#include <QTimeZone>
#include <QUrl>
#include <QUuid>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <optional>

namespace {

// The delete rules differ on purpose: a deleted Project takes its clips with it (2) but only
// clears the reference in its notes (1). Clip.project is a to-one, kept as a foreign key, while
// Clip.tags and Tag.clips are both to-many and need join rows, so the model offers both kinds of
// stored reference.
const char* kIntegrityModel = R"({"entities": [
 {"name": "Item", "attributes": [
   {"name": "i16", "type": 100}, {"name": "i32", "type": 200}, {"name": "i64", "type": 300},
   {"name": "flag", "type": 800}, {"name": "real", "type": 500}, {"name": "date", "type": 900},
   {"name": "text", "type": 700}, {"name": "any", "type": 1800}]},
 {"name": "Project", "attributes": [{"name": "name", "type": 700}],
  "relationships": [{"name": "clips", "destination": "Clip", "inverse": "project", "toMany": true, "deleteRule": 2},
                    {"name": "notes", "destination": "Note", "inverse": "project", "toMany": true, "deleteRule": 1}]},
 {"name": "Clip", "attributes": [{"name": "name", "type": 700}],
  "relationships": [{"name": "project", "destination": "Project", "inverse": "clips"},
                    {"name": "tags", "destination": "Tag", "inverse": "clips", "toMany": true}]},
 {"name": "Note", "attributes": [{"name": "name", "type": 700}],
  "relationships": [{"name": "project", "destination": "Project", "inverse": "notes"}]},
 {"name": "Tag", "attributes": [{"name": "name", "type": 700}],
  "relationships": [{"name": "clips", "destination": "Clip", "inverse": "tags", "toMany": true}]}
]})";

// Holds one store path, one model and the coordinator that contexts use by default. Contexts taken
// from it without an argument see each other's saves through that shared coordinator.
struct KPIntegrityStore
{
    // The coordinator is opened in the body because open() reads both path and model, which must
    // be set first.
    KPIntegrityStore()
        : path(KPFolders::makeTemporaryFolder(QStringLiteral("integrity")) + QStringLiteral("/i.kxdb")),
          model(KPManagedObjectModel::modelWithJSON(kIntegrityModel))
    {
        coordinator = open();
    }
    // Every call builds another coordinator on the same path and leaves the member alone, which is
    // how a test gets a reader independent of the contexts that wrote.
    KPPersistentStoreCoordinatorRef open() const
    {
        auto c = std::make_shared<KPPersistentStoreCoordinator>(model);
        // EXPECT is used because gtest's ASSERT macros return without a value and cannot stand in
        // a function that returns one.
        EXPECT_TRUE(c->addPersistentStoreWithType(KPSQLiteStoreType, {}, path, {}));
        return c;
    }
    // A null argument means the shared coordinator; pass the result of open() to read through a
    // separate one.
    KPManagedObjectContextRef context(const KPPersistentStoreCoordinatorRef& on = {}) const
    {
        auto c = std::make_shared<KPManagedObjectContext>();
        c->setPersistentStoreCoordinator(on ? on : coordinator);
        return c;
    }
    QString path;
    KPManagedObjectModelRef model;
    KPPersistentStoreCoordinatorRef coordinator;
};

// Returns null both for no match and for several, so a test that asserts the result also asserts
// that exactly one row exists.
KPManagedObjectRef fetchOne(KPManagedObjectContext& c, const char* entity)
{
    const auto objects = c.executeFetchRequest(KPFetchRequest(QString::fromLatin1(entity)));
    return objects.size() == 1 ? objects.front() : nullptr;
}

// Every value given to an attribute either reaches the file as the context shows it (after a
// coercion at set time through the attribute's type) or the save fails naming object and key.
TEST(KPStoreIntegrity, ValuesSurviveASaveOrTheSaveFails)
{
    struct ValueCase
    {
        const char* key;
        QVariant given;
        std::optional<QVariant> shown; // empty: the save fails
    };
    const QDateTime when(QDate(2024, 3, 1), QTime(9, 30, 15, 250), QTimeZone::utc());
    // The cases sit on the edges of each type. 5000000000 is above the 32-bit limit of 2147483647
    // and must fail, while the limit itself is kept. The lowest int is written as -2147483647 - 1
    // because 2147483648 does not fit an int literal. Conversion must lose nothing: 2.0 becomes 2
    // but 1.9 is refused, and "12" becomes 12 but "12abc" is refused. QChar 0xD800 is half of a
    // surrogate pair, which has no valid UTF-8 form. A list holding an invalid QVariant fails as a
    // whole.
    const std::vector<ValueCase> cases = {
        {"i32", qlonglong(5000000000LL), {}},
        {"i32", qlonglong(2147483647), QVariant(2147483647)},
        {"i32", qlonglong(-2147483648LL), QVariant(int(-2147483647 - 1))},
        {"i16", 40000, {}},
        {"i16", -32768, QVariant(-32768)},
        {"i64", QVariant::fromValue(std::numeric_limits<quint64>::max()), {}},
        {"i64", QVariant::fromValue(quint64(12)), QVariant(qlonglong(12))},
        {"i64", QStringLiteral("12abc"), {}},
        {"i64", QStringLiteral("12"), QVariant(qlonglong(12))},
        {"i32", 1.9, {}},
        {"i32", 2.0, QVariant(2)},
        {"real", std::nan(""), {}},
        {"real", 1.5f, QVariant(1.5)},
        {"real", QStringLiteral("x"), {}},
        {"date", QDateTime(), {}},
        {"date", when, QVariant(when)},
        {"date", 5, {}},
        {"flag", 2, QVariant(true)},
        {"flag", 0, QVariant(false)},
        {"text", QString(QChar(0xD800)), {}},
        {"text", QString::fromUtf8("caf\u00e9 \U0001F600"), QVariant(QString::fromUtf8("caf\u00e9 \U0001F600"))},
        {"text", 42, QVariant(QStringLiteral("42"))},
        {"any", QUrl(QStringLiteral("file:///x")), {}},
        {"any", QUuid::createUuid(), {}},
        {"any", QVariantList{1, QVariant()}, {}},
        {"any", QVariantList{1, QStringLiteral("a")}, QVariant(QVariantList{1, QStringLiteral("a")})},
        {"any", QVariantMap{{QStringLiteral("k"), 2.5}}, QVariant(QVariantMap{{QStringLiteral("k"), 2.5}})},
    };
    for (const ValueCase& k : cases) {
        SCOPED_TRACE(std::string(k.key) + " = " + k.given.toString().toStdString() + " (" + k.given.typeName() + ")");
        // A new store for each case keeps Items from earlier cases out of the file, since fetchOne
        // accepts exactly one.
        KPIntegrityStore store;
        auto c = store.context();
        auto item = c->insertNewObjectForEntityForName(QStringLiteral("Item"));
        const QString key = QString::fromLatin1(k.key);
        // Setting a value that cannot be stored is not where the refusal is expected; it has to
        // come from the save below.
        item->setValueForKey(k.given, key);
        KPError error;
        const bool saved = c->save(&error);
        if (!k.shown) {
            EXPECT_FALSE(saved);
            EXPECT_EQ(error.code(), KPManagedObjectValidationError);
            EXPECT_EQ(error.userInfoValue(KPValidationKeyErrorKey).toString(), key);
            EXPECT_TRUE(error.userInfoValue(KPValidationObjectErrorKey).isValid());
            continue;
        }
        ASSERT_TRUE(saved) << error.localizedDescription().toStdString();
        const QVariant shown = item->valueForKey(key);
        // The type is compared apart from the value because QVariant equality converts between
        // numeric types: an int 12 equals a qlonglong 12, so the next check alone would miss a
        // wrong type.
        EXPECT_EQ(shown.metaType(), k.shown->metaType());
        EXPECT_EQ(shown, *k.shown);
        auto reader = store.context(store.open());
        auto stored = fetchOne(*reader, "Item");
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->valueForKey(key), shown);
    }
}

// A worker deletes a project while the main context holds an unsaved clip and note in it: the
// merge applies the project's delete rules to them (cascade, nullify) and the next save stores
// no reference to the deleted row.
TEST(KPStoreIntegrity, AMergeAppliesDeleteRulesToTheContextsOwnObjects)
{
    KPIntegrityStore store;
    auto main = store.context();
    auto project = main->insertNewObjectForEntityForName(QStringLiteral("Project"));
    ASSERT_TRUE(main->save());
    // The clip and note are created after the save, so the worker cannot see them and its own
    // delete cannot reach them. Only the merge can apply the rules here.
    auto clip = main->insertNewObjectForEntityForName(QStringLiteral("Clip"));
    clip->setObjectForKey(project, QStringLiteral("project"));
    auto note = main->insertNewObjectForEntityForName(QStringLiteral("Note"));
    note->setObjectForKey(project, QStringLiteral("project"));

    auto worker = store.context();
    // Declared before the observation whose callback writes to it, so it outlives that callback.
    // Staying empty would show that no notification came.
    std::optional<KPNotification> saved;
    KPNotificationObservation observation(KPManagedObjectContextDidSaveNotification, worker.get(),
                                          [&](const KPNotification& n) { saved = n; });
    worker->deleteObject(fetchOne(*worker, "Project"));
    ASSERT_TRUE(worker->save());
    ASSERT_TRUE(saved);
    main->mergeChangesFromContextDidSaveNotification(*saved);
    // Either state counts as deleted: still marked for deletion, or already detached from its
    // context.
    EXPECT_TRUE(clip->isDeleted() || !clip->managedObjectContext());
    EXPECT_FALSE(note->objectForKey(QStringLiteral("project")));
    KPError error;
    ASSERT_TRUE(main->save(&error)) << error.localizedDescription().toStdString();

    auto reader = store.context(store.open());
    EXPECT_TRUE(reader->executeFetchRequest(KPFetchRequest(QStringLiteral("Clip"))).isEmpty());
    auto storedNote = fetchOne(*reader, "Note");
    ASSERT_TRUE(storedNote);
    EXPECT_FALSE(storedNote->objectForKey(QStringLiteral("project")));
}

// Without the merge, a save (under property-object trump, as the data store's retry) that
// would store a foreign key or join row pointing at a row deleted meanwhile fails with a
// validation error naming object and key, and writes nothing.
TEST(KPStoreIntegrity, ASaveNeverWritesAReferenceToADeletedRow)
{
    KPIntegrityStore store;
    auto main = store.context();
    auto project = main->insertNewObjectForEntityForName(QStringLiteral("Project"));
    auto tag = main->insertNewObjectForEntityForName(QStringLiteral("Tag"));
    auto saved = main->insertNewObjectForEntityForName(QStringLiteral("Clip"));
    ASSERT_TRUE(main->save());

    // As the data store's flush retries a conflicted save: the context's own changes win.
    main->setMergePolicy(KPMergeByPropertyObjectTrumpMergePolicy);
    // The worker's save is never merged into main, so main goes on treating project and tag as
    // live objects.
    auto worker = store.context();
    worker->deleteObject(fetchOne(*worker, "Project"));
    worker->deleteObject(fetchOne(*worker, "Tag"));
    ASSERT_TRUE(worker->save());

    struct ReferenceCase
    {
        const char* key;
        bool insert;
    };
    // Covers a foreign key and a join row, each from a new clip and from the one already stored.
    for (const ReferenceCase& k : {ReferenceCase{"project", true}, ReferenceCase{"project", false},
                                   ReferenceCase{"tags", true}, ReferenceCase{"tags", false}}) {
        SCOPED_TRACE(std::string(k.key) + (k.insert ? " (inserted object)" : " (updated object)"));
        const QString key = QString::fromLatin1(k.key);
        auto clip = k.insert ? main->insertNewObjectForEntityForName(QStringLiteral("Clip")) : saved;
        if (key == QLatin1String("tags"))
            clip->addObjectForKey(tag, key);
        else
            clip->setObjectForKey(project, key);
        KPError error;
        EXPECT_FALSE(main->save(&error));
        EXPECT_EQ(error.code(), KPManagedObjectValidationError);
        EXPECT_EQ(error.userInfoValue(KPValidationKeyErrorKey).toString(), key);
        EXPECT_EQ(error.userInfoValue(KPValidationObjectErrorKey).toString(), clip->objectID().description());
        // Drops the refused change. Otherwise the bad reference would still be pending and the
        // next case's save could fail because of it.
        main->rollback();
    }
    auto reader = store.context(store.open());
    const auto clips = reader->executeFetchRequest(KPFetchRequest(QStringLiteral("Clip")));
    // Just the clip saved at the start remains, so neither case that inserted a clip left a row
    // behind.
    ASSERT_EQ(clips.size(), 1);
    EXPECT_FALSE(clips.front()->objectForKey(QStringLiteral("project")));
    EXPECT_TRUE(clips.front()->objectsForKey(QStringLiteral("tags")).isEmpty());
}

} // namespace
