#pragma once

#include "wildcards/KXWildcard.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>
#include <memory>

// The process-wide catalogue of wildcard categories and wildcards. The application fills it
// once, on the main thread, before the first naming pattern is parsed; afterwards it is only
// read, from any thread.
class KXWildcardRegistry : public KPObject
{
    KP_OBJECT(KXWildcardRegistry)
public:
    static KXWildcardRegistry& sharedProvider();

    // Appends the category, then adds its wildcards in list order (a later key replaces an
    // earlier one in the map; the category keeps its own list).
    void registerWildcardCategory(const KXWildcardCategoryRef& category);
    // Stores the wildcard under its key (the name keeps its historical spelling).
    void addWilcard(const KXWildcardRef& wildcard);

    QList<KXWildcardCategoryRef> allWildcardCategories() const { return mWildcardCategories; }
    // Every wildcard of the map, once each, in no defined order.
    QList<KXWildcardRef> allWildcards() const { return mWildcards.values(); }
    QHash<QString, KXWildcardRef> wildcards() const { return mWildcards; }
    void setWildcards(const QHash<QString, KXWildcardRef>& wildcards) { mWildcards = wildcards; }
    QList<KXWildcardCategoryRef> wildcardCategories() const { return mWildcardCategories; }
    void setWildcardCategories(const QList<KXWildcardCategoryRef>& categories) { mWildcardCategories = categories; }

    // The wildcard's key path on the item as text: null when the path cannot be evaluated, the
    // value is null or the empty string; a string unchanged, a number or a date as its
    // description.
    QString resolveWildcard(const KXWildcardRef& wildcard, const QVariant& item) const;
    // Every registered key between two "$" (the signs included) replaced by its value with
    // each "/" as ":"; an unregistered key is kept with its opening "$", whose closing "$"
    // opens the next key; a key without closing "$" is dropped with its opening one.
    QString stringByReplacingWildcardsInString(const QString& string, const QVariant& object) const;

    KXWildcardRegistry(const KXWildcardRegistry&) = delete;
    KXWildcardRegistry& operator=(const KXWildcardRegistry&) = delete;

private:
    KXWildcardRegistry() = default;
    QHash<QString, KXWildcardRef> mWildcards;
    QList<KXWildcardCategoryRef> mWildcardCategories;
};

// A key path's value on an item by key-value coding; invalid when the path cannot be evaluated
// (a key the object lacks raises, which is caught here).
QVariant kxWildcardValueForKeyPath(const QVariant& item, const QString& keyPath);
// The standard text form of a value: null for a null value, a string unchanged, a boolean as
// "1" or "0", a number in decimal, a date as "yyyy-MM-dd HH:mm:ss +0000", an object as its
// description.
QString kxWildcardTextOfValue(const QVariant& value);
