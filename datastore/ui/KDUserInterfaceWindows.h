#pragma once

#include "datastore/KDUserInterfaceDelegate.h"

#include <QHash>
#include <memory>

class KDMigrationProgressPanel;

// The store's user-interface delegate with windows: the database-load-failed window and the
// save-failure and library-unavailable alerts run modally through the presenter, errors are
// presented asynchronously, and the migration panel is a window of its own. A migration that
// shows the panel runs on a worker thread while the main thread turns a local event loop that
// takes no user input; automatic backups and mirror passes wait until it ends. Main thread.
class KDUserInterfaceWindows : public KDUserInterfaceDelegate
{
public:
    KDUserInterfaceWindows();
    ~KDUserInterfaceWindows() override;

    int runDatabaseLoadFailedWindow(const QString& title, const QString& message, KDModelManager* manager) override;
    void runSaveFailureAlert(const QString& messageText, const QString& informativeText, const QString& buttonTitle) override;
    void runLibraryUnavailableAlert(const QString& title, const QString& message) override;
    void presentError(const KPError& error) override;
    void showMigrationPanel(KDMigrationPanelController* panel) override;
    void migrationPanelDidSelectPage(KDMigrationPanelController* panel, int page) override;
    void hideMigrationPanel(KDMigrationPanelController* panel) override;
    bool runMigration(KDMigrationPanelController* panel, const std::function<bool()>& migrate) override;

    // The window of a shown panel; null when none.
    KDMigrationProgressPanel* migrationPanelWindow(KDMigrationPanelController* panel) const;

    // An application-modal alert with one button, in the form the job engine's alert hook takes.
    static void presentAlert(const QString& title, const QString& message, const QString& button);
    // The alert of an error: its description as message, its failure reason or suggestion as
    // informative text.
    static void runErrorAlert(const KPError& error);

private:
    QHash<KDMigrationPanelController*, std::shared_ptr<KDMigrationProgressPanel>> mPanels;
};

// Makes the delegate with windows the shared one and shows the path utility's fatal folder
// errors through it (modally, before the application is asked to quit). Called by the
// application, the gallery and the tests.
void kdInstallUserInterface();
