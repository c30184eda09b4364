/*
 * Checks two separate helpers: keys added to classes from outside through KPKeyExtensions, and the
 * sorted index set KPIndexSet. Two small registered classes, a base and a derived one, show how an
 * added key is found through the registered class and its bases. Extensions are registered by
 * class name and must be in place before the lookups that use them.
 */
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPException.h"
#include "platform/core/KPIndexSet.h"
#include "platform/core/KPKeyExtensions.h"
#include "platform/core/KPKeyValueObserving.h"
#include "platform/core/KPObject.h"

#include <gtest/gtest.h>

namespace {

class KPKeyExtensionsBase : public KPObject
{
    KP_OBJECT(KPKeyExtensionsBase)
public:
    QVariant valueForKey(const QString& key) const override
    {
        if (key == QLatin1String("own"))
            return QStringLiteral("own");
        // Extensions are reached through this call to the base class. An override that kept
        // unknown keys to itself would hide them.
        return KPObject::valueForKey(key);
    }
};

class KPKeyExtensionsDerived : public KPKeyExtensionsBase
{
    KP_OBJECT(KPKeyExtensionsDerived)
};

KP_REGISTER_CLASS(KPKeyExtensionsBase, KPObject);
KP_REGISTER_CLASS(KPKeyExtensionsDerived, KPKeyExtensionsBase);

} // namespace

TEST(KPKeyExtensions, KeysOfTheClassAndItsBasesAfterTheObjectsOwn)
{
    // The last argument lists the key paths the value depends on. The function receives the actual
    // object, so a derived object gives its own class name in the summary.
    KPKeyExtensions::registerKey(
        QStringLiteral("KPKeyExtensionsBase"), QStringLiteral("summary"),
        [](const KPObject& object) { return QVariant(object.className() + QStringLiteral(" summary")); },
        {QStringLiteral("items")});
    // The object's own key wins over an extension of the same name.
    KPKeyExtensions::registerKey(QStringLiteral("KPKeyExtensionsBase"), QStringLiteral("own"),
                                 [](const KPObject&) { return QVariant(QStringLiteral("extension")); });
    KPKeyExtensions::registerKey(QStringLiteral("KPKeyExtensionsDerived"), QStringLiteral("derivedOnly"),
                                 [](const KPObject&) { return QVariant(7); });
    const auto base = std::make_shared<KPKeyExtensionsBase>();
    const auto derived = std::make_shared<KPKeyExtensionsDerived>();
    EXPECT_EQ(derived->valueForKey(QStringLiteral("summary")).toString(), QStringLiteral("KPKeyExtensionsDerived summary"));
    EXPECT_EQ(derived->valueForKeyPath(QStringLiteral("summary")).toString(),
              QStringLiteral("KPKeyExtensionsDerived summary"));
    EXPECT_EQ(derived->valueForKey(QStringLiteral("own")).toString(), QStringLiteral("own"));
    EXPECT_EQ(derived->valueForKey(QStringLiteral("derivedOnly")).toInt(), 7);
    // Keys are inherited downwards only: the base does not see a key of the derived class, and an
    // unknown key throws.
    EXPECT_THROW(base->valueForKey(QStringLiteral("derivedOnly")), KPException);
    EXPECT_EQ(derived->keyPathsForValuesAffectingValueForKey(QStringLiteral("summary")),
              QStringList{QStringLiteral("items")});
    EXPECT_TRUE(base->keyPathsForValuesAffectingValueForKey(QStringLiteral("other")).isEmpty());
}

TEST(KPIndexSet, SortedDistinctIndexes)
{
    KPIndexSet set{5, 1, 3, 1};
    EXPECT_EQ(set.indexes(), (QList<qsizetype>{1, 3, 5}));
    set.addIndex(2);
    // Adding a negative index and removing an absent one, 9 below, both change nothing.
    set.addIndex(-1);
    set.removeIndex(5);
    set.removeIndex(9);
    EXPECT_EQ(set.indexes(), (QList<qsizetype>{1, 2, 3}));
    EXPECT_TRUE(set.containsIndex(2));
    EXPECT_FALSE(set.containsIndex(4));
    EXPECT_EQ(set, KPIndexSet::indexSetWithIndexesInRange(1, 3));
    // fromList applies the same rules, dropping the repeated 3 and the negative -2.
    EXPECT_EQ(KPIndexSet::fromList({3, 3, -2, 0}), (KPIndexSet{0, 3}));
    EXPECT_NE(set, KPIndexSet());
    // An empty set answers -1, which cannot be mistaken for a member because negative indexes are
    // not stored.
    EXPECT_EQ(KPIndexSet().firstIndex(), -1);
    EXPECT_EQ(set.firstIndex(), 1);
    EXPECT_EQ(set.lastIndex(), 3);
}
