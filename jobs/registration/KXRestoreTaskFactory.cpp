#include "jobs/registration/KXRestoreTaskFactory.h"

#include "jobs/registration/KXTaskFactorySupport.h"
#include "model/KXArchive.h"
#include "model/KXDestinationPath.h"
#include "model/KXManagedObjectContextJobs.h"
#include "model/KXRestoreTask.h"

namespace {
const QString kKXRestoreTaskFactoryClass = QStringLiteral("KXRestoreTaskFactory");
const QString kKXRestoreTasksSignature =
    QStringLiteral("+[KXRestoreTaskFactory restoreTaskIDsForArchiveIDs:destinationPathIDs:context:]");
} // namespace

std::optional<QList<KPManagedObjectID>> KXRestoreTaskFactory::restoreTaskIDsForArchiveIDs(
    const QList<KPManagedObjectID>& archiveIDs, const QList<KPManagedObjectID>& destinationPathIDs,
    KDManagedObjectContext* context)
{
    if (!context) return std::nullopt;
    const auto archives = KorvaneJobs::factoryObjectsForIDs<KXArchive>(archiveIDs, context);
    const auto destinations = KorvaneJobs::factoryObjectsForIDs<KXDestinationPath>(destinationPathIDs, context);
    if (!archives || !destinations) {
        KorvaneJobs::logFactoryError(kKXRestoreTaskFactoryClass, kKXRestoreTasksSignature,
                                     QStringLiteral("Could not find every archive and destination path of the restore tasks"));
        return std::nullopt;
    }
    return KorvaneJobs::changerFramedTaskIDs(
        context, archives->size(), destinations->size(),
        [&](qsizetype archive, qsizetype destination) -> KPManagedObjectRef {
            return XMManagedObjectContext::insertNewRestoreTaskWithArchive(context, archives->at(archive),
                                                                           destinations->at(destination));
        },
        kKXRestoreTaskFactoryClass, kKXRestoreTasksSignature);
}
