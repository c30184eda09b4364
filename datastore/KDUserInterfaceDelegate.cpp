/*
 * Stands in for a user interface by writing to the log what would otherwise be shown. The alert
 * and panel methods log and return, so callers go on without waiting for an answer. One
 * process-wide delegate is kept behind a mutex: shared() creates this default on first use, and
 * setShared() puts another in its place.
 */
#include "datastore/KDUserInterfaceDelegate.h"

#include "datastore/KDDataStoreErrors.h"
#include "platform/core/KPBundle.h"
#include "platform/core/KPFormat.h"
#include "logging/KULogger.h"

#include <QCoreApplication>
#include <mutex>

namespace {
// Guards gDelegate, so that two threads calling shared() at once do not create two defaults.
std::mutex gDelegateMutex;
std::shared_ptr<KDUserInterfaceDelegate> gDelegate;
} // namespace

// Prefers the main bundle's name and uses Qt's application name when that is empty.
QString kdApplicationName()
{
    const QString name = KPBundle::mainBundle().name();
    return name.isEmpty() ? QCoreApplication::applicationName() : name;
}

// Nobody can make a choice here, so the answer is a fixed refusal and the model manager is not
// used.
int KDUserInterfaceDelegate::runDatabaseLoadFailedWindow(const QString& title, const QString& message, KDModelManager*)
{
    KU_LOG_ERROR(KDLogModule, kpFormat("%@: %@", title, message));
    return LibraryRefusedWithoutWindow;
}

void KDUserInterfaceDelegate::runSaveFailureAlert(const QString& messageText, const QString& informativeText,
                                                  const QString&)
{
    KU_LOG_ERROR(KDLogModule, kpFormat("%@: %@", messageText, informativeText));
}

void KDUserInterfaceDelegate::runLibraryUnavailableAlert(const QString& title, const QString& message)
{
    KU_LOG_ERROR(KDLogModule, kpFormat("%@: %@", title, message));
}

void KDUserInterfaceDelegate::presentError(const KPError& error)
{
    KU_LOG_ERROR(KDLogModule, kpFormat("%@", error.description()));
}

void KDUserInterfaceDelegate::showMigrationPanel(KDMigrationPanelController*)
{
    KU_LOG_INFO(KDLogModule, QStringLiteral("Migration panel shown"));
}

void KDUserInterfaceDelegate::migrationPanelDidSelectPage(KDMigrationPanelController*, int page)
{
    // The order matches the page numbers: 1 logs "success", while -1 or 3 logs "unknown" instead
    // of reading outside the array.
    static const char* const pages[] = {"progress", "success", "failure"};
    KU_LOG_INFO(KDLogModule, kpFormat("Migration panel shows its %@ page", QString::fromLatin1(page >= 0 && page < 3 ? pages[page] : "unknown")));
}

void KDUserInterfaceDelegate::hideMigrationPanel(KDMigrationPanelController*)
{
    KU_LOG_INFO(KDLogModule, QStringLiteral("Migration panel hidden"));
}

// Calls the migration directly on the calling thread and passes its result on.
bool KDUserInterfaceDelegate::runMigration(KDMigrationPanelController*, const std::function<bool()>& migrate)
{
    return migrate();
}

std::shared_ptr<KDUserInterfaceDelegate> KDUserInterfaceDelegate::shared()
{
    std::lock_guard guard(gDelegateMutex);
    if (!gDelegate)
        gDelegate = std::make_shared<KDUserInterfaceDelegate>();
    return gDelegate;
}

// Passing null drops the present delegate, and the next shared() creates a default one. Callers
// that still hold the old pointer keep that object alive.
void KDUserInterfaceDelegate::setShared(std::shared_ptr<KDUserInterfaceDelegate> delegate)
{
    std::lock_guard guard(gDelegateMutex);
    gDelegate = std::move(delegate);
}
