#include "KPNotificationCenter.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace {
struct Entry
{
    KPNotificationCenter::Token token;
    QString name;
    const void* object;
    const void* owner;
    KPNotificationCenter::Callback callback;
    std::atomic<bool> alive{true};
    std::recursive_mutex callMutex; // held while this entry's callback runs
};
} // namespace

struct KPNotificationCenter::Impl
{
    std::mutex mutex;
    std::vector<std::shared_ptr<Entry>> entries;
    Token next = 1;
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
    auto entry = std::make_shared<Entry>();
    entry->name = name;
    entry->object = object;
    entry->owner = owner;
    entry->callback = std::move(callback);
    std::lock_guard<std::mutex> lock(d->mutex);
    entry->token = d->next++;
    d->entries.push_back(entry);
    return entry->token;
}

void KPNotificationCenter::removeObserver(Token token)
{
    std::shared_ptr<Entry> removed;
    {
        std::lock_guard<std::mutex> lock(d->mutex);
        for (auto it = d->entries.begin(); it != d->entries.end(); ++it) {
            if ((*it)->token == token) {
                removed = *it;
                d->entries.erase(it);
                break;
            }
        }
    }
    if (removed) {
        removed->alive = false;
        // Waits for a delivery in progress on another thread (re-entrant on this one).
        std::lock_guard<std::recursive_mutex> wait(removed->callMutex);
    }
}

void KPNotificationCenter::removeObserversOwnedBy(const void* owner)
{
    std::vector<std::shared_ptr<Entry>> removed;
    {
        std::lock_guard<std::mutex> lock(d->mutex);
        for (auto it = d->entries.begin(); it != d->entries.end();) {
            if ((*it)->owner == owner) {
                removed.push_back(*it);
                it = d->entries.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& entry : removed) {
        entry->alive = false;
        std::lock_guard<std::recursive_mutex> wait(entry->callMutex);
    }
}

void KPNotificationCenter::post(const QString& name, const void* object, const QVariantMap& userInfo)
{
    post(KPNotification{name, object, userInfo});
}

void KPNotificationCenter::post(const KPNotification& notification)
{
    std::vector<std::shared_ptr<Entry>> targets;
    {
        std::lock_guard<std::mutex> lock(d->mutex);
        for (const auto& entry : d->entries) {
            if (!entry->name.isEmpty() && entry->name != notification.name)
                continue;
            if (entry->object && entry->object != notification.object)
                continue;
            targets.push_back(entry);
        }
    }
    for (const auto& entry : targets) {
        std::lock_guard<std::recursive_mutex> calling(entry->callMutex);
        if (entry->alive)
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
