// Validation at save judges every value of an inserted or updated object, changed or not: a value
// that the file holds but the model refuses (written by an older program, a migration or by hand)
// still fails the next save of its object, with the same error as a new value would.
#include "platform/store/tests/KPStoreTestModel.h"

#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPFolders.h"

#include <QFile>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

// A class with its own value hook: it hears every key it is asked about and refuses a clip
// without a scene.
struct ValidationListener : KPManagedObject
{
    KP_OBJECT(ValidationListener)
public:
    static inline QStringList heard;
    bool validateValueForKey(QVariant& value, const QString& key, KPError* error) override
    {
        heard.append(key);
        if (key == QLatin1String("scene") && !value.isValid()) {
            kpSetError(error, kpStoreError(KPManagedObjectValidationError, QStringLiteral("A clip needs its scene."),
                                           {{KPValidationKeyErrorKey, key}}));
            return false;
        }
        return KPManagedObject::validateValueForKey(value, key, error);
    }
};
KP_REGISTER_CLASS(ValidationListener, KPManagedObject);

// The test model with Version.owner mandatory and Clip served by ValidationListener, in a store
// of its own.
struct KPValidationStore
{
    QString folder = KPFolders::makeTemporaryFolder(QStringLiteral("validation"));
    QString path = folder + QStringLiteral("/Library.kxdb");
    KPManagedObjectModelRef model;
    KPPersistentStoreCoordinatorRef coordinator;
    KPValidationStore()
    {
        QByteArray json = kpStoreTestModelJSON(1);
        json.replace("\"name\": \"owner\"", "\"name\": \"owner\", \"optional\": false");
        json.replace("\"name\": \"Clip\"", "\"class\": \"ValidationListener\", \"name\": \"Clip\"");
        model = KPManagedObjectModel::modelWithJSON(json);
        EXPECT_TRUE(model);
        coordinator = std::make_shared<KPPersistentStoreCoordinator>(model);
        EXPECT_TRUE(coordinator->addPersistentStoreWithType(KPSQLiteStoreType, {}, path, {}));
    }
    KPManagedObjectContextRef context() const
    {
        auto c = std::make_shared<KPManagedObjectContext>();
        c->setPersistentStoreCoordinator(coordinator);
        return c;
    }
    // Writes a column of a stored row behind the store's back.
    void writeRaw(const KPManagedObjectRef& object, const char* key, const char* sqlValue) const
    {
        const KPEntityDescription* entity = object->entity();
        const QString sql = QStringLiteral("UPDATE %1 SET %2 = %3 WHERE Z_PK = %4")
                                .arg(entity->tableName(), entity->propertyNamed(QString::fromLatin1(key))->columnName(),
                                     QString::fromLatin1(sqlValue))
                                .arg(object->objectID().rowID());
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        sqlite3_close(db);
    }
};

KPManagedObjectRef validationInsert(KPManagedObjectContext& c, const char* entity, const char* name)
{
    auto o = c.insertNewObjectForEntityForName(QString::fromLatin1(entity));
    o->setValueForKey(QString::fromLatin1(name), QStringLiteral("name"));
    return o;
}

// The first error of a failed save (the only one, or the first of several).
KPError validationFirstError(const KPError& error)
{
    if (error.code() != KPValidationMultipleErrorsError)
        return error;
    const QVariantList all = error.userInfoValue(KPDetailedErrorsKey).toList();
    return all.isEmpty() ? KPError() : all.first().value<KPError>();
}

TEST(KPStoreValidation, AStoredValueTheModelRefusesFailsTheNextSaveOfItsObject)
{
    struct RefusedCase
    {
        const char* entity;
        const char* key;
        const char* stored;    // SQL, written behind the store's back
        const char* changed;   // another key, changed before the save
        qint64 code;
        const char* reason;
    };
    const std::vector<RefusedCase> cases = {
        {"RawClip", "name", "NULL", "duration", KPValidationMissingMandatoryPropertyError, "name is a required value."},
        {"Task", "progress", "1.5", "name", KPManagedObjectValidationError, "Progress lies between 0 and 1."},
        {"Clip", "scene", "NULL", "duration", KPManagedObjectValidationError, "A clip needs its scene."},
    };
    for (const RefusedCase& k : cases) {
        SCOPED_TRACE(std::string(k.entity) + "." + k.key);
        KPValidationStore store;
        auto writer = store.context();
        auto object = validationInsert(*writer, k.entity, "first");
        if (object->entity()->propertyNamed(QStringLiteral("scene")))
            object->setValueForKey(QStringLiteral("1"), QStringLiteral("scene"));
        else
            object->setValueForKey(0.5, QStringLiteral("progress"));
        KPError error;
        ASSERT_TRUE(writer->save(&error)) << error.localizedDescription().toStdString();
        store.writeRaw(object, k.key, k.stored);

        auto editor = store.context();
        auto stored = editor->existingObjectWithID(object->objectID());
        ASSERT_TRUE(stored);
        stored->setValueForKey(k.changed == std::string("name") ? QVariant(QStringLiteral("second")) : QVariant(24),
                               QString::fromLatin1(k.changed));
        EXPECT_FALSE(editor->save(&error));
        const KPError first = validationFirstError(error);
        EXPECT_EQ(first.code(), k.code);
        EXPECT_EQ(first.userInfoValue(KPValidationKeyErrorKey).toString(), QString::fromLatin1(k.key));
        EXPECT_EQ(first.localizedFailureReason(), QString::fromLatin1(k.reason));
        EXPECT_TRUE(stored->hasChanges());
    }
}

// A class of its own is asked about every attribute and to-one of an updated object, missing
// and unchanged ones included; the others are judged by the model alone.
TEST(KPStoreValidation, AClassWithItsOwnHookHearsEveryValue)
{
    KPValidationStore store;
    auto writer = store.context();
    auto clip = validationInsert(*writer, "Clip", "A001");
    clip->setValueForKey(QStringLiteral("1"), QStringLiteral("scene"));
    auto tag = validationInsert(*writer, "Tag", "hero");
    ASSERT_TRUE(writer->save());

    auto editor = store.context();
    auto stored = editor->existingObjectWithID(clip->objectID());
    ASSERT_TRUE(stored);
    stored->setValueForKey(24, QStringLiteral("duration"));
    editor->existingObjectWithID(tag->objectID())->setValueForKey(QStringLiteral("villain"), QStringLiteral("name"));
    ValidationListener::heard.clear();
    KPError error;
    ASSERT_TRUE(editor->save(&error)) << error.localizedDescription().toStdString();
    QStringList heard = ValidationListener::heard;
    heard.sort();
    QStringList expected;
    for (const KPPropertyDescription* p : stored->entity()->properties())
        if (!p->isTransient() && (p->isAttribute() || !static_cast<const KPRelationshipDescription*>(p)->isToMany()))
            expected.append(p->name());
    expected.sort();
    EXPECT_EQ(heard, expected);
    EXPECT_TRUE(heard.contains(QStringLiteral("uid"))); // missing, unchanged
    EXPECT_TRUE(heard.contains(QStringLiteral("folder")));
}

// A mandatory to-one counts as set for a stored target that the context has not loaded, for an
// inserted target, and never without one.
TEST(KPStoreValidation, AMandatoryToOneNeedsATargetLoadedOrNot)
{
    KPValidationStore store;
    auto writer = store.context();
    auto clip = validationInsert(*writer, "Clip", "A001");
    clip->setValueForKey(QStringLiteral("1"), QStringLiteral("scene"));
    auto version = writer->insertNewObjectForEntityForName(QStringLiteral("Version"));
    KPError error;
    EXPECT_FALSE(writer->save(&error));
    EXPECT_EQ(validationFirstError(error).code(), KPValidationMissingMandatoryPropertyError);
    EXPECT_EQ(validationFirstError(error).userInfoValue(KPValidationKeyErrorKey).toString(), QStringLiteral("owner"));
    version->setObjectForKey(clip, QStringLiteral("owner")); // an inserted target
    ASSERT_TRUE(writer->save(&error)) << error.localizedDescription().toStdString();

    auto editor = store.context();
    auto stored = editor->existingObjectWithID(version->objectID());
    ASSERT_TRUE(stored);
    ASSERT_FALSE(editor->objectRegisteredForID(clip->objectID()));
    stored->setValueForKey(QStringLiteral("take 2"), QStringLiteral("caption"));
    EXPECT_TRUE(editor->save(&error)) << error.localizedDescription().toStdString(); // the target is stored
    stored->setObjectForKey(nullptr, QStringLiteral("owner"));
    EXPECT_FALSE(editor->save(&error));
    EXPECT_EQ(validationFirstError(error).code(), KPValidationMissingMandatoryPropertyError);
    EXPECT_EQ(validationFirstError(error).userInfoValue(KPValidationKeyErrorKey).toString(), QStringLiteral("owner"));
}

} // namespace
