/*
 * Lets sidebar tests see what work was asked for without doing it: offload paths go into a list,
 * and operations wait in the suspended main queue.
 */
#include "app/browser/tests/KXSidebarTestSupport.h"

#include "jobs/engine/dispatch/KXOperationManager.h"
#include "platform/core/KPOperation.h"
#include "platform/core/KPOperationQueue.h"

int KXRecordingFileOpenController::openFilesForOffload(const QStringList& paths)
{
    mRecord->append(paths);
    return 0;
}

KXQueuedOperations::KXQueuedOperations() : queue(KXOperationManager::sharedManager().mainOperationQueue())
{
    queue.setSuspended(true);
    // added() starts here: with 2 operations already waiting, the first new one has index 2.
    before = queue.operations().size();
}

KXQueuedOperations::~KXQueuedOperations()
{
    // Cancelled before the queue resumes, or the held operations would run. The wait comes after
    // resuming, so that the queue can empty.
    queue.cancelAllOperations();
    queue.setSuspended(false);
    queue.waitUntilAllOperationsAreFinished();
}

QStringList KXQueuedOperations::added() const
{
    QStringList names;
    const QList<KPOperationRef> operations = queue.operations();
    for (qsizetype i = before; i < operations.size(); ++i)
        names.append(operations[i]->className());
    return names;
}
