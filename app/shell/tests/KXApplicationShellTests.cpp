// The program's start-up, each case in a child of this program with XDG folders of its own, the
// scripted presenter and the test clock; the quit path's questions with fakes; the delegate, its
// zoom menu and divider rules; the log appenders and the controller bases.
#include "app/exchange/KXMainExportViewController.h"
#include "app/info/KXSummaryViewController.h"
#include "app/playback/KXPlaybackViewController.h"
#include "app/playback/KXVideoVersionArrayController.h"
#include "app/shell/KXAppDelegate.h"
#include "app/shell/KXApplicationShell.h"
#include "app/shell/KXLibraryWindowController.h"
#include "app/shell/KXMainMenu.h"
#include "app/shell/KXNIBController.h"
#include "platform/core/KPNotificationCenter.h"
#include "utilities/operations/ui/KUActionDispatch.h"
#include "utilities/operations/ui/KUActionTarget.h"
#include "shared/library/KXSelectionController.h"
#include "model/KXManagedObjectContextInserts.h"
#include "app/shell/KXMainTabController.h"
#include "datastore/KDFetchUtility.h"
#include "datastore/KDManagedObjectContext.h"
#include "datastore/KDModelManager.h"
#include "jobs/common/KXJobsModelAccess.h"
#include "jobs/engine/dispatch/KXOperationManager.h"
#include "jobs/engine/tests/support/KXCopyJobSupport.h"
#include "model/KXActivityJob.h"
#include "model/KXActivityTask.h"
#include "model/KXWorkState.h"
#include "model/KXFolder.h"
#include "model/KXOffloadJob.h"
#include "model/KXVideoClip.h"
#include "model/KXVolume.h"
#include "platform/core/KPOperation.h"
#include "platform/core/KPOperationQueue.h"
#include "platform/store/KPManagedObjectModel.h"
#include "platform/store/KPStoreFileLock.h"
#include "platform/store/predicates/KPPredicate.h"
#include "shared/library/KXModelManager.h"
#include "logging/KUDefaultLogAppenderProviding.h"
#include "logging/KULogItem.h"
#include "logging/KULogger.h"
#include "logging/KUUnitTestAppender.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/core/tests/main/KPTestClock.h"
#include "platform/core/tests/main/KorvaneTestChild.h"
#include "platform/rendering/KRRenderer.h"
#include "platform/ui/KPAction.h"
#include "platform/ui/KPApplication.h"
#include "platform/ui/KPLayouts.h"
#include "platform/ui/KPPresenter.h"
#include "platform/ui/KPSplitView.h"
#include "shared/shell/KXPlaybackView.h"
#include "shared/shell/KXScreenTitles.h"
#include "utilities/files/KUPathUtility.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QEventLoop>
#include <QFile>
#include <QLockFile>
#include <QMenu>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <QAbstractButton>
#include <QApplication>
#include <QTreeView>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <future>
#include <thread>
#include <gtest/gtest.h>

namespace {

// Sends one line to the parent test, which picks lines out by their prefix with kxLines. The flush
// puts the line out at once, so what was printed before an early end of the child is not lost in
// the buffer.
void kxChildPrint(const QString& line)
{
    std::printf("%s\n", line.toLocal8Bit().constData());
    std::fflush(stdout);
}

// Arguments: "answer=<message text>=<response>" (in order), "norender", "advance=<seconds>",
// "quit". Prints "ALERT <text>" per alert, "GUARD <true|false>" after start and each advance,
// "LIBRARY <path>" and "STATUS <n>" when the start ended early.
KORVANE_TEST_CHILD(xandorackStart)
{
    // Ownership passes to KPPresenter::install() below, so the raw pointer is taken first; it is
    // what reads the recorded alerts later.
    auto presenter = std::make_unique<KPScriptedPresenter>();
    KPScriptedPresenter* script = presenter.get();
    // What the script reports as a failure becomes an UNEXPECTED line instead of ending the child,
    // and the tests that look for that prefix expect no such line.
    script->setFailureHandler([](const QString& message) { kxChildPrint(QStringLiteral("UNEXPECTED ") + message); });
    // Made before start(), so that a delay the start sets up can be run out by advance() instead
    // of by waiting.
    KPTestClock clock;
    // First pass over the arguments: answers and the rendering switch have to be in place before
    // start() runs. The advance and quit arguments are read after it.
    for (const QString& argument : arguments) {
        const QStringList parts = argument.split(QLatin1Char('='));
        // "answer=Running Jobs=1000" splits into three parts: the word, the alert's text and the
        // response. A text with an equals sign of its own would give more parts and be passed
        // over.
        if (parts.first() == QLatin1String("answer") && parts.size() == 3)
            script->answerAlert(parts[1], parts[2].toInt());
        else if (argument == QLatin1String("norender"))
            KRRenderer::setCanRenderForTesting(false);
    }
    KPPresenter::install(std::move(presenter));
    // Prints the alerts from the given index on and returns the number recorded so far, which is
    // the index to pass next time. With two alerts during the start it returns 2, and a third one
    // is then printed alone.
    const auto report = [script](int from) {
        for (int index = from; index < script->calls().size(); ++index)
            kxChildPrint(QStringLiteral("ALERT ") + script->calls()[index].text);
        return int(script->calls().size());
    };
    // Prints the failed-start flag as the defaults hold it after synchronising. It runs once after
    // start() and once for each advance, so two advances give three GUARD lines.
    const auto guard = [] {
        KPUserDefaults::standardUserDefaults().synchronize();
        kxChildPrint(QStringLiteral("GUARD ") + (KPUserDefaults::standardUserDefaults().boolForKey(KXFailedLastStartupKey)
                                                     ? QStringLiteral("true")
                                                     : QStringLiteral("false")));
    };
    // An empty result means the program is up. A value means the start ended early, and the child
    // passes it on as its own exit code after printing the alerts and the status.
    const std::optional<int> ended = KXApplicationShell::start();
    int reported = report(0);
    if (ended) {
        kxChildPrint(QStringLiteral("STATUS %1").arg(*ended));
        return *ended;
    }
    kxChildPrint(QStringLiteral("LIBRARY ") + KUPathUtility::libraryDataBasePath());
    guard();
    for (const QString& argument : arguments)
        if (argument.startsWith(QLatin1String("advance="))) {
            // mid(8) drops "advance=", which is eight characters long: "advance=2.9" moves the
            // clock by 2.9 seconds.
            clock.advance(argument.mid(8).toDouble());
            guard();
        }
    // Alerts raised while the clock moved are printed before quitting; the last report() then adds
    // those raised by terminate(). A refused quit returns 3 and skips that report.
    reported = report(reported);
    if (arguments.contains(QStringLiteral("quit")) && !KXApplicationShell::terminate(false))
        return 3;
    report(reported);
    return 0;
}

// Starts and prints, right after start() and again once the library window has painted: "HUD
// <0|1>" (the player's controls display made), "TIMELINE <0|1>" (the player's timeline made),
// "COUNTED <0|1>" (the start's sidebar usage
// stored in the defaults), "STATUS <0|1>" (the status strip's line made), "POSITION <0|1>" (the
// summary pane's position stored).
KORVANE_TEST_CHILD(xandorackFirstPaint)
{
    KPPresenter::install(std::make_unique<KPScriptedPresenter>());
    // With no answers scripted, this child expects a start that runs through. An early end is told
    // apart from a refused quit by its code, 2 against 3.
    if (KXApplicationShell::start())
        return 2;
    // Looks at five things the start leaves for later and prints one line for each. It is called
    // twice, so the parent finds two lines per prefix, the state before the first paint and the
    // state after it.
    const auto report = [] {
        const bool hud = KXPlaybackViewController::sharedController().playbackControlsHUD() != nullptr;
        KPUserDefaults::standardUserDefaults().synchronize();
        const QVariantMap usage =
            KPUserDefaults::standardUserDefaults().objectForKey(QStringLiteral("AnonymousUsageInfo")).toMap();
        // The stored key is recognised by its ending, so whatever stands in front of it does not
        // matter. A missing dictionary reads as an empty map and leaves the answer at 0.
        bool counted = false;
        for (auto it = usage.cbegin(); it != usage.cend(); ++it)
            counted = counted || it.key().endsWith(QLatin1String("startup.sidebar.left.shown"));
        kxChildPrint(QStringLiteral("HUD %1").arg(hud));
        kxChildPrint(
            QStringLiteral("TIMELINE %1").arg(KXPlaybackViewController::sharedController().timelineViewController() != nullptr));
        kxChildPrint(QStringLiteral("COUNTED %1").arg(counted));
        // The slot being there is not enough: the line counts as made once the slot has a widget
        // somewhere below it. A missing slot prints 0.
        const QWidget* slot =
            KXLibraryWindowController::sharedController().mainWindow()->findChild<QWidget*>(QStringLiteral("statusBarSlot"));
        kxChildPrint(QStringLiteral("STATUS %1").arg(slot && !slot->findChildren<QWidget*>().isEmpty()));
        kxChildPrint(
            QStringLiteral("POSITION %1")
                .arg(KPUserDefaults::standardUserDefaults().persistentDomain().contains(KXSummaryViewPositionDefaultsKey)));
    };
    // Has to come before the event loop is turned, as the loop below may paint the window and so
    // let the postponed work run.
    report();
    bool painted = false;
    // The callback writes to a local variable, which stays in place until this child returns, well
    // past the wait.
    KXApplicationShell::afterFirstPaint([&painted] { painted = true; });
    QElapsedTimer waited;
    waited.start();
    // Turns the loop until the callback has run, for 20 seconds at most. After a timeout PAINTED 0
    // is printed, so the test fails on that line rather than hanging.
    while (!painted && waited.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    kxChildPrint(QStringLiteral("PAINTED %1").arg(painted));
    report();
    return KXApplicationShell::terminate(false) ? 0 : 3;
}

// Starts as the program does and prints what the started program reaches: "LAUNCHES <n>" (posts
// of the launch notification), "CHAIN <0|1>" (application, delegate, dispatch, command targets),
// "TARGET <action> <0|1>" for a few actions from the key window, "VIEW <index>" after the
// toolbar's Prepare action, "BAR <0|1>" (the main actions bar in the window), then, after a bin
// saved from a background context: "TREE <0|1>" (the sidebar lists it).
KORVANE_TEST_CHILD(xandorackWholeProgram)
{
    KPPresenter::install(std::make_unique<KPScriptedPresenter>());
    int launches = 0;
    // The observer has to exist before start(), or a post made during the start would go
    // uncounted. It counts rather than sets a flag because the test expects exactly one post.
    KPNotificationObservation counting(KPApplicationDidFinishLaunchingNotification, nullptr,
                                       [&launches](const KPNotification&) { ++launches; });
    if (KXApplicationShell::start())
        return 2;
    // One turn of the loop lets events that the start has posted be handled before the count is
    // printed.
    QCoreApplication::processEvents();
    kxChildPrint(QStringLiteral("LAUNCHES %1").arg(launches));
    KXAppDelegate& delegate = KXAppDelegate::sharedController();
    // Null when the delegate's next responder is of another class; CHAIN is then printed as 0.
    auto* dispatch = dynamic_cast<KUActionDispatch*>(delegate.nextResponder());
    // The order of the conditions matters: dispatch is tested before it is used, and the list of
    // responders is known to hold something before front() is taken. The chain checked runs from
    // the application to the delegate, the dispatch and the dispatch's first responder.
    kxChildPrint(QStringLiteral("CHAIN %1")
                     .arg(KPApplication::shared().nextResponder() == &delegate && dispatch &&
                          !dispatch->allResponders().isEmpty() &&
                          dispatch->nextResponder() == static_cast<KPResponder*>(dispatch->allResponders().front().get())));
    KXXandorackMainWindow* window = KXLibraryWindowController::sharedController().mainWindow();
    // Activation and focus take effect through events, so the loop is turned after each request.
    // The lookups below depend on this, because they start from the window that is active.
    window->activateWindow();
    QApplication::setActiveWindow(window);
    QCoreApplication::processEvents();
    window->setFocus();
    QCoreApplication::processEvents();
    // Six actions give six TARGET lines, and the parent checks that number too. A new action here
    // needs the count there raised.
    for (const char* action :
         {"offload:", "backup:", "newMediaBinFolder:", "gotoMainPrepareView:", "showPreferencesDialog:", "toggleRightSidebar:"})
        kxChildPrint(QStringLiteral("TARGET %1 %2")
                         .arg(QLatin1String(action))
                         .arg(KPApplication::shared().targetForAction(QString::fromLatin1(action)) != nullptr));
    // Sent through the application without naming a target, so this also tests that the responder
    // chain delivers the action and does not merely name a target for it.
    KPApplication::shared().sendAction(QStringLiteral("gotoMainPrepareView:"));
    kxChildPrint(QStringLiteral("VIEW %1").arg(KXMainTabController::sharedController().mainTabViewIndex()));
    // Goes back to the browser view before the actions bar and the sidebar's widgets are looked
    // up.
    KPApplication::shared().sendAction(QStringLiteral("gotoMainBrowserView:"));
    kxChildPrint(
        QStringLiteral("BAR %1").arg(window->findChild<QWidget*>(QStringLiteral("KXMainActionsButtonBarView")) != nullptr));
    // The sidebar toggle's accessible Toggle action toggles it without a click.
    if (auto* toggle = window->findChild<QAbstractButton*>(QStringLiteral("rightSideTabCollapseButton"))) {
        // If the button is not found, no TOGGLE line is printed at all, and the parent's
        // comparison with a single "1" fails.
        KXMainTabController& tabs = KXMainTabController::sharedController();
        const bool before = tabs.isRightSidebarShown();
        toggle->toggle();
        QCoreApplication::processEvents();
        // Both sides have to follow: the tab controller's state has changed, and the button's
        // checked state agrees with it. The second toggle must then bring both back, which also
        // leaves the sidebar as it was for the steps below.
        const bool flipped = tabs.isRightSidebarShown() != before && toggle->isChecked() == tabs.isRightSidebarShown();
        toggle->toggle();
        QCoreApplication::processEvents();
        kxChildPrint(
            QStringLiteral("TOGGLE %1").arg(flipped && tabs.isRightSidebarShown() == before && toggle->isChecked() == before));
    }

    // A smart folder made in its editor is listed in the sidebar at once.
    KPApplication::shared().sendAction(QStringLiteral("newSmartFolder:"));
    QCoreApplication::processEvents();
    QLineEdit* smartName = nullptr;
    QAbstractButton* create = nullptr;
    // The editor's widgets are searched in every top-level window, since they need not be inside
    // the main one. The first match for each name is kept; if either is missing, nothing is
    // clicked and SMART is printed as 0.
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!smartName)
            smartName = top->findChild<QLineEdit*>(QStringLiteral("settingNameTextField"));
        if (!create)
            create = top->findChild<QAbstractButton*>(QStringLiteral("addEditButton"));
    }
    if (smartName && create) {
        smartName->setText(QStringLiteral("C002 only"));
        create->click();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
    // Searches the outline's model from its first top-level row down through the children and
    // stops at the first exact match. A missing outline or model counts as not listed.
    const auto listedInSidebar = [window](const QString& name) {
        const auto* outline = window->findChild<QTreeView*>(QStringLiteral("folderOutlineView"));
        return outline && outline->model() &&
               !outline->model()
                    ->match(outline->model()->index(0, 0), Qt::DisplayRole, name, 1, Qt::MatchRecursive | Qt::MatchExactly)
                    .isEmpty();
    };
    kxChildPrint(QStringLiteral("SMART %1").arg(smartName && create && listedInSidebar(QStringLiteral("C002 only"))));

    // A bin made and saved by a background context, as a registration does.
    KXModelManager& manager = *KXModelManager::sharedModelManager();
    const KXFolderRef project = KXSelectionController::sharedController()->currentProject();
    if (!project)
        return 4;
    // Just the object's identifier crosses to the thread. The project itself belongs to the main
    // thread's context, so the background context looks up an instance of its own.
    const KPManagedObjectID projectID = project->objectID();
    std::atomic<bool> saved{false};
    std::thread background([&manager, projectID, &saved] {
        KDManagedObjectContextRef context =
            manager.registerNewBackgroundManagedObjectContextWithName(QStringLiteral("test"));
        // The context is locked for the lookup, the insert and the save, and unlocked before it is
        // deregistered.
        context->lock();
        auto parent = std::dynamic_pointer_cast<KXFolder>(context->objectWithID(projectID));
        XMManagedObjectContext::insertNewMediaBinWithParent(context.get(), parent, QStringLiteral("A001R1"));
        context->save();
        context->unlock();
        manager.deregisterManagedObjectContext(context);
        // Set last, so that the wait on the main thread ends after the save is done and the
        // context is deregistered.
        saved = true;
    });
    QElapsedTimer waited;
    waited.start();
    // The loop keeps turning while the thread works, so whatever the thread hands to the main
    // thread can be served. Joining straight away would block that.
    while (!saved && waited.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // The thread uses locals of this child by reference and must be joined before its std::thread
    // object goes away. The join also waits for it when the 20 seconds have run out.
    background.join();
    // The views follow in the next turn of the loop.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    const auto* outline = window->findChild<QTreeView*>(QStringLiteral("folderOutlineView"));
    bool listed = false;
    // The same search as listedInSidebar, this time for the bin the background context saved.
    // Nothing here asks the sidebar to reload, so a hit means it followed the save by itself.
    if (outline && outline->model())
        listed = !outline->model()
                      ->match(outline->model()->index(0, 0), Qt::DisplayRole, QStringLiteral("A001R1"), 1,
                              Qt::MatchRecursive | Qt::MatchExactly)
                      .isEmpty();
    kxChildPrint(QStringLiteral("TREE %1").arg(listed));
    return KXApplicationShell::terminate(false) ? 0 : 3;
}

// An operation that runs until it is cancelled, or for a fixed time; it notes what happened.
class KXShellTestOperation : public KPOperation
{
public:
    // A negative time, the default, means run until cancelled; 300 means run for 300 ms or until
    // cancelled, whichever comes first.
    explicit KXShellTestOperation(int runMs = -1) : mRunMs(runMs) {}
    void main() override
    {
        started = true;
        const auto begin = std::chrono::steady_clock::now();
        // Cancellation is polled about every 5 ms. An operation that is already cancelled when
        // main() is entered still sets both flags, as the loop is just skipped.
        while (!isCancelled() && (mRunMs < 0 || std::chrono::steady_clock::now() - begin < std::chrono::milliseconds(mRunMs)))
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ended = true;
    }
    // The flags are atomic because main() sets them on a queue's thread while the child reads them
    // on its own. An operation that was never run leaves both false.
    std::atomic<bool> started{false};
    std::atomic<bool> ended{false};

private:
    int mRunMs;
};

// Returns the first project the fetch yields, or null when the fetch fails or finds none. No sort
// order is asked for, so an edit made here and checked after reopening relies on both fetches
// giving the same project first.
KXFolderRef kxFirstProject(KDManagedObjectContext* context)
{
    // The predicate narrows the Folder entity to project folders; the cast in the loop passes over
    // an object that is of another class.
    const auto objects = KDFetchUtility::allObjectsForEntity(
        QStringLiteral("Folder"),
        KPPredicate::predicateWithFormat(QStringLiteral("folderType == %@"), {qlonglong(KXFolderTypeProject)}), context);
    for (const KPManagedObjectRef& object : objects.value_or(QList<KPManagedObjectRef>()))
        if (auto folder = std::dynamic_pointer_cast<KXFolder>(object))
            return folder;
    return nullptr;
}

// Quits, as a termination signal does, with work in every queue: a job operation that runs until
// cancelled, tools of an aborted job that take 300 ms to stop, a running main-queue operation of
// 300 ms and one queued behind it, and an unsaved edit. Prints what each had done when the
// library was closed, then reopens the library and prints the edit as stored.
KORVANE_TEST_CHILD(xandorackQuitWithWork)
{
    KPPresenter::install(std::make_unique<KPScriptedPresenter>());
    if (KXApplicationShell::start())
        return 2;
    // Each step is guarded by the one before it, so a missing manager, context or project ends in
    // the same exit code 4.
    KXModelManager* manager = KXModelManager::existingSharedModelManager();
    const KDManagedObjectContextRef context = manager ? manager->managedObjectContext() : nullptr;
    const KXFolderRef project = context ? kxFirstProject(context.get()) : nullptr;
    if (!project)
        return 4;
    // Deliberately not saved here. The new name can reach the file only if quitting saves it, and
    // the check after the reopening looks for it.
    project->setName(QStringLiteral("Edited before quitting"));
    KXOperationManager& operations = KXOperationManager::sharedManager();
    auto job = std::make_shared<KXShellTestOperation>();
    operations.genericJobOperationQueue().addOperation(job);
    // The expected result, first ended and second not started, needs the main queue to run one
    // operation at a time and the quit to cancel the second before the first makes way for it. The
    // second has no time limit, so cancelling is what would end it if it did start.
    auto running = std::make_shared<KXShellTestOperation>(300);
    auto queued = std::make_shared<KXShellTestOperation>();
    operations.mainOperationQueue().addOperation(running);
    operations.mainOperationQueue().addOperation(queued);
    std::atomic<bool> toolsStopped{false};
    // Stands for the tools of an aborted job. The operation manager is given the future, and the
    // thread below fulfils the promise; sharing the promise keeps it in place for as long as the
    // thread needs it.
    auto stopping = std::make_shared<std::promise<void>>();
    operations.noteAbortInProgress(stopping->get_future().share());
    std::thread tools([&toolsStopped, stopping] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        // Set before the promise is fulfilled, so whoever has waited on the future finds the flag
        // true.
        toolsStopped = true;
        stopping->set_value();
    });
    // Both operations must be inside main() before the quit. Otherwise a job cancelled while still
    // waiting in its queue might never run, and its ended flag would stay false.
    while (!job->started || !running->started)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Read before the quit, since terminate() closes the library and the path is needed afterwards
    // for the lock check and the reopening.
    const QString path = manager->dataBasePath();
    const bool quit = KXApplicationShell::terminate(false);
    tools.join();
    kxChildPrint(QStringLiteral("QUIT %1").arg(quit));
    kxChildPrint(QStringLiteral("JOB cancelled %1 ended %2").arg(job->isCancelled()).arg(bool(job->ended)));
    kxChildPrint(
        QStringLiteral("MAIN running ended %1, queued started %2").arg(bool(running->ended)).arg(bool(queued->started)));
    kxChildPrint(QStringLiteral("TOOLS stopped %1").arg(bool(toolsStopped)));
    // Asked before the reopening below, as a new manager on the same path could hold the lock
    // itself.
    kxChildPrint(QStringLiteral("UNHELD %1").arg(KPStoreFileLock::isUnheld(path)));
    const QStringList models = KPManagedObjectModel::installedModelFilePaths();
    // Opens the file with a manager of its own, so the name printed comes from the store and not
    // from objects the program still has in memory. The last installed model is used, or an empty
    // path if there is none.
    KDModelManager reopened(path, models.isEmpty() ? QString() : models.last());
    const KDManagedObjectContextRef check = reopened.registerNewManagedObjectContextWithName(QStringLiteral("check"));
    const KXFolderRef stored = check ? kxFirstProject(check.get()) : nullptr;
    kxChildPrint(QStringLiteral("STORED ") + (stored ? stored->name() : QStringLiteral("(none)")));
    return 0;
}

// Quits the way Ctrl+Q does while the real copy tool copies a card's clip: arguments are the
// card's folder (holding "Card/CLIPS/Q001C001.mov") and the destination folder. The question
// about the running job is answered "Quit anyway". Prints "TASK <uid>" once the copy has
// written into its bundle, "ASKED <message>" per question, and ends with the event loop's status.
KORVANE_TEST_CHILD(xandorackQuitDuringCopy)
{
    // Each way to fail has its own exit code: 2 wrong arguments, 3 an early end of the start, 4 no
    // project, 5 a job without exactly one task, 6 a refused submission, 7 no copying within 60
    // seconds.
    if (arguments.size() != 2)
        return 2;
    auto presenter = std::make_unique<KPScriptedPresenter>();
    KPScriptedPresenter* script = presenter.get();
    script->setFailureHandler([](const QString& message) { kxChildPrint(QStringLiteral("UNEXPECTED ") + message); });
    // Scripted before the start, because the question comes up inside the event loop, where
    // nothing else could answer it.
    script->answerAlert(QStringLiteral("Running Jobs"), KPAlertFirstButtonReturn);
    KPPresenter::install(std::move(presenter));
    if (KXApplicationShell::start())
        return 3;
    KXModelManager* manager = KXModelManager::existingSharedModelManager();
    // The engine reads the library of the application's role (this test program declares none).
    KXJobsModelAccess::setModelManager(manager);
    const KDManagedObjectContextRef context = manager ? manager->managedObjectContext() : nullptr;
    const KXFolderRef project = context ? kxFirstProject(context.get()) : nullptr;
    if (!project)
        return 4;
    // The volume's root is arguments[0] and the clip's path is given relative to it, so the two
    // joined must name the file the parent test has written.
    const QString movie = arguments[0] + QStringLiteral("/Card/CLIPS/Q001C001.mov");
    KDManagedObjectContext* c = context.get();
    const KXVolumeRef card = kxCopyJobInsertVolume(c, QStringLiteral("QUITCARD"), arguments[0]);
    const KXVolumeRef destination = kxCopyJobInsertVolume(c, QStringLiteral("QUITRAID"), arguments[1]);
    // The size is taken from the file on disk, so the clip's record and the file to be copied
    // agree.
    const KXVideoClipRef clip = kxCopyJobInsertClip(
        c, card, QStringLiteral("Q001C001"), QStringLiteral("/Card/CLIPS/Q001C001.mov"), false, QFileInfo(movie).size());
    // One clip and one destination make one task, which the check below relies on: the TASK line
    // names the first child, and the parent looks up that row alone.
    const KXOffloadJobRef job = kxCopyJobMakeOffloadJob(
        c, card, QStringLiteral("Card"), {{destination, QStringLiteral("/Quit/$sourceFolderStructure$/")}}, {clip});
    if (!job || job->children().size() != 1)
        return 5;
    if (!kxCopyJobSubmit(job))
        return 6;
    // Copying: the tool has written into its bundle.
    const auto copying = [&] {
        // Tests the size, not the existence, because a bundle or an empty file may be there before
        // data is. A missing file has size 0, and a new QFileInfo per look avoids a remembered
        // size.
        for (const QString& bundle : kxCopyJobBundlesBelow(arguments[1]))
            if (QFileInfo(bundle + QStringLiteral("/Q001C001.mov")).size() > 0)
                return true;
        return false;
    };
    QElapsedTimer waited;
    waited.start();
    // The loop is turned while waiting, so that work the job engine leaves to the main thread goes
    // on and the copy can begin.
    while (!copying() && waited.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // Looks at the files again instead of at the clock: a copy that began during the last turn
    // still counts.
    if (!copying())
        return 7;
    // Printed before the quit, so the parent can find the task's row in the library once this
    // process is gone.
    kxChildPrint(QStringLiteral("TASK ") + job->children().first()->uid());
    // An unsaved edit made while the copy runs. The parent looks for this exact name in the stored
    // library.
    project->setName(QStringLiteral("Edited before quitting"));
    // The timer fires in the first turn of exec(). Sending the action directly would come before
    // the loop runs, when there is no loop to leave yet.
    QTimer::singleShot(0, [] { KPApplication::shared().sendAction(QStringLiteral("terminate:")); });
    const int status = QCoreApplication::exec();
    for (const KPScriptedPresenter::Call& call : script->calls())
        kxChildPrint(QStringLiteral("ASKED ") + call.text);
    // Runs after the loop has returned; the status of exec() was kept, so closing down does not
    // change the exit code.
    KXApplicationShell::shutDown();
    return status;
}

// XDG folders of a case's own, and the environment that points a child at them.
struct KXCaseHome
{
    // Deleted together with this object, so a test keeps its KXCaseHome until it has read what the
    // child left behind.
    QTemporaryDir folder;
    // Starts empty and holds the six folders below, plus what a test adds. The copy test lays it
    // over the system's environment, where these entries replace those of the same name.
    QProcessEnvironment environment;

    KXCaseHome()
    {
        const std::pair<const char*, const char*> folders[] = {
            {"HOME", "home"},
            {"XDG_CONFIG_HOME", "config"},
            {"XDG_DATA_HOME", "data"},
            {"XDG_STATE_HOME", "state"},
            {"XDG_CACHE_HOME", "cache"},
            {"XDG_RUNTIME_DIR", "runtime"},
        };
        for (const auto& [name, sub] : folders) {
            const QString path = folder.filePath(QString::fromLatin1(sub));
            QDir().mkpath(path);
            // The XDG base directory specification asks that the runtime folder be accessible to
            // its owner alone, with mode 0700. The other folders get the same mode for simplicity
            // of the loop.
            QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
            environment.insert(QString::fromLatin1(name), path);
        }
    }
    QString path(const char* sub) const { return folder.filePath(QString::fromLatin1(sub)); }
    // The child's defaults (it runs as this test program, under its bundle identifier).
    QString defaultsPath() const
    {
        // Takes the file name from this process's own defaults and puts the case's config folder
        // in front: a file N becomes config/Korvane/N. This holds because parent and child are the
        // same program; a child with another identifier would use another name.
        return QFileInfo(KPUserDefaults::standardUserDefaults().filePath())
            .fileName()
            .prepend(path("config") + QStringLiteral("/Korvane/"));
    }
    QVariantMap defaults() const
    {
        // The file is opened anew for each call, so after a child has ended this shows what that
        // child stored.
        KPUserDefaults stored(defaultsPath());
        return stored.persistentDomain();
    }
    void setDefault(const QString& key, const QVariant& value) const
    {
        // The value has to be in the file by the time this returns: the second-instance test opens
        // the file right after the call, and a child reads it when it starts.
        KPUserDefaults stored(defaultsPath());
        stored.setObject(value, key);
    }
    // Every line of the run logs.
    QString runLog() const
    {
        // Log files are joined in the order the folder iterator gives them, which is unspecified.
        // The text is good for searching and for counting lines, not for the order of lines from
        // different files.
        QString text;
        QDirIterator files(path("state"), {QStringLiteral("*.kvnLog")}, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            if (file.open(QIODevice::ReadOnly))
                text += QString::fromUtf8(file.readAll());
        }
        return text;
    }
};

// Returns the rest of each line that starts with the prefix, in printed order: for "GUARD " the
// line "GUARD true" gives "true". Callers include the space, so the result has no leading blank.
// No match gives an empty list, which the tests use to expect silence.
QStringList kxLines(const QByteArray& output, const QString& prefix)
{
    QStringList found;
    for (const QString& line : QString::fromLocal8Bit(output).split(QLatin1Char('\n')))
        if (line.startsWith(prefix))
            found.append(line.mid(prefix.size()));
    return found;
}

// The clock stands at 0, then at 2.9, then at 3.0 seconds after the start. The guard is still set
// at the first two and cleared at the third, which pins the delay between 2.9 and 3.0 seconds.
TEST(KXApplicationStartup, FirstStartClearsTheGuardThreeSecondsAfterLaunch)
{
    KXCaseHome home;
    const KorvaneChildResult result = korvaneRunTestChild(
        QStringLiteral("xandorackStart"),
        {QStringLiteral("advance=2.9"), QStringLiteral("advance=0.1"), QStringLiteral("quit")}, home.environment);
    ASSERT_EQ(result.exitCode, 0) << result.output.constData();
    EXPECT_TRUE(kxLines(result.output, QStringLiteral("ALERT ")).isEmpty()) << result.output.constData();
    EXPECT_TRUE(kxLines(result.output, QStringLiteral("UNEXPECTED ")).isEmpty()) << result.output.constData();
    EXPECT_EQ(kxLines(result.output, QStringLiteral("GUARD ")),
              QStringList({QStringLiteral("true"), QStringLiteral("true"), QStringLiteral("false")}));
    const QString library = home.path("data") + QStringLiteral("/Korvane/Xandorack3/Xandorack3.kxdb");
    EXPECT_EQ(kxLines(result.output, QStringLiteral("LIBRARY ")), QStringList(library));
    // The path was printed by the child; this looks for the file itself, so a path that is named
    // but never created fails here.
    EXPECT_TRUE(QFileInfo::exists(library));
    EXPECT_EQ(home.defaults().value(KXCurrentPreferencesVersionKey).toInt(), 1);
    EXPECT_FALSE(home.defaults().value(KXFailedLastStartupKey).toBool());
}

TEST(KXApplicationStartup, AGuardLeftSetShowsTheCorruptedInstallationAlertOnce)
{
    KXCaseHome home;
    home.setDefault(KXFailedLastStartupKey, true);
    const QString alert = QStringLiteral("Your Xandorack installation might be corrupted.");
    const KorvaneChildResult result =
        korvaneRunTestChild(QStringLiteral("xandorackStart"),
                            {QStringLiteral("answer=%1=1000").arg(alert), QStringLiteral("quit")}, home.environment);
    ASSERT_EQ(result.exitCode, 0) << result.output.constData();
    EXPECT_EQ(kxLines(result.output, QStringLiteral("ALERT ")), QStringList(alert));
    // The clock is not advanced, so there is one GUARD line, and it is still true: answering the
    // alert does not clear the flag.
    EXPECT_EQ(kxLines(result.output, QStringLiteral("GUARD ")), QStringList(QStringLiteral("true")));
    // Quitting clears it.
    EXPECT_FALSE(home.defaults().value(KXFailedLastStartupKey).toBool());
}

TEST(KXApplicationStartup, ASecondInstanceQuitsAndTouchesNothingOfTheFirst)
{
    KXCaseHome home;
    // Serves two ends. It creates the defaults file that is compared below, and a child that got
    // past the instance check would meet the corrupted-installation alert, which shows up as a
    // second ALERT line.
    home.setDefault(KXFailedLastStartupKey, true);
    QFile defaultsFile(home.defaultsPath());
    ASSERT_TRUE(defaultsFile.open(QIODevice::ReadOnly));
    const QByteArray before = defaultsFile.readAll();
    defaultsFile.close();
    // This process is the first instance: it holds the lock of the child's runtime folder.
    const QString identifier = QFileInfo(home.defaultsPath()).completeBaseName();
    // QLockFile does not create missing folders, so the one for the lock is made first.
    QDir().mkpath(home.path("runtime") + QStringLiteral("/korvane"));
    // The lock is named after the defaults file without its last suffix, so the child looks for
    // the very file held here. The lock goes with the object at the end of the test, after the
    // child has run.
    QLockFile held(home.path("runtime") + QStringLiteral("/korvane/%1.lock").arg(identifier));
    // A timeout of 0 does not wait: the folder is new, so a lock that cannot be had at once is an
    // error of the test's setup.
    ASSERT_TRUE(held.tryLock(0));
    const QString alert = QStringLiteral("Another instance of Xandorack is already running");
    const KorvaneChildResult result = korvaneRunTestChild(QStringLiteral("xandorackStart"),
                                                          {QStringLiteral("answer=%1=1000").arg(alert)}, home.environment);
    ASSERT_EQ(result.exitCode, 0) << result.output.constData();
    EXPECT_EQ(kxLines(result.output, QStringLiteral("ALERT ")), QStringList(alert));
    // Being second is an early end but not a failure: start() returns the value 0, not an empty
    // result.
    EXPECT_EQ(kxLines(result.output, QStringLiteral("STATUS ")), QStringList(QStringLiteral("0")));
    ASSERT_TRUE(defaultsFile.open(QIODevice::ReadOnly));
    // The bytes are compared, not the values, so even a rewrite with the same settings in another
    // form would be noticed. The guard in particular has to stay as the first instance left it.
    EXPECT_EQ(defaultsFile.readAll(), before);
    EXPECT_FALSE(QFileInfo::exists(home.path("data") + QStringLiteral("/Korvane/Xandorack3")));
}

TEST(KXApplicationStartup, AMissingBoldFaceEndsTheStartWithOneLineNamingIt)
{
    // The test needs one real font file to build its table from. Without it at this path the test
    // is skipped, not failed.
    const QString regular = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    if (!QFileInfo::exists(regular))
        GTEST_SKIP() << "DejaVu Sans is not installed at " << regular.toStdString();
    KXCaseHome home;
    // A font table of DejaVu Sans alone: "Miso" is there, "Miso-Bold" is not.
    const QString fonts = home.path("fonts");
    QDir().mkpath(fonts);
    // A link is enough, and it keeps the folder down to a single font, which is the point of the
    // setup.
    ASSERT_TRUE(QFile::link(regular, fonts + QStringLiteral("/DejaVuSans.ttf")));
    QFile config(home.path("fonts.conf"));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    // Lists the case's folder as the one place for fonts and puts the cache into the case's home,
    // so the fonts installed on the machine do not come into play.
    config.write(QStringLiteral("<?xml version=\"1.0\"?><!DOCTYPE fontconfig SYSTEM \"fonts.dtd\"><fontconfig><dir>%1</dir>"
                                "<cachedir>%2</cachedir></fontconfig>")
                     .arg(fonts, home.path("cache"))
                     .toUtf8());
    config.close();
    // Fontconfig reads the file named by this variable in place of the system's configuration.
    home.environment.insert(QStringLiteral("FONTCONFIG_FILE"), config.fileName());
    const KorvaneChildResult result = korvaneRunTestChild(QStringLiteral("xandorackStart"), {}, home.environment);
    // A process's exit status keeps the low eight bits, so the constant is masked the same way
    // before comparing. A value of -1, for one, would arrive as 255.
    EXPECT_EQ(result.exitCode, KXMissingFontExitCode & 0xff) << result.output.constData();
    QStringList lines;
    for (const QString& line : home.runLog().split(QLatin1Char('\n')))
        if (line.contains(QStringLiteral("Required font not found:")))
            lines.append(line);
    // Exactly one line, and the next check finds the bold face in it. The size is asserted because
    // lines.first() on an empty list is not allowed.
    ASSERT_EQ(lines.size(), 1) << home.runLog().toStdString();
    EXPECT_TRUE(lines.first().contains(QStringLiteral("Required font not found:Miso-Bold")));
    // The start ended before the step that clears the guard and did not go through a quit, so the
    // next start would see the flag.
    EXPECT_TRUE(home.defaults().value(KXFailedLastStartupKey).toBool());
}

TEST(KXApplicationStartup, WithoutRenderingTheWarningShowsUnlessSuppressed)
{
    const QString alert = QStringLiteral("No OpenGL compatible hardware found!");
    // Each turn has a home of its own, so the setting written for the second run cannot meet
    // anything left by the first.
    for (const bool suppressed : {false, true}) {
        KXCaseHome home;
        if (suppressed)
            home.setDefault(KXDontWarnNoOpenGLKey, true);
        QStringList arguments = {QStringLiteral("norender"), QStringLiteral("quit")};
        // Without suppression the alert needs an answer. In the suppressed run none is scripted,
        // as no alert is expected.
        if (!suppressed)
            arguments.prepend(QStringLiteral("answer=%1=1000").arg(alert));
        const KorvaneChildResult result = korvaneRunTestChild(QStringLiteral("xandorackStart"), arguments, home.environment);
        ASSERT_EQ(result.exitCode, 0) << result.output.constData();
        EXPECT_EQ(kxLines(result.output, QStringLiteral("ALERT ")), suppressed ? QStringList() : QStringList(alert));
        // The log has to agree with the alert: the statement is there when the warning was shown
        // and missing when it was suppressed.
        EXPECT_EQ(home.runLog().contains(QStringLiteral("Using Xandorack without openGL capabilities")), !suppressed)
            << "suppressed " << suppressed;
    }
}

TEST(KXApplicationStartup, BothDebugVariablesShowOneAlert)
{
    KXCaseHome home;
    home.environment.insert(QStringLiteral("NSZombieEnabled"), QStringLiteral("YES"));
    home.environment.insert(QStringLiteral("NSAutoreleaseFreedObjectCheckEnabled"), QStringLiteral("YES"));
    const QString alert = QStringLiteral("NSZombieEnabled/NSAutoreleaseFreedObjectCheckEnabled enabled!");
    const KorvaneChildResult result =
        korvaneRunTestChild(QStringLiteral("xandorackStart"),
                            {QStringLiteral("answer=%1=1000").arg(alert), QStringLiteral("quit")}, home.environment);
    ASSERT_EQ(result.exitCode, 0) << result.output.constData();
    // A single entry is expected although two variables are set: the alert's text covers both, and
    // a second alert would add a second line.
    EXPECT_EQ(kxLines(result.output, QStringLiteral("ALERT ")), QStringList(alert));
}

TEST(KXApplicationStartup, WhatTheFirstWindowDoesNotShowComesAfterItsFirstPaint)
{
    KXCaseHome home;
    const KorvaneChildResult result = korvaneRunTestChild(QStringLiteral("xandorackFirstPaint"), {}, home.environment);
    ASSERT_EQ(result.exitCode, 0) << result.output.constData();
    // Shows that the wait ended with the paint and not with the timeout. Without this, the second
    // value of each pair below would say nothing about the first paint.
    EXPECT_EQ(kxLines(result.output, QStringLiteral("PAINTED ")), QStringList(QStringLiteral("1")));
    // In this pair and the ones below, the first value is from right after start() and the second
    // from after the paint. A "1" in front would mean the start has done work that is meant to
    // wait until the window is visible.
    EXPECT_EQ(kxLines(result.output, QStringLiteral("HUD ")), QStringList({QStringLiteral("0"), QStringLiteral("1")}));
    EXPECT_EQ(kxLines(result.output, QStringLiteral("TIMELINE ")), QStringList({QStringLiteral("0"), QStringLiteral("1")}));
    EXPECT_EQ(kxLines(result.output, QStringLiteral("COUNTED ")), QStringList({QStringLiteral("0"), QStringLiteral("1")}));
    EXPECT_EQ(kxLines(result.output, QStringLiteral("STATUS ")), QStringList({QStringLiteral("0"), QStringLiteral("1")}));
    // The summary pane's default position, stored on the first start.
    EXPECT_EQ(kxLines(result.output, QStringLiteral("POSITION ")), QStringList({QStringLiteral("0"), QStringLiteral("1")}));
}

// What the user reaches in the started program: the command targets behind the delegate, the
// toolbar's views, the main actions bar, and a sidebar that follows a background save.
TEST(KXApplicationStartup, TheStartedProgramReachesItsCommandsAndFollowsTheLibrary)
{
    KXCaseHome home;
    const KorvaneChildResult result = korvaneRunTestChild(QStringLiteral("xandorackWholeProgram"), {}, home.environment);
    ASSERT_EQ(result.exitCode, 0) << result.output.constData();
    EXPECT_EQ(kxLines(result.output, QStringLiteral("LAUNCHES ")), QStringList(QStringLiteral("1")));
    EXPECT_EQ(kxLines(result.output, QStringLiteral("CHAIN ")), QStringList(QStringLiteral("1")));
    for (const QString& line : kxLines(result.output, QStringLiteral("TARGET ")))
        EXPECT_TRUE(line.endsWith(QLatin1String(" 1"))) << line.toStdString();
    // The loop above passes when there are no TARGET lines at all, so their number is checked as
    // well.
    EXPECT_EQ(kxLines(result.output, QStringLiteral("TARGET ")).size(), 6);
    EXPECT_EQ(kxLines(result.output, QStringLiteral("VIEW ")), QStringList(QStringLiteral("1")));
    EXPECT_EQ(kxLines(result.output, QStringLiteral("BAR ")), QStringList(QStringLiteral("1")));
    EXPECT_EQ(kxLines(result.output, QStringLiteral("TOGGLE ")), QStringList(QStringLiteral("1")));
    EXPECT_EQ(kxLines(result.output, QStringLiteral("SMART ")), QStringList(QStringLiteral("1")));
    EXPECT_EQ(kxLines(result.output, QStringLiteral("TREE ")), QStringList(QStringLiteral("1")));
}

TEST(KXApplicationQuit, QuittingStopsTheWorkThenSavesAndClosesTheLibrary)
{
    KXCaseHome home;
    const KorvaneChildResult result = korvaneRunTestChild(QStringLiteral("xandorackQuitWithWork"), {}, home.environment);
    ASSERT_EQ(result.exitCode, 0) << result.output.constData();
    const QString output = QString::fromLocal8Bit(result.output);
    EXPECT_TRUE(output.contains(QStringLiteral("QUIT 1"))) << result.output.constData();
    // Both flags count: the job was told to stop, and its main() also came to its end, which rules
    // out a quit that abandons a running operation.
    EXPECT_TRUE(output.contains(QStringLiteral("JOB cancelled 1 ended 1"))) << result.output.constData();
    // The operation under way is seen through to its end, while the one behind it in the queue
    // must not begin.
    EXPECT_TRUE(output.contains(QStringLiteral("MAIN running ended 1, queued started 0"))) << result.output.constData();
    EXPECT_TRUE(output.contains(QStringLiteral("TOOLS stopped 1"))) << result.output.constData();
    EXPECT_TRUE(output.contains(QStringLiteral("UNHELD 1"))) << result.output.constData();
    // Read back by a second manager after the library was closed, so this proves the save and not
    // just the edit.
    EXPECT_TRUE(output.contains(QStringLiteral("STORED Edited before quitting"))) << result.output.constData();
}

// The programs whose command line names the tool and mentions the text.
QStringList kxRunningTools(const QString& tool, const QString& text)
{
    QStringList found;
    // /proc also has folders that are not processes. They have no cmdline to open and are passed
    // over, and so is a process that ended after the listing was made.
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile file(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // The kernel separates the arguments with zero bytes. For the words "/opt/kvncopy",
        // "/card" and "/raid" the tool "kvncopy" matches by the file name of the first word, and
        // the text "/raid" is looked for in the words joined by spaces.
        const QList<QByteArray> words = file.readAll().split('\0');
        if (!words.isEmpty() && QFileInfo(QString::fromLocal8Bit(words.first())).fileName() == tool &&
            words.join(' ').contains(text.toLocal8Bit()))
            found.append(pid);
    }
    return found;
}

// The first column of each row of a query by the sqlite3 program.
QStringList kxQuitSqlite(const QString& dataBasePath, const QString& sql)
{
    QProcess sqlite;
    // The program is started without a shell, so the statement needs no shell quoting. Read-only
    // mode keeps the check from changing the library it looks at.
    sqlite.start(QStringLiteral("sqlite3"), {QStringLiteral("-readonly"), dataBasePath, sql});
    // A failure is returned as a row of its own, so the caller's comparison fails and shows the
    // message instead of an empty result.
    if (!sqlite.waitForFinished(20000) || sqlite.exitCode() != 0)
        return {QStringLiteral("sqlite3 failed: ") + QString::fromLocal8Bit(sqlite.readAllStandardError())};
    return QString::fromLocal8Bit(sqlite.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

TEST(KXApplicationQuit, QuitAnywayDuringARealCopyCancelsItSavesTheEditAndFreesTheLibrary)
{
    const QString demo = QStringLiteral(KORVANE_BIN_DIR "/korvane-offload-demo");
    // The test depends on two programs built alongside and two installed tools. Any of them
    // missing skips the test, so a skip says nothing about the quit path.
    if (!QFileInfo(QStringLiteral(KORVANE_TOOLS_BUILD_DIR "/kvncopy")).isExecutable() || !QFileInfo(demo).isExecutable())
        GTEST_SKIP() << "kvncopy or korvane-offload-demo is not built";
    for (const char* tool : {"sqlite3", "flock"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            GTEST_SKIP() << tool << " is not installed";
    KXCaseHome home;
    // The offload demo's library, copied to the application's path as the screenshot script does.
    const QString tmp = home.path("tmp");
    QDir().mkpath(tmp);
    QProcess offload;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Lays the case's folders over the system's environment, so the demo still finds its tools
    // through PATH but writes below the case's home.
    environment.insert(home.environment);
    // Moves temporary files under the case's home too, so they are deleted with it.
    environment.insert(QStringLiteral("TMPDIR"), tmp);
    offload.setProcessEnvironment(environment);
    offload.setProcessChannelMode(QProcess::MergedChannels);
    offload.start(demo, {});
    ASSERT_TRUE(offload.waitForFinished(300000));
    const QString demoOutput = QString::fromLocal8Bit(offload.readAll());
    ASSERT_EQ(offload.exitCode(), 0) << demoOutput.toStdString();
    // Takes the first line of the output and keeps what follows "working folder ": "working folder
    // /tmp/x" gives "/tmp/x". The demo has to print that line first, ahead of anything else.
    const QString demoFolder = demoOutput.section(QLatin1Char('\n'), 0, 0).section(QStringLiteral("working folder "), 1);
    const QString library = home.path("data") + QStringLiteral("/Korvane/Xandorack3/Xandorack3.kxdb");
    QDir().mkpath(QFileInfo(library).path());
    // SQLite's own backup command gives a consistent copy, including changes that are still in a
    // write-ahead log. A plain copy of the main file could miss those.
    ASSERT_EQ(QProcess::execute(QStringLiteral("sqlite3"),
                                {demoFolder + QStringLiteral("/Library.kxdb"), QStringLiteral(".backup '%1'").arg(library)}),
              0);

    // A sparse source of 512 MiB: long enough a copy to quit in its middle.
    const QString card = home.path("card");
    const QString destination = home.path("raid");
    QDir().mkpath(card + QStringLiteral("/Card/CLIPS"));
    QFile movie(card + QStringLiteral("/Card/CLIPS/Q001C001.mov"));
    ASSERT_TRUE(movie.open(QIODevice::WriteOnly));
    // 512 shifted left by 20 is 536870912 bytes. The file gets its length without data being
    // written, so on file systems with sparse files it takes next to no space here, while a reader
    // still gets the full length.
    ASSERT_TRUE(movie.resize(qint64(512) << 20));
    movie.close();

    const KorvaneChildResult result =
        korvaneRunTestChild(QStringLiteral("xandorackQuitDuringCopy"), {card, destination}, home.environment);
    // Read at once: nothing of the run may outlive it.
    const QStringList tools = kxRunningTools(QStringLiteral("kvncopy"), destination);
    // With -n, flock gives up at once if another process holds the lock, and its exit code is then
    // not 0. A result of 0 means the lock was free and "true" was run under it.
    const int lock = QProcess::execute(QStringLiteral("flock"),
                                       {QStringLiteral("-n"), library + QStringLiteral(".lock"), QStringLiteral("true")});
    // Orphans found are stopped, so that a failure leaves nothing running.
    for (const QString& pid : tools)
        ::kill(pid.toInt(), SIGKILL);
    // The checks come after the cleanup above, so a fatal one among them cannot leave a tool
    // running.
    EXPECT_EQ(result.exitCode, 0) << result.output.constData();
    EXPECT_TRUE(tools.isEmpty()) << "kvncopy still running: " << tools.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(lock, 0);
    // One question and no more: a failed save or pending thumbnails would have added another text
    // to the list.
    EXPECT_EQ(kxLines(result.output, QStringLiteral("ASKED ")), QStringList(QStringLiteral("Running Jobs")))
        << result.output.constData();
    EXPECT_TRUE(kxLines(result.output, QStringLiteral("UNEXPECTED ")).isEmpty()) << result.output.constData();
    const QStringList task = kxLines(result.output, QStringLiteral("TASK "));
    // Asserted because the query below is built from the first entry.
    ASSERT_EQ(task.size(), 1) << result.output.constData();

    // In SQL, joining text with NULL gives NULL. A task without an error text would therefore
    // yield an empty row, which the helper drops, and the comparison would fail.
    const QString state = kxQuitSqlite(library, QStringLiteral("SELECT ZSTATEIDENTIFIER || ' ' || ZSHORTERROR FROM "
                                                               "ZACTIVITYTASK WHERE ZUID = '%1';")
                                                    .arg(task.first()))
                              .join(QLatin1Char('\n'));
    // The task must be recorded as finished without success, with the error "Aborted", and not be
    // left in the library as still running.
    EXPECT_EQ(state, KXWorkState::finishedUnsuccessfullyWorkState()->identifier() + QStringLiteral(" Aborted"))
        << state.toStdString();
    const QString edited =
        kxQuitSqlite(library, QStringLiteral("SELECT COUNT(*) FROM ZFOLDER WHERE ZNAME = 'Edited before quitting';"))
            .join(QLatin1Char('\n'));
    EXPECT_EQ(edited, QStringLiteral("1")) << edited.toStdString();
}

TEST(KXAppDelegate, PreferencesMigrateFromLevelZeroOnly)
{
    KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
    const QVariant absent;
    // Traces the four cases: with no level and with level 0 the old preset is removed; with levels
    // 1 and 5 it stays. The preset is written again in each turn, because an earlier one may have
    // removed it.
    for (const QVariant& level : {absent, QVariant(0), QVariant(1), QVariant(5)}) {
        defaults.setObject(level, KXCurrentPreferencesVersionKey);
        defaults.setString(QStringLiteral("preset"), KXObsoleteImportPresetKey);
        KXAppDelegate::migratePreferences();
        const bool removed = !level.isValid() || level.toInt() == 0;
        EXPECT_EQ(defaults.objectForKey(KXObsoleteImportPresetKey).isValid(), !removed) << level.toString().toStdString();
        // The level is 1 after every case, also after 5: a higher stored level is not kept.
        EXPECT_EQ(defaults.integerForKey(KXCurrentPreferencesVersionKey), 1);
    }
}

TEST(KXAppDelegate, OneDelegateAndOneWiring)
{
    KXAppDelegate& delegate = KXAppDelegate::sharedController();
    EXPECT_EQ(&delegate, &KXAppDelegate::sharedController());
    EXPECT_NE(delegate.fileOpenController(), nullptr);
    // The first call does the wiring, and the second one below must leave it alone: the same
    // export controller has to come back, not a new one.
    delegate.awakeFromNib();
    KXMainExportViewController* exporter = delegate.mainExportViewController();
    ASSERT_NE(exporter, nullptr);
    delegate.awakeFromNib();
    EXPECT_EQ(delegate.mainExportViewController(), exporter);
    // The exporter and the delegate must share one array controller object. The cast brings both
    // sides to the same pointer type for the comparison.
    EXPECT_EQ(exporter->videoVersionsArrayController(),
              std::static_pointer_cast<KPArrayController>(delegate.videoVersionsArrayController()));
}

// The quit path with fakes for the flush, the jobs and the main operation queue.
class KXQuitPath : public ::testing::Test
{
protected:
    // Puts a scripted presenter and fake services into the process-wide delegate. The fakes read
    // the fixture's members when they are called, so a test can set them after this has run.
    void SetUp() override
    {
        auto presenter = std::make_unique<KPScriptedPresenter>();
        script = presenter.get();
        script->setFailureHandler([this](const QString& message) { unexpected.append(message); });
        KPPresenter::install(std::move(presenter));
        KXAppDelegate::QuitServices services;
        services.flush = [this]() -> std::optional<KPError> {
            if (!flushFails)
                return std::nullopt;
            return KPError(QStringLiteral("KPCocoaErrorDomain"), 134030, {});
        };
        services.queuedAndRunningJobsCount = [this] { return jobs; };
        services.mainOperationQueueCount = [this] { return queued; };
        // Counts the call and returns whether the error was recovered from. True stops the quit
        // there; false lets it go on to the question about quitting anyway.
        services.presentError = [this](const KPError&) {
            ++presentedErrors;
            return recovers;
        };
        KXAppDelegate::sharedController().setQuitServices(services);
        // Set so that a test can see the quit path clear it; from an unset flag nothing could be
        // told.
        KPUserDefaults::standardUserDefaults().setBool(true, KXFailedLastStartupKey);
    }
    void TearDown() override
    {
        // The delegate outlives the test, and the fakes point into this fixture, which is about to
        // be destroyed. The real services are therefore put back first.
        KXAppDelegate::sharedController().setQuitServices(KXAppDelegate::defaultQuitServices());
        KPPresenter::install(nullptr);
        // Checked here for all tests of the fixture, so a problem the script reported fails the
        // test even if its own checks passed.
        EXPECT_TRUE(unexpected.isEmpty()) << unexpected.join(QStringLiteral("; ")).toStdString();
    }
    QStringList alerts() const
    {
        QStringList texts;
        for (const KPScriptedPresenter::Call& call : script->calls())
            texts.append(call.text);
        return texts;
    }

    // Owned by the installed presenter, so it is not to be used once TearDown() has replaced that
    // presenter.
    KPScriptedPresenter* script = nullptr;
    QStringList unexpected;
    bool flushFails = false;
    bool recovers = false;
    quint64 jobs = 0;
    qint64 queued = 0;
    int presentedErrors = 0;
};

// These three texts both select the scripted answer and are compared with the recorded alerts, so
// they must match the program's own wording to the letter.
const QString kKXSaveAlert = QStringLiteral("An error occured!");
const QString kKXJobsAlert = QStringLiteral("Running Jobs");
const QString kKXThumbnailsAlert = QStringLiteral("Thumbnails are being generated");

TEST_F(KXQuitPath, NothingPendingQuitsWithoutAQuestion)
{
    // applicationShouldTerminate() returns 1 to go ahead and 0 to stay open.
    EXPECT_EQ(KXAppDelegate::sharedController().applicationShouldTerminate(), 1);
    EXPECT_TRUE(alerts().isEmpty());
    EXPECT_FALSE(KPUserDefaults::standardUserDefaults().boolForKey(KXFailedLastStartupKey));
}

TEST_F(KXQuitPath, ARecoveredSaveErrorCancelsWithoutMoreQuestions)
{
    // Jobs and queued operations are pending as well, yet the list of alerts must stay empty: a
    // recovered save error settles the matter before those questions are reached.
    flushFails = recovers = true;
    jobs = 2;
    queued = 1;
    EXPECT_EQ(KXAppDelegate::sharedController().applicationShouldTerminate(), 0);
    EXPECT_EQ(presentedErrors, 1);
    EXPECT_TRUE(alerts().isEmpty());
}

TEST_F(KXQuitPath, QuitAnywayAfterASaveErrorGoesOnToTheOtherQuestions)
{
    // The error is presented but not recovered from, so the save question follows. With the first
    // button given to all three, the order is save, jobs, thumbnails.
    flushFails = true;
    jobs = 1;
    queued = 3;
    script->answerAlert(kKXSaveAlert, KPAlertFirstButtonReturn);
    script->answerAlert(kKXJobsAlert, KPAlertFirstButtonReturn);
    script->answerAlert(kKXThumbnailsAlert, KPAlertFirstButtonReturn);
    EXPECT_EQ(KXAppDelegate::sharedController().applicationShouldTerminate(), 1);
    EXPECT_EQ(alerts(), QStringList({kKXSaveAlert, kKXJobsAlert, kKXThumbnailsAlert}));
}

TEST_F(KXQuitPath, CancelToTheFirstQuestionStillAsksTheSecondAndClearsTheGuard)
{
    jobs = 1;
    queued = 1;
    // The second button declines the quit. The other question is still put and agreed to, but one
    // refusal is enough for the result 0.
    script->answerAlert(kKXJobsAlert, KPAlertSecondButtonReturn);
    script->answerAlert(kKXThumbnailsAlert, KPAlertFirstButtonReturn);
    EXPECT_EQ(KXAppDelegate::sharedController().applicationShouldTerminate(), 0);
    EXPECT_EQ(alerts(), QStringList({kKXJobsAlert, kKXThumbnailsAlert}));
    // The flag is cleared even though the program stays open.
    EXPECT_FALSE(KPUserDefaults::standardUserDefaults().boolForKey(KXFailedLastStartupKey));
}

TEST(KXAppDelegate, ZoomMenuFollowsThePlayer)
{
    KXAppDelegate& delegate = KXAppDelegate::sharedController();
    delegate.awakeFromNib();
    QWidget window;
    // Gives the bare window a layout before the menu is installed; the layout belongs to the
    // window and goes with it.
    new QVBoxLayout(&window);
    QMenu* zoom = kxInstallMainMenu(&window);
    delegate.setZoomLevelMenu(zoom);
    // Collects the tags of all checked items, so comparing with a list of one also shows that the
    // item checked before has lost its mark.
    const auto checked = [zoom] {
        QList<qint64> tags;
        for (QAction* action : zoom->actions())
            if (action->isChecked())
                tags.append(static_cast<KPAction*>(action)->tag());
        return tags;
    };
    // Finds the item by its tag. The casts take for granted that the menu's actions are KPAction
    // objects.
    const auto item = [zoom](qint64 tag) -> KPAction* {
        for (QAction* action : zoom->actions())
            if (static_cast<KPAction*>(action)->tag() == tag)
                return static_cast<KPAction*>(action);
        return nullptr;
    };
    KXPlaybackViewController& player = KXPlaybackViewController::sharedController();
    // The player has to count as shown, as a hidden one ignores the zoom commands; the end of this
    // test shows that.
    player.setIsShown(true);
    // The tag is a percentage: 50 sets the factor 0.5. The tag -1, used next, stands for fitting
    // to the screen.
    delegate.setNewPlaybackZoomLevel(item(50));
    EXPECT_DOUBLE_EQ(player.zoomFactor(), 0.5);
    EXPECT_EQ(checked(), QList<qint64>({50}));
    delegate.setNewPlaybackZoomLevel(item(-1));
    EXPECT_TRUE(player.fitToScreen());
    EXPECT_EQ(checked(), QList<qint64>({-1}));
    // The way back from player to tag: 0.333 is 33.3 per cent and gives the whole number 33. When
    // fitting is on, the factor is ignored and the tag is -1.
    EXPECT_EQ(KXAppDelegate::zoomTagForPlayer(0.333, false), 33);
    EXPECT_EQ(KXAppDelegate::zoomTagForPlayer(0.5, true), -1);

    // A tag 0 and a hidden player change nothing.
    KPAction none(QStringLiteral("none"), QStringLiteral("setNewPlaybackZoomLevel:"));
    delegate.setNewPlaybackZoomLevel(&none);
    EXPECT_TRUE(player.fitToScreen());
    player.setIsShown(false);
    delegate.setNewPlaybackZoomLevel(item(200));
    EXPECT_TRUE(player.fitToScreen());
    EXPECT_EQ(checked(), QList<qint64>({-1}));
    // The menu goes away with this test's window while the delegate lives on, so its pointer to
    // the menu is dropped here.
    delegate.setZoomLevelMenu(nullptr);
}

TEST(KXAppDelegate, MainSplitViewRules)
{
    struct Case
    {
        double width, proposed, expected;
    };
    // The upper limit is 33 per cent of the width: 495 at 1500 and 330 at 1000. The lower limit is
    // 400, so 350 gives 400, 600 gives 495, and 450 passes. At 1000 the upper limit lies below the
    // lower one: 350 still gives 400, while 420 gives 330.
    const Case cases[] = {{1500, 350, 400}, {1500, 600, 495}, {1500, 450, 450}, {1000, 350, 400}, {1000, 420, 330}};
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(KXAppDelegate::constrainMainSplitPosition(c.proposed, c.width, 0), c.expected)
            << c.width << " " << c.proposed;
    // The limits belong to divider 0; for divider 1 the proposed position comes back unchanged,
    // even one as small as 10.
    EXPECT_DOUBLE_EQ(KXAppDelegate::constrainMainSplitPosition(10, 1000, 1), 10);
    // A pane of 300 is moved to 420. One that already has 420 gives no position, which means there
    // is nothing to move.
    EXPECT_EQ(KXAppDelegate::mainSplitPositionAfterResize(300), std::optional<double>(420));
    EXPECT_EQ(KXAppDelegate::mainSplitPositionAfterResize(420), std::nullopt);
}

TEST(KXDefaultLogAppenders, LevelsFollowTheLogLevelDefault)
{
    KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
    struct Case
    {
        QVariant level;
        QList<int> runLogLevels; // the item levels the run log takes, of 0, 1 and 3
    };
    // Without a setting the run log takes levels 0 and 1, just as level 1 would. The number 3 and
    // the text "3" have the same effect, so a setting stored as text works too.
    const Case cases[] = {
        {QVariant(), {0, 1}}, {QVariant(3), {0, 1, 3}}, {QVariant(0), {0}}, {QVariant(QStringLiteral("3")), {0, 1, 3}}};
    for (const Case& c : cases) {
        defaults.setObject(c.level, QStringLiteral("logLevel"));
        // Created by its class name through the registry, so the test also fails if the class is
        // not registered or does not provide appenders. The appenders are made anew after each
        // change of the setting.
        auto provider = KPClassRegistry::shared().createInstance(QStringLiteral("KUDefaultLogAppenders"));
        auto* providing = dynamic_cast<KUDefaultLogAppenderProviding*>(provider.get());
        ASSERT_NE(providing, nullptr);
        const QList<KUAbstractLogAppenderRef> appenders = providing->defaultLogAppenders();
        ASSERT_EQ(appenders.size(), 2);
        EXPECT_EQ(appenders[0]->className(), QStringLiteral("KUASLCSVAppender"));
        EXPECT_EQ(appenders[1]->className(), QStringLiteral("KUASLAppender"));
        for (int level : {0, 1, 3}) {
            const KULogItem item(QStringLiteral("m"), level, QStringLiteral("xandorack"), {}, {});
            EXPECT_EQ(appenders[0]->acceptsLogItem(item), c.runLogLevels.contains(level)) << level;
            // The second appender takes level 0 alone, whatever the setting says.
            EXPECT_EQ(appenders[1]->acceptsLogItem(item), level == 0) << level;
        }
    }
    // The defaults are shared by the whole process, so the setting is removed again for the tests
    // that follow.
    defaults.removeObjectForKey(QStringLiteral("logLevel"));
}

TEST(KXScreenTitles, TitlesByPosition)
{
    // Positions 0 to 3 have a word of their own. From 4 on, and for a negative position, the title
    // falls back to "Some".
    const char* ordinals[] = {"First", "Second", "Third", "Fourth", "Some", "Some"};
    for (int position = 0; position < 6; ++position)
        EXPECT_EQ(KXScreenTitles::titleForPosition(position, QStringLiteral("Panel")),
                  QStringLiteral("%1 Screen (Panel)").arg(QString::fromLatin1(ordinals[position])));
    EXPECT_EQ(KXScreenTitles::titleForPosition(-1, QStringLiteral("Panel")), QStringLiteral("Some Screen (Panel)"));
    EXPECT_EQ(KXScreenTitles::name(nullptr), QStringLiteral("Unknown"));
}

// A window controller's test subclass and a view controller whose hook sees its outlets.
class KXTestNIBViewController : public KXViewController
{
public:
    QString nibName() const override { return QStringLiteral("KXTestNIBView"); }
    // Records whether the view was already there when this hook ran, so the test can tell that the
    // layout is loaded before initialize() and not after it.
    void initialize() override { sawViewInInitialize = view() != nullptr; }
    bool sawViewInInitialize = false;
};

// Registered when the program's static objects are made, so the layout is known before a test asks
// for it. Its name has to equal what nibName() returns above.
const KPLayoutRegistration kKXTestNIBView("KXTestNIBView", [](KPResponder& owner) -> QWidget* {
    auto* controller = dynamic_cast<KXViewController*>(&owner);
    // An owner that is not a view controller gets no view, which reports the layout as not loaded.
    if (!controller)
        return nullptr;
    auto* view = new QWidget;
    controller->setView(view);
    return view;
});

class KXWrongNIBController : public KXNIBController
{
public:
    // No layout is registered here under this name, so creating the controller has to fail.
    QString nibName() const override { return QStringLiteral("KXNoSuchLayout"); }
};

TEST(KXNIBController, ControllerBases)
{
    auto window = KXNIBController::create<KXWindowController>();
    ASSERT_NE(window, nullptr);
    ASSERT_NE(window->window(), nullptr);
    auto first = KXNIBController::create<KXTestNIBViewController>();
    auto second = KXNIBController::create<KXTestNIBViewController>();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->sawViewInInitialize);
    window->setViewController(first);
    window->showWindow();
    EXPECT_EQ(first->view()->parentWidget(), window->window());
    // The same controller again: nothing moves.
    QWidget* shown = first->view();
    // Setting the controller that is already shown must not take its view out or replace it; both
    // the pointer and the parent are compared.
    window->setViewController(first);
    EXPECT_EQ(first->view(), shown);
    EXPECT_EQ(first->view()->parentWidget(), window->window());
    window->setViewController(second);
    // The replaced view is detached but not deleted: its controller is still held here and could
    // be shown again.
    EXPECT_EQ(first->view()->parentWidget(), nullptr);
    EXPECT_EQ(second->view()->parentWidget(), window->window());
    window->window()->resize(300, 200);
    // Lays the window out now instead of waiting for an event, so the size can be checked on the
    // next line. The view has to fill the window without margins.
    window->window()->layout()->activate();
    EXPECT_EQ(second->view()->size(), QSize(300, 200));
    window->hideWindow();
    EXPECT_FALSE(window->window()->isVisible());

    auto master = KXNIBController::create<KXMasterDetailViewController>();
    ASSERT_NE(master, nullptr);
    EXPECT_NE(master->splitView(), nullptr);
    EXPECT_EQ(master->splitView()->count(), 2);

    auto appender = std::make_shared<KUUnitTestAppender>(0);
    // Subscribed just around the failing call, so the appender receives that call's message and
    // none from the steps above.
    KULogger::sharedLogger().subscribe(appender);
    // A layout that cannot be found gives a null controller, not a half-built one, and one log
    // line that names the layout.
    EXPECT_EQ(KXNIBController::create<KXWrongNIBController>(), nullptr);
    KULogger::sharedLogger().unsubscribe(appender);
    EXPECT_EQ(appender->receivedLogStatements(), QStringList(QStringLiteral("Could not load nib file KXNoSuchLayout!")));
}

} // namespace
