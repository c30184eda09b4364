#include "platform/store/predicates/KPStoredAttributeReads.h"

#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPValue.h"
#include "platform/store/predicates/KPPredicate.h"
#include "platform/store/tests/KPStoreTestModel.h"

#include <gtest/gtest.h>

namespace {

// Answers its stored "name" in capitals and a derived "loud" key: not declared, so predicates
// must ask it.
struct KPShoutingTag : KPManagedObject
{
    KP_OBJECT(KPShoutingTag)
public:
    QVariant valueForKey(const QString& key) const override
    {
        if (key == QLatin1String("name"))
            return KPManagedObject::valueForKey(key).toString().toUpper();
        return KPManagedObject::valueForKey(key);
    }
};

// Keeps the promise (a derived key only) and declares it.
struct KPDeclaredTag : KPManagedObject
{
    KP_OBJECT(KPDeclaredTag)
public:
    QVariant valueForKey(const QString& key) const override
    {
        if (key == QLatin1String("loud"))
            return KPManagedObject::valueForKey(QStringLiteral("name")).toString().toUpper() + QLatin1Char('!');
        return KPManagedObject::valueForKey(key);
    }
};

// A subclass of a declared class that breaks the promise: a declaration covers its class alone.
struct KPShoutingDeclaredTag : KPDeclaredTag
{
    KP_OBJECT(KPShoutingDeclaredTag)
public:
    QVariant valueForKey(const QString& key) const override
    {
        if (key == QLatin1String("name"))
            return KPDeclaredTag::valueForKey(key).toString().toUpper();
        return KPDeclaredTag::valueForKey(key);
    }
};

[[maybe_unused]] const bool kpDeclaredTagReadsStored = kpDeclareStoredAttributeReads<KPDeclaredTag>();

void kpRegisterStoredReadTagClasses()
{
    KPClassRegistry& registry = KPClassRegistry::shared();
    registry.registerClass(QStringLiteral("KPShoutingTag"), KPManagedObject::staticClassName(),
                           [] { return std::make_shared<KPShoutingTag>(); });
    registry.registerClass(QStringLiteral("KPDeclaredTag"), KPManagedObject::staticClassName(),
                           [] { return std::make_shared<KPDeclaredTag>(); });
    registry.registerClass(QStringLiteral("KPShoutingDeclaredTag"), KPManagedObject::staticClassName(),
                           [] { return std::make_shared<KPShoutingDeclaredTag>(); });
}

// A context over a store of the test model whose entity Tag is served by the named class (none:
// KPManagedObject itself).
KPManagedObjectContextRef kpStoredReadsContext(const KPStoreFixture& f, const QString& className)
{
    QByteArray json = kpStoreTestModelJSON(1);
    if (!className.isEmpty())
        json.replace("\"name\": \"Tag\"", "\"class\": \"" + className.toUtf8() + "\", \"name\": \"Tag\"");
    const KPManagedObjectModelRef model = KPManagedObjectModel::modelWithJSON(json);
    if (!model)
        return nullptr;
    auto coordinator = std::make_shared<KPPersistentStoreCoordinator>(model);
    const QString path =
        f.folder + QStringLiteral("/reads-%1.kxdb").arg(className.isEmpty() ? QStringLiteral("plain") : className);
    if (!coordinator->addPersistentStoreWithType(KPSQLiteStoreType, {}, path, {}))
        return nullptr;
    auto context = std::make_shared<KPManagedObjectContext>();
    context->setPersistentStoreCoordinator(coordinator);
    return context;
}

} // namespace

// Predicates read a stored attribute in place only for a declared class, and only where the key
// names a stored attribute: an undeclared class, a subclass of a declared one and a derived key
// are answered by valueForKey, so a class's own answer always wins where it gives one.
TEST(KPStoredAttributeReads, OnlyDeclaredClassesAreReadInPlace)
{
    kpRegisterStoredReadTagClasses();
    struct Case
    {
        const char* className;
        const char* format;
        bool matches;
    };
    const Case cases[] = {
        {"", "name == 'hero'", true},
        {"", "name ==[c] 'HERO' AND name beginswith 'he'", true},
        {"KPShoutingTag", "name == 'HERO'", true},
        {"KPShoutingTag", "name == 'hero'", false},
        {"KPDeclaredTag", "name == 'hero'", true},
        {"KPDeclaredTag", "loud == 'HERO!'", true},
        {"KPShoutingDeclaredTag", "name == 'HERO'", true},
        {"KPShoutingDeclaredTag", "loud == 'HERO!'", true},
    };
    KPStoreFixture f;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.className) + ": " + c.format);
        const KPManagedObjectContextRef context = kpStoredReadsContext(f, QString::fromLatin1(c.className));
        ASSERT_TRUE(context);
        const KPManagedObjectRef tag = context->insertNewObjectForEntityForName(QStringLiteral("Tag"));
        tag->setValueForKey(QStringLiteral("hero"), QStringLiteral("name"));
        KPError error;
        const KPPredicateRef predicate = KPPredicate::predicateWithFormat(QString::fromLatin1(c.format), {}, &error);
        ASSERT_TRUE(predicate);
        EXPECT_EQ(predicate->evaluateWithObject(kpObjectValue(tag), {}, &error), c.matches);
        EXPECT_FALSE(error);
    }
}

// A fault read in place fires first and compares its stored value; an unset attribute compares as
// nil; an unknown key still goes through valueForKey and fails.
TEST(KPStoredAttributeReads, FaultsUnsetValuesAndOtherKeys)
{
    KPStoreFixture f;
    const KPManagedObjectContextRef context = kpStoredReadsContext(f, QString());
    ASSERT_TRUE(context);
    const KPManagedObjectRef named = context->insertNewObjectForEntityForName(QStringLiteral("Tag"));
    named->setValueForKey(QStringLiteral("hero"), QStringLiteral("name"));
    const KPManagedObjectRef unnamed = context->insertNewObjectForEntityForName(QStringLiteral("Tag"));
    ASSERT_TRUE(context->save());

    auto other = std::make_shared<KPManagedObjectContext>();
    other->setPersistentStoreCoordinator(context->persistentStoreCoordinator());
    const KPManagedObjectRef fault = other->objectWithID(named->objectID());
    ASSERT_TRUE(fault->isFault());
    EXPECT_TRUE(KPPredicate::predicateWithFormat(QStringLiteral("name == 'hero'"))->evaluateWithObject(kpObjectValue(fault)));
    EXPECT_FALSE(fault->isFault());

    EXPECT_TRUE(KPPredicate::predicateWithFormat(QStringLiteral("name == nil"))->evaluateWithObject(kpObjectValue(unnamed)));
    KPError error;
    EXPECT_FALSE(KPPredicate::predicateWithFormat(QStringLiteral("nosuchkey == 1"))
                     ->evaluateWithObject(kpObjectValue(named), {}, &error));
    EXPECT_TRUE(error);
}
