/*
 * Writes log items as comma-separated rows into a numbered file of the log folder. The first item
 * opens the file: the next free run number is chosen, the file is created and its heading row
 * written, and later items go to the same descriptor. The metadata keys are copied when the file
 * is opened, so rows keep the columns of the heading even if more keys are registered later.
 * Commas are dropped and line feeds escaped in the column texts.
 */
#include "logging/KUASLCSVAppender.h"

#include "platform/core/KPBundle.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPFolders.h"
#include "platform/core/KPFormat.h"
#include "platform/core/KPLog.h"
#include "platform/core/KPValue.h"
#include "logging/KULogger.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

KP_REGISTER_CLASS(KUASLCSVAppender, KUAbstractLogAppender);

namespace {

QByteArray withoutCommas(QByteArray text)
{
    text.replace(',', "");
    return text;
}

const QByteArray& hostName()
{
    static const QByteArray name = [] {
        // The buffer starts zeroed and its last byte is withheld from the call, so the text is
        // terminated even when a long name is cut off.
        char buffer[256] = {};
        gethostname(buffer, sizeof buffer - 1);
        return withoutCommas(QByteArray(buffer));
    }();
    return name;
}

const QByteArray& senderAndPid()
{
    static const QByteArray sender =
        withoutCommas(KPBundle::executableName().toUtf8()) + '[' + QByteArray::number(qint64(getpid())) + ']';
    return sender;
}

bool writeAll(int fd, const QByteArray& data)
{
    const char* p = data.constData();
    qsizetype left = data.size();
    // A write may take only part of the data: if 60 of 100 bytes go out, the loop continues with
    // the other 40. An interrupted call is repeated, while other errors end the attempt.
    while (left > 0) {
        const ssize_t written = ::write(fd, p, size_t(left));
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += written;
        left -= written;
    }
    return true;
}

QString errnoText()
{
    // Reads errno, so it must be called before another system call can change the value.
    return QString::fromLocal8Bit(strerror(errno));
}

} // namespace

KUASLCSVAppender::KUASLCSVAppender() : KUASLCSVAppender(0) {}

KUASLCSVAppender::KUASLCSVAppender(qint32 listeningLogLevel, const QString& applicationName,
                                   const QStringList& onlyForTags, const QStringList& onlyForModules)
    : KUAbstractLogAppender(listeningLogLevel, applicationName, onlyForTags, onlyForModules),
      mLogDirectoryPath(KPFolders::logsDirectory() + QStringLiteral("/Korvane/"))
{
}

KUASLCSVAppender::~KUASLCSVAppender()
{
    closeConnection();
}

void KUASLCSVAppender::closeConnection()
{
    // -1 stands for no open file. Setting it makes a second close harmless and lets the next item
    // open a new file.
    if (mFile >= 0) ::close(mFile);
    mFile = -1;
}

QString KUASLCSVAppender::escapedColumn(const QString& text)
{
    QString out = text;
    // The line feed becomes a backslash and the letter n, which keeps an item on one row. Commas
    // are removed rather than quoted.
    out.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    out.remove(QLatin1Char(','));
    return out;
}

QByteArray KUASLCSVAppender::aslHeader(qint64 millisecondsSinceEpoch, qint32 logLevel)
{
    // The format object keeps cached text between calls, so each thread has its own instead of
    // sharing it.
    thread_local KPCachedTimeFormat format("%b %e %H:%M:%S");
    // Levels other than 0 and 1, negative ones included, are labelled as debug.
    const char* level = logLevel == 0 ? "<Error>: " : logLevel == 1 ? "<Notice>: " : "<Debug>: ";
    QByteArray out = format.text(std::time_t(millisecondsSinceEpoch / 1000));
    out += ' ' + hostName() + ' ' + senderAndPid() + ' ' + level;
    return out;
}

QByteArray KUASLCSVAppender::csvEntryForLogItem(const KULogItem& item) const
{
    QString row;
    row.reserve(256);
    // The row begins with a comma because addLogItem puts the aslHeader text in front of it as the
    // first column.
    row += QLatin1Char(',');
    row += escapedColumn(item.message());
    row += QLatin1Char(',');
    row += escapedColumn(item.tags().join(QLatin1Char(':')));
    row += QLatin1Char(',');
    row += QLatin1String(kpLogTimestamp(item.timeMilliseconds()));
    const QVariantMap metaData = item.metaData();
    for (const QString& key : mFileKeys) {
        // The comma is added even when the item lacks the key, so later values stay in their
        // columns: with keys a and b and only b set, the row ends in ",,value".
        row += QLatin1Char(',');
        const auto found = metaData.constFind(key);
        if (found != metaData.constEnd()) row += escapedColumn(kpDescription(*found));
    }
    row += QLatin1Char('\n');
    return row.toUtf8();
}

void KUASLCSVAppender::addLogItem(const KULogItemRef& item)
{
    // The file is created only when none is open. If that fails the item is dropped, and the next
    // item tries again.
    if (!item || (mFile < 0 && !createNewLogFile())) return;
    // Write errors are not the caller's concern: the logging call never fails.
    writeAll(mFile, aslHeader(item->timeMilliseconds(), item->logLevel()) + csvEntryForLogItem(*item));
}

qint64 KUASLCSVAppender::nextRunNumber(const QStringList& entryNames, const QString& appName)
{
    // Starting at -1 makes the first number 0. For the program "Tool", the names "Tool-3.kvnLog"
    // and "tool - 7.kvnLog" give 8.
    qint64 largest = -1;
    for (const QString& name : entryNames) {
        qsizetype i = 0;
        const auto skipSpace = [&] {
            while (i < name.size() && name[i].isSpace())
                ++i;
        };
        skipSpace();
        if (name.mid(i, appName.size()).compare(appName, Qt::CaseInsensitive) != 0) continue;
        i += appName.size();
        skipSpace();
        // The dash must follow the name directly or after spaces, so "Toolbox-9" does not count
        // for "Tool".
        if (i >= name.size() || name[i] != QLatin1Char('-')) continue;
        ++i;
        skipSpace();
        bool negative = false;
        // A sign after the dash belongs to the number: "Tool--5" reads as -5 and does not raise
        // the largest.
        if (i < name.size() && (name[i] == QLatin1Char('-') || name[i] == QLatin1Char('+')))
            negative = name[i++] == QLatin1Char('-');
        const qsizetype digitsStart = i;
        quint64 magnitude = 0;
        bool tooLarge = false;
        for (; i < name.size() && name[i] >= QLatin1Char('0') && name[i] <= QLatin1Char('9'); ++i) {
            magnitude = magnitude * 10 + quint64(name[i].unicode() - '0');
            // Once set, the flag stays set, so further digits that make the magnitude wrap round
            // cannot turn it into an acceptable number. Keeping below LLONG_MAX also means that
            // adding 1 at the end cannot overflow.
            tooLarge = tooLarge || magnitude >= quint64(LLONG_MAX);
        }
        // A number at the top of the range has no successor; such a name cannot collide with
        // the next file's.
        if (i == digitsStart || tooLarge) continue;
        const qint64 number = negative ? -qint64(magnitude) : qint64(magnitude);
        if (number > largest) largest = number;
    }
    return largest + 1;
}

QString KUASLCSVAppender::nextLogFilePath()
{
    QString folderPath = mLogDirectoryPath;
    // With a trailing slash, stat fails on a regular file, and a file standing in the folder's
    // place would go unnoticed below. A lone "/" is kept.
    while (folderPath.size() > 1 && folderPath.endsWith(QLatin1Char('/')))
        folderPath.chop(1);
    const QByteArray folder = QFile::encodeName(folderPath);
    struct stat st;
    if (stat(folder.constData(), &st) == 0 && !S_ISDIR(st.st_mode)) {
        if (::unlink(folder.constData()) != 0) {
            kpLogFormat(QStringLiteral("ERROR: %@"), errnoText());
            return {};
        }
        kpLogFormat(QStringLiteral("Removed the file %@, which stood where the log folder belongs."),
                    folderPath);
    }
    if (!KPFolders::createDirectory(folderPath)) {
        kpLogFormat(QStringLiteral("ERROR: %@"),
                    kpFormat("The folder %@ could not be created: %@", folderPath, errnoText()));
        return {};
    }
    QDir dir(mLogDirectoryPath);
    if (!dir.isReadable()) {
        kpLogFormat(QStringLiteral("ERROR: %@"),
                    kpFormat("The folder %@ could not be listed.", mLogDirectoryPath));
        return {};
    }
    // Hidden and system entries are listed too, so their run numbers count as taken.
    const QStringList entries =
        dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    return dir.filePath(kpFormat("%@-%qi.kvnLog", appName(), nextRunNumber(entries, appName())));
}

bool KUASLCSVAppender::createNewLogFile()
{
    // Closing first means that a failed creation leaves no file open, rather than the old one.
    closeConnection();
    // A file of the chosen name that appeared meanwhile (another run of the same program) is
    // left alone: the next run number is taken instead.
    for (int attempt = 0; attempt < 16; ++attempt) {
        // The folder is listed again on each attempt, so a file that caused a collision now raises
        // the number.
        const QString path = nextLogFilePath();
        if (path.isEmpty()) return false;
        // O_EXCL joins the check for an existing file with its creation, so two runs cannot both
        // create the same name. O_APPEND puts each write at the end of the file, and O_CLOEXEC
        // keeps the descriptor out of programs started with exec.
        const int fd = ::open(QFile::encodeName(path).constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0644);
        if (fd < 0) {
            // Only a taken name is worth another attempt; other errors are logged and end the
            // creation.
            if (errno == EEXIST) continue;
            kpLogFormat(QStringLiteral("ERROR: %@"),
                        kpFormat("The log file %@ could not be created: %@", path, errnoText()));
            return false;
        }
        mFileKeys = KULogger::sharedLogger().customMetaDataKeys();
        // The four fixed names match the order in which addLogItem and csvEntryForLogItem write
        // their values, so a change to one needs the same change in the other.
        QByteArray header = "aslHeader,message,tags,time";
        for (const QString& key : std::as_const(mFileKeys))
            header += ',' + escapedColumn(key).toUtf8();
        header += '\n';
        writeAll(fd, header);
        ::fdatasync(fd);
        mFile = fd;
        mLogFilePath = path;
        return true;
    }
    // Reached after 16 taken names in a row.
    return false;
}
