#include "datastore/KDUserInterfaceDelegate.h"

#include "datastore/KDDataStoreErrors.h"
#include "platform/core/KPBundle.h"
#include "platform/core/KPFormat.h"
#include "logging/KULogger.h"

#include <QCoreApplication>
#include <mutex>

namespace {
std::mutex gDelegateMutex;
std::shared_ptr<KDUserInterfaceDelegate> gDelegate;
} // namespace

QString kdApplicationName()
{
    const QString name = KPBundle::mainBundle().name();
    return name.isEmpty() ? QCoreApplication::applicationName() : name;
}

int KDUserInterfaceDelegate::runDatabaseLoadFailedWindow(const QString& title, const QString& message, KDModelManager*)
{
    KU_LOG_ERROR(KDLogModule, kpFormat("%@: %@", title, message));
    return ModalRunEndedOtherwise;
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

std::shared_ptr<KDUserInterfaceDelegate> KDUserInterfaceDelegate::shared()
{
    std::lock_guard guard(gDelegateMutex);
    if (!gDelegate)
        gDelegate = std::make_shared<KDUserInterfaceDelegate>();
    return gDelegate;
}

void KDUserInterfaceDelegate::setShared(std::shared_ptr<KDUserInterfaceDelegate> delegate)
{
    std::lock_guard guard(gDelegateMutex);
    gDelegate = std::move(delegate);
}
