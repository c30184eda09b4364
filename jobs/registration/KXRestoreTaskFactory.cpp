/*
 * Creates the tasks that restore archives to destination paths, one for each combination of the
 * two, and returns their permanent identifiers. Both lists are resolved to objects before anything
 * is inserted; KXTaskFactorySupport::changerFramedTaskIDs then sets the order and adds a task
 * before and after the pairs.
 */
#include "jobs/registration/internal/KXRestoreTaskFactory.h"

#include "jobs/registration/internal/KXFactorySupport.h"
#include "jobs/registration/internal/KXTaskFactorySupport.h"
#include "model/KXArchive.h"
#include "model/KXDestinationPath.h"
#include "model/KXManagedObjectContextJobs.h"
#include "model/KXRestoreTask.h"

namespace {
const QString kKXRestoreTaskFactoryClass = QStringLiteral("KXRestoreTaskFactory");
const char kKXRestoreTasksSignature[] =
    "+[KXRestoreTaskFactory restoreTaskIDsForArchiveIDs:destinationPathIDs:context:]";
const int kKXRestoreTaskFactoryAnchor = 0; // the factory has no instance: its own address
} // namespace

std::optional<QList<KPManagedObjectID>> KXRestoreTaskFactory::restoreTaskIDsForArchiveIDs(
    const QList<KPManagedObjectID>& archiveIDs, const QList<KPManagedObjectID>& destinationPathIDs,
    KDManagedObjectContext* context)
{
    if (!context) return std::nullopt;
    const auto archives = KXFactorySupport::objectsForIDs<KXArchive>(archiveIDs, context);
    const auto destinations = KXFactorySupport::objectsForIDs<KXDestinationPath>(destinationPathIDs, context);
    if (!archives || !destinations) {
        KXFactorySupport::logError(kKXRestoreTaskFactoryClass, kKXRestoreTasksSignature, &kKXRestoreTaskFactoryAnchor,
                                     QStringLiteral("Could not find every archive and destination path of the restore tasks"));
        return std::nullopt;
    }
    // Archives are the outer loop, so an archive goes to all its destinations before the next one
    // starts. 2 archives and 3 destinations give 6 restore tasks and 8 identifiers, the first and
    // last being the framing tasks. If either list is empty, only those two are created.
    return KXTaskFactorySupport::changerFramedTaskIDs(
        context, archives->size(), destinations->size(),
        [&](qsizetype archive, qsizetype destination) -> KPManagedObjectRef {
            return XMManagedObjectContext::insertNewRestoreTaskWithArchive(context, archives->at(archive),
                                                                           destinations->at(destination));
        },
        kKXRestoreTaskFactoryClass, kKXRestoreTasksSignature, &kKXRestoreTaskFactoryAnchor);
}
