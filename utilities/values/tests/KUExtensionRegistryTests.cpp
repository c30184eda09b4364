/*
 * Tests the registry that leads from a role name to a class and an instance of it. The test
 * program registers a library bundle of its own whose property list declares four roles: two that
 * resolve, one naming an undefined class and one without a class name. The first test looks them
 * up through the shared registry, while the others mainly hand small dictionaries to the static
 * functions to check merging and error reports.
 */
#include "platform/core/KPBundle.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPException.h"
#include "utilities/values/KUExtensionRegistry.h"

#include <gtest/gtest.h>

namespace {

// Registered as an ordinary class, so each request for its role must give a new object.
class KUTestRolePlain : public KPObject
{
    KP_OBJECT(KUTestRolePlain)
};

class KUTestRoleShared : public KPObject
{
    KP_OBJECT(KUTestRoleShared)
public:
    static std::shared_ptr<KPObject> shared()
    {
        // The instance is never deleted, and the empty deleter keeps the returned pointers from
        // doing so. Each call makes a separate owner, but shared pointers compare by address, so
        // the results are equal.
        static KUTestRoleShared* instance = new KUTestRoleShared;
        return std::shared_ptr<KPObject>(instance, [](KPObject*) {});
    }
};

// The two registrations make the difference under test: this class is created anew, while the next
// one is fetched through its shared() function.
KP_REGISTER_CLASS(KUTestRolePlain, KPObject);
KP_REGISTER_SINGLETON_CLASS(KUTestRoleShared, KPObject, KUTestRoleShared::shared);

// A library of the test program declaring its roles, as a library's bundle information does.
const KPBundleRegistration gDeclaringLibrary("KUExtensionTestLibrary", "com.korvane.tests.extensionLibrary", "1",
                                             R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
  <key>KUExtensions</key><dict>
    <key>com.korvane.tests.role.plain</key>
    <dict><key>KUClassName</key><string>KUTestRolePlain</string><key>note</key><string>kept</string></dict>
    <key>com.korvane.tests.role.shared</key>
    <dict><key>KUClassName</key><string>KUTestRoleShared</string></dict>
    <key>com.korvane.tests.role.nowhere</key>
    <dict><key>KUClassName</key><string>KUTestRoleNowhere</string></dict>
    <key>com.korvane.tests.role.unnamed</key>
    <dict/>
  </dict>
</dict></plist>)",
                                             false);

// Builds the smallest valid declaration of a role, a dictionary holding just the class name.
QVariantMap role(const QString& className)
{
    return {{KUExtensionClassNameKey, className}};
}

TEST(KUExtensionRegistry, HandsOutANewInstanceOrTheSharedOneOfASingletonClass)
{
    KUExtensionRegistry& registry = KUExtensionRegistry::sharedRegistry();
    EXPECT_TRUE(registry.extensionInfosLoaded());
    // The registry is itself a singleton class, so creating it by name must give the same address.
    EXPECT_EQ(KPClassRegistry::shared().createInstance("KUExtensionRegistry").get(), &registry);

    const KPObjectRef first = registry.instanceForRole("com.korvane.tests.role.plain");
    const KPObjectRef second = KUExtensionRegistry::sharedInstanceForRole("com.korvane.tests.role.plain");
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->className(), QStringLiteral("KUTestRolePlain"));
    // Two requests for the plain role, one by the instance and one by the static function, must
    // not share an object.
    EXPECT_NE(first, second);

    const KPObjectRef shared = registry.instanceForRole("com.korvane.tests.role.shared");
    EXPECT_EQ(shared, KUTestRoleShared::shared());
    EXPECT_EQ(registry.instanceForRole("com.korvane.tests.role.shared"), shared);

    // Keys other than the class name are kept in the role's dictionary, so a declaration can carry
    // data of its own.
    EXPECT_EQ(registry.extensionInfoForRole("com.korvane.tests.role.plain")->value("note"), QVariant("kept"));
    EXPECT_EQ(KUExtensionRegistry::sharedClassNameForRole("com.korvane.tests.role.shared"),
              QStringLiteral("KUTestRoleShared"));
    EXPECT_EQ(KUExtensionRegistry::sharedClassForRole("com.korvane.tests.role.plain")->name,
              QStringLiteral("KUTestRolePlain"));
    // A class that no code defines, a role without a class name and an undeclared role: none.
    for (const char* missing : {"com.korvane.tests.role.nowhere", "com.korvane.tests.role.unnamed",
                                "com.korvane.tests.role.undeclared"})
        EXPECT_EQ(registry.instanceForRole(QString::fromLatin1(missing)), nullptr) << missing;
    // Asks for a null string, which is stricter than an empty one.
    EXPECT_TRUE(registry.classNameForRole("com.korvane.tests.role.unnamed").isNull());
    EXPECT_FALSE(registry.classForRole("com.korvane.tests.role.nowhere"));

    try {
        // A null role is a caller's error and raises, whereas the unknown roles above merely give
        // a null instance.
        registry.instanceForRole(QString());
        FAIL() << "no exception";
    } catch (const KPException& e) {
        EXPECT_EQ(e.name(), KPInvalidArgumentException);
        EXPECT_EQ(e.reason(), QStringLiteral("role must not be nil"));
    }
}

TEST(KUExtensionRegistry, TheMainBundleWinsAndTwoLibrariesDeclaringOneRoleAreRefused)
{
    const QString manager = QStringLiteral("com.korvane.data.modelManager");
    // The first argument is the main bundle's table, the second a list with one table for each
    // library. The manager role is declared by the main bundle and by both libraries, which is
    // allowed because the main bundle settles the conflict.
    const KUExtensionRegistry::Tables tables = KUExtensionRegistry::collectExtensionInfo(
        {{manager, role("KXModelManager")}},
        {{{manager, role("KXOtherManager")}}, {{manager, role("KXThirdManager")}, {"com.korvane.x", role("X")}}});
    EXPECT_EQ(tables.mainExtensionInfo.value(manager).toMap(), role("KXModelManager"));
    // The overridden role is left out of the libraries' table altogether, while com.korvane.x,
    // declared once, stays.
    EXPECT_FALSE(tables.minorExtensionInfo.contains(manager));
    EXPECT_EQ(tables.minorExtensionInfo.value("com.korvane.x").toMap(), role("X"));

    try {
        // The same clash without an entry in the main table has nothing to settle it, so it must
        // raise.
        KUExtensionRegistry::collectExtensionInfo({}, {{{manager, role("A")}}, {{manager, role("B")}}});
        FAIL() << "no exception";
    } catch (const KPException& e) {
        EXPECT_EQ(e.name(), KPInternalInconsistencyException);
        EXPECT_EQ(e.reason(), QStringLiteral("Duplicate extension with for role com.korvane.data.modelManager "
                                             "defined, while not overridden by main bundle"));
    }
}

TEST(KUExtensionRegistry, MalformedDeclarationsRaise)
{
    struct Case
    {
        QVariantMap info;
        QString reason;
    };
    // The first case gives a list where the table of roles belongs; the second has a proper table
    // but a string in place of a role's dictionary.
    const Case cases[] = {
        {{{KUExtensionsKey, QVariantList{role("A")}}}, "extensions value in info plist must be of type dictionary"},
        {{{KUExtensionsKey, QVariantMap{{"com.korvane.a", "A"}}}}, "extension value must be of type dictionary"},
    };
    for (const Case& c : cases) {
        try {
            KUExtensionRegistry::extensionInfoFromInfoDictionary(c.info);
            // ADD_FAILURE records the failure and goes on, so the remaining cases still run; FAIL
            // would leave the test.
            ADD_FAILURE() << "no exception for " << c.reason.toStdString();
        } catch (const KPException& e) {
            EXPECT_EQ(e.name(), KPInternalInconsistencyException);
            EXPECT_EQ(e.reason(), c.reason);
        }
    }
    // A bundle that declares no extensions is no error: the result is simply empty.
    EXPECT_FALSE(KUExtensionRegistry::extensionInfoFromInfoDictionary({{"CFBundleName", "x"}}));
    try {
        KUExtensionRegistry::loadExtensionInfoFromBundle(nullptr);
        FAIL() << "no exception";
    } catch (const KPException& e) {
        EXPECT_EQ(e.name(), KPInvalidArgumentException);
        EXPECT_EQ(e.reason(), QStringLiteral("bundle must not be nil"));
    }
    const KPBundle* library = KPBundle::bundleWithIdentifier("com.korvane.tests.extensionLibrary");
    // Stops the test here if the bundle is not found, since the next call raises on a null bundle.
    ASSERT_NE(library, nullptr);
    // All four roles count, including the undefined class and the one without a name: loading does
    // not check that a role can be resolved.
    EXPECT_EQ(KUExtensionRegistry::loadExtensionInfoFromBundle(library)->size(), 4);
}

} // namespace
