/*
 * Tests copying and fetching of managed objects on a small graph kept in a real SQLite store in a
 * temporary folder. Each test builds its own Graph: a project with two clips, each clip with its
 * own metadata, both on one shared volume, and a poster on the first clip only. The copying tests
 * then look at which objects were duplicated, which are shared and where the inverse links point.
 * The fetching test saves first and reads the objects back through further contexts on the same
 * coordinator.
 */
#include "extensions/foundation/KUManagedObjectCopying.h"
#include "extensions/foundation/KUObjectGraphAccessors.h"

#include "platform/core/KPException.h"
#include "platform/core/KPFolders.h"
#include "platform/core/KPKeyValueCoding.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {
// The relationships with deleteRule 2, clips and metadata, are the ones whose targets a deep copy
// duplicates; volume and poster stay single. Their inverses differ: a volume has many clips, a
// poster just one, and the tests rely on that. The default rating of 3 is used by the attribute
// and fetch tests.
const char* kModel = R"({"versionIdentifiers": ["1"], "entities": [
 {"name": "Project", "attributes": [{"name": "name", "type": 700}],
  "relationships": [{"name": "clips", "destination": "Clip", "inverse": "project", "toMany": true, "deleteRule": 2}]},
 {"name": "Clip", "attributes": [{"name": "name", "type": 700}, {"name": "rating", "type": 200, "default": 3}],
  "relationships": [{"name": "project", "destination": "Project", "inverse": "clips", "toMany": false, "deleteRule": 1},
   {"name": "metadata", "destination": "Metadata", "inverse": "clip", "toMany": false, "deleteRule": 2},
   {"name": "volume", "destination": "Volume", "inverse": "clips", "toMany": false, "deleteRule": 1},
   {"name": "poster", "destination": "Poster", "inverse": "clip", "toMany": false, "deleteRule": 1}]},
 {"name": "Metadata", "attributes": [{"name": "name", "type": 700}],
  "relationships": [{"name": "clip", "destination": "Clip", "inverse": "metadata", "toMany": false, "deleteRule": 1}]},
 {"name": "Volume", "attributes": [{"name": "name", "type": 700}],
  "relationships": [{"name": "clips", "destination": "Clip", "inverse": "volume", "toMany": true, "deleteRule": 1}]},
 {"name": "Poster", "attributes": [{"name": "name", "type": 700}],
  "relationships": [{"name": "clip", "destination": "Clip", "inverse": "poster", "toMany": false, "deleteRule": 1}]}
]})";

// The graph that each test starts from, unsaved until the test or reopen() saves it. It owns the
// coordinator and the current context, so the objects can be used as long as it lives.
struct Graph
{
    Graph()
    {
        path = QDir(KPFolders::makeTemporaryFolder(QStringLiteral("graph"))).filePath(QStringLiteral("g.sqlite"));
        // The coordinator needs the model and the store before the context uses it, and entities
        // are looked up by name in that model.
        coordinator = std::make_shared<KPPersistentStoreCoordinator>(KPManagedObjectModel::modelWithJSON(kModel));
        coordinator->addPersistentStoreWithType(KPSQLiteStoreType, {}, path, {});
        context = std::make_shared<KPManagedObjectContext>();
        context->setPersistentStoreCoordinator(coordinator);
        project = make("Project", "p");
        volume = make("Volume", "v");
        poster = make("Poster", "poster");
        for (const char* name : {"c1", "c2"}) {
            // Only the clip's side of each link is set; the lists of the project and the volume
            // fill through the inverse relationships.
            auto clip = make("Clip", name);
            clip->setObjectForKey(project, QStringLiteral("project"));
            clip->setObjectForKey(make("Metadata", name), QStringLiteral("metadata"));
            clip->setObjectForKey(volume, QStringLiteral("volume"));
            clips.append(clip);
        }
        // Only c1 has the poster, so a test can see whether it stayed there or moved.
        clips[0]->setObjectForKey(poster, QStringLiteral("poster"));
    }
    KPManagedObjectRef make(const char* entity, const char* name)
    {
        auto o = context->insertNewObjectForEntityForName(QString::fromLatin1(entity));
        o->setValueForKey(QString::fromLatin1(name), QStringLiteral("name"));
        return o;
    }
    // Saved, and the same objects taken up again as faults of a fresh context.
    void reopen()
    {
        // Saving comes first because a fresh context finds the objects by ID in the store.
        ASSERT_TRUE(context->save());
        context = std::make_shared<KPManagedObjectContext>();
        context->setPersistentStoreCoordinator(coordinator);
        // Goes through pointers to the members so that the members themselves are replaced, not
        // copies of them.
        for (KPManagedObjectRef* o : {&project, &volume, &poster})
            *o = context->objectWithID((*o)->objectID());
        for (KPManagedObjectRef& clip : clips)
            clip = context->objectWithID(clip->objectID());
    }
    qint64 count(const char* entity)
    {
        // Counts what the current context sees, including objects inserted but not yet saved.
        return context->countForFetchRequest(KPFetchRequest(QString::fromLatin1(entity)));
    }
    QString path;
    KPPersistentStoreCoordinatorRef coordinator;
    KPManagedObjectContextRef context;
    KPManagedObjectRef project, volume, poster;
    QList<KPManagedObjectRef> clips;
};
} // namespace

TEST(KUManagedObjectCopying, DeepCopyFollowsOwnershipAndKeepsSharedObjects)
{
    // All four combinations of the poster rule with new and with saved objects; the latter are
    // faults whose values must first be loaded.
    for (const auto& [inverseToOne, saved] : {std::pair{false, false}, {true, false}, {false, true}, {true, true}}) {
        SCOPED_TRACE(saved ? "saved" : "unsaved");
        Graph g;
        if (saved)
            g.reopen();
        KUManagedObjectCopying::CopiedObjects copied;
        auto copy = KUManagedObjectCopying::copyDeep(g.project, inverseToOne, &copied);
        ASSERT_TRUE(copy);
        // The project, two clips and two metadata objects. Volume and poster are not in the map,
        // as they are linked and not duplicated.
        EXPECT_EQ(copied.size(), 5u);
        EXPECT_EQ(g.count("Project"), 2);
        EXPECT_EQ(g.count("Clip"), 4);
        EXPECT_EQ(g.count("Metadata"), 4);
        EXPECT_EQ(g.count("Volume"), 1);
        // The clips may come in either order, so the checks below do not assume which one is the
        // copy of c1.
        const auto newClips = copy->objectsForKey(QStringLiteral("clips"));
        ASSERT_EQ(newClips.size(), 2);
        for (const auto& clip : newClips) {
            EXPECT_FALSE(g.clips.contains(clip));
            auto metadata = clip->objectForKey(QStringLiteral("metadata"));
            ASSERT_TRUE(metadata);
            // The copied metadata must point at the new clip, not back at the original.
            EXPECT_EQ(metadata->objectForKey(QStringLiteral("clip")), clip);
            EXPECT_EQ(clip->objectForKey(QStringLiteral("volume")), g.volume);
        }
        // Two original clips and two copies share the one volume.
        EXPECT_EQ(g.volume->objectsForKey(QStringLiteral("clips")).size(), 4);
        // The poster's inverse is to-one: kept only when asked, and then moved to the copy.
        const bool posterCopied = newClips[0]->objectForKey(QStringLiteral("poster")) ||
                                  newClips[1]->objectForKey(QStringLiteral("poster"));
        EXPECT_EQ(posterCopied, inverseToOne);
        // A poster holds one clip only, so linking it to the copy takes it from c1; without the
        // flag c1 keeps it.
        EXPECT_EQ(g.clips[0]->objectForKey(QStringLiteral("poster")) == g.poster, !inverseToOne);
        // The shared volume lists each clip once, here and as saved.
        ASSERT_TRUE(g.context->save());
        // A second context has no objects loaded yet and so shows what was really written to the
        // store.
        auto again = std::make_shared<KPManagedObjectContext>();
        again->setPersistentStoreCoordinator(g.coordinator);
        EXPECT_EQ(again->objectWithID(g.volume->objectID())->objectsForKey(QStringLiteral("clips")).size(), 4);
    }
}

TEST(KUManagedObjectCopying, AttributeRulesShallowCopyAndPermanentIDs)
{
    Graph g;
    auto clip = g.clips[0];
    clip->setValueForKey(5, QStringLiteral("rating"));
    auto target = g.make("Clip", "target");
    // The target's rating still has the model's default of 3, and its name is set already; with
    // both flags false neither is replaced by the source's 5 and "c1".
    KUManagedObjectCopying::copyAttributesToObject(clip, target, false, false);
    EXPECT_EQ(target->valueForKey(QStringLiteral("rating")).toInt(), 3) << "a default value stays without replaceDefaultValues";
    EXPECT_EQ(target->valueForKey(QStringLiteral("name")).toString(), QStringLiteral("target"));
    target->setValueForKey(QVariant(), QStringLiteral("name"));
    KUManagedObjectCopying::copyAttributesToObject(clip, target, false, false);
    EXPECT_EQ(target->valueForKey(QStringLiteral("name")).toString(), QStringLiteral("c1")) << "an absent value is written";

    // The volume can be shared because it lists many clips. The metadata belongs to a single clip,
    // and linking it here would take it away from the original.
    auto shallow = KUManagedObjectCopying::copyShallow(clip, false);
    EXPECT_EQ(shallow->valueForKey(QStringLiteral("rating")).toInt(), 5);
    EXPECT_EQ(shallow->objectForKey(QStringLiteral("volume")), g.volume);
    EXPECT_FALSE(shallow->objectForKey(QStringLiteral("metadata"))) << "a to-one inverse is left alone";

    // The graph has not been saved in this test, so the permanent ID is obtained ahead of any
    // save, and asking again gives the same one.
    const KPManagedObjectID id = KUManagedObjectCopying::permanentObjectID(clip);
    EXPECT_FALSE(id.isTemporaryID());
    EXPECT_EQ(KUManagedObjectCopying::permanentObjectID(clip), id);
}

TEST(KUObjectGraphAccessors, FetchesByKeyAndValueAndIdentifierArrays)
{
    Graph g;
    ASSERT_TRUE(g.context->save());
    auto* c = g.context.get();
    EXPECT_EQ(KUObjectGraphAccessors::anyObjectForEntityNamed(c, QStringLiteral("Clip"), QStringLiteral("name"), QStringLiteral("c2")),
              g.clips[1]);
    // With no key and no value the first object of the entity will do.
    EXPECT_TRUE(KUObjectGraphAccessors::anyObjectForEntityNamed(c, QStringLiteral("Volume"), {}, {}));
    EXPECT_FALSE(KUObjectGraphAccessors::anyObjectForEntityNamed(c, QStringLiteral("Clip"), QStringLiteral("name"), QStringLiteral("none")));
    // The values are alternatives: "x" matches nothing and does no harm to the two that do.
    auto any = KUObjectGraphAccessors::objectsForEntityNamedMatchingAnyValues(
        c, QStringLiteral("Metadata"), QVariantList{QStringLiteral("c1"), QStringLiteral("c2"), QStringLiteral("x")}, QStringLiteral("name"));
    ASSERT_TRUE(any);
    EXPECT_EQ(any->size(), 2);
    // Without a key the values are ignored, so both clips come back although none of them matches
    // 1.
    EXPECT_EQ(KUObjectGraphAccessors::objectsForEntityNamedMatchingAnyValues(c, QStringLiteral("Clip"), QVariantList{1}, {})->size(), 2);
    // Values and keys are paired by position, so two values for one key are refused.
    EXPECT_THROW(KUObjectGraphAccessors::objectsForEntityNamedMatchingAllValues(c, QStringLiteral("Clip"), QVariantList{1, 2},
                                                                                 QStringList{QStringLiteral("name")}),
                 KPException);
    // No values at all means no condition, and the key alone does not narrow the result.
    EXPECT_EQ(KUObjectGraphAccessors::objectsForEntityNamedMatchingAllValues(c, QStringLiteral("Clip"), std::nullopt,
                                                                              QStringList{QStringLiteral("name")})->size(), 2);
    // Each pair has to match. Both clips have a rating of 3, but only one is named "c1".
    auto all = KUObjectGraphAccessors::objectsForEntityNamedMatchingAllValues(
        c, QStringLiteral("Clip"), QVariantList{QStringLiteral("c1"), 3}, QStringList{QStringLiteral("name"), QStringLiteral("rating")});
    ASSERT_TRUE(all);
    EXPECT_EQ(all->size(), 1);

    // Three different entities in a known order, to show that the way through the IDs and back
    // keeps both.
    QVariantList objects{kpObjectValue(g.clips[0]), kpObjectValue(g.volume), kpObjectValue(g.project)};
    const QVariantList ids = KUObjectGraphAccessors::arrayWithObjectIDsFromManagedObjects(objects);
    auto other = std::make_shared<KPManagedObjectContext>();
    other->setPersistentStoreCoordinator(g.coordinator);
    auto back = KUObjectGraphAccessors::arrayWithManagedObjectsFromObjectIDs(ids, other.get());
    ASSERT_TRUE(back);
    ASSERT_EQ(back->size(), 3);
    EXPECT_EQ(back->at(1)->valueForKey(QStringLiteral("name")).toString(), QStringLiteral("v"));
    // An entry that is no managed object, or no ID, throws, whereas an empty list simply gives an
    // empty list.
    EXPECT_THROW(KUObjectGraphAccessors::arrayWithObjectIDsFromManagedObjects({1}), KPException);
    EXPECT_THROW(KUObjectGraphAccessors::arrayWithManagedObjectsFromObjectIDs({1}, other.get()), KPException);
    EXPECT_TRUE(KUObjectGraphAccessors::arrayWithObjectIDsFromManagedObjects({}).isEmpty());
    EXPECT_TRUE(KUObjectGraphAccessors::arrayWithManagedObjectsFromObjectIDs({}, other.get())->isEmpty());

    g.context->deleteObject(g.volume);
    ASSERT_TRUE(g.context->save());
    // A new context, because the other one has already loaded the volume. One ID of the three no
    // longer leads to an object, and that voids the whole result instead of shortening it.
    auto fresh = std::make_shared<KPManagedObjectContext>();
    fresh->setPersistentStoreCoordinator(g.coordinator);
    EXPECT_FALSE(KUObjectGraphAccessors::arrayWithManagedObjectsFromObjectIDs(ids, fresh.get()).has_value());
}
