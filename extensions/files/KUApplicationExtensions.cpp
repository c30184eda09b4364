/*
 * Describes the running process from its main bundle and from /proc, starts it again through a
 * helper tool, and finds other processes of the same user. The name and version functions ask
 * hasSharedApplication() first, while bundleIdentifier() reads the bundle either way. Relaunching
 * is a handover: the helper is spawned with this process's id, and then a quit is queued.
 */
#include "extensions/files/KUApplicationExtensions.h"

#include "platform/core/KPBundle.h"
#include "platform/core/KPFormat.h"
#include "platform/core/KPPathString.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

extern char** environ;

namespace KUApplicationExtensions {

bool hasSharedApplication()
{
    // Testing by class name also accepts subclasses such as QApplication, without including a GUI
    // header here.
    QCoreApplication* app = QCoreApplication::instance();
    return app && app->inherits("QGuiApplication");
}

namespace {

std::optional<QString> infoString(const QString& key)
{
    // A missing entry and an empty one both count as absent, so callers can fall back with a
    // single test.
    const QVariant value = KPBundle::mainBundle().objectForInfoDictionaryKey(key);
    if (!value.isValid() || value.toString().isEmpty())
        return std::nullopt;
    return value.toString();
}

QString processName()
{
    // The kernel ends this name with a newline, hence the trimming, and limits it to 15 bytes.
    QFile comm(QStringLiteral("/proc/self/comm"));
    if (comm.open(QIODevice::ReadOnly))
        return QString::fromUtf8(comm.readAll()).trimmed();
    return KPBundle::executableName();
}

} // namespace

QString name()
{
    if (hasSharedApplication())
        if (const auto executable = infoString(QStringLiteral("CFBundleExecutable")))
            return *executable;
    return processName();
}

std::optional<QString> version()
{
    return hasSharedApplication() ? infoString(QStringLiteral("CFBundleVersion")) : std::nullopt;
}

std::optional<QString> shortVersion()
{
    return hasSharedApplication() ? infoString(QStringLiteral("CFBundleShortVersionString")) : std::nullopt;
}

std::optional<QString> bundleIdentifier()
{
    if (const auto identifier = infoString(QStringLiteral("CFBundleIdentifier")))
        return identifier;
    const QString own = KPBundle::mainBundle().bundleIdentifier();
    return own.isEmpty() ? std::nullopt : std::optional<QString>(own);
}

QString relaunchToolPath()
{
    // A non-empty setting wins without a look at the disk; relaunchApplication() tests the path
    // before using it.
    const QByteArray configured = qgetenv("KORVANE_RELAUNCH_TOOL");
    if (!configured.isEmpty())
        return QFile::decodeName(configured);
    const QString folder = KPBundle::executableFolder();
    // With the program in /opt/app/bin this tries /opt/app/bin/libexec first and falls back to
    // /opt/app/libexec. The fallback is returned without an existence test.
    const QString beside = QDir(folder).filePath(QStringLiteral("libexec/korvane/korvane-relaunch"));
    if (QFileInfo::exists(beside))
        return beside;
    return QDir(folder).filePath(QStringLiteral("../libexec/korvane/korvane-relaunch"));
}

bool relaunchApplication()
{
    const QString tool = relaunchToolPath();
    // The canonical path is empty when the link's target no longer exists, and then there is
    // nothing to start again.
    const QString program = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    if (program.isEmpty() || ::access(QFile::encodeName(tool).constData(), X_OK) != 0)
        return false;
    // These arrays own the bytes that argv points to, so they must live until posix_spawn has
    // returned.
    QByteArray toolPath = QFile::encodeName(tool);
    QByteArray programPath = QFile::encodeName(program);
    QByteArray pid = kpFormat("%d", int(::getpid())).toUtf8();
    char* argv[] = {toolPath.data(), programPath.data(), pid.data(), nullptr};
    pid_t child = 0;
    // posix_spawn returns the error number itself, so any non-zero value means that no tool was
    // started.
    if (::posix_spawn(&child, toolPath.constData(), nullptr, nullptr, argv, environ) != 0)
        return false;
    // Queued, so the quit runs from the event loop after the caller has received its result.
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, &QCoreApplication::quit, Qt::QueuedConnection);
    return true;
}

QList<KURunningApplication> runningApplicationsWithPath(const QString& path)
{
    const QString wanted = kpStringByStandardizingPath(path);
    QList<KURunningApplication> result;
    const uid_t uid = ::getuid();
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool ok = false;
        // Process folders have numeric names; others, such as "self", fail the conversion and are
        // passed over.
        const int pid = entry.toInt(&ok);
        if (!ok)
            continue;
        const QString folder = QStringLiteral("/proc/") + entry;
        struct stat st;
        // A process may end between the listing and this call, so a failing stat skips the entry.
        if (::stat(QFile::encodeName(folder).constData(), &st) != 0 || st.st_uid != uid)
            continue;
        const QString executable = QFileInfo(folder + QStringLiteral("/exe")).canonicalFilePath();
        // The link cannot be resolved for kernel threads, which have no executable.
        if (executable.isEmpty() || kpStringByStandardizingPath(executable) != wanted)
            continue;
        result.append(KURunningApplication{pid_t(pid), executable});
    }
    return result;
}

} // namespace KUApplicationExtensions

std::function<QStringList()>& KUApplicationExtensions::runningApplicationBundleIdentifiersFunction()
{
    // One shared object handed out by reference: assigning to it changes what later calls of
    // runningApplicationBundleIdentifiers() return.
    static std::function<QStringList()> running = [] { return QStringList(); };
    return running;
}

QStringList KUApplicationExtensions::runningApplicationBundleIdentifiers()
{
    const std::function<QStringList()>& running = runningApplicationBundleIdentifiersFunction();
    // Calling an empty std::function would throw, so an unset one gives an empty list.
    return running ? running() : QStringList();
}
