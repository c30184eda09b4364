/*
 * Models a tape: its capacity follows from its type, its used space and archives from its slices,
 * and its online state from whether it has a slot. The slot comes from a process-wide hook when
 * one is installed, otherwise from the tape's own member. Key-value lookups route computed keys to
 * these methods, and the dependency table tells observers which changes affect them. Because
 * isOnline announces changes as it is read, its notifications depend on someone asking.
 */
#include "model/KXTape.h"

#include "model/KXArchiveSlice.h"
#include "model/KXTapeSet.h"
#include "model/KXArchive.h"
#include "model/KXArchiveResource.h"
#include "model/KXTapeSlot.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/core/KPClassRegistry.h"

#include <mutex>

KP_REGISTER_CLASS(KXTape, KDManagedObject);

QString KXTape::slotIdentifier() const
{
    const QVariant v = valueForKey(QStringLiteral("slotIdentifier"));
    return v.toString();
}

void KXTape::setSlotIdentifier(const QString& value)
{
    // The key does not notify automatically: the setter announces it.
    willChangeValueForKey(QStringLiteral("slotIdentifier"));
    setValueForKey(value, QStringLiteral("slotIdentifier"));
    didChangeValueForKey(QStringLiteral("slotIdentifier"));
}

namespace {
// Guards the shared hook, which may be replaced on one thread while another reads it.
std::mutex kxTapeSlotHookMutex;
KXTape::SlotHook& kxTapeSlotHook()
{
    // A function-local static is built on first use, so the hook is ready even for calls made
    // during static initialization.
    static KXTape::SlotHook hook;
    return hook;
}
} // namespace

qint64 KXTape::capacityByteCountForType(qint64 type)
{
    // Native LTO capacities in decimal bytes.
    switch (type) {
    case 1:
        return 100'000'000'000LL;
    case 2:
        return 200'000'000'000LL;
    case 3:
        return 400'000'000'000LL;
    case 4:
        return 800'000'000'000LL;
    case 5:
        return 1'500'000'000'000LL;
    case 6:
        return 2'500'000'000'000LL;
    case 7:
        return 6'000'000'000'000LL;
    case 8:
        return 12'000'000'000'000LL;
    default:
        return 0;
    }
}

qint64 KXTape::capacityByteCount() const
{
    // An unset type becomes 0, which has no case in the table and so gives capacity 0.
    return capacityByteCountForType(type().value_or(0));
}

qint64 KXTape::usedByteCount() const
{
    qint64 used = 0;
    for (const KXArchiveSliceRef& slice : archiveSlices()) {
        const KXArchiveRef archive = slice->archive();
        const KXArchiveResourceRef resource = archive ? archive->resource() : nullptr;
        // Slices without an archive or resource are skipped, and a resource of unknown size adds
        // 0.
        if (resource)
            used += resource->fileSize().value_or(0);
    }
    return used;
}

float KXTape::fillLevel() const
{
    const qint64 capacity = capacityByteCount();
    // Dividing as doubles keeps the fraction: type 5 with 750,000,000,000 bytes used gives 0.5. An
    // unknown type has capacity 0 and gives 0.0 instead of a division by zero.
    return capacity > 0 ? float(double(usedByteCount()) / double(capacity)) : 0.0f;
}

bool KXTape::isEmpty() const
{
    // Tests the stored relation directly, so slices count even when they have no archive.
    return objectsForKey(QStringLiteral("archiveSlices")).isEmpty();
}

QSet<KXArchiveRef> KXTape::allArchives() const
{
    // The set keeps an archive once even if several of its slices are on this tape.
    QSet<KXArchiveRef> archives;
    for (const KXArchiveSliceRef& slice : archiveSlices())
        if (KXArchiveRef archive = slice->archive())
            archives.insert(archive);
    return archives;
}

QSet<KXArchiveRef> KXTape::partialArchives() const
{
    QSet<KXArchiveRef> archives;
    for (const KXArchiveRef& archive : allArchives())
        if (archive->isPartial())
            archives.insert(archive);
    return archives;
}

void KXTape::setSlotHook(SlotHook hook)
{
    std::lock_guard<std::mutex> lock(kxTapeSlotHookMutex);
    // An empty function is allowed and makes slot() fall back to mSlot.
    kxTapeSlotHook() = std::move(hook);
}

KXTapeSlotRef KXTape::slot() const
{
    // The hook is copied under the lock but called after its release. Calling it while locked
    // would deadlock if it used setSlotHook or asked for a slot, as std::mutex is not recursive.
    SlotHook hook;
    {
        std::lock_guard<std::mutex> lock(kxTapeSlotHookMutex);
        hook = kxTapeSlotHook();
    }
    return hook ? hook(const_cast<KXTape&>(*this)) : mSlot;
}

bool KXTape::isOnline() const
{
    const bool online = bool(slot());
    // This getter has a side effect: when the answer differs from the last one seen, it announces
    // the change. The cache is updated before didChangeValueForKey, so an observer that reads
    // isOnline again there, with the slot unchanged, triggers no second announcement.
    if (online != mCachedOnline) {
        auto* self = const_cast<KXTape*>(this);
        self->willChangeValueForKey(QStringLiteral("isOnline"));
        mCachedOnline = online;
        self->didChangeValueForKey(QStringLiteral("isOnline"));
    }
    return online;
}

QString KXTape::iconName() const
{
    // Only types 3 to 5 have their own image; type 7 or an unset type gets LTOunknown.png.
    switch (type().value_or(0)) {
    case 3:
        return QStringLiteral("LTO3.png");
    case 4:
        return QStringLiteral("LTO4.png");
    case 5:
        return QStringLiteral("LTO5.png");
    default:
        return QStringLiteral("LTOunknown.png");
    }
}

bool KXTape::automaticallyNotifiesObserversForKey(const QString& key) const
{
    // Announcements for slotIdentifier and isOnline are made by hand above; automatic ones would
    // report the same change twice.
    if (key == QLatin1String("slotIdentifier") || key == QLatin1String("slot") || key == QLatin1String("isOnline"))
        return false;
    return KDManagedObject::automaticallyNotifiesObserversForKey(key);
}

QVariant KXTape::valueForKey(const QString& key) const
{
    // Computed keys must be caught before the base lookup, which handles the rest, including
    // slotIdentifier.
    if (key == QLatin1String("isOnline"))
        return isOnline();
    if (key == QLatin1String("slot"))
        return kpObjectValue(slot());
    if (key == QLatin1String("capacityByteCount"))
        return capacityByteCount();
    if (key == QLatin1String("usedByteCount"))
        return usedByteCount();
    if (key == QLatin1String("fillLevel"))
        return fillLevel();
    if (key == QLatin1String("isEmpty"))
        return isEmpty();
    if (key == QLatin1String("iconName"))
        return iconName();
    return KDManagedObject::valueForKey(key);
}

QStringList KXTape::keyPathsForValuesAffectingValueForKey(const QString& key) const
{
    if (key == QLatin1String("usedByteCount") || key == QLatin1String("allArchives") || key == QLatin1String("partialArchives"))
        return {QStringLiteral("archiveSlices")};
    // Dependencies chain: a change to archiveSlices affects usedByteCount and through it
    // fillLevel, while a change of type arrives through capacityByteCount.
    if (key == QLatin1String("fillLevel"))
        return {QStringLiteral("usedByteCount"), QStringLiteral("capacityByteCount")};
    if (key == QLatin1String("isOnline"))
        return {QStringLiteral("slot")};
    if (key == QLatin1String("icon") || key == QLatin1String("iconName") || key == QLatin1String("capacityByteCount"))
        return {QStringLiteral("type")};
    return KDManagedObject::keyPathsForValuesAffectingValueForKey(key);
}
