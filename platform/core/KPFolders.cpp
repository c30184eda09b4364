/*
 * Works out the per-user folders from environment variables with fallbacks below the home
 * directory, reading the environment again on each call. The data, state, cache and preferences
 * paths are only composed, not created. The runtime fallback and the temporary folder go through
 * ensurePrivate(), which builds on createDirectory().
 */
#include "platform/core/KPFolders.h"

#include <QByteArray>
#include <QDir>
#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString envFolder(const char* name, const QString& fallbackBelowHome)
{
    const QByteArray value = qgetenv(name);
    // A relative value counts as unset: XDG_CACHE_HOME=cache still gives ~/.cache.
    if (!value.isEmpty() && value.startsWith('/'))
        return QString::fromLocal8Bit(value);
    return KPFolders::homeDirectory() + QLatin1Char('/') + fallbackBelowHome;
}

bool ensurePrivate(const QString& path)
{
    if (!KPFolders::createDirectory(path, 0700))
        return false;
    const QByteArray p = QFile::encodeName(path);
    struct stat st;
    // lstat() does not follow a link in the last component, so a link put in the folder's place is
    // refused, as is another user's folder.
    if (lstat(p.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid())
        return false;
    // createDirectory() leaves the mode of an existing folder alone, so one found as 0755 is
    // narrowed here.
    if ((st.st_mode & 077) != 0)
        chmod(p.constData(), 0700);
    return true;
}

} // namespace

namespace KPFolders {

QString homeDirectory()
{
    const QByteArray home = qgetenv("HOME");
    if (!home.isEmpty())
        return QString::fromLocal8Bit(home);
    if (const passwd* pw = getpwuid(getuid()))
        return QString::fromLocal8Bit(pw->pw_dir);
    return QStringLiteral("/");
}

QString applicationSupportDirectory()
{
    return envFolder("XDG_DATA_HOME", QStringLiteral(".local/share"));
}

QString logsDirectory()
{
    return envFolder("XDG_STATE_HOME", QStringLiteral(".local/state"));
}

QString cachesDirectory()
{
    return envFolder("XDG_CACHE_HOME", QStringLiteral(".cache"));
}

QString preferencesDirectory()
{
    return envFolder("XDG_CONFIG_HOME", QStringLiteral(".config")) + QStringLiteral("/Korvane");
}

QString diagnosticReportsDirectory()
{
    return logsDirectory() + QStringLiteral("/Korvane/DiagnosticReports");
}

QString runtimeDirectory()
{
    const QByteArray value = qgetenv("XDG_RUNTIME_DIR");
    if (!value.isEmpty() && value.startsWith('/'))
        return QString::fromLocal8Bit(value);
    const QString fallback = cachesDirectory() + QStringLiteral("/Korvane/run");
    ensurePrivate(fallback);
    return fallback;
}

QString temporaryDirectory()
{
    const QString path = cachesDirectory() + QStringLiteral("/Korvane/tmp");
    ensurePrivate(path);
    return path;
}

QString makeTemporaryFolder(const QString& prefix)
{
    // mkdtemp() writes the chosen name over the six X's, so the pattern is a writable buffer and
    // is decoded only after the call.
    QByteArray pattern = QFile::encodeName(temporaryDirectory() + QLatin1Char('/') + prefix + QStringLiteral("XXXXXX"));
    if (!mkdtemp(pattern.data()))
        return QString();
    return QFile::decodeName(pattern);
}

bool createDirectory(const QString& path, unsigned mode)
{
    if (path.isEmpty())
        return false;
    const QByteArray p = QFile::encodeName(path);
    struct stat st;
    // stat() follows links, so a link to a folder counts as existing; mode applies only to folders
    // made below.
    if (stat(p.constData(), &st) == 0)
        return S_ISDIR(st.st_mode);
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    // Parents come first: for /a/b/c the recursion reaches /a, then makes /a/b. The root ends it,
    // since its slash is at 0.
    if (slash > 0 && !createDirectory(path.left(slash), mode))
        return false;
    if (mkdir(p.constData(), mode_t(mode)) == 0)
        return true;
    // Another process may have made the folder since the stat() above; that still counts as
    // success if it is a folder.
    return errno == EEXIST && stat(p.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace KPFolders
