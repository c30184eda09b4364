/*
 * Builds the library's folder paths and makes the folders on disk. The paths all start from
 * applicationSupportFolder, which asks for the library name on each call, so a provider must be
 * set before createBasicApplicationsPaths or the folders land under the default name. The provider
 * and the error presenter are process-wide, guarded by one mutex and called only after it is
 * released. A folder that cannot be made goes to fail, which logs, presents the error and asks the
 * application to quit.
 */
#include "utilities/files/KUPathUtility.h"

#include "platform/core/KPFolders.h"
#include "platform/core/KPFormat.h"
#include "platform/core/KPPathString.h"
#include "extensions/files/KUApplicationExtensions.h"
#include "extensions/files/KUFileManagerBasics.h"
#include "extensions/files/KUFileOperations.h"
#include "logging/KULogger.h"
#include "utilities/KUUtilitiesErrors.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <mutex>

namespace {

// An empty function means that none has been set; both are read and written only under the mutex.
struct Hooks
{
    std::mutex mutex;
    std::function<QString()> libraryName;
    std::function<void(const KPError&)> presenter;
};

Hooks& hooks()
{
    // Allocated once and not deleted, so the hooks stay usable while other static objects are
    // destroyed at exit.
    static Hooks* h = new Hooks;
    return *h;
}

QString inLibrary(const QString& component)
{
    return kpStringByAppendingPathComponent(KUPathUtility::applicationSupportFolder(), component);
}

// Returns to its caller in every case, so code after a call to it still runs.
void fail(const QString& message, const KPError& error)
{
    QVariantMap meta = kuCallerMetaData(__PRETTY_FUNCTION__, "createDirectoryAtPath", nullptr);
    meta.insert(QStringLiteral("class"), QStringLiteral("KUPathUtility"));
    KULogger::logMessage(message, 0, QStringLiteral("error"), KUUtilitiesLogModule, meta);
    if (!KUApplicationExtensions::hasSharedApplication())
        return;
    std::function<void(const KPError&)> presenter;
    {
        // Copied out under the lock and called without it: a presenter that sets a hook itself
        // would otherwise deadlock, as the mutex is not recursive.
        std::lock_guard<std::mutex> lock(hooks().mutex);
        presenter = hooks().presenter;
    }
    if (presenter)
        presenter(error);
    // Queued, so quit runs from the event loop; a direct call before the loop has started would
    // have no effect.
    QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
}

} // namespace

void KUPathUtility::setLibraryNameProvider(std::function<QString()> provider)
{
    std::lock_guard<std::mutex> lock(hooks().mutex);
    hooks().libraryName = std::move(provider);
}

QString KUPathUtility::libraryNameFromCurrentApplication()
{
    std::function<QString()> provider;
    {
        std::lock_guard<std::mutex> lock(hooks().mutex);
        provider = hooks().libraryName;
    }
    return provider ? provider() : QStringLiteral("KorvaneApplication");
}

QString KUPathUtility::applicationSupportFolder()
{
    QString base = KPFolders::applicationSupportDirectory();
    if (base.isEmpty())
        base = KPFolders::temporaryDirectory();
    return kpStringByAppendingPathComponent(kpStringByAppendingPathComponent(base, QStringLiteral("Korvane")),
                                            libraryNameFromCurrentApplication());
}

QString KUPathUtility::libraryDataBasePath()
{
    // The name occurs twice: a library named Lib gives Korvane/Lib/Lib.kxdb below the base folder.
    return inLibrary(kpFormat("%@.kxdb", libraryNameFromCurrentApplication()));
}

QString KUPathUtility::databaseBackupFolder()
{
    return inLibrary(QStringLiteral("Backup"));
}

QString KUPathUtility::cachesFolder()
{
    return applicationSupportFolder();
}

QString KUPathUtility::logosFolder()
{
    return inLibrary(QStringLiteral("Logos"));
}

QString KUPathUtility::thumbnailsFolder()
{
    return inLibrary(QStringLiteral("Thumbnails"));
}

QString KUPathUtility::volumeIconCachesFolder()
{
    return inLibrary(QStringLiteral("VolumeIcons"));
}

QString KUPathUtility::cacheImagePathWithVolumeUUID(const QString& uuid)
{
    return kpStringByAppendingPathExtension(kpStringByAppendingPathComponent(volumeIconCachesFolder(), uuid),
                                            QStringLiteral("jpg"));
}

void KUPathUtility::createDirectoryAtPath(const QString& path)
{
    // An existing folder is kept with its contents; whatever else is at the path is deleted to
    // make room.
    if (KUFileManagerBasics::fileOrSymbolicLinkExistsAtPath(path)) {
        if (KUFileManagerBasics::directoryExistsAtPath(path))
            return;
        KPError error;
        if (!KUFileOperations::removeItem(path, &error))
            fail(kpFormat("Could not remove item at path %@", path), error);
    }
    KPError error;
    if (!KUFileOperations::createDirectory(path, true, &error))
        fail(kpFormat("Could create directory at path %@", path), error);
}

void KUPathUtility::createBasicApplicationsPaths()
{
    createDirectoryAtPath(applicationSupportFolder());
    // The same path as the line before, so this call normally finds the folder and returns at
    // once.
    createDirectoryAtPath(cachesFolder());
    createDirectoryAtPath(thumbnailsFolder());
    createDirectoryAtPath(logosFolder());
}

void KUPathUtility::setErrorPresenter(std::function<void(const KPError&)> presenter)
{
    std::lock_guard<std::mutex> lock(hooks().mutex);
    hooks().presenter = std::move(presenter);
}
