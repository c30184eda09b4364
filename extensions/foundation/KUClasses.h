#pragma once

#include "platform/core/KPClassRegistry.h"

#include <QList>
#include <QStringList>

// NSObject(KUClasses): class names from the class registry, in its order. The filtered lists
// leave out names beginning with "_"; the subclass lists leave out the class itself.
// Prefix and suffix tests are case-sensitive.
namespace KUClasses {

QStringList allClassNames();
QStringList allClassNamesWithSuffix(const QString& suffix);
QStringList allClassNamesSubclassOfClass(const QString& className);
QStringList allClassNamesWithSuffixSubclassOfClass(const QString& suffix, const QString& className);
QStringList allClassNamesWithSuffixPrefixSubclassOfClass(const QString& suffix, const QString& prefix,
                                                         const QString& className);
QStringList allClassNamesWithPrefix(const QString& prefix);
// Empty for an empty list of prefixes.
QStringList allClassNamesWithAnyPrefixSubclassOfClass(const QStringList& prefixes, const QString& className);
QStringList allClassNamesWithPrefixSubclassOfClass(const QString& prefix, const QString& className);

// The classes of those names in the same order, leaving out names of no class.
QList<KPClassRegistry::ClassInfo> allClassesFromClassNames(const QStringList& names);

} // namespace KUClasses
