/*
 * Maps filter names to factories, categories and class operations behind one mutex, and fills
 * those maps from the built-in filters and from loaded modules. Lookups copy the stored function
 * under the lock and call it after unlocking, so filter code can use the registry again without a
 * deadlock. Loading a module finds its registration function and hands it the shared registry,
 * where its filters join under the same first-come rule as the built-ins.
 */
#include "platform/image/KPFilterRegistry.h"

#include "platform/core/KPClassRegistry.h"
#include "platform/image/KPBuiltinFilters.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <dlfcn.h>
#include <mutex>

struct KPFilterRegistry::Impl
{
    mutable std::mutex mutex;
    QHash<QString, Factory> factories;
    QHash<QString, QStringList> categories;
    QHash<QString, ClassOperation> classOperations; // "filter operation"
};

KPFilterRegistry::KPFilterRegistry() : d(std::make_unique<Impl>())
{
    const QStringList colour{QStringLiteral("CICategoryColorAdjustment"), QStringLiteral("CICategoryBuiltIn")};
    const QStringList geometry{QStringLiteral("CICategoryGeometryAdjustment"), QStringLiteral("CICategoryBuiltIn")};
    registerFilter(QStringLiteral("CIColorControls"), [] { return std::make_shared<KPColorControlsFilter>(); }, colour);
    registerFilter(QStringLiteral("CIColorMatrix"), [] { return std::make_shared<KPColorMatrixFilter>(); }, colour);
    registerFilter(QStringLiteral("CIAffineTransform"), [] { return std::make_shared<KPAffineTransformFilter>(); }, geometry);
    registerFilter(QStringLiteral("CICrop"), [] { return std::make_shared<KPCropFilter>(); }, geometry);
    registerFilter(QStringLiteral("KorvaneCDL"), [] { return std::make_shared<KPCDLFilter>(); },
                   {QStringLiteral("CICategoryColorAdjustment")});
    registerFilter(QStringLiteral("Korvane3DLUT"), [] { return std::make_shared<KPLUT3DFilter>(); },
                   {QStringLiteral("CICategoryColorAdjustment")});
    registerFilter(QStringLiteral("KorvaneVideoCurve"), [] { return std::make_shared<KPVideoCurveFilter>(); },
                   {QStringLiteral("CICategoryColorAdjustment")});
}

KPFilterRegistry& KPFilterRegistry::shared()
{
    // Created at first use and never destroyed, so code that runs during process exit can still
    // reach it.
    static KPFilterRegistry* registry = new KPFilterRegistry();
    return *registry;
}

void KPFilterRegistry::registerFilter(const QString& name, Factory factory, const QStringList& categories)
{
    if (name.isEmpty() || !factory)
        return;
    {
        // The lock covers both maps and ends before the class registry is called, so no outside
        // code runs under this mutex.
        std::lock_guard lock(d->mutex);
        if (d->factories.contains(name))
            return;
        d->factories.insert(name, factory);
        d->categories.insert(name, categories);
    }
    // The class creates the filter through the bare factory, without the setDefaults call that
    // filterWithName adds. A class that already has the name is left alone.
    if (!KPClassRegistry::shared().classExists(name))
        KPClassRegistry::shared().registerClass(name, QStringLiteral("KPFilter"), [factory]() -> std::shared_ptr<KPObject> {
            return factory();
        });
}

std::shared_ptr<KPFilter> KPFilterRegistry::filterWithName(const QString& name) const
{
    Factory factory;
    {
        std::lock_guard lock(d->mutex);
        factory = d->factories.value(name);
    }
    if (!factory)
        return nullptr;
    auto filter = factory();
    if (filter)
        filter->setDefaults();
    return filter;
}

QStringList KPFilterRegistry::filterNamesInCategories(const QStringList& categories) const
{
    std::lock_guard lock(d->mutex);
    QStringList names;
    for (auto it = d->factories.cbegin(); it != d->factories.cend(); ++it) {
        // An empty list matches every filter; otherwise one shared category is enough.
        bool matches = categories.isEmpty();
        for (const auto& category : categories)
            matches = matches || d->categories.value(it.key()).contains(category);
        if (matches)
            names << it.key();
    }
    // QHash iterates in no fixed order, so sorting gives callers a stable list.
    names.sort();
    return names;
}

void KPFilterRegistry::registerClassOperation(const QString& filterName, const QString& operationName, ClassOperation operation)
{
    if (filterName.isEmpty() || operationName.isEmpty() || !operation)
        return;
    std::lock_guard lock(d->mutex);
    // classOperation builds the same key, so the separator must change in both places.
    const QString key = filterName + QLatin1Char(' ') + operationName;
    if (!d->classOperations.contains(key))
        d->classOperations.insert(key, std::move(operation));
}

QVariant KPFilterRegistry::classOperation(const QString& filterName, const QString& operationName,
                                          const QVariantList& arguments) const
{
    ClassOperation operation;
    {
        std::lock_guard lock(d->mutex);
        operation = d->classOperations.value(filterName + QLatin1Char(' ') + operationName);
    }
    return operation ? operation(arguments) : QVariant();
}

bool KPPlugIn::loadPlugIn(const QString& bundlePath, KPError* error)
{
    // One lock covers the whole load, registration included. It guards registeredModules and is
    // not recursive, so a registration function must not call loadPlugIn itself.
    static std::mutex loadMutex;
    std::lock_guard lock(loadMutex);
    const QFileInfo bundle(bundlePath);
    // completeBaseName drops only the last suffix: "Soft.Blur.plugin" is searched for
    // "Soft.Blur.so".
    const QString modulePath = QDir(bundle.absoluteFilePath()).filePath(bundle.completeBaseName() + QStringLiteral(".so"));
    auto fail = [&](const QString& reason) {
        kpSetError(error, KPError(KPCocoaErrorDomain, 3587,
                                  {{KPLocalizedFailureReasonErrorKey, reason}, {KPFilePathErrorKey, modulePath}}));
        return false;
    };
    if (!bundle.isDir() || !QFileInfo(modulePath).isFile())
        return fail(QStringLiteral("The image unit has no module %1").arg(modulePath));
    // RTLD_NOW makes unresolved functions fail here rather than at their first call, and
    // RTLD_LOCAL keeps the module's symbols from resolving references in other modules.
    void* handle = dlopen(QFile::encodeName(modulePath).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return fail(QString::fromLocal8Bit(dlerror()));
    auto registerFunction = reinterpret_cast<KPImageUnitRegisterFunction>(dlsym(handle, kKPImageUnitRegisterSymbol));
    if (!registerFunction) {
        // Nothing from the module is in use yet, so the handle can be given back. After
        // registration it stays open, because the registry then holds functions whose code lives
        // in the module.
        dlclose(handle);
        return fail(QStringLiteral("The module %1 exports no %2").arg(modulePath, QLatin1String(kKPImageUnitRegisterSymbol)));
    }
    // Each module registers once, however often it is loaded.
    static QStringList registeredModules;
    // The canonical path resolves links, so a module reached by two paths counts once.
    const QString canonical = QFileInfo(modulePath).canonicalFilePath();
    if (!registeredModules.contains(canonical)) {
        registeredModules << canonical;
        registerFunction(&KPFilterRegistry::shared());
    }
    return true;
}
