/*
 * Runs the object store against real SQLite files, from parsing a model through saving, fetching,
 * relationships and delete rules to merges, conflicts, file copies and damaged input. A typical
 * test makes objects in one context, saves them, and reads them through a second context or a
 * reopened coordinator, so that the answer comes from the file and not from objects still in
 * memory. Where the object layer could hide a mistake, a test opens the file with sqlite3 and
 * counts rows or reads row versions itself. Changes travel between contexts only by a save and a
 * merge of its notification, which must be caught while the save runs.
 */
#include "platform/store/tests/KPStoreTestModel.h"

#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPException.h"
#include "platform/core/KPKeyValueObserving.h"
#include "platform/store/KPPersistentStore.h"
#include "platform/store/predicates/KPPredicate.h"
#include "platform/core/KPUndoManager.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTimeZone>
#include <functional>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <thread>

namespace {

using P = KPStorePredicate;
using Op = KPComparisonOperator;

// Keeps the order of the objects, so a caller that compares the result directly also checks the
// order; tests that don't care about it sort the list first.
QStringList names(const QList<KPManagedObjectRef>& objects)
{
    QStringList out;
    for (const auto& o : objects)
        out.append(o->valueForKey(QStringLiteral("name")).toString());
    return out;
}

// The object is only registered in the context, and nothing reaches the file before a save. The
// entity must have a name attribute, since the name is set by key.
KPManagedObjectRef insert(KPManagedObjectContext& c, const char* entity, const char* name)
{
    auto o = c.insertNewObjectForEntityForName(QString::fromLatin1(entity));
    o->setValueForKey(QString::fromLatin1(name), QStringLiteral("name"));
    return o;
}

// Another context of the fixture makes the change and saves; into merges its save.
void mergeSaveInto(const KPStoreFixture& f, KPManagedObjectContext& into,
                   const std::function<void(KPManagedObjectContext&)>& change)
{
    auto other = f.newContext();
    // The observation is bound to this one context and must exist before the save, because the
    // notification is delivered while the save runs. The copy in saved is what gets merged
    // afterwards.
    KPNotification saved;
    KPNotificationObservation catcher(KPManagedObjectContextDidSaveNotification, other.get(),
                                      [&](const KPNotification& n) { saved = n; });
    change(*other);
    EXPECT_TRUE(other->save());
    into.mergeChangesFromContextDidSaveNotification(saved);
}

// With sub left true, a fetch of Clip also returns RawClip objects; false limits it to rows of
// exactly that entity. An error fails the test here, so callers only look at the result.
QList<KPManagedObjectRef> fetch(KPManagedObjectContext& c, const char* entity, KPStorePredicateRef predicate = {},
                                std::vector<KPStoreSortDescriptor> sort = {}, bool sub = true)
{
    KPFetchRequest r(QString::fromLatin1(entity));
    r.setPredicate(std::move(predicate));
    r.setSortDescriptors(std::move(sort));
    r.setIncludesSubentities(sub);
    KPError error;
    auto result = c.executeFetchRequest(r, &error);
    EXPECT_FALSE(error) << error.localizedDescription().toStdString();
    return result;
}

TEST(KPStoreModel, DescribesEntitiesAndSchema)
{
    auto model = kpStoreTestModel();
    ASSERT_TRUE(model);
    const KPEntityDescription* raw = model->entityNamed(QStringLiteral("RawClip"));
    ASSERT_TRUE(raw);
    // RawClip descends from Clip and Clip from Owner. The checks below go through the lowest
    // entity, so they also cover properties looked up on a sub-entity and the table shared with
    // the root.
    EXPECT_EQ(raw->superentity()->name(), QStringLiteral("Clip"));
    EXPECT_EQ(raw->rootEntity()->name(), QStringLiteral("Owner"));
    EXPECT_TRUE(raw->attributesByName().contains(QStringLiteral("uid")));
    EXPECT_TRUE(raw->relationshipsByName().contains(QStringLiteral("tags")));
    EXPECT_TRUE(model->entityNamed(QStringLiteral("Owner"))->isAbstract());
    // A whole inheritance tree lives in one table, which is why a fetch of Owner can return clips
    // of both kinds in row order.
    EXPECT_EQ(raw->tableName(), model->entityNamed(QStringLiteral("Owner"))->tableName());

    // The inverse of Task.version lives on the sub-entity VideoVersion.
    auto* version = model->entityNamed(QStringLiteral("Task"))->relationshipNamed(QStringLiteral("version"));
    EXPECT_EQ(version->inverseRelationship()->entity()->name(), QStringLiteral("VideoVersion"));
    // Siblings declaring one name get their own columns.
    auto* copySource = model->entityNamed(QStringLiteral("CopyJob"))->relationshipNamed(QStringLiteral("sourceFolder"));
    auto* verifySource = model->entityNamed(QStringLiteral("VerifyJob"))->relationshipNamed(QStringLiteral("sourceFolder"));
    // With one shared column, a CopyJob's source and a VerifyJob's source would be mixed up,
    // although each has its own inverse on the folder.
    EXPECT_NE(copySource->columnName(), verifySource->columnName());
    EXPECT_EQ(copySource->inverseRelationship()->name(), QStringLiteral("usedAsSourceByCopyJobs"));
    EXPECT_EQ(verifySource->inverseRelationship()->name(), QStringLiteral("usedAsSourceByVerifyJobs"));
    auto* cascade = model->entityNamed(QStringLiteral("Folder"))->relationshipNamed(QStringLiteral("children"));
    EXPECT_EQ(cascade->deleteRule(), KPDeleteRule::Cascade);
    EXPECT_EQ(model->entityNamed(QStringLiteral("Task"))->relationshipNamed(QStringLiteral("sources"))->storage(),
              KPRelationshipStorage::JoinTable);
}

TEST(KPStoreModel, VersionHashesIgnoreClassNamesAndDefaults)
{
    QByteArray json = kpStoreTestModelJSON(1);
    auto a = KPManagedObjectModel::modelWithJSON(json);
    QByteArray renamed = json;
    // Changes only the default value of an attribute; the next line adds only a class name.
    // Neither alters what is stored, so the hashes must stay equal, or stores would be refused for
    // a change that doesn't touch their files.
    renamed.replace("\"untitled\"", "\"nameless\"");
    renamed.replace("\"name\": \"Clip\"", "\"class\": \"KXClip\", \"name\": \"Clip\"");
    auto b = KPManagedObjectModel::modelWithJSON(renamed);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->entityVersionHashesByName(), b->entityVersionHashesByName());
    // Model version 2 differs in Folder but not in Tag, which shows that the hash is taken per
    // entity: one changes and the other stays.
    auto c = kpStoreTestModel(2);
    EXPECT_NE(a->entityNamed(QStringLiteral("Folder"))->versionHash(), c->entityNamed(QStringLiteral("Folder"))->versionHash());
    EXPECT_EQ(a->entityNamed(QStringLiteral("Tag"))->versionHash(), c->entityNamed(QStringLiteral("Tag"))->versionHash());
}

// Properties found by name answer for their own entity, also where a name's characters are
// rewritten to another name and where an entity of a later model may take a freed one's place.
TEST(KPStoreModel, PropertiesByNameFollowTheirEntityAndTheName)
{
    // All names are written into this one string of four characters. A lookup that remembered only
    // where the text sits, and not what it says, would give the answer for the name before.
    QString key(4, QLatin1Char(' '));
    const auto setKey = [&key](const char* text) {
        QChar* writable = key.data(); // the same characters every time
        for (int i = 0; i < 4; ++i)
            writable[i] = QLatin1Char(text[i]);
    };
    // The model is released at the end of each round, so an entity of the next round may get the
    // address of an old one. An answer remembered by address alone would then point into a model
    // that is gone.
    for (int round = 0; round < 3; ++round) {
        auto model = kpStoreTestModel(1);
        ASSERT_TRUE(model);
        const KPEntityDescription* folder = model->entityNamed(QStringLiteral("Folder"));
        const KPEntityDescription* clip = model->entityNamed(QStringLiteral("Clip"));
        for (const char* text : {"name", "name", "tags", "name", "tags", "uid_"}) {
            setKey(text);
            // Both entities have a property called name, but each must return its own. Asking them
            // in turn catches an answer kept for one and given to the other.
            for (const KPEntityDescription* entity : {folder, clip}) {
                // The map is the reference for the lookups below; it gives null for a name that
                // the entity lacks, and the lookup must then do the same.
                const KPPropertyDescription* expected = entity->propertiesByName().value(key);
                EXPECT_EQ(entity->propertyNamed(key), expected) << text;
                // Asked a second time on purpose: the first call may search, while this one may be
                // answered from what that search left behind.
                EXPECT_EQ(entity->propertyNamed(key), expected) << text;
                EXPECT_EQ(entity->attributeNamed(key), entity->attributesByName().value(key)) << text;
                EXPECT_EQ(entity->relationshipNamed(key), entity->relationshipsByName().value(key)) << text;
            }
        }
        setKey("name");
        EXPECT_EQ(folder->propertyNamed(key)->entity(), folder);
    }
}

TEST(KPStoreModel, RejectsMalformedModels)
{
    // In order: text that is no JSON, a parent that doesn't exist, a destination that doesn't
    // exist, a name with characters unfit for a table name, a type that is a number instead of
    // text, and two entities that are each other's parent. The last would send a walk up the
    // parents round in circles.
    const char* bad[] = {
        "not json",
        R"({"entities":[{"name":"A","parent":"Missing"}]})",
        R"({"entities":[{"name":"A","relationships":[{"name":"r","destination":"B"}]}]})",
        R"({"entities":[{"name":"A; DROP TABLE x"}]})",
        R"({"entities":[{"name":"A","attributes":[{"name":"x","type":123}]}]})",
        R"({"entities":[{"name":"A","parent":"B"},{"name":"B","parent":"A"}]})",
    };
    for (const char* json : bad) {
        // A fresh error for each model, so that the check below cannot pass on the error of the
        // one before.
        KPError error;
        EXPECT_FALSE(KPManagedObjectModel::modelWithJSON(json, &error)) << json;
        EXPECT_TRUE(error) << json;
    }
}

TEST(KPStoreModel, VersionsFromFileNames)
{
    EXPECT_EQ(KPManagedObjectModel::versionOfModelAtPath(QStringLiteral("/a/Library 12.mom")), 12);
    // A file name without a number counts as the highest version, so it ranks after every numbered
    // one.
    EXPECT_EQ(KPManagedObjectModel::versionOfModelAtPath(QStringLiteral("/a/Library.mom")), std::numeric_limits<qint64>::max());
    // Digits compare as whole numbers, 9 before 12, where plain text order would put the 1 of 12
    // first. The different case of the L shows that case is ignored.
    EXPECT_LT(KPManagedObjectModel::numericCompare(QStringLiteral("Library 9.mom"), QStringLiteral("library 12.mom")), 0);
}

TEST(KPStore, InsertSaveReopenFetch)
{
    KPStoreFixture f;
    auto c = f.newContext();
    auto folder = insert(*c, "Folder", "Day 1");
    auto clip = insert(*c, "Clip", "A001");
    auto raw = insert(*c, "RawClip", "R001");
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(1700000000123, QTimeZone::utc());
    // A stored zero, while scene is left unset: the reads after reopening check that the one comes
    // back as 0 and the other as no value at all.
    clip->setValueForKey(qlonglong(0), QStringLiteral("duration"));
    clip->setValueForKey(23.976, QStringLiteral("fps"));
    clip->setValueForKey(when, QStringLiteral("creationDate"));
    clip->setValueForKey(QVariantMap{{QStringLiteral("lut"), QStringLiteral("a.cube")}, {QStringLiteral("gain"), 2}},
                         QStringLiteral("settings"));
    // The length is given because the first byte is zero; without it the data would end before it
    // began.
    clip->setValueForKey(QByteArray("\x00\x01\x02", 3), QStringLiteral("thumbnail"));
    raw->setValueForKey(800, QStringLiteral("iso"));
    clip->setObjectForKey(folder, QStringLiteral("folder"));
    raw->setObjectForKey(folder, QStringLiteral("folder"));
    folder->setValueForKey(false, QStringLiteral("isExpanded"));

    // An inserted object carries a temporary identifier until a save, or an explicit request,
    // gives it a permanent one.
    EXPECT_TRUE(clip->objectID().isTemporaryID());
    KPError error;
    ASSERT_TRUE(c->save(&error)) << error.localizedDescription().toStdString();
    EXPECT_FALSE(clip->objectID().isTemporaryID());
    EXPECT_FALSE(c->hasChanges());

    // A second coordinator on the reopened file reads what was saved.
    auto c2 = std::make_shared<KPManagedObjectContext>();
    c2->setPersistentStoreCoordinator(f.reopen());
    auto owners = fetch(*c2, "Owner");
    // Fetched through the abstract root: both kinds of clip come back, in the order of their rows.
    EXPECT_EQ(names(owners), (QStringList{QStringLiteral("A001"), QStringLiteral("R001")}));
    EXPECT_EQ(names(fetch(*c2, "Clip", {}, {}, false)), QStringList{QStringLiteral("A001")});
    EXPECT_EQ(names(fetch(*c2, "RawClip")), QStringList{QStringLiteral("R001")});
    auto a = owners[0];
    // The row lies in the table of the whole tree, so the object's entity has to come from the row
    // and not from the entity that was fetched.
    EXPECT_EQ(a->entity()->name(), QStringLiteral("Clip"));
    // No value stays distinct from 0 and NO.
    EXPECT_EQ(a->valueForKey(QStringLiteral("duration")), QVariant(qlonglong(0)));
    EXPECT_FALSE(a->valueForKey(QStringLiteral("scene")).isValid());
    EXPECT_DOUBLE_EQ(a->valueForKey(QStringLiteral("fps")).toDouble(), 23.976);
    EXPECT_EQ(a->valueForKey(QStringLiteral("creationDate")).toDateTime(), when);
    EXPECT_EQ(a->valueForKey(QStringLiteral("settings")).toMap().value(QStringLiteral("lut")), QStringLiteral("a.cube"));
    EXPECT_EQ(a->valueForKey(QStringLiteral("thumbnail")).toByteArray(), QByteArray("\x00\x01\x02", 3));
    EXPECT_EQ(owners[1]->valueForKey(QStringLiteral("iso")), QVariant(800));
    auto folder2 = a->objectForKey(QStringLiteral("folder"));
    ASSERT_TRUE(folder2);
    EXPECT_EQ(folder2->valueForKey(QStringLiteral("isExpanded")), QVariant(false));
    // Only the to-one side was set before the save. The folder's to-many is read from the same
    // stored key, so both clips must appear.
    EXPECT_EQ(names(folder2->objectsForKey(QStringLiteral("owners"))), (QStringList{QStringLiteral("A001"), QStringLiteral("R001")}));
    // One object per row per context.
    EXPECT_EQ(fetch(*c2, "Folder").front(), folder2);
    // Asking by identifier gives the registered object itself and not a second one for the same
    // row.
    EXPECT_EQ(c2->objectWithID(a->objectID()), a);
}

// Updates of one entity writing different sets of columns, each set's statement used again in
// the next save, leave every other column as it was; texts (non-ASCII, empty) read back as set.
TEST(KPStore, UpdatesOfDifferentColumnsAndTextsRoundTrip)
{
    KPStoreFixture f;
    auto c = f.newContext();
    // Holds characters of two, three and four UTF-8 bytes. The four-byte one takes two QChars, so
    // a length counted in characters where bytes are needed would cut the text.
    const QString accented = QString::fromUtf8("\xc3\x89t\xc3\xa9 \xe2\x9c\x93 \xe6\x97\xa5\xf0\x9f\x8e\xac");
    std::vector<KPManagedObjectRef> clips;
    for (int i = 0; i < 4; ++i) {
        clips.push_back(insert(*c, "Clip", "c"));
        clips.back()->setValueForKey(QStringLiteral("s%1").arg(i), QStringLiteral("scene"));
    }
    clips[0]->setValueForKey(accented, QStringLiteral("name"));
    // A null QString is still a text inside a QVariant, so the mandatory name counts as set and
    // the save accepts it.
    clips[1]->setValueForKey(QString(), QStringLiteral("name"));
    KPError error;
    ASSERT_TRUE(c->save(&error)) << error.localizedDescription().toStdString();
    // Each pair is a new name and a new scene, and a null text means that the column is left
    // alone. This gives three different column sets: name only, scene only and both.
    const QString edits[][2] = {{QStringLiteral("n0"), QString()}, {QString(), QStringLiteral("t1")},
                                {QStringLiteral("n2"), QStringLiteral("t2")}, {QStringLiteral("n3"), QString()}};
    for (int round = 0; round < 2; ++round) {
        for (size_t i = 0; i < clips.size(); ++i) {
            // Shifts the edits by one clip in the second round, so each clip is updated with
            // another entry. Clip 0 gets entry 0 and then entry 1: its name becomes n00 and its
            // scene t11. Clip 3 gets entry 3 and then entry 0, which write the name only, so its
            // first scene s3 must survive.
            const size_t at = (i + size_t(round)) % clips.size();
            if (!edits[at][0].isNull())
                clips[i]->setValueForKey(edits[at][0] + QString::number(round), QStringLiteral("name"));
            if (!edits[at][1].isNull())
                clips[i]->setValueForKey(edits[at][1] + QString::number(round), QStringLiteral("scene"));
        }
        ASSERT_TRUE(c->save(&error)) << error.localizedDescription().toStdString();
    }
    auto c2 = std::make_shared<KPManagedObjectContext>();
    c2->setPersistentStoreCoordinator(f.reopen());
    QStringList expected;
    for (const KPManagedObjectRef& clip : clips)
        expected.append(clip->valueForKey(QStringLiteral("name")).toString() + QLatin1Char('/') +
                        clip->valueForKey(QStringLiteral("scene")).toString());
    QStringList read;
    for (const KPManagedObjectRef& clip : fetch(*c2, "Clip", {}, {}, false))
        read.append(clip->valueForKey(QStringLiteral("name")).toString() + QLatin1Char('/') +
                    clip->valueForKey(QStringLiteral("scene")).toString());
    // The literal list catches a mistake that memory and file share; the comparison with expected
    // then checks the file against the live objects.
    EXPECT_EQ(read, (QStringList{QStringLiteral("n00/t11"), QStringLiteral("n21/t21"), QStringLiteral("n31/t20"),
                                 QStringLiteral("n01/s3")}));
    EXPECT_EQ(read, expected);
    // A text set before the saves that no update touched reads back as set.
    auto first = c2->insertNewObjectForEntityForName(QStringLiteral("Clip"));
    first->setValueForKey(accented, QStringLiteral("name"));
    ASSERT_TRUE(c2->save(&error)) << error.localizedDescription().toStdString();
    auto c3 = std::make_shared<KPManagedObjectContext>();
    c3->setPersistentStoreCoordinator(f.reopen());
    // The accented text also goes into the query as a compared value, so it must have the same
    // form there as in the column.
    EXPECT_EQ(names(fetch(*c3, "Clip", P::comparison(QStringLiteral("name"), Op::EqualTo, accented), {}, false)), QStringList{accented});
}

// New objects related to each other, to objects given permanent identifiers before the save
// and to saved objects, in one save: every foreign key and join row names the right row,
// ordered join rows keep their order, and a many-to-many both sides report is written once.
TEST(KPStore, RelationsAmongNewAndSavedObjectsInOneSave)
{
    KPStoreFixture f;
    auto c = f.newContext();
    // These two are saved first, so the big save below has to connect new rows with rows that
    // exist already.
    auto savedTag = insert(*c, "Tag", "saved tag");
    auto savedClip = insert(*c, "Clip", "S001");
    ASSERT_TRUE(c->save());

    auto early = insert(*c, "Folder", "early");
    // Gives the folder its permanent identifier while it still has no row. The save must insert it
    // all the same, although its identifier no longer looks new.
    ASSERT_TRUE(c->obtainPermanentIDsForObjects({early}));
    auto day = insert(*c, "Folder", "day");
    day->setObjectForKey(early, QStringLiteral("parent"));
    auto tag = insert(*c, "Tag", "new tag");
    QList<KPManagedObjectRef> clips;
    for (const char* name : {"A001", "A002", "A003"}) {
        auto clip = insert(*c, "RawClip", name);
        // The count before the append is 0, 1, 2, so A001 and A003 go to day and A002 goes to
        // early.
        clip->setObjectForKey(clips.size() % 2 ? early : day, QStringLiteral("folder"));
        clip->addObjectForKey(tag, QStringLiteral("tags"));
        clips.append(clip);
    }
    clips[0]->addObjectForKey(savedTag, QStringLiteral("tags")); // a saved object's to-many changes too
    early->addObjectForKey(savedClip, QStringLiteral("owners"));
    auto task = insert(*c, "Task", "copy");
    // Neither the order of insertion nor that of the rows, so the check on sources below can only
    // pass if the position of each member was stored.
    task->setObjectsForKey({clips[2], savedClip, clips[0]}, QStringLiteral("sources"));
    KPError error;
    ASSERT_TRUE(c->save(&error)) << error.localizedDescription().toStdString();
    for (const auto& o : {early, day, tag, clips[0], task})
        EXPECT_FALSE(o->objectID().isTemporaryID());

    auto r = std::make_shared<KPManagedObjectContext>();
    r->setPersistentStoreCoordinator(f.reopen());
    // Expects exactly one match, and gives null when there is none.
    auto named = [&](const char* entity, const char* name) {
        auto found = fetch(*r, entity, P::comparison(QStringLiteral("name"), Op::EqualTo, QString::fromLatin1(name)));
        EXPECT_EQ(found.size(), 1) << name;
        return found.value(0);
    };
    // Sorts the names, because an unordered to-many promises no order. The ordered sources are
    // compared with names() directly instead.
    auto stored = [](const QList<KPManagedObjectRef>& objects) {
        QStringList out = names(objects);
        out.sort();
        return out;
    };
    EXPECT_EQ(named("Folder", "day")->objectForKey(QStringLiteral("parent")), named("Folder", "early"));
    // A002 was attached from its own side, S001 by adding it to the folder; both ways must end in
    // the same stored key.
    EXPECT_EQ(stored(named("Folder", "early")->objectsForKey(QStringLiteral("owners"))),
              (QStringList{QStringLiteral("A002"), QStringLiteral("S001")}));
    EXPECT_EQ(stored(named("Folder", "day")->objectsForKey(QStringLiteral("owners"))),
              (QStringList{QStringLiteral("A001"), QStringLiteral("A003")}));
    EXPECT_EQ(stored(named("Tag", "new tag")->objectsForKey(QStringLiteral("owners"))),
              (QStringList{QStringLiteral("A001"), QStringLiteral("A002"), QStringLiteral("A003")}));
    EXPECT_EQ(stored(named("Tag", "saved tag")->objectsForKey(QStringLiteral("owners"))), QStringList{QStringLiteral("A001")});
    EXPECT_EQ(stored(named("RawClip", "A001")->objectsForKey(QStringLiteral("tags"))),
              (QStringList{QStringLiteral("new tag"), QStringLiteral("saved tag")}));
    EXPECT_EQ(names(named("Task", "copy")->objectsForKey(QStringLiteral("sources"))),
              (QStringList{QStringLiteral("A003"), QStringLiteral("S001"), QStringLiteral("A001")}));

    // One join row per pair, though the tag and each clip both listed it.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(f.path).constData(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    const QString table = f.model->entityNamed(QStringLiteral("Owner"))->relationshipNamed(QStringLiteral("tags"))->joinTable();
    sqlite3_stmt* s = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, QStringLiteral("SELECT COUNT(*) FROM %1").arg(table).toUtf8().constData(), -1, &s, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
    // Three rows for the new tag on A001, A002 and A003, and one for the saved tag on A001.
    // Writing both sides of each pair would give eight.
    EXPECT_EQ(sqlite3_column_int(s, 0), 4);
    sqlite3_finalize(s);
    sqlite3_close(db);
}

TEST(KPStore, ObjectIDsAndURIs)
{
    KPStoreFixture f;
    auto c = f.newContext();
    auto folder = insert(*c, "Folder", "x");
    const KPManagedObjectID temporary = folder->objectID();
    EXPECT_TRUE(temporary.isTemporaryID());
    // A temporary identifier means nothing outside its context, so its URI leads to no object.
    EXPECT_FALSE(f.coordinator->managedObjectIDForURIRepresentation(temporary.URIRepresentation()));
    ASSERT_TRUE(c->obtainPermanentIDsForObjects({folder}));
    const KPManagedObjectID permanent = folder->objectID();
    EXPECT_FALSE(permanent.isTemporaryID());
    // Code that kept the temporary identifier still finds the object after the change to the
    // permanent one.
    EXPECT_EQ(c->objectRegisteredForID(temporary), folder);
    ASSERT_TRUE(c->save());
    // The save must use the identifier handed out before and not assign another, or the one
    // already given away would point nowhere.
    EXPECT_EQ(folder->objectID(), permanent);
    EXPECT_EQ(f.coordinator->managedObjectIDForURIRepresentation(permanent.URIRepresentation()), permanent);
    EXPECT_FALSE(f.coordinator->managedObjectIDForURIRepresentation(QUrl(QStringLiteral("x-kpstore://nowhere/Folder/p1"))));
    EXPECT_FALSE(f.coordinator->managedObjectIDForURIRepresentation(QUrl(QStringLiteral("garbage"))));

    auto other = f.newContext();
    KPError error;
    // Run before the deletion, so the failure further down is due to the missing row and not to
    // the identifier.
    EXPECT_TRUE(other->existingObjectWithID(permanent, &error));
    c->deleteObject(folder);
    ASSERT_TRUE(c->save());
    auto third = f.newContext();
    EXPECT_FALSE(third->existingObjectWithID(permanent, &error));
    EXPECT_EQ(error.code(), KPManagedObjectReferentialIntegrityError);
    // Same entity and a valid row number, but another store's name: it must not be taken for a row
    // of this store.
    EXPECT_FALSE(third->existingObjectWithID(KPManagedObjectID::permanent(QStringLiteral("other"), permanent.entity(), 1), &error));

    // Identifiers are values of their store's text, whichever copy of the text made them, also
    // held in a value and made on another thread; an empty store text is no temporary one.
    const QString store = permanent.storeIdentifier();
    // Made from pointer and length, this string has its own characters, so equality cannot rest on
    // two strings sharing one buffer.
    const QString copied = QString(store.constData(), store.size()); // other characters, same text
    const KPManagedObjectID again = KPManagedObjectID::permanent(copied, permanent.entity(), permanent.rowID());
    EXPECT_EQ(again, permanent);
    // Equal identifiers must hash alike, or a set or hash keyed by them would miss an identifier
    // built from another copy of the text.
    EXPECT_EQ(qHash(again), qHash(permanent));
    EXPECT_EQ(again.storeIdentifier(), store);
    EXPECT_NE(KPManagedObjectID::permanent(QStringLiteral("other"), permanent.entity(), permanent.rowID()), permanent);
    KPManagedObjectID elsewhere;
    // The temporary thread is joined in the same statement, so elsewhere is complete before it is
    // compared.
    std::thread([&] { elsewhere = KPManagedObjectID::permanent(store, permanent.entity(), permanent.rowID()); }).join();
    EXPECT_EQ(elsewhere, permanent);
    const QVariant held = QVariant::fromValue(permanent);
    ASSERT_NE(kpStoreHeldID(held), nullptr);
    EXPECT_EQ(*kpStoreHeldID(held), permanent);
    // Takes over the row number of the temporary identifier and leaves the store text empty. The
    // two must still differ, so being temporary has to be recorded apart from an empty store name.
    const KPManagedObjectID unnamed = KPManagedObjectID::permanent(QString(), permanent.entity(), temporary.rowID());
    EXPECT_FALSE(unnamed.isTemporaryID());
    EXPECT_NE(unnamed, temporary);
    EXPECT_TRUE(unnamed.storeIdentifier().isEmpty());
    EXPECT_TRUE(temporary.storeIdentifier().isEmpty());
    // A default identifier names nothing, which is not the same as being temporary.
    EXPECT_FALSE(KPManagedObjectID().isTemporaryID());
    EXPECT_TRUE(KPManagedObjectID().storeIdentifier().isEmpty());
}

TEST(KPStore, InversesFollowOneSidedChanges)
{
    KPStoreFixture f;
    auto c = f.newContext();
    auto day1 = insert(*c, "Folder", "Day 1");
    auto day2 = insert(*c, "Folder", "Day 2");
    auto clip = insert(*c, "Clip", "A001");
    clip->setObjectForKey(day1, QStringLiteral("folder"));
    EXPECT_EQ(day1->objectsForKey(QStringLiteral("owners")).size(), 1);
    // A clip has one folder, so adding it to day2 has to do three things: set the clip's to-one,
    // list it in day2, and take it out of day1.
    day2->addObjectForKey(clip, QStringLiteral("owners"));
    EXPECT_EQ(clip->objectForKey(QStringLiteral("folder")), day2);
    EXPECT_TRUE(day1->objectsForKey(QStringLiteral("owners")).isEmpty());

    auto tag = insert(*c, "Tag", "hero");
    clip->addObjectForKey(tag, QStringLiteral("tags"));
    EXPECT_EQ(tag->objectsForKey(QStringLiteral("owners")).front(), clip);

    // The inverse of Task.version is on VideoVersion: plain versions are skipped.
    auto task = insert(*c, "Task", "copy");
    auto plain = c->insertNewObjectForEntityForName(QStringLiteral("Version"));
    // A plain Version has no usedByTasks, so there is no inverse to update. Setting the to-one
    // must work all the same.
    task->setObjectForKey(plain, QStringLiteral("version"));
    auto video = c->insertNewObjectForEntityForName(QStringLiteral("VideoVersion"));
    // Replaces the plain version by an entity that does have the inverse, which must now list the
    // task.
    task->setObjectForKey(video, QStringLiteral("version"));
    EXPECT_EQ(video->objectsForKey(QStringLiteral("usedByTasks")).front(), task);

    // Siblings with one relationship name and two inverses.
    auto copy = insert(*c, "CopyJob", "copy");
    auto verify = insert(*c, "VerifyJob", "verify");
    // Both jobs name the same folder under the same key, yet each must show up only in the inverse
    // that belongs to its own entity.
    copy->setObjectForKey(day1, QStringLiteral("sourceFolder"));
    verify->setObjectForKey(day1, QStringLiteral("sourceFolder"));
    EXPECT_EQ(day1->objectsForKey(QStringLiteral("usedAsSourceByCopyJobs")), QList<KPManagedObjectRef>{copy});
    EXPECT_EQ(day1->objectsForKey(QStringLiteral("usedAsSourceByVerifyJobs")), QList<KPManagedObjectRef>{verify});

    // Ordered to-many without inverse keeps its order.
    auto second = insert(*c, "Clip", "A002");
    // The later clip comes first, so neither row order nor order of insertion can produce the
    // expected result by chance.
    task->setObjectsForKey({second, clip}, QStringLiteral("sources"));
    ASSERT_TRUE(c->save());

    auto c2 = f.newContext();
    auto day1b = fetch(*c2, "Folder", P::comparison(QStringLiteral("name"), Op::EqualTo, QStringLiteral("Day 1"))).front();
    EXPECT_TRUE(day1b->objectsForKey(QStringLiteral("owners")).isEmpty());
    EXPECT_EQ(names(day1b->objectsForKey(QStringLiteral("usedAsSourceByCopyJobs"))), QStringList{QStringLiteral("copy")});
    EXPECT_EQ(names(day1b->objectsForKey(QStringLiteral("usedAsSourceByVerifyJobs"))), QStringList{QStringLiteral("verify")});
    auto clipB = fetch(*c2, "Clip", P::comparison(QStringLiteral("name"), Op::EqualTo, QStringLiteral("A001"))).front();
    EXPECT_EQ(names(clipB->objectsForKey(QStringLiteral("tags"))), QStringList{QStringLiteral("hero")});
    auto taskB = fetch(*c2, "Task").front();
    EXPECT_EQ(names(taskB->objectsForKey(QStringLiteral("sources"))), (QStringList{QStringLiteral("A002"), QStringLiteral("A001")}));
    EXPECT_EQ(taskB->objectForKey(QStringLiteral("version"))->entity()->name(), QStringLiteral("VideoVersion"));
    // Many-to-many read from the other side.
    auto tagB = fetch(*c2, "Tag").front();
    // Compares the objects themselves: the clip reached through the tag must be the one this
    // context already holds.
    EXPECT_EQ(tagB->objectsForKey(QStringLiteral("owners")), QList<KPManagedObjectRef>{clipB});
}

// Objects read in bulk read as those read on demand: the same values and to-many members (kept
// by a key or in join tables, ordered or not), unsaved moves in the context included; kinds the
// bulk read skips are still read on demand.
TEST(KPStore, PrefetchedObjectsReadAsReadOnDemand)
{
    KPStoreFixture f;
    // Only identifiers leave the block below. Its context and objects are gone by the time of the
    // reads, which therefore start without any loaded state.
    QList<KPManagedObjectID> folderIDs, versionIDs, tagIDs;
    KPManagedObjectID taskID;
    {
        auto c = f.newContext();
        QList<KPManagedObjectRef> folders, clips, tags;
        for (const char* name : {"Day 1", "Day 2", "Day 3"})
            folders.append(insert(*c, "Folder", name));
        folders[2]->setObjectForKey(folders[0], QStringLiteral("parent"));
        // A001 and A002 lie in Day 1 and A003 in Day 2; Day 3 starts out without clips.
        for (const auto& [clip, day] : {std::pair{"A001", 0}, {"A002", 0}, {"A003", 1}}) {
            clips.append(insert(*c, "Clip", clip));
            clips.last()->setObjectForKey(folders[day], QStringLiteral("folder"));
        }
        for (const char* name : {"hero", "wide", "unused"})
            tags.append(insert(*c, "Tag", name));
        // Pairs of clip and tag index: hero on A003, A001 and A002 in that order, wide on A002.
        // The third tag stays without members to cover an empty to-many.
        for (const auto& [clip, tag] : {std::pair{2, 0}, {0, 0}, {1, 0}, {1, 1}})
            clips[clip]->addObjectForKey(tags[tag], QStringLiteral("tags"));
        auto task = insert(*c, "Task", "copy");
        // Stored as A003, A001, A002, so a bulk read that returned members in row order would be
        // noticed.
        for (int clip : {2, 0, 1})
            task->addObjectForKey(clips[clip], QStringLiteral("sources"));
        auto plain = c->insertNewObjectForEntityForName(QStringLiteral("Version"));
        auto video = c->insertNewObjectForEntityForName(QStringLiteral("VideoVersion"));
        task->setObjectForKey(video, QStringLiteral("version"));
        ASSERT_TRUE(c->save());
        for (const auto& folder : folders)
            folderIDs.append(folder->objectID());
        for (const auto& tag : tags)
            tagIDs.append(tag->objectID());
        versionIDs = {plain->objectID(), video->objectID()};
        taskID = task->objectID();
    }
    // Makes the same unsaved changes and reads the same things in both modes; the only difference
    // is whether the objects are prefetched first. The two lists of text can then be compared
    // whole.
    auto read = [&](bool bulk) {
        auto c = f.newContext();
        auto named = [&](const char* name) {
            return fetch(*c, "Clip", P::comparison(QStringLiteral("name"), Op::EqualTo, QString::fromLatin1(name))).front();
        };
        // Unsaved moves: A002 leaves Day 1 for Day 3, and A001 drops its tag hero, in this
        // context only.
        auto moved = named("A002");
        auto untagged = named("A001");
        QList<KPManagedObjectRef> folders, versions, tags;
        for (const auto& id : folderIDs)
            folders.append(c->objectWithID(id));
        for (const auto& id : versionIDs)
            versions.append(c->objectWithID(id));
        for (const auto& id : tagIDs)
            tags.append(c->objectWithID(id));
        const QList<KPManagedObjectRef> tasks{c->objectWithID(taskID)};
        // Set by key with an object wrapped in a value, which must move the clip just as
        // setObjectForKey does.
        moved->setValueForKey(QVariant::fromValue(std::static_pointer_cast<KPObject>(c->objectWithID(folderIDs[2]))),
                              QStringLiteral("folder"));
        untagged->removeObjectForKey(tags[0], QStringLiteral("tags"));
        if (bulk) {
            // The last key exists on no folder; the prefetch has to pass over it and still read
            // the other two.
            c->prefetchObjects(folders, {QStringLiteral("owners"), QStringLiteral("children"), QStringLiteral("noSuchRelationship")});
            // One of the two versions is a plain Version, which lacks usedByTasks, so the call
            // gets objects that only partly know the key.
            c->prefetchObjects(versions, {QStringLiteral("usedByTasks")});
            c->prefetchObjects(tags, {QStringLiteral("owners")});
            c->prefetchObjects(tasks, {QStringLiteral("sources")});
            c->prefetchObjects(fetch(*c, "Clip"), {QStringLiteral("tags")});
            for (const auto& folder : folders)
                EXPECT_FALSE(folder->isFault()) << names({folder}).join(QString()).toStdString();
            // The members were read with the prefetch: with the keys and join rows cleared
            // behind the context's back, the relationships still read as before.
            sqlite3* db = nullptr;
            // A connection of its own, so the context knows nothing of what is cleared. If a
            // relationship were read again after this, it would come back empty and the texts
            // would differ.
            EXPECT_EQ(sqlite3_open_v2(QFile::encodeName(f.path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
            QStringList clearing;
            for (const auto& [entity, key] : {std::pair{"Owner", "tags"}, {"Task", "sources"}})
                clearing << QStringLiteral("DELETE FROM %1")
                                .arg(f.model->entityNamed(QString::fromLatin1(entity))->relationshipNamed(QString::fromLatin1(key))->joinTable());
            // These to-manys are kept as a key in the member's row, so clearing that column is
            // enough to empty them in the file.
            for (const auto& [entity, key] : {std::pair{"Owner", "folder"}, {"Folder", "parent"}, {"Task", "version"}}) {
                const KPEntityDescription* e = f.model->entityNamed(QString::fromLatin1(entity));
                clearing << QStringLiteral("UPDATE %1 SET %2 = NULL").arg(e->tableName(), e->relationshipNamed(QString::fromLatin1(key))->columnName());
            }
            for (const QString& sql : clearing)
                EXPECT_EQ(sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr), SQLITE_OK) << sql.toStdString();
            sqlite3_close(db);
        }
        QStringList out;
        for (const auto& folder : folders)
            out << folder->valueForKey(QStringLiteral("name")).toString() + QStringLiteral(": ") +
                       names(folder->objectsForKey(QStringLiteral("owners"))).join(QLatin1Char(',')) + QStringLiteral(" / ") +
                       names(folder->objectsForKey(QStringLiteral("children"))).join(QLatin1Char(','));
        // Only the VideoVersion is asked, since the plain one has no such relationship.
        out << names(versions[1]->objectsForKey(QStringLiteral("usedByTasks")));
        for (const auto& tag : tags)
            out << tag->valueForKey(QStringLiteral("name")).toString() + QStringLiteral(": ") +
                       names(tag->objectsForKey(QStringLiteral("owners"))).join(QLatin1Char(','));
        out << names(tasks[0]->objectsForKey(QStringLiteral("sources"))).join(QLatin1Char(','));
        for (const char* clip : {"A001", "A002", "A003"})
            out << QString::fromLatin1(clip) + QStringLiteral(": ") + names(named(clip)->objectsForKey(QStringLiteral("tags"))).join(QLatin1Char(','));
        return out;
    };
    // This run has to come first: the bulk run clears keys and join rows in the file, and nothing
    // puts them back.
    const QStringList onDemand = read(false);
    // Day 1 keeps only A001, as A002 has moved to Day 3, and hero no longer lists A001. Both
    // changes are unsaved, so the stored rows were corrected by what the context holds in memory.
    EXPECT_EQ(onDemand, (QStringList{"Day 1: A001 / Day 3", "Day 2: A003 / ", "Day 3: A002 / ", "copy", "hero: A002,A003",
                                     "wide: A002", "unused: ", "A003,A001,A002", "A001: ", "A002: hero,wide", "A003: hero"}));
    EXPECT_EQ(read(true), onDemand);
}

// Rows deleted in one save go many per statement: every row of the slices (500, 500 and the
// rest) leaves with its join rows, and rows of other entities and kept rows stay.
TEST(KPStore, ManyDeletedRowsGoWithTheirJoinRows)
{
    KPStoreFixture f;
    auto c = f.newContext();
    auto tag = insert(*c, "Tag", "tag");
    auto other = insert(*c, "Tag", "other");
    QList<KPManagedObjectRef> clips;
    // 1201 rows make slices of 500, 500 and 201, so two full slices and a partly filled one are
    // covered.
    for (int i = 0; i < 1201; ++i) {
        auto clip = insert(*c, "RawClip", "clip");
        // Odd indexes get tag and even ones get other: 600 clips on the tag that stays and 601 on
        // the one that goes.
        clip->addObjectForKey(i % 2 ? tag : other, QStringLiteral("tags"));
        clips.append(clip);
    }
    // Shares its tag with deleted clips, so removing join rows by tag instead of by clip would
    // take its row too.
    auto kept = insert(*c, "RawClip", "kept");
    kept->addObjectForKey(tag, QStringLiteral("tags"));
    ASSERT_TRUE(c->save());
    for (const KPManagedObjectRef& clip : clips)
        c->deleteObject(clip);
    // A row of another table deleted in the same save. Its join rows go both with the clips and
    // with the tag itself.
    c->deleteObject(other);
    KPError error;
    ASSERT_TRUE(c->save(&error)) << error.localizedDescription().toStdString();

    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(f.path).constData(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    const auto count = [&](const QString& sql) {
        sqlite3_stmt* s = nullptr;
        // Stays -1 when the query fails, so an error can never be read as a count of zero.
        int n = -1;
        if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
            n = sqlite3_column_int(s, 0);
        sqlite3_finalize(s);
        return n;
    };
    const QString joins =
        f.model->entityNamed(QStringLiteral("Owner"))->relationshipNamed(QStringLiteral("tags"))->joinTable();
    // Of the 1202 join rows only the one between kept and tag is left.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM %1").arg(joins)), 1);
    sqlite3_close(db);
    auto reader = f.newContext();
    // Fetched through the root entity, so a leftover clip of either kind would show.
    EXPECT_EQ(names(fetch(*reader, "Owner")), QStringList{QStringLiteral("kept")});
    EXPECT_EQ(names(fetch(*reader, "Tag")), QStringList{QStringLiteral("tag")});
}

TEST(KPStore, DeleteRules)
{
    KPStoreFixture f;
    auto c = f.newContext();
    auto root = insert(*c, "Folder", "root");
    auto child = insert(*c, "Folder", "child");
    child->setObjectForKey(root, QStringLiteral("parent"));
    auto clip = insert(*c, "Clip", "A001");
    clip->setObjectForKey(child, QStringLiteral("folder"));
    auto other = insert(*c, "Folder", "other");
    auto kept = insert(*c, "Clip", "kept");
    kept->setObjectForKey(other, QStringLiteral("folder"));
    auto version = c->insertNewObjectForEntityForName(QStringLiteral("Version"));
    version->setObjectForKey(kept, QStringLiteral("owner"));
    auto job = insert(*c, "Job", "job");
    auto task = insert(*c, "Task", "task");
    task->setObjectForKey(job, QStringLiteral("job"));
    ASSERT_TRUE(c->save());

    // Cascade: the folder takes its children and their owners along.
    c->deleteObject(root);
    // Applies the delete rules now rather than at the save, so their effect on the other objects
    // can be checked before anything is written.
    c->processPendingChanges();
    // The rule runs through two levels: root takes child, and child takes its clip.
    EXPECT_TRUE(child->isDeleted());
    EXPECT_TRUE(clip->isDeleted());
    // Nullify: deleting an owner clears the version's to-one.
    c->deleteObject(kept);
    c->processPendingChanges();
    EXPECT_FALSE(version->objectForKey(QStringLiteral("owner")));
    EXPECT_TRUE(other->objectsForKey(QStringLiteral("owners")).isEmpty());
    ASSERT_TRUE(c->save());
    auto c2 = f.newContext();
    EXPECT_EQ(names(fetch(*c2, "Folder")), QStringList{QStringLiteral("other")});
    // A001 went by the cascade and the other clip by its own deletion. The version is still there,
    // only without an owner.
    EXPECT_TRUE(fetch(*c2, "Owner").isEmpty());
    EXPECT_FALSE(fetch(*c2, "Version").front()->objectForKey(QStringLiteral("owner")));

    // A predicate attribute is stored as its text and read back as a predicate.
    job->setValueForKey(kpObjectValue(std::const_pointer_cast<KPPredicate>(
                            KPPredicate::predicateWithFormat(QStringLiteral("name ENDSWITH[c] '.tmp' OR name == %@"), {QStringLiteral("x")}))),
                        QStringLiteral("fileIgnorePredicate"));
    ASSERT_TRUE(c->save());
    auto reader = f.newContext();
    auto storedJob = reader->existingObjectWithID(job->objectID());
    auto predicate = kpObjectFromValue<KPPredicate>(storedJob->valueForKey(QStringLiteral("fileIgnorePredicate")));
    ASSERT_TRUE(predicate);
    // The stored format has [c], so .TMP matches '.tmp'; had the option been lost on the way to
    // text and back, this would be false.
    EXPECT_TRUE(predicate->evaluateWithObject(QVariantMap{{QStringLiteral("name"), QStringLiteral("a.TMP")}}));

    // Deny: a job with tasks cannot be deleted.
    c->deleteObject(job);
    KPError error;
    EXPECT_FALSE(c->save(&error));
    EXPECT_EQ(error.code(), KPValidationRelationshipDeniedDeleteError);
    // The refused save leaves the deletion pending. The rollback takes it back, so the job can be
    // deleted again below together with its task.
    c->rollback();
    EXPECT_FALSE(job->isDeleted());
    // With its only task deleted in the same save, nothing is left to deny the job's deletion.
    c->deleteObject(task);
    c->deleteObject(job);
    EXPECT_TRUE(c->save(&error)) << error.localizedDescription().toStdString();
}

TEST(KPStore, FetchesSeeUnsavedChanges)
{
    KPStoreFixture f;
    auto c = f.newContext();
    for (const char* n : {"b", "a", "c"})
        insert(*c, "Folder", n);
    ASSERT_TRUE(c->save());
    // Kept as objects, so the unsaved changes below are made on registered rows.
    auto a = fetch(*c, "Folder", P::comparison(QStringLiteral("name"), Op::EqualTo, QStringLiteral("a"))).front();
    auto b = fetch(*c, "Folder", P::comparison(QStringLiteral("name"), Op::EqualTo, QStringLiteral("b"))).front();

    // Without a sort, row order.
    EXPECT_EQ(names(fetch(*c, "Folder")), (QStringList{QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("c")}));
    // From here on the context holds one pending insert, one pending delete and one pending
    // rename, while the file still has b, a and c.
    auto d = insert(*c, "Folder", "d");
    c->deleteObject(b);
    a->setValueForKey(QStringLiteral("z"), QStringLiteral("name"));
    auto isD = P::comparison(QStringLiteral("name"), Op::EqualTo, QStringLiteral("d"));
    EXPECT_EQ(fetch(*c, "Folder", isD), QList<KPManagedObjectRef>{d});
    EXPECT_TRUE(fetch(*c, "Folder", P::comparison(QStringLiteral("name"), Op::EqualTo, QStringLiteral("b"))).isEmpty());
    // The file still stores this name, so a query on the file alone would find the row. The
    // renamed object must drop out of the result, and the next fetch must find it under z.
    EXPECT_TRUE(fetch(*c, "Folder", P::comparison(QStringLiteral("name"), Op::EqualTo, QStringLiteral("a"))).isEmpty());
    EXPECT_EQ(fetch(*c, "Folder", P::comparison(QStringLiteral("name"), Op::EqualTo, QStringLiteral("z"))),
              QList<KPManagedObjectRef>{a});
    // The sort must use the new names and place the unsaved d among the stored rows; merely adding
    // unsaved objects at the end would fail in one of the two directions.
    EXPECT_EQ(names(fetch(*c, "Folder", {}, {{QStringLiteral("name"), true}})),
              (QStringList{QStringLiteral("c"), QStringLiteral("d"), QStringLiteral("z")}));
    EXPECT_EQ(names(fetch(*c, "Folder", {}, {{QStringLiteral("name"), false}})),
              (QStringList{QStringLiteral("z"), QStringLiteral("d"), QStringLiteral("c")}));

    KPFetchRequest count(QStringLiteral("Folder"));
    // Three stored rows, less the deleted b, plus the inserted d.
    EXPECT_EQ(c->countForFetchRequest(count), 3);
    count.setPredicate(isD);
    EXPECT_EQ(c->countForFetchRequest(count), 1);
    KPFetchRequest limited(QStringLiteral("Folder"));
    limited.setSortDescriptors(QList<KPSortDescriptor>{KPSortDescriptor(QStringLiteral("name"))});
    // The limit has to act after unsaved changes are taken into account. Of c, d and z it keeps
    // the first two, and d is not in the file yet.
    limited.setFetchLimit(2);
    EXPECT_EQ(names(c->executeFetchRequest(limited)), (QStringList{QStringLiteral("c"), QStringLiteral("d")}));
    KPFetchRequest unknown(QStringLiteral("Nothing"));
    KPError error;
    // A failed count gives KPNotFound and not 0, so a caller can tell an error from an empty
    // result.
    EXPECT_EQ(c->countForFetchRequest(unknown, &error), KPNotFound);
    EXPECT_TRUE(error);
}

// Pending changes of some keys, among many updated objects: a fetch finds what memory would find,
// whether its predicate reads a changed key, an unchanged one, a to-one or a key path.
TEST(KPStore, FetchesAmongPendingChangesOfOtherKeys)
{
    KPStoreFixture f;
    auto c = f.newContext();
    auto day = insert(*c, "Folder", "Day");
    auto night = insert(*c, "Folder", "Night");
    auto a = insert(*c, "Clip", "a");
    auto r = insert(*c, "RawClip", "r");
    auto b = insert(*c, "Clip", "b");
    a->setValueForKey(qlonglong(10), QStringLiteral("duration"));
    r->setValueForKey(qlonglong(100), QStringLiteral("iso"));
    for (const auto& [clip, folder] : {std::pair{a, day}, {r, day}, {b, night}})
        clip->setObjectForKey(folder, QStringLiteral("folder"));
    // These fifty have neither folder nor iso. They fill the context with updated objects that
    // most of the predicates must leave out.
    for (int i = 0; i < 50; ++i)
        insert(*c, "Clip", "other")->setValueForKey(qlonglong(1000 + i), QStringLiteral("duration"));
    ASSERT_TRUE(c->save());

    // Every clip changed; a in its duration, r in its folder, b in its name and back.
    for (const auto& o : fetch(*c, "Clip"))
        o->setValueForKey(QStringLiteral("changed"), QStringLiteral("scene"));
    // Three kinds of pending change besides scene: an attribute, a to-one, and a name that ends
    // with its stored value.
    a->setValueForKey(qlonglong(99), QStringLiteral("duration"));
    r->setObjectForKey(night, QStringLiteral("folder"));
    b->setValueForKey(QStringLiteral("c"), QStringLiteral("name"));
    // The key has been written to, but its value equals the file's again, so a fetch by name must
    // still find b and nothing under c.
    b->setValueForKey(QStringLiteral("b"), QStringLiteral("name"));
    auto is = [](const char* key, const QVariant& value) {
        return P::comparison(QString::fromLatin1(key), Op::EqualTo, value);
    };
    struct Case
    {
        KPStorePredicateRef predicate;
        QStringList expected;
    };
    // Duration 99 exists only in memory and 10 only in the file, so the first finds a and the
    // second nothing. Night has b from the file and r from the pending move, both directly and
    // through folder.name. The negated test on Day gives the fifty clips without a folder plus b
    // and r: an absent to-one counts as not equal, while a is still in Day.
    const Case cases[] = {
        {is("name", QStringLiteral("a")), {QStringLiteral("a")}},
        {is("name", QStringLiteral("b")), {QStringLiteral("b")}},
        {is("duration", qlonglong(99)), {QStringLiteral("a")}},
        {is("duration", qlonglong(10)), {}},
        {is("iso", qlonglong(100)), {QStringLiteral("r")}},
        {is("folder", kpObjectValue(night)), {QStringLiteral("b"), QStringLiteral("r")}},
        {is("folder", kpObjectValue(day)), {QStringLiteral("a")}},
        {is("folder.name", QStringLiteral("Night")), {QStringLiteral("b"), QStringLiteral("r")}},
        {P::notPredicate(is("folder", kpObjectValue(day))),
         QStringList(50, QStringLiteral("other")) + QStringList{QStringLiteral("b"), QStringLiteral("r")}},
        {P::andPredicate({is("iso", qlonglong(100)), is("folder", kpObjectValue(night))}), {QStringLiteral("r")}},
        {P::orPredicate({is("name", QStringLiteral("b")), is("duration", qlonglong(99))}),
         {QStringLiteral("a"), QStringLiteral("b")}},
    };
    // Each predicate runs through the abstract root as well as through Clip. Keys such as iso
    // belong to a sub-entity, and both fetches must still give the same names.
    for (const Case& k : cases)
        for (const char* entity : {"Owner", "Clip"}) {
            QStringList found = names(fetch(*c, entity, k.predicate));
            found.sort();
            QStringList expected = k.expected;
            expected.sort();
            EXPECT_EQ(found, expected) << entity << " " << k.predicate->predicateFormat().toStdString();
        }
}

TEST(KPStore, PredicatesInSQLAndMemoryAgree)
{
    KPStoreFixture f;
    auto c = f.newContext();
    auto day = insert(*c, "Folder", "Day");
    struct Row { const char* name; QVariant duration; const char* scene; };
    // One duration is 0 and one is missing, one scene is missing, and the names vary in case and
    // accent. Each predicate below depends on one of these differences.
    const Row rows[] = {{"A001", qlonglong(10), "1"}, {"a002", qlonglong(0), nullptr}, {"B001", QVariant(), "2"},
                        {"Ä003", qlonglong(30), "1"}};
    for (const Row& r : rows) {
        auto o = c->insertNewObjectForEntityForName(QStringLiteral("Clip"));
        o->setValueForKey(QString::fromUtf8(r.name), QStringLiteral("name"));
        // For B001 the value is invalid, which stores no duration at all.
        o->setValueForKey(r.duration, QStringLiteral("duration"));
        if (r.scene)
            o->setValueForKey(QString::fromLatin1(r.scene), QStringLiteral("scene"));
        o->setObjectForKey(day, QStringLiteral("folder"));
    }
    ASSERT_TRUE(c->save());
    const int cd = P::CaseInsensitive | P::DiacriticInsensitive;
    struct Case { KPStorePredicateRef predicate; int expected; };
    // NotEqualTo counts rows without a value: a duration other than 0 matches 10, 30 and the
    // missing one, so 3, where a bare SQL <> would drop the NULL. BeginsWith A0 gives 3 with both
    // options (A001, a002, Ä003) and 1 without. Between includes its ends, so 0 and 10 both match.
    // The custom predicate is a function that SQL cannot run, so the AND has to combine both ways
    // of testing. An OR of nothing matches nothing.
    const Case cases[] = {
        {P::comparison(QStringLiteral("duration"), Op::EqualTo, qlonglong(0)), 1},
        {P::comparison(QStringLiteral("duration"), Op::NotEqualTo, qlonglong(0)), 3},
        {P::comparison(QStringLiteral("duration"), Op::EqualTo, QVariant()), 1},
        {P::comparison(QStringLiteral("duration"), Op::GreaterThan, qlonglong(5)), 2},
        {P::comparison(QStringLiteral("scene"), Op::NotEqualTo, QVariant()), 3},
        {P::comparison(QStringLiteral("name"), Op::BeginsWith, QStringLiteral("A0"), cd), 3},
        {P::comparison(QStringLiteral("name"), Op::BeginsWith, QStringLiteral("A0")), 1},
        {P::comparison(QStringLiteral("name"), Op::Contains, QStringLiteral("00")), 4},
        {P::comparison(QStringLiteral("name"), Op::EndsWith, QStringLiteral("01")), 2},
        {P::comparison(QStringLiteral("name"), Op::In, QVariantList{QStringLiteral("A001"), QStringLiteral("B001")}), 2},
        {P::comparison(QStringLiteral("duration"), Op::Between, QVariantList{qlonglong(0), qlonglong(10)}), 2},
        {P::comparison(QStringLiteral("folder.name"), Op::EqualTo, QStringLiteral("Day")), 4},
        {P::comparison(QStringLiteral("folder"), Op::EqualTo, kpObjectValue(day)), 4},
        {P::comparison(QStringLiteral("folder.owners.@count"), Op::EqualTo, qlonglong(4)), 4},
        {P::notPredicate(P::comparison(QStringLiteral("scene"), Op::EqualTo, QStringLiteral("1"))), 2},
        {P::orPredicate({P::comparison(QStringLiteral("scene"), Op::EqualTo, QStringLiteral("2")),
                         P::comparison(QStringLiteral("duration"), Op::EqualTo, qlonglong(0))}), 2},
        {P::andPredicate({P::comparison(QStringLiteral("scene"), Op::EqualTo, QStringLiteral("1")),
                          P::custom([](const QVariant& o) { return kpValueForKey(o, QStringLiteral("duration")).toInt() > 20; })}), 1},
        {P::orPredicate({}), 0},
    };
    for (const Case& k : cases) {
        // A fresh context for each case, so the fetch meets no changes and no objects from the
        // case before.
        auto viaSQL = f.newContext();
        const auto fetched = fetch(*viaSQL, "Clip", k.predicate);
        EXPECT_EQ(fetched.size(), k.expected) << k.predicate->predicateFormat().toStdString();
        // Tests each clip in memory with the same predicate. Both counts are compared with the
        // written number, so an error shared by the two ways is caught as well.
        int inMemory = 0;
        for (const auto& o : fetch(*viaSQL, "Clip"))
            inMemory += k.predicate->evaluateWithObject(kpObjectValue(o)) ? 1 : 0;
        EXPECT_EQ(inMemory, k.expected) << k.predicate->predicateFormat().toStdString();
    }
}

TEST(KPStore, ValidationErrors)
{
    KPStoreFixture f;
    auto c = f.newContext();
    auto clip = c->insertNewObjectForEntityForName(QStringLiteral("Clip"));
    // A new object starts with the model's default, so the missing name below has to be made on
    // purpose.
    EXPECT_EQ(clip->valueForKey(QStringLiteral("name")), QStringLiteral("untitled"));
    clip->setValueForKey(QVariant(), QStringLiteral("name"));
    KPError error;
    EXPECT_FALSE(c->save(&error));
    EXPECT_EQ(error.code(), KPValidationMissingMandatoryPropertyError);
    EXPECT_EQ(error.userInfoValue(KPValidationKeyErrorKey), QStringLiteral("name"));
    // A second clip without a name. With two failures the save reports one collective error that
    // carries both in its details.
    c->insertNewObjectForEntityForName(QStringLiteral("Clip"))->setValueForKey(QVariant(), QStringLiteral("name"));
    EXPECT_FALSE(c->save(&error));
    EXPECT_EQ(error.code(), KPValidationMultipleErrorsError);
    EXPECT_EQ(error.userInfoValue(KPDetailedErrorsKey).toList().size(), 2);
    // Drops both invalid clips, which would otherwise fail the saves that follow.
    c->rollback();
    auto task = insert(*c, "Task", "t");
    // Outside the permitted range from 0 to 1. The error must carry the rule's own text, which is
    // compared below.
    task->setValueForKey(1.5, QStringLiteral("progress"));
    EXPECT_FALSE(c->save(&error));
    EXPECT_EQ(error.code(), KPManagedObjectValidationError);
    EXPECT_EQ(error.localizedFailureReason(), QStringLiteral("Progress lies between 0 and 1."));
    task->setValueForKey(0.5, QStringLiteral("progress"));
    EXPECT_TRUE(c->save(&error));
    // Owner is abstract, and the other name is not in the model. Both count as errors in the
    // calling code and so throw instead of filling a KPError.
    EXPECT_THROW(c->insertNewObjectForEntityForName(QStringLiteral("Owner")), KPException);
    EXPECT_THROW(c->insertNewObjectForEntityForName(QStringLiteral("Nothing")), KPException);
}

TEST(KPStore, ObservationAndUndo)
{
    KPStoreFixture f;
    auto c = f.newContext();
    auto undo = std::make_shared<KPUndoManager>();
    c->setUndoManager(undo);
    auto folder = insert(*c, "Folder", "Day");
    auto clip = insert(*c, "Clip", "A001");
    // Closes the step that holds the two inserts. The undo below then takes back the folder and
    // the new name together and leaves both objects in the context.
    c->processPendingChanges();
    QList<KPKeyValueChangeKind> kinds;
    auto observation = kpObserve(folder.get(), QStringLiteral("owners"), KPKeyValueObservingOptionNew,
                                 [&](const QString&, KPObject*, const KPKeyValueChange& change) { kinds.append(change.kind); });
    int nameChanges = 0;
    auto nameObservation = kpObserve(clip.get(), QStringLiteral("name"), 0,
                                     [&](const QString&, KPObject*, const KPKeyValueChange&) { ++nameChanges; });
    clip->setObjectForKey(folder, QStringLiteral("folder"));
    clip->setValueForKey(QStringLiteral("A002"), QStringLiteral("name"));
    // Only the clip's to-one was set; the folder's observer hears of it through the inverse, as an
    // insertion into owners.
    EXPECT_EQ(kinds, QList<KPKeyValueChangeKind>{KPKeyValueChangeKind::Insertion});
    EXPECT_EQ(nameChanges, 1);
    c->undo();
    EXPECT_EQ(clip->valueForKey(QStringLiteral("name")), QStringLiteral("A001"));
    EXPECT_FALSE(clip->objectForKey(QStringLiteral("folder")));
    // Undo passes through the same announcements, so the observer sees the clip leave again.
    EXPECT_EQ(kinds.last(), KPKeyValueChangeKind::Removal);
    c->redo();
    EXPECT_EQ(clip->valueForKey(QStringLiteral("name")), QStringLiteral("A002"));
    EXPECT_EQ(clip->objectForKey(QStringLiteral("folder")), folder);

    int didChange = 0;
    KPNotificationObservation changes(KPManagedObjectContextObjectsDidChangeNotification, c.get(),
                                      [&](const KPNotification& n) { didChange += n.userInfo.contains(KPDeletedObjectsKey); });
    c->deleteObject(clip);
    c->processPendingChanges();
    EXPECT_EQ(didChange, 1);
}

// To-many changes are announced only where someone can hear them: an observed folder and an
// unobserved one go through the same changes (added, moved away by the inverse, removed, replaced
// whole; an ordered to-many too) and end alike, and the observer hears every change with its kind,
// objects and indexes.
TEST(KPStore, ToManyChangesReachObserversAndLeaveUnobservedObjectsAlike)
{
    KPStoreFixture f;
    auto c = f.newContext();
    // One announced change in a form that can be compared: members by name, and the positions for
    // ordered relationships.
    struct Heard
    {
        KPKeyValueChangeKind kind;
        QStringList newNames;
        QStringList oldNames;
        QList<qsizetype> indexes;
    };
    const auto namesOf = [](const QVariant& value) {
        QStringList out;
        for (const QVariant& v : value.toList())
            out.append(kpObjectFromValue<KPManagedObject>(v)->valueForKey(QStringLiteral("name")).toString());
        return out;
    };
    QList<Heard> heard;
    const auto record = [&](const QString&, KPObject*, const KPKeyValueChange& change) {
        heard.append({change.kind, namesOf(change.newValue), namesOf(change.oldValue), change.indexes});
    };
    // The same steps for any folder and task. Owners goes from A to A, B, then B after the inverse
    // moves A away, then B, D, and finally D. Sources goes from D, A to D, A, B and then D, B. The
    // suffix tells the clips of the two runs apart.
    const auto run = [&](const KPManagedObjectRef& folder, const KPManagedObjectRef& task, const char* suffix) {
        const auto clip = [&](const char* name) { return insert(*c, "Clip", (QByteArray(name) + suffix).constData()); };
        auto a = clip("A"), b = clip("B"), d = clip("D");
        auto elsewhere = insert(*c, "Folder", "Elsewhere");
        folder->addObjectForKey(a, QStringLiteral("owners"));
        b->setObjectForKey(folder, QStringLiteral("folder"));  // by the inverse
        folder->addObjectForKey(a, QStringLiteral("owners"));  // already a member: nothing
        a->setObjectForKey(elsewhere, QStringLiteral("folder")); // moved away by the inverse
        folder->setObjectsForKey({b, d}, QStringLiteral("owners"));
        folder->removeObjectForKey(b, QStringLiteral("owners"));
        task->setObjectsForKey({d, a}, QStringLiteral("sources"));
        task->addObjectForKey(b, QStringLiteral("sources"));
        task->removeObjectForKey(a, QStringLiteral("sources"));
        EXPECT_EQ(d->objectForKey(QStringLiteral("folder")), folder);
        EXPECT_FALSE(b->objectForKey(QStringLiteral("folder")));
        EXPECT_EQ(a->objectForKey(QStringLiteral("folder")), elsewhere);
        return std::pair(names(folder->objectsForKey(QStringLiteral("owners"))), names(task->objectsForKey(QStringLiteral("sources"))));
    };
    auto quietFolder = insert(*c, "Folder", "Quiet");
    auto quietTask = insert(*c, "Task", "quiet");
    const auto quiet = run(quietFolder, quietTask, "q");
    // Nothing is observed yet in the first run. Its end state serves as the measure for the
    // observed run.
    EXPECT_TRUE(heard.isEmpty());

    auto heardFolder = insert(*c, "Folder", "Heard");
    auto heardTask = insert(*c, "Task", "heard");
    const KPKeyValueObservingOptions both = KPKeyValueObservingOptionNew | KPKeyValueObservingOptionOld;
    // Registered only after the inserts, so the recorded changes come from run() alone. The
    // returned observations are kept in variables for the whole second run.
    auto owners = kpObserve(heardFolder.get(), QStringLiteral("owners"), both, record);
    auto sources = kpObserve(heardTask.get(), QStringLiteral("sources"), both, record);
    const auto loud = run(heardFolder, heardTask, "h");
    ASSERT_TRUE(c->save());

    EXPECT_EQ(quiet.first, QStringList{QStringLiteral("Dq")});
    EXPECT_EQ(loud.first, QStringList{QStringLiteral("Dh")});
    EXPECT_EQ(quiet.second, (QStringList{QStringLiteral("Dq"), QStringLiteral("Bq")}));
    EXPECT_EQ(loud.second, (QStringList{QStringLiteral("Dh"), QStringLiteral("Bh")}));
    using K = KPKeyValueChangeKind;
    const QStringList none;
    const auto one = [](const char* name) { return QStringList{QString::fromLatin1(name)}; };
    // Adding A a second time leaves no entry, and replacing the owners announces only D, since B
    // was a member before. The entries for sources have positions: A is removed from index 1 of D,
    // A, B.
    const QList<std::tuple<K, QStringList, QStringList, QList<qsizetype>>> expected{
        {K::Insertion, one("Ah"), none, {}}, // owners: added
        {K::Insertion, one("Bh"), none, {}}, // by the inverse
        {K::Removal, none, one("Ah"), {}},   // moved away
        {K::Insertion, one("Dh"), none, {}}, // replaced whole: B stays, D joins
        {K::Removal, none, one("Bh"), {}},
        {K::Insertion, one("Dh"), none, {0}}, // sources, ordered: by index
        {K::Insertion, one("Ah"), none, {1}},
        {K::Insertion, one("Bh"), none, {2}},
        {K::Removal, none, one("Ah"), {1}},
    };
    // Stops on a different length, as the loop below indexes both lists together.
    ASSERT_EQ(heard.size(), expected.size());
    for (qsizetype i = 0; i < heard.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(heard[i].kind, std::get<0>(expected[i]));
        EXPECT_EQ(heard[i].newNames, std::get<1>(expected[i]));
        EXPECT_EQ(heard[i].oldNames, std::get<2>(expected[i]));
        EXPECT_EQ(heard[i].indexes, std::get<3>(expected[i]));
    }
}

// Stands in as the class of Tag and counts two lifecycle callbacks: being filled from the store
// and being turned back into a fault.
struct FaultRecorder : KPManagedObject
{
    KP_OBJECT(FaultRecorder)
public:
    // Static, so the counts run over all objects of the class and over all contexts. The test sets
    // them to zero before it measures.
    static inline int turned = 0;
    static inline int fetched = 0;
    void willTurnIntoFault() override { ++turned; }
    void awakeFromFetch() override { ++fetched; }
};
// Registers the class under the name that the changed model text gives for Tag, which is how the
// store finds it.
KP_REGISTER_CLASS(FaultRecorder, KPManagedObject);

// A store of the test model beside the fixture's, its entity Tag served by the named class; null
// when it cannot be opened.
KPPersistentStoreCoordinatorRef kpStoreCoordinatorWithTagClass(const KPStoreFixture& f, const char* className)
{
    QByteArray json = kpStoreTestModelJSON(1);
    // Depends on the exact spelling of the entity in the test model's JSON. Without a match the
    // text would stay as it is, and Tag would keep its usual class.
    json.replace("\"name\": \"Tag\"", QByteArray("\"class\": \"") + className + "\", \"name\": \"Tag\"");
    auto model = KPManagedObjectModel::modelWithJSON(json);
    if (!model)
        return nullptr;
    auto coordinator = std::make_shared<KPPersistentStoreCoordinator>(model);
    // The file is named after the class, so stores for different classes don't meet in the
    // fixture's folder.
    if (!coordinator->addPersistentStoreWithType(KPSQLiteStoreType, {}, f.folder + QStringLiteral("/%1.kxdb").arg(QLatin1String(className)), {}))
        return nullptr;
    return coordinator;
}

KPManagedObjectContextRef kpStoreContextOn(const KPPersistentStoreCoordinatorRef& coordinator)
{
    auto context = std::make_shared<KPManagedObjectContext>();
    context->setPersistentStoreCoordinator(coordinator);
    return context;
}

// Has no registration macro on purpose: the test has to make objects of Tag before the class is
// known.
struct LateRegisteredTag : KPManagedObject
{
    KP_OBJECT(LateRegisteredTag)
};

// Entity classes are looked up once until the next registration: a class registered after a
// context first made objects of its entity without it serves the objects made from then on,
// inserted or fetched.
TEST(KPStore, EntityClassRegisteredLaterServesLaterObjects)
{
    KPStoreFixture f;
    const KPPersistentStoreCoordinatorRef coordinator = kpStoreCoordinatorWithTagClass(f, "LateRegisteredTag");
    ASSERT_TRUE(coordinator);
    auto c = kpStoreContextOn(coordinator);
    auto before = insert(*c, "Tag", "before");
    // The model names a class that isn't registered yet, so the object is a plain managed object
    // and the insert still works.
    EXPECT_FALSE(std::dynamic_pointer_cast<LateRegisteredTag>(before));
    ASSERT_TRUE(c->save());
    // Uses the exact name from the model. From this point the earlier answer, that there is no
    // such class, must no longer be used.
    KPClassRegistry::shared().registerClass(QStringLiteral("LateRegisteredTag"), KPManagedObject::staticClassName(),
                                            [] { return std::make_shared<LateRegisteredTag>(); });
    EXPECT_TRUE(std::dynamic_pointer_cast<LateRegisteredTag>(insert(*c, "Tag", "after")));
    // A second context, because the first still holds the saved tag as an object of the old class.
    // Only one tag is expected, as the one named after was never saved.
    auto c2 = kpStoreContextOn(coordinator);
    const QList<KPManagedObjectRef> fetched = fetch(*c2, "Tag");
    ASSERT_EQ(fetched.size(), 1);
    EXPECT_TRUE(std::dynamic_pointer_cast<LateRegisteredTag>(fetched.front()));
}

TEST(KPStore, FaultsRefreshResetAndLifecycle)
{
    KPStoreFixture f;
    const KPPersistentStoreCoordinatorRef coordinator = kpStoreCoordinatorWithTagClass(f, "FaultRecorder");
    ASSERT_TRUE(coordinator);
    auto c = kpStoreContextOn(coordinator);
    auto tag = insert(*c, "Tag", "hero");
    EXPECT_EQ(tag->className(), QStringLiteral("FaultRecorder"));
    ASSERT_TRUE(c->save());
    auto c2 = kpStoreContextOn(coordinator);
    // Cleared after the insert and the save, so only what c2 does is counted.
    FaultRecorder::fetched = FaultRecorder::turned = 0;
    // Gives an object without reading its row; the first value asked for fires the fault.
    auto fault = c2->objectWithID(tag->objectID());
    // A fault fired, a set and a refresh each move the object's values stamp and the stamp of
    // all objects (what keeps values read from objects checks the latter first).
    quint64 stamp = fault->valuesStamp();
    quint64 any = KPManagedObject::anyValuesStamp();
    // Compares both stamps with the last ones seen and then takes the current ones as the new
    // base, so each call answers for just the step before it.
    const auto stampsMoved = [&] {
        const bool moved = fault->valuesStamp() != stamp && KPManagedObject::anyValuesStamp() != any;
        stamp = fault->valuesStamp();
        any = KPManagedObject::anyValuesStamp();
        return moved;
    };
    EXPECT_TRUE(fault->isFault());
    EXPECT_EQ(fault->valueForKey(QStringLiteral("name")), QStringLiteral("hero"));
    EXPECT_TRUE(stampsMoved());
    EXPECT_FALSE(fault->isFault());
    // One read of a value fills the whole object, so the callback has run once.
    EXPECT_EQ(FaultRecorder::fetched, 1);
    fault->setValueForKey(QStringLiteral("changed"), QStringLiteral("name"));
    EXPECT_TRUE(stampsMoved());
    // With false the unsaved name is thrown away and the object becomes a fault again, so the next
    // read brings back the stored text.
    c2->refreshObject(fault, false);
    EXPECT_TRUE(stampsMoved());
    EXPECT_EQ(FaultRecorder::turned, 1);
    EXPECT_EQ(fault->valueForKey(QStringLiteral("name")), QStringLiteral("hero"));
    c2->reset();
    // The read above had filled the object once more, so the reset turns it into a fault a second
    // time.
    EXPECT_EQ(FaultRecorder::turned, 2);
    // Empties the shared pointer and so lets the context go, unlike c2->reset() above, which
    // clears the context but keeps it.
    c2.reset();
    c.reset();
}

TEST(KPStore, MergeFromAnotherThread)
{
    KPStoreFixture f;
    auto setup = f.newContext();
    auto folder = insert(*setup, "Folder", "Day");
    auto edited = insert(*setup, "Clip", "edited");
    edited->setObjectForKey(folder, QStringLiteral("folder"));
    ASSERT_TRUE(setup->save());

    auto main = f.newContext();
    auto mainFolder = main->existingObjectWithID(folder->objectID());
    auto mainEdited = main->existingObjectWithID(edited->objectID());
    ASSERT_EQ(mainFolder->objectsForKey(QStringLiteral("owners")).size(), 1);
    // An unsaved edit in the receiving context. The other context changes a different attribute of
    // the same clip, and the merge must keep both.
    mainEdited->setValueForKey(QStringLiteral("scene 7"), QStringLiteral("scene"));
    QList<KPKeyValueChangeKind> kinds;
    // Watches the to-many in the receiving context, where only the merge can change it from here
    // on.
    auto observation = kpObserve(mainFolder.get(), QStringLiteral("owners"), 0,
                                 [&](const QString&, KPObject*, const KPKeyValueChange& change) { kinds.append(change.kind); });

    KPNotification saved;
    // The worker uses a context of its own under that context's lock. It shares only identifiers
    // and the notification with this thread, and the join comes before the notification is read.
    std::thread worker([&] {
        auto background = f.newContext();
        background->lock();
        KPNotificationObservation catcher(KPManagedObjectContextDidSaveNotification, background.get(),
                                          [&](const KPNotification& n) { saved = n; });
        auto fresh = insert(*background, "Clip", "fresh");
        fresh->setObjectForKey(background->existingObjectWithID(folder->objectID()), QStringLiteral("folder"));
        auto other = background->existingObjectWithID(edited->objectID());
        other->setValueForKey(QStringLiteral("renamed"), QStringLiteral("name"));
        EXPECT_TRUE(background->save());
        background->unlock();
    });
    worker.join();
    ASSERT_TRUE(saved.userInfo.contains(KPSavedChangesKey));
    main->mergeChangesFromContextDidSaveNotification(saved);
    // The save touched two clips, but only the new one joined the folder, so the observer must
    // hear one insertion and nothing for the rename.
    EXPECT_EQ(kinds, QList<KPKeyValueChangeKind>{KPKeyValueChangeKind::Insertion});
    EXPECT_EQ(names(mainFolder->objectsForKey(QStringLiteral("owners"))).size(), 2);
    // The name was untouched here and takes the merged value; scene was edited here and keeps the
    // local one, so the object still has changes.
    EXPECT_EQ(mainEdited->valueForKey(QStringLiteral("name")), QStringLiteral("renamed"));
    EXPECT_EQ(mainEdited->valueForKey(QStringLiteral("scene")), QStringLiteral("scene 7"));
    EXPECT_TRUE(mainEdited->hasChanges());
    // The snapshot moved forward: saving the own edit is no conflict.
    KPError error;
    EXPECT_TRUE(main->save(&error)) << error.localizedDescription().toStdString();
    auto check = f.newContext();
    auto stored = check->existingObjectWithID(edited->objectID());
    EXPECT_EQ(stored->valueForKey(QStringLiteral("name")), QStringLiteral("renamed"));
    EXPECT_EQ(stored->valueForKey(QStringLiteral("scene")), QStringLiteral("scene 7"));
}

// A to-one read keeps its target: it must follow every way the stored target or the registry
// changes (a merged move, a refault, a delete merged from elsewhere, a reset).
TEST(KPStore, ToOneReadsFollowTheRegistry)
{
    KPStoreFixture f;
    auto setup = f.newContext();
    auto first = insert(*setup, "Clip", "first");
    auto second = insert(*setup, "Clip", "second");
    auto version = setup->insertNewObjectForEntityForName(QStringLiteral("Version"));
    version->setObjectForKey(first, QStringLiteral("owner"));
    ASSERT_TRUE(setup->save());

    auto main = f.newContext();
    auto mainVersion = main->existingObjectWithID(version->objectID());
    const KPManagedObjectRef owner = mainVersion->objectForKey(QStringLiteral("owner"));
    ASSERT_TRUE(owner);
    EXPECT_EQ(owner->objectID(), first->objectID());
    // A repeated read must give the very same object, as it may be answered from the target kept
    // by the first.
    EXPECT_EQ(mainVersion->objectForKey(QStringLiteral("owner")), owner);

    // Moved by another context's save and merged: the new target, the registry's object for it.
    auto mergeSaveOf = [&](const std::function<void(KPManagedObjectContext&)>& change) { mergeSaveInto(f, *main, change); };
    // The change works on the other context's own objects, looked up by identifier; objects must
    // not be mixed between contexts.
    mergeSaveOf([&](KPManagedObjectContext& other) {
        other.existingObjectWithID(version->objectID())
            ->setObjectForKey(other.existingObjectWithID(second->objectID()), QStringLiteral("owner"));
    });
    const KPManagedObjectRef moved = mainVersion->objectForKey(QStringLiteral("owner"));
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->objectID(), second->objectID());
    // The kept target must be the registered object, or the context would have two objects for one
    // row.
    EXPECT_EQ(moved, main->objectWithID(second->objectID()));

    // Refaulted: the stored identifier is read again and leads to the same registered object.
    main->refreshObject(mainVersion, false);
    EXPECT_TRUE(mainVersion->isFault());
    EXPECT_EQ(mainVersion->objectForKey(QStringLiteral("owner")), moved);

    // The target deleted elsewhere: the merge forgets it, and the read never hands it out again.
    mergeSaveOf([&](KPManagedObjectContext& other) { other.deleteObject(other.existingObjectWithID(second->objectID())); });
    EXPECT_FALSE(mainVersion->objectForKey(QStringLiteral("owner")));

    // A reset forgets everything: the old object reads nothing, a fresh one reads the store.
    mergeSaveOf([&](KPManagedObjectContext& other) {
        other.existingObjectWithID(version->objectID())
            ->setObjectForKey(other.existingObjectWithID(first->objectID()), QStringLiteral("owner"));
    });
    const KPManagedObjectRef before = mainVersion->objectForKey(QStringLiteral("owner"));
    ASSERT_TRUE(before);
    main->reset();
    // The old object no longer belongs to a filled context. Handing out its former target would
    // keep objects alive that the context has forgotten.
    EXPECT_FALSE(mainVersion->objectForKey(QStringLiteral("owner")));
    auto fresh = main->existingObjectWithID(version->objectID());
    const KPManagedObjectRef after = fresh->objectForKey(QStringLiteral("owner"));
    ASSERT_TRUE(after);
    // A new object for the same row: the pointer differs, while the identifier below is equal.
    EXPECT_NE(after, before);
    EXPECT_EQ(after->objectID(), first->objectID());
    EXPECT_EQ(after, main->objectWithID(first->objectID()));
}

TEST(KPStore, ConflictsFollowTheMergePolicy)
{
    KPStoreFixture f;
    auto setup = f.newContext();
    auto clip = insert(*setup, "Clip", "A001");
    ASSERT_TRUE(setup->save());
    auto a = f.newContext();
    auto b = f.newContext();
    // Both contexts read the clip before either saves, so both start from the same row version.
    auto inA = a->existingObjectWithID(clip->objectID());
    auto inB = b->existingObjectWithID(clip->objectID());
    inA->setValueForKey(QStringLiteral("from A"), QStringLiteral("name"));
    ASSERT_TRUE(a->save());
    // A different attribute from the one A saved. It is a conflict all the same, since the version
    // belongs to the row and not to single columns.
    inB->setValueForKey(QStringLiteral("scene B"), QStringLiteral("scene"));
    KPError error;
    EXPECT_FALSE(b->save(&error));
    EXPECT_EQ(error.code(), KPManagedObjectMergeError);
    EXPECT_EQ(error.userInfoValue(KPPersistentStoreSaveConflictsErrorKey).toList().size(), 1);
    // Under this policy the keys changed here win and the others come from the store, so the row
    // ends up with A's name and B's scene.
    b->setMergePolicy(KPMergeByPropertyObjectTrumpMergePolicy);
    EXPECT_TRUE(b->save(&error)) << error.localizedDescription().toStdString();
    // The object in memory takes over the store's value too and doesn't only leave it alone in the
    // file.
    EXPECT_EQ(inB->valueForKey(QStringLiteral("name")), QStringLiteral("from A"));
    auto check = f.newContext();
    auto stored = check->existingObjectWithID(clip->objectID());
    EXPECT_EQ(stored->valueForKey(QStringLiteral("name")), QStringLiteral("from A"));
    EXPECT_EQ(stored->valueForKey(QStringLiteral("scene")), QStringLiteral("scene B"));

    // Rollback: the store's version wins.
    inA->setValueForKey(QStringLiteral("A again"), QStringLiteral("name"));
    // A still has the version from its own save, and B has saved since. The save reports success,
    // but A's edit is dropped in favour of the stored row.
    a->setMergePolicy(KPRollbackMergePolicy);
    EXPECT_TRUE(a->save());
    EXPECT_EQ(inA->valueForKey(QStringLiteral("name")), QStringLiteral("from A"));
    EXPECT_EQ(inA->valueForKey(QStringLiteral("scene")), QStringLiteral("scene B"));
}

// The first try of a save tests each updated row's version in its UPDATE; a conflict found
// there rolls the try back and the save runs again, reading the versions first. Everything the
// first try wrote before the conflict (an update, an updated object's join row, the inserted
// rows and their to-ones of each other) is written once by the second, and the conflict follows
// the merge policy.
TEST(KPStore, AConflictFoundByAnUpdateRunsTheSaveAgainWholly)
{
    KPStoreFixture f;
    auto setup = f.newContext();
    auto day = insert(*setup, "Folder", "Day");
    auto clip = insert(*setup, "Clip", "A001");
    auto old = insert(*setup, "Tag", "old");
    ASSERT_TRUE(setup->save());
    auto b = f.newContext();
    b->setMergePolicy(KPMergeByPropertyObjectTrumpMergePolicy);
    auto dayInB = b->existingObjectWithID(day->objectID());
    auto oldInB = b->existingObjectWithID(old->objectID());
    auto clipInB = b->existingObjectWithID(clip->objectID());
    // All three are read before A saves, so b has an outdated version of the clip when its own
    // save starts.
    ASSERT_TRUE(dayInB && oldInB && clipInB);
    auto a = f.newContext();
    a->existingObjectWithID(clip->objectID())->setValueForKey(QStringLiteral("from A"), QStringLiteral("name"));
    ASSERT_TRUE(a->save());

    // Updated in this order: the folder, the tag (a join row), then the conflicted clip.
    dayInB->setValueForKey(QStringLiteral("Day 1"), QStringLiteral("name"));
    // A change to a to-many on both sides, written as a join row and not as a column. It must be
    // there once after the second try.
    oldInB->addObjectForKey(clipInB, QStringLiteral("owners"));
    clipInB->setValueForKey(QStringLiteral("scene B"), QStringLiteral("scene"));
    auto night = insert(*b, "Folder", "Night");
    auto fresh = insert(*b, "Clip", "B001");
    fresh->setObjectForKey(night, QStringLiteral("folder"));
    // The new tag, clip and folder refer to each other, so the second try must use the same
    // identifiers for all three or the relations would break.
    insert(*b, "Tag", "new")->addObjectForKey(fresh, QStringLiteral("owners"));
    KPError error;
    ASSERT_TRUE(b->save(&error)) << error.localizedDescription().toStdString();
    EXPECT_EQ(clipInB->valueForKey(QStringLiteral("name")), QStringLiteral("from A"));

    auto check = f.newContext();
    auto named = [&](const char* entity, const char* name) {
        auto found = fetch(*check, entity, P::comparison(QStringLiteral("name"), Op::EqualTo, QString::fromLatin1(name)));
        EXPECT_EQ(found.size(), 1) << name;
        return found.value(0);
    };
    ASSERT_TRUE(named("Folder", "Day 1"));
    EXPECT_EQ(named("Clip", "B001")->objectForKey(QStringLiteral("folder")), named("Folder", "Night"));
    EXPECT_EQ(names(named("Tag", "new")->objectsForKey(QStringLiteral("owners"))), QStringList{QStringLiteral("B001")});
    // The old tag's member now has the name that A gave it, so the join row points at the right
    // clip and the conflict kept A's name.
    EXPECT_EQ(names(named("Tag", "old")->objectsForKey(QStringLiteral("owners"))), QStringList{QStringLiteral("from A")});
    EXPECT_EQ(named("Clip", "from A")->valueForKey(QStringLiteral("scene")), QStringLiteral("scene B"));

    // Each updated row's version moved once: the rolled-back try left none behind.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(f.path).constData(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    // Reads the version from the file on a separate connection; -1 stands for a missing row.
    const auto version = [&](const KPManagedObjectRef& o) {
        sqlite3_stmt* s = nullptr;
        const QString sql = QStringLiteral("SELECT Z_OPT FROM %1 WHERE Z_PK = %2").arg(o->entity()->tableName()).arg(o->objectID().rowID());
        EXPECT_EQ(sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &s, nullptr), SQLITE_OK);
        const int v = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int(s, 0) : -1;
        sqlite3_finalize(s);
        return v;
    };
    // Inserted rows start at 1. Folder and tag were each updated by one save and are at 2; the
    // clip was updated by A and then by b, so it is at 3. One more on any of them would mean that
    // the first try left something behind.
    EXPECT_EQ(version(day), 2);
    EXPECT_EQ(version(old), 2);
    EXPECT_EQ(version(clip), 3);
    sqlite3_close(db);
}

// Rows that a save changes alike (same entity, columns, values and versions) are written
// several per statement: each row keeps exactly its own values (an empty text is no absent
// one), a row that another context changed meanwhile is a conflict found inside such a
// statement, which rolls the try back and follows the merge policy, and every row's version
// moves once.
TEST(KPStore, RowsChangedAlikeAreWrittenTogetherWithTheirOwnValues)
{
    KPStoreFixture f;
    auto setup = f.newContext();
    QList<KPManagedObjectRef> clips;
    // 118 rows are clips and the last five raw clips. They share a table but not an entity, so
    // they don't belong in one common statement.
    for (int i = 0; i < 123; ++i)
        clips.append(insert(*setup, i < 118 ? "Clip" : "RawClip", qPrintable(QStringLiteral("C%1").arg(i))));
    ASSERT_TRUE(setup->save());
    auto a = f.newContext();
    QList<KPManagedObjectRef> inA;
    for (const KPManagedObjectRef& clip : clips)
        inA.append(a->existingObjectWithID(clip->objectID()));
    auto b = f.newContext();
    // Row 57 lies in the middle of a long run of rows that are changed alike, so the conflict
    // appears inside a statement for several rows and not at its edge.
    b->existingObjectWithID(clips[57]->objectID())->setValueForKey(QStringLiteral("from B"), QStringLiteral("name"));
    ASSERT_TRUE(b->save());

    for (int i = 0; i < clips.size(); ++i) {
        const KPManagedObjectRef& clip = inA[i];
        ASSERT_TRUE(clip);
        // Seven rows get an empty text, six get Y and the other 110 get X, so runs of different
        // lengths follow one another.
        clip->setValueForKey(i < 7    ? QString(QLatin1String(""))
                             : i < 13 ? QStringLiteral("Y")
                                      : QStringLiteral("X"),
                             QStringLiteral("scene"));
        // The last eight rows also change fps, which gives them another set of columns. Row 120
        // has a value of its own and splits the raw clips that would otherwise be alike.
        if (i >= 115)
            clip->setValueForKey(i == 120 ? 24.0 : 25.0, QStringLiteral("fps"));
    }
    sqlite3* db = nullptr;
    // Opened before the save, this connection stays open through both tries and sees only what was
    // committed.
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(f.path).constData(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    const QString table = clips[0]->entity()->tableName();
    const QString scene = clips[0]->entity()->propertyNamed(QStringLiteral("scene"))->columnName();
    const QString fps = clips[0]->entity()->propertyNamed(QStringLiteral("fps"))->columnName();
    const auto count = [&](const QString& where) {
        sqlite3_stmt* s = nullptr;
        const QString sql = QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2").arg(table, where);
        EXPECT_EQ(sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &s, nullptr), SQLITE_OK) << sql.toStdString();
        const int n = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int(s, 0) : -1;
        sqlite3_finalize(s);
        return n;
    };

    KPError error;
    // Under the default policy the conflict makes the save fail, and the error names the one row
    // concerned.
    EXPECT_FALSE(a->save(&error));
    EXPECT_EQ(error.code(), KPManagedObjectMergeError);
    EXPECT_EQ(error.userInfoValue(KPPersistentStoreSaveConflictsErrorKey).toList().size(), 1);
    // Rows before number 57 may have been written when the conflict was found. None may remain, so
    // no scene is set at all.
    EXPECT_EQ(count(scene + QStringLiteral(" IS NOT NULL")), 0);

    a->setMergePolicy(KPMergeByPropertyObjectTrumpMergePolicy);
    ASSERT_TRUE(a->save(&error)) << error.localizedDescription().toStdString();
    // Told apart from the count of NULL below: an empty text written as NULL would give 0 here and
    // 7 there.
    EXPECT_EQ(count(scene + QStringLiteral(" = ''")), 7);
    EXPECT_EQ(count(scene + QStringLiteral(" = 'Y'")), 6);
    EXPECT_EQ(count(scene + QStringLiteral(" = 'X'")), 110);
    EXPECT_EQ(count(scene + QStringLiteral(" IS NULL")), 0);
    EXPECT_EQ(count(fps + QStringLiteral(" = 25.0")), 7);
    EXPECT_EQ(count(fps + QStringLiteral(" = 24.0")), 1);
    EXPECT_EQ(count(fps + QStringLiteral(" IS NULL")), 115);
    // All rows but number 57 moved from 1 to 2. That one was also saved by b and is at 3, so the
    // repeated try raised no version twice.
    EXPECT_EQ(count(QStringLiteral("Z_OPT = 2")), 122);
    EXPECT_EQ(count(QStringLiteral("Z_OPT = 3 AND Z_PK = %1").arg(clips[57]->objectID().rowID())), 1);
    sqlite3_close(db);
    auto check = f.newContext();
    EXPECT_EQ(check->existingObjectWithID(clips[57]->objectID())->valueForKey(QStringLiteral("name")),
              QStringLiteral("from B"));
    EXPECT_EQ(check->existingObjectWithID(clips[120]->objectID())->valueForKey(QStringLiteral("scene")), QStringLiteral("X"));
}

// A context that knows only some of a row's related rows deletes it after another context
// added more: the delete rules reach the rows it never loaded, inside its save, and the other
// context's merge follows. Counted by SQL of its own on the file: no row points at a deleted one.
TEST(KPStore, DeleteRulesReachRowsTheSavingContextNeverLoaded)
{
    KPStoreFixture f;
    auto setup = f.newContext();
    auto project = insert(*setup, "Folder", "P");
    auto known = insert(*setup, "Clip", "X1");
    known->setObjectForKey(project, QStringLiteral("folder"));
    auto job = insert(*setup, "Job", "J");
    auto task = insert(*setup, "Task", "T1");
    task->setObjectForKey(job, QStringLiteral("job"));
    ASSERT_TRUE(setup->save());

    auto b = f.newContext();
    b->setMergePolicy(KPMergeByPropertyObjectTrumpMergePolicy);
    auto projectInB = b->existingObjectWithID(project->objectID());
    auto jobInB = b->existingObjectWithID(job->objectID());
    // Reading both to-manys loads them, so B now knows one clip and one task. What A adds later
    // reaches the file without B hearing of it, as nothing is merged into B.
    ASSERT_EQ(projectInB->objectsForKey(QStringLiteral("owners")).size(), 1);
    ASSERT_EQ(jobInB->objectsForKey(QStringLiteral("tasks")).size(), 1);

    // A adds a clip with a version (nullified with its clip), a sub-folder with a clip of its
    // own (cascaded twice) and a task of the job (deny).
    auto a = f.newContext();
    auto projectInA = a->existingObjectWithID(project->objectID());
    auto added = insert(*a, "Clip", "X2");
    added->setObjectForKey(projectInA, QStringLiteral("folder"));
    auto version = a->insertNewObjectForEntityForName(QStringLiteral("Version"));
    version->setObjectForKey(added, QStringLiteral("owner"));
    auto sub = insert(*a, "Folder", "S");
    sub->setObjectForKey(projectInA, QStringLiteral("parent"));
    auto deep = insert(*a, "Clip", "X3");
    deep->setObjectForKey(sub, QStringLiteral("folder"));
    auto late = insert(*a, "Task", "T2");
    late->setObjectForKey(a->existingObjectWithID(job->objectID()), QStringLiteral("job"));
    KPNotification aSaved;
    {
        // Kept inside a block, so the observation ends after this one save.
        KPNotificationObservation catcher(KPManagedObjectContextDidSaveNotification, a.get(),
                                          [&](const KPNotification& n) { aSaved = n; });
        ASSERT_TRUE(a->save());
    }

    // Deny: B removes the one task it knows, then deletes the job; the file still holds T2.
    b->deleteObject(b->existingObjectWithID(task->objectID()));
    b->deleteObject(jobInB);
    KPError error;
    EXPECT_FALSE(b->save(&error));
    EXPECT_EQ(error.code(), KPValidationRelationshipDeniedDeleteError) << error.localizedDescription().toStdString();
    // Brings back T1 and the job, which both count in the checks at the end.
    b->rollback();

    KPNotification bSaved;
    {
        KPNotificationObservation catcher(KPManagedObjectContextDidSaveNotification, b.get(),
                                          [&](const KPNotification& n) { bSaved = n; });
        // B knows only X1 below the project. X2, the sub-folder and the clip inside it have to be
        // found in the file.
        b->deleteObject(projectInB);
        ASSERT_TRUE(b->save(&error)) << error.localizedDescription().toStdString();
    }

    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(f.path).constData(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    const auto count = [&](const char* sql) {
        sqlite3_stmt* s = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db, sql, -1, &s, nullptr), SQLITE_OK) << sql;
        const int n = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int(s, 0) : -1;
        sqlite3_finalize(s);
        return n;
    };
    // Both folders are gone, and with them all three clips. Reaching X3 takes two steps, from the
    // project to the sub-folder and from there to the clip.
    EXPECT_EQ(count("SELECT COUNT(*) FROM ZFOLDER"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM ZOWNER"), 0);
    // The version's owner was deleted by the cascade, so its key must be cleared in the same save
    // even though B never saw either row.
    EXPECT_EQ(count("SELECT COUNT(*) FROM ZVERSION WHERE ZOWNER IS NULL"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM ZVERSION"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM ZTASK WHERE ZJOB IS NOT NULL AND ZJOB NOT IN (SELECT Z_PK FROM ZJOB)"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM ZJOB"), 1);
    sqlite3_close(db);

    // A hears of the rows B's rules reached.
    a->mergeChangesFromContextDidSaveNotification(bSaved);
    // The merge may mark the object as deleted or take it out of the context; either way it no
    // longer counts as a live member.
    EXPECT_TRUE(added->isDeleted() || !added->managedObjectContext());
    EXPECT_TRUE(deep->isDeleted() || !deep->managedObjectContext());
    EXPECT_FALSE(version->objectForKey(QStringLiteral("owner")));
    auto check = f.newContext();
    EXPECT_TRUE(fetch(*check, "Owner").isEmpty());
    // T1 and T2, since the failed deletion of the job was rolled back as a whole.
    EXPECT_EQ(fetch(*check, "Task").size(), 2);
}

// A to-many large enough to keep a membership index answers by its members through every kind
// of change: members merged in and out, removed and added again here, replaced whole.
TEST(KPStore, LargeToManysKeepTheirMembershipInStep)
{
    // The counts are followed through each step: 40 at first, 40 after the merge swaps one, 41,
    // then 40, and 36 after the replacement.
    KPStoreFixture f;
    auto main = f.newContext();
    auto day = insert(*main, "Folder", "Day");
    std::vector<KPManagedObjectRef> clips;
    for (int i = 0; i < 40; ++i) {
        clips.push_back(insert(*main, "Clip", QStringLiteral("A%1").arg(i, 3, 10, QLatin1Char('0')).toLatin1().constData()));
        clips.back()->setObjectForKey(day, QStringLiteral("folder"));
    }
    ASSERT_TRUE(main->save());
    const auto members = [&] { return day->objectsForKey(QStringLiteral("owners")).size(); };
    auto mergeSaveOf = [&](const std::function<void(KPManagedObjectContext&)>& change) { mergeSaveInto(f, *main, change); };
    // One member leaves and a new one joins in the same merge, so a check of the size alone would
    // see no difference. The steps below ask for exactly these two members.
    mergeSaveOf([&](KPManagedObjectContext& other) {
        other.existingObjectWithID(clips[0]->objectID())->setObjectForKey(nullptr, QStringLiteral("folder"));
        insert(other, "Clip", "B001")->setObjectForKey(other.existingObjectWithID(day->objectID()), QStringLiteral("folder"));
    });
    EXPECT_EQ(members(), 40);
    // Only works if the merge really took clip 0 out; an index that still listed it would treat
    // this as a repeated add and stay at 40.
    day->addObjectForKey(clips[0], QStringLiteral("owners"));
    EXPECT_EQ(members(), 41);
    EXPECT_EQ(clips[0]->objectForKey(QStringLiteral("folder")), day);
    auto merged = fetch(*main, "Clip", P::comparison(QStringLiteral("name"), Op::EqualTo, QStringLiteral("B001"))).value(0);
    ASSERT_TRUE(merged);
    // Removes the member that came in by the merge, which this context had not added itself.
    day->removeObjectForKey(merged, QStringLiteral("owners"));
    day->addObjectForKey(clips[1], QStringLiteral("owners")); // a member already
    EXPECT_EQ(members(), 40);
    EXPECT_FALSE(merged->objectForKey(QStringLiteral("folder")));
    QVariantList kept;
    // Keeps members 0 to 34, so 35 to 39 leave in one step.
    for (size_t i = 0; i < 35; ++i)
        kept.append(QVariant::fromValue(KPObjectRef(clips[i])));
    day->setValueForKey(kept, QStringLiteral("owners"));
    // Clip 39 has just been dropped and must count as new, while clip 2 was kept and must not be
    // added twice: 35 and one make 36.
    day->addObjectForKey(clips[39], QStringLiteral("owners"));
    day->addObjectForKey(clips[2], QStringLiteral("owners"));
    EXPECT_EQ(members(), 36);
    ASSERT_TRUE(main->save());
    auto check = f.newContext();
    EXPECT_EQ(check->existingObjectWithID(day->objectID())->objectsForKey(QStringLiteral("owners")).size(), 36);
}

// A save leaves an object's committed values equal to its values without a copy of them: every
// later change, rollback, refresh, merge and conflict must still see the values as saved.
TEST(KPStore, SavedObjectsKeepTheirCommittedValues)
{
    KPStoreFixture f;
    auto c = f.newContext();
    auto day = insert(*c, "Folder", "Day");
    auto night = insert(*c, "Folder", "Night");
    auto clip = insert(*c, "Clip", "A001");
    clip->setObjectForKey(day, QStringLiteral("folder"));
    ASSERT_TRUE(c->save());
    // Asks for the value as last saved or read, whatever the object holds at present.
    const auto committed = [&](const char* key) {
        return clip->committedValuesForKeys({QString::fromLatin1(key)}).value(QString::fromLatin1(key));
    };

    // Changes after the save, then rollback: the saved values come back.
    clip->setValueForKey(QStringLiteral("B002"), QStringLiteral("name"));
    clip->setObjectForKey(night, QStringLiteral("folder"));
    // The first change after a save is the moment when the saved values must be set apart;
    // otherwise this would already show B002.
    EXPECT_EQ(committed("name"), QStringLiteral("A001"));
    EXPECT_EQ(kpObjectFromValue<KPManagedObject>(committed("folder")), day);
    c->rollback();
    EXPECT_EQ(clip->valueForKey(QStringLiteral("name")), QStringLiteral("A001"));
    EXPECT_EQ(clip->objectForKey(QStringLiteral("folder")), day);

    // Saved again after a change: the new values are the committed ones.
    clip->setValueForKey(QStringLiteral("A001 take 2"), QStringLiteral("name"));
    ASSERT_TRUE(c->save());
    EXPECT_EQ(committed("name"), QStringLiteral("A001 take 2"));
    clip->setValueForKey(QStringLiteral("scratch"), QStringLiteral("name"));
    // Refreshing without keeping changes drops the edit. The next read must give the second saved
    // name, not the first.
    c->refreshObject(clip, false);
    EXPECT_EQ(clip->valueForKey(QStringLiteral("name")), QStringLiteral("A001 take 2"));

    // A merge of another context's save moves the committed values; a local edit then saves
    // without a conflict and rolls back to the merged value.
    auto other = f.newContext();
    auto there = other->existingObjectWithID(clip->objectID());
    // Changes an attribute and a to-one, since both kinds of value have to move in the receiving
    // context.
    there->setValueForKey(QStringLiteral("renamed"), QStringLiteral("name"));
    there->setObjectForKey(other->existingObjectWithID(night->objectID()), QStringLiteral("folder"));
    KPNotification saved;
    {
        KPNotificationObservation catcher(KPManagedObjectContextDidSaveNotification, other.get(),
                                          [&](const KPNotification& n) { saved = n; });
        ASSERT_TRUE(other->save());
    }
    c->mergeChangesFromContextDidSaveNotification(saved);
    EXPECT_EQ(clip->valueForKey(QStringLiteral("name")), QStringLiteral("renamed"));
    EXPECT_EQ(committed("name"), QStringLiteral("renamed"));
    EXPECT_EQ(kpObjectFromValue<KPManagedObject>(committed("folder")), night);
    // Two local edits on top of merged values. The rollback must stop at the merged state and not
    // go back to what this context itself saved last.
    clip->setValueForKey(QStringLiteral("scene 4"), QStringLiteral("scene"));
    clip->setValueForKey(QStringLiteral("local"), QStringLiteral("name"));
    c->rollback();
    EXPECT_EQ(clip->valueForKey(QStringLiteral("name")), QStringLiteral("renamed"));
    EXPECT_EQ(clip->objectForKey(QStringLiteral("folder")), night);
    clip->setValueForKey(QStringLiteral("scene 4"), QStringLiteral("scene"));
    KPError error;
    // Succeeds under the default policy, which refuses conflicts, so the merge must also have
    // moved the row version this context knows.
    EXPECT_TRUE(c->save(&error)) << error.localizedDescription().toStdString();

    // A conflict: a change elsewhere wins for the keys this context left alone, and the object
    // then commits the store's values.
    auto third = f.newContext();
    // This save is not merged into c, so c's row version is out of date and its next save meets a
    // conflict.
    third->existingObjectWithID(clip->objectID())->setValueForKey(QStringLiteral("from third"), QStringLiteral("name"));
    ASSERT_TRUE(third->save());
    c->setMergePolicy(KPMergeByPropertyObjectTrumpMergePolicy);
    clip->setValueForKey(QStringLiteral("scene 5"), QStringLiteral("scene"));
    EXPECT_TRUE(c->save(&error)) << error.localizedDescription().toStdString();
    EXPECT_EQ(clip->valueForKey(QStringLiteral("name")), QStringLiteral("from third"));
    // After the conflict the committed values are a mixture: the name from the third context and
    // the scene from this one. A later rollback has to return to exactly that.
    EXPECT_EQ(committed("name"), QStringLiteral("from third"));
    EXPECT_EQ(committed("scene"), QStringLiteral("scene 5"));
    clip->setValueForKey(QStringLiteral("x"), QStringLiteral("name"));
    c->rollback();
    EXPECT_EQ(clip->valueForKey(QStringLiteral("name")), QStringLiteral("from third"));
    auto check = f.newContext();
    auto stored = check->existingObjectWithID(clip->objectID());
    EXPECT_EQ(stored->valueForKey(QStringLiteral("name")), QStringLiteral("from third"));
    EXPECT_EQ(stored->valueForKey(QStringLiteral("scene")), QStringLiteral("scene 5"));
}

// The values that a fetch, a fault or a prefetch read are the object's committed values until it
// changes, whichever way its row was read: a change leaves them, a rollback brings them back.
TEST(KPStore, FetchedObjectsKeepTheirCommittedValues)
{
    KPStoreFixture f;
    auto c = f.newContext();
    auto day = insert(*c, "Folder", "Day");
    auto night = insert(*c, "Folder", "Night");
    auto clip = insert(*c, "Clip", "A001");
    clip->setObjectForKey(day, QStringLiteral("folder"));
    ASSERT_TRUE(c->save());
    const KPManagedObjectID id = clip->objectID();
    // Three ways to read the same row: by the fetch's own query, by looking it up by identifier,
    // and in bulk for an object that starts as a fault. Each must leave the object with the same
    // committed values.
    const std::vector<std::pair<const char*, std::function<KPManagedObjectRef(KPManagedObjectContext&)>>> roads{
        {"fetch", [](KPManagedObjectContext& x) { return fetch(x, "Clip").value(0); }},
        {"fault", [&](KPManagedObjectContext& x) { return x.existingObjectWithID(id); }},
        {"prefetch", [&](KPManagedObjectContext& x) {
             auto o = x.objectWithID(id);
             x.prefetchObjects({o});
             return o;
         }}};
    for (const auto& [road, read] : roads) {
        SCOPED_TRACE(road);
        // A context for each way, so the row is really read in that way and not found already
        // loaded.
        auto x = f.newContext();
        const KPManagedObjectRef o = read(*x);
        ASSERT_TRUE(o);
        const auto committed = [&](const char* key) {
            return o->committedValuesForKeys({QString::fromLatin1(key)}).value(QString::fromLatin1(key));
        };
        // Compares targets by identifier, because the objects of this context are not those that
        // saved the folders. An absent target gives an empty identifier.
        const auto folder = [](const QVariant& value) {
            const auto target = kpObjectFromValue<KPManagedObject>(value);
            return target ? target->objectID() : KPManagedObjectID();
        };
        o->setValueForKey(QStringLiteral("B002"), QStringLiteral("name"));
        o->setObjectForKey(x->existingObjectWithID(night->objectID()), QStringLiteral("folder"));
        EXPECT_EQ(committed("name"), QStringLiteral("A001"));
        EXPECT_EQ(folder(committed("folder")), day->objectID());
        x->rollback();
        EXPECT_EQ(o->valueForKey(QStringLiteral("name")), QStringLiteral("A001"));
        EXPECT_EQ(folder(o->valueForKey(QStringLiteral("folder"))), day->objectID());
        // Read again keeping the change: the row's values are committed, the change stays.
        o->setValueForKey(QStringLiteral("C003"), QStringLiteral("name"));
        // True keeps the unsaved name while the row is read again; false would have dropped it.
        x->refreshObject(o, true);
        EXPECT_EQ(o->valueForKey(QStringLiteral("name")), QStringLiteral("C003"));
        EXPECT_EQ(committed("name"), QStringLiteral("A001"));
    }
}

TEST(KPStore, WholeStoreCopyHoldsCommittedChanges)
{
    KPStoreFixture f;
    auto c = f.newContext();
    for (int i = 0; i < 50; ++i)
        insert(*c, "Folder", "saved");
    ASSERT_TRUE(c->save());
    // Must not turn up in a copy, which is made from the file and not from the context. Each copy
    // therefore has 50 folders and not 51.
    insert(*c, "Folder", "unsaved");
    const QString copy = f.folder + QStringLiteral("/copy.kxdb");
    KPError error;
    ASSERT_TRUE(f.coordinator->copyStoreToPath(copy, &error)) << error.localizedDescription().toStdString();
    // Copying the store onto itself has to be refused, as it would replace the file that is being
    // read.
    EXPECT_FALSE(f.coordinator->copyStoreToPath(f.path, &error));
    // A finished copy that cannot take its name (a folder is there) fails and leaves no partial file.
    const QString taken = f.folder + QStringLiteral("/taken");
    // A folder with something in it can't be replaced by a file of the same name, so the last step
    // of the copy is bound to fail.
    ASSERT_TRUE(QDir().mkpath(taken + QStringLiteral("/inside")));
    EXPECT_FALSE(f.coordinator->copyStoreToPath(taken, &error));
    // Hidden files are listed as well, so that a leftover under a name starting with a dot would
    // also be found.
    EXPECT_TRUE(QDir(f.folder).entryList({QStringLiteral("*.partial-*")}, QDir::Files | QDir::Hidden).isEmpty());
    const QString plain = f.folder + QStringLiteral("/plain.kxdb");
    // The callback gets the store's path and copies the file with plain means. This is only right
    // if nobody writes meanwhile and the file is complete by itself, with no journal beside it.
    ASSERT_TRUE(f.coordinator->performWholeStoreOperation(
        [&](const QString& path, KPError*) { return QFile::copy(path, plain); }, &error));
    EXPECT_FALSE(QFile::exists(f.path + QStringLiteral("-journal")));
    for (const QString& p : {copy, plain}) {
        auto coordinator = std::make_shared<KPPersistentStoreCoordinator>(f.model);
        ASSERT_TRUE(coordinator->addPersistentStoreWithType(KPSQLiteStoreType, {}, p, {}, &error));
        KPManagedObjectContext other;
        other.setPersistentStoreCoordinator(coordinator);
        EXPECT_EQ(other.countForFetchRequest(KPFetchRequest(QStringLiteral("Folder"))), 50);
    }
}

TEST(KPStore, DamagedFilesGiveErrors)
{
    KPStoreFixture f;
    auto c = f.newContext();
    // Enough text for a file of many pages, so that cutting it in half loses pages while its
    // header stays whole.
    for (int i = 0; i < 300; ++i)
        insert(*c, "Folder", "padding padding padding padding padding padding");
    ASSERT_TRUE(c->save());
    QFile original(f.path);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    const QByteArray bytes = original.readAll();
    // Half of a good file, a piece shorter than SQLite's header of 100 bytes, a page of filler
    // without a header, and the opening words of a header followed by filler. They fail at
    // different points, some only after the file was accepted as a database.
    const QByteArray variants[] = {bytes.left(bytes.size() / 2), bytes.left(50), QByteArray(4096, '\x5a'),
                                   QByteArray("SQLite format 3") + QByteArray(200, '\x01')};
    for (const QByteArray& content : variants) {
        const QString path = f.folder + QStringLiteral("/damaged.kxdb");
        QFile out(path);
        // The same path is used for each variant, so the old content has to be cut off; a shorter
        // variant would otherwise keep the tail of a longer one.
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(content);
        out.close();
        KPError error;
        // Reading the metadata must fail with an error as well as an empty map, since an empty map
        // alone doesn't say why.
        EXPECT_TRUE(KPPersistentStoreCoordinator::metadataForPersistentStoreOfType(KPSQLiteStoreType, path, &error).isEmpty());
        EXPECT_TRUE(error);
        auto coordinator = std::make_shared<KPPersistentStoreCoordinator>(f.model);
        EXPECT_FALSE(coordinator->addPersistentStoreWithType(KPSQLiteStoreType, {}, path, {}, &error));
        EXPECT_TRUE(error);
    }
    // A store of another model is refused, not opened.
    auto coordinator = std::make_shared<KPPersistentStoreCoordinator>(kpStoreTestModel(2));
    KPError error;
    EXPECT_FALSE(coordinator->addPersistentStoreWithType(KPSQLiteStoreType, {}, f.path, {}, &error));
    // The file itself is sound, so the error has to say that the model differs and not that the
    // file is damaged.
    EXPECT_EQ(error.code(), KPPersistentStoreIncompatibleVersionHashError);
    const QVariantMap metadata = KPPersistentStoreCoordinator::metadataForPersistentStoreOfType(KPSQLiteStoreType, f.path);
    EXPECT_TRUE(f.model->isConfigurationCompatibleWithStoreMetadata({}, metadata));
    EXPECT_FALSE(kpStoreTestModel(2)->isConfigurationCompatibleWithStoreMetadata({}, metadata));
}

TEST(KPStore, ContextLockKnowsItsOwner)
{
    KPManagedObjectContext c;
    // Taken twice by one thread: the lock counts its levels, and each needs an unlock of its own.
    c.lock();
    c.lock();
    bool released = true;
    // A thread that doesn't own the lock gets false and changes nothing; both levels are still
    // there for the owner's two unlocks.
    std::thread other([&] { released = c.unlock(); });
    other.join();
    EXPECT_FALSE(released);
    // Gives back one of two levels, so the lock is still held and the other thread's attempt below
    // must fail.
    EXPECT_TRUE(c.unlock());
    bool got = true;
    std::thread probe([&] { got = c.tryLock(); });
    probe.join();
    EXPECT_FALSE(got);
    EXPECT_TRUE(c.unlock());
    // One unlock too many reports false instead of pushing the count below zero.
    EXPECT_FALSE(c.unlock());
}

} // namespace

// A fetch stamp stays while a fetch answers as before and changes (or is none) whenever it could
// answer differently: with unsaved changes, after a save of this or another context or of another
// coordinator on the file, and after the registry let objects go.
TEST(KPStoreFetchStamp, ChangesWheneverAFetchCouldAnswerDifferently)
{
    KPStoreFixture f;
    auto c = f.newContext();
    auto folder = insert(*c, "Folder", "Day 1");
    // Without a stamp there is nothing to compare, so a result kept from earlier can't be reused
    // while changes are pending.
    EXPECT_FALSE(c->fetchStamp()) << "an unsaved insert";
    ASSERT_TRUE(c->save());
    const auto saved = c->fetchStamp();
    ASSERT_TRUE(saved);
    EXPECT_EQ(names(fetch(*c, "Folder")), QStringList{QStringLiteral("Day 1")});
    EXPECT_EQ(c->fetchStamp(), saved) << "fetches write nothing";

    // Both stamps must exist and differ. A missing one would also be unequal, so it is ruled out
    // explicitly.
    const auto changed = [&](const char* what, const std::function<void()>& change) {
        const auto before = c->fetchStamp();
        change();
        const auto after = c->fetchStamp();
        EXPECT_TRUE(before && after && !(*after == *before)) << what;
    };
    changed("a change saved", [&] {
        folder->setValueForKey(QStringLiteral("Day 2"), QStringLiteral("name"));
        EXPECT_FALSE(c->fetchStamp()) << "an unsaved change";
        ASSERT_TRUE(c->save());
    });
    changed("another context's save", [&] {
        // This context shares the coordinator with c but is never merged into it; the stamp must
        // change for c even so.
        auto other = f.newContext();
        insert(*other, "Folder", "Day 3");
        ASSERT_TRUE(other->save());
    });
    changed("another coordinator's save", [&] {
        auto other = std::make_shared<KPManagedObjectContext>();
        // This save goes past c's coordinator altogether, so the stamp has to reflect the state of
        // the file and not just the saves made through one coordinator.
        other->setPersistentStoreCoordinator(f.reopen());
        insert(*other, "Folder", "Day 4");
        ASSERT_TRUE(other->save());
    });
    // Nothing changes in the file here. A fetch would still hand out new objects, so results kept
    // from before the reset must not be used again.
    changed("a reset", [&] { c->reset(); });
    EXPECT_EQ(names(fetch(*c, "Folder", {}, {{QStringLiteral("name"), true}})),
              (QStringList{QStringLiteral("Day 2"), QStringLiteral("Day 3"), QStringLiteral("Day 4")}));
    c->deleteObject(fetch(*c, "Folder").first());
    EXPECT_FALSE(c->fetchStamp()) << "an unsaved deletion";
    c->rollback();
    // The rollback takes back the pending deletion, and a stamp is given again without a save.
    EXPECT_TRUE(c->fetchStamp()) << "nothing left unsaved";
}
