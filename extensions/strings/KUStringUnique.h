#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// NSString(KUUnique): names for new items among their siblings, common prefixes and folders.
namespace KUStringUnique {

// The name itself when no rival uses it (rivals compared without regard to case and leading
// white space), else the base, a space and one above the highest number in use ("Clip 5").
// With removal, the name's own number is taken off first (Grade 12 gives the base Grade).
QString uniqueStringWithRivals(const QString& string, const QStringList& rivals, bool removingExistingNumbers);
QString uniqueStringWithRivals(const QString& string, const QStringList& rivals);

// The common prefix under the comparison option bits, spelled as in the later strings;
// std::nullopt for an empty list.
std::optional<QString> commonPrefixOfStrings(const QStringList& strings, unsigned options);

// The deepest folder the paths share; std::nullopt when none (or no paths).
std::optional<QString> commonAncestorDirectoryFromPaths(const QStringList& paths);

} // namespace KUStringUnique
