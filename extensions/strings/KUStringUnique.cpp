/*
 * Derives a free name from those already in use, and finds what several strings or paths have in
 * common at their start. Naming reduces the wanted name to a base if asked, then scans the rivals
 * for the highest number behind that base. The prefix and folder searches start from the first
 * entry and narrow the result with the others.
 */
#include "extensions/strings/KUStringUnique.h"

#include "platform/core/KPCharacterSet.h"
#include "platform/core/KPFormat.h"
#include "platform/core/KPPathString.h"
#include "platform/core/KPScanner.h"
#include "platform/core/KPStringCompare.h"

#include <limits>

namespace KUStringUnique {

namespace {

// Takes out the last run of digits, even with text behind it, and one space at the end: "Grade 12"
// gives "Grade", "Clip 12b" gives "Clip b". Without digits the string is returned unchanged.
QString baseWithoutNumber(const QString& string)
{
    const KPCharacterSet digits = KPCharacterSet::decimalDigitCharacterSet();
    qsizetype end = string.size();
    while (end > 0 && !digits.characterIsMember(string.at(end - 1)))
        --end;
    if (end == 0)
        return string;
    qsizetype start = end;
    while (start > 0 && digits.characterIsMember(string.at(start - 1)))
        --start;
    QString base = string.left(start) + string.mid(end);
    if (base.endsWith(u' '))
        base.chop(1);
    return base;
}

} // namespace

QString uniqueStringWithRivals(const QString& string, const QStringList& rivals, bool removingExistingNumbers)
{
    const QString base = removingExistingNumbers ? baseWithoutNumber(string) : string;
    bool found = false;
    qint64 highest = 0;
    for (const QString& rival : rivals) {
        KPScanner scanner(rival);
        if (!scanner.scanString(base))
            continue;
        const qsizetype after = scanner.scanLocation();
        // The base must be followed by a space or the end, so "Clipboard" is no rival of "Clip".
        if (after < rival.size() && rival.at(after) != u' ')
            continue;
        found = true;
        // A rival without a number counts as 0, so a lone "Clip" leads to "Clip 1".
        qint64 number = 0;
        if (scanner.scanLongLong(&number) && number > highest)
            highest = number;
    }
    // The full name is returned, not the base, so an unused name keeps its number.
    if (!found)
        return string;
    // The highest possible number has no successor; it is reused rather than wrapped round.
    const qint64 next = highest == std::numeric_limits<qint64>::max() ? highest : highest + 1;
    return kpFormat(QStringLiteral("%@ %qi"), base, next);
}

QString uniqueStringWithRivals(const QString& string, const QStringList& rivals)
{
    return uniqueStringWithRivals(string, rivals, false);
}

std::optional<QString> commonPrefixOfStrings(const QStringList& strings, unsigned options)
{
    if (strings.isEmpty())
        return std::nullopt;
    QString prefix = strings.first();
    for (qsizetype k = 1; k < strings.size(); ++k) {
        const QString& s = strings.at(k);
        prefix = s.left(kpCommonPrefixLength(s, prefix, options));
    }
    return prefix;
}

std::optional<QString> commonAncestorDirectoryFromPaths(const QStringList& paths)
{
    if (paths.isEmpty())
        return std::nullopt;
    if (paths.size() == 1) {
        const QString& path = paths.first();
        // A trailing slash marks the single path as a folder; otherwise its parent is the answer:
        // /a/b gives /a.
        return path.endsWith(u'/') ? path : kpStringByDeletingLastPathComponent(path);
    }
    QStringList common = kpPathComponents(paths.first());
    for (const QString& path : paths) {
        const QStringList components = kpPathComponents(path);
        qsizetype equal = 0;
        // Whole components are compared, so /a/bc and /a/bd share /a and not /a/b.
        while (equal < common.size() && equal < components.size() && common.at(equal) == components.at(equal))
            ++equal;
        common = common.mid(0, equal);
        if (common.isEmpty())
            return std::nullopt;
    }
    return kpPathWithComponents(common);
}

} // namespace KUStringUnique
