// The work history over 10,000 finished jobs of 20 tasks each: one keystroke in the search
// field (filter, rearrange and the outline's tree) against a hand-written loop over the same
// jobs with pre-folded names; and one work-state update that moves a job from the queue to the
// history (refetch, rearrange, flat list, the outlines' trees) against a bare fetch of the same
// jobs and tasks, measured in the same run.
#include "app/activity/KXWorkHistoryViewController.h"
#include "app/activity/KXWorkOutlineModel.h"
#include "app/activity/KXWorkQueueViewController.h"
#include "app/activity/KXWorkSelectionController.h"
#include "bench/KorvaneBenchGoal.h"
#include "datastore/KDManagedObjectContext.h"
#include "datastore/KDModelManager.h"
#include "jobs/common/KXJobsModelAccess.h"
#include "model/KXActivityJob.h"
#include "model/KXActivityTask.h"
#include "model/KXWorkState.h"
#include "platform/core/KPFolders.h"
#include "platform/core/KPValue.h"
#include "platform/store/KPFetchRequest.h"
#include "platform/store/KPManagedObjectModel.h"
#include "platform/store/predicates/KPPredicate.h"
#include "platform/ui/KPArrayController.h"
#include "platform/ui/KPTreeController.h"

#include <QApplication>
#include <QDir>
#include <cstdio>

namespace {
constexpr int kActivityBenchJobs = 10000;
constexpr int kActivityBenchTasks = 20;
constexpr int kActivityBenchQueued = 20;
// Matches the task names whose number after the C is 0042. That number is t * 50 + i % 50, so it
// takes the first task of a job with i % 50 equal to 42: 200 of the 10,000 finished jobs. The
// shorter "c004" takes the remainders 40 to 49, so 2,000 jobs.
const QString kActivityBenchText = QStringLiteral("c0042");

// Writes the finished jobs first and the queued ones after them, in one context with a single save
// at the end: 10,020 jobs and 200,400 tasks.
void activityBenchFill(KDManagedObjectContext* context)
{
    const QDateTime start = QDateTime(QDate(2026, 12, 1), QTime(8, 0), Qt::UTC);
    const QString succeeded = KXWorkState::finishedSuccessfullyWorkState()->identifier();
    const QString failed = KXWorkState::finishedUnsuccessfullyWorkState()->identifier();
    const QString scheduled = KXWorkState::scheduledWorkState()->identifier();
    for (int i = 0; i < kActivityBenchJobs + kActivityBenchQueued; ++i) {
        const bool queued = i >= kActivityBenchJobs;
        // The queued test comes first, so that the remainder decides between finished jobs alone.
        // Of those, 0, 7, 14 and so on up to 9,996 fail, which makes 1,429 failed and 8,571
        // successful.
        const QString state = queued ? scheduled : i % 7 == 0 ? failed : succeeded;
        auto job =
            std::dynamic_pointer_cast<KXActivityJob>(context->insertNewObjectForEntityForName(QStringLiteral("CopyJob")));
        job->setName(QStringLiteral("Copy Card %1 to Shuttle").arg(i));
        if (!queued) {
            // Jobs start a minute apart and last 45 seconds, so no two share a start date and none
            // overlap. Queued jobs keep both dates unset.
            job->setStartDate(start.addSecs(i * 60));
            job->setFinishDate(start.addSecs(i * 60 + 45));
        }
        job->setStateIdentifier(state);
        job->setReadFlag(true);
        for (int t = 0; t < kActivityBenchTasks; ++t) {
            auto task = std::dynamic_pointer_cast<KXActivityTask>(
                context->insertNewObjectForEntityForName(QStringLiteral("CopyTask")));
            // The second number is unique within a job and repeats every 50 jobs. Job 142 with
            // task 3 gives 3 * 50 + 42, hence "A142C0192.mov". The largest is 999, so four digits
            // are enough.
            task->setName(
                QStringLiteral("A%1C%2.mov").arg(i % 900, 3, 10, QLatin1Char('0')).arg(t * 50 + i % 50, 4, 10, QLatin1Char('0')));
            if (!queued) {
                task->setStartDate(job->startDate());
                task->setFinishDate(job->finishDate());
            }
            task->setStateIdentifier(state);
            // The one link made here between the two; the hand-written search later reaches the
            // tasks through the job's children.
            task->setJob(job);
        }
    }
    context->save();
}

// The search written out by hand over names folded once beforehand.
struct ActivityBenchFolded
{
    // Keeps the job itself next to its folded names, so that the loop can collect matches as
    // objects, as a filter does.
    KXActivityJobRef job;
    QString name;
    QStringList tasks;
};

// Returns the number of jobs whose own name or one of whose tasks' names contains the text. The
// text is folded in here, so that cost is paid at each call, while the names must arrive already
// folded with the same two options.
qsizetype activityBenchByHand(const QList<ActivityBenchFolded>& jobs, const QString& text)
{
    const QString folded = kpFoldedString(text, KPCaseInsensitivePredicateOption | KPDiacriticInsensitivePredicateOption);
    // Just the count is returned, yet the matches are gathered in a list so that the loop also
    // pays for building its result.
    QList<KXActivityJobRef> kept;
    for (const ActivityBenchFolded& entry : jobs) {
        bool match = entry.name.contains(folded);
        // Tasks are looked at if the job's name did not match, and the loop ends at the first hit.
        // A job without a match costs all 20 comparisons.
        for (qsizetype t = 0; !match && t < entry.tasks.size(); ++t)
            match = entry.tasks[t].contains(folded);
        if (match)
            kept.append(entry.job);
    }
    return kept.size();
}
} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    const QString folder = KPFolders::makeTemporaryFolder(QStringLiteral("activity-bench"));
    KDModelManager manager(QDir(folder).filePath(QStringLiteral("Library.kxdb")),
                           KPManagedObjectModel::installedModelFilePaths().last());
    const KDManagedObjectContextRef context =
        manager.registerNewManagedObjectContextWithName(QStringLiteral("managedObjectContext"));
    activityBenchFill(context.get());
    // The order matters: the model manager first, then the selection controller, which is
    // initialised before it becomes the shared one. The two view controllers are built without
    // arguments, so what they share has to be in place by then.
    KXJobsModelAccess::setModelManager(&manager);
    auto selection = std::make_shared<KXWorkSelectionController>(context);
    selection->initSingleton();
    KXWorkSelectionController::setSharedController(selection);
    KXWorkHistoryViewController history;
    KXWorkQueueViewController queue;

    // Must be the options used inside the hand-written search; names folded otherwise would not
    // match its folded text.
    const unsigned folding = KPCaseInsensitivePredicateOption | KPDiacriticInsensitivePredicateOption;
    QList<ActivityBenchFolded> folded;
    for (const QVariant& value : selection->workHistoryArrayController().content()) {
        const auto job = kpObjectFromValue<KXActivityJob>(value);
        ActivityBenchFolded entry{job, kpFoldedString(job->name(), folding), {}};
        for (const KXActivityTaskRef& task : job->children())
            entry.tasks.append(kpFoldedString(task->name(), folding));
        folded.append(entry);
    }
    const qsizetype expected = activityBenchByHand(folded, kActivityBenchText);
    history.updateJobsSearchPredicate(kActivityBenchText);
    // Read while the search is still applied, then compared with the hand-written count for the
    // exit status. The search is cleared right after, so that the timing starts from the full
    // list.
    const qsizetype listed = history.outlineModel()->rowCount();
    history.updateJobsSearchPredicate(QString());
    std::printf("history: %lld jobs, %lld listed for \"%s\" (hand-written %lld)\n",
                qlonglong(selection->workHistoryArrayController().content().size()), qlonglong(listed),
                qPrintable(kActivityBenchText), qlonglong(expected));

    qsizetype sink = 0;
    const double byHand = korvaneBenchFastest(5, [&] { sink += activityBenchByHand(folded, kActivityBenchText); });
    // The keystroke that narrows "c004" to "c0042"; the wider text is typed before each round.
    double keystroke = 1e9;
    for (int run = 0; run < 5; ++run) {
        // Typed outside the timer, so that each measured keystroke narrows 2,000 jobs to 200 and
        // never repeats a text already applied.
        history.updateJobsSearchPredicate(kActivityBenchText.left(kActivityBenchText.size() - 1));
        keystroke = std::min(keystroke, korvaneBenchFastest(1, [&] {
                                 history.updateJobsSearchPredicate(kActivityBenchText);
                                 sink += history.outlineModel()->rowCount();
                             }));
    }
    // Where the time goes: the history controller's filter alone.
    const QVariantList content = selection->workHistoryArrayController().content();
    const double filterOnly =
        korvaneBenchFastest(5, [&] { sink += selection->workHistoryArrayController().arrangeObjects(content).size(); });
    // Cleared again so that the updates below work on the whole history.
    history.updateJobsSearchPredicate(QString());
    std::printf("per keystroke: hand-written %.2f ms, search field %.2f ms (its filter %.2f ms) (%lld)\n", byHand * 1000,
                keystroke * 1000, filterOnly * 1000, qlonglong(sink % 7));
    const bool searchOk =
        korvaneBenchGoal("search keystroke over 10,000 finished jobs / hand-written loop over pre-folded names",
                         keystroke / byHand, "<=", 2.0, "x");

    // One queued job finishes per round, so every round moves one job.
    QList<KXActivityJobRef> queued;
    for (const QVariant& value : selection->workQueueArrayController().content())
        queued.append(kpObjectFromValue<KXActivityJob>(value));
    const QString succeeded = KXWorkState::finishedSuccessfullyWorkState()->identifier();
    int next = 0;
    const double update = korvaneBenchFastest(5, [&] {
        // Twenty queued jobs are more than the five rounds use up. The check keeps the index in
        // range if the number of rounds is raised, though rounds past the last job would then move
        // nothing.
        if (next < queued.size()) {
            // Changed in memory and not saved before the refetch. The job alone changes state; its
            // tasks stay scheduled.
            queued[next]->setStateIdentifier(succeeded);
            queued[next]->setFinishDate(QDateTime::currentDateTimeUtc());
            ++next;
        }
        selection->refetch();
        // Asks both outlines for their rows, since the job leaves one and enters the other.
        sink += queue.outlineModel()->rowCount() + history.outlineModel()->rowCount();
    });
    // Neither request has a filter or an order, so this is the plain cost of getting the jobs and
    // tasks, with no controller involved.
    const double fetch = korvaneBenchFastest(5, [&] {
        sink += context->executeFetchRequest(KPFetchRequest(QStringLiteral("ActivityJob"))).size();
        sink += context->executeFetchRequest(KPFetchRequest(QStringLiteral("ActivityTask"))).size();
    });
    // Where the time goes: the history's tree built again, and the flat list of jobs and tasks.
    const double treeOnly = korvaneBenchFastest(5, [&] {
        // Hands over the list as it is already arranged, so that filtering and sorting stay out of
        // the tree's own time.
        history.treeController().setContent(selection->workHistoryArrayController().arrangedObjects());
        sink += history.outlineModel()->rowCount();
    });
    const double flatOnly = korvaneBenchFastest(5, [&] {
        selection->updateContent();
        sink += selection->workItemsArrayController().arrangedObjects().size();
    });
    std::printf("per update: bare fetch of jobs and tasks %.2f ms, work-state update %.2f ms (the history's tree %.2f ms, "
                "the flat list %.2f ms) (%lld)\n",
                fetch * 1000, update * 1000, treeOnly * 1000, flatOnly * 1000, qlonglong(sink % 7));
    const bool updateOk = korvaneBenchGoal("work-state update moving a job to the history / bare fetch of jobs and tasks",
                                           update / fetch, "<=", 3.0, "x");
    // Succeeds if both goals are met and the search field listed as many jobs as the hand-written
    // loop. A fast search with a wrong result therefore fails too.
    return searchOk && updateOk && listed == expected ? 0 : 1;
}
