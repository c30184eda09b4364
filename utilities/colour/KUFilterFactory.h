#pragma once

#include "platform/core/KPError.h"
#include "platform/core/KPObject.h"

#include <QMap>
#include <QStringList>
#include <QVariantMap>
#include <memory>
#include <atomic>
#include <mutex>

class KPFilter;

// Makes the compound filters of some names (chains, mostly). Subclasses end in
// "FilterProvider" and are found in the class registry.
class KUAbstractCompoundFilterProvider : public KPObject
{
    KP_OBJECT(KUAbstractCompoundFilterProvider)
public:
    virtual QStringList filterNames() const { return {}; }
    // Options are null when the caller gave none; any dictionary, even an empty one, is options.
    virtual std::shared_ptr<KPFilter> filterWithName(const QString& name, const QVariantMap* options) const;
};

using KUCompoundFilterProviders = QMap<QString, std::shared_ptr<KUAbstractCompoundFilterProvider>>;

// The one place that turns a filter name into a ready filter: the image units of the Filters
// folder, the built-in filters and the compound providers. Made once, on first use, and never
// destroyed; after creation it only reads its state.
class KUFilterFactory : public KPObject
{
    KP_OBJECT(KUFilterFactory)
public:
    static KUFilterFactory& sharedFactory();
    static std::shared_ptr<KPFilter> filterWithName(const QString& name);
    static std::shared_ptr<KPFilter> filterWithName(const QString& name, const QVariantMap& options);
    std::shared_ptr<KPFilter> makeFilter(const QString& name, const QVariantMap* options) const;
    // A class operation of a filter by name ("defaultToneMapLUTUnsignedShortData",
    // "maxCodeValueForASA:"), the units loaded first: an invalid value for an unknown name.
    static QVariant classOperation(const QString& filterName, const QString& operationName,
                                   const QVariantList& arguments = {});

    // The Filters folder: $KORVANE_FILTERS_DIR when set (tests), else korvane/Filters beside
    // the filter layer's own library (lib/korvane/Filters installed, build/lib/korvane/Filters
    // in a build tree). Never relative to the working directory.
    static QString filtersFolder();

    std::recursive_mutex& pluginLoadLock() { return mPluginLoadLock; }
    KPError pluginLoadError() const;
    QStringList singleFilterNames() const;
    KUCompoundFilterProviders compoundFilterProviders() const;
    QStringList filterNames() const;
    // Whether the loading ran on the main thread (diagnostics and tests).
    bool loadedOnMainThread() const { return mLoadedOnMainThread; }

    // Both always answer true; the stored load error goes into error when there is one.
    bool loadImagePlugins(KPError* error);
    bool loadCompoundPlugins(KPError* error);
    // Loads the units of the list that are not registered yet.
    void loadFilters(const QStringList& names, const QString& folder, const QStringList& registered);

    QVariant valueForKey(const QString& key) const override;

private:
    KUFilterFactory();
    void initSingleton();
    void loadImagePluginsNow();
    void loadCompoundPluginsNow();
    // Runs the step on the main thread while its event loop runs, else on this thread.
    void runLoadingStep(void (KUFilterFactory::*step)());

    std::recursive_mutex mPluginLoadLock;
    mutable std::mutex mStateMutex;
    KPError mPluginLoadError;
    QStringList mSingleFilterNames;
    KUCompoundFilterProviders mCompoundFilterProviders;
    QStringList mFilterNames;
    std::atomic<bool> mLoadedOnMainThread{false};
};
