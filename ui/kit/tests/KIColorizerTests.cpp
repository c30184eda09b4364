/*
 * Tests how the shared colorizer gathers its maps from registered provider classes and how it
 * answers lookups. Four classes are registered below, and counters in the constructors show which
 * of them the colorizer creates. Providers are merged in class-name order, so a later one replaces
 * an equal identifier of an earlier one. Gathering happens once in the process, and the lookups
 * then read the merged maps.
 */
#include "ui/kit/KIColorizer.h"

#include "platform/core/KPClassRegistry.h"

#include <QColor>

#include <gtest/gtest.h>

namespace {
int gMade = 0;
int gHiddenMade = 0;
int gStrayMade = 0;
} // namespace

class KITestThemeColorProvider : public KIColorProvider
{
    KP_OBJECT(KITestThemeColorProvider)

public:
    // Also runs as the base constructor of the subclass below, so one object of each class makes
    // the count 2.
    KITestThemeColorProvider() { ++gMade; }
    QVariantMap colorIdentifierMap() const override
    {
        return {{QStringLiteral("test.kit.one"), QColor(Qt::red)},
                {QStringLiteral("test.kit.stops"), QVariantList{QColor(Qt::black), QColor(Qt::white)}},
                {QStringLiteral("test.kit.shared"), QColor(Qt::green)}};
    }
    QVariantMap numberIdentifierMap() const override
    {
        return {{QStringLiteral("test.kit.real"), 2.7}, {QStringLiteral("test.kit.integer"), 12}};
    }
};
KP_REGISTER_CLASS(KITestThemeColorProvider, KIColorProvider);

// A provider of a provider: taken, and merged after its base (class-name order).
class KITestThemeSubColorProvider : public KITestThemeColorProvider
{
    KP_OBJECT(KITestThemeSubColorProvider)

public:
    // Redefines an identifier that its base has as green. Blue wins because this class is merged
    // second.
    QVariantMap colorIdentifierMap() const override { return {{QStringLiteral("test.kit.shared"), QColor(Qt::blue)}}; }
    // Empty on purpose for the merge: the numbers still arrive, through the base class's own
    // object.
    QVariantMap numberIdentifierMap() const override { return {}; }
};
KP_REGISTER_CLASS(KITestThemeSubColorProvider, KITestThemeColorProvider);

// Derives from the provider class like the others, but its name starts with an underscore, and for
// that it is passed over and never created.
class _KITestHiddenColorProvider : public KIColorProvider
{
    KP_OBJECT(_KITestHiddenColorProvider)

public:
    _KITestHiddenColorProvider() { ++gHiddenMade; }
    QVariantMap colorIdentifierMap() const override { return {{QStringLiteral("test.kit.hidden"), QColor(Qt::red)}}; }
};
KP_REGISTER_CLASS(_KITestHiddenColorProvider, KIColorProvider);

// Has a name like a provider's but derives from KPObject, so the name alone must not be enough.
class KITestStrayColorProvider : public KPObject
{
    KP_OBJECT(KITestStrayColorProvider)

public:
    KITestStrayColorProvider() { ++gStrayMade; }
};
KP_REGISTER_CLASS(KITestStrayColorProvider, KPObject);

TEST(KIColorizer, GathersProvidersOnceByNameAndDerivation)
{
    KIColorizer& first = KIColorizer::sharedColorizer();
    KIColorizer& second = KIColorizer::sharedColorizer();
    EXPECT_EQ(&first, &second);
    // Creating the class by name must answer the one shared object and not make a second.
    EXPECT_EQ(KPClassRegistry::shared().createInstance(QStringLiteral("KIColorizer")).get(), &first);
    // A lookup before the counters are read makes sure that the gathering has taken place.
    KIColorizer::colorForIdentifier(QStringLiteral("test.kit.one"));
    // The test provider and its subclass, each made once; the others never.
    EXPECT_EQ(gMade, 2);
    EXPECT_EQ(gHiddenMade, 0);
    EXPECT_EQ(gStrayMade, 0);
    EXPECT_FALSE(KIColorizer::colorForIdentifier(QStringLiteral("test.kit.hidden")).isValid());
    EXPECT_EQ(KIColorizer::colorForIdentifier(QStringLiteral("test.kit.shared")).value<QColor>(), QColor(Qt::blue));
}

TEST(KIColorizer, AnswersValuesAndDefaults)
{
    EXPECT_EQ(KIColorizer::colorForIdentifier(QStringLiteral("test.kit.one")).value<QColor>(), QColor(Qt::red));
    const QVariantList stops{QColor(Qt::black), QColor(Qt::white)};
    EXPECT_EQ(KIColorizer::colorForIdentifier(QStringLiteral("test.kit.stops")).toList(), stops);
    EXPECT_EQ(KIColorizer::colorsForIdentifier(QStringLiteral("test.kit.stops")).toList(), stops);
    // The integer answer cuts the fraction off: 2.7 gives 2, not 3.
    EXPECT_EQ(KIColorizer::integerForIdentifier(QStringLiteral("test.kit.real")), 2);
    EXPECT_FLOAT_EQ(KIColorizer::floatForIdentifier(QStringLiteral("test.kit.real")), 2.7f);
    EXPECT_EQ(KIColorizer::integerForIdentifier(QStringLiteral("test.kit.integer")), 12);

    EXPECT_FALSE(KIColorizer::colorForIdentifier(QStringLiteral("test.kit.none")).isValid());
    EXPECT_FALSE(KIColorizer::colorsForIdentifier(QStringLiteral("test.kit.none")).isValid());
    // A missing number is answered as 0, so a caller can't tell it from a stored 0; a missing
    // colour is an invalid QVariant and can be told apart.
    EXPECT_EQ(KIColorizer::integerForIdentifier(QStringLiteral("test.kit.none")), 0);
    EXPECT_EQ(KIColorizer::floatForIdentifier(QStringLiteral("test.kit.none")), 0.0f);
    // Identifiers are compared exactly.
    EXPECT_FALSE(KIColorizer::colorForIdentifier(QStringLiteral("TEST.kit.one")).isValid());
}
