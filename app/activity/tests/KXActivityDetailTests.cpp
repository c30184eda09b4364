// The activity detail: kind views by exact class, the selection it follows, the job chooser's
// jumps, the reveals, the destination tables and the tape views.

#include "app/activity/KXActivityDestinationTable.h"
#include "app/activity/KXActivityGeneralInfoViewController.h"
#include "app/activity/KXActivityGeneralJobKindViews.h"
#include "app/activity/KXActivityGeneralTapeTaskViews.h"
#include "app/activity/KXActivityGeneralTaskKindViews.h"
#include "app/activity/KXActivityInfoSeparatorView.h"
#include "app/activity/KXInfoPanelTextField.h"
#include "app/activity/KXWorkInformationBackgroundView.h"
#include "app/activity/tests/KXWorkSelectionTestFixture.h"
#include "app/browser/KXMainActionServices.h"
#include "app/browser/KXTableLayoutSheet.h"
#include "model/KXArchive.h"
#include "model/KXArchiveTask.h"
#include "model/KXCopyJob.h"
#include "model/KXCopyTask.h"
#include "model/KXDestinationPath.h"
#include "model/KXGeneralCopyOptionsBlob.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXOffloadJob.h"
#include "model/KXProjectInfo.h"
#include "model/KXRenderConfiguration.h"
#include "model/KXRenderJob.h"
#include "model/KXRenderTask.h"
#include "model/KXRestoreTask.h"
#include "model/KXTapeSet.h"
#include "model/KXVerifyTask.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoResource.h"
#include "model/KXVolume.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/ui/KPFonts.h"
#include "platform/ui/KPTreeController.h"
#include "ui/kit/KIColorizedViews.h"
#include "ui/kit/KIMarbleTableSkin.h"
#include "platform/core/KPException.h"
#include "platform/core/KPKeyExtensions.h"
#include "model/ui/KXModelIcons.h"
#include "platform/core/KPNotificationCenter.h"
#include "platform/ui/KPBinding.h"
#include "platform/ui/KPPopUpButton.h"
#include "shared/library/KXSelectionController.h"
#include "shared/library/KXVolumeController.h"

#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLayout>
#include <QTemporaryDir>
#include <QToolButton>
#include <functional>

namespace {

// Kinds the detail must not take for their bases.
// Made outside a library, they answer no key of their own.
class KXDetailTestCopyJob : public KXCopyJob
{
    KP_OBJECT(KXDetailTestCopyJob)
public:
    QVariant valueForKey(const QString&) const override { return {}; }
};
// The task counterpart, which goes through the task chooser instead of the job chooser.
class KXDetailTestCopyTask : public KXCopyTask
{
    KP_OBJECT(KXDetailTestCopyTask)
public:
    QVariant valueForKey(const QString&) const override { return {}; }
};
// Both name their model class as the parent, so a chooser that went by inheritance would take them
// for a copy job and a copy task. An empty kind area therefore shows that the exact class decides.
KP_REGISTER_CLASS(KXDetailTestCopyJob, KXCopyJob);
KP_REGISTER_CLASS(KXDetailTestCopyTask, KXCopyTask);

// A verify task whose file the platform cannot read: the verify view's binding raises.
class KXDetailRaisingVerifyTask : public KXVerifyTask
{
public:
    // Answers with the name of the model class so that the choice by exact class picks the verify
    // view. Under a name of its own the task would get an empty kind area and no binding would
    // ever ask for the file.
    QString className() const override { return QStringLiteral("KXVerifyTask"); }
    QVariant valueForKey(const QString& key) const override
    {
        if (key == QLatin1String("verifyResource"))
            KPException::raise(KPInternalInconsistencyException, QStringLiteral("the file is gone"));
        // The colour still answers although the file raises, which lets the test see whether the
        // status box is coloured after the exception.
        if (key == QLatin1String("statusColor"))
            return QColor(Qt::red);
        return {};
    }
};

// Keeps the log items themselves, since the test needs their level and metadata as well as their
// text, and then passes each one on to the base class.
class KXDetailLogItems : public KXCollectingAppender
{
public:
    void addLogItem(const KULogItemRef& item) override
    {
        items.append(item);
        KXCollectingAppender::addLogItem(item);
    }
    QList<KULogItemRef> items;
};

// The work selection fixture with a volume on a temporary mount, the detail shown offscreen and
// a selection controller in the library's place.
struct KXActivityDetailTest : public KXWorkSelectionTest
{
    // The detail member already exists when this body runs. The body puts the volume, the status
    // image key, the selection controller and the beep hook in place before the view is shown and
    // before a test gives it an object.
    KXActivityDetailTest()
    {
        volume = library.insert<KXVolume>(QStringLiteral("Volume"));
        volume->setMountPath(mount.path());
        volume->setIsOffline(false);
        // The library services' key, registered at start-up in the application.
        KPKeyExtensions::registerKey(QStringLiteral("KXVideoResource"), QStringLiteral("statusImage"),
                                     [](const KPObject& object) {
                                         // The handler gets a plain const reference while
                                         // statusImage takes a shared pointer, so the owner is
                                         // recovered from the object itself. An object that is not
                                         // a video resource, or has no shared owner, gives a null
                                         // pointer here.
                                         const auto resource = std::dynamic_pointer_cast<KXVideoResource>(
                                             std::const_pointer_cast<KPObject>(object.weak_from_this().lock()));
                                         return QVariant::fromValue(XMThumbnail::statusImage(resource));
                                     });
        selection = std::make_shared<KXSelectionController>(library.context);
        selection->initSingleton();
        KXMainActionServices::Overrides overrides;
        overrides.selectionController = selection;
        previousServices = KXMainActionServices::setOverrides(overrides);
        // The hook counts beeps instead of sounding them. It captures this fixture, so it must not
        // stay installed after the fixture is gone.
        previousBeep = kxSetTableLayoutBeep([this] { ++beeps; });
        detail.view()->resize(420, 700);
        detail.view()->show();
    }
    // Both replacements were made through static or free functions and would reach into later
    // tests, so the values they returned when installed are put back here.
    ~KXActivityDetailTest() override
    {
        kxSetTableLayoutBeep(previousBeep);
        KXMainActionServices::setOverrides(previousServices);
    }
    // Inserts a job with one task, both finished successfully. An empty task name stands for a job
    // without tasks, which some cases need.
    std::pair<KXActivityJobRef, KXActivityTaskRef> insert(const QString& job, const QString& task)
    {
        return kxInsertJob(library.context.get(), job, task, KXWorkState::finishedSuccessfullyWorkState()->identifier());
    }
    // Makes the model object alone, on the temporary volume. Nothing is created on disk, so a test
    // that needs the folder or file makes it itself.
    KXDestinationPathRef destination(const QString& relativePath)
    {
        auto path = library.insert<KXDestinationPath>(QStringLiteral("DestinationPath"));
        path->setVolumeInfo(volume);
        path->setRelativePath(relativePath);
        return path;
    }
    // Inserts a clip with one resource on the temporary volume. The file is not written, and
    // without a date the resource gets an invalid creation date, which matters where files are
    // sorted by age.
    KXVideoResourceRef movie(const QString& relativePath, const QDateTime& created = {})
    {
        auto clip = library.insert<KXVideoClip>(QStringLiteral("VideoClip"));
        auto resource = kxInsertResource(library.context.get(), clip, relativePath);
        resource->setResourceType(1);
        resource->setVolume(volume);
        resource->setFileCreationDate(created);
        return resource;
    }
    // Goes straight to the detail and leaves the work selection alone; the test of following a
    // selection goes through the controller instead.
    void show(const KPObjectRef& object) { detail.setRepresentedObject(kpObjectValue(object)); }
    // The controller whose view the area shows, by its place.
    static bool shows(QWidget* area, KPViewController* kind)
    {
        // Asks isViewLoaded before view, so that the question itself does not cause a view to be
        // made. isVisibleTo judges visibility relative to the area, whatever the state of the
        // windows above it, and a null controller counts as not shown.
        return kind && kind->isViewLoaded() && kind->view()->parentWidget() == area && kind->view()->isVisibleTo(area);
    }
    // Goes by visibility and not by the number of children, because an area may keep the hidden
    // view of a kind it showed before.
    static bool isEmpty(QWidget* area)
    {
        for (QWidget* child : area->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (child->isVisibleTo(area))
                return false;
        return true;
    }
    // The prefix takes in both recorded kinds, reveal for a selected file and revealFolder for an
    // opened folder. The list grows through the whole test, so callers compare it with an earlier
    // size or use the total so far.
    QList<KPScriptedPresenter::Call> reveals() const
    {
        QList<KPScriptedPresenter::Call> calls;
        for (const KPScriptedPresenter::Call& call : presenter->calls())
            if (call.kind.startsWith(QLatin1String("reveal")))
                calls.append(call);
        return calls;
    }

    QTemporaryDir mount;
    KXVolumeRef volume;
    std::shared_ptr<KXSelectionController> selection;
    KXMainActionServices::Overrides previousServices;
    std::function<void()> previousBeep;
    int beeps = 0;
    // Declared last, so it is destroyed first, while the volume, its temporary folder and the
    // selection controller still exist.
    KXActivityGeneralInfoViewController detail;
};

} // namespace

// Shows one object after another in the same detail. Each row of the table thus also checks that
// the view of the row before has given up the area.
TEST_F(KXActivityDetailTest, KindViewsGoByExactClassWithTheirTitles)
{
    KXActivityGeneralJobInfoViewController* jobs = detail.jobInfoController();
    KXActivityGeneralTaskInfoViewController* tasks = detail.taskInfoController();
    struct Case
    {
        const char* jobEntity;
        const char* taskEntity;
        bool showTask;
        // Null means that the chooser has no view for this kind; the header is still expected and
        // the title is then not looked at.
        KPViewController* kind;
        QString title;
    };
    // The rows without a view follow rows that have one, so a view left over from the previous
    // kind would show up as an area that is not empty. An archive job has no view of its own
    // although an archive task has.
    const QList<Case> cases = {
        {"OffloadJob", "CopyTask", false, jobs->offloadJobInfoViewController(), QStringLiteral("Offload")},
        {"CopyJob", "CopyTask", false, jobs->theCopyJobInfoViewController(), QStringLiteral("Copy")},
        {"VerifyJob", "VerifyTask", false, jobs->verifyJobInfoViewController(), QStringLiteral("Verify")},
        {"RenderJob", "RenderTask", false, jobs->renderJobInfoViewController(), QStringLiteral("Export")},
        {"ChecksumJob", "", false, nullptr, QString()},
        {"ArchiveJob", "ArchiveTask", false, nullptr, QString()},
        {"CopyJob", "CopyTask", true, tasks->theCopyTaskInfoController(), QStringLiteral("Copy Task")},
        {"RenderJob", "RenderTask", true, tasks->renderTaskInfoController(), QStringLiteral("Export Task")},
        {"VerifyJob", "VerifyTask", true, tasks->verifyTaskInfoController(), QStringLiteral("Verify Task")},
        {"ArchiveJob", "ArchiveTask", true, tasks->archiveTaskInfoController(), QStringLiteral("Archive Task")},
        {"RestoreJob", "RestoreTask", true, tasks->restoreTaskInfoController(), QStringLiteral("Restore Task")},
        {"RelinkJob", "RelinkTask", true, nullptr, QString()},
    };
    for (const Case& c : cases) {
        const auto [job, task] = insert(QLatin1String(c.jobEntity), QLatin1String(c.taskEntity));
        show(c.showTask ? KPObjectRef(task) : KPObjectRef(job));
        const std::string label = std::string(c.showTask ? c.taskEntity : c.jobEntity);
        // The two choosers are different classes, so one side is cast to the common base for the
        // conditional to have a type.
        KPViewController* chooser = c.showTask ? static_cast<KPViewController*>(tasks) : jobs;
        EXPECT_TRUE(shows(detail.detailView(), chooser)) << label;
        QWidget* area = c.showTask ? tasks->detailView() : jobs->detailView();
        if (!c.kind) {
            EXPECT_TRUE(isEmpty(area)) << label << ": no kind view";
            continue;
        }
        EXPECT_TRUE(shows(area, c.kind)) << label;
        const auto* separator = c.kind->view()->findChild<KXActivityInfoSeparatorView*>();
        ASSERT_TRUE(separator) << label;
        EXPECT_EQ(separator->title(), c.title) << label;
    }
    EXPECT_EQ(detail.separatorView()->title(), QStringLiteral("General"));
    EXPECT_EQ(jobs->separatorView()->title(), QStringLiteral("Job"));

    // Subclasses of listed kinds get the header and an empty kind area.
    const auto subJob = std::make_shared<KXDetailTestCopyJob>();
    show(subJob);
    EXPECT_TRUE(isEmpty(jobs->detailView()));
    const auto subTask = std::make_shared<KXDetailTestCopyTask>();
    show(subTask);
    // The task chooser still takes over the detail area from the job chooser; it is just its inner
    // kind area that stays empty.
    EXPECT_TRUE(shows(detail.detailView(), tasks));
    EXPECT_TRUE(isEmpty(tasks->detailView()));
}

// The flag is set on the task's copy options alone, yet the job's title changes too, so the job's
// view must look at its tasks. A job without tasks has no options to ask and keeps the plain
// title.
TEST_F(KXActivityDetailTest, UnverifiedCopiesAreTitledSo)
{
    const auto [offload, offloadTask] = insert(QStringLiteral("OffloadJob"), QStringLiteral("CopyTask"));
    auto options = library.insert<KXGeneralCopyOptionsBlob>(QStringLiteral("GeneralCopyOptionsBlob"));
    options->setShouldSkipVerification(true);
    std::dynamic_pointer_cast<KXCopyTask>(offloadTask)->setGeneralCopyOptions(options);
    show(offload);
    EXPECT_EQ(detail.jobInfoController()->offloadJobInfoViewController()->separatorView()->title(),
              QStringLiteral("Offload (unverified)"));
    show(offloadTask);
    EXPECT_EQ(detail.taskInfoController()->theCopyTaskInfoController()->separatorView()->title(),
              QStringLiteral("Copy Task (unverified)"));
    const auto [bare, none] = insert(QStringLiteral("OffloadJob"), QString());
    show(bare);
    EXPECT_EQ(detail.jobInfoController()->offloadJobInfoViewController()->separatorView()->title(),
              QStringLiteral("Offload"))
        << "a job without tasks";
}

// Goes through the work selection controller, as a click in a list would. One object is shown,
// while two leave the detail without a represented object but keep the last one on screen.
TEST_F(KXActivityDetailTest, FollowsASingleSelectionAndKeepsTheLastObjectOtherwise)
{
    const KXActivityJobRef failed = failedJobs[0];
    controller->didChangeHistorySelectedObjects({kpObjectValue(failed)});
    EXPECT_EQ(kpObjectFromValue(detail.representedObject()), failed);
    EXPECT_TRUE(shows(detail.detailView(), detail.jobInfoController()));
    // Kept for comparison, so that the check after the double selection shows the box did not
    // change colour when the represented object went away.
    const QColor failedColour = detail.statusBox()->backgroundColor();
    EXPECT_EQ(failedColour, failed->valueForKey(QStringLiteral("statusColor")).value<QColor>());

    controller->didChangeHistorySelectedObjects({kpObjectValue(succeededJobs[0]), kpObjectValue(succeededJobs[1])});
    EXPECT_FALSE(detail.representedObject().isValid());
    EXPECT_EQ(kpObjectFromValue(detail.jobInfoController()->representedObject()), failed) << "the last object stays";
    EXPECT_EQ(detail.statusBox()->backgroundColor(), failedColour);

    const KXActivityTaskRef task = succeededJobs[0]->children().value(0);
    // Switches from job to task and back again. In both directions the chooser that takes the area
    // must displace the other, or the two would show together.
    controller->didChangeHistorySelectedObjects({kpObjectValue(task)});
    EXPECT_TRUE(shows(detail.detailView(), detail.taskInfoController()));
    EXPECT_FALSE(shows(detail.detailView(), detail.jobInfoController())) << "the task chooser took the area";
    controller->didChangeHistorySelectedObjects({kpObjectValue(failed)});
    EXPECT_TRUE(shows(detail.detailView(), detail.jobInfoController()));
    EXPECT_FALSE(shows(detail.detailView(), detail.taskInfoController()));
}

// The exception is raised inside a binding while the task is being shown. show must return
// normally, with the exception turned into a log item and the remaining steps, such as colouring
// the box, still carried out.
TEST_F(KXActivityDetailTest, APlatformExceptionWhileShowingIsLoggedAndTheBoxStillColoured)
{
    // Collection starts just before the task is shown and stops right after, which keeps the log
    // of the fixture's setup out of the list.
    const auto log = std::make_shared<KXDetailLogItems>();
    log->start();
    const auto raising = std::make_shared<KXDetailRaisingVerifyTask>();
    show(raising);
    log->stop();
    KULogItemRef logged;
    // Other messages may be logged while the view is built, so the item is found by the text that
    // the task raised.
    for (const KULogItemRef& item : log->items)
        if (item->message() == QLatin1String("the file is gone"))
            logged = item;
    ASSERT_TRUE(logged);
    EXPECT_EQ(logged->logLevel(), 0);
    const QVariantMap metaData = logged->metaData();
    EXPECT_EQ(metaData.value(QStringLiteral("class")).toString(), QStringLiteral("KXActivityGeneralInfoViewController"));
    EXPECT_TRUE(metaData.contains(QStringLiteral("prettyFunctionOutput")));
    EXPECT_TRUE(metaData.value(QStringLiteral("pointer")).toString().startsWith(QLatin1String("0x")));
    EXPECT_TRUE(shows(detail.detailView(), detail.taskInfoController()));
    EXPECT_EQ(detail.statusBox()->backgroundColor(), QColor(Qt::red));
}

// A jump sets the selection of the history's tree controller, which the job chooser is handed
// here. The test checks a listed job, one that is not listed, the restart table and the project.
TEST_F(KXActivityDetailTest, JumpsToRelatedJobsAndTheProject)
{
    KXWorkHistoryViewController history;
    KXActivityGeneralJobInfoViewController* jobs = detail.jobInfoController();
    jobs->setWorkHistoryTreeController(&history.treeController());
    const auto& nodes = history.treeController().arrangedRoot()->childNodes();
    ASSERT_GE(nodes.size(), 3);
    // The third node is the target because a job that is not found selects the first: index path 2
    // cannot be mistaken for that fallback.
    const auto target = kpObjectFromValue<KXActivityJob>(nodes[2]->representedObject());
    jobs->selectJobInWorkHistory(target);
    EXPECT_EQ(history.treeController().selectionIndexPaths(), QList<KPIndexPath>{KPIndexPath{2}});
    jobs->selectJobInWorkHistory(queue[0]);
    EXPECT_EQ(history.treeController().selectionIndexPaths(), QList<KPIndexPath>{KPIndexPath{0}})
        << "a job the history does not list selects the first node";

    // Restarted by: nothing happens without a selection in the restart table.
    const auto [original, originalTask] = insert(QStringLiteral("CopyJob"), QStringLiteral("CopyTask"));
    // Setting the original on the restarted job is enough for the original's own view to list one
    // restart, which is the row the next steps jump from.
    target->setRestartedFrom(original);
    show(target);
    // Empties the selection left by the fallback, so that a jump which should do nothing can be
    // told from one that selects index 0 again.
    history.treeController().setSelectionIndexPaths({});
    show(original);
    ASSERT_EQ(jobs->restartedByArrayController()->arrangedObjects().size(), 1);
    jobs->selectRestartedJob(0);
    EXPECT_TRUE(history.treeController().selectionIndexPaths().isEmpty());
    // The row passed in does not suffice: the jump happens once the restart table's controller has
    // a selection, and it then leads to the target at index 2.
    jobs->restartedByArrayController()->setSelectionIndexes({0});
    jobs->selectRestartedJob(0);
    EXPECT_EQ(history.treeController().selectionIndexPaths(), QList<KPIndexPath>{KPIndexPath{2}});

    // The project is set on the job while the task is what is shown, so the reveal has to go from
    // the task through its job. The project becomes both the current project and the current
    // folder.
    const KXFolderRef project =
        XMManagedObjectContext::insertNewProjectWithName(library.context.get(), QStringLiteral("Feature"));
    originalTask->job()->setProject(project->projectInfo());
    show(originalTask);
    detail.revealProject();
    EXPECT_EQ(selection->currentProject(), project);
    EXPECT_EQ(selection->currentFolder(), project);
}

// Folders are opened, files are selected in their folder, and library reveals change the selection
// controller or beep. The presenter records the calls, so no real file manager is involved.
TEST_F(KXActivityDetailTest, RevealsGoToTheFileManagerOrTheLibrary)
{
    ASSERT_TRUE(QDir(mount.path()).mkpath(QStringLiteral("Card/A001")));
    ASSERT_TRUE(QDir(mount.path()).mkpath(QStringLiteral("Backup")));
    const auto [job, task] = insert(QStringLiteral("OffloadJob"), QStringLiteral("CopyTask"));
    const auto offload = std::dynamic_pointer_cast<KXOffloadJob>(job);
    offload->setSourcePath(destination(QStringLiteral("Card/A001")));
    // The path ends in wildcards that stand for no real folder, so the reveal has to cut them off
    // to get a folder that exists.
    const KXDestinationPathRef backup = destination(QStringLiteral("Backup/") + KXDestinationPath::defaultWildcards());
    offload->setDestinationPaths({backup});
    show(offload);
    KXActivityGeneralOffloadJobInfoViewController* view = detail.jobInfoController()->offloadJobInfoViewController();
    view->revealSourceResourceInFinder();
    view->revealDestinationPathInFinder(0);
    // The table has the single row 0, so 1 and -1 both lie outside it. Of the four calls, the
    // source and row 0 are left, which makes two reveals.
    view->revealDestinationPathInFinder(1);
    view->revealDestinationPathInFinder(-1);
    ASSERT_EQ(reveals().size(), 2) << "clicks outside the rows reveal nothing";
    EXPECT_EQ(reveals()[0].kind, QStringLiteral("revealFolder"));
    EXPECT_EQ(reveals()[0].paths, QStringList{mount.path() + QStringLiteral("/Card/A001")});
    EXPECT_EQ(reveals()[1].kind, QStringLiteral("revealFolder"));
    EXPECT_EQ(reveals()[1].paths, QStringList{backup->absolutePathWithoutDefaultWildcards()});
    // The expected path above comes from the model's own method, so this separate check confirms
    // that no wildcard is left in the result.
    EXPECT_FALSE(reveals()[1].paths.first().contains(QLatin1Char('$')));

    // A render output is selected in its folder, once a configuration is selected.
    const auto [renderJob, renderTask] = insert(QStringLiteral("RenderJob"), QStringLiteral("RenderTask"));
    auto configuration = library.insert<KXRenderConfiguration>(QStringLiteral("RenderConfiguration"));
    configuration->setDestinationPath(destination(QStringLiteral("Backup/A001_C001.mov")));
    std::dynamic_pointer_cast<KXRenderJob>(renderJob)->setRenderConfigurations({configuration});
    show(renderJob);
    KXActivityGeneralRenderJobInfoView* render = detail.jobInfoController()->renderJobInfoViewController();
    // The row number alone reveals nothing, so the count stays at 2 until the controller has a
    // selected configuration.
    render->revealDestinationPathInFinder(0);
    EXPECT_EQ(reveals().size(), 2) << "nothing while no configuration is selected";
    render->destinationPathsArrayController()->setSelectionIndexes({0});
    render->revealDestinationPathInFinder(0);
    ASSERT_EQ(reveals().size(), 3);
    EXPECT_EQ(reveals()[2].kind, QStringLiteral("reveal"));
    EXPECT_EQ(reveals()[2].paths, QStringList{mount.path() + QStringLiteral("/Backup/A001_C001.mov")});

    // A copy job without a source folder only beeps.
    const auto [copy, copyTask] = insert(QStringLiteral("CopyJob"), QStringLiteral("CopyTask"));
    show(copy);
    // Remembered so that the beep can be shown to replace the jump, not to accompany it.
    const KXFolderRef before = selection->currentFolder();
    detail.jobInfoController()->theCopyJobInfoViewController()->revealSourceFolderInLibrary();
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(selection->currentFolder(), before);
}

// Every task view that reveals a media file selects the first frame's file of an image sequence
// (frames 100 to 199, seven digits), which has no single file path of its own.
TEST_F(KXActivityDetailTest, RevealingASequenceSelectsItsFirstFrame)
{
    auto clip = library.insert<KXVideoClip>(QStringLiteral("VideoClip"));
    const KXVideoResourceRef sequence =
        kxInsertResource(library.context.get(), clip, QStringLiteral("Card/A001C001/A001C001_100-199#######.dpx"));
    sequence->setResourceType(0);
    sequence->setVolume(volume);
    ASSERT_TRUE(sequence->isSequence());
    // Frame 100 padded to seven digits gives 0000100, which takes the place of the range and the
    // padding signs in the file name.
    const QString firstFrame = mount.path() + QStringLiteral("/Card/A001C001/A001C001_0000100.dpx");
    KXActivityGeneralTaskInfoViewController& tasks = *detail.taskInfoController();
    const struct
    {
        const char* job;
        const char* task;
        // Each task class keeps its media file in a field of its own, some as one resource and
        // some as a list, so each case brings its own way to set the sequence and its own reveal
        // call.
        std::function<void(const KXActivityTaskRef&)> give;
        std::function<void()> reveal;
    } cases[] = {
        {"CopyJob", "CopyTask",
         [&](const KXActivityTaskRef& task) { std::dynamic_pointer_cast<KXCopyTask>(task)->setSourceResource(sequence); },
         [&] { tasks.theCopyTaskInfoController()->revealSourceResourceInFinder(); }},
        {"RenderJob", "RenderTask",
         [&](const KXActivityTaskRef& task) { std::dynamic_pointer_cast<KXRenderTask>(task)->setSourceResources({sequence}); },
         [&] { tasks.renderTaskInfoController()->revealSourceResourceInFinder(); }},
        {"VerifyJob", "VerifyTask",
         [&](const KXActivityTaskRef& task) { std::dynamic_pointer_cast<KXVerifyTask>(task)->setVerifyResource(sequence); },
         [&] { tasks.verifyTaskInfoController()->revealVerifiedResourceInFinder(); }},
        {"ArchiveJob", "ArchiveTask",
         [&](const KXActivityTaskRef& task) { std::dynamic_pointer_cast<KXArchiveTask>(task)->setSourceResource(sequence); },
         [&] { tasks.archiveTaskInfoController()->selectVideoResourceInFinder(); }},
        {"RestoreJob", "RestoreTask",
         [&](const KXActivityTaskRef& task) {
             std::dynamic_pointer_cast<KXRestoreTask>(task)->setDestinationVideoResources({sequence});
         },
         [&] { tasks.restoreTaskInfoController()->selectDestinationVideoResourcesInFinder(); }},
    };
    for (const auto& c : cases) {
        const auto [job, task] = insert(QString::fromLatin1(c.job), QString::fromLatin1(c.task));
        // The task gets its file before it is shown, so the view finds the sequence when it takes
        // the task over.
        c.give(task);
        show(task);
        // Reveals add up over the five cases, so each one is measured against the count just
        // before it and must add exactly one.
        const qsizetype before = reveals().size();
        c.reveal();
        ASSERT_EQ(reveals().size(), before + 1) << c.task;
        EXPECT_EQ(reveals().last().kind, QStringLiteral("reveal")) << c.task << ": the file selected";
        EXPECT_EQ(reveals().last().paths, QStringList{firstFrame}) << c.task;
    }
}

// Follows the table from no rows to sixty. Row heights depend on the width of the path column and
// the box height on the sum of the rows, so a change of either must carry through to the box.
TEST_F(KXActivityDetailTest, DestinationRowsWrapLongPathsAndTheBoxHoldsThem)
{
    const auto [job, task] = insert(QStringLiteral("CopyJob"), QStringLiteral("CopyTask"));
    const auto copyTask = std::dynamic_pointer_cast<KXCopyTask>(task);
    show(copyTask);
    KXActivityGeneralCopyTaskInfoViewController* view = detail.taskInfoController()->theCopyTaskInfoController();
    KXDestinationTableView* table = view->destinationResourceTable();
    // Without rows the box keeps its least content height of 28 plus 20 around it, which makes 48;
    // the same two numbers appear in the check for one row below.
    EXPECT_EQ(view->destinationBox()->height(), 48) << "no rows";
    // The themed header has no title over the light and the reveal button.
    const auto* header = dynamic_cast<KIMarbleHeaderView*>(table->horizontalHeader());
    ASSERT_TRUE(header);
    for (int column : {KXDestinationTableView::StatusColumn, KXDestinationTableView::RevealColumn})
        EXPECT_TRUE(header->cell(column)->shortenedTitle(header->sectionSize(column)).trimmed().isEmpty()) << column;

    const KXDestinationPathRef shortPath = destination(QStringLiteral("A"));
    copyTask->setResolvedDestinationPaths({shortPath});
    show(copyTask);
    // The height of one text line and the spacing between rows are read from the table, so the
    // expected values follow the font in use.
    const double h = table->tableRowHeight();
    const double s = table->intercellSpacingHeight();
    EXPECT_EQ(table->heightOfRow(0), h);
    EXPECT_EQ(view->destinationBox()->height(), std::max(h + s, 28.0) + 20);

    const KXDestinationPathRef longPath = destination(
        QStringLiteral("Shuttle Drive Backup/Project Nightfall/Day 07/Camera A/A007R2EC/A007C003_220714_R2EC.mov"));
    copyTask->setResolvedDestinationPaths({shortPath, longPath});
    show(copyTask);
    const QString text = longPath->absolutePath();
    const double textWidth = QFontMetricsF(KPFonts::systemFont(11)).horizontalAdvance(text);
    table->setColumnWidth(KXDestinationTableView::PathColumn, 160);
    // A column of 160 leaves 150 for the text. A path 500 wide, for example, needs 500 / 150 = 3.3
    // and so 4 lines.
    const int lines = int(std::ceil(textWidth / 150));
    // With a single line the wrapped and the unwrapped height would be equal, and the checks below
    // would prove nothing.
    ASSERT_GT(lines, 1);
    // The table's order of the two destinations is not taken for granted; the row holding the long
    // path is found by its text.
    const int row = table->pathOfRow(0) == text ? 0 : 1;
    EXPECT_EQ(table->heightOfRow(row), lines * h);
    EXPECT_EQ(table->rowHeight(row), int(lines * h + s)) << "the column resize reloaded the heights";
    // Each row counts with its own height plus one spacing, and the 20 around the content is added
    // once.
    EXPECT_EQ(view->destinationBox()->height(), int(table->heightOfRow(0) + s + table->heightOfRow(1) + s + 20));
    // The column is now at least 10 wider than the text, so the path fits on one line and the row
    // must shrink back to one line height.
    table->setColumnWidth(KXDestinationTableView::PathColumn, int(std::ceil(textWidth)) + 10);
    EXPECT_EQ(table->heightOfRow(row), h) << "widening the column shrinks the row";

    // The reveal button shows only for a destination with its copied file on disk.
    EXPECT_TRUE(table->isRevealCellTransparent(row));
    // The file is brought in before the destination resource, so each condition is tested by
    // itself: on disk without a resource the button stays hidden, and with both it appears.
    ASSERT_TRUE(QDir(mount.path()).mkpath(QFileInfo(text).path()));
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_TRUE(table->isRevealCellTransparent(row)) << "on disk, but no destination resource";
    // Cutting the mount path off the front leaves the path relative to the volume, so the resource
    // leads to the same file as the destination. The check of its absolute path below confirms
    // that the two agree.
    auto copied = kxInsertResource(library.context.get(), nullptr, longPath->absolutePath().mid(mount.path().size()));
    copied->setVolume(volume);
    copyTask->setDestinationVideoResources({copied});
    EXPECT_EQ(copied->absolutePath(), text);
    EXPECT_FALSE(table->isRevealCellTransparent(row));

    // Selecting in the table must reach the array controller, and showing another task must clear
    // both, or the selection would point at a row of the task shown before.
    table->selectRow(0);
    EXPECT_FALSE(view->destinationPathsArrayController()->selectionIndexes().isEmpty());
    const auto [other, otherTask] = insert(QStringLiteral("CopyJob"), QStringLiteral("CopyTask"));
    show(otherTask);
    EXPECT_TRUE(table->selectionModel()->selectedRows().isEmpty()) << "another task clears the selection";
    EXPECT_TRUE(view->destinationPathsArrayController()->selectionIndexes().isEmpty());

    // A box fitted to more rows than its view can show runs on below the view's bottom edge: the
    // view keeps the size it was given (and paints no rows below it) instead of growing to the box.
    QList<KXDestinationPathRef> many;
    // The number fills both places with three digits, so 7 gives Backup 007/A001C007.mov and no
    // two paths are equal.
    for (int i = 0; i < 60; ++i)
        many.append(destination(QStringLiteral("Backup %1/A001C%1.mov").arg(i, 3, 10, QLatin1Char('0'))));
    copyTask->setResolvedDestinationPaths(many);
    // A controller of its own, outside the detail, so that no surrounding layout sets the size of
    // its view and a change from 420 by 300 could come only from the view itself.
    KXActivityGeneralCopyTaskInfoViewController alone;
    alone.view()->resize(420, 300);
    alone.setRepresentedObject(kpObjectValue(copyTask));
    // Layout requests are carried out late. Forcing them here gives the tall box its chance to
    // stretch the view before the size is checked.
    alone.view()->layout()->activate();
    QCoreApplication::processEvents();
    EXPECT_EQ(alone.view()->size(), QSize(420, 300));
    EXPECT_GT(alone.destinationBox()->height(), 60 * (h + s)) << "the box holds every row";
}

// One restored file is shown as text with an icon, several as a pop-up. The pop-up is filled again
// whenever the mounted volumes change, and this must not pile up items or bindings.
TEST_F(KXActivityDetailTest, RestoreViewShowsOneFileOrAPopUpOfSeveral)
{
    KXActivityGeneralRestoreTaskInfoViewController* view = detail.taskInfoController()->restoreTaskInfoController();
    // Before any task a volume change does nothing.
    KPNotificationCenter::defaultCenter().post(KXMountedVolumesChangedNotification);
    EXPECT_FALSE(view->currentRestoreTask());

    const auto [job, task] = insert(QStringLiteral("RestoreJob"), QStringLiteral("RestoreTask"));
    const auto restore = std::dynamic_pointer_cast<KXRestoreTask>(task);
    const QDateTime day(QDate(2026, 7, 14), QTime(9, 0), Qt::UTC);
    // Created 300 seconds after the base time, against 0 and 60 for the two files added later,
    // which fixes the order A, B, C by age.
    const KXVideoResourceRef newest = movie(QStringLiteral("Restore/C/A001_C001.mov"), day.addSecs(300));
    restore->setDestinationVideoResources({newest});
    show(restore);
    EXPECT_TRUE(view->destinationVideoResourcesPopUpButton()->isHidden());
    EXPECT_FALSE(view->destinationVideoResourcesString()->isHidden());
    EXPECT_FALSE(view->destinationVideoResourcesStatusIcon()->isHidden());
    // The text names the folder that holds the file, not the file: Restore/C/A001_C001.mov on the
    // volume is shown as Restore/C under the mount path.
    EXPECT_EQ(view->destinationVideoResourcesString()->text(), mount.path() + QStringLiteral("/Restore/C"));
    EXPECT_EQ(view->errorMessage()->placeholderText(), QStringLiteral("-")) << "no error";

    const KXVideoResourceRef oldest = movie(QStringLiteral("Restore/A/A001_C001.mov"), day);
    const KXVideoResourceRef middle = movie(QStringLiteral("Restore/B/A001_C001.mov"), day.addSecs(60));
    // The files are given in the order newest, oldest, middle, which is sorted neither way, so the
    // pop-up's order must come from the creation dates.
    restore->setDestinationVideoResources({newest, oldest, middle});
    show(restore);
    KPPopUpButton* popUp = view->destinationVideoResourcesPopUpButton();
    EXPECT_FALSE(popUp->isHidden());
    EXPECT_TRUE(view->destinationVideoResourcesString()->isHidden());
    ASSERT_EQ(popUp->count(), 3);
    EXPECT_EQ(popUp->itemText(0), mount.path() + QStringLiteral("/Restore/A")) << "oldest first";
    EXPECT_EQ(popUp->itemText(1), mount.path() + QStringLiteral("/Restore/B"));
    EXPECT_EQ(popUp->itemText(2), mount.path() + QStringLiteral("/Restore/C"));
    EXPECT_EQ(view->popUpItemImageBindingCount(), 3);

    // Fills the pop-up a second time. Three bindings for three items are right; six would mean
    // that the bindings of the removed items were still held.
    KPNotificationCenter::defaultCenter().post(KXMountedVolumesChangedNotification);
    EXPECT_EQ(popUp->count(), 3);
    EXPECT_EQ(view->popUpItemImageBindingCount(), 3) << "the removed items' bindings went with them";
    EXPECT_EQ(view->selectedDestinationVideoResource(), oldest);
    // The reveal goes by the item selected in the pop-up, which after refilling is the first and
    // so the oldest file.
    view->selectDestinationVideoResourcesInFinder();
    ASSERT_EQ(reveals().size(), 1);
    EXPECT_EQ(reveals()[0].paths, QStringList{oldest->absoluteFilePath()});
}

// Shows two archive tasks one after the other in the same view, then goes through the view's
// controls to make sure that none still observes the first task or its file, since a later change
// there would alter what is shown for the second.
TEST_F(KXActivityDetailTest, ASecondArchiveTaskLeavesNoBindingToTheFirst)
{
    KXActivityGeneralArchiveTaskInfoViewController* view = detail.taskInfoController()->archiveTaskInfoController();
    const auto [firstJob, first] = insert(QStringLiteral("ArchiveJob"), QStringLiteral("ArchiveTask"));
    const auto [secondJob, second] = insert(QStringLiteral("ArchiveJob"), QStringLiteral("ArchiveTask"));
    for (const KXActivityTaskRef& task : {first, second}) {
        auto tape = library.insert<KXTapeSet>(QStringLiteral("TapeSet"));
        tape->setName(task == first ? QStringLiteral("Set 1") : QStringLiteral("Set 2"));
        const auto archive = std::dynamic_pointer_cast<KXArchiveTask>(task);
        archive->setTapeSet(tape);
        // The first task gets the file ending in C001 and the second the one ending in C002, each
        // with a clip of its own, so nothing is shared that could hide a leftover binding.
        archive->setSourceResource(movie(QStringLiteral("Card/A001_C00%1.mov").arg(task == first ? 1 : 2)));
    }
    show(first);
    EXPECT_EQ(view->tapeSetName()->text(), QStringLiteral("Set 1"));
    show(second);
    EXPECT_EQ(view->currentArchiveTask(), second);
    EXPECT_EQ(view->tapeSetName()->text(), QStringLiteral("Set 2"));
    const QList<QObject*> bound = {view->selectVideoClipInProjectButton(),
                                   view->clipName(),
                                   view->errorMessage(),
                                   view->tapeSetName(),
                                   view->destinationArchiveLabel(),
                                   view->videoResourceStatusIcon(),
                                   view->videoResourceRevealInFinderButton()};
    const auto firstArchive = std::dynamic_pointer_cast<KXArchiveTask>(first);
    for (QObject* target : bound) {
        for (const QString& name : KPBinding::exposedBindings(target)) {
            const auto info = KPBinding::infoForBinding(target, name);
            // A control may expose bindings that are not in use; these have no info and observe
            // nothing, so they are passed over.
            if (!info)
                continue;
            EXPECT_NE(info->observedObject, first.get()) << name.toStdString();
            // Controls may be bound to the task itself or to its source file, so both objects of
            // the first task are ruled out.
            EXPECT_NE(info->observedObject, firstArchive->sourceResource().get()) << name.toStdString();
        }
    }
    EXPECT_TRUE(view->selectVideoClipInProjectButton()->isEnabled()) << "the file has a clip";
    // The two buttons depend on different things: the clip exists in the library, while the file
    // was never written to the temporary volume.
    EXPECT_FALSE(view->videoResourceRevealInFinderButton()->isEnabled()) << "the file is not on disk";
}
