// The store's windows with a scripted presenter: the load-failed window and its ways out, the
// save-failure alert from the main thread and from a worker, and the alerts of other libraries
// that go through the same presenter.
#include "datastore/KDBackupManager.h"
#include "datastore/KDBackupsTableViewController.h"
#include "datastore/KDDatabaseLoadFailedWindowController.h"
#include "datastore/KDManagedObjectContext.h"
#include "datastore/KDModelManager.h"
#include "datastore/KDUserInterfaceDelegate.h"
#include "datastore/tests/KDDataStoreTestSupport.h"
#include "datastore/ui/KDBackupsTableView.h"
#include "datastore/ui/KDUserInterfaceWindows.h"
#include "datastore/ui/tests/KDDataUITestSupport.h"
#include "platform/core/KPError.h"
#include "platform/core/KPFolders.h"
#include "platform/core/tests/main/KorvaneTestChild.h"
#include "platform/ui/KPPresenter.h"
#include "extensions/files/KUFileOperations.h"
#include "utilities/files/KUPathUtility.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QUrl>
#include <deque>
#include <gtest/gtest.h>

namespace KXRenderJobFCPXXML {
// The job engine's alert hook (its header is internal to the job engine).
using AlertPresenter = std::function<void(const QString& title, const QString& message, const QString& button)>;
// These two declarations stand in for that header, so their namespace and parameters must stay
// equal to the engine's definitions. A changed parameter list shows up as an unresolved symbol at
// link time, not as a compile error here.
void setAlertPresenter(AlertPresenter presenter);
void openFCPXXMLFileURL(const QUrl& url);
} // namespace KXRenderJobFCPXXML

namespace {

// A closed library of the latest model with one manual backup of it.
struct KDBackedUpLibrary
{
    KDVersionedLibrary library{6};
    QString dump;
    // The backup and the dump are both taken from the undamaged database, so the dump is the
    // reference text a restored library is compared with. The check is an EXPECT because
    // googletest's ASSERT macros return from the function and cannot be used in a constructor.
    KDBackedUpLibrary()
    {
        KDBackupManager backups(library.db, QDir(library.folder).filePath(QStringLiteral("Backup")), library.momd);
        EXPECT_TRUE(backups.backupDataModelWithBackupType(KDBackupTypeManual));
        dump = kdTestSqlite(library.db, QStringLiteral(".dump"));
    }
    const QString& path() const { return library.db; }
    QString backupFolder() const { return QDir(library.folder).filePath(QStringLiteral("Backup/Today")); }
    // A fixture damaged by the test: cut short in its second page.
    void truncate() const
    {
        // Keeps 4196 bytes: the first 4096 stay whole, SQLite's file header among them, and the
        // rest of the content is gone. The size check comes first because resizing a shorter file
        // would lengthen it instead of cutting it. A failed ASSERT leaves only this method, and
        // the calling test goes on.
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_GT(file.size(), 4096 + 100);
        ASSERT_TRUE(file.resize(4096 + 100));
    }
};

// Puts counters in the place of quitting and relaunching, so a test can take either way out of the
// window and still be running to check which one was taken. The hooks hold this object's address,
// so it has to live as long as a window can call them.
struct KDWayOutHooks
{
    int quits = 0;
    int relaunches = 0;
    KDWayOutHooks()
    {
        KDDatabaseLoadFailedWindowController::setQuitHook([this] { ++quits; });
        // Counts the call and gives true, since the counter is at least 1 after the increment; the
        // caller is told that the relaunch worked.
        KDBackupsTableViewController::setRelaunchHook([this] { return ++relaunches > 0; });
    }
    // The hooks belong to the classes and not to a window, so they would outlast the test and
    // write into a destroyed object if they were not reset here.
    ~KDWayOutHooks()
    {
        KDDatabaseLoadFailedWindowController::setQuitHook(nullptr);
        KDBackupsTableViewController::setRelaunchHook(nullptr);
    }
};

// The member of a zip, read with Python's zipfile.
QByteArray kdUITestZipMember(const QString& archive, const QString& member)
{
    // Nothing is reported from here: when python3 does not start or the member is not in the
    // archive, the standard output stays empty, and the caller has to treat an empty result as a
    // failure.
    QProcess python;
    python.start(
        QStringLiteral("python3"),
        {QStringLiteral("-c"),
         QStringLiteral("import sys, zipfile; sys.stdout.buffer.write(zipfile.ZipFile(sys.argv[1]).read(sys.argv[2]))"),
         archive, member});
    python.waitForFinished(60000);
    return python.readAllStandardOutput();
}

QString kdCorruptMessage()
{
    return QStringLiteral(
               "It seems your %1 Library is corrupt.\nYou can select a backup from the list below and restore the "
               "database to the selected version.")
        .arg(kdApplicationName());
}

} // namespace

TEST(KDDatabaseLoadFailedWindow, ADamagedLibraryShowsTheWindowAndQuitCallsTheQuitHook)
{
    KDWindowsScope windows;
    KDWayOutHooks hooks;
    KDBackedUpLibrary library;
    library.truncate();
    QString title, message;
    // The starting values are ones the checks below reject, so a callback that never ran cannot
    // pass for a window with the right content.
    int rows = -1;
    bool deleteButton = true;
    // The answer is scripted before the manager is built because the manager's constructor opens
    // the damaged library and shows the window. The callback runs inside that constructor, which
    // is why the values it collects can be checked right after it.
    windows.presenter->answerSheet(QStringLiteral("Database corrupt"), [&](QWidget* window) {
        title = window->findChild<QLabel*>(QStringLiteral("errorTitle"))->text();
        auto* field = window->findChild<QLabel*>(QStringLiteral("errorMessageTextField"));
        message = field->text();
        // heightForWidth gives the height the wrapped text needs at the label's present width; a
        // smaller label would cut off the end of the message.
        EXPECT_GE(field->height(), field->heightForWidth(field->width())) << "the message field fits its text";
        rows = window->findChild<QTableView*>(QStringLiteral("backupsTableView"))->model()->rowCount();
        deleteButton = window->findChild<QPushButton*>(QStringLiteral("deleteButton")) != nullptr;
        window->findChild<QPushButton*>(QStringLiteral("quitButton"))->click();
    });
    KDModelManager manager(library.path(), library.library.momd);
    // An answer left over would mean that no window with this title was presented.
    EXPECT_FALSE(windows.presenter->hasUnusedAnswers());
    EXPECT_EQ(title, QStringLiteral("Database corrupt"));
    EXPECT_EQ(message, kdCorruptMessage());
    EXPECT_EQ(rows, 1);
    EXPECT_FALSE(deleteButton);
    EXPECT_EQ(hooks.quits, 1);
    EXPECT_EQ(hooks.relaunches, 0);
}

TEST(KDDatabaseLoadFailedWindow, ClosingTheWindowQuitsAndLeavesTheLibraryAsItWas)
{
    // The real presenter: the window's close is the way out, through Qt's own close.
    KDWindowsScope windows;
    // Takes the scope's scripted presenter out again, so it has to follow the scope. No answer is
    // scripted in this test, and the timer below has to find and close the window.
    KPPresenter::install(nullptr);
    KDWayOutHooks hooks;
    KDBackedUpLibrary library;
    library.truncate();
    // Read after the truncation, so the comparison at the end is with the damaged bytes: it fails
    // if the library was repaired, restored or rewritten. A file that cannot be opened gives an
    // empty array, which cannot equal the 4196 bytes read later.
    const QByteArray before = [&] {
        QFile file(library.path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    bool closed = false;
    std::function<void()> closeWhenShown;
    // Looks for the window every 10 ms until it is visible, because it exists only while the
    // manager's constructor is running. The function captures itself by reference to start the
    // next timer, so it is declared before it is assigned, and it stops starting timers once it
    // has closed the window.
    closeWhenShown = [&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->isVisible() && widget->windowTitle() == QStringLiteral("Database corrupt")) {
                // close() gives true only when the widget accepted the close event, so the flag
                // tells more than that the window was found.
                closed = widget->close();
                return;
            }
        }
        QTimer::singleShot(10, closeWhenShown);
    };
    // Queued before the manager is built, since the constructor does not return until the window
    // is gone; the timer fires once the window's own event loop runs.
    QTimer::singleShot(0, closeWhenShown);
    {
        // The block ends the manager before the file is read again, so anything written while it
        // is torn down is covered by the comparison too.
        KDModelManager manager(library.path(), library.library.momd);
    }
    EXPECT_TRUE(closed);
    EXPECT_EQ(hooks.quits, 1) << "a closed window ends the process as Quit does";
    EXPECT_EQ(hooks.relaunches, 0);
    QFile file(library.path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
}

TEST(KDDatabaseLoadFailedWindow, RestoreAsksThenRelaunchesWithTheBackupsDatabase)
{
    KDWindowsScope windows;
    KDWayOutHooks hooks;
    KDBackedUpLibrary library;
    const QString backupFolder = library.backupFolder();
    // The name is needed later to read the zip independently of the restore. Exactly one backup
    // also means that row 0 of the table is the one made by the fixture.
    const QStringList backups = QDir(backupFolder).entryList({QStringLiteral("*.kxdb.zip")}, QDir::Files);
    ASSERT_EQ(backups.size(), 1);
    library.truncate();
    // The click on Restore raises this alert while the sheet's callback is still running, so its
    // answer must be scripted before the manager is built. The first button is Restore, as the
    // button list checked below shows.
    windows.presenter->answerAlert(QStringLiteral("Are you sure you want to restore the database to the selected backup?"),
                                   KPAlertFirstButtonReturn);
    bool restoreEnabled = false;
    windows.presenter->answerSheet(QStringLiteral("Database corrupt"), [&](QWidget* window) {
        auto* table = window->findChild<QTableView*>(QStringLiteral("backupsTableView"));
        // The row is selected before the button's state is read: what is checked is that Restore
        // can be used with a backup selected.
        table->selectRow(0);
        auto* restore = window->findChild<QPushButton*>(QStringLiteral("restoreButton"));
        restoreEnabled = restore->isEnabled();
        restore->click();
    });
    // The relaunch hook only counts, so the constructor carries on in this process after the
    // restore and the same manager can be asked for its coordinator at the end.
    KDModelManager manager(library.path(), library.library.momd);
    EXPECT_TRUE(restoreEnabled);
    EXPECT_FALSE(windows.presenter->hasUnusedAnswers());
    const auto alerts = windows.calls(QStringLiteral("alert"));
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_EQ(alerts.first().alert.informativeText, QStringLiteral("The application will be restarted."));
    EXPECT_EQ(alerts.first().alert.buttons, (QStringList{QStringLiteral("Restore"), QStringLiteral("Cancel")}));
    EXPECT_EQ(hooks.relaunches, 1);
    EXPECT_EQ(hooks.quits, 0);
    // The database is the backup's member, as another reader of zip files sees it.
    const QByteArray member = kdUITestZipMember(QDir(backupFolder).filePath(backups.first()), QStringLiteral("Shoot.kxdb"));
    ASSERT_FALSE(member.isEmpty());
    // The member is written to a temporary folder of its own, away from the library, so that
    // sqlite can open it as a database.
    const QString extracted =
        QDir(KPFolders::makeTemporaryFolder(QStringLiteral("member"))).filePath(QStringLiteral("member.kxdb"));
    kdUITestWrite(extracted, member);
    // Both files are compared as SQL text with the dump taken before the damage. The first check
    // shows that the backup holds the original content, the second that the restore put this
    // content in the library's place.
    EXPECT_EQ(kdTestSqlite(extracted, QStringLiteral(".dump")), library.dump);
    EXPECT_EQ(kdTestSqlite(library.path(), QStringLiteral(".dump")), library.dump);
    EXPECT_TRUE(manager.persistentStoreCoordinator()) << "the restored library opens";
}

TEST(KDDatabaseLoadFailedWindow, ALibraryOfANewerModelShowsTheIncompatibleVersionWindow)
{
    KDWindowsScope windows;
    KDWayOutHooks hooks;
    KDVersionedLibrary library(6);
    // Done before the manager is built, so the manager finds a library it cannot open although the
    // file itself has not been cut.
    library.writeByUnshippedVersion();
    const QString app = kdApplicationName();
    QString message;
    windows.presenter->answerSheet(QStringLiteral("Incompatible %1 Library Version").arg(app), [&](QWidget* window) {
        message = window->findChild<QLabel*>(QStringLiteral("errorMessageTextField"))->text();
        window->findChild<QPushButton*>(QStringLiteral("quitButton"))->click();
    });
    KDModelManager manager(library.db, library.momd);
    EXPECT_FALSE(windows.presenter->hasUnusedAnswers());
    // Only the beginning is compared, because the text goes on with the place to download from.
    // One arg call fills every %1 in the string.
    EXPECT_TRUE(
        message.startsWith(QStringLiteral("It seems your %1 Library was created with a newer version of %1.\nPlease make "
                                          "sure you delete all older versions of %1 and download the latest version from ")
                               .arg(app)))
        << qPrintable(message);
    EXPECT_EQ(hooks.quits, 1);
    // Unlike after a restore, no store is opened: the window's only effect here is the call of the
    // quit hook.
    EXPECT_FALSE(manager.persistentStoreCoordinator());
}

namespace {
// A context whose saves fail with the given error, every time.
class KDUITestFailingContext : public KDManagedObjectContext
{
public:
    using KDManagedObjectContext::KDManagedObjectContext;
    // Never calls the base class, so nothing reaches the store and the changes stay unsaved. Each
    // call hands out the same error.
    bool save(KPError* error = nullptr) override
    {
        kpSetError(error, failure);
        return false;
    }
    // Set this before the first flush; save copies it to the caller's error.
    KPError failure;
};

// An error 1560 that wraps two others, in the order in which the alert must list them. The
// expected text has "Missing mandatory property error" for 1570 and "Generic validation error" for
// 1550, and neither "title is missing" nor "invalid", so the alert's lines have to come from the
// codes and not from the descriptions.
KPError kdUITestMultipleErrors()
{
    const KPError missing(KPCocoaErrorDomain, 1570, {{KPLocalizedDescriptionKey, QStringLiteral("title is missing")}});
    const KPError generic(KPCocoaErrorDomain, 1550, {{KPLocalizedDescriptionKey, QStringLiteral("invalid")}});
    return KPError(KPCocoaErrorDomain, 1560,
                   {{KPLocalizedDescriptionKey, QStringLiteral("Multiple validation errors occurred.")},
                    {KPDetailedErrorsKey, QVariantList{QVariant::fromValue(missing), QVariant::fromValue(generic)}}});
}

// Flushes a changed context whose saves fail; false when the flush did not raise.
bool kdUITestFailFlush(KDStoreFixture& fixture, bool abortOnFlushError)
{
    // The context shares the fixture's coordinator and differs from an ordinary one only in its
    // save.
    KDUITestFailingContext context(QStringLiteral("editor"), fixture.manager.get());
    context.setPersistentStoreCoordinator(fixture.manager->persistentStoreCoordinator());
    context.setAbortOnFlushError(abortOnFlushError);
    context.failure = kdUITestMultipleErrors();
    // The lock covers the insertion, the change and the flush. The exception is caught inside the
    // locked stretch, so unlock is reached whether or not the flush raised.
    context.lock();
    // The inserted item gives the flush something to save; without a change there would be no
    // failing save to report.
    auto item = context.insertNewObjectForEntityForName(QStringLiteral("Item"));
    item->setValueForKey(QStringLiteral("lost"), QStringLiteral("name"));
    bool raised = false;
    try {
        context.flush();
    } catch (const std::exception&) {
        raised = true;
    }
    context.unlock();
    return raised;
}

// The whole text for the error of kdUITestMultipleErrors: one line for each detailed error in its
// order, with a line break after the last one too.
QString kdSaveFailureInformative()
{
    const QString app = kdApplicationName();
    return QStringLiteral("%1 could not save some of your recent changes. Please restart %1 and make sure your latest "
                          "changes were saved to the library.\nMultiple errors occured:\nMissing mandatory property error\n"
                          "Generic validation error\n")
        .arg(app);
}
} // namespace

TEST(KDSaveFailureAlert, ListsEachDetailedErrorAndHasOneButtonFromTheMainThreadAndFromAWorker)
{
    // Each pass builds its own scope and fixture, so the count of one alert in the second pass
    // does not include the alert of the first.
    for (const bool onWorker : {false, true}) {
        SCOPED_TRACE(onWorker ? "worker" : "main thread");
        KDWindowsScope windows;
        KDStoreFixture fixture;
        const QString message = QStringLiteral("Couldn't save %1 library").arg(kdApplicationName());
        windows.presenter->answerAlert(message, KPAlertFirstButtonReturn);
        bool raised = false;
        // Qt's widgets belong to the main thread, so for the worker's alert the main loop has to
        // keep running while the flush waits for its answer. The captured flag is read only after
        // the helper has returned.
        if (onWorker)
            kdRunOnWorkerWithMainLoop([&] { raised = kdUITestFailFlush(fixture, false); });
        else
            raised = kdUITestFailFlush(fixture, false);
        EXPECT_TRUE(raised);
        const auto alerts = windows.calls(QStringLiteral("alert"));
        ASSERT_EQ(alerts.size(), 1);
        EXPECT_EQ(alerts.first().alert.informativeText, kdSaveFailureInformative());
        EXPECT_EQ(alerts.first().alert.buttons, QStringList{QStringLiteral("OK")});
    }
}

// With abortOnFlushError the one button quits; the process then ends at once.
KORVANE_TEST_CHILD(KDSaveFailureAlertBeforeAbort)
{
    KDWindowsScope windows;
    KDStoreFixture fixture;
    // The output is written from the alert's callback, the last point at which the child is sure
    // to be running. It is flushed by hand because an abort does not write out what stdio still
    // holds.
    windows.presenter->answerAlert(
        QStringLiteral("Couldn't save %1 library").arg(kdApplicationName()), KPAlertFirstButtonReturn, [&](QWidget*) {
            const auto alert = windows.presenter->calls().last().alert;
            std::printf("button %s\n", qPrintable(alert.buttons.join(QLatin1Char('|'))));
            std::printf("informative ok %d\n", alert.informativeText == kdSaveFailureInformative());
            std::fflush(stdout);
        });
    // Not expected to return. If it does, the child ends with 0 and the parent's check of the exit
    // code fails.
    kdUITestFailFlush(fixture, true);
    return 0;
}

TEST(KDSaveFailureAlert, WithAbortOnFlushErrorItsButtonQuitsTheApplication)
{
    // The child runs in a process of its own because the abort would otherwise end the whole test
    // program. Its printed lines are the only way the alert's content gets back here.
    const KorvaneChildResult result = korvaneRunTestChild(QStringLiteral("KDSaveFailureAlertBeforeAbort"));
    EXPECT_EQ(result.exitCode, -1) << result.output.constData();
    EXPECT_TRUE(result.output.contains(QStringLiteral("button Quit %1\n").arg(kdApplicationName()).toUtf8()))
        << result.output.constData();
    EXPECT_TRUE(result.output.contains("informative ok 1\n")) << result.output.constData();
}

TEST(KDUserInterfaceWindows, OtherLibrariesAlertsAndAFatalFolderErrorReachThePresenter)
{
    KDWindowsScope windows;
    // Connects the job engine's hook to the store's presenter for this one call. It is set back to
    // null right after it, before any check can leave the test early.
    KXRenderJobFCPXXML::setAlertPresenter(&KDUserInterfaceWindows::presentAlert);
    windows.presenter->answerAlert(QStringLiteral("Could not open file with Final Cut Pro X"), KPAlertFirstButtonReturn);
    KXRenderJobFCPXXML::openFCPXXMLFileURL(QUrl::fromLocalFile(QStringLiteral("/nonexistent/a.fcpxml")));
    KXRenderJobFCPXXML::setAlertPresenter(nullptr);
    auto alerts = windows.calls(QStringLiteral("alert"));
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_EQ(alerts.first().alert.informativeText, QStringLiteral("Make sure Final Cut Pro X is running"));
    EXPECT_EQ(alerts.first().alert.buttons, QStringList{QStringLiteral("OK")});

    // A folder that cannot be made: its alert is modal, so the quit that follows it waits for the answer.
    const QString blocked = QDir(KPFolders::makeTemporaryFolder(QStringLiteral("fatal"))).filePath(QStringLiteral("file"));
    // A regular file stands where the parent folder should be, so creating the folder fails
    // whatever rights the test runs with.
    kdUITestWrite(blocked, "a file, not a folder");
    const QString path = QDir(blocked).filePath(QStringLiteral("Thumbnails"));
    KPError expected;
    // A first attempt that shows no alert supplies the error whose texts the alert must carry. The
    // path stays blocked, so the call below fails for the same reason.
    ASSERT_FALSE(KUFileOperations::createDirectory(path, true, &expected));
    bool answeredInside = false;
    windows.presenter->answerAlert(expected.localizedDescription(), KPAlertFirstButtonReturn,
                                   [&](QWidget*) { answeredInside = true; });
    // This must not return before the alert is answered; answeredInside shows that the callback
    // ran during the call and not from a later event.
    KUPathUtility::createDirectoryAtPath(path);
    EXPECT_FALSE(windows.presenter->hasUnusedAnswers());
    EXPECT_TRUE(answeredInside);
    alerts = windows.calls(QStringLiteral("alert"));
    // The list still holds the alert from the first half of the test, so the folder's alert is the
    // second and last one.
    ASSERT_EQ(alerts.size(), 2);
    EXPECT_EQ(alerts.last().alert.informativeText, expected.localizedFailureReason());
}
