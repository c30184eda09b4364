#pragma once

#include "platform/core/KPObject.h"

#include <QString>
#include <functional>
#include <memory>

class KDBackupsTableViewController;
class KDModelManager;

// The model of the window shown when the library database cannot be loaded (its widgets come
// with the user-interface kit): title, message and the backups list to restore from. Every way
// out ends the process: a restore or a new library restarts the application, quitting ends it.
class KDDatabaseLoadFailedWindowController : public KPObject
{
    KP_OBJECT(KDDatabaseLoadFailedWindowController)
public:
    KDDatabaseLoadFailedWindowController(const QString& errorTitle, const QString& errorMessage, KDModelManager* modelManager);
    ~KDDatabaseLoadFailedWindowController() override;

    KDModelManager* modelManager() const { return mModelManager; }
    const QString& errorTitle() const { return mErrorTitle; }
    const QString& errorMessage() const { return mErrorMessage; }
    KDBackupsTableViewController* backupsViewController() const { return mBackupsViewController.get(); }
    void quitApplication();
    // Ends the process by default; tests record it.
    static void setQuitHook(std::function<void()> hook);

private:
    KDModelManager* mModelManager = nullptr;
    QString mErrorTitle;
    QString mErrorMessage;
    std::unique_ptr<KDBackupsTableViewController> mBackupsViewController;
};
