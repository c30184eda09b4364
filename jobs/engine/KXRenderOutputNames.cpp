#include "jobs/engine/KXRenderOutputNames.h"

#include "platform/core/KPFormat.h"

#include <QDir>
#include <limits>

namespace {
const QLatin1String kRenderOutputMovieSuffix(".mov");

// Letter case is not significant, unit by unit, as the scanner compares.
QString renderOutputFolded(QStringView text)
{
    QString folded(text.size(), Qt::Uninitialized);
    for (qsizetype k = 0; k < text.size(); ++k)
        folded[k] = text.at(k).toCaseFolded();
    return folded;
}

qsizetype renderOutputLeadingSpace(QStringView text)
{
    qsizetype k = 0;
    while (k < text.size() && text.at(k).isSpace())
        ++k;
    return k;
}

// The scanner's reading of a number after white space: sign and digits, saturating; none
// without digits.
std::optional<qint64> renderOutputNumber(QStringView text)
{
    qsizetype k = renderOutputLeadingSpace(text);
    bool negative = false;
    if (k < text.size() && (text.at(k) == u'-' || text.at(k) == u'+'))
        negative = text.at(k++) == u'-';
    if (k >= text.size() || !text.at(k).isDigit() || text.at(k).unicode() > 127)
        return std::nullopt;
    qint64 value = 0;
    for (; k < text.size() && text.at(k).unicode() >= '0' && text.at(k).unicode() <= '9'; ++k) {
        const int digit = text.at(k).unicode() - '0';
        if (value > (std::numeric_limits<qint64>::max() - digit) / 10)
            value = std::numeric_limits<qint64>::max();
        else
            value = value * 10 + digit;
    }
    return negative ? -value : value;
}
} // namespace

KXRenderOutputNames::FolderNames& KXRenderOutputNames::namesOfFolder(const QString& folder)
{
    auto it = mFolders.find(folder);
    if (it != mFolders.end())
        return it.value();
    FolderNames names;
    // A folder that cannot be listed is taken as empty.
    const QStringList entries =
        QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QString& entry : entries)
        if (entry.endsWith(kRenderOutputMovieSuffix, Qt::CaseSensitive))
            addTaken(names, entry.chopped(kRenderOutputMovieSuffix.size()));
    return mFolders.insert(folder, names).value();
}

void KXRenderOutputNames::addTaken(FolderNames& names, const QString& name)
{
    addTakenFolded(names, renderOutputFolded(QStringView(name).mid(renderOutputLeadingSpace(name))), -1);
}

// The whole name is a rival of itself (number 0), and of every prefix it continues with a
// space, with the number that follows. The prefixes end before the space at "until" (all of
// them for -1).
void KXRenderOutputNames::addTakenFolded(FolderNames& names, const QString& folded, qsizetype until)
{
    names[folded];
    for (qsizetype p = folded.indexOf(u' '); p > 0 && (until < 0 || p < until); p = folded.indexOf(u' ', p + 1)) {
        Rival& rival = names[folded.left(p)];
        if (const std::optional<qint64> number = renderOutputNumber(QStringView(folded).mid(p)))
            rival.highest = std::max(rival.highest, *number);
    }
}

void KXRenderOutputNames::addTakenName(const QString& folder, const QString& name)
{
    addTaken(namesOfFolder(folder), name);
}

QString KXRenderOutputNames::takeUniqueName(const QString& folder, const QString& name)
{
    FolderNames& names = namesOfFolder(folder);
    const QString folded = renderOutputFolded(name);
    const auto it = names.find(folded);
    if (it == names.end()) {
        addTaken(names, name);
        return name;
    }
    // The highest possible number has no successor; it is reused rather than wrapped round.
    const qint64 highest = it->highest;
    const qint64 next = highest == std::numeric_limits<qint64>::max() ? highest : highest + 1;
    it->highest = next;
    const QString number = QString::number(next);
    // The new name continues the name with a space and its number: that prefix is counted
    // above; the prefixes inside the name and the whole new name are taken here. (A name with
    // leading white space never matches: taken names are kept without it.)
    const QString foldedUnique = folded + QLatin1Char(' ') + number;
    addTakenFolded(names, foldedUnique, folded.size());
    return name + QLatin1Char(' ') + number;
}
