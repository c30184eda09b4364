// Files opened from outside: the offload's scan folder, the busy interface, copy bundles.

#include "app/browser/KXMainActionServices.h"
#include "app/browser/tests/KXVolumesTestLibrary.h"
#include "app/shell/KXFileOpenController.h"
#include "datastore/KDManagedObjectContext.h"
#include "model/KXActivityJob.h"
#include "model/KXActivityTask.h"
#include "model/KXWorkState.h"
#include "platform/core/KPFolders.h"
#include "platform/ui/KPPresenter.h"
#include "shared/library/KXSelectionController.h"
#include "shared/library/tests/KXSharedTestSupport.h"

#include <QDir>
#include <QFile>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// Records the folders the offload wizard is started on.
class KXFakeOffloadWizard : public KXOffloadWizardStarting
{
public:
    // The list belongs to the fixture and is held by plain pointer. A new fake is made whenever
    // the factory is asked, so the record has to live outside the wizard to survive it.
    explicit KXFakeOffloadWizard(QStringList* started) : mStarted(started) {}
    void startWizardWithFilePath(const QString& path) override { mStarted->append(path); }

private:
    QStringList* mStarted;
};

// Swaps in test versions of three things that are reached through static functions: the main
// action services, the presenter and the beep handler. The destructor puts the earlier overrides
// back and clears the other two, so one test's setup does not reach the next.
struct KXFileOpenTest : public ::testing::Test
{
    KXFileOpenTest() : root(KPFolders::makeTemporaryFolder(QStringLiteral("file-open")))
    {
        // The library member is built before this body runs, so its selection controller can be
        // handed over here. The value setOverrides returns is what the destructor restores.
        KXMainActionServices::Overrides overrides;
        overrides.selectionController = library.selection;
        overrides.offloadWizardFactory = [this] { return std::make_shared<KXFakeOffloadWizard>(&started); };
        previous = KXMainActionServices::setOverrides(overrides);
        auto owner = std::make_unique<KPScriptedPresenter>();
        // The plain pointer is taken before ownership moves to KPPresenter, and the tests use it
        // to script answers and read calls. It must not be used once the destructor installs null.
        presenter = owner.get();
        KPPresenter::install(std::move(owner));
        KXFileOpenController::setBeepHandler([this] { ++beeps; });
    }
    ~KXFileOpenTest() override
    {
        // The beep handler and the wizard factory both capture this fixture, so they are removed
        // before its members are destroyed.
        KXFileOpenController::setBeepHandler({});
        KPPresenter::install(nullptr);
        KXMainActionServices::setOverrides(previous);
        QDir(root).removeRecursively();
    }
    // Makes the file (and its folders) below the root; answers its path.
    QString file(const QString& relative) const
    {
        const QString path = root + QLatin1Char('/') + relative;
        QDir().mkpath(QFileInfo(path).absolutePath());
        // The QFile closes when the function returns, so the one byte is written out before a test
        // uses the path.
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write("x");
        return path;
    }
    QString bundle(const QString& name) const
    {
        // A copy bundle is a folder with the suffix .kvncopy. The clip placed inside lets a test
        // see that the contents travel with the bundle.
        const QString path = root + QLatin1Char('/') + name + QStringLiteral(".kvncopy");
        QDir().mkpath(path);
        file(name + QStringLiteral(".kvncopy/A001C001.mov"));
        return path;
    }
    KXActivityTaskRef insertCopyTask(const QString& uid, const KXWorkStateRef& state)
    {
        // kxInsertJob answers a pair, and the task is its second part. The state is passed by
        // identifier.
        const KXActivityTaskRef task = kxInsertJob(library.library.context.get(), QStringLiteral("CopyJob"),
                                                   QStringLiteral("CopyTask"), state->identifier())
                                           .second;
        task->setUid(uid);
        // Only the unsuccessful state gets an error text, so a task in another state carries none
        // from here.
        if (state == KXWorkState::finishedUnsuccessfullyWorkState())
            task->setValueForKey(QStringLiteral("Read error"), QStringLiteral("error"));
        library.library.context->save();
        return task;
    }
    QString trashed(const QString& name) const
    {
        // Follows the freedesktop trash layout, with the moved item under files/ and its record
        // under info/. XDG_DATA_HOME has to be set for the test run, since an unset variable would
        // make this path start at /Trash/.
        return QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME")) + QStringLiteral("/Trash/") + name;
    }

    KXVolumesTestLibrary library;
    KXMainActionServices::Overrides previous;
    KPScriptedPresenter* presenter = nullptr;
    QString root;
    QStringList started;
    int beeps = 0;
    // Built before the constructor body installs the overrides, so the tests depend on the
    // services being looked up when openFiles runs, not when the controller is made.
    KXFileOpenController controller{nullptr};
};

} // namespace

TEST_F(KXFileOpenTest, OffloadsStartOnTheFolderThePathsHaveInCommon)
{
    // This call also creates the folder "Day 1", which the first case opens, so it has to come
    // before the loop.
    const QString spaced = file(QStringLiteral("Day 1/Kärtchen Ä/A001C001.mov"));
    // A folder is expected back as given, without a closing slash, while files give their common
    // folder with one. The comparison has to go by whole path parts: T/A001/x.mov and
    // T/A0010/y.mov share the text "T/A001", yet the common folder is T/. Case counts as well, so
    // Card and card also meet at T/.
    const struct
    {
        const char* name;
        QStringList paths;
        QString folder;
    } cases[] = {
        {"a folder", {root + QStringLiteral("/Day 1")}, root + QStringLiteral("/Day 1")},
        {"one file with spaces and umlauts", {spaced}, root + QStringLiteral("/Day 1/Kärtchen Ä/")},
        {"two clips of one folder",
         {file(QStringLiteral("Card/A001C001.mov")), file(QStringLiteral("Card/A001C002.mov"))},
         root + QStringLiteral("/Card/")},
        {"names that share a beginning",
         {file(QStringLiteral("T/A001/x.mov")), file(QStringLiteral("T/A0010/y.mov"))},
         root + QStringLiteral("/T/")},
        {"folders that differ by case",
         {file(QStringLiteral("T/Card/a")), file(QStringLiteral("T/card/b"))},
         root + QStringLiteral("/T/")},
        {"the same file twice", {spaced, spaced}, root + QStringLiteral("/Day 1/Kärtchen Ä/")},
    };
    for (const auto& c : cases) {
        // The list keeps growing across calls, so without clearing it the exact comparison below
        // would fail from the second case on.
        started.clear();
        EXPECT_EQ(controller.openFiles(c.paths), KXFileOpenController::Success) << c.name;
        EXPECT_EQ(started, QStringList{c.folder}) << c.name;
    }
    EXPECT_EQ(beeps, 0);
}

TEST_F(KXFileOpenTest, NothingToOpenOrABusyInterfaceFails)
{
    const QString clip = file(QStringLiteral("Card/A001C001.mov"));
    EXPECT_EQ(controller.openFiles({}), KXFileOpenController::Failure);
    // One missing path fails the whole call, even though the clip beside it exists.
    EXPECT_EQ(controller.openFiles({root + QStringLiteral("/missing.mov"), clip}), KXFileOpenController::Failure);
    EXPECT_EQ(beeps, 0) << "no beep for nothing to open";

    QWidget window, sheet;
    // A running sheet is what makes the interface busy. Here the same clip fails with one beep,
    // unlike the silent failures above.
    presenter->beginSheet(&sheet, &window, {});
    EXPECT_EQ(controller.openFiles({clip}), KXFileOpenController::Failure);
    EXPECT_EQ(beeps, 1);
    presenter->endSheet(&sheet, 0);
    EXPECT_EQ(controller.openFiles({clip}), KXFileOpenController::Success);
    // One entry after four calls shows that the three failed ones started no wizard.
    EXPECT_EQ(started, QStringList{root + QStringLiteral("/Card/")});
}

TEST_F(KXFileOpenTest, AFinishedTasksBundleIsKeptOnCancelAndTrashedOnOK)
{
    // The bundle below is named after the first part of this uid: 5F3A9C1E matches
    // 5F3A9C1E-77B2-4D0A. A task that finished with an error still counts as finished.
    insertCopyTask(QStringLiteral("5F3A9C1E-77B2-4D0A"), KXWorkState::finishedUnsuccessfullyWorkState());
    const QString path = bundle(QStringLiteral("5F3A9C1E"));
    // The second button is Cancel, as the button list checked below shows.
    presenter->answerAlert(QStringLiteral("Delete copy job file?"), KPAlertSecondButtonReturn);
    EXPECT_EQ(controller.openFiles({path}), KXFileOpenController::Cancelled);
    EXPECT_TRUE(QFileInfo(path).isDir());
    // The jobs folder is shown even though the question was cancelled.
    EXPECT_EQ(library.selection->currentFolder(), library.fixedFolders.jobs);
    // An assertion that ends the test, because the next line reads the first call and an empty
    // list has none.
    ASSERT_EQ(presenter->calls().size(), 1);
    EXPECT_EQ(presenter->calls().first().alert.buttons, (QStringList{QStringLiteral("OK"), QStringLiteral("Cancel")}));

    presenter->answerAlert(QStringLiteral("Delete copy job file?"), KPAlertFirstButtonReturn);
    EXPECT_EQ(controller.openFiles({path}), KXFileOpenController::Success);
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_TRUE(QFileInfo::exists(trashed(QStringLiteral("files/5F3A9C1E.kvncopy/A001C001.mov"))))
        << "moved to the trash, not deleted";
    EXPECT_TRUE(QFileInfo::exists(trashed(QStringLiteral("info/5F3A9C1E.kvncopy.trashinfo"))));
    // The two calls are the two questions, so a third alert would show up here as a wrong count.
    EXPECT_EQ(presenter->calls().size(), 2) << "no failure reported";
}

TEST_F(KXFileOpenTest, ABundleWithoutExactlyOneFinishedTaskOnlyShowsTheJobs)
{
    // Sets up the cases below by uid prefix: AA11 matches two tasks, BB22 one that is still
    // running, and CC33 one finished task that the bundle cc33 must not match, because case
    // counts. No task starts with DD44.
    insertCopyTask(QStringLiteral("AA11-1"), KXWorkState::finishedSuccessfullyWorkState());
    insertCopyTask(QStringLiteral("AA11-2"), KXWorkState::finishedSuccessfullyWorkState());
    insertCopyTask(QStringLiteral("BB22-1"), KXWorkState::startedWorkState());
    insertCopyTask(QStringLiteral("CC33-1"), KXWorkState::finishedSuccessfullyWorkState());
    const struct
    {
        const char* name;
        QString bundle;
    } cases[] = {
        {"no task", QStringLiteral("DD44")},
        {"two tasks", QStringLiteral("AA11")},
        {"a running task", QStringLiteral("BB22")},
        {"another case", QStringLiteral("cc33")},
    };
    for (const auto& c : cases) {
        // Cleared in each pass, so that finding the jobs folder afterwards is the work of this
        // case and not left over from the one before.
        library.selection->setCurrentFolder(nullptr);
        const QString path = bundle(c.bundle);
        EXPECT_EQ(controller.openFiles({path}), KXFileOpenController::Success) << c.name;
        EXPECT_TRUE(QFileInfo(path).isDir()) << c.name;
        EXPECT_EQ(library.selection->currentFolder(), library.fixedFolders.jobs) << c.name;
    }
    EXPECT_TRUE(presenter->calls().isEmpty());
    // A bundle is a folder on disk, yet it must not be taken for one to offload.
    EXPECT_TRUE(started.isEmpty());
}
