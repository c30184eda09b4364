#pragma once

#include "platform/core/KPError.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <functional>
#include <memory>

class KPFilter;

// Filters by name: the built-ins and those that image units register. Thread-safe.
class KPFilterRegistry
{
public:
    using Factory = std::function<std::shared_ptr<KPFilter>()>;
    static KPFilterRegistry& shared();

    // Registers a filter (and its class, under the filter's name, for the unarchiver). An
    // existing name keeps its first registration.
    void registerFilter(const QString& name, Factory factory, const QStringList& categories = {});
    // A new filter with its defaults set, or null for an unknown name.
    std::shared_ptr<KPFilter> filterWithName(const QString& name) const;
    // The names of the filters in any of the categories; all names (sorted) for none.
    QStringList filterNamesInCategories(const QStringList& categories) const;

    // Class operations of a filter by name (say "maxCodeValueForASA:"), which image units
    // register beside their filters. An existing pair keeps its first registration.
    using ClassOperation = std::function<QVariant(const QVariantList& arguments)>;
    void registerClassOperation(const QString& filterName, const QString& operationName, ClassOperation operation);
    // The operation's answer, or an invalid value for an unknown filter or operation.
    QVariant classOperation(const QString& filterName, const QString& operationName, const QVariantList& arguments = {}) const;

private:
    KPFilterRegistry();
    struct Impl;
    std::unique_ptr<Impl> d;
};

// The C registration function that an image unit exports.
extern "C" {
using KPImageUnitRegisterFunction = void (*)(KPFilterRegistry* registry);
}
inline constexpr const char* kKPImageUnitRegisterSymbol = "korvaneRegisterImageUnit";

// An image unit: a folder "<Name>.plugin" holding "<Name>.so" and its resources. Loading opens
// the module and calls its registration function once; modules stay loaded.
class KPPlugIn
{
public:
    static bool loadPlugIn(const QString& bundlePath, KPError* error = nullptr);
};
