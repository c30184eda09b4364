/*
 * Builds the sample pages that a KPGallery shows for the data store's windows and lists. Each
 * builder makes a bare page widget and gives it a KDGalleryKeeper child, which owns the objects
 * behind the page, so deleting the page also tears down its samples. The load-failed, backups and
 * destinations pages work on a temporary library folder with placeholder backups; the migration
 * pages need only a controller and a panel. Builders load a view or window before selecting
 * anything in it, because the widgets do not exist earlier.
 */
#include "datastore/ui/KDDataUIGallery.h"

#include "datastore/KDBackupDestination.h"
#include "datastore/KDBackupDestinationsManager.h"
#include "datastore/KDMigrationPanelController.h"
#include "datastore/KDModelManager.h"
#include "datastore/KDUserInterfaceDelegate.h"
#include "datastore/ui/KDBackupDestinationsView.h"
#include "datastore/ui/KDBackupsTableView.h"
#include "datastore/ui/KDDatabaseLoadFailedWindow.h"
#include "datastore/ui/KDMigrationProgressPanel.h"
#include "platform/core/KPFolders.h"
#include "platform/core/KPFormat.h"
#include "platform/ui/KPGallery.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QWidget>
#include <memory>
#include <vector>

namespace {

// A sample library folder with backups, and the objects a page shows, kept with its widget.
class KDGalleryKeeper : public QObject
{
public:
    // As a child of the page, the keeper is deleted by Qt together with it.
    explicit KDGalleryKeeper(QWidget* page) : QObject(page) {}
    ~KDGalleryKeeper() override
    {
        // The sample destinations never reach the stored list.
        if (manager && manager->backupDestinationsManager()) {
            // Has to run while the manager still exists, so it comes before everything else here.
            // The migration pages never set a manager and skip it.
            KDBackupDestinationsManager* destinations = manager->backupDestinationsManager();
            destinations->removeBackupDestinations(destinations->backupDestinations());
            destinations->setupBackupDestinations();
        }
        // The kept views hold bare pointers to the manager or its parts, so they go first, then
        // the manager, and the folder only when nothing uses it.
        kept.clear();
        manager.reset();
        // The check matters: QDir takes an empty path as the current directory, and the migration
        // pages leave the folder empty.
        if (!folder.isEmpty())
            QDir(folder).removeRecursively();
    }
    QString folder;
    std::unique_ptr<KDModelManager> manager;
    std::vector<std::shared_ptr<void>> kept;
};

// Writes the sample backups before making the manager, so they are there whenever it first looks.
// The keeper owns the result; the returned pointer is good only as long as the keeper.
KDModelManager* kdGalleryLibrary(KDGalleryKeeper& keeper)
{
    keeper.folder = KPFolders::makeTemporaryFolder(QStringLiteral("gallery-library"));
    const QDir backup(QDir(keeper.folder).filePath(QStringLiteral("Backup")));
    const char* const files[] = {"Today/2026-12-16_093000-type:regular-mv:88.kxdb.zip",
                                 "Today/2026-12-16_081500-type:manual-mv:88.kxdb.zip",
                                 "Last Month/2026-12-02_180000-type:migration-mv:87.kxdb.zip"};
    for (const char* name : files) {
        const QString path = backup.filePath(QString::fromUtf8(name));
        // Creates the "Today" and "Last Month" folders as needed, because opening a file does not
        // create its parent folders.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        // Two bytes make the file exist but are no complete archive: the samples are there to be
        // listed, not restored.
        if (file.open(QIODevice::WriteOnly))
            file.write("PK");
    }
    keeper.manager =
        std::make_unique<KDModelManager>(QDir(keeper.folder).filePath(QStringLiteral("Xandorack3.kxdb")), QString(), false);
    return keeper.manager.get();
}

QWidget* kdGalleryLoadFailedPage()
{
    auto* page = new QWidget;
    auto* keeper = new KDGalleryKeeper(page);
    KDModelManager* manager = kdGalleryLibrary(*keeper);
    const QString app = kdApplicationName();
    auto window = std::make_shared<KDDatabaseLoadFailedWindow>(
        QStringLiteral("Database corrupt"),
        kpFormat("It seems your %@ Library is corrupt.\nYou can select a backup from the list below and restore the "
                 "database to the selected version.",
                 app),
        manager);
    keeper->kept.push_back(window);
    // The first window() call builds the layout and with it the backups list; before that
    // backupsViewController() is null and the selection below would fail.
    QWidget* shown = window->window();
    // Parenting turns the window into part of the page and hides it, hence the show() after it.
    // runModal is not used here, so the window's endModalRun does nothing.
    shown->setParent(page);
    shown->show();
    window->backupsViewController()->selectRows({0});
    return page;
}

QWidget* kdGalleryBackupsPage()
{
    auto* page = new QWidget;
    auto* keeper = new KDGalleryKeeper(page);
    // Uses the constructor that takes a manager, so the view makes and owns its list model.
    auto view = std::make_shared<KDBackupsTableView>(kdGalleryLibrary(*keeper));
    keeper->kept.push_back(view);
    view->view()->setParent(page);
    view->view()->resize(560, 260);
    view->view()->show();
    // Rows count from 0 in newest-first order, so this is the second newest backup.
    view->selectRows({1});
    return page;
}

QWidget* kdGalleryDestinationsPage()
{
    auto* page = new QWidget;
    auto* keeper = new KDGalleryKeeper(page);
    KDModelManager* manager = kdGalleryLibrary(*keeper);
    KDBackupDestinationsManager* destinations = manager->backupDestinationsManager();
    const QString reachable = QDir(keeper->folder).filePath(QStringLiteral("Shuttle/Xandorack3 Backup.kxdbb"));
    // Only the first destination gets a folder on disk. The second one's path is never created,
    // which makes it the unreachable example.
    QDir().mkpath(reachable);
    QVariantMap first = destinations->createBackupDestinationWithURL(reachable);
    // The destination is a plain map value, so its name and sync time are filled in before it is
    // added to the manager.
    KDBackupDestination::setVolumeName(first, QStringLiteral("Shuttle"));
    KDBackupDestination::setLastSync(first, QDateTime(QDate(2026, 12, 16), QTime(9, 30, 4)));
    QVariantMap second = destinations->createBackupDestinationWithURL(
        QDir(keeper->folder).filePath(QStringLiteral("Server/Library Backup.kxdbb")));
    KDBackupDestination::setVolumeName(second, QStringLiteral("Server"));
    destinations->addBackupDestination(first);
    destinations->addBackupDestination(second);
    destinations->updateBackupDestinations();
    auto view = std::make_shared<KDBackupDestinationsView>(manager);
    keeper->kept.push_back(view);
    view->view()->setParent(page);
    view->view()->resize(560, 200);
    view->view()->show();
    view->selectRows({0});
    return page;
}

// The page numbers are the tab positions in the panel's layout: 0 is progress, 1 success and 2
// failure.
QWidget* kdGalleryMigrationPage(int page)
{
    auto* holder = new QWidget;
    auto* keeper = new KDGalleryKeeper(holder);
    auto controller = std::make_shared<KDMigrationPanelController>();
    auto panel = std::make_shared<KDMigrationProgressPanel>(controller.get());
    // The panel keeps only a bare pointer to its controller, so the keeper has to hold both.
    keeper->kept.push_back(panel);
    keeper->kept.push_back(controller);
    QWidget* window = panel->window();
    // The layout makes a floating tool window that stays on top; these flags turn it into an
    // ordinary widget that can sit inside the holder.
    window->setWindowFlags(Qt::Widget);
    window->setParent(holder);
    window->resize(420, 170);
    window->show();
    // Works only after window() has built the tabs; an earlier call would be ignored and leave the
    // first page showing.
    panel->selectPage(page);
    return holder;
}

} // namespace

// Each size equals the one its widget is given, such as 560 by 420 in the load-failed layout. The
// widgets sit on their pages without a layout, so a change to one size needs the same change to
// the other.
void kdRegisterDataUIGalleryPages(KPGallery& gallery)
{
    gallery.addPage({QStringLiteral("data.load-failed.corrupt"), QSize(560, 420),
                     QStringLiteral("The corrupt-library window with three backups, the newest selected"),
                     kdGalleryLoadFailedPage});
    gallery.addPage({QStringLiteral("data.backups.table"), QSize(560, 260),
                     QStringLiteral("The backups list, newest first, the second selected; no delete button"),
                     kdGalleryBackupsPage});
    gallery.addPage({QStringLiteral("data.backup-destinations"), QSize(560, 200),
                     QStringLiteral("Two destinations: one reachable and selected, one on a volume that is not mounted"),
                     kdGalleryDestinationsPage});
    // The gallery calls its builders without arguments, so a lambda supplies the page number.
    gallery.addPage({QStringLiteral("data.migration-panel.progress"), QSize(420, 170),
                     QStringLiteral("The migration panel while the library is updated"),
                     [] { return kdGalleryMigrationPage(0); }});
    gallery.addPage({QStringLiteral("data.migration-panel.failure"), QSize(420, 170),
                     QStringLiteral("The migration panel after a failed update"), [] { return kdGalleryMigrationPage(2); }});
}
