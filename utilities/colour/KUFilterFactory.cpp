/*
 * Creates filters by name, from plug-ins in a folder or from provider classes that assemble
 * compound filters. The first use builds a singleton that loads the plug-ins, then collects the
 * providers, and records the names of both. Loading is handed to the main thread where possible,
 * with a fallback for a worker that would otherwise wait forever. Later requests ask the providers
 * first and the filter registry second, and a new filter gets its defaults before it is returned.
 * One mutex guards the recorded state and another serialises the loading steps.
 */
#include "utilities/colour/KUFilterFactory.h"

#include "extensions/foundation/KUClasses.h"
#include "logging/KULogger.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/core/KPMainThread.h"
#include "platform/image/KPFilter.h"
#include "platform/image/KPFilterRegistry.h"
#include "utilities/colour/KULibraryPath.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QThread>
#include <chrono>
#include <condition_variable>

KP_REGISTER_ABSTRACT_CLASS(KUAbstractCompoundFilterProvider, KPObject);

namespace {

const QString kFilterFactoryModule = QStringLiteral("KorvaneUtilities");
// How long a worker waits for a busy main thread to take up the loading before it loads itself.
constexpr auto kFilterFactoryMainThreadGrace = std::chrono::seconds(2);

} // namespace

// Base behaviour for a provider that does not override this: makeFilter sees the null, logs it and
// returns null itself.
std::shared_ptr<KPFilter> KUAbstractCompoundFilterProvider::filterWithName(const QString&, const QVariantMap*) const
{
    return nullptr;
}

KUFilterFactory::KUFilterFactory() = default;

KUFilterFactory& KUFilterFactory::sharedFactory()
{
    // Made exactly once (the function-local static is initialised under the compiler's guard);
    // never destroyed.
    static KUFilterFactory* factory = [] {
        auto* made = new KUFilterFactory();
        // Runs inside the static's initialisation. Nothing it calls may use sharedFactory on the
        // same thread, as re-entering that initialisation is undefined; another thread calling it
        // blocks until loading ends.
        made->initSingleton();
        return made;
    }();
    return *factory;
}

std::shared_ptr<KPFilter> KUFilterFactory::filterWithName(const QString& name)
{
    return sharedFactory().makeFilter(name, nullptr);
}

std::shared_ptr<KPFilter> KUFilterFactory::filterWithName(const QString& name, const QVariantMap& options)
{
    // The provider gets a pointer to the caller's map, which is guaranteed to live just for this
    // call.
    return sharedFactory().makeFilter(name, &options);
}

QVariant KUFilterFactory::classOperation(const QString& filterName, const QString& operationName, const QVariantList& arguments)
{
    // Called for its effect alone: the plug-ins must be loaded before the registry is asked about
    // a filter.
    sharedFactory();
    const QVariant answer = KPFilterRegistry::shared().classOperation(filterName, operationName, arguments);
    if (!answer.isValid())
        KU_LOG_FUNCTION(
            0, "error", kFilterFactoryModule,
            QStringLiteral("KGFilterFactory got no answer from class operation %1 of filter %2").arg(operationName, filterName));
    return answer;
}

// The environment variable wins and is returned without checking that the folder exists. An empty
// value counts as unset. The result is an empty string when the library folder cannot be found,
// which loadImagePluginsNow treats as a missing folder.
QString KUFilterFactory::filtersFolder()
{
    const QByteArray overridden = qgetenv("KORVANE_FILTERS_DIR");
    if (!overridden.isEmpty())
        return QFile::decodeName(overridden);
    const QString libraries = kuLibraryFolderContaining(reinterpret_cast<const void*>(&KPFilterRegistry::shared));
    return libraries.isEmpty() ? QString() : libraries + QStringLiteral("/korvane/Filters");
}

// A failed step is logged and the next one still runs, so the factory always comes into being,
// perhaps with fewer filters.
void KUFilterFactory::initSingleton()
{
    KPFilterRegistry::shared();
    KPError error;
    loadImagePlugins(&error);
    if (error)
        KU_LOG_ERROR(kFilterFactoryModule,
                     QStringLiteral("KGFilterFactory init failed in loadImagePlugins with error:\n%1").arg(error.description()));
    error = KPError();
    loadCompoundPlugins(&error);
    if (error)
        KU_LOG_ERROR(kFilterFactoryModule,
                     QStringLiteral("KGFilterFactory init failed in loadCompoundPlugins with error:\n%1").arg(error.description()));
    std::lock_guard lock(mStateMutex);
    // Plain joining: a name offered by both a plug-in and a provider appears twice.
    mFilterNames = mSingleFilterNames + mCompoundFilterProviders.keys();
}

void KUFilterFactory::runLoadingStep(void (KUFilterFactory::*step)())
{
    // Held for the whole step, including the wait for the main thread, so two steps never overlap.
    std::lock_guard lock(mPluginLoadLock);
    auto* application = QCoreApplication::instance();
    // Without an application object there is no event loop to hand the step to, so the calling
    // thread runs it directly, whichever thread it is.
    if (!application || KPMainThread::isMainThread()) {
        mLoadedOnMainThread = KPMainThread::isMainThread() && application;
        (this->*step)();
        return;
    }
    // The main thread takes the step when its event loop turns; a worker whose main thread does
    // not turn its loop in time (no loop, or a main thread waiting for this worker) runs the step
    // itself. Whoever claims it first runs it, exactly once.
    struct Claim
    {
        std::mutex mutex;
        std::condition_variable condition;
        bool claimed = false;
        bool done = false;
    };
    // Shared between this call and the posted closure, because the closure may run long after the
    // worker has given up and returned.
    auto claim = std::make_shared<Claim>();
    KPMainThread::perform([this, step, claim] {
        {
            std::lock_guard claimLock(claim->mutex);
            if (claim->claimed)
                return;
            claim->claimed = true;
        }
        // The claim's mutex is already released here, so the worker can look at the flags while
        // the step runs.
        mLoadedOnMainThread = true;
        (this->*step)();
        std::lock_guard claimLock(claim->mutex);
        claim->done = true;
        claim->condition.notify_all();
    });
    std::unique_lock claimLock(claim->mutex);
    // The claim itself sends no wake-up. If the main thread finishes after 0.5 s, its notification
    // ends both waits. If it claims in time but needs 5 s, this wait ends at 2 s, finds the claim
    // and waits on for completion. If nothing is claimed by 2 s, for instance because the main
    // thread is blocked in sharedFactory on this worker, the code below takes over.
    if (claim->condition.wait_for(claimLock, kFilterFactoryMainThreadGrace, [&] { return claim->claimed; })) {
        claim->condition.wait(claimLock, [&] { return claim->done; });
        return;
    }
    // wait_for returns with the mutex held, so no claim can slip in between the test and this
    // line. It is released before the step so that a late closure sees the claim and leaves at
    // once instead of blocking the main thread.
    claim->claimed = true;
    claimLock.unlock();
    mLoadedOnMainThread = false;
    (this->*step)();
}

// Returns true in every case. Failure is seen through the error argument, which is left alone when
// no error is stored.
bool KUFilterFactory::loadImagePlugins(KPError* error)
{
    runLoadingStep(&KUFilterFactory::loadImagePluginsNow);
    const KPError stored = pluginLoadError();
    if (stored && error)
        *error = stored;
    return true;
}

bool KUFilterFactory::loadCompoundPlugins(KPError* error)
{
    runLoadingStep(&KUFilterFactory::loadCompoundPluginsNow);
    const KPError stored = pluginLoadError();
    if (stored && error)
        *error = stored;
    return true;
}

void KUFilterFactory::loadImagePluginsNow()
{
    const QString folder = filtersFolder();
    QDir dir(folder);
    // The error is stored rather than returned because the step may run on another thread;
    // loadImagePlugins picks it up afterwards. The list of single filters is left as it was.
    if (folder.isEmpty() || !dir.exists() || !dir.isReadable()) {
        std::lock_guard lock(mStateMutex);
        mPluginLoadError = KPError(KPCocoaErrorDomain, 260,
                                   {{KPLocalizedDescriptionKey, QStringLiteral("The folder “Filters” doesn’t exist.")},
                                    {KPFilePathErrorKey, folder}});
        return;
    }
    QStringList names;
    for (const QString& entry : dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name)) {
        // Cuts at the last dot: "Blur.plugin" gives "Blur" and "A.b.plugin" gives "A.b". An entry
        // named just ".plugin" has its dot at 0 and is skipped. Files and folders both qualify.
        const qsizetype dot = entry.lastIndexOf(QLatin1Char('.'));
        if (dot > 0 && entry.mid(dot + 1) == QLatin1String("plugin"))
            names << entry.left(dot);
    }
    loadFilters(names, folder, KPFilterRegistry::shared().filterNamesInCategories({}));
    // Asked again after loading, since success is judged by the registry and not by the load call.
    // A plug-in that loads but registers under a name other than its file name counts as a
    // failure.
    const QStringList registered = KPFilterRegistry::shared().filterNamesInCategories({});
    QStringList failures;
    for (const auto& name : names)
        if (!registered.contains(name))
            failures << QStringLiteral("Could not load Korvane filter %1 from %2").arg(name, folder);
    std::lock_guard lock(mStateMutex);
    if (!failures.isEmpty())
        mPluginLoadError = KPError(QStringLiteral("Korvane Error Domain"), 0,
                                   {{KPLocalizedFailureReasonErrorKey,
                                     QStringLiteral("Failed loading Filters: (%1)").arg(failures.join(QStringLiteral(", ")))}});
    // Holds the names found in the folder, including those reported as failures above.
    mSingleFilterNames = names;
}

void KUFilterFactory::loadFilters(const QStringList& names, const QString& folder, const QStringList& registered)
{
    for (const auto& name : names) {
        // Skips plug-ins whose filter is already registered, so they are not loaded a second time.
        if (registered.contains(name))
            continue;
        const QString path = QDir(folder).filePath(name + QStringLiteral(".plugin"));
        if (!QFileInfo::exists(path)) {
            KU_LOG_ERROR(kFilterFactoryModule, QStringLiteral("in %1 missing filterName %2").arg(folder, name));
            continue;
        }
        KPError error;
        // A failed load is logged and the loop goes on, so one broken plug-in does not stop the
        // rest.
        if (!KPPlugIn::loadPlugIn(path, &error))
            KU_LOG_ERROR(kFilterFactoryModule, QStringLiteral("Could not load the image unit %1: %2")
                                                   .arg(path, error.localizedFailureReason()));
    }
}

void KUFilterFactory::loadCompoundPluginsNow()
{
    KUCompoundFilterProviders providers;
    // Providers are found by convention: the class name must end in "FilterProvider" and the class
    // must derive from the abstract provider. A class that misses either is not picked up.
    const QStringList classNames = KUClasses::allClassNamesWithSuffixSubclassOfClass(
        QStringLiteral("FilterProvider"), KUAbstractCompoundFilterProvider::staticClassName());
    for (const auto& className : classNames) {
        const auto provider = KPClassRegistry::shared().create<KUAbstractCompoundFilterProvider>(className);
        if (!provider)
            continue;
        for (const auto& name : provider->filterNames())
            providers.insert(name, provider);
    }
    std::lock_guard lock(mStateMutex);
    mCompoundFilterProviders = providers;
}

std::shared_ptr<KPFilter> KUFilterFactory::makeFilter(const QString& name, const QVariantMap* options) const
{
    // Works on a copy of the table, so the state mutex is free while the provider runs. Providers
    // are asked first, so a compound filter hides a plug-in filter of the same name.
    const auto provider = compoundFilterProviders().value(name);
    if (provider) {
        auto filter = provider->filterWithName(name, options);
        // No fallback to the registry here: a name claimed by a provider that cannot deliver it
        // ends in null.
        if (!filter) {
            KU_LOG_ERROR(kFilterFactoryModule, QStringLiteral("filter provider %1 should provide filter %2 but can't")
                                                   .arg(provider->className(), name));
            return nullptr;
        }
        // Runs after the provider has applied its options, so setDefaults can overwrite what was
        // set there.
        filter->setDefaults();
        return filter;
    }
    // The options play no part on this path; they are passed to providers alone.
    auto filter = KPFilterRegistry::shared().filterWithName(name);
    if (!filter) {
        KU_LOG_ERROR(kFilterFactoryModule, QStringLiteral("KGFilterFactory can't create filter %1, not loaded").arg(name));
        return nullptr;
    }
    filter->setDefaults();
    return filter;
}

KPError KUFilterFactory::pluginLoadError() const
{
    std::lock_guard lock(mStateMutex);
    return mPluginLoadError;
}

QStringList KUFilterFactory::singleFilterNames() const
{
    std::lock_guard lock(mStateMutex);
    return mSingleFilterNames;
}

KUCompoundFilterProviders KUFilterFactory::compoundFilterProviders() const
{
    std::lock_guard lock(mStateMutex);
    return mCompoundFilterProviders;
}

// Fixed when the singleton is built: a filter registered later can be created by name but is not
// listed here.
QStringList KUFilterFactory::filterNames() const
{
    std::lock_guard lock(mStateMutex);
    return mFilterNames;
}

// Answers the two name lists by key, going through the locked accessors, and leaves other keys to
// the base class.
QVariant KUFilterFactory::valueForKey(const QString& key) const
{
    if (key == QLatin1String("singleFilterNames"))
        return singleFilterNames();
    if (key == QLatin1String("filterNames"))
        return filterNames();
    return KPObject::valueForKey(key);
}
