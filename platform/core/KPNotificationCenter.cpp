#include "platform/core/KPNotificationCenter.h"

#include <algorithm>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {
// No lock is held while a callback runs: posts from inside callbacks on several threads would
// otherwise take the entries' locks in opposite orders. Instead each entry counts the threads
// inside its callback, and a removal waits for the others to leave.
struct ObserverEntry
{
    // Set when the entry is made, then only read: no lock.
    KPNotificationCenter::Token token;
    QString name;
    const void* object;
    const void* owner;
    KPNotificationCenter::Callback callback;
    // The entry's own lock, never held together with the centre's.
    std::mutex mutex;
    std::condition_variable idle;
    bool alive = true;                     // guarded by mutex
    std::vector<std::thread::id> running;  // guarded by mutex; one element per call under way, nested ones included

    // False when the entry is already removed.
    bool enter()
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!alive)
            return false;
        running.push_back(std::this_thread::get_id());
        return true;
    }

    void leave()
    {
        std::lock_guard<std::mutex> lock(mutex);
        running.erase(std::find(running.begin(), running.end(), std::this_thread::get_id()));
        idle.notify_all();
    }

    // Marks the entry dead and waits until no other thread is inside its callback; calls on
    // this thread (a removal from inside the callback) are not waited for.
    void kill()
    {
        std::unique_lock<std::mutex> lock(mutex);
        alive = false;
        const auto self = std::this_thread::get_id();
        idle.wait(lock, [&] { return std::all_of(running.begin(), running.end(), [&](auto id) { return id == self; }); });
    }
};
} // namespace

struct KPNotificationCenter::Impl
{
    std::mutex mutex;
    // By token, which is the order they were added in; a map, so that views holding thousands
    // of observers let go of them without a scan for each. Guarded by mutex.
    std::map<Token, std::shared_ptr<ObserverEntry>> entries;
    Token next = 1;                                       // guarded by mutex
};

KPNotificationCenter::KPNotificationCenter() : d(new Impl) {}

KPNotificationCenter& KPNotificationCenter::defaultCenter()
{
    static KPNotificationCenter* center = new KPNotificationCenter;
    return *center;
}

KPNotificationCenter::Token KPNotificationCenter::addObserver(const QString& name, const void* object,
                                                              Callback callback, const void* owner)
{
    auto entry = std::make_shared<ObserverEntry>();
    entry->name = name;
    entry->object = object;
    entry->owner = owner;
    entry->callback = std::move(callback);
    std::lock_guard<std::mutex> lock(d->mutex);
    entry->token = d->next++;
    d->entries.emplace_hint(d->entries.end(), entry->token, entry);
    return entry->token;
}

void KPNotificationCenter::removeObserver(Token token)
{
    std::shared_ptr<ObserverEntry> removed;
    {
        std::lock_guard<std::mutex> lock(d->mutex);
        if (const auto it = d->entries.find(token); it != d->entries.end()) {
            removed = it->second;
            d->entries.erase(it);
        }
    }
    if (removed)
        removed->kill();
}

void KPNotificationCenter::removeObserversOwnedBy(const void* owner)
{
    std::vector<std::shared_ptr<ObserverEntry>> removed;
    {
        std::lock_guard<std::mutex> lock(d->mutex);
        for (auto it = d->entries.begin(); it != d->entries.end();) {
            if (it->second->owner == owner) {
                removed.push_back(it->second);
                it = d->entries.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& entry : removed)
        entry->kill();
}

void KPNotificationCenter::post(const QString& name, const void* object, const QVariantMap& userInfo)
{
    post(KPNotification{name, object, userInfo});
}

bool KPNotificationCenter::hasObservers(const QString& name, const void* object) const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return std::any_of(d->entries.begin(), d->entries.end(), [&](const auto& item) {
        const std::shared_ptr<ObserverEntry>& entry = item.second;
        return (entry->name.isEmpty() || entry->name == name) && (!entry->object || entry->object == object);
    });
}

void KPNotificationCenter::post(const KPNotification& notification)
{
    std::vector<std::shared_ptr<ObserverEntry>> targets;
    {
        std::lock_guard<std::mutex> lock(d->mutex);
        for (const auto& [token, entry] : d->entries) {
            if (!entry->name.isEmpty() && entry->name != notification.name)
                continue;
            if (entry->object && entry->object != notification.object)
                continue;
            targets.push_back(entry);
        }
    }
    for (const auto& entry : targets) {
        if (!entry->enter())
            continue;
        struct Leave
        {
            ObserverEntry& entry;
            ~Leave() { entry.leave(); }
        } leave{*entry};
        entry->callback(notification);
    }
}

KPNotificationObservation::KPNotificationObservation(const QString& name, const void* object,
                                                     KPNotificationCenter::Callback callback)
    : mToken(KPNotificationCenter::defaultCenter().addObserver(name, object, std::move(callback)))
{
}

KPNotificationObservation::~KPNotificationObservation()
{
    reset();
}

KPNotificationObservation::KPNotificationObservation(KPNotificationObservation&& other) noexcept
    : mToken(other.mToken)
{
    other.mToken = 0;
}

KPNotificationObservation& KPNotificationObservation::operator=(KPNotificationObservation&& other) noexcept
{
    if (this != &other) {
        reset();
        mToken = other.mToken;
        other.mToken = 0;
    }
    return *this;
}

void KPNotificationObservation::reset()
{
    if (mToken)
        KPNotificationCenter::defaultCenter().removeObserver(mToken);
    mToken = 0;
}
