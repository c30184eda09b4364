#pragma once

#include "platform/core/KPError.h"

#include <QString>
#include <functional>
#include <memory>

class KDMigrationPanelController;
class KDModelManager;

// The application's name in the store's texts.
QString kdApplicationName();

// The store's windows: the database-load-failed window, the library-unavailable alert, the
// save-failure alert, error presentation and the migration progress panel. The application sets a delegate with windows;
// until then the headless one logs.
class KDUserInterfaceDelegate
{
public:
    // The modal run of the database-load-failed window ended otherwise than through one of its
    // ways out (restore, new library, quit), each of which ends the process.
    static constexpr int ModalRunEndedOtherwise = 0;
    // No window could ask the user (a program without windows): the library stays closed and
    // unchanged, and its set-up ends with an error that names it and what was found.
    static constexpr int LibraryRefusedWithoutWindow = 1;

    virtual ~KDUserInterfaceDelegate() = default;
    // Runs the window application-modally and returns how its run ended; the headless delegate
    // logs the title and message and answers LibraryRefusedWithoutWindow.
    virtual int runDatabaseLoadFailedWindow(const QString& title, const QString& message, KDModelManager* manager);
    // Shows the save-failure alert and returns when its one button was pressed. Always called on
    // the main thread.
    virtual void runSaveFailureAlert(const QString& messageText, const QString& informativeText,
                                     const QString& buttonTitle);
    // Tells the user that the library cannot be opened now (busy, or held by another program)
    // and returns when dismissed; no restore is offered, since nothing is wrong with the file.
    virtual void runLibraryUnavailableAlert(const QString& title, const QString& message);
    virtual void presentError(const KPError& error);
    // The migration progress panel: shown (in front, neither key nor modal, indicator spinning),
    // a page selected while shown (0 progress, 1 success, 2 failure), closed.
    virtual void showMigrationPanel(KDMigrationPanelController* panel);
    virtual void migrationPanelDidSelectPage(KDMigrationPanelController* panel, int page);
    virtual void hideMigrationPanel(KDMigrationPanelController* panel);
    // Runs a store migration and answers its result. The headless delegate runs it on the
    // calling thread; one with windows may run it on a worker while the panel is shown.
    virtual bool runMigration(KDMigrationPanelController* panel, const std::function<bool()>& migrate);

    static std::shared_ptr<KDUserInterfaceDelegate> shared();
    static void setShared(std::shared_ptr<KDUserInterfaceDelegate> delegate);
};
