// The bin records' derived values: video versions of media bins, grade bin names, smart-folder
// versions.
#include "model/KXFolder.h"
#include "model/KXGradeBinInfo.h"
#include "model/KXMediaBinInfo.h"
#include "model/KXSmartFolderInfo.h"
#include "model/KXVersion.h"
#include "model/KXVideoVersion.h"
#include "platform/core/KPKeyValueCoding.h"

#include <mutex>

namespace {
const QString kBinInfoVideoVersionsKey = QStringLiteral("videoVersions");

// Guards the function kept by kxSmartFolderProvider(). Both are built at first use, so neither
// depends on the order in which static objects are initialised.
std::mutex& kxSmartFolderProviderLock()
{
    static std::mutex lock;
    return lock;
}

KXSmartFolderInfo::VersionsProvider& kxSmartFolderProvider()
{
    static KXSmartFolderInfo::VersionsProvider provider;
    return provider;
}

// Values that hold no video version are left out, so the result can be shorter than the input; the
// order stays.
QList<KXVideoVersionRef> kxBinInfoVideoVersions(const QVariantList& values)
{
    QList<KXVideoVersionRef> out;
    for (const QVariant& value : values)
        if (auto version = kpObjectFromValue<KXVideoVersion>(value))
            out.append(std::move(version));
    return out;
}
} // namespace

KXMediaBinInfo::KXMediaBinInfo() = default;

// Covers an object destroyed without having been turned into a fault: the cache has this object as
// its delegate and must not go on listening.
KXMediaBinInfo::~KXMediaBinInfo()
{
    if (mCache)
        mCache->stopListening();
}

void KXMediaBinInfo::initialize()
{
    if (!mCache) {
        // The folder's name is read once, when the cache is built; a later rename does not change
        // the text given to the cache.
        const KXFolderRef bin = folder();
        mCache = std::make_unique<KDManagedObjectCache>(QMap<QString, QString>{{kBinInfoVideoVersionsKey, QStringLiteral("versions")}},
                                                        QStringLiteral("MediaBin - %1").arg(bin ? bin->name() : QString()));
        mCache->setDelegate(this);
    }
    // Runs at each call, also when the cache exists already.
    mCache->startListening();
}

void KXMediaBinInfo::willTurnIntoFault()
{
    KDManagedObject::willTurnIntoFault();
    if (mCache) {
        mCache->stopListening();
        mCache->setDelegate(nullptr);
        // With the cache gone, the next initialize() builds a new one and reads the folder's name
        // again.
        mCache.reset();
    }
}

QVariant KXMediaBinInfo::cacheObjectForKey(const QString& cacheKey, const QVariant& affectingObject)
{
    // A video version stands for itself in the cache; for another object or key the answer is an
    // invalid value.
    if (cacheKey == kBinInfoVideoVersionsKey && kpObjectFromValue<KXVideoVersion>(affectingObject))
        return affectingObject;
    return {};
}

QVariant KXMediaBinInfo::valueForKey(const QString& key) const
{
    // Before initialize() and after faulting there is no cache, and the key reads as an empty list
    // without asking the base class.
    if (key == kBinInfoVideoVersionsKey)
        return mCache ? mCache->cacheForKey(key) : QVariantList();
    return KDManagedObject::valueForKey(key);
}

QList<KXVideoVersionRef> KXMediaBinInfo::videoVersions() const
{
    return kxBinInfoVideoVersions(valueForKey(kBinInfoVideoVersionsKey).toList());
}

QString KXGradeBinInfo::name() const
{
    const KXFolderRef bin = folder();
    return bin ? bin->name() : QString();
}

QVariant KXGradeBinInfo::valueForKey(const QString& key) const
{
    if (key == QLatin1String("name"))
        return name();
    return KPManagedObject::valueForKey(key);
}

QStringList KXGradeBinInfo::keyPathsForValuesAffectingValueForKey(const QString& key) const
{
    // The name changes in two ways, when the record gets another folder and when its folder is
    // renamed, so both paths are listed.
    if (key == QLatin1String("name"))
        return {QStringLiteral("folder"), QStringLiteral("folder.name")};
    return KPManagedObject::keyPathsForValuesAffectingValueForKey(key);
}

void KXSmartFolderInfo::setVersionsProvider(VersionsProvider provider)
{
    std::lock_guard lock(kxSmartFolderProviderLock());
    // An empty function removes the provider, after which versions() returns an empty list.
    kxSmartFolderProvider() = std::move(provider);
}

QList<KXVersionRef> KXSmartFolderInfo::versions() const
{
    VersionsProvider provider;
    {
        // The provider is copied under the lock and called after its release, so it may run long
        // or call setVersionsProvider() itself without a deadlock.
        std::lock_guard lock(kxSmartFolderProviderLock());
        provider = kxSmartFolderProvider();
    }
    return provider ? provider(*this) : QList<KXVersionRef>();
}

QList<KXVideoVersionRef> KXSmartFolderInfo::videoVersions() const
{
    QList<KXVideoVersionRef> out;
    for (const KXVersionRef& version : versions())
        if (auto video = std::dynamic_pointer_cast<KXVideoVersion>(version))
            out.append(std::move(video));
    return out;
}

QVariant KXSmartFolderInfo::valueForKey(const QString& key) const
{
    if (key == QLatin1String("versions") || key == kBinInfoVideoVersionsKey) {
        QVariantList values;
        // The provider is asked once and the key decides what is kept: of three versions, two of
        // them video, "versions" gives three and "videoVersions" two.
        const QList<KXVersionRef> chosen = versions();
        for (const KXVersionRef& version : chosen)
            if (key == QLatin1String("versions") || std::dynamic_pointer_cast<KXVideoVersion>(version))
                values.append(kpObjectValue(version));
        return values;
    }
    return KDManagedObject::valueForKey(key);
}
