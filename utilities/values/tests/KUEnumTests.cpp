/*
 * Tests KUEnum through a subclass with three fixed elements: the default choice, its storage in
 * the user defaults, the notifications, the derived keys and the description. Tests that store a
 * choice each use defaults keys of their own, so what one leaves behind does not disturb another.
 * The last test starts child processes, because only a new process shows that a choice outlives
 * the one that made it.
 */
#include "platform/core/KPUserDefaults.h"
#include "utilities/values/KUEnum.h"
#include "platform/core/tests/main/KorvaneTestChild.h"

#include <cstdio>
#include <gtest/gtest.h>

namespace {

// A small enumeration whose elements cover the odd cases: two share a name, and one carries text
// where the others carry a number.
class HashModeEnum : public KUEnum
{
public:
    static const KUEnumElementRef& md5()
    {
        // A function-local static is built at the first call, so each later call returns the same
        // reference and the tests can compare elements with it.
        static const KUEnumElementRef e = KUEnumElement::sourceWithIdentifier(
            QStringLiteral("com.korvane.hashMode.md5"), QStringLiteral("MD5"), 0);
        return e;
    }
    static const KUEnumElementRef& sha1()
    {
        static const KUEnumElementRef e = KUEnumElement::sourceWithIdentifier(
            QStringLiteral("com.korvane.hashMode.sha1"), QStringLiteral("SHA-1"), 12);
        return e;
    }
    static const KUEnumElementRef& mhl()
    {
        // The name is that of sha1(), which makes a lookup by name ambiguous, and the value is
        // text, for which integerValue() is expected to be 0.
        static const KUEnumElementRef e = KUEnumElement::sourceWithIdentifier(
            QStringLiteral("com.korvane.hashMode.mhl"), QStringLiteral("SHA-1"), QStringLiteral("x"));
        return e;
    }
    std::vector<KUEnumElementRef> elements() const override
    {
        // The base list comes first and is empty, so md5 has index 0, sha1 index 1 and mhl index
        // 2. The index tests depend on this order.
        std::vector<KUEnumElementRef> list = KUEnum::elements();
        list.insert(list.end(), {md5(), sha1(), mhl()});
        return list;
    }
    KUEnumElementRef defaultElement() const override { return md5(); }
};

class NotificationCount
{
public:
    // The callback keeps this, so a counter must stay at its address for as long as its
    // observation lives.
    explicit NotificationCount(const void* object)
        : mObservation(KXEnumSelectedElementDidChangeNotification, object, [this](const KPNotification&) { ++count; })
    {
    }
    // Declared before mObservation, so it is set before the callback can run and is still there
    // when the observation ends.
    int count = 0;

private:
    KPNotificationObservation mObservation;
};

TEST(KUEnum, PersistedEnumerationStoresAndReadsItsKey)
{
    KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
    const QString key = QStringLiteral("testHashModeFresh");
    auto fresh = KUEnum::create<HashModeEnum>(key);
    EXPECT_EQ(fresh->selectedElement(), HashModeEnum::md5());
    // Creating the enumeration on an unused key is expected to write the default's identifier at
    // once, without any selection being made.
    EXPECT_EQ(defaults.persistentDomain().value(key), QVariant(HashModeEnum::md5()->identifier()));

    const QString second = QStringLiteral("testHashModeSecond");
    // Stored before the enumeration is created, which must then take it up in place of the
    // default.
    defaults.setObject(HashModeEnum::sha1()->identifier(), second);
    auto persisted = KUEnum::create<HashModeEnum>(second);
    EXPECT_EQ(persisted->selectedElement(), HashModeEnum::sha1());
    EXPECT_EQ(persisted->selectedIndex(), 1u);

    const QString stale = QStringLiteral("testHashModeStale");
    // No element has this identifier. The enumeration must fall back to md5 and also overwrite the
    // stored text.
    defaults.setObject(QStringLiteral("com.korvane.hashMode.crc"), stale);
    auto replaced = KUEnum::create<HashModeEnum>(stale);
    EXPECT_EQ(replaced->selectedElement(), HashModeEnum::md5());
    EXPECT_EQ(defaults.objectForKey(stale), QVariant(HashModeEnum::md5()->identifier()));
}

TEST(KUEnum, AnOutsideWriteChangesEveryLiveEnumerationOnceEach)
{
    const QString key = QStringLiteral("testHashModeShared");
    auto first = KUEnum::create<HashModeEnum>(key);
    auto second = KUEnum::create<HashModeEnum>(key);
    auto other = KUEnum::create<HashModeEnum>(QStringLiteral("testHashModeOther"));
    first->setUserDefaultsKey(key); // a second subscription must not double anything
    // The counters start after the set-up, so notifications from creating the enumerations are not
    // counted.
    NotificationCount firstCount(first.get()), secondCount(second.get()), otherCount(other.get());

    // Written straight to the defaults, not through an enumeration: both enumerations on the key
    // must follow with one notification each, and the one on another key with none.
    KPUserDefaults::standardUserDefaults().setObject(HashModeEnum::mhl()->identifier(), key);
    EXPECT_EQ(first->selectedElement(), HashModeEnum::mhl());
    EXPECT_EQ(second->selectedElement(), HashModeEnum::mhl());
    EXPECT_EQ(firstCount.count, 1);
    EXPECT_EQ(secondCount.count, 1);
    EXPECT_EQ(otherCount.count, 0);

    // A change of one enumeration reaches the other through the defaults.
    second->setSelectedElement(HashModeEnum::sha1());
    EXPECT_EQ(first->selectedElement(), HashModeEnum::sha1());
    EXPECT_EQ(firstCount.count, 2);
    EXPECT_EQ(secondCount.count, 2);
}

TEST(KUEnum, SelectionByElementIndexNameAndIdentifier)
{
    auto e = KUEnum::create<HashModeEnum>();
    NotificationCount count(e.get());
    e->setSelectedElement(HashModeEnum::md5());
    EXPECT_EQ(count.count, 0) << "the selected element again posts nothing";
    e->setSelectedName(QStringLiteral("SHA-1"));
    EXPECT_EQ(e->selectedElement(), HashModeEnum::sha1()) << "the first of two elements with that name";
    e->setSelectedElement(nullptr);
    EXPECT_EQ(e->selectedElement(), HashModeEnum::md5());
    e->setSelectedIndex(2);
    EXPECT_EQ(e->selectedElement(), HashModeEnum::mhl());
    // The valid indexes are 0 to 2, so 3 is the first one past the end and selects the default.
    e->setSelectedIndex(3);
    EXPECT_EQ(e->selectedElement(), HashModeEnum::md5());
    e->setSelectedIdentifier(QStringLiteral("com.korvane.hashMode.mhl"));
    EXPECT_EQ(e->selectedName(), QStringLiteral("SHA-1"));
    // An unknown identifier leaves the selection alone, unlike an unknown name or an index out of
    // range, which go back to the default.
    e->setSelectedIdentifier(QStringLiteral("nothing"));
    EXPECT_EQ(e->selectedElement(), HashModeEnum::mhl());
    e->setSelectedName(QStringLiteral("CRC"));
    EXPECT_EQ(e->selectedElement(), HashModeEnum::md5());
    // The six changes are sha1, md5 by null, mhl, md5 by index 3, mhl by identifier and md5 by the
    // name CRC. Selecting md5 at the start and the unknown identifier changed nothing.
    EXPECT_EQ(count.count, 6);

    auto base = KUEnum::create<KUEnum>();
    EXPECT_EQ(base->selectedIndex(), KUEnum::kNotFound);
    EXPECT_TRUE(base->elements().empty());

    EXPECT_EQ(HashModeEnum::sha1()->integerValue(), 12);
    EXPECT_EQ(HashModeEnum::mhl()->integerValue(), 0);
    EXPECT_EQ(KUEnumElement().integerValue(), 0);
    // Only the identifier agrees here, name and value being empty, so equality must rest on the
    // identifier alone.
    EXPECT_TRUE(HashModeEnum::md5()->isEqual(KUEnumElement(QStringLiteral("com.korvane.hashMode.md5"), {}, {})));
}

TEST(KUEnum, DerivedKeysAnnounceEverySelectionChange)
{
    auto e = KUEnum::create<HashModeEnum>();
    struct Recorder : KPObject
    {
        QStringList seen;
        void observeValueForKeyPath(const QString& keyPath, KPObject*, const KPKeyValueChange&) override
        {
            seen << keyPath;
        }
    } recorder;
    // The expected list names the keys in this same order, each once for the single change of
    // index below.
    for (const char* key : {"selectedIndex", "selectedName"})
        e->addObserver(&recorder, QString::fromLatin1(key), KPKeyValueObservingOptionNew);
    e->setSelectedIndex(1);
    EXPECT_EQ(recorder.seen, (QStringList{QStringLiteral("selectedIndex"), QStringLiteral("selectedName")}));
    EXPECT_EQ(e->valueForKey(QStringLiteral("selectedIndex")).toULongLong(), 1u);
    // The recorder goes out of scope before the enumeration does, so it is taken off while both
    // still exist.
    for (const char* key : {"selectedIndex", "selectedName"})
        e->removeObserver(&recorder, QString::fromLatin1(key));
}

TEST(KUEnum, DescriptionMarksTheSelectedElement)
{
    auto e = KUEnum::create<HashModeEnum>();
    const QString text = e->description();
    EXPECT_TRUE(text.startsWith(e->KPObject::description() + QStringLiteral("{\n"))) << qPrintable(text);
    EXPECT_TRUE(text.contains(QStringLiteral("\"MD5\" com.korvane.hashMode.md5 (selected)\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\"SHA-1\" com.korvane.hashMode.sha1\n")));
    EXPECT_TRUE(text.endsWith(QStringLiteral("}\n")));
}

// Step "select" chooses the third element, step "read" prints what a new enumeration on the
// key selected.
KORVANE_TEST_CHILD(EnumChoiceStep)
{
    // Both steps use the same key, which is how the second process finds what the first one
    // stored.
    auto e = KUEnum::create<HashModeEnum>(QStringLiteral("testHashModeAcrossRuns"));
    // Without an argument value(0) is an empty string, so the step only reads.
    if (arguments.value(0) == QLatin1String("select"))
        e->setSelectedElement(HashModeEnum::mhl());
    std::printf("selected=%s\n", qPrintable(e->selectedIdentifier()));
    return 0;
}

TEST(KUEnum, KeepsItsChoiceAcrossRuns)
{
    auto run = [](const char* step) {
        const KorvaneChildResult child = korvaneRunTestChild("EnumChoiceStep", {QString::fromLatin1(step)});
        EXPECT_EQ(child.exitCode, 0);
        const QString out = QString::fromUtf8(child.output);
        const qsizetype at = out.indexOf(QStringLiteral("selected="));
        // The marker "selected=" is 9 characters long; the text after it up to the line end is the
        // identifier. Without the marker the result is a null string, which fails the comparisons
        // below.
        return at < 0 ? QString() : out.mid(at + 9).section(QLatin1Char('\n'), 0, 0);
    };
    // The order matters: the first child stores mhl, and the second, which selects nothing itself,
    // must find it.
    EXPECT_EQ(run("select"), QStringLiteral("com.korvane.hashMode.mhl"));
    EXPECT_EQ(run("read"), QStringLiteral("com.korvane.hashMode.mhl"));
}

} // namespace
