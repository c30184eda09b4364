/*
 * Holds the texts and the backups list for a failed database load, and ends the process on
 * quitting unless a hook is set.
 */
#include "datastore/KDDatabaseLoadFailedWindowController.h"

#include "datastore/KDBackupsTableViewController.h"
#include "platform/core/KPClassRegistry.h"

#include <QCoreApplication>
#include <cstdlib>

KP_REGISTER_ABSTRACT_CLASS(KDDatabaseLoadFailedWindowController, KPObject);

namespace {
std::function<void()>& kdLoadFailedQuitHook()
{
    static std::function<void()> hook;
    return hook;
}
} // namespace

KDDatabaseLoadFailedWindowController::KDDatabaseLoadFailedWindowController(const QString& errorTitle,
                                                                           const QString& errorMessage,
                                                                           KDModelManager* modelManager)
    : mModelManager(modelManager), mErrorTitle(errorTitle), mErrorMessage(errorMessage),
      mBackupsViewController(std::make_unique<KDBackupsTableViewController>(modelManager))
{
}

// Defined here because the header only declares the backups controller, and unique_ptr needs the
// complete type to delete it.
KDDatabaseLoadFailedWindowController::~KDDatabaseLoadFailedWindowController() = default;

void KDDatabaseLoadFailedWindowController::setQuitHook(std::function<void()> hook)
{
    kdLoadFailedQuitHook() = std::move(hook);
}

void KDDatabaseLoadFailedWindowController::quitApplication()
{
    if (const auto& hook = kdLoadFailedQuitHook()) {
        // A hook that returns lets the caller run on, unlike the exit below.
        hook();
        return;
    }
    // The modal window runs inside the store's set-up: the process ends here.
    std::exit(0);
}
