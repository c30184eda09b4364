/*
 * Key-value observing: registrations live per key path in the observed object's side table, and a
 * change to a key is told to the registrations found there. The plain route is will, which records
 * the change and its old value on a thread-local stack, then did, which takes the record off and
 * delivers. Dotted paths and keys with affecting paths get a Forwarder, itself an observer, that
 * turns changes elsewhere into will/did pairs on the owner. performObservedChange and
 * setStoredValue shortcut this when no registration has options. Registration lists are replaced
 * instead of edited, under the info's mutex, so a delivery can walk the list it started with.
 */
#include "platform/core/KPKeyValueObserving.h"
#include "platform/core/KPKeyValueObserverKeys.h"

#include "platform/core/KPKeyExtensions.h"

#include "platform/core/KPObjectSideTable.h"
#include "platform/core/KPObserverCalls.h"

#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPException.h"
#include "platform/core/KPFormat.h"
#include "platform/core/KPValue.h"

#include <algorithm>
#include <mutex>
#include <vector>

// sideOf answers null for an object without a side table, which the delivery code takes as having
// no observers. side answers a reference and is used where a registration is made or removed.
struct KPObservationEngine
{
    static KPObjectSideTable* sideOf(const KPObject* o) { return o->mSide.load(std::memory_order_acquire); }
    static KPObjectSideTable& side(const KPObject* o) { return o->side(); }
};

namespace kpobservation {
namespace {

[[gnu::noinline]] void deliverShared(const Observance& o, const QString& keyPath, KPObject* object,
                                     const KPKeyValueChange& change)
{
    // A shared-owned observer cannot be destroyed while this reference holds it.
    const std::shared_ptr<KPObject> strong = o.weak.lock();
    // The lock fails once the last shared reference has gone. The anchor is asked as well, so an
    // observer already marked as no longer alive is skipped even while its memory is held.
    if (strong && o.anchor->alive.load(std::memory_order_acquire))
        o.observer->observeValueForKeyPath(keyPath, object, change);
}

// CallbackObserver's callback is handed to a registration by address as an ObservanceCallback,
// which needs both names to mean one type.
static_assert(std::is_same_v<ObservanceCallback, KPKeyValueObservation::Callback>);

// A registration's callback directly, else the observer's method.
[[gnu::always_inline]] inline void invoke(const Observance& o, const QString& keyPath, KPObject* object,
                                          const KPKeyValueChange& change)
{
    if (o.callback)
        (*o.callback)(keyPath, object, change);
    else
        o.observer->observeValueForKeyPath(keyPath, object, change);
}

// Inline in the delivery loops: the other observers' path is a few instructions and the call.
[[gnu::always_inline]] inline void deliver(CallMarks& marks, const Observance& o, const QString& keyPath, KPObject* object,
                                           const KPKeyValueChange& change)
{
    if (o.hasWeak) {
        deliverShared(o, keyPath, object, change);
        return;
    }
    // Without a shared reference to hold the observer, the call object has to live across invoke.
    // An observer that is not admitted is skipped without a word.
    const ObserverCall call(marks, o.anchor.get());
    if (call.admitted())
        invoke(o, keyPath, object, change);
}

void deliver(const Observance& o, const QString& keyPath, KPObject* object, const KPKeyValueChange& change)
{
    deliver(callMarks(), o, keyPath, object, change);
}

[[gnu::noinline]] void deliverEach(CallMarks& marks, const ObservanceList& list, const QString& keyPath, KPObject* object,
                                   const KPKeyValueChange& change)
{
    for (const Observance& o : list)
        deliver(marks, o, keyPath, object, change);
}

// Tells every registration of a list the same change. Out of line, so that the loop keeps the
// callbacks' calls inlined whatever its caller.
[[gnu::noinline]] void deliverAll(CallMarks& marks, const ObservanceList& list, const QString& keyPath, KPObject* object,
                                  const KPKeyValueChange& change)
{
    ObserverCallSequence calls(marks);
    // Without a mark for the whole sequence, the loop falls back to deliver, which makes an
    // ObserverCall per registration.
    if (!calls.marked()) [[unlikely]] {
        deliverEach(marks, list, keyPath, object, change);
        return;
    }
    for (const Observance& o : list) {
        if (o.hasWeak) {
            // A shared-owned observer is held by its own reference in deliverShared, so the
            // sequence is cleared before the call instead of spanning it.
            calls.clear();
            deliverShared(o, keyPath, object, change);
            continue;
        }
        if (calls.admit(o.anchor.get()))
            invoke(o, keyPath, object, change);
    }
}

QVariant valueAtPath(const KPObject* object, const QString& keyPath)
{
    return object->valueForKeyPath(keyPath);
}

// Indexes outside the list are skipped, so the result can be shorter than the indexes: the list
// [a, b, c] with indexes {0, 5} gives [a].
QVariantList objectsAtIndexes(const QVariantList& list, const QList<qsizetype>& indexes)
{
    QVariantList out;
    out.reserve(indexes.size());
    for (qsizetype i : indexes)
        if (i >= 0 && i < list.size())
            out.append(list.at(i));
    return out;
}

struct SetChange
{
    KPKeyValueSetMutation mutation;
    // The operand of the mutation, not its effect: for a Minus these are the objects asked to go,
    // whether or not they are present.
    QVariantList objects;
};

// An intersection can take objects away but not add them, so it is told as a removal like Minus.
// Replacing the whole set is told as a plain setting.
KPKeyValueChangeKind kindOfSetMutation(KPKeyValueSetMutation m)
{
    switch (m) {
    case KPKeyValueSetMutation::Union:
        return KPKeyValueChangeKind::Insertion;
    case KPKeyValueSetMutation::Minus:
    case KPKeyValueSetMutation::Intersect:
        return KPKeyValueChangeKind::Removal;
    case KPKeyValueSetMutation::Set:
        break;
    }
    return KPKeyValueChangeKind::Setting;
}

// One announced change between its will and its did.
struct PendingChange
{
    // Written out, so that an entry made in place is built member by member instead of being
    // zero-filled first.
    PendingChange() {}
    KPObject* object = nullptr;
    QString key;
    // The list as it stood at the will. Null means that the key had no entry then, and the
    // matching did tells nobody.
    std::shared_ptr<const ObservanceList> observances;
    // The options of the key's registrations or-ed together. They decide which values are worked
    // out at all; what one observer receives is cut down to its own options at delivery.
    KPKeyValueObservingOptions options = 0;
    KPKeyValueChange change;
    bool isSet = false;
    // Set when the new value was worked out before the change, so that sendAfter does not read it
    // again.
    bool newKnown = false;
};

// Changes announced on this thread and not yet ended, newest last. Being per thread, it needs no
// lock, but a did has to run on the thread of its will to find the entry.
thread_local std::vector<PendingChange> tPending;

// Takes a reference to the current list under the lock. Later additions and removals put a new
// list in the entry, so the change is told to those registered at this moment. Without a side
// table or an entry, p keeps its null list.
void snapshot(KPObject* object, const QString& key, PendingChange& p)
{
    KPObjectSideTable* side = KPObservationEngine::sideOf(object);
    if (!side)
        return;
    KPObservationInfo& info = *side->info;
    std::lock_guard lock(info.mutex);
    if (KeyPathEntry* e = info.find(key)) {
        p.observances = e->observances;
        p.options = e->options;
    }
}

// Has to run before the change, while the value can still be read as it was. It reads nothing when
// no registration asks for old or new values.
void prepare(PendingChange& p, const SetChange* set)
{
    const bool wantOld = p.options & KPKeyValueObservingOptionOld;
    const bool wantNew = p.options & KPKeyValueObservingOptionNew;
    KPKeyValueChange& c = p.change;
    if (set) {
        p.isSet = true;
        if (wantOld || wantNew) {
            const QVariantList current = valueAtPath(p.object, p.key).toList();
            switch (set->mutation) {
            // Only objects not yet present count, once each: current [1, 2] united with [2, 3, 3]
            // gives the new value [3]. After the change 3 would be found in the set and the
            // difference lost, hence newKnown.
            case KPKeyValueSetMutation::Union: {
                QVariantList added;
                for (const QVariant& v : set->objects)
                    if (!current.contains(v) && !added.contains(v))
                        added.append(v);
                c.newValue = added;
                p.newKnown = true;
                break;
            }
            // Objects that are not in the set are left out: current [1, 2] minus [2, 4] gives the
            // old value [2].
            case KPKeyValueSetMutation::Minus: {
                QVariantList removed;
                for (const QVariant& v : set->objects)
                    if (current.contains(v) && !removed.contains(v))
                        removed.append(v);
                c.oldValue = removed;
                break;
            }
            // What goes is whatever the operand lacks: current [1, 2, 3] intersected with [2]
            // gives the old value [1, 3].
            case KPKeyValueSetMutation::Intersect: {
                QVariantList removed;
                for (const QVariant& v : current)
                    if (!set->objects.contains(v))
                        removed.append(v);
                c.oldValue = removed;
                break;
            }
            // The old value is the whole set. The new one is read by sendAfter once the change is
            // made.
            case KPKeyValueSetMutation::Set:
                c.oldValue = current;
                break;
            }
            if (!wantOld)
                c.oldValue = QVariant();
        }
        return;
    }
    if (!wantOld)
        return;
    // An insertion has no old value. A removal or replacement reports the objects at its indexes,
    // read before they go: [a, b, c] with index 1 gives [b].
    if (c.kind == KPKeyValueChangeKind::Setting)
        c.oldValue = valueAtPath(p.object, p.key);
    else if (c.kind == KPKeyValueChangeKind::Removal || c.kind == KPKeyValueChangeKind::Replacement)
        c.oldValue = objectsAtIndexes(valueAtPath(p.object, p.key).toList(), c.indexes);
}

// Tells just the registrations with the prior option, and these hear of the change again in
// sendAfter. A prior change carries no new value, since there is none yet.
void sendPrior(const PendingChange& p)
{
    if (!(p.options & KPKeyValueObservingOptionPrior))
        return;
    KPKeyValueChange prior;
    prior.kind = p.change.kind;
    prior.indexes = p.change.indexes;
    prior.isPrior = true;
    CallMarks& marks = callMarks();
    for (const Observance& o : *p.observances) {
        if (!(o.options & KPKeyValueObservingOptionPrior))
            continue;
        prior.oldValue = (o.options & KPKeyValueObservingOptionOld) ? p.change.oldValue : QVariant();
        deliver(marks, o, p.key, p.object, prior);
    }
}

void sendAfter(PendingChange& p)
{
    KPKeyValueChange& c = p.change;
    // The new value is read after the change. Indexes of an insertion or replacement refer to the
    // list as it now stands; a removal gets no new value.
    if ((p.options & KPKeyValueObservingOptionNew) && !p.newKnown) {
        if (c.kind == KPKeyValueChangeKind::Setting)
            c.newValue = valueAtPath(p.object, p.key);
        else if (c.kind == KPKeyValueChangeKind::Insertion || c.kind == KPKeyValueChangeKind::Replacement)
            c.newValue = objectsAtIndexes(valueAtPath(p.object, p.key).toList(), c.indexes);
    }
    // When no registration wants values, c holds just the kind and indexes, so one object can be
    // told to the whole list. Otherwise a separate change is refilled per registration, so that an
    // observer gets no value it did not ask for.
    const bool uniform = (p.options & (KPKeyValueObservingOptionNew | KPKeyValueObservingOptionOld)) == 0;
    CallMarks& marks = callMarks();
    if (uniform) {
        deliverAll(marks, *p.observances, p.key, p.object, c);
        return;
    }
    KPKeyValueChange each;
    each.kind = c.kind;
    each.indexes = c.indexes;
    for (const Observance& o : *p.observances) {
        each.newValue = (o.options & KPKeyValueObservingOptionNew) ? c.newValue : QVariant();
        each.oldValue = (o.options & KPKeyValueObservingOptionOld) ? c.oldValue : QVariant();
        deliver(marks, o, p.key, p.object, each);
    }
}

void will(KPObject* object, const QString& key, KPKeyValueChangeKind kind, const QList<qsizetype>& indexes,
          const SetChange* set)
{
    // Made in its place on the thread's stack: a change is one entry, built once.
    PendingChange& p = tPending.emplace_back();
    p.object = object;
    p.key = key;
    // For a set mutation the kind passed in is ignored and derived from the mutation.
    p.change.kind = set ? kindOfSetMutation(set->mutation) : kind;
    p.change.indexes = indexes;
    try {
        snapshot(object, key, p);
        if (p.observances)
            prepare(p, set);
    } catch (...) {
        // A getter that throws must not leave the entry behind: a later did for the same key would
        // pair with it. The entry stays when there are simply no observers, though, so that did
        // finds it and does not tell those who registered in between.
        tPending.pop_back();
        throw;
    }
    if (p.observances && (p.options & KPKeyValueObservingOptionPrior)) {
        // The observers of the prior notification may announce changes of their own, which
        // move the thread's stack: this change is told from its own copy.
        const PendingChange prior = p;
        sendPrior(prior);
    }
}

void did(KPObject* object, const QString& key)
{
    // Searched from the newest entry, so nested changes of one key pair inside out, and changes of
    // different keys may end in any order.
    for (auto it = tPending.rbegin(); it != tPending.rend(); ++it) {
        if (it->object == object && it->key == key) {
            if (!it->observances) {
                // A reverse iterator's base lies one past its element, hence the step. With three
                // entries, rbegin has base 3, and one step on gives index 2, the newest.
                tPending.erase(std::next(it).base());
                return;
            }
            // Taken off the stack before anyone is told: observers may announce changes that
            // reallocate the vector, and one that throws leaves no stale entry.
            PendingChange p = std::move(*it);
            tPending.erase(std::next(it).base());
            sendAfter(p);
            return;
        }
    }
    // A did without its will: tell the observers registered now, with what can still be known.
    PendingChange p;
    // The change keeps its default kind and has no old value, because nothing was read before the
    // change. The new value can still be read by sendAfter.
    p.object = object;
    p.key = key;
    snapshot(object, key, p);
    if (p.observances)
        sendAfter(p);
}

thread_local int tRegistrationDepth = 0;

// Starting a forwarder registers it for further key paths, which may start further forwarders, so
// registration recurses. The limit allows 64 nested levels on a thread and raises at the 65th.
struct DepthGuard
{
    DepthGuard()
    {
        if (++tRegistrationDepth > 64) {
            // Undone by hand, because the destructor does not run for an object whose constructor
            // throws. Otherwise the thread's count would stay one too high.
            --tRegistrationDepth;
            KPException::raise(KPInternalInconsistencyException,
                               QStringLiteral("Key paths affecting each other form a cycle."));
        }
    }
    ~DepthGuard() { --tRegistrationDepth; }
};

// Declared ahead of Forwarder because its start, stop and rewire call them, while addObservances
// in turn makes Forwarders.
void addObservance(KPObject* object, KPObject* observer, const QString& keyPath, KPKeyValueObservingOptions options,
                   const ObservanceCallback* callback = nullptr);
void addObservances(KPObject* object, KPObject* observer, const QString* keyPaths, size_t count,
                    KPKeyValueObservingOptions options, const ObservanceCallback* callback);
const QString* removeObservances(const std::shared_ptr<KPObservationInfo>& info, KPObject* observer, const QString* keyPaths,
                                 size_t count);
bool removeObservance(const std::shared_ptr<KPObservationInfo>& info, KPObject* observer, const QString& keyPath);

} // namespace

// Keeps the value at a dotted key path or a key with affecting key paths announced on its
// owner: it observes (with prior notifications) the first key and the rest of the path on the
// first key's current value, or every affecting key path, and turns each change it hears of
// into a will/did pair of the owner's key path.
class Forwarder : public KPObject
{
public:
    Forwarder(KPObject* owner, const QString& keyPath, const QStringList& affecting)
        : mOwner(owner), mOwnerInfo(KPObservationEngine::side(owner).info), mKeyPath(keyPath), mAffecting(affecting)
    {
        // Splits at the first dot: "a.b.c" gives the first key "a" and the rest "b.c", which is
        // registered on the value of "a" and gets a forwarder of its own there. Without a dot
        // mFirst stays empty, which marks the form that watches affecting key paths.
        const qsizetype dot = keyPath.indexOf(QLatin1Char('.'));
        if (dot >= 0) {
            mFirst = keyPath.left(dot);
            mRest = keyPath.mid(dot + 1);
        }
    }

    // Separate from the constructor because makeObservance asks weak_from_this, which is empty
    // until make_shared has finished. It must run without the owner's info mutex, which
    // registering takes again.
    void start()
    {
        if (mFirst.isEmpty()) {
            addObservances(mOwner, this, mAffecting.constData(), size_t(mAffecting.size()), KPKeyValueObservingOptionPrior,
                           nullptr);
            return;
        }
        // The first key is watched before its value is read in rewire, so a replacement from here
        // on is heard and moves the rest of the path.
        addObservance(mOwner, this, mFirst, KPKeyValueObservingOptionPrior);
        rewire();
    }

    void stop()
    {
        std::lock_guard rewiring(mRewireMutex);
        // The flag makes a second stop do nothing. Since rewire holds the same mutex, it has
        // either finished, and its registration is removed below, or it will see the flag and
        // register nothing.
        if (mStopped.exchange(true))
            return;
        // Null when the owner's registrations have gone. removeObservances accepts that and has
        // nothing to remove.
        const std::shared_ptr<KPObservationInfo> ownerInfo = mOwnerInfo.lock();
        if (mFirst.isEmpty()) {
            removeObservances(ownerInfo, this, mAffecting.constData(), size_t(mAffecting.size()));
            return;
        }
        removeObservance(ownerInfo, this, mFirst);
        std::shared_ptr<KPObservationInfo> next;
        next.swap(mNextInfo);
        if (next)
            removeObservance(next, this, mRest);
    }

    void observeValueForKeyPath(const QString& keyPath, KPObject* object, const KPKeyValueChange& change) override
    {
        if (mStopped.load())
            return;
        // The prior call becomes the will, so the owner's old value is read before the source
        // changes. The call after the change becomes the did on the same thread's stack.
        if (change.isPrior) {
            mOwner->willChangeValueForKey(mKeyPath);
            return;
        }
        // The object is compared as well as the key. For the path "parent.parent" both
        // registrations have the key "parent", and just the owner's own change moves the rest.
        // Rewiring comes before the did, so changes that the owner's observers then make to the
        // new value are already heard.
        if (!mFirst.isEmpty() && object == mOwner && keyPath == mFirst)
            rewire();
        mOwner->didChangeValueForKey(mKeyPath);
    }

private:
    // Moves the registration for the rest of the path to the first key's current value.
    void rewire()
    {
        std::lock_guard rewiring(mRewireMutex);
        if (mStopped.load())
            return;
        std::shared_ptr<KPObservationInfo> old;
        // Emptied first, so that with no next object, or when a getter throws, no registration
        // already removed is remembered.
        old.swap(mNextInfo);
        if (old)
            removeObservance(old, this, mRest);
        const KPObjectRef next = kpObjectFromValue(mOwner->valueForKey(mFirst));
        // The path ends here while the first key holds no object. The registration on the first
        // key remains and rewires once it changes.
        if (!next)
            return;
        addObservance(next.get(), this, mRest, KPKeyValueObservingOptionPrior);
        // The registrations are remembered, not the object, so the forwarder does not keep a
        // replaced value alive and can still take its registration back.
        mNextInfo = KPObservationEngine::side(next.get()).info;
    }

    // Set in the constructor, then only read: no lock.
    KPObject* mOwner;
    std::weak_ptr<KPObservationInfo> mOwnerInfo;
    QString mKeyPath;
    QString mFirst;
    QString mRest;
    QStringList mAffecting;
    std::recursive_mutex mRewireMutex;
    std::atomic<bool> mStopped{false};              // set under mRewireMutex, read without it
    std::shared_ptr<KPObservationInfo> mNextInfo;  // guarded by mRewireMutex
};

void stopForwarder(Forwarder& forwarder)
{
    forwarder.stop();
}

namespace {

Observance makeObservance(KPObject* observer, KPKeyValueObservingOptions options, const ObservanceCallback* callback = nullptr)
{
    Observance o;
    o.observer = observer;
    o.callback = callback;
    o.weak = observer->weak_from_this();
    // Decided once, at registration. An observer not owned by a shared_ptr then is called under a
    // call mark, the others by locking the weak reference.
    o.hasWeak = !o.weak.expired();
    o.anchor = KPObservationEngine::side(observer).anchor;
    // Set before the registration is put in a list, so no thread can find the registration while
    // the flag is still unset.
    o.anchor->observing.store(true, std::memory_order_seq_cst);
    o.options = options;
    return o;
}

// Drops registrations of destroyed observers; returns the forwarders of emptied entries,
// to be stopped outside the lock.
void pruneLocked(KPObservationInfo& info, std::vector<std::shared_ptr<Forwarder>>& orphans)
{
    // The caller holds info.mutex and publishes afterwards. Entries without dead registrations are
    // left as they are; the others get a new list, since a delivery may be walking the old one.
    for (auto it = info.entries.begin(); it != info.entries.end();) {
        const ObservanceList& list = *it->observances;
        if (std::none_of(list.begin(), list.end(), [](const Observance& o) { return o.isDead(); })) {
            ++it;
            continue;
        }
        auto kept = std::make_shared<ObservanceList>();
        // Rebuilt from the survivors: if a dead registration had Old and a living one has New, the
        // entry goes from both bits to New alone.
        KPKeyValueObservingOptions options = 0;
        for (const Observance& o : list)
            if (!o.isDead()) {
                kept->push_back(o);
                options |= o.options;
            }
        if (kept->empty()) {
            // Moved out instead of stopped here, because stop removes registrations from this same
            // info and would take its mutex again.
            if (it->forwarder)
                orphans.push_back(std::move(it->forwarder));
            info.retireLocked(it->observances);
            it = info.entries.erase(it);
            continue;
        }
        info.retireLocked(it->observances);
        it->observances = std::move(kept);
        it->options = options;
        ++it;
    }
}

void stopAll(std::vector<std::shared_ptr<Forwarder>>& forwarders)
{
    for (const auto& f : forwarders)
        f->stop();
    forwarders.clear();
}

// Registers the observer for each of the key paths, changing and publishing the object's
// registrations once for them all.
void addObservances(KPObject* object, KPObject* observer, const QString* keyPaths, size_t count,
                    KPKeyValueObservingOptions options, const ObservanceCallback* callback)
{
    DepthGuard depth;
    // Which keys announce through a forwarder, found before the lock (the object's class answers).
    struct Announced
    {
        bool dotted = false;
        QStringList affecting;
        bool needsForwarder = false;
    };
    std::vector<Announced> announced(count);
    for (size_t i = 0; i < count; ++i) {
        announced[i].dotted = keyPaths[i].contains(QLatin1Char('.'));
        // Asked before taking the mutex, because a class may override the answer and run its own
        // code. A dotted path is not asked about: its forwarder works from the path itself.
        if (!announced[i].dotted)
            announced[i].affecting = object->keyPathsForValuesAffectingValueForKey(keyPaths[i]);
    }
    const Observance observance = makeObservance(observer, options, callback);
    const std::shared_ptr<KPObservationInfo> info = KPObservationEngine::side(object).info;
    std::vector<std::shared_ptr<Forwarder>> orphans;
    {
        std::lock_guard lock(info->mutex);
        // Dead registrations go first, so a key whose observers have all gone counts as new and
        // gets a fresh forwarder.
        pruneLocked(*info, orphans);
        for (size_t i = 0; i < count; ++i) {
            KeyPathEntry* e = info->find(keyPaths[i]);
            if (!e) {
                // A new entry starts with an empty list, so the code below serves both cases. Just
                // the key path that makes the entry needs a forwarder; the same key given twice
                // gets two registrations but one forwarder.
                info->entries.push_back(KeyPathEntry{keyPaths[i], std::make_shared<ObservanceList>(), 0, nullptr});
                e = &info->entries.back();
                announced[i].needsForwarder = announced[i].dotted || !announced[i].affecting.isEmpty();
            }
            auto list = std::make_shared<ObservanceList>();
            list->reserve(e->observances->size() + 1);
            *list = *e->observances;
            list->push_back(observance);
            // The old list may still be read by a delivery that holds no reference to it. Retiring
            // keeps it until the readers are done.
            info->retireLocked(e->observances);
            e->observances = std::move(list);
            e->options |= options;
        }
        info->publishLocked();
    }
    stopAll(orphans);
    for (size_t i = 0; i < count; ++i) {
        if (!announced[i].needsForwarder)
            continue;
        auto forwarder = std::make_shared<Forwarder>(object, keyPaths[i], announced[i].affecting);
        // Done after the lock is released, since a forwarder registers itself on this object too.
        forwarder->start();
        bool kept = false;
        {
            std::lock_guard lock(info->mutex);
            // Looked up afresh: another thread may have changed the entries meanwhile. If the
            // entry has gone or already has a forwarder, this one is stopped, as two would
            // announce the same change twice.
            KeyPathEntry* e = info->find(keyPaths[i]);
            if (e && !e->forwarder) {
                e->forwarder = forwarder;
                kept = true;
            }
        }
        if (!kept)
            forwarder->stop();
    }
    // Told to the new registration alone, outside the lock and after it is in place. It carries a
    // value just when New was asked for as well.
    if (options & KPKeyValueObservingOptionInitial) {
        for (size_t i = 0; i < count; ++i) {
            KPKeyValueChange change;
            if (options & KPKeyValueObservingOptionNew)
                change.newValue = valueAtPath(object, keyPaths[i]);
            deliver(makeObservance(observer, options, callback), keyPaths[i], object, change);
        }
    }
}

void addObservance(KPObject* object, KPObject* observer, const QString& keyPath, KPKeyValueObservingOptions options,
                   const ObservanceCallback* callback)
{
    addObservances(object, observer, &keyPath, 1, options, callback);
}

// Removes the latest registration of the observer for each key path, changing and publishing
// the object's registrations once; answers the first key path that had none, else null.
const QString* removeObservances(const std::shared_ptr<KPObservationInfo>& info, KPObject* observer, const QString* keyPaths,
                                 size_t count)
{
    if (!info)
        return count ? keyPaths : nullptr;
    std::vector<std::shared_ptr<Forwarder>> orphans;
    const QString* missing = nullptr;
    {
        std::lock_guard lock(info->mutex);
        for (size_t k = 0; k < count; ++k) {
            bool found = false;
            if (KeyPathEntry* e = info->find(keyPaths[k])) {
                const ObservanceList& list = *e->observances;
                // Searched from the end, so the latest registration goes first when an observer
                // registered more than once.
                for (auto it = list.rbegin(); it != list.rend(); ++it) {
                    if (it->observer != observer)
                        continue;
                    auto kept = std::make_shared<ObservanceList>(list);
                    // The distance to rend counts the elements from the front up to this one. In
                    // [A, B, A], removing A stops at the last element: distance 3, less 1, is
                    // index 2.
                    kept->erase(kept->begin() + (std::distance(it, list.rend()) - 1));
                    // Bits cannot simply be cleared, as another registration may need the same
                    // option, so they are gathered again from those left.
                    e->options = 0;
                    for (const Observance& o : *kept)
                        e->options |= o.options;
                    info->retireLocked(e->observances);
                    e->observances = std::move(kept);
                    found = true;
                    break;
                }
                if (found && e->observances->empty()) {
                    if (e->forwarder)
                        orphans.push_back(std::move(e->forwarder));
                    info->retireLocked(e->observances);
                    // The pointer into the vector gives the index. After the erase, e no longer
                    // points to this entry.
                    info->entries.erase(info->entries.begin() + (e - info->entries.data()));
                }
            }
            // The loop goes on past a missing key, so the others are still removed. The answer
            // points into the caller's array and is valid as long as that is.
            if (!found && !missing)
                missing = &keyPaths[k];
        }
        pruneLocked(*info, orphans);
        info->publishLocked();
    }
    stopAll(orphans);
    return missing;
}

// Removes the latest registration of the observer for the key path; false when there is none.
bool removeObservance(const std::shared_ptr<KPObservationInfo>& info, KPObject* observer, const QString& keyPath)
{
    return removeObservances(info, observer, &keyPath, 1) == nullptr;
}

} // namespace
} // namespace kpobservation

void KPObject::addObserver(KPObject* observer, const QString& keyPath, KPKeyValueObservingOptions options)
{
    if (!observer)
        KPException::raise(KPInvalidArgumentException, QStringLiteral("An observer is required."));
    kpobservation::addObservance(this, observer, keyPath, options);
}

namespace {
[[noreturn]] void kpRaiseNotRegistered(const KPObject* object, const KPObject* observer, const QString& keyPath)
{
    KPException::raise(KPRangeException,
                       kpFormat("Cannot remove an observer <%@ %p> for the key path \"%@\" from <%@ %p> because "
                                "it is not registered as an observer.",
                                observer ? observer->className() : QStringLiteral("(null)"), static_cast<const void*>(observer),
                                keyPath, object->className(), static_cast<const void*>(object)));
}
} // namespace

void KPObject::removeObserver(KPObject* observer, const QString& keyPath)
{
    // A null observer is reported as not registered, with a range exception, instead of as an
    // invalid argument as in addObserver.
    if (observer && kpobservation::removeObservance(side().info, observer, keyPath))
        return;
    kpRaiseNotRegistered(this, observer, keyPath);
}

void kpAddObserverForKeys(KPObject* object, KPObject* observer, const QStringList& keys)
{
    // Checked before the keys, so a null observer raises even for an empty list. In
    // kpRemoveObserverForKeys an empty list returns first.
    if (!observer)
        KPException::raise(KPInvalidArgumentException, QStringLiteral("An observer is required."));
    if (!keys.isEmpty())
        kpobservation::addObservances(object, observer, keys.constData(), size_t(keys.size()), 0, nullptr);
}

void kpRemoveObserverForKeys(KPObject* object, KPObject* observer, const QStringList& keys)
{
    if (keys.isEmpty())
        return;
    const QString* missing = observer ? kpobservation::removeObservances(KPObservationEngine::side(object).info, observer,
                                                                         keys.constData(), size_t(keys.size()))
                                      : keys.constData();
    if (missing)
        kpRaiseNotRegistered(object, observer, *missing);
}

bool KPObject::hasObservers(const QString& keyPath) const
{
    KPObjectSideTable* side = mSide.load(std::memory_order_acquire);
    if (!side)
        return false;
    std::lock_guard lock(side->info->mutex);
    kpobservation::KeyPathEntry* e = side->info->find(keyPath);
    // An entry can outlast its observers, since dead registrations are pruned when some are added
    // or removed. Those left over do not count.
    return e && std::any_of(e->observances->begin(), e->observances->end(),
                            [](const kpobservation::Observance& o) { return !o.isDead(); });
}

void KPObject::observeValueForKeyPath(const QString&, KPObject*, const KPKeyValueChange&) {}

// A class that answers false here makes setStoredValue write without telling anyone; such a class
// announces the change itself with will and did.
bool KPObject::automaticallyNotifiesObserversForKey(const QString&) const
{
    return true;
}

QStringList KPObject::keyPathsForValuesAffectingValueForKey(const QString& key) const
{
    QStringList keyPaths;
    KPKeyExtensions::keyPathsForValuesAffectingValueForKey(*this, key, keyPaths);
    return keyPaths;
}

void KPObject::willChangeValueForKey(const QString& key)
{
    kpobservation::will(this, key, KPKeyValueChangeKind::Setting, {}, nullptr);
}

void KPObject::didChangeValueForKey(const QString& key)
{
    kpobservation::did(this, key);
}

void KPObject::willChange(KPKeyValueChangeKind kind, const QList<qsizetype>& indexes, const QString& key)
{
    kpobservation::will(this, key, kind, indexes, nullptr);
}

// The kind and indexes were recorded by willChange, so did needs just the key to find them.
void KPObject::didChange(KPKeyValueChangeKind, const QList<qsizetype>&, const QString& key)
{
    kpobservation::did(this, key);
}

void KPObject::willChangeValueForKey(const QString& key, KPKeyValueSetMutation mutation, const QVariantList& objects)
{
    const kpobservation::SetChange set{mutation, objects};
    kpobservation::will(this, key, KPKeyValueChangeKind::Setting, {}, &set);
}

void KPObject::didChangeValueForKey(const QString& key, KPKeyValueSetMutation, const QVariantList&)
{
    kpobservation::did(this, key);
}

namespace {

// The one registration of a key, held across a delivery without the list: a shared-owned
// observer by a reference of its own, taken under the object's lock (the list may be replaced
// as soon as the lock goes). Other observers take the reader count and the list.
struct SoleObserver
{
    KPObject* observer = nullptr;
    std::shared_ptr<KPObject> strong;
    kpobservation::ObserverAnchor* anchor = nullptr;

    // Under the object's lock: whether the list is one shared-owned registration, now held.
    bool take(const kpobservation::ObservanceList& list)
    {
        // Answers true even if the observer has just gone: strong is then empty and deliver does
        // nothing, which spares the caller the list.
        if (list.size() != 1 || !list.front().hasWeak)
            return false;
        observer = list.front().observer;
        anchor = list.front().anchor.get();
        strong = list.front().weak.lock();
        return true;
    }
    void deliver(const QString& key, KPObject* object, const KPKeyValueChange& change) const
    {
        // The observer's reference keeps its side table, and with it the anchor.
        if (strong && anchor->alive.load(std::memory_order_acquire))
            observer->observeValueForKeyPath(key, object, change);
    }
};

// Ends a delivery that read a list of registrations without a reference of its own.
struct ReaderGuard
{
    KPObservationInfo& info;
    ~ReaderGuard()
    {
        // Declared before the lock, so it is destroyed after it: the lists are freed without
        // holding the mutex. The last reader to finish takes them, as earlier ones may leave
        // others still walking a retired list.
        std::vector<std::shared_ptr<const kpobservation::ObservanceList>> released;
        std::lock_guard lock(info.mutex);
        if (--info.readers == 0)
            released.swap(info.retired);
    }
};

// The body of both performObservedChange forms: apply() makes the change and answers whether
// the observers are told after it.
template <typename Apply> void observedChange(KPObject* self, const QString& key, Apply&& apply)
{
    static const KPKeyValueChange plain;
    KPObjectSideTable* side = KPObservationEngine::sideOf(self);
    if (side) {
        // The common case, no registration or registrations without options, reads the
        // published table without the lock. The observers are those registered before the
        // change, as on the general path.
        kpobservation::CallMarks& marks = kpobservation::callMarks();
        // Lives across both apply and the delivery, because the entry found and its list are used
        // without a reference of their own.
        const kpobservation::PublishedKeysRead read(marks, *side->info);
        if (read.valid()) {
            const kpobservation::ObservedKey* e = read.find(key);
            if (!e) {
                apply();
                return;
            }
            if (e->options == 0) {
                if (!apply())
                    return;
                kpobservation::deliverAll(marks, *e->observances, key, self, plain);
                return;
            }
            // From here on null means the general path, for a key with options as for an object
            // without a side table. A side left set with no list below means that the key has no
            // entry.
            side = nullptr;
        }
    }
    // Nested too deeply for the marks: one lock round trip and the observer's reference, or
    // the reader count and the list. Registrations with options take the general path.
    const kpobservation::ObservanceList* list = nullptr;
    SoleObserver sole;
    bool alone = false;
    if (side) {
        KPObservationInfo& info = *side->info;
        std::lock_guard lock(info.mutex);
        kpobservation::KeyPathEntry* e = info.find(key);
        if (!e) {
            // fall through to the bare change below
        } else if (e->options == 0) {
            alone = sole.take(*e->observances);
            if (!alone) {
                list = e->observances.get();
                // Raised under the lock that found the list, so it cannot be freed in between. The
                // ReaderGuard below lowers it, also when apply throws.
                ++info.readers;
            }
        } else {
            side = nullptr;
        }
    }
    if (alone) {
        if (apply())
            sole.deliver(key, self, plain);
        return;
    }
    if (side && !list) {
        apply();
        return;
    }
    if (list) {
        ReaderGuard reading{*side->info};
        if (!apply())
            return;
        kpobservation::deliverAll(kpobservation::callMarks(), *list, key, self, plain);
        return;
    }
    kpobservation::PendingChange p;
    p.object = self;
    p.key = key;
    kpobservation::snapshot(self, key, p);
    // The registrations are read again under a new lock and may have gone since the check above.
    if (!p.observances) {
        apply();
        return;
    }
    // Announcements made by observers of the prior notification pair up through the
    // thread's stack; this change itself needs no entry there. A change that throws leaves
    // none of theirs behind.
    kpobservation::prepare(p, nullptr);
    const size_t depth = kpobservation::tPending.size();
    bool tell = false;
    try {
        kpobservation::sendPrior(p);
        tell = apply();
    } catch (...) {
        // Example: with two entries before, a prior observer's forwarders may add two wills; if
        // apply throws, the stack is cut from four back to two, since their dids will not come.
        if (kpobservation::tPending.size() > depth)
            kpobservation::tPending.resize(depth);
        throw;
    }
    if (tell)
        kpobservation::sendAfter(p);
}

} // namespace

void KPObject::performObservedChange(const QString& key, void (*apply)(void*), void* context)
{
    observedChange(this, key, [&] {
        apply(context);
        return true;
    });
}

void KPObject::performObservedChange(const QString& key, bool (*apply)(void*), void* context)
{
    observedChange(this, key, [&] { return apply(context); });
}

// The one stored-value member kept with the engine: beside automaticallyNotifiesObserversForKey
// and performObservedChange the compiler sees the base answer on the path of every stored set.
// A key without registrations, or with registrations without options (the common case), is
// looked up and written in one turn of the lock; the others take the general path.
void KPObject::setStoredValue(const QString& key, QVariant value)
{
    // Writes the value without looking for observers.
    if (!automaticallyNotifiesObserversForKey(key)) {
        setPrimitiveStoredValue(key, value);
        return;
    }
    KPObjectSideTable& s = side();
    KPObservationInfo& info = *s.info;
    const kpobservation::ObservanceList* list = nullptr;
    SoleObserver sole;
    bool alone = false;
    {
        std::lock_guard lock(info.mutex);
        kpobservation::KeyPathEntry* e = info.find(key);
        if (!e || e->options == 0) {
            // The lookup and the write share one lock, so those told are exactly those registered
            // when the value went in. Nobody is called until the lock is released, so observers
            // can read the new value.
            if (e && !(alone = sole.take(*e->observances))) {
                list = e->observances.get();
                ++info.readers;
            }
            // The value taken in place; the one it replaces goes with the argument, after the lock.
            if (QVariant* held = s.store.find(key)) {
                held->swap(value);
            } else {
                s.store.insert(key, value);
            }
            if (!list && !alone)
                return;
        }
    }
    static const KPKeyValueChange plain;
    if (alone) {
        sole.deliver(key, this, plain);
        return;
    }
    // What remains is an entry with options: nothing has been written yet, because the old value
    // may have to be read and prior notifications sent first.
    if (!list) {
        auto apply = [&] { setPrimitiveStoredValue(key, value); };
        // A lambda without captures converts to the plain function pointer, and the one that
        // captures travels as the context. It lives on this stack frame, which is enough as it
        // runs before the call returns.
        performObservedChange(key, [](void* c) { (*static_cast<decltype(apply)*>(c))(); }, &apply);
        return;
    }
    ReaderGuard reading{info};
    kpobservation::deliverAll(kpobservation::callMarks(), *list, key, this, plain);
}

namespace {

class CallbackObserver : public KPObject
{
public:
    explicit CallbackObserver(KPKeyValueObservation::Callback c) : callback(std::move(c)) {}
    void observeValueForKeyPath(const QString& keyPath, KPObject* object, const KPKeyValueChange& change) override
    {
        callback(keyPath, object, change);
    }
    KPKeyValueObservation::Callback callback;
    // The registrations instead of the object, so that reset can remove the observer without
    // touching the object.
    std::shared_ptr<KPObservationInfo> target;
    QString keyPath;
};

} // namespace

KPKeyValueObservation::KPKeyValueObservation(KPObject* object, const QString& keyPath,
                                             KPKeyValueObservingOptions options, Callback callback)
{
    // Not shared-owned, so that reset() can wait for calls under way on other threads.
    auto observer = std::make_unique<CallbackObserver>(std::move(callback));
    observer->target = KPObservationEngine::side(object).info;
    observer->keyPath = keyPath;
    // The registration points at the callback inside the heap object. Moving the unique_ptr, here
    // or between observations, leaves that address unchanged.
    kpobservation::addObservance(object, observer.get(), keyPath, options, &observer->callback);
    mObserver = std::move(observer);
}

KPKeyValueObservation::~KPKeyValueObservation()
{
    reset();
}

// The source is left empty, so its destructor's reset does nothing and the registration is removed
// once.
KPKeyValueObservation::KPKeyValueObservation(KPKeyValueObservation&& other) noexcept
    : mObserver(std::move(other.mObserver))
{
}

KPKeyValueObservation& KPKeyValueObservation::operator=(KPKeyValueObservation&& other) noexcept
{
    // Assigning to itself must not reset, which would end the observation it is meant to keep.
    if (this != &other) {
        reset();
        mObserver = std::move(other.mObserver);
    }
    return *this;
}

void KPKeyValueObservation::reset()
{
    if (!mObserver)
        return;
    auto* observer = static_cast<CallbackObserver*>(mObserver.get());
    // A call under way on another thread ends before reset returns, and none follows.
    kpobservation::retire(*KPObservationEngine::side(observer).anchor);
    // Comes after retire and before the observer is freed, since the list holds plain pointers to
    // the observer and its callback.
    kpobservation::removeObservance(observer->target, observer, observer->keyPath);
    mObserver.reset();
}

// The caller has to keep the result: its destructor ends the observation, so a discarded one stops
// at once.
KPKeyValueObservation kpObserve(KPObject* object, const QString& keyPath, KPKeyValueObservingOptions options,
                                KPKeyValueObservation::Callback callback)
{
    return KPKeyValueObservation(object, keyPath, options, std::move(callback));
}

KPMutableDictionary::KPMutableDictionary(const QVariantMap& contents)
{
    for (auto it = contents.cbegin(); it != contents.cend(); ++it)
        mContents.insert(it.key(), it.value());
}

QVariantMap KPMutableDictionary::dictionary() const
{
    // Copies the contents under the lock, so the caller can walk the result without it.
    std::lock_guard lock(mMutex);
    QVariantMap out;
    for (auto it = mContents.cbegin(); it != mContents.cend(); ++it)
        out.insert(it.key(), it.value());
    return out;
}

QVariant KPMutableDictionary::objectForKey(const QString& key) const
{
    std::lock_guard lock(mMutex);
    return mContents.value(key);
}

qsizetype KPMutableDictionary::count() const
{
    std::lock_guard lock(mMutex);
    return mContents.size();
}

// An invalid QVariant removes the key. The lock covers just the write, not the notifications
// around it, so observers may read the dictionary while being told.
void KPMutableDictionary::store(const QString& key, const QVariant& value)
{
    std::lock_guard lock(mMutex);
    if (value.isValid())
        mContents.insert(key, value);
    else
        mContents.remove(key);
}

void KPMutableDictionary::setObjectForKey(const QVariant& value, const QString& key)
{
    static const QString description = QStringLiteral("description");
    // The description is made from the contents, so it changes with whichever key is set. Its pair
    // encloses the key's, and both old values are read before the store.
    willChangeValueForKey(description);
    willChangeValueForKey(key);
    store(key, value);
    didChangeValueForKey(key);
    didChangeValueForKey(description);
}

void KPMutableDictionary::removeObjectForKey(const QString& key)
{
    setObjectForKey(QVariant(), key);
}

// Announces the description but not the key itself, unlike setObjectForKey.
void KPMutableDictionary::setObservableObjectForKey(const QVariant& value, const QString& key)
{
    static const QString description = QStringLiteral("description");
    willChangeValueForKey(description);
    store(key, value);
    didChangeValueForKey(description);
}

void KPMutableDictionary::removeObservableObjectForKey(const QString& key)
{
    setObservableObjectForKey(QVariant(), key);
}

QString KPMutableDictionary::description() const
{
    // Works on a copy, so the mutex is not held while the text is made.
    return kpDescription(QVariant(dictionary()));
}

QVariant KPMutableDictionary::valueForKey(const QString& key) const
{
    // The description wins over an entry stored under that name, which objectForKey still answers.
    if (key == QLatin1String("description"))
        return description();
    return objectForKey(key);
}

KP_REGISTER_CLASS(KPMutableDictionary, KPObject);

void KPMutableDictionary::setValueForKey(const QVariant& value, const QString& key)
{
    setObjectForKey(value, key);
}
