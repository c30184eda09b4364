/*
 * Lists log files in folders, filters them by name prefix and extension, and keeps a record in the
 * user defaults of those already sent. A lookup runs from searchPaths() through allLogFilePaths()
 * to unsentLogFilePaths(), whose result recentLogString() sorts with isOlder() to read the last
 * path. Subclasses steer this by overriding the folders, extension, defaults key and order.
 * KUCrashReportReader stands apart: it joins its unsent files into one text and keeps their paths,
 * so combinedCrashLogString() has to run before markCrashLogsAsSent(). Both crash readers use the
 * same sent record, so a file marked through one is skipped by the other.
 */
#include "utilities/reporting/KULogReader.h"

#include "platform/core/KPFileInfo.h"
#include "platform/core/KPFolders.h"
#include "platform/core/KPFormat.h"
#include "platform/core/KPUserDefaults.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>
#include <algorithm>

namespace {

// Gives bare names without the folder, sorted by name. A folder that does not exist gives an empty
// list.
QStringList listFolder(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// Takes what follows the last dot, so "a.b.crash" gives "crash"; a name without a dot gives an
// empty string.
QString extensionOf(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot + 1);
}

// Unreadable files and text that is not UTF-8 give nothing.
std::optional<QString> readUtf8(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    QStringDecoder decoder(QStringDecoder::Utf8);
    // The conversion to QString does the decoding, since decode() is lazy; hasError() has nothing
    // to tell before it.
    const QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

QStringList sentPaths(const QString& key)
{
    return KPUserDefaults::standardUserDefaults().stringArrayForKey(key);
}

// A file whose creation date is unknown counts as new, and an invalid earliest date switches the
// limit off. The comparison is strict, so a file created exactly at the limit is left out.
bool createdAfter(const QString& path, const QDateTime& earliest)
{
    const auto created = KPFileInfo::creationDate(path);
    return !created || !earliest.isValid() || *created > earliest;
}

void addToSentRecord(const QString& key, const QStringList& paths)
{
    if (paths.isEmpty())
        return;
    // The merge starts from the value handed to the callback and keeps the first occurrence of
    // each path in order: a stored [a, b, a] with the new paths [b, c] becomes [a, b, c].
    KPUserDefaults::standardUserDefaults().updateObject(key, [&](const QVariant& current) {
        QStringList merged;
        QSet<QString> seen;
        for (const QVariant& v : current.toList()) {
            const QString p = v.toString();
            if (!seen.contains(p)) {
                seen.insert(p);
                merged.append(p);
            }
        }
        for (const QString& p : paths) {
            if (!seen.contains(p)) {
                seen.insert(p);
                merged.append(p);
            }
        }
        return QVariant(QVariant(merged).toList());
    });
}

// The run number after "<app>-" of a run log; -1 where the name has none.
qint64 runNumber(const QString& path)
{
    // Anchored at the end, so digits elsewhere in the path do not count: "App-42.kvnLog" gives 42.
    // The -1 for other names sorts them before numbered runs.
    static const QRegularExpression pattern(QStringLiteral("-(\\d+)\\.kvnLog$"));
    const auto match = pattern.match(path);
    return match.hasMatch() ? match.captured(1).toLongLong() : -1;
}

// Cuts out the date and six-digit time that follow an underscore in the file name; folder names
// are not searched. The fields have a fixed width and run from year down to time, so comparing the
// stamps as text orders them by time.
QString crashTimeStamp(const QString& path)
{
    static const QRegularExpression pattern(QStringLiteral("_(\\d{4}-\\d\\d-\\d\\d-\\d{6})"));
    const auto match = pattern.match(QFileInfo(path).fileName());
    return match.hasMatch() ? match.captured(1) : QString();
}

} // namespace

KULogReader::KULogReader(const QString& applicationName, const QDateTime& earliestReportDate)
    : mApplicationName(applicationName), mEarliestReportDate(earliestReportDate)
{
}

QStringList KULogReader::searchPaths() const
{
    return {KPFolders::logsDirectory()};
}

QString KULogReader::applicationName() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mApplicationName;
}

void KULogReader::setApplicationName(const QString& name)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mApplicationName = name;
}

QDateTime KULogReader::earliestReportDate() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mEarliestReportDate;
}

void KULogReader::setEarliestReportDate(const QDateTime& date)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mEarliestReportDate = date;
}

// An empty prefix or extension lets every name through. Both comparisons are case-sensitive, and
// the order is folder by folder, then by name.
QStringList KULogReader::allLogFilePaths() const
{
    const QString prefix = filePathPrefix();
    const QString extension = filePathExtension();
    QStringList out;
    for (const QString& folder : searchPaths()) {
        for (const QString& name : listFolder(folder)) {
            if (!prefix.isEmpty() && !name.startsWith(prefix))
                continue;
            if (!extension.isEmpty() && extensionOf(name) != extension)
                continue;
            out.append(folder + QLatin1Char('/') + name);
        }
    }
    return out;
}

QStringList KULogReader::unsentLogFilePaths() const
{
    const QStringList all = allLogFilePaths();
    const QString key = userDefaultsKey();
    // Without a key there is no sent record, and the date limit is not applied either: every
    // matching file is returned.
    if (key.isEmpty())
        return all;
    const QStringList sentList = sentPaths(key);
    const QSet<QString> sent(sentList.begin(), sentList.end());
    const QDateTime earliest = earliestReportDate();
    QStringList out;
    for (const QString& path : all)
        if (!sent.contains(path) && createdAfter(path, earliest))
            out.append(path);
    return out;
}

// Nothing means that no record exists yet or that the reader keeps none; an empty list means that
// a record exists but holds no paths.
std::optional<QStringList> KULogReader::sentLogFilePaths() const
{
    const QString key = userDefaultsKey();
    if (key.isEmpty() || !KPUserDefaults::standardUserDefaults().objectForKey(key).isValid())
        return std::nullopt;
    return sentPaths(key);
}

// The unsent list is worked out anew here, so the record takes in the matching files present at
// this call. Readers without a key do nothing.
void KULogReader::markUnsentLogsAsSent() const
{
    const QString key = userDefaultsKey();
    if (!key.isEmpty())
        addToSentRecord(key, unsentLogFilePaths());
}

std::optional<QString> KULogReader::recentLogString() const
{
    QStringList paths = unsentLogFilePaths();
    if (paths.isEmpty())
        return std::nullopt;
    // isOlder() is virtual, so each kind of reader decides what the newest file is; it has to be a
    // strict ordering for the sort to work.
    std::stable_sort(paths.begin(), paths.end(), [this](const QString& a, const QString& b) { return isOlder(a, b); });
    // Only the newest file is tried. If it cannot be read as UTF-8 the result is nothing, with no
    // step back to an older one.
    return readUtf8(paths.last());
}

QStringList KURunLogReader::searchPaths() const
{
    QStringList out;
    for (const QString& folder : KULogReader::searchPaths())
        out.append(folder + QStringLiteral("/Korvane"));
    return out;
}

// Compares the run numbers as numbers: run 9 is older than run 10, although "-10" comes before
// "-9" as text. Equal numbers fall back to the path, which keeps the order definite.
bool KURunLogReader::isOlder(const QString& a, const QString& b) const
{
    const qint64 ra = runNumber(a), rb = runNumber(b);
    return ra != rb ? ra < rb : a < b;
}

KUSystemLogReader::KUSystemLogReader(const QDateTime& earliestReportDate)
    : KULogReader(QStringLiteral("system"), earliestReportDate)
{
}

// The name is dropped; this form takes the same leading arguments as the other readers.
KUSystemLogReader::KUSystemLogReader(const QString&, const QDateTime& earliestReportDate)
    : KUSystemLogReader(earliestReportDate)
{
}

KUCrashLogReader::KUCrashLogReader(const QString& applicationName, const QDateTime& earliestReportDate,
                                   bool stripBinaryImagesDescription)
    : KULogReader(applicationName, earliestReportDate), mStrip(stripBinaryImagesDescription)
{
}

QStringList KUCrashLogReader::searchPaths() const
{
    return {KPFolders::diagnosticReportsDirectory()};
}

// Names without a time stamp give an empty string and so count as older than stamped ones; equal
// stamps are ordered by path.
bool KUCrashLogReader::isOlder(const QString& a, const QString& b) const
{
    const QString ta = crashTimeStamp(a), tb = crashTimeStamp(b);
    return ta != tb ? ta < tb : a < b;
}

std::optional<QString> KUCrashLogReader::recentLogString() const
{
    const auto text = KULogReader::recentLogString();
    return mStrip ? stripBinaryImages(text) : text;
}

// Cuts each section from its heading through the next blank line. In "A\nBinary Images:\nx\n\nB"
// the heading starts at 2 and the blank line at 18, so 18 characters go and "A\nB" remains.
std::optional<QString> KUCrashLogReader::stripBinaryImages(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    QString copy = *text;
    for (;;) {
        qsizetype start = copy.indexOf(QLatin1String("Binary Images Description:"), 0, Qt::CaseInsensitive);
        // The longer heading does not contain this one, because "Description" stands before its
        // colon, so both need their own search. Each pass removes the heading it found, which is
        // what ends the loop.
        if (start < 0)
            start = copy.indexOf(QLatin1String("Binary Images:"), 0, Qt::CaseInsensitive);
        if (start < 0)
            return copy;
        const qsizetype end = copy.indexOf(QLatin1String("\n\n"), start);
        // Without a blank line after it, the section runs to the end of the text.
        copy.remove(start, end < 0 ? copy.size() - start : end + 2 - start);
    }
}

KUCrashReportReader::KUCrashReportReader(const QString& applicationName, const QDateTime& earliestReportDate,
                                         bool stripBinaryImagesDescription)
    : mApplicationName(applicationName), mEarliestReportDate(earliestReportDate), mStrip(stripBinaryImagesDescription)
{
}

// Takes only names that start with the application name and end in "crash" or "hang", then drops
// sent files and those not newer than the date limit. An empty application name would match every
// prefix; combinedCrashLogString() returns before that.
QStringList KUCrashReportReader::unsentCrashLogFilePathsInDirectory(const QString& folder) const
{
    const QString app = applicationName();
    const QStringList sentList = sentPaths(kKUSentCrashLogFilePaths);
    const QSet<QString> sent(sentList.begin(), sentList.end());
    const QDateTime earliest = earliestReportDate();
    QStringList out;
    for (const QString& name : listFolder(folder)) {
        const QString extension = extensionOf(name);
        if (!name.startsWith(app) || (extension != QLatin1String("crash") && extension != QLatin1String("hang")))
            continue;
        const QString path = folder + QLatin1Char('/') + name;
        if (!sent.contains(path) && createdAfter(path, earliest))
            out.append(path);
    }
    return out;
}

std::optional<QString> KUCrashReportReader::combinedCrashLogString()
{
    const QString app = applicationName();
    if (app.isEmpty())
        return std::nullopt;
    const QStringList collected = unsentCrashLogFilePathsInDirectory(KPFolders::diagnosticReportsDirectory());
    if (collected.isEmpty())
        return std::nullopt;
    QString text = kpFormat("<crash_logs app_name:\"%@\">", app) + QLatin1Char('\n');
    QStringList sorted = collected;
    // Descending path order: within one folder and the same name prefix, later time stamps come
    // first.
    std::sort(sorted.begin(), sorted.end(), std::greater<QString>());
    for (const QString& path : sorted) {
        const auto contents = readUtf8(path);
        if (contents)
            text += QStringLiteral("<crashLog>\n") + *contents + QStringLiteral("</crashLog>\n");
    }
    text += QStringLiteral("</crash_logs>\n\n\n");
    std::optional<QString> out = text;
    if (stripBinaryImagesDescription())
        out = stripBinaryImages(out);
    // Locked only now, because the accessors called above take the same mutex, which is not
    // recursive; holding it from the start would deadlock.
    std::lock_guard<std::mutex> lock(mMutex);
    // Keeps the paths behind this text, so that markCrashLogsAsSent() records these and not
    // reports that appear later.
    mCrashLogFilePaths = collected;
    return out;
}

void KUCrashReportReader::markCrashLogsAsSent() const
{
    addToSentRecord(kKUSentCrashLogFilePaths, crashLogFilePaths());
}

QStringList KUCrashReportReader::crashLogFilePaths() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mCrashLogFilePaths;
}

QString KUCrashReportReader::applicationName() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mApplicationName;
}

QDateTime KUCrashReportReader::earliestReportDate() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mEarliestReportDate;
}

bool KUCrashReportReader::stripBinaryImagesDescription() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mStrip;
}
