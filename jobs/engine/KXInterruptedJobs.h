#pragma once

#include <QString>
#include <QStringList>

class KDManagedObjectContext;

// What a library opened after its last program ended in the middle of a job still records.
struct KXInterruptedJobsReport
{
    int abortedTasks = 0;
    int abortedJobs = 0;
    int endedJobs = 0;                    // unfinished jobs whose tasks had all finished, ended now
    QStringList unfinishedPostprocessing; // names of the jobs among them whose MHL files were being written
    QStringList leftoverBundles;          // copy bundles that unfinished copy tasks left at their destinations

    bool isEmpty() const { return abortedTasks == 0 && abortedJobs == 0 && endedJobs == 0 && leftoverBundles.isEmpty(); }
    // One line for the user; empty when there is nothing to tell.
    QString text() const;
};

namespace KXInterruptedJobs {

// Main thread, on a library this program has just opened (it holds the library's lock, so no
// other program runs its jobs): every task that the library shows as started, scheduled or
// unscheduled, and every unfinished task of a job in one of those states, belongs to a run that
// ended without finishing it (a task killed before it was saved as started shows as scheduled).
// Each becomes failed with the error "Aborted: the program ended while the task ran" (short
// error "Aborted"), its job's state follows its tasks, and the context is saved. A job whose
// tasks had all finished ends too (finished when all succeeded, failed otherwise), though it
// still waited for its MHL files. The copy bundles that the aborted copy tasks left behind are
// listed, not removed: what they hold was never verified.
KXInterruptedJobsReport abortInterruptedJobs(KDManagedObjectContext* context);

} // namespace KXInterruptedJobs
