/*
 * Runs store migrations on real SQLite files and checks the migrated data, the error codes and the
 * bytes of the source file. One helper saves a small version 1 object graph, another reopens a
 * migrated file with the model of a chosen version, and a third hashes a file for comparison
 * before and after. The first test chains two migrations, using the output of the inferred step 1
 * to 2 as the input of the mapped step 2 to 3, where the custom policy runs. The second test needs
 * both inference and migration to fail, and then looks for leftover files.
 */
#include "platform/store/tests/KPStoreTestModel.h"

#include "platform/core/KPClassRegistry.h"
#include "platform/store/KPMigrationManager.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

// Fills the new label of every clip from its name and drops clips named "drop".
class KPTestClipMigrationPolicy : public KPEntityMigrationPolicy
{
    KP_OBJECT(KPTestClipMigrationPolicy)
public:
    bool createDestinationInstancesForSourceInstance(const KPManagedObjectRef& source, const KPEntityMapping& mapping,
                                                     KPMigrationManager& manager, KPError* error) override
    {
        // Returning true without creating anything reports success, so the clip is left out of the
        // destination and the migration carries on.
        if (source->valueForKey(QStringLiteral("name")) == QStringLiteral("drop"))
            return true;
        // The base class has to run first: it creates the destination clip that the lookup below
        // finds through the mapping name and the source object.
        if (!KPEntityMigrationPolicy::createDestinationInstancesForSourceInstance(source, mapping, manager, error))
            return false;
        auto created = manager.destinationInstancesForEntityMappingNamed(mapping.name, {source});
        // The value comes first and the key second. The label is the upper-cased source name, so
        // "a001" gives "A001".
        created.front()->setValueForKey(source->valueForKey(QStringLiteral("name")).toString().toUpper(), QStringLiteral("label"));
        return true;
    }
};
// The mapping file names its policy only as a string, so the class has to be registered to be
// found by that name.
KP_REGISTER_CLASS(KPTestClipMigrationPolicy, KPEntityMigrationPolicy);

QByteArray digest(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1);
}

// Saves two nested folders, one tag, three clips and one raw clip; the counts expected in the
// first test follow from these. The function returns void because ASSERT_TRUE requires it, and a
// failed save leaves this helper but not the calling test.
void fillVersion1(const KPStoreFixture& f)
{
    auto c = f.newContext();
    auto folder = c->insertNewObjectForEntityForName(QStringLiteral("Folder"));
    folder->setValueForKey(QStringLiteral("Day 1"), QStringLiteral("name"));
    auto child = c->insertNewObjectForEntityForName(QStringLiteral("Folder"));
    child->setValueForKey(QStringLiteral("Card A"), QStringLiteral("name"));
    child->setObjectForKey(folder, QStringLiteral("parent"));
    auto tag = c->insertNewObjectForEntityForName(QStringLiteral("Tag"));
    tag->setValueForKey(QStringLiteral("hero"), QStringLiteral("name"));
    for (const char* name : {"a001", "drop", "a003"}) {
        auto clip = c->insertNewObjectForEntityForName(QStringLiteral("Clip"));
        clip->setValueForKey(QString::fromLatin1(name), QStringLiteral("name"));
        clip->setValueForKey(qlonglong(24), QStringLiteral("duration"));
        clip->setObjectForKey(child, QStringLiteral("folder"));
        clip->addObjectForKey(tag, QStringLiteral("tags"));
    }
    // The raw clip shares the folder "Card A" with the clips but gets no tag, which makes the two
    // owner counts checked later differ.
    auto raw = c->insertNewObjectForEntityForName(QStringLiteral("RawClip"));
    raw->setValueForKey(QStringLiteral("r001"), QStringLiteral("name"));
    raw->setValueForKey(1600, QStringLiteral("iso"));
    raw->setObjectForKey(child, QStringLiteral("folder"));
    ASSERT_TRUE(c->save());
}

// Uses EXPECT_TRUE because a function that returns a value cannot contain ASSERT_TRUE; a failure
// is recorded and the context is still returned.
KPManagedObjectContextRef open(const QString& path, int version)
{
    auto coordinator = std::make_shared<KPPersistentStoreCoordinator>(kpStoreTestModel(version));
    KPError error;
    EXPECT_TRUE(coordinator->addPersistentStoreWithType(KPSQLiteStoreType, {}, path, {}, &error))
        << error.localizedDescription().toStdString();
    auto c = std::make_shared<KPManagedObjectContext>();
    c->setPersistentStoreCoordinator(coordinator);
    return c;
}

TEST(KPStoreMigration, InferredThenMappedWithAPolicy)
{
    KPStoreFixture f;
    fillVersion1(f);
    // Gives up the fixture's coordinator before the file is hashed and migrated.
    f.coordinator.reset();
    const QByteArray before = digest(f.path);
    auto v1 = kpStoreTestModel(1), v2 = kpStoreTestModel(2), v3 = kpStoreTestModel(3);

    KPError error;
    auto inferred = KPMappingModel::inferredMappingModelForSourceModel(v1, v2, &error);
    ASSERT_TRUE(inferred) << error.localizedDescription().toStdString();
    // The mapping file written further down uses this same name for its clip mapping.
    ASSERT_TRUE(inferred->entityMappingNamed(QStringLiteral("ClipToClip")));
    const QString path2 = f.folder + QStringLiteral("/Library_inferred_1_to_2.kxdb");
    KPMigrationManager step1(v1, v2);
    ASSERT_TRUE(step1.migrateStoreFromPath(f.path, KPSQLiteStoreType, {}, inferred, path2, KPSQLiteStoreType, {}, &error))
        << error.localizedDescription().toStdString();
    EXPECT_EQ(digest(f.path), before);
    EXPECT_TRUE(v2->isConfigurationCompatibleWithStoreMetadata(
        {}, KPPersistentStoreCoordinator::metadataForPersistentStoreOfType(KPSQLiteStoreType, path2)));
    {
        // The block limits the life of this context and its objects, so they are gone before path2
        // becomes the source of the second step.
        auto c = open(path2, 2);
        KPFetchRequest owners(QStringLiteral("Owner"));
        // Four owners are a001, drop, a003 and r001: an Owner fetch has to count clips and raw
        // clips together.
        EXPECT_EQ(c->countForFetchRequest(owners), 4);
        KPFetchRequest raw(QStringLiteral("RawClip"));
        auto raws = c->executeFetchRequest(raw);
        ASSERT_EQ(raws.size(), 1);
        EXPECT_EQ(raws.front()->valueForKey(QStringLiteral("iso")), QVariant(1600));
        auto folder = raws.front()->objectForKey(QStringLiteral("folder"));
        ASSERT_TRUE(folder);
        EXPECT_EQ(folder->objectForKey(QStringLiteral("parent"))->valueForKey(QStringLiteral("name")), QStringLiteral("Day 1"));
        EXPECT_EQ(folder->objectsForKey(QStringLiteral("owners")).size(), 4);
        // fillVersion1 sets no comment, so the migrated folder must hold no value for it.
        EXPECT_FALSE(folder->valueForKey(QStringLiteral("comment")).isValid());
        KPFetchRequest tags(QStringLiteral("Tag"));
        // Only the three clips were tagged, so r001 is missing here although it counts among the
        // folder's four owners.
        EXPECT_EQ(c->executeFetchRequest(tags).front()->objectsForKey(QStringLiteral("owners")).size(), 3);
    }

    // A mapping file "2-3.cdm": one entity with a policy, the rest inferred.
    const QString cdm = f.folder + QStringLiteral("/2-3.cdm");
    QFile file(cdm);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"inferRemaining": true, "entityMappings": [
        {"name": "ClipToClip", "sourceEntity": "Clip", "destinationEntity": "Clip", "policy": "KPTestClipMigrationPolicy"}]})");
    file.close();
    // The JSON holds no version numbers; 2 and 3 can only come from the file name "2-3.cdm".
    EXPECT_EQ(KPMappingModel::sourceVersionOfMappingModelAtPath(cdm), 2u);
    EXPECT_EQ(KPMappingModel::targetVersionOfMappingModelAtPath(cdm), 3u);
    auto mapping = KPMappingModel::mappingModelWithContentsOfFile(cdm, v2, v3, &error);
    ASSERT_TRUE(mapping) << error.localizedDescription().toStdString();
    const QString path3 = f.folder + QStringLiteral("/Library_mapping_2_to_3.kxdb");
    KPMigrationManager step2(v2, v3);
    ASSERT_TRUE(step2.migrateStoreFromPath(path2, KPSQLiteStoreType, {}, mapping, path3, KPSQLiteStoreType, {}, &error))
        << error.localizedDescription().toStdString();
    auto c = open(path3, 3);
    KPFetchRequest clips(QStringLiteral("Clip"));
    clips.setIncludesSubentities(false);
    // Sorting by name fixes the order, so index 0 is a001 and index 1 is a003.
    clips.setSortDescriptors(QList<KPSortDescriptor>{KPSortDescriptor(QStringLiteral("name"))});
    auto migrated = c->executeFetchRequest(clips);
    ASSERT_EQ(migrated.size(), 2);
    EXPECT_EQ(migrated[0]->valueForKey(QStringLiteral("label")), QStringLiteral("A001"));
    EXPECT_EQ(migrated[1]->valueForKey(QStringLiteral("label")), QStringLiteral("A003"));
    EXPECT_EQ(migrated[0]->objectsForKey(QStringLiteral("tags")).size(), 1);
    KPFetchRequest raw(QStringLiteral("RawClip"));
    auto raws = c->executeFetchRequest(raw);
    ASSERT_EQ(raws.size(), 1);
    // The policy is attached to the Clip mapping alone. RawClip goes through an inferred mapping,
    // which has no source for the new label and leaves it unset.
    EXPECT_FALSE(raws.front()->valueForKey(QStringLiteral("label")).isValid());
    // A migration never replaces an existing file.
    KPMigrationManager again(v2, v3);
    // The arguments match the successful call above, except that path3 now exists.
    EXPECT_FALSE(again.migrateStoreFromPath(path2, KPSQLiteStoreType, {}, mapping, path3, KPSQLiteStoreType, {}, &error));
}

TEST(KPStoreMigration, ImpossibleInferenceFailsCleanly)
{
    KPStoreFixture f;
    fillVersion1(f);
    f.coordinator.reset();
    const QByteArray before = digest(f.path);
    auto v1 = kpStoreTestModel(1);
    // The version 1 model with one attribute of one entity changed or added.
    auto variant = [](const char* entityName, const QJsonObject& attribute) {
        // Qt's JSON getters return copies, so each changed level has to be put back into its
        // parent: attributes into e, e into entities, entities into root.
        QJsonObject root = QJsonDocument::fromJson(kpStoreTestModelJSON(1)).object();
        QJsonArray entities = root.value("entities").toArray();
        for (int i = 0; i < entities.size(); ++i) {
            QJsonObject e = entities[i].toObject();
            if (e.value("name").toString() != QLatin1String(entityName))
                continue;
            QJsonArray attributes = e.value("attributes").toArray();
            // Stepping j back after a removal keeps the next attribute from being skipped:
            // removing index 2 sets j to 1, and the loop returns to 2. Without a match nothing is
            // removed and the attribute is simply added.
            for (int j = 0; j < attributes.size(); ++j)
                if (attributes[j].toObject().value("name") == attribute.value("name"))
                    attributes.removeAt(j--);
            attributes.append(attribute);
            e.insert("attributes", attributes);
            entities[i] = e;
        }
        root.insert("entities", entities);
        return QJsonDocument(root).toJson();
    };
    const QByteArray typeChange = variant("Clip", QJsonObject{{"name", "duration"}, {"type", 700}});
    // The new attribute is not optional and has no default, so existing tags offer nothing to fill
    // it with.
    const QByteArray mandatory = variant("Tag", QJsonObject{{"name", "colour"}, {"type", 700}, {"optional", false}});
    for (const QByteArray& json : {typeChange, mandatory}) {
        KPError error;
        auto target = KPManagedObjectModel::modelWithJSON(json, &error);
        ASSERT_TRUE(target) << error.localizedDescription().toStdString();
        // Proves that the variant really differs from version 1. A misspelt entity name would
        // leave the model unchanged, and inference would then be tested on two equal models.
        ASSERT_NE(target->entityVersionHashesByName(), v1->entityVersionHashesByName());
        EXPECT_FALSE(KPMappingModel::inferredMappingModelForSourceModel(v1, target, &error));
        EXPECT_EQ(error.code(), KPInferredMappingModelError);
    }
    // A policy that does not exist, and a destination that fails validation.
    KPError error;
    auto target = KPManagedObjectModel::modelWithJSON(mandatory);
    // Both failing migrations below aim at this path, so one check at the end covers them.
    const QString path = f.folder + QStringLiteral("/out.kxdb");
    {
        QFile cdm(f.folder + QStringLiteral("/1-2.cdm"));
        ASSERT_TRUE(cdm.open(QIODevice::WriteOnly));
        cdm.write(R"({"entityMappings": [{"name": "TagToTag", "sourceEntity": "Tag", "destinationEntity": "Tag", "policy": "NoSuchPolicy"}]})");
        cdm.close();
        auto bad = KPMappingModel::mappingModelWithContentsOfFile(cdm.fileName(), v1, kpStoreTestModel(2), &error);
        // Loading is expected to succeed despite the unknown policy name; the failure must come
        // from the migration itself.
        ASSERT_TRUE(bad);
        KPMigrationManager m(v1, kpStoreTestModel(2));
        EXPECT_FALSE(m.migrateStoreFromPath(f.path, KPSQLiteStoreType, {}, bad, path, KPSQLiteStoreType, {}, &error));
    }
    {
        QFile cdm(f.folder + QStringLiteral("/1-9.cdm"));
        ASSERT_TRUE(cdm.open(QIODevice::WriteOnly));
        // Maps only the name and infers nothing, so the tag "hero" reaches the destination without
        // its mandatory colour. The mapping loads, and validation has to stop the migration.
        cdm.write(R"({"inferRemaining": false, "entityMappings": [{"name": "TagToTag", "sourceEntity": "Tag", "destinationEntity": "Tag",
                      "attributeMappings": [{"name": "name"}]}]})");
        cdm.close();
        auto invalid = KPMappingModel::mappingModelWithContentsOfFile(cdm.fileName(), v1, target, &error);
        ASSERT_TRUE(invalid) << error.localizedDescription().toStdString();
        KPMigrationManager m(v1, target);
        EXPECT_FALSE(m.migrateStoreFromPath(f.path, KPSQLiteStoreType, {}, invalid, path, KPSQLiteStoreType, {}, &error));
        EXPECT_EQ(error.code(), KPValidationMissingMandatoryPropertyError);
    }
    EXPECT_FALSE(QFile::exists(path));
    // No temporary file with ".migrating-" in its name may remain beside the store after a
    // failure.
    EXPECT_EQ(QDir(f.folder).entryList({QStringLiteral("*.migrating-*")}, QDir::Files), QStringList());
    EXPECT_EQ(digest(f.path), before);
}

} // namespace
