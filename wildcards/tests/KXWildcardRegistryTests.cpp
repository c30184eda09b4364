/*
 * Exercises the shared wildcard registry directly: registration with repeated keys, turning values
 * into text, and the replacement of keys between "$" signs. The tests empty or refill the one
 * registry of the process, so the fixture saves its map and category list beforehand and writes
 * them back afterwards. Small maps serve as items, and an object that raises for unknown keys
 * covers the error path.
 */
#include "wildcards/KXWildcardRegistry.h"
#include "wildcards/tests/KXWildcardsTestSupport.h"

#include "platform/core/KPKeyValueCoding.h"

#include <QDateTime>
#include "platform/core/tests/main/KorvaneTestPrinters.h"

#include <gtest/gtest.h>

namespace {

// The shared registry with its map and categories put back after each test.
class KXWildcardRegistryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Has to come before the two copies are taken. The registration runs once per process, so
        // if an empty registry were saved and put back, nothing would fill it again for later
        // tests.
        kxRegisterTestWildcardCategories();
        savedWildcards = registry.wildcards();
        savedCategories = registry.wildcardCategories();
    }
    void TearDown() override
    {
        // Runs after a failed assertion too, so a failing test does not leave its own wildcards
        // behind.
        registry.setWildcards(savedWildcards);
        registry.setWildcardCategories(savedCategories);
    }
    KXWildcardRegistry& registry = KXWildcardRegistry::sharedProvider();
    QHash<QString, KXWildcardRef> savedWildcards;
    QList<KXWildcardCategoryRef> savedCategories;
};

KXWildcardCategoryRef registryTestCategory(const QString& name, const QList<KXWildcardRef>& wildcards)
{
    auto category = std::make_shared<KXWildcardCategory>();
    category->setName(name);
    category->setWildcards(wildcards);
    return category;
}

} // namespace

TEST_F(KXWildcardRegistryTest, LaterKeyReplacesEarlierButCategoriesKeepTheirOwn)
{
    registry.setWildcards({});
    registry.setWildcardCategories({});
    // Both wildcards have the key "scene" but differ in name and key path, which makes them
    // compete for one place in the map.
    const KXWildcardRef first = KXWildcard::wildcardWithHumanReadableKey("Scene", "scene", "a");
    const KXWildcardRef second = KXWildcard::wildcardWithHumanReadableKey("Scene 2", "scene", "b");
    const KXWildcardCategoryRef one = registryTestCategory("One", {first});
    const KXWildcardCategoryRef two = registryTestCategory("Two", {second});
    registry.registerWildcardCategory(one);
    registry.registerWildcardCategory(two);
    // The repeated category is added to the list a second time, and its wildcard takes the key
    // back from the second one.
    registry.registerWildcardCategory(one);

    EXPECT_EQ(registry.allWildcards(), QList<KXWildcardRef>{first}); // the category registered last
    // The extra parentheses are needed because the preprocessor would split the macro argument at
    // the commas inside the braces.
    EXPECT_EQ(registry.allWildcardCategories(), (QList<KXWildcardCategoryRef>{one, two, one}));
    EXPECT_EQ(two->wildcards(), QList<KXWildcardRef>{second});
}

TEST_F(KXWildcardRegistryTest, ResolvesValuesAsText)
{
    // Zero and true are values and give "0" and "1"; an empty string counts as no value. The path
    // "name.deeper.still" goes on past a plain string and gives null as well.
    const QVariantMap item{{"name", "A001"}, {"empty", ""}, {"zero", 0}, {"yes", true},
                           {"date", QDateTime(QDate(2014, 12, 14), QTime(9, 5, 30), Qt::UTC)}};
    const struct
    {
        const char* keyPath;
        QString expected;
    } cases[] = {
        {"name", "A001"}, {"empty", QString()}, {"zero", "0"}, {"yes", "1"},
        {"date", "2014-12-14 09:05:30 +0000"}, {"missing", QString()}, {"name.deeper.still", QString()},
    };
    for (const auto& c : cases) {
        const QString text = registry.resolveWildcard(KXWildcard::wildcardWithHumanReadableKey("X", "x", c.keyPath), item);
        EXPECT_EQ(text, c.expected) << c.keyPath;
        // Needed besides the comparison, because a null QString equals an empty one.
        EXPECT_EQ(text.isNull(), c.expected.isNull()) << c.keyPath;
    }
    // A key the object lacks raises inside key-value coding: still no value and no exception.
    auto object = std::make_shared<KXWildcardsTestItem>(QVariantMap{});
    EXPECT_TRUE(registry.resolveWildcard(KXWildcard::wildcardWithHumanReadableKey("X", "x", "nothing.here"),
                                         kpObjectValue(object))
                    .isNull());
}

TEST_F(KXWildcardRegistryTest, ReplacesKeysBetweenDollarSigns)
{
    const QVariantMap item{{"value", "p/q"}};
    // With "x" unregistered, "a$x$b$" keeps "$x", its closing sign opens "b", which is kept as
    // "$b", and the last sign opens a key that never closes and is dropped: "a$x$b". With "x"
    // registered, "p/q" is inserted as "p:q".
    const struct
    {
        bool registered;
        const char* input;
        const char* expected;
    } cases[] = {
        {true, "a$x$b", "ap:qb"}, {false, "a$x$b$", "a$x$b"}, {false, "a$x$b", "a$x"}, {false, "a$x", "a"},
        {true, "$x$$x$", "p:qp:q"}, {true, "plain", "plain"},
    };
    for (const auto& c : cases) {
        // Clears the key left by the case before, so that the unregistered cases really find none.
        registry.setWildcards({});
        if (c.registered)
            registry.addWilcard(KXWildcard::wildcardWithHumanReadableKey("X", "x", "value"));
        EXPECT_EQ(registry.stringByReplacingWildcardsInString(c.input, item), QString::fromLatin1(c.expected))
            << c.input;
    }
}
