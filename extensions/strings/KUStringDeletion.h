#pragma once

#include "platform/core/KPCharacterSet.h"

#include <QString>
#include <optional>

// NSString(NSString_KUDeletion) and NSMutableString(KUDeletion). A null QString stands for a
// missing affix; affix misuse raises the invalid-argument exception with the reason texts
// "Prefix must not be nil", "%@ is not a prefix" and their suffix forms.
namespace KUStringDeletion {

// An empty prefix or suffix returns the string unchanged.
QString stringByDeletingPrefix(const QString& string, const QString& prefix);
QString stringByDeletingSuffix(const QString& string, const QString& suffix);

// Runs of characters at the ends, tested per UTF-16 code unit.
QString suffixOfCharactersNotMemberOfSet(const QString& string, const KPCharacterSet& set);
QString suffixOfCharactersMemberOfSet(const QString& string, const KPCharacterSet& set);
QString prefixOfCharactersMemberOfSet(const QString& string, const KPCharacterSet& set);
// With the Unicode decimal digits.
QString decimalDigitSuffix(const QString& string);
QString nonDecimalDigitSuffix(const QString& string);

// Every member of the set replaced by the replacement, or dropped when there is none.
QString stringByReplacingCharactersMemberOfSet(const QString& string, const KPCharacterSet& set,
                                               const std::optional<QString>& replacement);
QString stringByDeletingCharactersMemberOfSet(const QString& string, const KPCharacterSet& set);

// In place. Unlike the copying forms, an empty prefix or suffix counts as not matching.
void clear(QString& string);
void deletePrefix(QString& string, const QString& prefix);
void deleteSuffix(QString& string, const QString& suffix);
// Replaces every occurrence (exact comparison) and returns the number of replacements.
quint64 replaceOccurrencesOfString(QString& string, const QString& target, const QString& replacement);

} // namespace KUStringDeletion
