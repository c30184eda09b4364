// The migration panel: a large older library migrates on a worker behind the panel while the
// main thread serves hand-offs and holds the automatic backups; a small one shows no panel.
#include "datastore/KDBackupManager.h"
#include "datastore/KDManagedObjectContext.h"
#include "datastore/KDMigrationPanelController.h"
#include "datastore/KDMigrationSteps.h"
#include "datastore/KDModelManager.h"
#include "datastore/ui/KDMigrationProgressPanel.h"
#include "datastore/ui/KDUserInterfaceWindows.h"
#include "datastore/tests/KDDataStoreTestSupport.h"
#include "datastore/ui/tests/KDDataUITestSupport.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPFolders.h"
#include "platform/core/KPMainThread.h"
#include "platform/core/KPUserDefaults.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProgressBar>
#include <QTabWidget>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

namespace {
// What the step of version 1 does, when set; run on the thread that migrates.
std::function<void(KDManagedObjectContext&)> gKDUIMigrationStep;
} // namespace

// Stands in the registry for the whole test program, so it is met by each migration from version
// 1, not just by those of the tests here. It therefore does nothing unless a test has set the
// hook.
class KDDataUITestV1PreMigration : public KDPreMigration
{
    KP_OBJECT(KDDataUITestV1PreMigration)
public:
    qint64 sourceVersion() const override { return 1; }
    void migrateWithContext(KDManagedObjectContext& context) override
    {
        if (gKDUIMigrationStep)
            gKDUIMigrationStep(context);
    }
};
KP_REGISTER_CLASS(KDDataUITestV1PreMigration, KDPreMigration);

namespace {

// The hook captures a test's locals by reference, so it must be cleared before they go. Declare
// the scope after those locals and before the model manager, so that the manager goes first and
// the hook next.
struct KDMigrationStepScope
{
    explicit KDMigrationStepScope(std::function<void(KDManagedObjectContext&)> step)
    {
        gKDUIMigrationStep = std::move(step);
    }
    ~KDMigrationStepScope() { gKDUIMigrationStep = nullptr; }
};

// Another library whose first automatic backup falls due at once.
struct KDTimedBackups
{
    // The paths build on each other, and members are initialised in declaration order, so the
    // folder has to stay first.
    QString folder = KPFolders::makeTemporaryFolder(QStringLiteral("timed"));
    QString db = QDir(folder).filePath(QStringLiteral("Other.kxdb"));
    QString today = QDir(folder).filePath(QStringLiteral("Backup/Today"));
    std::unique_ptr<KDBackupManager> backups;
    KDTimedBackups()
    {
        // Writing an empty file serves to make the folder; the next call removes it and creates a
        // real database at the same path.
        kdUITestWrite(db, "");
        kdTestSqliteCreate();
        KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
        // Set before the manager is made and started. The first backup falls due after 0.05
        // seconds, well inside the step's sleep of 300 milliseconds, and the next an hour later,
        // so at most one is expected during a test.
        defaults.setObject(0.05, QStringLiteral("initialBackupInterval"));
        defaults.setObject(3600.0, QStringLiteral("backupInterval"));
        backups = std::make_unique<KDBackupManager>(db, QDir(folder).filePath(QStringLiteral("Backup")));
        backups->startAutomaticBackup();
    }
    ~KDTimedBackups()
    {
        // The manager goes before its intervals are removed, so it never runs with the defaults
        // missing.
        backups.reset();
        KPUserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("initialBackupInterval"));
        KPUserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("backupInterval"));
    }
    void kdTestSqliteCreate()
    {
        QFile::remove(db);
        kdTestSqlite(db, QStringLiteral("CREATE TABLE t(x); INSERT INTO t VALUES (1);"));
    }
    // A missing Today folder lists no entries, so the count is 0 before the first backup.
    int count() const { return int(QDir(today).entryList({QStringLiteral("*.kxdb.zip")}, QDir::Files).size()); }
};

} // namespace

TEST(KDMigrationProgressPanel, ALargeLibraryMigratesOnAWorkerBehindThePanelWhileHandOffsAreServed)
{
    struct Case
    {
        const char* name;
        bool fails;
        int page;
    };
    // The two cases take the same path up to the end of the step, where the failing one damages
    // the database; they differ in the coordinator and the page shown last.
    for (const Case c : {Case{"success", false, KDMigrationPanelController::SuccessPage},
                         Case{"a failing step", true, KDMigrationPanelController::FailurePage}}) {
        SCOPED_TRACE(c.name);
        KDWindowsScope windows;
        auto* delegate = dynamic_cast<KDUserInterfaceWindows*>(KDUserInterfaceDelegate::shared().get());
        ASSERT_TRUE(delegate);
        KDTimedBackups other;
        KDVersionedLibrary library(1);
        // The padding makes the library large enough for the panel; the test of a small library
        // leaves it out.
        library.padTo(2000001);
        // Written on the worker and read on the main thread, hence atomic. Each starts with a
        // value that fails its check below, so a step that never ran cannot pass.
        std::atomic<bool> onWorker{false}, handedOff{false}, panelShown{false}, panelActive{true};
        std::atomic<int> backupsWhileHeld{-1};
        KDMigrationStepScope step([&](KDManagedObjectContext& context) {
            onWorker = !KPMainThread::isMainThread();
            // Long enough for the other library's timer to fall due inside the panel's loop.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            // Widgets may be touched only on the main thread. The call returns only if the main
            // thread is serving hand-offs, so a blocked main thread would hang the test here.
            KPMainThread::performAndWait([&] {
                handedOff = true;
                QWidget* panel = nullptr;
                for (QWidget* window : QApplication::topLevelWidgets())
                    if (window->windowTitle() == QStringLiteral("Library Migration") && window->isVisible())
                        panel = window;
                panelShown = panel != nullptr;
                // In front, shown without being activated and refusing the focus (the offscreen
                // platform activates every window it shows, so the flags are what can be checked).
                panelActive = !panel || !panel->testAttribute(Qt::WA_ShowWithoutActivating) ||
                              !panel->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus) ||
                              !panel->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
            });
            // Read after the sleep, when the 0.05 second timer is long due: 0 shows that the
            // backup was held back, not that it was early.
            backupsWhileHeld = other.count();
            if (c.fails) {
                // Overwrites the first 100 bytes, which are the SQLite file header, and keeps the
                // rest, so the file is no longer readable as a database.
                QFile file(context.modelManager()->dataBasePath());
                if (file.open(QIODevice::ReadWrite))
                    file.write(QByteArray(100, '\x5a'));
            }
        });
        KDModelManager manager(library.db, library.momd);
        EXPECT_EQ(bool(manager.persistentStoreCoordinator()), !c.fails);
        EXPECT_TRUE(onWorker);
        EXPECT_TRUE(handedOff);
        EXPECT_TRUE(panelShown);
        EXPECT_FALSE(panelActive) << "the panel does not take the focus";
        EXPECT_EQ(backupsWhileHeld, 0) << "no backup starts during the migration";
        ASSERT_TRUE(manager.migrationPanelController());
        // The window outlives the migration and stays on its result page until it is hidden.
        KDMigrationProgressPanel* panel = delegate->migrationPanelWindow(manager.migrationPanelController().get());
        ASSERT_TRUE(panel);
        EXPECT_EQ(panel->tabView()->currentIndex(), c.page);
        EXPECT_EQ(panel->progressIndicator()->maximum(), 0) << "a busy indicator";
        // The backup that fell due waited for the migration and then ran once.
        QCoreApplication::processEvents();
        EXPECT_EQ(other.count(), 1);
        // Hiding makes the delegate drop its window, so the panel pointer must not be used after
        // this.
        panel->hidePanel();
        EXPECT_FALSE(manager.migrationPanelController()->isShown());
        EXPECT_FALSE(delegate->migrationPanelWindow(manager.migrationPanelController().get()));
    }
}

TEST(KDMigrationProgressPanel, ASmallLibraryMigratesOnTheCallingThreadWithoutAPanel)
{
    KDWindowsScope windows;
    auto* delegate = dynamic_cast<KDUserInterfaceWindows*>(KDUserInterfaceDelegate::shared().get());
    KDVersionedLibrary library(1);
    // Starts false, so the check below also proves that the step ran at all.
    std::atomic<bool> onMain{false};
    KDMigrationStepScope step([&](KDManagedObjectContext&) { onMain = KPMainThread::isMainThread(); });
    KDModelManager manager(library.db, library.momd);
    EXPECT_TRUE(manager.persistentStoreCoordinator());
    EXPECT_TRUE(onMain);
    // The controller exists even when no panel is shown, so its presence alone says nothing about
    // a window.
    ASSERT_TRUE(manager.migrationPanelController());
    EXPECT_FALSE(manager.migrationPanelController()->isShown());
    EXPECT_FALSE(delegate->migrationPanelWindow(manager.migrationPanelController().get()));
}
