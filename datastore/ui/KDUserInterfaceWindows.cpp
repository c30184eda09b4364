/*
 * Carries the store's requests to the user onto the main thread and answers them with windows and
 * alerts. Modal alerts and panel changes pass through one helper that waits, so a worker goes on
 * only after they are done, while presentError posts its alert from a worker and returns. Showing,
 * paging and hiding a panel share one hash from controller to window, changed only on the main
 * thread. A migration behind a shown panel moves to a worker, and the waiting main thread turns an
 * event loop so that the worker's hand-offs can still run.
 */
#include "datastore/ui/KDUserInterfaceWindows.h"

#include "datastore/KDBackupManager.h"
#include "datastore/KDMigrationPanelController.h"
#include "datastore/ui/KDDatabaseLoadFailedWindow.h"
#include "datastore/ui/KDMigrationProgressPanel.h"
#include "platform/core/KPMainThread.h"
#include "platform/ui/KPPresenter.h"
#include "utilities/files/KUPathUtility.h"

#include <QApplication>
#include <QEventLoop>
#include <QWidget>
#include <atomic>
#include <thread>

namespace {

// Work for the main thread, at once when already there.
void kdOnMainThread(std::function<void()> work)
{
    // Both branches finish the work before returning, which is why callers may capture their
    // locals by reference.
    if (KPMainThread::isMainThread())
        work();
    else
        KPMainThread::performAndWait(std::move(work));
}

} // namespace

KDUserInterfaceWindows::KDUserInterfaceWindows() = default;

KDUserInterfaceWindows::~KDUserInterfaceWindows() = default;

int KDUserInterfaceWindows::runDatabaseLoadFailedWindow(const QString& title, const QString& message, KDModelManager* manager)
{
    // Stays as it is for each response but Quit, and when the base delegate answers it is replaced
    // by that answer.
    int result = ModalRunEndedOtherwise;
    kdOnMainThread([&] {
        KDDatabaseLoadFailedWindow window(title, message, manager);
        if (!window.window()) {
            result = KDUserInterfaceDelegate::runDatabaseLoadFailedWindow(title, message, manager);
            return;
        }
        // A quit that returned (a test's hook) keeps the library closed, as the ended process would.
        if (window.runModal() == KDDatabaseLoadFailedWindow::QuitResponse)
            result = LibraryRefusedWithoutWindow;
    });
    return result;
}

void KDUserInterfaceWindows::runSaveFailureAlert(const QString& messageText, const QString& informativeText,
                                                 const QString& buttonTitle)
{
    // On the main thread, inside the flush poll when a worker failed to save: the alert's loop
    // neither saves nor touches the store.
    KDUserInterfaceDelegate::runSaveFailureAlert(messageText, informativeText, buttonTitle);
    KPAlert alert;
    alert.messageText = messageText;
    alert.informativeText = informativeText;
    alert.buttons = {buttonTitle};
    kdOnMainThread([&] { KPPresenter::shared().runModalAlert(alert); });
}

void KDUserInterfaceWindows::runLibraryUnavailableAlert(const QString& title, const QString& message)
{
    KDUserInterfaceDelegate::runLibraryUnavailableAlert(title, message);
    presentAlert(title, message, QStringLiteral("OK"));
}

void KDUserInterfaceWindows::presentError(const KPError& error)
{
    KDUserInterfaceDelegate::presentError(error);
    KPAlert alert;
    alert.messageText = error.localizedDescription();
    alert.informativeText = error.localizedFailureReason();
    // Unlike the modal alerts this does not wait: the alert is captured by value because this
    // function may have returned before the posted work runs.
    if (KPMainThread::isMainThread())
        KPPresenter::shared().presentAlert(alert, nullptr, {});
    else
        KPMainThread::perform([alert] { KPPresenter::shared().presentAlert(alert, nullptr, {}); });
}

void KDUserInterfaceWindows::runErrorAlert(const KPError& error)
{
    KPAlert alert;
    alert.messageText = error.localizedDescription();
    alert.informativeText = error.localizedFailureReason();
    kdOnMainThread([&] { KPPresenter::shared().runModalAlert(alert); });
}

void KDUserInterfaceWindows::presentAlert(const QString& title, const QString& message, const QString& button)
{
    KPAlert alert;
    alert.messageText = title;
    alert.informativeText = message;
    alert.buttons = {button};
    kdOnMainThread([&] { KPPresenter::shared().runModalAlert(alert); });
}

void KDUserInterfaceWindows::showMigrationPanel(KDMigrationPanelController* panel)
{
    KDUserInterfaceDelegate::showMigrationPanel(panel);
    kdOnMainThread([&] {
        // The lookup inserts an empty entry for a new controller, so a second show reuses the
        // window made by the first.
        auto& window = mPanels[panel];
        if (!window)
            window = std::make_shared<KDMigrationProgressPanel>(panel);
        window->selectPage(panel->selectedPage());
        window->showPanel();
    });
}

void KDUserInterfaceWindows::migrationPanelDidSelectPage(KDMigrationPanelController* panel, int page)
{
    KDUserInterfaceDelegate::migrationPanelDidSelectPage(panel, page);
    kdOnMainThread([&] {
        // A plain lookup that inserts nothing: a page change for a controller without a window is
        // ignored here.
        if (const auto window = mPanels.value(panel))
            window->selectPage(page);
    });
}

void KDUserInterfaceWindows::hideMigrationPanel(KDMigrationPanelController* panel)
{
    KDUserInterfaceDelegate::hideMigrationPanel(panel);
    kdOnMainThread([&] {
        // Taken out of the hash before closing, so a lookup during the close finds nothing; the
        // local share keeps the window alive until closePanel returns.
        if (const auto window = mPanels.take(panel))
            window->closePanel();
    });
}

KDMigrationProgressPanel* KDUserInterfaceWindows::migrationPanelWindow(KDMigrationPanelController* panel) const
{
    // The hash keeps ownership, so the pointer is good only until the panel is hidden.
    return mPanels.value(panel).get();
}

bool KDUserInterfaceWindows::runMigration(KDMigrationPanelController* panel, const std::function<bool()>& migrate)
{
    // Without a shown panel, off the main thread or without a QApplication there is no loop to
    // turn, and the migration runs directly on the caller's thread.
    if (!panel || !panel->isShown() || !KPMainThread::isMainThread() ||
        !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return migrate();
    // The panel stays drawn and main-thread hand-offs (merges, alerts) are served while the
    // migration runs; no user input reaches the other windows meanwhile.
    KDBackupManager::holdBackups();
    struct Run
    {
        QEventLoop loop;
        std::atomic<bool> done{false};
        bool result = false;
    };
    // Shared with the hand-off that ends the loop, which may come after the loop has ended.
    auto run = std::make_shared<Run>();
    // The migration is captured by reference, which holds because the worker is joined before this
    // function returns.
    std::thread worker([run, &migrate] {
        run->result = migrate();
        run->done = true;
        KPMainThread::perform([run] { run->loop.quit(); });
    });
    // The flag is set before the quit is posted: if the worker ends before exec, the loop is
    // skipped, and if exec returns early for another reason, it is entered again.
    while (!run->done)
        run->loop.exec(QEventLoop::ExcludeUserInputEvents);
    worker.join();
    const bool result = run->result;
    // Only after the join, so no backup can start while the worker is still in the migration.
    KDBackupManager::releaseBackups();
    return result;
}

void kdInstallUserInterface()
{
    KDUserInterfaceDelegate::setShared(std::make_shared<KDUserInterfaceWindows>());
    // Goes through the static alert, so the path utility holds no reference to the delegate.
    KUPathUtility::setErrorPresenter([](const KPError& error) { KDUserInterfaceWindows::runErrorAlert(error); });
}
