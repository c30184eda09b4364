/*
 * Checks how selection, read marks, restarting and the history filters behave over the fixture's
 * jobs. Selections go straight into the shared selection controller, and results are read back
 * from its array controllers, from the in-memory read state and from the stored flags. The filter
 * tests give the finished jobs names and dates relative to a fixed moment, then drive a history
 * view controller whose filters show in the shared controller's arranged history. Timers run on a
 * test clock advanced by hand while dates come from a replaceable function, so the two move
 * separately.
 */
#include "app/activity/tests/KXWorkSelectionTestFixture.h"
#include "app/shell/KXApplicationShell.h"
#include "platform/core/KPNotificationCenter.h"

namespace {

TEST_F(KXWorkSelectionTest, ListsHoldQueueAndHistoryAndTheFlatListHasJobsFollowedByTasks)
{
    EXPECT_EQ(controller->workQueueArrayController().content().size(), 3);
    EXPECT_EQ(controller->workHistoryArrayController().content().size(), 9);
    const QVariantList items = controller->workItemsArrayController().content();
    // Three queue jobs and eight history jobs bring one task each and the archive job has none: 6
    // + 16 + 1 = 23 rows.
    EXPECT_EQ(items.size(), 3 * 2 + 8 * 2 + 1);
    const auto first = kpObjectFromValue<KXActivityJob>(items.value(0));
    ASSERT_TRUE(first);
    EXPECT_EQ(kpObjectFromValue<KXActivityTask>(items.value(1)), first->children().value(0));

    // A job that finishes moves to the history at the next turn after the work-state update.
    queue[0]->setStartDate(QDateTime::currentDateTimeUtc());
    queue[0]->setFinishDate(QDateTime::currentDateTimeUtc());
    queue[0]->setState(KXWorkState::finishedSuccessfullyWorkState());
    // The work-state controller is told of the change, and the event loop has to turn before the
    // lists are checked. No job is lost on the way: 3 + 9 before, 2 + 10 after.
    KXWorkStateController::sharedController().didUpdateWorkStatus();
    QCoreApplication::processEvents();
    EXPECT_EQ(controller->workQueueArrayController().content().size(), 2);
    EXPECT_EQ(controller->workHistoryArrayController().content().size(), 10);
}

// The flat list keeps each job's task order between updates: a task added to a job, or one whose
// creation date changes, still takes its place.
TEST_F(KXWorkSelectionTest, TheFlatListFollowsTasksAddedToAJobAndTheirNewDates)
{
    const KXActivityJobRef job = queue[0];
    const KXActivityTaskRef first = job->children().value(0);
    ASSERT_TRUE(first);
    // Collects the run of tasks directly below the job; the first value that is no task, such as
    // the next job, ends it. The content is read anew at each call, so the lambda serves after
    // every update.
    const auto tasksAfterJob = [&] {
        const QVariantList items = controller->workItemsArrayController().content();
        const qsizetype at = items.indexOf(kpObjectValue(job));
        QList<KXActivityTaskRef> tasks;
        for (qsizetype i = at + 1; i < items.size() && kpObjectFromValue<KXActivityTask>(items[i]); ++i)
            tasks.append(kpObjectFromValue<KXActivityTask>(items[i]));
        return tasks;
    };
    auto earlier = std::dynamic_pointer_cast<KXActivityTask>(
        library.context->insertNewObjectForEntityForName(QStringLiteral("CopyTask")));
    // One minute older than the existing task, so it must come first although it was inserted
    // later: creation date decides, not insertion order.
    earlier->setCreationDate(first->creationDate().addSecs(-60));
    earlier->setJob(job);
    // The context settles the new job relation before the controller rebuilds its lists from it.
    library.context->processPendingChanges();
    controller->updateContent();
    EXPECT_EQ(tasksAfterJob(), (QList<KXActivityTaskRef>{earlier, first}));

    // The job keeps the same two tasks here and only a date moves, from 60 seconds before to 60
    // seconds after, so an order remembered from the last update would fail.
    earlier->setCreationDate(first->creationDate().addSecs(60));
    library.context->processPendingChanges();
    controller->updateContent();
    EXPECT_EQ(tasksAfterJob(), (QList<KXActivityTaskRef>{first, earlier}));
}

TEST_F(KXWorkSelectionTest, SelectingOneUnreadHistoryJobMarksItReadInMemoryOnly)
{
    // The fixture has three failed jobs and stores the third as read, which leaves two.
    const quint64 before = unreadFailed();
    ASSERT_EQ(before, 2u);
    const KXActivityJobRef job = failedJobs[0];
    ASSERT_FALSE(isRead(job));
    controller->didChangeHistorySelectedObjects({kpObjectValue(job)});
    EXPECT_TRUE(isRead(job));
    // The count drops from 2 to 1 while the stored flag is still false, so it has to allow for
    // marks that are held only in memory.
    EXPECT_EQ(unreadFailed(), before - 1);
    EXPECT_FALSE(job->readFlag().value_or(false)) << "nothing stored yet";
    EXPECT_EQ(controller->failedNonPersistedReadJobs(), QList<KXActivityJobRef>{job});
    // A selection made in the history is carried over to the flat list of all work items.
    EXPECT_EQ(controller->workItemsArrayController().selectedObjects(), QVariantList{kpObjectValue(job)});

    // Persisting stores YES, empties the set, and the count stays down.
    controller->persistReadFlags();
    EXPECT_TRUE(job->readFlag().value_or(false));
    EXPECT_TRUE(controller->failedNonPersistedReadJobs().isEmpty());
    // The job must not be counted off twice, once for its stored flag and once for its mark in
    // memory: the count stays 1 and does not fall to 0.
    EXPECT_EQ(unreadFailed(), before - 1);
}

TEST_F(KXWorkSelectionTest, SelectionsOtherThanOneHistoryJobMarkNothing)
{
    const KXActivityJobRef a = failedJobs[0];
    const KXActivityJobRef b = failedJobs[1];
    const KXActivityTaskRef task = a->children().value(0);
    // Each row misses the one case that marks a job, a single job selected in the history. The
    // last row sends a failed job through the queue's method, so the list it was selected in
    // matters and not the job's own state.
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
        // Part 0 is the history and part 1 the queue, set by whichever of the two methods was
        // called last.
        EXPECT_EQ(controller->currentSelectedPart(), c.queue ? 1 : 0) << c.name;
    }
    // What remains is the last row's selection alone, since a new selection replaces the earlier
    // one, including its tasks.
    EXPECT_EQ(controller->selectedJobs(), QList<KXActivityJobRef>{a});
    EXPECT_TRUE(controller->selectedTasks().isEmpty());
}

TEST_F(KXWorkSelectionTest, MenuRetitlesAndTogglesReadMarks)
{
    const KXActivityJobRef unread = failedJobs[0];
    const KXActivityJobRef read = succeededJobs[0];
    // One unread job in a mixed selection is enough for the title to offer marking as read.
    controller->didChangeHistorySelectedObjects({kpObjectValue(unread), kpObjectValue(read)});
    QString title;
    EXPECT_TRUE(controller->validateMenuItem(KPValidatedItem(QStringLiteral("markSelectionAsRead:")), &title));
    EXPECT_EQ(title, QStringLiteral("Mark as Read"));
    // Both selected jobs have finished, so there is nothing to abort.
    EXPECT_FALSE(controller->validateMenuItem(KPValidatedItem(QStringLiteral("abortSelectedJob:"))));
    controller->markSelectionAsRead();
    EXPECT_TRUE(isRead(unread));
    EXPECT_EQ(controller->failedNonPersistedReadJobs(), QList<KXActivityJobRef>{unread});
    EXPECT_TRUE(controller->successfulNonPersistedReadJobs().isEmpty()) << "the read one is not marked again";

    // The title is worked out during validation, so it has to be asked for again after the marks
    // changed; now both jobs are read.
    controller->validateMenuItem(KPValidatedItem(QStringLiteral("markSelectionAsRead:")), &title);
    EXPECT_EQ(title, QStringLiteral("Mark as Unread"));
    controller->markSelectionAsRead();
    EXPECT_FALSE(isRead(unread));
    EXPECT_FALSE(isRead(read));
    // Unlike marking as read, this reaches the stored flag without a call to persistReadFlags: the
    // fixture's true becomes false.
    EXPECT_EQ(read->readFlag(), std::optional<bool>(false)) << "unread is stored at once";
    // The other job's mark had lived only in memory, so unmarking it must also take it out of the
    // waiting set, or a later persist would store it as read.
    EXPECT_TRUE(controller->failedNonPersistedReadJobs().isEmpty());

    // The queue enables only abort, and only for an unfinished job.
    controller->didChangeQueueSelectedObjects({kpObjectValue(queue[0])});
    // The first queue job is scheduled and so still unfinished.
    EXPECT_TRUE(controller->validateMenuItem(KPValidatedItem(QStringLiteral("abortSelectedJob:"))));
    EXPECT_FALSE(controller->validateMenuItem(KPValidatedItem(QStringLiteral("markSelectionAsRead:"))));
    EXPECT_FALSE(controller->validateMenuItem(KPValidatedItem(QStringLiteral("restartAllTasksOfSelectedJob:"))));
}

TEST_F(KXWorkSelectionTest, RestartAlertCancelsAndUnrebuildableKindsAreSkipped)
{
    // Baseline for the end of the test: a restart that rebuilt either job would add to this count.
    const qsizetype jobs =
        qsizetype(KDFetchUtility::countOfObjectsForEntity(QStringLiteral("ActivityJob"), library.context.get()));
    controller->didChangeHistorySelectedObjects({kpObjectValue(render), kpObjectValue(archive)});
    // The answer has to be scripted before the call that shows the alert. The second button is
    // Cancel, following the order of titles checked below.
    presenter->answerAlert(QStringLiteral("Some tasks can't be restarted"), KPAlertSecondButtonReturn);
    controller->restartAllTasksOfSelectedJob();
    ASSERT_EQ(presenter->calls().size(), 1);
    EXPECT_EQ(presenter->calls()[0].alert.buttons,
              (QStringList{QStringLiteral("Restart anyway"), QStringLiteral("Cancel")}));
    EXPECT_EQ(presenter->calls()[0].alert.informativeText,
              QStringLiteral("Some tasks miss essential resources, if you continue only some tasks will restart"));
    // This time the first button, "Restart anyway", lets the restart go ahead, yet neither the
    // render nor the archive job is built anew.
    presenter->answerAlert(QStringLiteral("Some tasks can't be restarted"), KPAlertFirstButtonReturn);
    controller->restartAllTasksOfSelectedJob();
    EXPECT_EQ(presenter->calls().size(), 2) << "no further message for the skipped kinds";
    EXPECT_EQ(qsizetype(KDFetchUtility::countOfObjectsForEntity(QStringLiteral("ActivityJob"), library.context.get())), jobs);
    EXPECT_FALSE(controller->validateMenuItem(KPValidatedItem(QStringLiteral("restartAllTasksOfSelectedJob:"))));
}

// The quit closes the library before the event loop ends (and the application says it quits):
// the marks are stored when the quit says it closes the library.
TEST_F(KXWorkSelectionTest, ReadMarksSurviveQuitAndReopen)
{
    controller->didChangeHistorySelectedObjects({kpObjectValue(failedJobs[1])});
    // Posted while the controller and the library are both alive, because until now the mark
    // exists only in memory.
    KPNotificationCenter::defaultCenter().post(KXApplicationShell::KXApplicationWillCloseLibraryNotification);
    controller.reset();
    // The controller was built on the old context, so the test's own reference and the shared one
    // are both dropped before the library is reopened. The model access gets the manager again
    // afterwards.
    KXWorkSelectionController::setSharedController(nullptr);
    KXJobsModelAccess::setModelManager(nullptr);
    library.reopen();
    KXJobsModelAccess::setModelManager(library.manager.get());
    const auto stored = KDFetchUtility::allObjectsForEntity(
        QStringLiteral("ActivityJob"), KPPredicate::predicateWithFormat(QStringLiteral("readFlag == %@"), {false}),
        library.context.get());
    // Only failed jobs count, because the fixture sets no flag on the queue jobs and they could
    // match the predicate too. The selected job and the third failed one are stored read, leaving
    // one. A fetch that fails yields 0 and so fails the test.
    qsizetype unreadFailedJobs = 0;
    for (const KPManagedObjectRef& object : stored.value_or(QList<KPManagedObjectRef>{}))
        if (std::static_pointer_cast<KXActivityJob>(object)->isFailed())
            ++unreadFailedJobs;
    EXPECT_EQ(unreadFailedJobs, 1) << "only the job never selected stays unread";
}

// The history's filters over the fixture at a fixed moment: Wednesday 16 December 2026,
// 00:00:30, weeks starting on Monday.
struct KXWorkHistoryFilterTest : public KXWorkSelectionTest
{
    KXWorkHistoryFilterTest()
    {
        // This locale starts the week on Monday, which puts the start of "This Week" at 14
        // December.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
        // The function reads the member at each call, so a test can move the date by assigning to
        // it. It captures this object, which is why the destructor has to take it out again.
        KXWorkHistoryViewController::setCurrentDateFunction([this] { return now; });
        // Names the job and lets it run for the minute before the given moment; its state and read
        // flag stay as the fixture left them.
        const auto finish = [](const KXActivityJobRef& job, const QString& name, const QDateTime& at) {
            job->setName(name);
            job->setStartDate(at.addSecs(-60));
            job->setFinishDate(at);
        };
        finish(failedJobs[0], QStringLiteral("Emile offload"), now.addSecs(-10));    // unread, today
        finish(failedJobs[1], QStringLiteral("Card (A) \"B\""), now.addSecs(-3600)); // unread, yesterday
        finish(failedJobs[2], QStringLiteral("Failed early"), now.addDays(-2));      // read, Monday
        finish(succeededJobs[0], QStringLiteral("Copy one"), now.addDays(-10));      // read, this month
        for (int i = 1; i < 4; ++i)
            finish(succeededJobs[i], QStringLiteral("Copy old %1").arg(i), now.addDays(-40)); // read
        finish(render, QStringLiteral("Render"), now.addDays(-40));
        finish(archive, QStringLiteral("Archive"), now.addDays(-40));
        succeededJobs[0]->children().value(0)->setName(QStringLiteral("A001C003.mov"));
        EXPECT_TRUE(library.context->save());
        // The controller was set up over the earlier names and dates, so it fetches again once the
        // new ones are saved.
        controller->refetch();
    }
    ~KXWorkHistoryFilterTest() override
    {
        KXWorkHistoryViewController::setCurrentDateFunction(nullptr);
        QLocale::setDefault(QLocale::c());
    }
    // Gives the names of the history jobs that pass the current filters. They are sorted here, so
    // the tests do not depend on the list's own sort order.
    QStringList listed() const
    {
        QStringList names;
        for (const QVariant& value : controller->workHistoryArrayController().arrangedObjects())
            names.append(kpObjectFromValue<KXActivityJob>(value)->name());
        names.sort();
        return names;
    }
    QDateTime now = QDateTime(QDate(2026, 12, 16), QTime(0, 0, 30));
};

TEST_F(KXWorkHistoryFilterTest, ScopeBarChoicesAndSearchCombine)
{
    // The dates sit close to the limits: 23:00:30 the evening before is within two hours but not
    // today, and Monday 00:00:30 is just inside the week. The searches cover ignored case and
    // accents, a match on a task's name, and brackets and quotes taken literally.
    const struct
    {
        QString read, state, date, search;
        QStringList expected;
    } cases[] = {
        {"All", "All", "Anytime", "", {}},
        {"Unread", "All", "Anytime", "", {"Card (A) \"B\"", "Emile offload"}},
        {"All", "Failed", "Today", "", {"Emile offload"}},
        {"All", "All", "Last 2 Hours", "", {"Card (A) \"B\"", "Emile offload"}},
        {"All", "Failed", "This Week", "", {"Card (A) \"B\"", "Emile offload", "Failed early"}},
        {"All", "Succeeded", "This Month", "", {"Copy one"}},
        {"All", "All", "Anytime", "offload", {"Emile offload"}},
        {"All", "All", "Anytime", QString::fromUtf8("ÉMILE"), {"Emile offload"}},
        {"All", "All", "Anytime", "a001c003", {"Copy one"}},
        {"All", "All", "Anytime", "(A) \"B\"", {"Card (A) \"B\""}},
        {"Unread", "Succeeded", "Anytime", "", {}},
    };
    // One controller serves all rows, so each row sets all three groups and the search, leaving
    // nothing over from the row before.
    KXWorkHistoryViewController history;
    for (const auto& c : cases) {
        history.scopeBarSelectionDidChange(0, c.read);
        history.scopeBarSelectionDidChange(1, c.state);
        history.scopeBarSelectionDidChange(2, c.date);
        history.updateJobsSearchPredicate(c.search);
        // An empty expectation means all nine jobs when nothing but the date could narrow the
        // list, as in the first row. In the last row "Unread" is chosen, so there it really means
        // no jobs.
        const QStringList expected =
            c.expected.isEmpty() && c.read == "All" && c.state == "All" && c.search.isEmpty()
                ? QStringList{"Archive",  "Card (A) \"B\"", "Copy old 1",   "Copy old 2", "Copy old 3",
                              "Copy one", "Emile offload",  "Failed early", "Render"}
                : c.expected;
        EXPECT_EQ(listed(), expected) << (c.read + "/" + c.state + "/" + c.date + "/" + c.search).toStdString();
    }
    // The last row chose this date filter, and the choice is stored as it is made.
    EXPECT_EQ(KPUserDefaults::standardUserDefaults().stringForKey(KXWorkHistoryViewController::KXWorkHistoryDateFilterKey),
              QStringLiteral("Anytime"));
}

TEST_F(KXWorkHistoryFilterTest, ReadJobStaysUnderUnreadUntilTheFilterIsChosenAgain)
{
    KXWorkHistoryViewController history;
    history.scopeBarSelectionDidChange(0, QStringLiteral("Unread"));
    // Selecting the job marks it read but does not run the filter again, so the row does not
    // vanish under the user's selection.
    controller->didChangeHistorySelectedObjects({kpObjectValue(failedJobs[0])});
    EXPECT_TRUE(listed().contains(QStringLiteral("Emile offload")));
    history.scopeBarSelectionDidChange(0, QStringLiteral("Unread"));
    EXPECT_FALSE(listed().contains(QStringLiteral("Emile offload")));
    // The flag is stored by now, although the test never called persistReadFlags itself.
    EXPECT_EQ(failedJobs[0]->readFlag(), std::optional<bool>(true));
}

TEST_F(KXWorkHistoryFilterTest, DateFilterMovesOnEveryMinuteOnTheTestClock)
{
    KPTestClock clock;
    KXWorkHistoryViewController history;
    history.scopeBarSelectionDidChange(2, QStringLiteral("Today"));
    EXPECT_EQ(listed(), QStringList{QStringLiteral("Emile offload")});
    EXPECT_TRUE(history.hasDatePredicateTimer());
    // Date and timer clock are moved one after the other: the date goes to 17 December, then 60
    // seconds on the test clock fire the timer. The new limit is midnight of the 17th, and the job
    // finished on the 16th at 00:00:20.
    now = now.addDays(1);
    clock.advance(60);
    EXPECT_TRUE(listed().isEmpty()) << "the threshold moved on to the next day";
    EXPECT_TRUE(history.hasDatePredicateTimer());
    history.scopeBarSelectionDidChange(2, QStringLiteral("Anytime"));
    EXPECT_FALSE(history.hasDatePredicateTimer());
    // On the first day of a month the limit is that same day's midnight, not the month before.
    EXPECT_EQ(KXWorkHistoryViewController::dateThreshold(QStringLiteral("This Month"),
                                                         QDateTime(QDate(2026, 12, 1), QTime(0, 0, 30))),
              QDateTime(QDate(2026, 12, 1), QTime(0, 0)));
}

TEST_F(KXWorkHistoryFilterTest, MarkAllTimerRunsFiveSecondsAfterShowing)
{
    const KXFixedFolders folders = kxInsertFixedFolders(library.context.get());
    ASSERT_TRUE(library.context->save());
    KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
    KPTestClock clock;
    KXWorkHistoryViewController history;
    // Starting up in another folder does not hold the timer back; only the jobs folder, tried
    // next, does.
    defaults.setString(folders.volumesRoot->uid(), QStringLiteral("selectedFolderUID"));
    history.checkSelectedFolderOnStartUp();
    EXPECT_FALSE(history.preventMarkAsReadTimer());
    defaults.setString(folders.jobs->uid(), QStringLiteral("selectedFolderUID"));
    history.checkSelectedFolderOnStartUp();
    // Removed before the assertion, which would leave the test early on failure and keep the key
    // in the shared defaults.
    defaults.removeObjectForKey(QStringLiteral("selectedFolderUID"));
    ASSERT_TRUE(history.preventMarkAsReadTimer());
    history.viewWillBecomeActive({});
    EXPECT_FALSE(history.hasMarkAsReadTimer()) << "spared on the first showing after a launch in the jobs folder";
    history.viewWillBecomeInactive({});
    history.viewWillBecomeActive({});
    // Four seconds are one short of the delay. The ten that follow after leaving show that the
    // timer was cancelled and not merely late.
    clock.advance(4);
    history.viewWillBecomeInactive({});
    clock.advance(10);
    EXPECT_FALSE(isRead(failedJobs[0])) << "leaving within five seconds marks nothing";
    // An unread queue job joins in, since the timer marks jobs outside the history as well.
    queue[0]->setReadFlag(false);
    history.viewWillBecomeActive({});
    clock.advance(5);
    EXPECT_FALSE(history.hasMarkAsReadTimer());
    for (const KXActivityJobRef& job : failedJobs + QList<KXActivityJobRef>{queue[0]})
        EXPECT_EQ(job->readFlag(), std::optional<bool>(true));
    EXPECT_EQ(unreadFailed(), 0u);
}

TEST_F(KXWorkHistoryFilterTest, StoredFiltersAreRestoredAndUnknownOnesLeaveTheDefault)
{
    KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
    defaults.setString(QStringLiteral("Unread"), KXWorkHistoryViewController::KXWorkHistoryReadFilterKey);
    defaults.setString(QStringLiteral("Sometimes"), KXWorkHistoryViewController::KXWorkHistoryStateFilterKey);
    defaults.removeObjectForKey(KXWorkHistoryViewController::KXWorkHistoryDateFilterKey);
    const QMap<int, QString> stored = KXWorkHistoryViewController::storedScopeBarSelection();
    // "Sometimes" is no known state and the date key is missing, so both groups are left out of
    // the map and only group 0 is restored.
    EXPECT_EQ(stored, (QMap<int, QString>{{0, QStringLiteral("Unread")}}));
    KXWorkHistoryViewController history;
    history.restoreFilters();
    EXPECT_EQ(listed(), (QStringList{QStringLiteral("Card (A) \"B\""), QStringLiteral("Emile offload")}));
    defaults.removeObjectForKey(KXWorkHistoryViewController::KXWorkHistoryReadFilterKey);
    defaults.removeObjectForKey(KXWorkHistoryViewController::KXWorkHistoryStateFilterKey);
}

TEST(KXWorkListsTest, ColumnsRowsAndReadMarker)
{
    // A move that starts at column 0 and one that ends at position 1 are refused, while a move
    // from 2 to 5 is allowed.
    EXPECT_FALSE(KXAbstractWorkViewController::shouldReorderColumn(0, 3));
    EXPECT_FALSE(KXAbstractWorkViewController::shouldReorderColumn(4, 1));
    EXPECT_TRUE(KXAbstractWorkViewController::shouldReorderColumn(2, 5));
    const QStringList queueColumns = KXWorkQueueViewController().hideableColumnIdentifiers();
    for (const QString& hidden : KXWorkQueueViewController::hiddenColumnIdentifiers())
        EXPECT_FALSE(queueColumns.contains(hidden));
    EXPECT_EQ(KXAbstractWorkViewController::columnIdentifiers().size(), 11);
    KXWorkQueueViewController list;
    EXPECT_EQ(list.heightOfRowByItem(nullptr), 22.0);
    KXReadFlagIconValueTransformer marker;
    // Only a real false yields a marker. True gives no value at all, and neither does the text
    // "NO", which is not read as a boolean.
    EXPECT_FALSE(marker.transformedValue(QVariant(false)).value<QPixmap>().isNull());
    EXPECT_FALSE(marker.transformedValue(QVariant(true)).isValid());
    EXPECT_FALSE(marker.transformedValue(QVariant(QStringLiteral("NO"))).isValid());
}

} // namespace
