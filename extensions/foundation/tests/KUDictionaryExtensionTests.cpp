/*
 * Exercises the helpers for dictionaries, map tables and index paths, mostly with small literal
 * values whose results can be read off the line. Three small classes with stored keys serve the
 * last test, which turns an object into nested dictionaries. They have to be registered, as a
 * property is matched to a class by its name. Failures are checked either by exception type alone
 * or, where the wording counts, by name and reason.
 */
#include "extensions/foundation/KUDictionaryExtension.h"
#include "extensions/foundation/KUIndexPathExtensions.h"
#include "extensions/foundation/KUMapTableExtension.h"

#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPException.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/core/KPNotFound.h"
#include "platform/core/KPValue.h"

#include <QUrlQuery>
#include <gtest/gtest.h>

using namespace KUDictionaryExtension;

namespace {

TEST(KUDictionaryExtension, Merging)
{
    const QVariantMap base{{"a", QVariantMap{{"x", 1}, {"y", 2}}}, {"b", 1}};
    // Dictionaries under the same key are merged in turn: "a" keeps x = 1 from the base and takes
    // y = 3 from the addition.
    const QVariantMap merged = dictionaryByAddingDictionary(base, {{"a", QVariantMap{{"y", 3}}}, {"c", 4}});
    EXPECT_EQ(merged, QVariantMap({{"a", QVariantMap{{"x", 1}, {"y", 3}}}, {"b", 1}, {"c", 4}}));
    // A value that is no dictionary replaces the whole nested one.
    EXPECT_EQ(dictionaryByAddingDictionary(base, {{"a", 5}}).value("a"), QVariant(5));

    EXPECT_EQ(dictionaryWithoutNullValues({{"a", kpNull()}, {"b", 2}}), QVariantMap({{"b", 2}}));
    // One dictionary for each entry, in the sorted key order of QVariantMap.
    EXPECT_EQ(arrayBySeparatingEntries({{"a", 1}, {"b", 2}}),
              QVariantList({QVariantMap{{"a", 1}}, QVariantMap{{"b", 2}}}));
}

TEST(KUDictionaryExtension, QueryTextCannotBeInjected)
{
    EXPECT_EQ(urlEncodedParameters({}), "");
    // A blank becomes %20 and not "+".
    EXPECT_EQ(urlEncodedParameters({{"name", QStringLiteral("a b")}}), "name=a%20b");
    EXPECT_EQ(urlEncodedParameters({{"a", 1}, {"b", QStringLiteral("x")}}), "a=1&b=x");
    // A value holding "&" and "=" stays one parameter.
    const QString text = urlEncodedParameters({{"email", QStringLiteral("a@b.c&admin=1")}, {"n\u00E9", QStringLiteral("\u00E9")}});
    EXPECT_EQ(text, "email=a%40b.c%26admin%3D1&n%C3%A9=%C3%A9");
    // Parsing the text back proves the point from the reader's side: two parameters go in and two
    // come out, with no separate "admin" among them.
    const QUrlQuery query(text);
    EXPECT_EQ(query.queryItems(QUrl::FullyDecoded).size(), 2);
    EXPECT_EQ(query.queryItemValue("email", QUrl::FullyDecoded), "a@b.c&admin=1");
}

TEST(KUDictionaryExtension, IdentityAndSetting)
{
    const KPObjectRef object = std::make_shared<KPObject>();
    // Same class and same state as the first object, so that only a comparison by identity can
    // tell them apart.
    const KPObjectRef twin = std::make_shared<KPObject>();
    const QVariantMap map{{"a", kpObjectValue(object)}, {"b", kpObjectValue(twin)}, {"c", kpObjectValue(object)}, {"d", 1}};
    EXPECT_EQ(allKeysForObjectsIdenticalTo(map, kpObjectValue(object)), QStringList({"a", "c"}));
    // No match is reported as nullopt, not as an empty list.
    EXPECT_EQ(allKeysForObjectsIdenticalTo(map, kpObjectValue(std::make_shared<KPObject>())), std::nullopt);
    EXPECT_EQ(allKeysForObjectsIdenticalTo(map, 1), QStringList({"d"}));
    // For plain values the type counts too: the int 1 under "d" is not found by the double 1.0.
    EXPECT_EQ(allKeysForObjectsIdenticalTo(map, 1.0), std::nullopt);

    QVariantMap settings;
    // The last argument decides about an invalid value: true leaves the dictionary untouched,
    // false throws.
    setObject(settings, QVariant(), "k", true);
    EXPECT_TRUE(settings.isEmpty());
    EXPECT_THROW(setObject(settings, QVariant(), "k", false), KPException);
    setObject(settings, 3, "k", false);
    EXPECT_EQ(settings.value("k"), QVariant(3));
}

TEST(KUMapTableExtension, CopyAndLookUp)
{
    QVariantHash table{{"a", 1}};
    // An existing key is overwritten ("a" goes from 1 to 3) and a new one is added.
    KUMapTableExtension::setValuesForKeysWithMapTable(table, QVariantHash{{"b", 2}, {"a", 3}});
    EXPECT_EQ(table, QVariantHash({{"a", 3}, {"b", 2}}));
    // The result has one entry for each requested key, in the order asked for; the marker fills
    // the place of the missing "x".
    EXPECT_EQ(KUMapTableExtension::objectsForKeys(table, QStringList{"b", "x", "a"}, kpNull()),
              QVariantList({2, kpNull(), 3}));
    // Caught by hand because EXPECT_THROW would check the type but not the name and reason. FAIL
    // covers the case that nothing is thrown.
    try {
        KUMapTableExtension::objectsForKeys(table, QStringList{"a"}, QVariant());
        FAIL() << "no exception";
    } catch (const KPException& e) {
        EXPECT_EQ(e.name(), KPInvalidArgumentException);
        EXPECT_EQ(e.reason(), "notFoundMarker must not be nil");
    }
}

TEST(KUIndexPathExtensions, Arithmetic)
{
    using namespace KUIndexPathExtensions;
    EXPECT_EQ(indexPathByReplacingIndexAtPosition({1, 4, 2}, 1, 7), KUIndexPath({1, 7, 2}));
    try {
        // Positions count from 0, so 3 is one past the end of a path of three.
        indexPathByReplacingIndexAtPosition({1, 4, 2}, 3, 7);
        FAIL() << "no exception";
    } catch (const KPException& e) {
        EXPECT_EQ(e.name(), "Invalid index value");
        EXPECT_EQ(e.reason(), "index of 3 is invalid");
    }
    EXPECT_EQ(indexPathByPrependingIndex({3, 1}, 0), KUIndexPath({0, 3, 1}));
    EXPECT_EQ(indexPathByIncrementingLastIndex({3, 1}), KUIndexPath({3, 2}));
    // An empty path has no first or last index and answers KPNotFound; the cast gives both sides
    // the same unsigned type.
    EXPECT_EQ(firstIndex({}), quint64(KPNotFound));
    EXPECT_EQ(lastIndex({}), quint64(KPNotFound));
    EXPECT_EQ(firstIndex({4, 5}), 4u);
    EXPECT_EQ(lastIndex({4, 5}), 5u);
}


// A camera body with a lens, for the properties dictionary: "kudictlens" capitalised names the
// registered class Kudictlens, so that property is taken apart in turn.
class KUDictBase : public KPObject
{
    KP_OBJECT(KUDictBase)
public:
    KUDictBase() { declareStoredKey(QStringLiteral("vendor"), QStringLiteral("Acme")); }
    // Lets a test change a stored value from outside, also to an invalid QVariant, which takes a
    // link away again.
    void set(const QString& key, const QVariant& value) { setStoredValue(key, value); }
};

class Kudictlens : public KUDictBase
{
    KP_OBJECT(Kudictlens)
public:
    Kudictlens()
    {
        declareStoredKey(QStringLiteral("focalLength"), 35);
        // Declared without a value. This is the link back to the camera that closes the cycle in
        // the test below.
        declareStoredKey(QStringLiteral("kudictcamera"));
    }
};

class Kudictcamera : public KUDictBase
{
    KP_OBJECT(Kudictcamera)
public:
    Kudictcamera()
    {
        declareStoredKey(QStringLiteral("model"), QStringLiteral("A1"));
        declareStoredKey(QStringLiteral("serial"));
        declareStoredKey(QStringLiteral("kudictlens"));
    }
};

// Each class is registered together with its direct superclass, which mirrors the C++ inheritance
// above.
KP_REGISTER_CLASS(KUDictBase, KPObject);
KP_REGISTER_CLASS(Kudictlens, KUDictBase);
KP_REGISTER_CLASS(Kudictcamera, KUDictBase);

TEST(KUDictionaryExtension, PropertiesOfAnObjectByTheRulesOfItsOwnClass)
{
    auto camera = std::make_shared<Kudictcamera>();
    // Only the keys of the object's own class, in the order of declaration.
    EXPECT_EQ(camera->declaredPropertyKeys(), QStringList({"model", "serial", "kudictlens"}));
    // No value for the lens: an empty dictionary; no serial: left out; the superclass's vendor is
    // not the camera's own.
    EXPECT_EQ(dictionaryWithPropertiesOfObject(camera.get()),
              QVariantMap({{"model", QStringLiteral("A1")}, {"kudictlens", QVariantMap()}}));

    auto lens = std::make_shared<Kudictlens>();
    camera->set(QStringLiteral("kudictlens"), kpObjectValue(lens));
    // A stored null is a value and stays in the result, unlike the unset serial above.
    camera->set(QStringLiteral("serial"), kpNull());
    // The lens points back at its camera: the cycle ends in an empty dictionary.
    lens->set(QStringLiteral("kudictcamera"), kpObjectValue(camera));
    const QVariantMap expected{{"model", QStringLiteral("A1")},
                               {"serial", kpNull()},
                               {"kudictlens", QVariantMap{{"focalLength", 35}, {"kudictcamera", QVariantMap()}}}};
    EXPECT_EQ(dictionaryWithPropertiesOfObject(camera.get()), expected);
    EXPECT_EQ(dictionaryWithPropertiesOfObject(nullptr), QVariantMap());
    // Cuts the link back to the camera, since objects that hold each other through shared pointers
    // are never freed.
    lens->set(QStringLiteral("kudictcamera"), QVariant());
}

} // namespace
