/*
 * Builds a table of roles from the bundles' information dictionaries and answers which class plays
 * a role, or creates an object of it. The first call of sharedRegistry reads and checks the
 * declarations, merges them in collectExtensionInfo and publishes the registry only when that has
 * succeeded. Later questions pass from role to information, to class name, to registered class, to
 * instance, and a missing link on the way gives an empty answer rather than an exception.
 */
#include "utilities/values/KUExtensionRegistry.h"

#include "platform/core/KPBundle.h"
#include "platform/core/KPException.h"
#include "platform/core/KPFormat.h"

#include <atomic>
#include <mutex>

KP_REGISTER_SINGLETON_CLASS(KUExtensionRegistry, KPObject, [] {
    // The deleter does nothing because the registry belongs to sharedRegistry and must outlive
    // each such pointer.
    return std::shared_ptr<KPObject>(&KUExtensionRegistry::sharedRegistry(), [](KPObject*) {});
});

namespace {
std::mutex gCreationMutex;
std::atomic<KUExtensionRegistry*> gSharedRegistry{nullptr};
} // namespace

KUExtensionRegistry::KUExtensionRegistry() = default;

KUExtensionRegistry::~KUExtensionRegistry() = default;

KUExtensionRegistry& KUExtensionRegistry::sharedRegistry()
{
    // The usual path, without the lock. Acquire pairs with the release store below, so a thread
    // that sees the pointer also sees the filled tables.
    if (KUExtensionRegistry* registry = gSharedRegistry.load(std::memory_order_acquire))
        return *registry;
    std::lock_guard lock(gCreationMutex);
    // Another thread may have finished loading while this one waited for the lock. The mutex stays
    // held during loading and is not recursive, so nothing called from there may ask for the
    // shared registry.
    if (KUExtensionRegistry* registry = gSharedRegistry.load(std::memory_order_acquire))
        return *registry;
    // Never destroyed; a failed load leaves nothing behind.
    auto* registry = new KUExtensionRegistry;
    try {
        registry->loadExtensions();
    } catch (...) {
        delete registry;
        throw;
    }
    // Published last, since readers on the path without the lock must not meet a half-loaded
    // registry.
    gSharedRegistry.store(registry, std::memory_order_release);
    return *registry;
}

KPObjectRef KUExtensionRegistry::sharedInstanceForRole(const QString& role)
{
    return sharedRegistry().instanceForRole(role);
}

std::optional<KPClassRegistry::ClassInfo> KUExtensionRegistry::sharedClassForRole(const QString& role)
{
    return sharedRegistry().classForRole(role);
}

QString KUExtensionRegistry::sharedClassNameForRole(const QString& role)
{
    return sharedRegistry().classNameForRole(role);
}

void KUExtensionRegistry::loadExtensions()
{
    if (mLoaded)
        return;
    const KPBundle& mainBundle = KPBundle::mainBundle();
    // A main bundle without the key counts as one that declares no roles.
    const QVariantMap mainExtensions = loadExtensionInfoFromBundle(&mainBundle).value_or(QVariantMap());
    QList<QVariantMap> others;
    for (const KPBundle* bundle : KPBundle::allBundles()) {
        if (bundle == &mainBundle)
            continue;
        if (const std::optional<QVariantMap> extensions = loadExtensionInfoFromBundle(bundle))
            others.append(*extensions);
    }
    mTables = collectExtensionInfo(mainExtensions, others);
    mLoaded = true;
}

std::optional<QVariantMap> KUExtensionRegistry::loadExtensionInfoFromBundle(const KPBundle* bundle)
{
    if (!bundle)
        KPException::raise(KPInvalidArgumentException, QStringLiteral("bundle must not be nil"));
    return extensionInfoFromInfoDictionary(bundle->infoDictionary());
}

std::optional<QVariantMap> KUExtensionRegistry::extensionInfoFromInfoDictionary(const QVariantMap& infoDictionary)
{
    const QVariant value = infoDictionary.value(KUExtensionsKey);
    if (!value.isValid())
        return std::nullopt;
    if (value.typeId() != QMetaType::QVariantMap)
        KPException::raise(KPInternalInconsistencyException,
                           QStringLiteral("extensions value in info plist must be of type dictionary"));
    const QVariantMap extensions = value.toMap();
    // One malformed role refuses the whole dictionary, so the lookups can later turn each entry
    // into a map without checking it again.
    for (auto it = extensions.cbegin(); it != extensions.cend(); ++it)
        if (it.value().typeId() != QMetaType::QVariantMap)
            KPException::raise(KPInternalInconsistencyException,
                               QStringLiteral("extension value must be of type dictionary"));
    return extensions;
}

KUExtensionRegistry::Tables KUExtensionRegistry::collectExtensionInfo(const QVariantMap& mainExtensions,
                                                                      const QList<QVariantMap>& otherExtensions)
{
    Tables tables;
    tables.mainExtensionInfo = mainExtensions;
    for (const QVariantMap& extensions : otherExtensions) {
        for (auto it = extensions.cbegin(); it != extensions.cend(); ++it) {
            // Tested before the duplicate check, so the main bundle also settles conflicts between
            // others. If it declares A, and two other bundles both declare A and B, both A entries
            // are skipped and the second B raises.
            if (mainExtensions.contains(it.key()))
                continue;
            if (tables.minorExtensionInfo.contains(it.key()))
                KPException::raise(
                    KPInternalInconsistencyException,
                    kpFormat("Duplicate extension with for role %@ defined, while not overridden by main bundle",
                             it.key()));
            tables.minorExtensionInfo.insert(it.key(), it.value());
        }
    }
    return tables;
}

std::optional<QVariantMap> KUExtensionRegistry::extensionInfoForRole(const QString& role) const
{
    // The information comes whole from one bundle; entries of the main bundle are not completed
    // from another's.
    if (mTables.mainExtensionInfo.contains(role))
        return mTables.mainExtensionInfo.value(role).toMap();
    if (mTables.minorExtensionInfo.contains(role))
        return mTables.minorExtensionInfo.value(role).toMap();
    return std::nullopt;
}

QString KUExtensionRegistry::classNameForRole(const QString& role) const
{
    const std::optional<QVariantMap> info = extensionInfoForRole(role);
    if (!info)
        return QString();
    const QVariant name = info->value(KUExtensionClassNameKey);
    // A missing class name and one that is not a string both give a null string, which
    // classForRole treats as no class.
    return name.typeId() == QMetaType::QString ? name.toString() : QString();
}

std::optional<KPClassRegistry::ClassInfo> KUExtensionRegistry::classForRole(const QString& role) const
{
    const QString name = classNameForRole(role);
    if (name.isEmpty())
        return std::nullopt;
    return KPClassRegistry::shared().classNamed(name);
}

KPObjectRef KUExtensionRegistry::instanceForRole(const QString& role) const
{
    // Only null is refused; an empty or undeclared role is looked up and gives a null object.
    if (role.isNull())
        KPException::raise(KPInvalidArgumentException, QStringLiteral("role must not be nil"));
    const std::optional<KPClassRegistry::ClassInfo> info = classForRole(role);
    if (!info)
        return nullptr;
    return KPClassRegistry::shared().createInstance(info->name);
}
