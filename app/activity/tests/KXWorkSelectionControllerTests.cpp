#include "app/activity/KXWorkSelectionController.h"
#include "datastore/KDFetchUtility.h"
#include "jobs/common/KXJobsModelAccess.h"
#include "jobs/engine/dispatch/KXWorkStateController.h"
#include "model/KXActivityJob.h"
#include "model/KXActivityTask.h"
#include "model/KXWorkState.h"
#include "model/tests/KXModelTestSupport.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/ui/KPArrayController.h"
#include "platform/ui/KPPresenter.h"
#include "platform/ui/KPResponder.h"
#include "shared/library/tests/KXSharedTestSupport.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace {

QString kxWorkStateID(const KXWorkStateRef& state)
{
    return state->identifier();
}

// A library with two scheduled copy jobs and a running offload, four succeeded and three failed
// copy jobs (the first two failed ones unread, every other finished one stored read), a finished
// render job and an archive job; the selection controller made shared over its main context.
struct KXWorkSelectionTest : public ::testing::Test
{
    KXWorkSelectionTest()
    {
        KXJobsModelAccess::setModelManager(library.manager.get());
        auto* context = library.context.get();
        const QString scheduled = kxWorkStateID(KXWorkState::scheduledWorkState());
        const QString started = kxWorkStateID(KXWorkState::startedWorkState());
        const QString succeeded = kxWorkStateID(KXWorkState::finishedSuccessfullyWorkState());
        const QString failed = kxWorkStateID(KXWorkState::finishedUnsuccessfullyWorkState());
        for (int i = 0; i < 2; ++i)
            queue.append(kxInsertJob(context, QStringLiteral("CopyJob"), QStringLiteral("CopyTask"), scheduled).first);
        queue.append(kxInsertJob(context, QStringLiteral("OffloadJob"), QStringLiteral("CopyTask"), started).first);
        for (int i = 0; i < 4; ++i)
            succeededJobs.append(kxInsertJob(context, QStringLiteral("CopyJob"), QStringLiteral("CopyTask"), succeeded).first);
        for (int i = 0; i < 3; ++i) {
            const auto [job, task] = kxInsertJob(context, QStringLiteral("CopyJob"), QStringLiteral("CopyTask"), failed);
            task->setError(QStringLiteral("Read error"));
            job->setReadFlag(false);
            failedJobs.append(job);
        }
        render = kxInsertJob(context, QStringLiteral("RenderJob"), QStringLiteral("RenderTask"), succeeded).first;
        archive = kxInsertJob(context, QStringLiteral("ArchiveJob"), QString(), succeeded).first;
        for (const KXActivityJobRef& job : succeededJobs + QList<KXActivityJobRef>{render, archive, failedJobs[2]})
            job->setReadFlag(true);
        KPError error;
        EXPECT_TRUE(library.context->save(&error)) << error.description().toStdString();
        controller = std::make_shared<KXWorkSelectionController>(library.context);
        controller->initSingleton();
        KXWorkSelectionController::setSharedController(controller);
        auto presenterOwner = std::make_unique<KPScriptedPresenter>();
        presenter = presenterOwner.get();
        KPPresenter::install(std::move(presenterOwner));
    }
    ~KXWorkSelectionTest() override
    {
        KPPresenter::install(nullptr);
        KXWorkSelectionController::setSharedController(nullptr);
        controller.reset();
        KXJobsModelAccess::setModelManager(nullptr);
    }
    static bool isRead(const KXActivityJobRef& job) { return job->valueForKey(QStringLiteral("isRead")).toBool(); }
    static QVariantList values(const QList<KPObjectRef>& objects)
    {
        QVariantList list;
        for (const KPObjectRef& object : objects)
            list.append(kpObjectValue(object));
        return list;
    }
    quint64 unreadFailed() { return KXWorkStateController::sharedController().unreadFailedJobsCount(); }

    KXLibraryFixture library;
    QList<KXActivityJobRef> queue, succeededJobs, failedJobs;
    KXActivityJobRef render, archive;
    std::shared_ptr<KXWorkSelectionController> controller;
    KPScriptedPresenter* presenter = nullptr;
};

TEST_F(KXWorkSelectionTest, ListsHoldQueueAndHistoryAndTheFlatListHasJobsFollowedByTasks)
{
    EXPECT_EQ(controller->workQueueArrayController().content().size(), 3);
    EXPECT_EQ(controller->workHistoryArrayController().content().size(), 9);
    const QVariantList items = controller->workItemsArrayController().content();
    EXPECT_EQ(items.size(), 3 * 2 + 8 * 2 + 1);
    const auto first = kpObjectFromValue<KXActivityJob>(items.value(0));
    ASSERT_TRUE(first);
    EXPECT_EQ(kpObjectFromValue<KXActivityTask>(items.value(1)), first->children().value(0));

    // A job that finishes moves to the history at the next turn after the work-state update.
    queue[0]->setStartDate(QDateTime::currentDateTimeUtc());
    queue[0]->setFinishDate(QDateTime::currentDateTimeUtc());
    queue[0]->setState(KXWorkState::finishedSuccessfullyWorkState());
    KXWorkStateController::sharedController().didUpdateWorkStatus();
    QCoreApplication::processEvents();
    EXPECT_EQ(controller->workQueueArrayController().content().size(), 2);
    EXPECT_EQ(controller->workHistoryArrayController().content().size(), 10);
}

TEST_F(KXWorkSelectionTest, SelectingOneUnreadHistoryJobMarksItReadInMemoryOnly)
{
    const quint64 before = unreadFailed();
    ASSERT_EQ(before, 2u);
    const KXActivityJobRef job = failedJobs[0];
    ASSERT_FALSE(isRead(job));
    controller->didChangeHistorySelectedObjects({kpObjectValue(job)});
    EXPECT_TRUE(isRead(job));
    EXPECT_EQ(unreadFailed(), before - 1);
    EXPECT_FALSE(job->readFlag().value_or(false)) << "nothing stored yet";
    EXPECT_EQ(controller->failedNonPersistedReadJobs(), QList<KXActivityJobRef>{job});
    EXPECT_EQ(controller->workItemsArrayController().selectedObjects(), QVariantList{kpObjectValue(job)});

    // Persisting stores YES, empties the set, and the count stays down.
    controller->persistReadFlags();
    EXPECT_TRUE(job->readFlag().value_or(false));
    EXPECT_TRUE(controller->failedNonPersistedReadJobs().isEmpty());
    EXPECT_EQ(unreadFailed(), before - 1);
}

TEST_F(KXWorkSelectionTest, SelectionsOtherThanOneHistoryJobMarkNothing)
{
    const KXActivityJobRef a = failedJobs[0];
    const KXActivityJobRef b = failedJobs[1];
    const KXActivityTaskRef task = a->children().value(0);
    const struct
    {
        const char* name;
        QList<KPObjectRef> objects;
        bool queue;
    } cases[] = {
        {"two jobs", {a, b}, false},
        {"a task", {task}, false},
        {"a job and a task", {a, task}, false},
        {"a queue job", {a}, true},
    };
    for (const auto& c : cases) {
        if (c.queue)
            controller->didChangeQueueSelectedObjects(values(c.objects));
        else
            controller->didChangeHistorySelectedObjects(values(c.objects));
        EXPECT_FALSE(isRead(a)) << c.name;
        EXPECT_FALSE(isRead(b)) << c.name;
        EXPECT_EQ(controller->currentSelectedPart(), c.queue ? 1 : 0) << c.name;
    }
    EXPECT_EQ(controller->selectedJobs(), QList<KXActivityJobRef>{a});
    EXPECT_TRUE(controller->selectedTasks().isEmpty());
}

TEST_F(KXWorkSelectionTest, MenuRetitlesAndTogglesReadMarks)
{
    const KXActivityJobRef unread = failedJobs[0];
    const KXActivityJobRef read = succeededJobs[0];
    controller->didChangeHistorySelectedObjects({kpObjectValue(unread), kpObjectValue(read)});
    QString title;
    EXPECT_TRUE(controller->validateMenuItem(KPValidatedItem(QStringLiteral("markSelectionAsRead:")), &title));
    EXPECT_EQ(title, QStringLiteral("Mark as Read"));
    EXPECT_FALSE(controller->validateMenuItem(KPValidatedItem(QStringLiteral("abortSelectedJob:"))));
    controller->markSelectionAsRead();
    EXPECT_TRUE(isRead(unread));
    EXPECT_EQ(controller->failedNonPersistedReadJobs(), QList<KXActivityJobRef>{unread});
    EXPECT_TRUE(controller->successfulNonPersistedReadJobs().isEmpty()) << "the read one is not marked again";

    controller->validateMenuItem(KPValidatedItem(QStringLiteral("markSelectionAsRead:")), &title);
    EXPECT_EQ(title, QStringLiteral("Mark as Unread"));
    controller->markSelectionAsRead();
    EXPECT_FALSE(isRead(unread));
    EXPECT_FALSE(isRead(read));
    EXPECT_EQ(read->readFlag(), std::optional<bool>(false)) << "unread is stored at once";
    EXPECT_TRUE(controller->failedNonPersistedReadJobs().isEmpty());

    // The queue enables only abort, and only for an unfinished job.
    controller->didChangeQueueSelectedObjects({kpObjectValue(queue[0])});
    EXPECT_TRUE(controller->validateMenuItem(KPValidatedItem(QStringLiteral("abortSelectedJob:"))));
    EXPECT_FALSE(controller->validateMenuItem(KPValidatedItem(QStringLiteral("markSelectionAsRead:"))));
    EXPECT_FALSE(controller->validateMenuItem(KPValidatedItem(QStringLiteral("restartAllTasksOfSelectedJob:"))));
}

TEST_F(KXWorkSelectionTest, RestartAlertCancelsAndUnrebuildableKindsAreSkipped)
{
    const qsizetype jobs =
        qsizetype(KDFetchUtility::countOfObjectsForEntity(QStringLiteral("ActivityJob"), library.context.get()));
    controller->didChangeHistorySelectedObjects({kpObjectValue(render), kpObjectValue(archive)});
    presenter->answerAlert(QStringLiteral("Some tasks can't be restarted"), KPAlertSecondButtonReturn);
    controller->restartAllTasksOfSelectedJob();
    ASSERT_EQ(presenter->calls().size(), 1);
    EXPECT_EQ(presenter->calls()[0].alert.buttons,
              (QStringList{QStringLiteral("Restart anyway"), QStringLiteral("Cancel")}));
    EXPECT_EQ(presenter->calls()[0].alert.informativeText,
              QStringLiteral("Some tasks miss essential resources, if you continue only some tasks will restart"));
    presenter->answerAlert(QStringLiteral("Some tasks can't be restarted"), KPAlertFirstButtonReturn);
    controller->restartAllTasksOfSelectedJob();
    EXPECT_EQ(presenter->calls().size(), 2) << "no further message for the skipped kinds";
    EXPECT_EQ(qsizetype(KDFetchUtility::countOfObjectsForEntity(QStringLiteral("ActivityJob"), library.context.get())), jobs);
    EXPECT_FALSE(controller->validateMenuItem(KPValidatedItem(QStringLiteral("restartAllTasksOfSelectedJob:"))));
}

TEST_F(KXWorkSelectionTest, ReadMarksSurviveQuitAndReopen)
{
    controller->didChangeHistorySelectedObjects({kpObjectValue(failedJobs[1])});
    controller->appWillTerminate();
    controller.reset();
    KXWorkSelectionController::setSharedController(nullptr);
    KXJobsModelAccess::setModelManager(nullptr);
    library.reopen();
    KXJobsModelAccess::setModelManager(library.manager.get());
    const auto stored = KDFetchUtility::allObjectsForEntity(
        QStringLiteral("ActivityJob"), KPPredicate::predicateWithFormat(QStringLiteral("readFlag == %@"), {false}),
        library.context.get());
    qsizetype unreadFailedJobs = 0;
    for (const KPManagedObjectRef& object : stored.value_or(QList<KPManagedObjectRef>{}))
        if (std::static_pointer_cast<KXActivityJob>(object)->isFailed())
            ++unreadFailedJobs;
    EXPECT_EQ(unreadFailedJobs, 1) << "only the job never selected stays unread";
}

} // namespace
