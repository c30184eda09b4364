/*
 * Turns requests for filtered class names into one registry query of prefixes, suffix and
 * superclass, where an empty part is passed for a condition that is not wanted. The subclass lists
 * check their class name before querying. Names found this way can go to allClassesFromClassNames
 * to get the class records.
 */
#include "extensions/foundation/KUClasses.h"

namespace {

QStringList query(const QStringList& prefixes, const QString& suffix, const QString& className)
{
    return KPClassRegistry::shared().classNames(KPClassRegistry::ClassQuery{prefixes, suffix, className});
}

} // namespace

namespace KUClasses {

QStringList allClassNames()
{
    return KPClassRegistry::shared().allClassNames();
}

QStringList allClassNamesWithSuffix(const QString& suffix)
{
    return query({}, suffix, QString());
}

QStringList allClassNamesSubclassOfClass(const QString& className)
{
    // An empty name has to stop here: in the query it is what the lists without a superclass pass,
    // so the subclass condition would be lost.
    if (className.isEmpty()) return {};
    return query({}, QString(), className);
}

QStringList allClassNamesWithSuffixSubclassOfClass(const QString& suffix, const QString& className)
{
    if (className.isEmpty()) return {};
    return query({}, suffix, className);
}

QStringList allClassNamesWithSuffixPrefixSubclassOfClass(const QString& suffix, const QString& prefix,
                                                         const QString& className)
{
    if (className.isEmpty()) return {};
    return query({prefix}, suffix, className);
}

QStringList allClassNamesWithPrefix(const QString& prefix)
{
    return query({prefix}, QString(), QString());
}

QStringList allClassNamesWithAnyPrefixSubclassOfClass(const QStringList& prefixes, const QString& className)
{
    // An empty prefix list is likewise what the queries without a prefix condition pass, so it
    // must not reach the query.
    if (prefixes.isEmpty() || className.isEmpty()) return {};
    return query(prefixes, QString(), className);
}

QStringList allClassNamesWithPrefixSubclassOfClass(const QString& prefix, const QString& className)
{
    if (className.isEmpty()) return {};
    return query({prefix}, QString(), className);
}

QList<KPClassRegistry::ClassInfo> allClassesFromClassNames(const QStringList& names)
{
    QList<KPClassRegistry::ClassInfo> classes;
    for (const QString& name : names)
        if (auto info = KPClassRegistry::shared().classNamed(name)) classes.append(*info);
    return classes;
}

} // namespace KUClasses
