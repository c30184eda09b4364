/*
 * Cuts, measures and replaces parts of strings, in copying and in-place forms. The affix functions
 * all go through checkAffix before they cut, so the lengths they use are known to fit. The run
 * functions share a backward scan for suffixes, and the digit variants only supply a character
 * set. Deleting characters is replacing them with no replacement.
 */
#include "extensions/strings/KUStringDeletion.h"

#include "platform/core/KPException.h"
#include "platform/core/KPFormat.h"

namespace KUStringDeletion {

namespace {

void checkAffix(const QString& string, const QString& affix, bool prefix, bool emptyMatches)
{
    // Null has to be tested first, because isEmpty() is also true for a null string and would let
    // it pass as an empty affix.
    if (affix.isNull())
        KPException::raise(KPInvalidArgumentException,
                           prefix ? QStringLiteral("Prefix must not be nil") : QStringLiteral("Suffix must not be nil"));
    if (affix.isEmpty() && emptyMatches)
        return;
    // Qt reports that every string starts and ends with the empty string, so emptiness is excluded
    // explicitly for the in-place callers.
    const bool matches = !affix.isEmpty() && (prefix ? string.startsWith(affix) : string.endsWith(affix));
    if (!matches)
        KPException::raise(KPInvalidArgumentException,
                           kpFormat(prefix ? QStringLiteral("%@ is not a prefix") : QStringLiteral("%@ is not a suffix"), affix));
}

} // namespace

QString stringByDeletingPrefix(const QString& string, const QString& prefix)
{
    checkAffix(string, prefix, true, true);
    return string.mid(prefix.size());
}

QString stringByDeletingSuffix(const QString& string, const QString& suffix)
{
    checkAffix(string, suffix, false, true);
    return string.left(string.size() - suffix.size());
}

namespace {

// Walks back from the end while membership equals the flag. For "take12" with the digits and true,
// i goes from 6 to 4 and the result is "12"; with false it stops at once and the result is empty.
// If all characters qualify, i reaches 0 and the whole string is returned.
QString suffixWhile(const QString& string, const KPCharacterSet& set, bool member)
{
    qsizetype i = string.size();
    while (i > 0 && set.characterIsMember(string.at(i - 1)) == member)
        --i;
    return string.mid(i);
}

} // namespace

QString suffixOfCharactersNotMemberOfSet(const QString& string, const KPCharacterSet& set)
{
    return suffixWhile(string, set, false);
}

QString suffixOfCharactersMemberOfSet(const QString& string, const KPCharacterSet& set)
{
    return suffixWhile(string, set, true);
}

QString prefixOfCharactersMemberOfSet(const QString& string, const KPCharacterSet& set)
{
    qsizetype i = 0;
    while (i < string.size() && set.characterIsMember(string.at(i)))
        ++i;
    return string.left(i);
}

QString decimalDigitSuffix(const QString& string)
{
    return suffixOfCharactersMemberOfSet(string, KPCharacterSet::decimalDigitCharacterSet());
}

QString nonDecimalDigitSuffix(const QString& string)
{
    return suffixOfCharactersNotMemberOfSet(string, KPCharacterSet::decimalDigitCharacterSet());
}

QString stringByReplacingCharactersMemberOfSet(const QString& string, const KPCharacterSet& set,
                                               const std::optional<QString>& replacement)
{
    QString result;
    result.reserve(string.size());
    // Each member is replaced on its own, so a run of three gives three replacements. Inserted
    // text is not tested against the set again.
    for (QChar c : string) {
        if (!set.characterIsMember(c))
            result.append(c);
        else if (replacement)
            result.append(*replacement);
    }
    return result;
}

QString stringByDeletingCharactersMemberOfSet(const QString& string, const KPCharacterSet& set)
{
    return stringByReplacingCharactersMemberOfSet(string, set, std::nullopt);
}

void clear(QString& string)
{
    string = QStringLiteral("");
}

void deletePrefix(QString& string, const QString& prefix)
{
    checkAffix(string, prefix, true, false);
    string.remove(0, prefix.size());
}

void deleteSuffix(QString& string, const QString& suffix)
{
    checkAffix(string, suffix, false, false);
    string.chop(suffix.size());
}

quint64 replaceOccurrencesOfString(QString& string, const QString& target, const QString& replacement)
{
    // An empty target would match at the same place forever, as from would not advance.
    if (target.isEmpty())
        return 0;
    QString result;
    quint64 count = 0;
    qsizetype from = 0;
    // The search runs over the unchanged original and resumes behind each match, so replacements
    // are never searched and matches do not overlap: "aaa" with "aa" replaced by "b" gives "ba"
    // and a count of 1.
    for (qsizetype at = string.indexOf(target); at >= 0; at = string.indexOf(target, from)) {
        result.append(QStringView(string).mid(from, at - from)).append(replacement);
        from = at + target.size();
        ++count;
    }
    if (count) {
        result.append(QStringView(string).mid(from));
        string = result;
    }
    return count;
}

} // namespace KUStringDeletion
