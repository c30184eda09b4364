/*
 * Tests the core library from string formatting up to the main bundle. Property lists get the
 * closest checks: values go through both formats and back, the binary bytes are compared with
 * libplist's own for fixed and random trees, and hand-written data probes the reader's limits on
 * depth and shared objects. The tests build small values in place and compare results directly,
 * with helpers for libplist's output and for random trees. The class and bundle registries are
 * shared by the whole process, so names registered here stay there for later tests, while the user
 * defaults test works through a file.
 */
#include "platform/core/KPAddressIndex.h"
#include "platform/core/KPBundle.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPError.h"
#include "platform/core/KPException.h"
#include "platform/core/KPFolders.h"
#include "platform/core/KPFormat.h"
#include "platform/core/KPNotificationCenter.h"
#include "platform/core/KPPropertyList.h"
#include "platform/core/KPPropertyListNode.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/core/KPValue.h"
#include "platform/core/tests/KPPropertyListTestSupport.h"
#include "platform/core/tests/main/KorvaneTestPrinters.h"

#include <QDateTime>
#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QSize>
#include <QTimeZone>
#include <QPoint>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

namespace {

// One row of the conversion table. The arguments are already a list, so the table reaches
// kpFormatList directly and not through the variadic kpFormat.
struct FormatCase
{
    const char* format;
    QVariantList args;
    const char* expected;
};

TEST(KPFormat, Conversions)
{
    // Rows sit at edges of the conversions: 1.54 with one decimal gives 1.5, and
    // 18446744073709551615 is the largest unsigned 64-bit number, which a signed conversion would
    // print as -1. An invalid QVariant prints as (null) but kpNull() as <null>, and a boolean
    // under %@ prints as 1.
    const FormatCase cases[] = {
        {"%@-%qi.kvnLog", {QStringLiteral("Xandorack"), qlonglong(12)}, "Xandorack-12.kvnLog"},
        {"%.1f %@", {1.54, QStringLiteral("MB")}, "1.5 MB"},
        {"%02x%02X", {10, 255}, "0aFF"},
        {"%lu bytes", {qulonglong(18446744073709551615ull)}, "18446744073709551615 bytes"},
        {"%lld", {qlonglong(-5)}, "-5"},
        {"%d%%", {50}, "50%"},
        {"%5d|%-5d|", {42, 42}, "   42|42   |"},
        {"%@", {QVariant()}, "(null)"},
        {"%@", {kpNull()}, "<null>"},
        {"%@ %@", {23.976, true}, "23.976 1"},
        {"%s", {QStringLiteral("abc")}, "abc"},
        {"%c", {65}, "A"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(kpFormatList(QString::fromUtf8(c.format), c.args), QString::fromUtf8(c.expected)) << c.format;
}

TEST(KPFormat, VariadicArguments)
{
    // The conversion ends at the d, so the i after it is plain text and 3 gives "3i".
    EXPECT_EQ(kpFormat("%@ (%di)", "file", 3), QStringLiteral("file (3i)"));
    // A list passed as one argument stays one value for %@ and is not spread over several
    // conversions. It prints one element per line, indented by four spaces.
    EXPECT_EQ(kpFormat("%@", QVariantList{1, QStringLiteral("a b")}), QStringLiteral("(\n    1,\n    \"a b\"\n)"));
}

TEST(KPFormat, IgnoresTheUserLocale)
{
    // setlocale returns null when the locale is missing. German writes a decimal comma, so
    // formatting that followed the C locale would give "1,5" below.
    if (!setlocale(LC_ALL, "de_DE.UTF-8"))
        GTEST_SKIP() << "the de_DE.UTF-8 locale is not installed";
    EXPECT_EQ(kpFormat("%.1f", 1.5), QStringLiteral("1.5"));
    EXPECT_EQ(kpFormat("%@", 1.5), QStringLiteral("1.5"));
    // The C locale belongs to the whole process, so it is set back for the tests that follow. The
    // checks above use EXPECT, which lets a failing run still reach this line.
    setlocale(LC_ALL, "C");
}

class RegistryBase : public KPObject
{
    KP_OBJECT(RegistryBase)
};
class RegistryDerived : public RegistryBase
{
    KP_OBJECT(RegistryDerived)
};
// An abstract registration makes the name known for subclass questions, but creating an instance
// by that name gives null. The second argument names the parent that those questions follow.
KP_REGISTER_ABSTRACT_CLASS(RegistryBase, KPObject);
KP_REGISTER_CLASS(RegistryDerived, RegistryBase);

TEST(KPAddressIndex, KeepsTheFirstIndexOfEveryAddressAcrossGrowing)
{
    // Neighbouring addresses (the worst case of a poor hash), null among them, each entered twice.
    std::vector<int> objects(3000);
    KPAddressIndex index;
    // The second round offers each address again with another index. For i = 5 it offers 10005,
    // and insert must report that nothing was added and still point at 5.
    for (int round = 0; round < 2; ++round)
        for (size_t i = 0; i < objects.size(); ++i) {
            const auto [found, added] = index.insert(&objects[i], qsizetype(i + size_t(round) * 10000));
            EXPECT_EQ(added, round == 0);
            EXPECT_EQ(*found, qsizetype(i));
        }
    // Null is a key like any other: it is not found until it is inserted, then it keeps its first
    // index 7 and counts as one more entry, 3001 in total.
    EXPECT_EQ(index.find(nullptr), nullptr);
    EXPECT_TRUE(index.insert(nullptr, 7).second);
    EXPECT_FALSE(index.insert(nullptr, 8).second);
    EXPECT_EQ(index.size(), qsizetype(objects.size()) + 1);
    *index.find(&objects[5]) = -2;
    // find returns a pointer into the index itself, so writing -2 through it changes what value
    // returns for that address and for no other.
    for (size_t i = 0; i < objects.size(); ++i)
        ASSERT_EQ(index.value(&objects[i]), i == 5 ? -2 : qsizetype(i));
    EXPECT_EQ(index.value(nullptr), 7);

    // The address of a local variable was never entered. find answers null for it, and value
    // answers the fallback it was given.
    const int absent = 0;
    EXPECT_EQ(index.find(&absent), nullptr);
    EXPECT_EQ(index.value(&absent, -9), -9);
    // The constructor's argument adds no entries, so lookups in the new index miss, null included.
    // Without a fallback argument a miss reads as -1.
    const KPAddressIndex empty(100);
    EXPECT_EQ(empty.value(&absent), -1);
    EXPECT_EQ(empty.value(nullptr), -1);
}

TEST(KPClassRegistry, CreatesByNameAndTestsSubclasses)
{
    auto& registry = KPClassRegistry::shared();
    EXPECT_TRUE(registry.isSubclassOfClass("RegistryDerived", "KPObject"));
    EXPECT_FALSE(registry.isSubclassOfClass("RegistryBase", "RegistryDerived"));
    EXPECT_EQ(registry.createInstance("RegistryBase"), nullptr);
    // The object is made from the derived name but held as its base type. The null check is an
    // ASSERT because the next line dereferences the pointer.
    auto object = registry.create<RegistryBase>("RegistryDerived");
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->className(), QStringLiteral("RegistryDerived"));
    const QStringList names = registry.allClassNames();
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));

    // Creation checked against a base answers as the plain test and creation do, also after a
    // later registration changes the answer for a pair of names asked before.
    EXPECT_EQ(registry.createInstanceOfSubclass("RegistryDerived", "RegistryBase")->className(),
              QStringLiteral("RegistryDerived"));
    // A base name that was never registered gives null and not an exception, even though the class
    // itself could be created.
    EXPECT_EQ(registry.createInstanceOfSubclass("RegistryDerived", "KPTestUnrelatedBase"), nullptr);
    EXPECT_EQ(registry.createInstanceOfSubclass("RegistryBase", "KPObject"), nullptr); // abstract
    // This question has to come before the registration: it gives the registry a negative answer
    // that the next registration must overturn.
    EXPECT_EQ(registry.createInstanceOfSubclass("RegistryLateClass", "RegistryBase"), nullptr);
    registry.registerClass("RegistryLateClass", "RegistryBase", [] { return std::make_shared<RegistryDerived>(); });
    EXPECT_NE(registry.createInstanceOfSubclass("RegistryLateClass", "RegistryBase"), nullptr);
    // Registering the name again with KPObject as its parent takes back the earlier yes. The
    // factory still makes a RegistryDerived, which is a RegistryBase in C++, so the answer comes
    // from the registered parent names and not from the type of the object.
    registry.registerClass("RegistryLateClass", "KPObject", [] { return std::make_shared<RegistryDerived>(); });
    EXPECT_EQ(registry.createInstanceOfSubclass("RegistryLateClass", "RegistryBase"), nullptr);
}

TEST(KPPropertyList, ValueKindsRoundTrip)
{
    // The 123 milliseconds tell the two formats apart: XML must read back 1368000000000 and binary
    // 1368000000123.
    const QDateTime date = QDateTime::fromMSecsSinceEpoch(1368000000123, QTimeZone::utc());
    // One entry for each kind of value. The byte array needs its explicit length of 2, because
    // without it the constructor would stop at the leading zero byte and give an empty array.
    const QVariantMap value{{"s", QStringLiteral("text")}, {"i", qlonglong(-42)},      {"r", 2.5},
                            {"b", true},                   {"d", date},                {"x", QByteArray("\x00\x01", 2)},
                            {"a", QVariantList{1, "two"}},  {"m", QVariantMap{{"k", 1}}}};
    for (auto format : {KPPropertyListFormat::XML, KPPropertyListFormat::Binary}) {
        const QVariantMap back = kpPropertyListFromData(kpPropertyListData(value, format)).toMap();
        EXPECT_EQ(back.value("s").typeId(), QMetaType::QString);
        EXPECT_EQ(back.value("i").toLongLong(), -42);
        EXPECT_EQ(back.value("r").typeId(), QMetaType::Double);
        EXPECT_EQ(back.value("b").typeId(), QMetaType::Bool);
        // XML property lists keep whole seconds, binary ones the fraction too.
        const qint64 expectedMs = format == KPPropertyListFormat::XML ? date.toMSecsSinceEpoch() / 1000 * 1000
                                                                       : date.toMSecsSinceEpoch();
        EXPECT_EQ(back.value("d").toDateTime().toMSecsSinceEpoch(), expectedMs);
        EXPECT_EQ(back.value("x").toByteArray(), QByteArray("\x00\x01", 2));
        EXPECT_EQ(back.value("a").toList().size(), 2);
        EXPECT_EQ(back.value("m").toMap().value("k").toLongLong(), 1);
    }
    // Dates that the 32-bit property-list seconds cannot hold are refused, not wrapped.
    EXPECT_FALSE(kpIsPropertyListValue(QDateTime(QDate(1, 1, 1), QTime(0, 0), QTimeZone::utc())));
    // Property-list seconds count from the start of 2001. The year 2100 is about 3.1 billion
    // seconds later, past the signed 32-bit limit of 2147483647, while 1950 is about 1.6 billion
    // seconds earlier and fits.
    EXPECT_FALSE(kpIsPropertyListValue(QDateTime(QDate(2100, 1, 1), QTime(0, 0), QTimeZone::utc())));
    EXPECT_TRUE(kpIsPropertyListValue(QDateTime(QDate(1950, 1, 1), QTime(0, 0), QTimeZone::utc())));
    // Containers hold only property-list values, at any depth; the check agrees with the writer.
    const QVariant badDate = QDateTime(QDate(2100, 1, 1), QTime(0, 0), QTimeZone::utc());
    const QVariant other = QVariant::fromValue(QPoint(1, 2));
    for (const QVariant& nested :
         {QVariant(QVariantList{1, QVariantMap{{"d", badDate}}}), QVariant(QVariantMap{{"a", QVariantList{"x", other}}}),
          QVariant(QVariantList{other}), QVariant(QVariantMap{{"m", QVariantMap{{"k", 1}}}, {"l", QStringList{"a", "b"}}}),
          QVariant(QVariantList{}), QVariant(value)}) {
        // The writer returns empty data when it refuses a value, so this compares two yes-or-no
        // answers. It shows only that they agree, which is why the two checks after the loop fix
        // the answer itself for one refused and one accepted container.
        EXPECT_EQ(kpIsPropertyListValue(nested), !kpPropertyListData(nested, KPPropertyListFormat::XML).isEmpty())
            << nested.typeName();
    }
    EXPECT_FALSE(kpIsPropertyListValue(QVariantList{other}));
    EXPECT_TRUE(kpIsPropertyListValue(QVariantMap{{"l", QStringList{"a", "b"}}}));
    KPError error;
    // Text that breaks off inside a key must give an invalid value together with a filled error.
    EXPECT_FALSE(kpPropertyListFromData("<plist><dict><key>", &error).isValid());
    EXPECT_FALSE(error.isNull());
}

// The binary property list libplist writes for the value (empty where it refuses the value).
QByteArray kpPlistWrittenByLibplist(const QVariant& value)
{
    // A null node means the value was refused, and there is nothing to free in that case.
    plist_t node = kpPropertyListNodeFromValue(value);
    if (!node)
        return {};
    char* out = nullptr;
    uint32_t length = 0;
    plist_to_bin(node, &out, &length);
    // The node can go as soon as plist_to_bin has written its own buffer. That buffer is in turn
    // copied into the QByteArray before it is freed, so the result owns its bytes.
    plist_free(node);
    QByteArray data(out, qsizetype(length));
    plist_to_bin_free(out);
    return data;
}

// Makes a random tree by drawing a kind and, for lists and maps, calling itself one level deeper.
// Kinds 7 and 8 are the containers, and below depth 3 only kinds 0 to 6 are drawn, so the
// recursion ends: containers appear at depths 0 to 3 and depth 4 holds plain values.
QVariant kpPlistRandomValue(QRandomGenerator& random, int depth)
{
    const int kind = int(random.bounded(depth > 3 ? 7 : 9));
    switch (kind) {
    case 0:
        return random.bounded(2) == 1;
    case 1: {
        // An upper bound is picked first and then a number below it. Drawing from the full 64-bit
        // range alone would almost never give numbers that fit in one, two or four bytes. About a
        // quarter of the numbers get a minus sign.
        const qint64 ranges[] = {3, 300, 70000, 5000000000ll, std::numeric_limits<qint64>::max()};
        return qlonglong(random.bounded(ranges[random.bounded(5)])) * (random.bounded(4) == 0 ? -1 : 1);
    }
    case 2:
        // Half of the numbers are quarters from 0 to 1.75, which repeat often enough to exercise
        // the writing of equal objects once. The other half will hardly ever repeat.
        return random.bounded(2) == 1 ? double(random.bounded(8)) / 4 : random.generateDouble() * 1e6;
    case 3: {
        // The few texts repeat often and include an empty one, one that needs a surrogate pair in
        // UTF-16, and one too long for the four-bit length in a binary object's first byte, so
        // that its length is written separately.
        const char* texts[] = {"A001", "reelName", "", "h\u00e9llo", "a long text of more than fifteen bytes", "\U0001F600", "k"};
        return QString::fromUtf8(texts[random.bounded(7)]);
    }
    case 4: {
        // Each data object of a tree distinct: libplist folds equal data objects only where
        // their node addresses happen to hash alike, so its bytes for equal ones vary by run.
        static quint32 serial = 0;
        // The filler is 0, 9 or 18 bytes long and the serial number after it makes the array
        // unique.
        return QByteArray(qsizetype(random.bounded(3) * 9), char(random.bounded(3))) + QByteArray::number(++serial);
    }
    case 5:
        // The times run from -1000000000000 ms, in 1938, to just under 3000000000000 ms, in 2065.
        // They stay within the 32-bit seconds around 2001, so no random tree is refused because of
        // its date.
        return QDateTime::fromMSecsSinceEpoch(qint64(random.bounded(4000000)) * 1000000 - 1000000000000ll + random.bounded(1000),
                                              QTimeZone::utc());
    case 6:
        // Just 0, 1 or 2, so that equal integers turn up often within one tree.
        return qlonglong(random.bounded(3));
    case 7: {
        QVariantList list;
        // Up to 19 elements, which takes some lists past the 14 that fit in the four-bit count of
        // the first byte.
        for (int i = int(random.bounded(20)); i > 0; --i)
            list.append(kpPlistRandomValue(random, depth + 1));
        return list;
    }
    default: {
        QVariantMap map;
        const char* keys[] = {"k", "A001", "reelName", "x", "\u00e9t\u00e9", "Timecode"};
        // Up to seven inserts draw from 18 possible keys. A key drawn twice replaces the earlier
        // value, so the map can end up smaller than the number of rounds.
        for (int i = int(random.bounded(8)); i > 0; --i)
            map.insert(QString::fromUtf8(keys[random.bounded(6)]) + QString::number(random.bounded(3)),
                       kpPlistRandomValue(random, depth + 1));
        return map;
    }
    }
}

// Binary property lists are written without libplist's writer: the bytes must be the very ones
// it writes (equal objects written once, the narrowest integers, references and offsets), so
// that stored values read back and compare as before.
TEST(KPPropertyList, BinaryBytesAreLibplists)
{
    // With the list itself this makes 301 objects. Object numbers above 255 do not fit in one
    // byte, so references have to be written with two.
    QVariantList many;
    for (int i = 0; i < 300; ++i)
        many.append(i);
    // The rows aim at the places where the bytes can differ: "a" as both key and value, integers
    // on both sides of a width limit such as 255 and 256, and times just before and after
    // 978307200 s, the start of 2001, where the seconds change sign. The 70000 zero bytes push
    // later offsets past 65535, beyond two bytes.
    const QVariant cases[] = {
        QVariantMap{{"reelName", "A001"}},
        QVariantMap{{"a", "a"}, {"b", "a"}, {"c", 1}, {"d", 1}, {"e", QVariantMap{{"a", "a"}}}},
        QVariantList{qlonglong(-1), 255, 256, 70000, qlonglong(5000000000ll), qlonglong(-300),
                     qulonglong(18446744073709551615ull), short(-2), uint(4000000000u)},
        QVariantList{1.5, 0.1, -0.0, 0.0, 1e300, std::numeric_limits<double>::quiet_NaN(),
                     std::numeric_limits<double>::infinity(), float(0.3f), true, false},
        QVariantList{QDateTime::fromMSecsSinceEpoch(978307200001ll, QTimeZone::utc()),
                     QDateTime::fromMSecsSinceEpoch(978307199001ll, QTimeZone::utc()),
                     QDateTime::fromMSecsSinceEpoch(1368000000123ll, QTimeZone::utc()),
                     QDateTime::fromMSecsSinceEpoch(-1000000000999ll, QTimeZone::utc())},
        QVariantList{QString::fromUtf8("h\u00e9llo"), QString(), QByteArray("abc"), QByteArray(), QString(16, QLatin1Char('x')),
                     QString::fromUtf8("\U0001F600"), QByteArray(300, 'z'), QStringList{"a", "a"}},
        QVariantList{QVariantList{}, QVariantMap{}, QVariantList{}, QVariantHash{{"h", 2}, {"g", 1}}},
        many,
        QVariantList{QByteArray(70000, '\0'), 1},
        QString::fromUtf8("top level"),
    };
    // Hex with spaces keeps a failure readable, since both sides are raw bytes.
    for (const QVariant& value : cases)
        EXPECT_EQ(kpPropertyListData(value, KPPropertyListFormat::Binary).toHex(' '), kpPlistWrittenByLibplist(value).toHex(' '))
            << kpDescription(value).toStdString();
    // The fixed seed makes the generator deliver the same numbers on each run, so a failing tree
    // can be found again by its index.
    QRandomGenerator random(31);
    for (int i = 0; i < 300; ++i) {
        const QVariant value = kpPlistRandomValue(random, 0);
        const QByteArray written = kpPropertyListData(value, KPPropertyListFormat::Binary);
        ASSERT_EQ(written, kpPlistWrittenByLibplist(value)) << "random tree " << i << ": " << kpDescription(value).toStdString();
    }
    // Texts libplist cannot keep as they are, and values it refuses, are still left to it.
    const QVariant leftToLibplist[] = {
        QVariantMap{{QStringLiteral("a") + QChar(0) + QStringLiteral("b"), 1}, {QStringLiteral("a") + QChar(0) + QStringLiteral("c"), 2}},
        QVariantList{QString(QChar(0xD800)), QString(QChar(0xDC00))},
        QVariantList{QVariant::fromValue(QSize(1, 2))},
        QVariantList{QDateTime(QDate(2100, 1, 1), QTime(0, 0), QTimeZone::utc())},
    };
    // The two keys of the first map differ only after a null character, where a C string ends, and
    // lone surrogates have no valid UTF-8 form. The last two values are refused, so both writers
    // give empty data for them.
    for (const QVariant& value : leftToLibplist) {
        KPError error;
        const QByteArray written = kpPropertyListData(value, KPPropertyListFormat::Binary, &error);
        EXPECT_EQ(written, kpPlistWrittenByLibplist(value)) << kpDescription(value).toStdString();
        // Empty data and a filled error must come together, so a caller can rely on either sign.
        EXPECT_EQ(written.isEmpty(), !error.isNull());
    }
}

// libplist builds a tree recursively and copies a shared object once per reference: what would
// exhaust the stack or the memory is refused with its reason before it is built.
TEST(KPPropertyList, ShapesBeyondTheLimitsAreRefused)
{
    // Arrays 0 to 63 each refer twice to the next one, and entry 64, which has no references,
    // reads as the integer 0. These 65 small objects would expand to 2^64 integers if each
    // reference were copied.
    std::vector<std::vector<quint32>> doubling(65);
    for (quint32 i = 0; i < 64; ++i)
        doubling[i] = {i + 1, i + 1};
    struct ShapeCase
    {
        const char* what;
        QByteArray data;
        const char* refusal; // empty: read
    };
    // The pair 512 and 513 fixes the exact limit on depth, and the much deeper rows would strain
    // the stack if they were built first. In the array holding itself, object 0 refers to object 1
    // and then back to object 0.
    const ShapeCase cases[] = {
        {"512 nested arrays", kpHandWrittenNestedArrays(512), ""},
        {"513 nested arrays", kpHandWrittenNestedArrays(513), "nested deeper than 512 levels"},
        {"100,000 nested arrays", kpHandWrittenNestedArrays(100000), "nested deeper than 512 levels"},
        {"an array holding itself", kpHandWrittenBinaryPropertyList({{1, 0}, {}}), "contains itself"},
        {"64 levels of two references to one array", kpHandWrittenBinaryPropertyList(doubling), "once its shared objects are expanded"},
        {"512 nested XML arrays", QByteArray("<plist version=\"1.0\">") + QByteArray("<array>").repeated(512) + "<integer>0</integer>" +
                                      QByteArray("</array>").repeated(512) + "</plist>", ""},
        {"100,000 nested XML dictionaries",
         QByteArray("<plist>") + QByteArray("<dict><key>k</key>").repeated(100000) + QByteArray("</dict>").repeated(100000) + "</plist>",
         "nested deeper than 512 levels"},
    };
    for (const ShapeCase& c : cases) {
        KPError error;
        const QVariant value = kpPropertyListFromData(c.data, &error);
        // An empty refusal text starts with its terminating zero, so rows that should be read skip
        // this block.
        if (*c.refusal) {
            EXPECT_FALSE(value.isValid()) << c.what;
            EXPECT_TRUE(error.localizedFailureReason().contains(QLatin1String(c.refusal))) << c.what << ": " << error.description().toStdString();
            continue;
        }
        ASSERT_TRUE(error.isNull()) << c.what << ": " << error.description().toStdString();
        QVariant inner = value;
        int levels = 0;
        // Unwraps one-element lists and counts them. The loop stops at the integer in the middle,
        // so 512 levels and a final 0 show that nothing was cut off or added.
        while (inner.typeId() == QMetaType::QVariantList && inner.toList().size() == 1) {
            inner = inner.toList().first();
            ++levels;
        }
        EXPECT_EQ(levels, 512) << c.what;
        EXPECT_EQ(inner.toInt(), 0) << c.what;
    }
    // A shared object read once per reference stays within the limits where it expands little.
    std::vector<std::vector<quint32>> shared{{1, 1, 1}, {2, 2}, {}};
    // Object 0 refers three times to object 1, which refers twice to the integer 0. Three stored
    // objects thus expand to ten values: the outer list, three inner lists and six integers.
    EXPECT_EQ(kpPropertyListFromData(kpHandWrittenBinaryPropertyList(shared)),
              QVariant(QVariantList(3, QVariantList{0, 0})));
}

TEST(KPUserDefaults, RegisteredAndPersistentValues)
{
    KPUserDefaults defaults(KPFolders::preferencesDirectory() + "/com.korvane.tests.defaults.plist");
    defaults.registerDefaults({{"logLevel", 1}});
    // Nothing has been stored under the key yet, so the registered default answers.
    EXPECT_EQ(defaults.integerForKey("logLevel"), 1);
    int notifications = 0;
    // The observation is tied to this defaults object as the sender. Its callback holds a
    // reference to the counter, which is declared first and so outlives it.
    KPNotificationObservation observation(KPUserDefaultsDidChangeNotification, &defaults,
                                          [&](const KPNotification&) { ++notifications; });
    defaults.setInteger(3, "logLevel");
    // The count is read straight after the change, so the notification has to be delivered before
    // setInteger returns.
    EXPECT_EQ(notifications, 1);
    // The values must be in the file before the second object below reads it.
    EXPECT_TRUE(defaults.synchronize());
    KPUserDefaults reread(defaults.filePath());
    // No defaults were registered on this object, so the 3 can come only from the file.
    EXPECT_EQ(reread.integerForKey("logLevel"), 3);
    // Removing the stored value uncovers the registered 1 again, as registered defaults are kept
    // apart from stored ones.
    defaults.removeObjectForKey("logLevel");
    EXPECT_EQ(defaults.integerForKey("logLevel"), 1);
}

TEST(KPFolders, PrivateTemporaryFolder)
{
    const QString tmp = KPFolders::temporaryDirectory();
    EXPECT_FALSE(tmp.startsWith("/tmp/Korvane"));
    EXPECT_TRUE(QDir(tmp).exists());
    // The mask keeps just the read bits for the group and for others, and the comparison with an
    // empty set requires both to be off.
    EXPECT_EQ(QFile::permissions(tmp) & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());
}

TEST(KPBundle, MainBundleIsTheTestProgram)
{
    const KPBundle& main = KPBundle::mainBundle();
    EXPECT_EQ(main.bundleIdentifier(), QStringLiteral("com.korvane.tests.KorvanePlatformCore"));
    // Registering an identifier again keeps earlier references valid.
    KPBundle::registerBundle("KPTestBundle", "com.korvane.tests.again", "1", {}, false);
    // The pointer is taken between the two registrations. Afterwards it must still be what the
    // lookup returns and must show version 2, so the second registration updates the existing
    // bundle in place.
    const KPBundle* first = KPBundle::bundleWithIdentifier("com.korvane.tests.again");
    KPBundle::registerBundle("KPTestBundle", "com.korvane.tests.again", "2", {}, false);
    EXPECT_EQ(KPBundle::bundleWithIdentifier("com.korvane.tests.again"), first);
    EXPECT_EQ(first->version(), QStringLiteral("2"));
    EXPECT_EQ(&KPBundle::mainBundle(), &main);
}

} // namespace
