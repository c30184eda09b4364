#pragma once

// The side table of a KPObject, shared by the object's own members (KPObject.cpp) and the
// observation engine (KPKeyValueObserving.cpp). Private to this library: no public header
// includes it.

#include "platform/core/KPObject.h"

#include <QHash>
#include <QString>
#include <QVariant>
#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

struct KPKeyValueChange;

namespace kpobservation {

// The observer side of an object: registrations hold it, the object's destructor marks it
// dead and waits for calls running on other threads to return.
struct ObserverAnchor
{
    explicit ObserverAnchor(KPObject* o) : object(o) {}
    KPObject* object;
    std::atomic<bool> alive{true};
    // Set when the object first registers as an observer: only then can a call to it run.
    std::atomic<bool> observing{false};
    // Calls nested too deeply for their thread's call marks (KPObserverCalls.h).
    std::atomic<int> calls{0};
};

// What a registration made with a callback (kpObserve) calls, in place of the observer's
// observeValueForKeyPath: the engine calls it directly.
using ObservanceCallback = std::function<void(const QString&, KPObject*, const KPKeyValueChange&)>;

struct Observance
{
    KPObject* observer = nullptr;
    std::weak_ptr<KPObject> weak; // set when the observer was shared-owned when it registered
    bool hasWeak = false;
    // Owned by the observer, so it lives as long as the observer may be called.
    const ObservanceCallback* callback = nullptr;
    std::shared_ptr<ObserverAnchor> anchor;
    KPKeyValueObservingOptions options = 0;

    // From the observer's final destruction on. A shared-owned observer whose last reference
    // went is no longer called, but it may still remove its registrations in its destructor.
    bool isDead() const { return !anchor->alive.load(std::memory_order_acquire); }
};

using ObservanceList = std::vector<Observance>;

class Forwarder;

struct KeyPathEntry
{
    QString keyPath;
    std::shared_ptr<const ObservanceList> observances;
    KPKeyValueObservingOptions options = 0; // union of the registrations' options
    std::shared_ptr<Forwarder> forwarder;
};

// A key's registrations as deliveries read them without the object's lock.
struct ObservedKey
{
    QString keyPath;
    std::shared_ptr<const ObservanceList> observances;
    KPKeyValueObservingOptions options = 0;
};

// An object's registrations as one immutable table, replaced at each change of them.
using ObservedKeys = std::vector<ObservedKey>;

// The entry of a key path in a list of entries or keys, by the key's data first.
template <typename Entries> auto findKeyPath(Entries& entries, const QString& keyPath) -> decltype(entries.data())
{
    const qsizetype size = keyPath.size();
    const QChar* data = keyPath.constData();
    for (auto& e : entries)
        if (e.keyPath.size() == size &&
            (e.keyPath.constData() == data || std::memcmp(e.keyPath.constData(), data, size * sizeof(QChar)) == 0))
            return &e;
    return nullptr;
}

// Guards the registrations of one object. The sections it guards are a few instructions long
// (a lookup and a reference copy; list copies on registration), so it spins instead of
// sleeping, and it costs one atomic exchange where a mutex costs two.
class SpinLock
{
public:
    void lock()
    {
        // Acquire would do; acq_rel is the same exchange on x86, and the thread checker loses
        // the unlock's release when spinning exchanges that only acquire come between.
        while (mFlag.exchange(true, std::memory_order_acq_rel))
            while (mFlag.load(std::memory_order_relaxed))
                std::this_thread::yield();
    }
    void unlock() { mFlag.store(false, std::memory_order_release); }

private:
    std::atomic<bool> mFlag{false};
};

// Stops all further calls to the anchor's observer: waits for those running on other threads.
void retire(ObserverAnchor& anchor);
// Removes a forwarder's registrations, when the object whose key path it announces goes.
void stopForwarder(Forwarder& forwarder);

} // namespace kpobservation

// The registrations made on one object. Forwarders of other objects may hold it beyond the
// object's life; owner is null from the object's destruction on.
//
// Writers change entries under the lock and publish a new table of them; deliveries read the
// published table without the lock, under a mark of their thread (KPObserverCalls.h), and a
// replaced table is freed once no thread's mark holds it. The tables go with the info: no
// delivery reads the registrations of an object that is gone.
struct KPObservationInfo
{
    KPObservationInfo() = default;
    KPObservationInfo(const KPObservationInfo&) = delete;
    KPObservationInfo& operator=(const KPObservationInfo&) = delete;
    ~KPObservationInfo();

    // Lock order: a forwarder's mRewireMutex, then an object's mutex; two objects' mutexes are
    // never held at once, and no callback runs under one.
    kpobservation::SpinLock mutex;
    KPObject* owner = nullptr;          // guarded by mutex
    std::vector<kpobservation::KeyPathEntry> entries;  // guarded by mutex
    // Deliveries reading a list without holding a reference to it; lists replaced meanwhile
    // are retired until the count drops to 0. A plain count under the lock: the lock's turn is
    // the one atomic operation at each end of a delivery.
    int readers = 0;                                               // guarded by mutex
    std::vector<std::shared_ptr<const kpobservation::ObservanceList>> retired;  // guarded by mutex

    // The entries as last published; null while there are none.
    std::atomic<const kpobservation::ObservedKeys*> published{nullptr};
    std::vector<const kpobservation::ObservedKeys*> replaced; // guarded by mutex
    size_t replacedHeld = 0;                                  // still marked at the last sweep; guarded by mutex

    void retireLocked(std::shared_ptr<const kpobservation::ObservanceList>& list)
    {
        if (readers > 0 && list)
            retired.push_back(std::move(list));
    }

    kpobservation::KeyPathEntry* find(const QString& keyPath) { return kpobservation::findKeyPath(entries, keyPath); }

    // After every change of entries, under the lock: publishes them and frees the replaced
    // tables no delivery reads any more (KPObserverCalls.cpp).
    void publishLocked();
};

namespace kpobservation {

// The stored properties of one object. Objects have few stored keys and look them up far more
// often than they add one, usually through one static string per key: a flat list searched by
// the key's data first and its text then; past a few keys a hash finds the place. Keys are
// never removed.
class StoredValues
{
public:
    const QVariant* find(const QString& key) const
    {
        if (mIndex) {
            const auto it = mIndex->constFind(key);
            return it == mIndex->constEnd() ? nullptr : &mEntries[size_t(*it)].second;
        }
        const QChar* data = key.constData();
        for (const auto& e : mEntries)
            if (e.first.constData() == data && e.first.size() == key.size())
                return &e.second;
        const qsizetype size = key.size();
        for (const auto& e : mEntries)
            if (e.first.size() == size && std::memcmp(e.first.constData(), data, size_t(size) * sizeof(QChar)) == 0)
                return &e.second;
        return nullptr;
    }
    QVariant* find(const QString& key) { return const_cast<QVariant*>(std::as_const(*this).find(key)); }
    bool contains(const QString& key) const { return find(key) != nullptr; }
    bool isEmpty() const { return mEntries.empty(); }
    QVariant value(const QString& key) const
    {
        const QVariant* v = find(key);
        return v ? *v : QVariant();
    }
    void insert(const QString& key, const QVariant& value)
    {
        if (QVariant* v = find(key)) {
            *v = value;
            return;
        }
        mEntries.emplace_back(key, value);
        if (mIndex) {
            mIndex->insert(key, qsizetype(mEntries.size() - 1));
        } else if (mEntries.size() > kFlatKeys) {
            mIndex = std::make_unique<QHash<QString, qsizetype>>();
            for (size_t i = 0; i < mEntries.size(); ++i)
                mIndex->insert(mEntries[i].first, qsizetype(i));
        }
    }
    QStringList keys() const
    {
        QStringList out;
        out.reserve(qsizetype(mEntries.size()));
        for (const auto& e : mEntries)
            out.append(e.first);
        return out;
    }
    StoredValues() = default;
    StoredValues(const StoredValues& other) : mEntries(other.mEntries)
    {
        if (other.mIndex)
            mIndex = std::make_unique<QHash<QString, qsizetype>>(*other.mIndex);
    }
    StoredValues& operator=(const StoredValues& other)
    {
        if (this != &other) {
            StoredValues copy(other);
            *this = std::move(copy);
        }
        return *this;
    }
    StoredValues(StoredValues&&) noexcept = default;
    StoredValues& operator=(StoredValues&&) noexcept = default;

private:
    static constexpr size_t kFlatKeys = 16;
    std::vector<std::pair<QString, QVariant>> mEntries;
    std::unique_ptr<QHash<QString, qsizetype>> mIndex;
};

} // namespace kpobservation

class KPObjectSideTable
{
public:
    explicit KPObjectSideTable(KPObject* owner)
        : info(std::make_shared<KPObservationInfo>()), anchor(std::make_shared<kpobservation::ObserverAnchor>(owner)),
          storeMutex(info->mutex)
    {
        info->owner = owner;
    }
    // Made with the side table, then only read: no lock.
    std::shared_ptr<KPObservationInfo> info;
    std::shared_ptr<kpobservation::ObserverAnchor> anchor;
    // The registrations' lock guards the stored values too, so that an observed set finds its
    // observers and writes its value in one turn of it. Held for a lookup and a value's copy,
    // never while observers are called.
    kpobservation::SpinLock& storeMutex;
    kpobservation::StoredValues store;  // guarded by storeMutex
};

