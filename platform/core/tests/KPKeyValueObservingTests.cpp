/*
 * Tests key-value observing: who is told of a change, with which values, and for how long. In most
 * tests a Person is the observed object. Its stored-value calls announce a change, and a Recorder
 * appends what it is told to a list that the test then compares. The early tests run on one thread
 * and cover counting, options, dependent keys, collections and observer lifetime. Later ones let
 * threads deliver, register and reset at the same time, and use flags, barriers and exact totals
 * to show that no call is lost or comes too late.
 */
#include "platform/core/KPException.h"
#include "platform/core/KPKeyValueObserverKeys.h"
#include "platform/core/KPKeyValueObserving.h"

#include <QStringList>
#include <atomic>
#include <barrier>
#include <chrono>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

namespace {

// The observed object. Two of its keys are computed: fullName from its own stored names, ownerName
// through another Person held under "owner". The key "flag" opts out of automatic announcements.
// The using declarations at the end make the base's storage calls public here, so that tests can
// call them directly.
class Person : public KPObject
{
    KP_OBJECT(Person)
public:
    Person()
    {
        // The tests rely on these starting names: "Ada" is the old value expected after a first
        // change, and "Ada Lovelace" the old full name.
        declareStoredKey(QStringLiteral("firstName"), QStringLiteral("Ada"));
        declareStoredKey(QStringLiteral("lastName"), QStringLiteral("Lovelace"));
        declareStoredKey(QStringLiteral("owner"));
        declareStoredKey(QStringLiteral("clips"), QVariantList());
        declareStoredKey(QStringLiteral("tags"), QVariantList());
        declareStoredKey(QStringLiteral("flag"), false);
    }

    // The computed keys are put together from other values at each read and never stored, so they
    // can't go stale. Other keys fall through to the base, which raises for a key it doesn't know.
    QVariant valueForKey(const QString& key) const override
    {
        if (key == QLatin1String("fullName"))
            return storedValue(QStringLiteral("firstName")).toString() + QLatin1Char(' ') +
                   storedValue(QStringLiteral("lastName")).toString();
        if (key == QLatin1String("ownerName"))
            return valueForKeyPath(QStringLiteral("owner.firstName"));
        return KPObject::valueForKey(key);
    }
    // Has to name whatever valueForKey reads for a computed key. If "lastName" were left out here,
    // a change of the last name would no longer reach observers of fullName.
    QStringList keyPathsForValuesAffectingValueForKey(const QString& key) const override
    {
        if (key == QLatin1String("fullName"))
            return {QStringLiteral("firstName"), QStringLiteral("lastName")};
        if (key == QLatin1String("ownerName"))
            return {QStringLiteral("owner.firstName")};
        return {};
    }
    // For "flag" this turns off the announcement that setStoredValue would otherwise make, which
    // leaves announcing to setFlag.
    bool automaticallyNotifiesObserversForKey(const QString& key) const override
    {
        return key != QLatin1String("flag");
    }

    // A flag announced by hand, only when it really changes.
    void setFlag(bool flag)
    {
        // Returning before the will call keeps an equal value silent: no half of the pair is sent.
        if (storedValue(QStringLiteral("flag")).toBool() == flag)
            return;
        // The write stays between the will and did calls, so that the old value can still be read
        // at the first and the new one at the second.
        willChangeValueForKey(QStringLiteral("flag"));
        setPrimitiveStoredValue(QStringLiteral("flag"), flag);
        didChangeValueForKey(QStringLiteral("flag"));
    }

    using KPObject::insertStoredObjects;
    using KPObject::minusStoredSet;
    using KPObject::removeStoredObjectsAtIndexes;
    using KPObject::replaceStoredObjects;
    using KPObject::setStoredValue;
    using KPObject::storedKeys;
    using KPObject::unionStoredSet;
};

// One delivered notification. The change is a copy, so it can be examined after the callback has
// returned. The object pointer doesn't own anything and is meant for comparing addresses.
struct Seen
{
    QString keyPath;
    KPObject* object;
    KPKeyValueChange change;
};

// An observer that keeps its notifications in order of arrival, so that tests can check their
// number, order and content afterwards.
class Recorder : public KPObject
{
public:
    void observeValueForKeyPath(const QString& keyPath, KPObject* object, const KPKeyValueChange& change) override
    {
        // Two threads may deliver to the same recorder at once, as in the test where setters run
        // on two threads, and push_back on a shared vector needs the lock.
        std::lock_guard lock(mutex);
        seen.push_back({keyPath, object, change});
    }
    // Reads the list without taking the lock, so call it only while no other thread can deliver to
    // this recorder.
    QStringList keyPaths() const
    {
        QStringList out;
        for (const Seen& s : seen)
            out << s.keyPath;
        return out;
    }
    std::mutex mutex;
    std::vector<Seen> seen;
};

const QString kFirst = QStringLiteral("firstName");

// Registering the same observer twice for a key gives two calls per change, and each removal takes
// back one. The calls add up to 2 after "Grace", 3 after "Hedy" and still 3 after "Joan".
TEST(KPKeyValueObserving, RegistrationsAreCounted)
{
    Person person;
    Recorder recorder;
    person.addObserver(&recorder, kFirst);
    person.addObserver(&recorder, kFirst);
    person.setStoredValue(kFirst, QStringLiteral("Grace"));
    // An assertion that ends the test, since the next lines index into the list.
    ASSERT_EQ(recorder.seen.size(), 2u);
    EXPECT_EQ(recorder.seen[0].object, &person);
    EXPECT_EQ(recorder.seen[0].change.kind, KPKeyValueChangeKind::Setting);
    EXPECT_FALSE(recorder.seen[0].change.newValue.isValid()) << "no options, no values";

    person.removeObserver(&recorder, kFirst);
    person.setStoredValue(kFirst, QStringLiteral("Hedy"));
    EXPECT_EQ(recorder.seen.size(), 3u);
    person.removeObserver(&recorder, kFirst);
    EXPECT_FALSE(person.hasObservers(kFirst));
    person.setStoredValue(kFirst, QStringLiteral("Joan"));
    EXPECT_EQ(recorder.seen.size(), 3u);

    // The count is zero by now, so one more removal has nothing to take and raises a range
    // exception instead of being ignored.
    try {
        person.removeObserver(&recorder, kFirst);
        FAIL() << "removing an unregistered observer must raise";
    } catch (const KPException& e) {
        EXPECT_EQ(e.name(), KPRangeException);
        EXPECT_TRUE(e.reason().contains(QStringLiteral("because it is not registered as an observer")));
    }
}

// Runs one change from "Ada" to "Grace" under four option sets and checks the number of calls and
// the values they carry.
TEST(KPKeyValueObserving, OptionsGiveValuesAndExtraNotifications)
{
    struct Case
    {
        KPKeyValueObservingOptions options;
        size_t calls; // for one change after registration
        // These describe the notifications expected: whether the first comes from registering, and
        // whether the last carries a new and an old value.
        bool initial, hasNew, hasOld;
    };
    // With Initial and New, registering itself makes one call with "Ada" and the change a second
    // with "Grace", hence 2. With Prior and Old the change makes both: one marked prior, then the
    // ordinary one. New and Old add values but no calls.
    const Case cases[] = {
        {0, 1, false, false, false},
        {KPKeyValueObservingOptionNew | KPKeyValueObservingOptionOld, 1, false, true, true},
        {KPKeyValueObservingOptionInitial | KPKeyValueObservingOptionNew, 2, true, true, false},
        {KPKeyValueObservingOptionPrior | KPKeyValueObservingOptionOld, 2, false, false, true},
    };
    for (const Case& c : cases) {
        // Each case needs a fresh person, as the expected old value is the starting name.
        Person person;
        Recorder recorder;
        person.addObserver(&recorder, kFirst, c.options);
        person.setStoredValue(kFirst, QStringLiteral("Grace"));
        ASSERT_EQ(recorder.seen.size(), c.calls) << c.options;
        // The ordinary notification, sent after the change, comes last in each of the four cases,
        // so it can be checked the same way throughout.
        const Seen& last = recorder.seen.back();
        EXPECT_FALSE(last.change.isPrior);
        EXPECT_EQ(last.change.newValue, c.hasNew ? QVariant(QStringLiteral("Grace")) : QVariant()) << c.options;
        EXPECT_EQ(last.change.oldValue, c.hasOld ? QVariant(QStringLiteral("Ada")) : QVariant()) << c.options;
        // The initial notification reports the value at registration as its new value, before
        // "Grace" was set.
        if (c.initial) {
            EXPECT_EQ(recorder.seen.front().change.newValue, QVariant(QStringLiteral("Ada")));
        }
        // The prior notification comes ahead of the ordinary one and already carries the old
        // value, as Old was asked for too.
        if (c.options & KPKeyValueObservingOptionPrior) {
            EXPECT_TRUE(recorder.seen.front().change.isPrior);
            EXPECT_EQ(recorder.seen.front().change.oldValue, QVariant(QStringLiteral("Ada")));
        }
        person.removeObserver(&recorder, kFirst);
    }
}

// Observes a key computed from the object itself, one computed through another object, and a plain
// dotted path. It then changes the end of the path, its middle, and an object that has been taken
// off it.
TEST(KPKeyValueObserving, DependentKeysAndKeyPathsFollowEveryHop)
{
    auto owner = std::make_shared<Person>();
    auto otherOwner = std::make_shared<Person>();
    // Gives the second owner another first name but leaves its last name at "Lovelace", the same
    // as the first owner's.
    otherOwner->setStoredValue(kFirst, QStringLiteral("Alan"));
    Person clip;
    clip.setStoredValue(QStringLiteral("owner"), kpObjectValue(owner));
    Recorder recorder;
    const auto options = KPKeyValueObservingOptionNew | KPKeyValueObservingOptionOld;
    clip.addObserver(&recorder, QStringLiteral("fullName"), options);
    clip.addObserver(&recorder, QStringLiteral("ownerName"), options);   // depends on "owner.firstName"
    clip.addObserver(&recorder, QStringLiteral("owner.lastName"), options);

    // Only fullName depends on the clip's own last name. The path "owner.lastName" means the last
    // name of a different object and stays silent.
    clip.setStoredValue(QStringLiteral("lastName"), QStringLiteral("Byron"));
    ASSERT_EQ(recorder.keyPaths(), QStringList{QStringLiteral("fullName")});
    EXPECT_EQ(recorder.seen[0].change.oldValue, QVariant(QStringLiteral("Ada Lovelace")));
    EXPECT_EQ(recorder.seen[0].change.newValue, QVariant(QStringLiteral("Ada Byron")));

    recorder.seen.clear();
    owner->setStoredValue(kFirst, QStringLiteral("Grace"));
    ASSERT_EQ(recorder.keyPaths(), QStringList{QStringLiteral("ownerName")});
    // The change was made on the owner, yet the notification names the clip, the object that the
    // observer registered with.
    EXPECT_EQ(recorder.seen[0].object, &clip);
    EXPECT_EQ(recorder.seen[0].change.oldValue, QVariant(QStringLiteral("Ada")));
    EXPECT_EQ(recorder.seen[0].change.newValue, QVariant(QStringLiteral("Grace")));

    recorder.seen.clear();
    // Replacing the middle of the path announces both paths that run through it. The last name
    // reads "Lovelace" before and after, so it is the replacement that is announced, not a
    // difference in the final value.
    clip.setStoredValue(QStringLiteral("owner"), kpObjectValue(otherOwner));
    QStringList paths = recorder.keyPaths();
    // Sorted because the test doesn't fix which of the two notifications comes first.
    paths.sort();
    EXPECT_EQ(paths, (QStringList{QStringLiteral("owner.lastName"), QStringLiteral("ownerName")}));

    // The first owner is no longer on the path; the new one is.
    recorder.seen.clear();
    // These two changes would be heard if the path's registrations on the replaced owner had
    // stayed behind.
    owner->setStoredValue(kFirst, QStringLiteral("Hedy"));
    owner->setStoredValue(QStringLiteral("lastName"), QStringLiteral("Lamarr"));
    EXPECT_TRUE(recorder.seen.empty());
    otherOwner->setStoredValue(QStringLiteral("lastName"), QStringLiteral("Turing"));
    ASSERT_EQ(recorder.keyPaths(), QStringList{QStringLiteral("owner.lastName")});
    EXPECT_EQ(recorder.seen[0].change.newValue, QVariant(QStringLiteral("Turing")));

    clip.removeObserver(&recorder, QStringLiteral("fullName"));
    clip.removeObserver(&recorder, QStringLiteral("ownerName"));
    clip.removeObserver(&recorder, QStringLiteral("owner.lastName"));
    // Observing a path also registers on the objects along it. Once the three registrations are
    // removed, neither the current owner nor the clip's "owner" key may keep such an entry.
    EXPECT_FALSE(otherOwner->hasObservers(QStringLiteral("lastName"))) << "the path's helpers left with it";
    EXPECT_FALSE(otherOwner->hasObservers(kFirst));
    EXPECT_FALSE(clip.hasObservers(QStringLiteral("owner")));
}

// Checks that the calls taking a list of keys do the same as one call per key, so that the two
// ways can be mixed on the same observer and object.
TEST(KPKeyValueObserving, KeysRegisteredInOneCallAreOrdinaryRegistrations)
{
    auto owner = std::make_shared<Person>();
    Person clip;
    clip.setStoredValue(QStringLiteral("owner"), kpObjectValue(owner));
    Recorder recorder;
    // A plain key, a key with an affecting key path and one through a dotted affecting path.
    const QStringList keys{kFirst, QStringLiteral("fullName"), QStringLiteral("ownerName")};
    kpAddObserverForKeys(&clip, &recorder, keys);
    clip.addObserver(&recorder, kFirst); // a second, separate registration of one key

    // One change gives three notifications: two for the doubly registered first name and one for
    // fullName, which depends on it.
    clip.setStoredValue(kFirst, QStringLiteral("Grace"));
    QStringList paths = recorder.keyPaths();
    paths.sort();
    EXPECT_EQ(paths, (QStringList{kFirst, kFirst, QStringLiteral("fullName")}));
    recorder.seen.clear();
    owner->setStoredValue(kFirst, QStringLiteral("Hedy"));
    EXPECT_EQ(recorder.keyPaths(), QStringList{QStringLiteral("ownerName")});

    // Removing in one call takes one registration per key; the key registered twice keeps one.
    kpRemoveObserverForKeys(&clip, &recorder, keys);
    EXPECT_TRUE(clip.hasObservers(kFirst));
    EXPECT_FALSE(clip.hasObservers(QStringLiteral("fullName")));
    EXPECT_FALSE(owner->hasObservers(kFirst)) << "the dotted path's helpers left with it";
    recorder.seen.clear();
    // Both changes would have reached fullName or ownerName before the removal. The one
    // registration left is for the clip's own first name, which neither of them touches.
    clip.setStoredValue(QStringLiteral("lastName"), QStringLiteral("Lamarr"));
    owner->setStoredValue(kFirst, QStringLiteral("Ada"));
    EXPECT_TRUE(recorder.seen.empty());

    // A key without registration raises once the others are removed.
    try {
        kpRemoveObserverForKeys(&clip, &recorder, {kFirst, QStringLiteral("lastName")});
        FAIL() << "removing an unregistered key must raise";
    } catch (const KPException& e) {
        EXPECT_EQ(e.name(), KPRangeException);
        EXPECT_TRUE(e.reason().contains(QStringLiteral("\"lastName\"")));
    }
    // The last first-name registration was removed even though the call raised for "lastName", so
    // a failed call may already have removed part of its list.
    EXPECT_FALSE(clip.hasObservers(kFirst));
    // A null observer is refused with an exception.
    EXPECT_THROW(kpAddObserverForKeys(&clip, nullptr, keys), KPException);
}

// Sends one list and one set-like key through their changes. The list goes from a, b, c to a, B, c
// and ends as B. The tags go from x to x, y and end as y.
TEST(KPKeyValueObserving, ToManyChangesCarryKindsIndexesAndMembers)
{
    Person person;
    Recorder recorder;
    const auto options = KPKeyValueObservingOptionNew | KPKeyValueObservingOptionOld;
    person.addObserver(&recorder, QStringLiteral("clips"), options);
    person.addObserver(&recorder, QStringLiteral("tags"), options);
    const QString clips = QStringLiteral("clips");
    const QString tags = QStringLiteral("tags");

    person.insertStoredObjects(clips, {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}, {0, 1, 2});
    person.replaceStoredObjects(clips, {1}, {QStringLiteral("B")});
    person.removeStoredObjectsAtIndexes(clips, {0, 2});
    person.setStoredValue(tags, QVariantList{QStringLiteral("x")});
    // A union announces only what it adds: "x" is already there, so the change carries "y" alone.
    person.unionStoredSet(tags, {QStringLiteral("x"), QStringLiteral("y")});
    // Likewise "z" isn't among the tags, so the removal reports only "x".
    person.minusStoredSet(tags, {QStringLiteral("x"), QStringLiteral("z")});

    // What each change must carry: inserted members as the new value, removed ones as the old
    // value, a replacement both. Indexes are filled for the ordered changes and stay empty for set
    // changes and for setting the whole value.
    struct Expected
    {
        KPKeyValueChangeKind kind;
        QList<qsizetype> indexes;
        QVariant newValue, oldValue;
    };
    const Expected expected[] = {
        {KPKeyValueChangeKind::Insertion, {0, 1, 2}, QVariantList{"a", "b", "c"}, {}},
        {KPKeyValueChangeKind::Replacement, {1}, QVariantList{"B"}, QVariantList{"b"}},
        {KPKeyValueChangeKind::Removal, {0, 2}, {}, QVariantList{"a", "c"}},
        {KPKeyValueChangeKind::Setting, {}, QVariantList{"x"}, QVariantList{}},
        {KPKeyValueChangeKind::Insertion, {}, QVariantList{"y"}, {}},
        {KPKeyValueChangeKind::Removal, {}, {}, QVariantList{"x"}},
    };
    // The table is matched by position, so the counts must agree before the loop indexes the
    // recorder's list.
    ASSERT_EQ(recorder.seen.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        const KPKeyValueChange& c = recorder.seen[i].change;
        EXPECT_EQ(c.kind, expected[i].kind) << i;
        EXPECT_EQ(c.indexes, expected[i].indexes) << i;
        EXPECT_EQ(c.newValue, expected[i].newValue) << i;
        EXPECT_EQ(c.oldValue, expected[i].oldValue) << i;
    }
    EXPECT_EQ(person.valueForKey(clips), QVariant(QVariantList{"B"}));
    EXPECT_EQ(person.valueForKey(tags), QVariant(QVariantList{"y"}));
    // The list holds one member by now, so index 5 is out of range. The call has to raise before
    // anything is announced.
    EXPECT_THROW(person.removeStoredObjectsAtIndexes(clips, {5}), KPException);
    EXPECT_EQ(recorder.seen.size(), std::size(expected)) << "a refused change announces nothing";
}

// Stored keys found by a text equal to the declared one (not only by the same string), past
// the few keys a flat list holds as well as below, in copies too; each observed set announces
// once.
TEST(KPKeyValueObserving, StoredKeysBeyondAFewAnswerByTheirText)
{
    Person person;
    auto recorder = std::make_shared<Recorder>();
    // The person has no "key7" yet. Registering for it works all the same, and storing it for the
    // first time in the loop below is the first announcement.
    person.addObserver(recorder.get(), QStringLiteral("key7"));
    // Starts from the keys that the constructor declared, so the test needn't repeat their names.
    QStringList expected = person.storedKeys();
    for (int i = 0; i < 40; ++i) {
        person.setStoredValue(QStringLiteral("key%1").arg(i), i);
        expected.append(QStringLiteral("key%1").arg(i));
    }
    // The stored keys are compared with a list sorted by text, where "key10" comes before "key2".
    std::sort(expected.begin(), expected.end());
    const Person copy(person);
    for (const Person* p : std::initializer_list<const Person*>{&person, &copy}) {
        EXPECT_EQ(p->storedKeys(), expected);
        // The key is put together at run time, so it is a different string object from the one
        // used for storing. The lookup can succeed only by comparing text.
        for (int i = 0; i < 40; ++i)
            EXPECT_EQ(p->valueForKey(QString::fromLatin1("key") + QString::number(i)), i) << i;
        EXPECT_EQ(p->valueForKey(QString::fromLatin1("first") + QString::fromLatin1("Name")), QStringLiteral("Ada"));
    }
    person.setStoredValue(QString::fromLatin1("key") + QString::number(7), QStringLiteral("seven"));
    // One entry from storing 7 in the loop and one from storing "seven".
    EXPECT_EQ(recorder->keyPaths(), (QStringList{QStringLiteral("key7"), QStringLiteral("key7")}));
    EXPECT_EQ(person.valueForKey(QStringLiteral("key7")), QStringLiteral("seven"));
    // The copy was made before the last change and keeps its own value, so later changes to the
    // original don't show in it.
    EXPECT_EQ(copy.valueForKey(QStringLiteral("key7")), 7);
    person.removeObserver(recorder.get(), QStringLiteral("key7"));
}

// Covers a key announced by hand, then reading and writing a key that the object doesn't have.
TEST(KPKeyValueObserving, ManualAnnouncementsAndUndefinedKeys)
{
    Person person;
    Recorder recorder;
    person.addObserver(&recorder, QStringLiteral("flag"));
    person.setStoredValue(QStringLiteral("flag"), true); // not automatic: silent
    EXPECT_TRUE(recorder.seen.empty());
    // The flag was set to true silently just above, so this call really changes it and announces.
    // The next one finds false already stored and returns early, which leaves one notification.
    person.setFlag(false);
    person.setFlag(false);
    EXPECT_EQ(recorder.seen.size(), 1u);

    try {
        person.valueForKey(QStringLiteral("nothing"));
        FAIL();
    } catch (const KPException& e) {
        EXPECT_EQ(e.name(), KPUndefinedKeyException);
        EXPECT_TRUE(e.reason().contains(QStringLiteral("not key value coding-compliant for the key nothing")));
    }
    // Writing an unknown key raises as well, with a reason of its own. Note that the value comes
    // before the key in this call.
    try {
        person.setValueForKey(1, QStringLiteral("nothing"));
        FAIL();
    } catch (const KPException& e) {
        EXPECT_TRUE(e.reason().contains(QStringLiteral("setValue:forUndefinedKey:")));
    }
    // A path without a dot acts as a plain key.
    person.setValueForKeyPath(QStringLiteral("Mary"), kFirst);
    EXPECT_EQ(person.valueForKey(kFirst), QVariant(QStringLiteral("Mary")));
}

// An observer may die while still registered. Its registrations lapse with it, whether it was held
// by a shared or a unique pointer and whether it dies outside or inside a callback.
TEST(KPKeyValueObserving, DestroyedObserversAreNeverCalled)
{
    Person person;
    auto shared = std::make_shared<Recorder>();
    auto plain = std::make_unique<Recorder>();
    person.addObserver(shared.get(), kFirst);
    person.addObserver(plain.get(), kFirst);
    shared.reset();
    plain.reset();
    person.setStoredValue(kFirst, QStringLiteral("Grace"));
    // Neither observer was removed by hand, so this holds only if the registrations went with
    // their observers.
    EXPECT_FALSE(person.hasObservers(kFirst));

    // An observer that destroys itself inside its callback.
    struct SelfDestroying : KPObject
    {
        // Points to the owner of this very object, so resetting it from the callback deletes the
        // observer while its own method is still running.
        std::unique_ptr<SelfDestroying>* slot = nullptr;
        int* calls = nullptr;
        void observeValueForKeyPath(const QString&, KPObject*, const KPKeyValueChange&) override
        {
            // Counts first, because the members are gone after the reset. The counter itself lives
            // outside the object, so the test can read it later.
            ++*calls;
            slot->reset();
        }
    };
    int calls = 0;
    auto self = std::make_unique<SelfDestroying>();
    self->slot = &self;
    self->calls = &calls;
    person.addObserver(self.get(), kFirst);
    // A second registration, so that a single change has two deliveries due. The first one
    // destroys the observer, and the second must then be dropped.
    person.addObserver(self.get(), kFirst);
    person.setStoredValue(kFirst, QStringLiteral("Hedy"));
    EXPECT_EQ(calls, 1) << "the second registration lapsed with its observer";
    EXPECT_FALSE(self);

    // A shared-owned observer removing itself in its destructor, as observers usually do.
    struct Tidy : Recorder
    {
        Person* observed = nullptr;
        // Runs when the last shared pointer is already gone, so no new one to this object can be
        // obtained. The removal must still find the registration and not raise. The observed
        // person has to outlive the observer.
        ~Tidy() override { observed->removeObserver(this, kFirst); }
    };
    auto tidy = std::make_shared<Tidy>();
    tidy->observed = &person;
    person.addObserver(tidy.get(), kFirst);
    EXPECT_NO_THROW(tidy.reset());
    EXPECT_FALSE(person.hasObservers(kFirst));

    int tokenCalls = 0;
    // The registration lasts as long as the token. "Joan" is counted, while "Mary" comes after the
    // reset and isn't.
    KPKeyValueObservation token = kpObserve(&person, kFirst, 0, [&](const QString&, KPObject*, const KPKeyValueChange&) {
        ++tokenCalls;
    });
    person.setStoredValue(kFirst, QStringLiteral("Joan"));
    token.reset();
    person.setStoredValue(kFirst, QStringLiteral("Mary"));
    EXPECT_EQ(tokenCalls, 1);
}

// Any change of content through the observable calls also changes the dictionary's description,
// which observers can follow as a key.
TEST(KPKeyValueObserving, ObservableDictionaryAnnouncesItsDescription)
{
    KPMutableDictionary dictionary;
    Recorder recorder;
    dictionary.addObserver(&recorder, QStringLiteral("description"), KPKeyValueObservingOptionNew);
    dictionary.addObserver(&recorder, QStringLiteral("lut"));
    dictionary.setObservableObjectForKey(QStringLiteral("film.cube"), QStringLiteral("lut"));
    // The key "lut" is observed too, but setting it through this call announces the description
    // alone.
    ASSERT_EQ(recorder.keyPaths(), QStringList{QStringLiteral("description")});
    EXPECT_TRUE(recorder.seen[0].change.newValue.toString().contains(QStringLiteral("film.cube")));
    dictionary.setObjectForKey(QStringLiteral("print.cube"), QStringLiteral("lut"));
    // This call and the plain setter before it add three notifications together, which makes four.
    // Both setters used the same key, so one removal empties the dictionary.
    dictionary.removeObservableObjectForKey(QStringLiteral("lut"));
    EXPECT_EQ(recorder.keyPaths().size(), 4);
    EXPECT_EQ(dictionary.count(), 0);
    // Unlike a Person, a dictionary answers an unknown key with an invalid value and doesn't
    // raise.
    EXPECT_FALSE(dictionary.valueForKey(QStringLiteral("missing")).isValid());
}

// Observers reset on one thread while another delivers to them: a call under way when the reset
// starts ends before it returns, and none starts after it (each callback counts on memory freed
// right after its reset). Both ways round, as the process's first thread marks its calls
// differently from the others.
TEST(KPKeyValueObserving, ObserversResetOnAnotherThreadAreNeverCalledAfterwards)
{
    for (const bool deliverOnFirstThread : {true, false}) {
        SCOPED_TRACE(deliverOnFirstThread ? "delivering on the first thread" : "resetting on the first thread");
        constexpr int kObservers = 10;
        Person person;
        // Plain pointers on purpose: each counter is deleted right after its observer's reset, so
        // a callback that came later would touch freed memory.
        std::vector<std::atomic<int>*> counters;
        // Three flags for each observer, in the order they are set: the resetter is about to
        // reset, a callback has noticed and is lingering, and the reset has returned.
        std::vector<std::atomic<bool>> resetting(kObservers), lingering(kObservers), resetDone(kObservers);
        std::atomic<int> lateCalls{0};
        std::vector<KPKeyValueObservation> observations;
        for (int i = 0; i < kObservers; ++i) {
            counters.push_back(new std::atomic<int>(0));
            std::atomic<int>* counter = counters.back();
            observations.push_back(
                kpObserve(&person, kFirst, 0, [&, i, counter](const QString&, KPObject*, const KPKeyValueChange&) {
                    counter->fetch_add(1);
                    // The exchange lets just one call per observer linger. Its short sleep gives
                    // the other thread time to start the reset while this call is still running.
                    if (resetting[i].load() && !lingering[i].exchange(true))
                        std::this_thread::sleep_for(std::chrono::milliseconds(2));
                    // A call that sees this flag is running after the reset returned, which is
                    // what the test must never count.
                    if (resetDone[i].load())
                        ++lateCalls;
                }));
        }
        std::atomic<bool> stop{false};
        // Alternates between a stored change and a bare will and did pair, so that both ways of
        // announcing run against the resets. It must keep going until the last reset, as the
        // resetter waits for callbacks.
        auto deliver = [&] {
            for (int n = 0; !stop.load(); ++n) {
                if (n % 2) {
                    person.setStoredValue(kFirst, QString::number(n));
                } else {
                    person.willChangeValueForKey(kFirst);
                    person.didChangeValueForKey(kFirst);
                }
            }
        };
        auto resetAll = [&] {
            for (int i = 0; i < kObservers; ++i) {
                resetting[i].store(true);
                // Reset while a call is under way.
                while (!lingering[i].load())
                    std::this_thread::yield();
                // Has to wait for the lingering call on the other thread. If it returned earlier,
                // the delete below would free the counter under that call.
                observations[i].reset();
                resetDone[i].store(true);
                delete counters[i];
            }
            // Set only after the last reset. Stopping sooner would leave the wait above spinning,
            // with nobody delivering.
            stop.store(true);
        };
        if (deliverOnFirstThread) {
            std::thread other(resetAll);
            deliver();
            other.join();
        } else {
            std::thread other(deliver);
            resetAll();
            other.join();
        }
        EXPECT_EQ(lateCalls.load(), 0);
        EXPECT_FALSE(person.hasObservers(kFirst));
    }
}

// Calls nested deeper than a thread's call marks: observers reset from inside the innermost
// call, their own and an outer one, end at once and are not called again.
TEST(KPKeyValueObserving, ObserversResetInsideDeeplyNestedCalls)
{
    // Callback i changes person i + 1, so one change of the first person puts 24 calls on the
    // stack, one inside the other.
    constexpr int kDepth = 24;
    std::vector<std::unique_ptr<Person>> people;
    for (int i = 0; i <= kDepth; ++i)
        people.push_back(std::make_unique<Person>());
    std::vector<int> calls(kDepth, 0);
    std::vector<KPKeyValueObservation> chain(kDepth);
    for (int i = 0; i < kDepth; ++i)
        chain[i] = kpObserve(people[i].get(), kFirst, 0, [&, i](const QString&, KPObject*, const KPKeyValueChange&) {
            ++calls[i];
            if (i + 1 < kDepth) {
                people[i + 1]->setStoredValue(kFirst, QString::number(calls[i]));
                return;
            }
            // The call of this observer is still further down on the same thread's stack. A reset
            // that waited for it to return would never finish.
            chain[2].reset();
            // Last: the reset destroys this callback.
            chain[i].reset();
        });
    // The first change runs through the whole chain, and its innermost call ends observers 2 and
    // 23. The second still passes 0 and 1 but stops at person 2, which nobody observes any more.
    // So the first count is 2, while those from index 2 on stay at 1.
    people[0]->setStoredValue(kFirst, QStringLiteral("one"));
    people[0]->setStoredValue(kFirst, QStringLiteral("two"));
    EXPECT_EQ(calls[0], 2);
    EXPECT_EQ(calls[2], 1);
    EXPECT_EQ(calls[3], 1);
    EXPECT_EQ(calls[kDepth - 1], 1);
    EXPECT_FALSE(people[kDepth - 1]->hasObservers(kFirst));
}

// A counter whose setter announces through changeValueForKey, the path of typed C++ setters.
class Tally : public KPObject
{
public:
    void bump()
    {
        // The change is handed over as a function, so that the base can announce around it. The
        // increment is atomic because two threads bump the same tally.
        changeValueForKey(QStringLiteral("count"), [&] { count.fetch_add(1); });
    }
    QVariant valueForKey(const QString& key) const override
    {
        // The count lives in a member, not in stored values, so it has to be answered here for the
        // key to be readable.
        return key == QLatin1String("count") ? QVariant(count.load()) : KPObject::valueForKey(key);
    }
    std::atomic<int> count{0};
};

// Setters' changes while other registrations of the same object come and go: the replaced
// registrations are never read after they are freed, every change reaches the steady observer
// once, and observers registered or removed during a delivery change nothing of it. Both ways
// round, as the process's first thread reads the registrations differently from the others.
TEST(KPKeyValueObserving, SettersReadRegistrationsThatOtherThreadsReplace)
{
    for (const bool changeOnFirstThread : {true, false}) {
        SCOPED_TRACE(changeOnFirstThread ? "changing on the first thread" : "registering on the first thread");
        constexpr int kChanges = 4000;
        Tally tally;
        std::atomic<int> heard{0};
        // Stays registered throughout and should hear both threads' changes, 2 x 4000 = 8000
        // calls, whatever comes and goes beside it.
        KPKeyValueObservation steady = kpObserve(&tally, QStringLiteral("count"), 0,
                                                 [&](const QString&, KPObject*, const KPKeyValueChange&) { ++heard; });
        // On the first thread: registers another observation of the same key inside its own
        // call, leaves it for two changes, then resets it inside the fourth, before its turn.
        // One made during a delivery is not told of that change; one reset is not called.
        const std::thread::id firstThread = std::this_thread::get_id();
        std::atomic<int> nestedCalls{0};
        // A plain int is enough, because callbacks on other threads return before they reach it.
        int turns = 0;
        KPKeyValueObservation nested;
        // Registered before the nested observation and so called ahead of it, which is why a reset
        // made here still stops the nested call for the same change.
        KPKeyValueObservation churn =
            kpObserve(&tally, QStringLiteral("count"), 0, [&](const QString&, KPObject*, const KPKeyValueChange&) {
                if (std::this_thread::get_id() != firstThread)
                    return;
                if (!nested.isActive())
                    nested = kpObserve(&tally, QStringLiteral("count"), 0,
                                       [&](const QString&, KPObject*, const KPKeyValueChange&) {
                                           if (std::this_thread::get_id() == firstThread)
                                               ++nestedCalls;
                                       });
                else if (++turns % 3 == 0)
                    nested.reset();
            });
        std::atomic<bool> stop{false};
        auto change = [&] {
            for (int i = 0; i < kChanges; ++i)
                tally.bump();
        };
        // Keeps replacing the registrations while the setters read them. The transient one ends
        // with each pass and alternates between the changing key and one that never changes.
        auto register_ = [&] {
            auto shared = std::make_shared<Recorder>();
            for (int n = 0; !stop.load(); ++n) {
                KPKeyValueObservation transient = kpObserve(&tally, n % 2 ? QStringLiteral("count") : QStringLiteral("other"),
                                                            0, [](const QString&, KPObject*, const KPKeyValueChange&) {});
                tally.addObserver(shared.get(), QStringLiteral("count"));
                tally.removeObserver(shared.get(), QStringLiteral("count"));
            }
        };
        if (changeOnFirstThread) {
            std::thread other(register_);
            std::thread second(change);
            change();
            second.join();
            // Registering goes on until both changing threads are done, so that their changes
            // overlap with it to the end.
            stop.store(true);
            other.join();
        } else {
            std::thread first(change), second(change);
            // The first thread is busy in register_, which returns only once stop is set. A
            // further thread therefore has to wait for the two setters and set it.
            std::thread stopper([&] {
                first.join();
                second.join();
                stop.store(true);
            });
            register_();
            stopper.join();
        }
        EXPECT_EQ(heard.load(), 2 * kChanges);
        EXPECT_EQ(tally.count.load(), 2 * kChanges);
        // The nested observer goes through a cycle of four changes: made in the first, called in
        // the second and third, reset in the fourth. That is two calls in four, or 2000 of 4000.
        // When the first thread only registers, its callbacks never run there and the count is 0.
        EXPECT_EQ(nestedCalls.load(), changeOnFirstThread ? kChanges / 2 : 0);
    }
}

// Four threads change eight shared objects while short-lived observers come and go, and the steady
// counters must end at exact totals.
TEST(KPKeyValueObserving, FourThreadsLoseNoNotification)
{
    constexpr int kThreads = 4;
    constexpr int kObjects = 8;
    constexpr int kRounds = 400;
    std::vector<std::shared_ptr<Person>> objects;
    for (int i = 0; i < kObjects; ++i)
        objects.push_back(std::make_shared<Person>());

    // Counts instead of recording. The counters are atomic because several threads may deliver to
    // the same one at once.
    struct Counter : KPObject
    {
        std::atomic<int> direct{0}, dependent{0};
        void observeValueForKeyPath(const QString& keyPath, KPObject*, const KPKeyValueChange&) override
        {
            (keyPath == QLatin1String("fullName") ? dependent : direct).fetch_add(1);
        }
    };
    std::vector<std::shared_ptr<Counter>> counters;
    for (int t = 0; t < kThreads; ++t)
        counters.push_back(std::make_shared<Counter>());
    // The first barrier holds back changes until all four threads have registered, the second
    // holds back removals until all changes are made. Without either, a counter could miss some
    // and the totals would vary.
    std::barrier registered(kThreads), changed(kThreads);
    std::atomic<int> transientCalls{0};

    auto work = [&](int t) {
        for (auto& object : objects) {
            object->addObserver(counters[t].get(), kFirst);
            object->addObserver(counters[t].get(), QStringLiteral("fullName"));
        }
        registered.arrive_and_wait();
        for (int round = 0; round < kRounds; ++round) {
            // The offset by thread number makes the threads start on different objects, yet in 400
            // rounds each thread comes to each object 50 times.
            Person& object = *objects[(round + t) % kObjects];
            object.setStoredValue(kFirst, QString::number(round));
            // Observers come and go (and die) meanwhile, on the same objects.
            auto transient = std::make_shared<Counter>();
            object.addObserver(transient.get(), QStringLiteral("lastName"));
            // Delivered on this thread before the call returns, so the transient observer has
            // heard at least this change when it is read below. The same last name may be set
            // twice in a row, and the totals count that as well.
            object.setStoredValue(QStringLiteral("lastName"), QString::number(t));
            // Odd rounds remove the observer properly. In even rounds it dies while still
            // registered, so both endings are mixed with deliveries from other threads.
            if (round % 2)
                object.removeObserver(transient.get(), QStringLiteral("lastName"));
            transientCalls += transient->direct.load();
        }
        changed.arrive_and_wait();
        for (auto& object : objects) {
            object->removeObserver(counters[t].get(), kFirst);
            object->removeObserver(counters[t].get(), QStringLiteral("fullName"));
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(work, t);
    for (auto& thread : threads)
        thread.join();

    for (const auto& counter : counters) {
        // Each counter observes all the objects and so hears the first-name changes of all
        // threads: 4 x 400 = 1600.
        EXPECT_EQ(counter->direct.load(), kThreads * kRounds);
        // fullName changes with the first and the last name alike.
        EXPECT_EQ(counter->dependent.load(), 2 * kThreads * kRounds);
    }
    // Only a lower bound, because another thread may change the same object's last name while a
    // transient observer is registered.
    EXPECT_GE(transientCalls.load(), kThreads * kRounds);
    for (auto& object : objects) {
        EXPECT_FALSE(object->hasObservers(kFirst));
        // Covers the observers that died without being removed as well as what fullName registered
        // on the last name.
        EXPECT_FALSE(object->hasObservers(QStringLiteral("lastName")));
    }
}

} // namespace
