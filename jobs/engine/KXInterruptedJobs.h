#pragma once

#include <QString>
#include <QStringList>

class KDManagedObjectContext;

// What a library opened after its last program ended in the middle of a job still records.
struct KXInterruptedJobsReport
{
    int abortedTasks = 0;
    int abortedJobs = 0;
    int endedJobs = 0;                    // started jobs whose tasks had all finished, ended now
    QStringList unfinishedPostprocessing; // names of the jobs among them whose MHL files were being written
    QStringList leftoverBundles;          // copy bundles that unfinished copy tasks left at their destinations

    bool isEmpty() const { return abortedTasks == 0 && abortedJobs == 0 && endedJobs == 0 && leftoverBundles.isEmpty(); }
    // One line for the user; empty when there is nothing to tell.
    QString text() const;
};

namespace KXInterruptedJobs {

// Main thread, on a library this program has just opened (it holds the library's lock, so no
// other program runs its jobs): every task that the library shows as started, and every
// unfinished task of a started job, belongs to a run that ended without finishing it. Each
// becomes failed with the error "Aborted: the program ended while the task ran" (short error
// "Aborted"), its job's state follows its tasks, and the context is saved. A started job whose
// tasks had all finished ends too (finished when all succeeded, failed otherwise), though it
// still waited for its MHL files. The copy bundles that unfinished copy tasks (aborted ones, and
// scheduled ones killed before they were saved as started) left behind are listed, not removed:
// what they hold was never verified.
KXInterruptedJobsReport abortInterruptedJobs(KDManagedObjectContext* context);

} // namespace KXInterruptedJobs
