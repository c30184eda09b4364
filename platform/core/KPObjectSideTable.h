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
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace kpobservation {

// The observer side of an object: registrations hold it, the object's destructor marks it
// dead and waits for calls running on other threads to return.
struct ObserverAnchor
{
    explicit ObserverAnchor(KPObject* o) : object(o) {}
    KPObject* object;
    std::atomic<bool> alive{true};
    std::atomic<int> calls{0};
};

struct Observance
{
    KPObject* observer = nullptr;
    std::weak_ptr<KPObject> weak; // set when the observer was shared-owned when it registered
    bool hasWeak = false;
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

// Guards the registrations of one object. The sections it guards are a few instructions long
// (a lookup and a reference copy; list copies on registration), so it spins instead of
// sleeping, and it costs one atomic exchange where a mutex costs two.
class SpinLock
{
public:
    void lock()
    {
        while (mFlag.exchange(true, std::memory_order_acquire))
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
struct KPObservationInfo
{
    // Lock order: a forwarder's mRewireMutex, then an object's mutex; two objects' mutexes are
    // never held at once, and no callback runs under one.
    kpobservation::SpinLock mutex;
    KPObject* owner = nullptr;          // guarded by mutex
    std::vector<kpobservation::KeyPathEntry> entries;  // guarded by mutex
    // Deliveries reading a list without holding a reference to it; lists replaced meanwhile
    // are retired until the count drops to 0.
    int readers = 0;                                               // guarded by mutex
    std::vector<std::shared_ptr<const kpobservation::ObservanceList>> retired;  // guarded by mutex

    void retireLocked(std::shared_ptr<const kpobservation::ObservanceList>& list)
    {
        if (readers > 0 && list)
            retired.push_back(std::move(list));
    }

    kpobservation::KeyPathEntry* find(const QString& keyPath)
    {
        const qsizetype size = keyPath.size();
        const QChar* data = keyPath.constData();
        for (kpobservation::KeyPathEntry& e : entries)
            if (e.keyPath.size() == size &&
                (e.keyPath.constData() == data || std::memcmp(e.keyPath.constData(), data, size * sizeof(QChar)) == 0))
                return &e;
        return nullptr;
    }
};

class KPObjectSideTable
{
public:
    explicit KPObjectSideTable(KPObject* owner)
        : info(std::make_shared<KPObservationInfo>()), anchor(std::make_shared<kpobservation::ObserverAnchor>(owner))
    {
        info->owner = owner;
    }
    // Made with the side table, then only read: no lock.
    std::shared_ptr<KPObservationInfo> info;
    std::shared_ptr<kpobservation::ObserverAnchor> anchor;
    // Never held together with info->mutex, nor while observers are called.
    mutable std::mutex storeMutex;
    QHash<QString, QVariant> store;  // guarded by storeMutex
};

