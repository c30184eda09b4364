// The backups list and the backup destinations as views: rows, order, enablement, the alerts and
// panels they ask through the presenter, and the composite backup view.
#include "datastore/KDBackupDestination.h"
#include "datastore/KDBackupDestinationsManager.h"
#include "datastore/KDBackupDestinationsViewController.h"
#include "datastore/KDBackupManager.h"
#include "datastore/KDBackupsTableViewController.h"
#include "datastore/KDModelManager.h"
#include "datastore/KDUserInterfaceDelegate.h"
#include "datastore/ui/KDBackupDestinationsView.h"
#include "datastore/ui/KDBackupViewController.h"
#include "datastore/ui/KDBackupsTableView.h"
#include "datastore/ui/tests/KDDataUITestSupport.h"
#include "platform/core/KPFolders.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/ui/KPArrayController.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QTableView>
#include <gtest/gtest.h>

namespace {

// A library folder with backup files of the given names (relative to "Backup") and a closed manager.
struct KDBackupFolder
{
    // Version 6 is the newest model in the folder, so the manager has nothing to migrate. The
    // library is declared before the manager and therefore outlives it.
    KDVersionedLibrary library{6, 1};
    std::unique_ptr<KDModelManager> manager;
    explicit KDBackupFolder(const QStringList& files)
    {
        // Each file holds the same two bytes, so the dates, versions and types the list shows can
        // come only from the file names.
        for (const QString& file : files)
            kdUITestWrite(QDir(library.folder).filePath(QStringLiteral("Backup/") + file), "PK");
        manager = std::make_unique<KDModelManager>(library.db, library.momd, false);
    }
};

QString kdCell(QTableView* table, int row, int column)
{
    return table->model()->index(row, column).data().toString();
}

// Standard defaults outlive a test, so the destinations are cleared on entry and again on exit,
// even when an ASSERT returns early. Declare it before the view: it is then destroyed after it,
// and clears whatever the view stored.
struct KDDestinationsDefaults
{
    KDDestinationsDefaults() { KPUserDefaults::standardUserDefaults().removeObjectForKey(kKeyBackupDestinations); }
    ~KDDestinationsDefaults() { KPUserDefaults::standardUserDefaults().removeObjectForKey(kKeyBackupDestinations); }
};

} // namespace

// Four files give three rows, as notes.txt is no backup. The order follows the date in the name
// and not the folder: 2014, then 2013, then the undated file, although that one lies in Today.
TEST(KDBackupsTableView, ListsBackupFilesNewestFirstAndEnablesRestoreForOneKnownVersion)
{
    KDWindowsScope windows;
    KDBackupFolder folder({QStringLiteral("Today/a.kxdb.zip"), QStringLiteral("Today/notes.txt"),
                           QStringLiteral("Last Month/2014-03-02_101500-type:manual-mv:6.kxdb.zip"),
                           QStringLiteral("Last Year/2013-05-17_143005-type:regular-mv:7.kxdb.zip")});
    KDBackupsTableView view(folder.manager.get());
    ASSERT_TRUE(view.view());
    QTableView* table = view.backupsTableView();
    ASSERT_EQ(table->model()->rowCount(), 3);
    EXPECT_EQ(kdCell(table, 0, 3), QStringLiteral("2014-03-02_101500-type:manual-mv:6.kxdb.zip"));
    EXPECT_EQ(kdCell(table, 1, 3), QStringLiteral("2013-05-17_143005-type:regular-mv:7.kxdb.zip"));
    EXPECT_EQ(kdCell(table, 2, 3), QStringLiteral("a.kxdb.zip"));
    // Columns 0 to 2 are filled from the parsed name and column 3 shows the name itself, so a name
    // without those parts leaves the first three empty.
    for (int column = 0; column < 3; ++column)
        EXPECT_TRUE(kdCell(table, 2, column).isEmpty()) << "the undated backup has no date, version or type";
    EXPECT_EQ(kdCell(table, 0, 2), QStringLiteral("manual"));
    EXPECT_EQ(view.deleteButton(), nullptr) << "no delete button within this system's application";

    struct Case
    {
        QList<int> rows;
        bool restore;
        bool selected;
    };
    // Row 0 has model version 6, which the library knows, and can be restored. Row 1 has version
    // 7, beyond the library's models 1 to 6, row 2 has no version, and rows 0 and 2 together are
    // more than one; these only count as selected. The empty selection gives neither.
    const Case cases[] = {{{}, false, false}, {{0}, true, true}, {{1}, false, true}, {{0, 2}, false, true}, {{2}, false, true}};
    for (const Case& c : cases) {
        view.selectRows(c.rows);
        EXPECT_EQ(view.restoreButton()->isEnabled(), c.restore) << c.rows.size();
        EXPECT_EQ(view.model()->backupsSelected(), c.selected) << c.rows.size();
        // The view's selection must reach the array controller too, with as many indexes as rows
        // were selected.
        EXPECT_EQ(view.backupsArrayController()->selectionIndexes().size(), c.rows.size());
    }

    // A manual backup comes at the top (the rotation before it drops the backup of over a year ago).
    view.createButton()->click();
    // A lower bound only, since the rotation removes files in the same click; the new backup is
    // then looked for in the top row.
    ASSERT_GE(table->model()->rowCount(), 3);
    const QString newest = kdCell(table, 0, 3);
    // Only the day is compared, because the time part depends on when the click ran. The version
    // in the name is 6, the one the library was written with.
    EXPECT_TRUE(newest.startsWith(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd_")))) << qPrintable(newest);
    EXPECT_TRUE(newest.endsWith(QStringLiteral("-type:manual-mv:6.kxdb.zip"))) << qPrintable(newest);
}

// The three names differ only in the hour, so the rows run 12:00, 11:00, 10:00 from the top.
TEST(KDBackupsTableView, DeleteAsksForOneOrSeveralBackupsAndDeletesOnlyOnTheDefaultButton)
{
    KDWindowsScope windows;
    KDBackupFolder folder({QStringLiteral("Today/2014-03-15_100000-type:regular-mv:6.kxdb.zip"),
                           QStringLiteral("Today/2014-03-15_110000-type:regular-mv:6.kxdb.zip"),
                           QStringLiteral("Today/2014-03-15_120000-type:regular-mv:6.kxdb.zip")});
    KDBackupsTableView view(folder.manager.get());
    ASSERT_TRUE(view.view());
    // Answers are matched by message text, so both can be set beforehand: the wording for one
    // backup gets Cancel, the wording for several gets Delete. A wrong singular or plural would
    // leave an answer unused.
    windows.presenter->answerAlert(QStringLiteral("Are you sure you want to permanently delete the selected backup?"),
                                   KPAlertSecondButtonReturn);
    windows.presenter->answerAlert(QStringLiteral("Are you sure you want to permanently delete the selected backups?"),
                                   KPAlertFirstButtonReturn);
    view.selectRows({0});
    view.deleteBackupClicked();
    EXPECT_EQ(view.backupsTableView()->model()->rowCount(), 3) << "cancelled";
    view.selectRows({0, 1});
    view.deleteBackupClicked();
    // With no answer left and exactly two alerts recorded, each deletion asked once and with its
    // own wording.
    EXPECT_FALSE(windows.presenter->hasUnusedAnswers());
    const auto alerts = windows.calls(QStringLiteral("alert"));
    ASSERT_EQ(alerts.size(), 2);
    for (const auto& alert : alerts) {
        EXPECT_EQ(alert.alert.informativeText, QStringLiteral("You can't undo this action."));
        EXPECT_EQ(alert.alert.buttons, (QStringList{QStringLiteral("Delete"), QStringLiteral("Cancel")}));
    }
    // Rows 0 and 1 were the 12:00 and 11:00 backups, so the 10:00 one must be what remains.
    ASSERT_EQ(view.backupsTableView()->model()->rowCount(), 1);
    EXPECT_EQ(kdCell(view.backupsTableView(), 0, 3), QStringLiteral("2014-03-15_100000-type:regular-mv:6.kxdb.zip"));
}

TEST(KDBackupDestinationsView, AddsAnExistingPackageOnceCreatesOneAndRemovesOnlyTheReference)
{
    KDWindowsScope windows;
    KDDestinationsDefaults defaults;
    KDBackupFolder folder({QStringLiteral("Today/2014-03-15_100000-type:regular-mv:6.kxdb.zip")});
    // A destination package is a folder on disk with the kxdbb extension, so making the folder is
    // enough for the view to accept it.
    const QString existing = QDir(folder.library.folder).filePath(QStringLiteral("Shuttle/Old.kxdbb"));
    QDir().mkpath(existing);
    KDBackupDestinationsView view(folder.manager.get());
    ASSERT_TRUE(view.view());
    EXPECT_FALSE(view.removeButton()->isEnabled());

    windows.presenter->answerOpenPanel({KPModalResponseOK, {existing}});
    view.addExistingBackupDestination();
    const auto opens = windows.calls(QStringLiteral("open"));
    ASSERT_EQ(opens.size(), 1);
    // The package is picked as a file although it is a folder: directories cannot be chosen, and
    // packages are not opened up as directories, so the extension decides what can be picked.
    EXPECT_TRUE(opens.first().openOptions.canChooseFiles);
    EXPECT_FALSE(opens.first().openOptions.canChooseDirectories);
    EXPECT_FALSE(opens.first().openOptions.canCreateDirectories);
    EXPECT_FALSE(opens.first().openOptions.treatsFilePackagesAsDirectories);
    EXPECT_EQ(opens.first().openOptions.allowedFileTypes, QStringList{QStringLiteral("kxdbb")});
    ASSERT_EQ(view.tableView()->model()->rowCount(), 1);

    // Again: the alert, and the existing row selected.
    windows.presenter->answerOpenPanel({KPModalResponseOK, {existing}});
    windows.presenter->answerAlert(QStringLiteral("The backup destination is already activated for backups"),
                                   KPAlertFirstButtonReturn);
    view.addExistingBackupDestination();
    EXPECT_FALSE(windows.presenter->hasUnusedAnswers());
    EXPECT_EQ(windows.calls(QStringLiteral("alert")).last().alert.informativeText,
              QStringLiteral("The backup destination has been selected in the table below."));
    // The refused duplicate adds no row; instead row 0 becomes selected, which in turn enables the
    // remove button that was disabled at the start.
    EXPECT_EQ(view.tableView()->model()->rowCount(), 1);
    EXPECT_EQ(view.backupDestinationsController()->selectionIndexes(), QList<qsizetype>{0});
    EXPECT_TRUE(view.removeButton()->isEnabled());

    // The chosen name has no extension, and only its parent folder is made, so the view must both
    // add the extension and create the package.
    const QString created = QDir(folder.library.folder).filePath(QStringLiteral("Server/New"));
    QDir().mkpath(QFileInfo(created).absolutePath());
    windows.presenter->answerSavePanel({KPModalResponseOK, {created}});
    view.createBackupDestination();
    const auto saves = windows.calls(QStringLiteral("save"));
    ASSERT_EQ(saves.size(), 1);
    EXPECT_EQ(saves.first().saveOptions.nameFieldStringValue, QStringLiteral("%1 Backup").arg(kdApplicationName()));
    EXPECT_EQ(saves.first().saveOptions.allowedFileTypes, QStringList{QStringLiteral("kxdbb")});
    ASSERT_EQ(view.tableView()->model()->rowCount(), 2);
    // Creating a destination also copies the library's present backups into it, under the same
    // Today subfolder.
    EXPECT_TRUE(QFileInfo(created + QStringLiteral(".kxdbb/Today/2014-03-15_100000-type:regular-mv:6.kxdb.zip")).isFile());

    view.revealInFinder();
    // The package added first must be revealed, not the one just created.
    EXPECT_EQ(windows.calls(QStringLiteral("reveal")).last().paths, QStringList{existing});

    windows.presenter->answerAlert(QStringLiteral("Are you sure you want to remove the selected backup destination?"),
                                   KPAlertFirstButtonReturn);
    view.selectRows({0});
    view.removeBackupDestination();
    EXPECT_FALSE(windows.presenter->hasUnusedAnswers());
    EXPECT_EQ(windows.calls(QStringLiteral("alert")).last().alert.informativeText,
              QStringLiteral("Only references will be removed."));
    // Removal takes the reference out of the table and the stored defaults: of two destinations
    // the created one is left in both, while the removed package's folder is still on disk.
    ASSERT_EQ(view.tableView()->model()->rowCount(), 1);
    EXPECT_EQ(KDBackupDestination::absoluteFilePath(view.model()->backupDestinations().first()),
              created + QStringLiteral(".kxdbb"));
    EXPECT_TRUE(QFileInfo(existing).isDir()) << "the package stays on its disk";
    EXPECT_EQ(KPUserDefaults::standardUserDefaults().arrayForKey(kKeyBackupDestinations).size(), 1);
}

// Checks the nesting first, each list's view being a child of its own container, and then that
// both have the same size.
TEST(KDBackupViewController, ShowsTheBackupsAboveTheDestinationsEachFillingItsContainer)
{
    KDWindowsScope windows;
    KDDestinationsDefaults defaults;
    KDBackupFolder folder({QStringLiteral("Today/2014-03-15_100000-type:regular-mv:6.kxdb.zip")});
    KDBackupViewController controller(folder.manager.get());
    ASSERT_TRUE(controller.view());
    ASSERT_TRUE(controller.backupsViewController() && controller.backupDestinationsViewController());
    EXPECT_EQ(controller.backupsViewController()->view()->parentWidget(), controller.backupsView());
    EXPECT_EQ(controller.backupDestinationsViewController()->view()->parentWidget(), controller.backupDestinationsView());
    controller.view()->resize(500, 600);
    // Qt lays out child widgets when their window is shown, so the sizes can be compared only
    // after this.
    controller.view()->show();
    EXPECT_EQ(controller.backupsViewController()->view()->size(), controller.backupsView()->size());
    EXPECT_EQ(controller.backupsViewController()->backupsTableView()->model()->rowCount(), 1);
}
