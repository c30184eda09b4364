/*
 * Builds the copy item for a backup task from the task's version and source resource, labelled
 * with the folder its job copies from.
 */
#include "jobs/engine/internal/KXBackupJobOperation.h"

#include "model/KXCopyJob.h"
#include "model/KXCopyTask.h"
#include "model/KXFolder.h"
#include "platform/core/KPClassRegistry.h"

KP_REGISTER_ABSTRACT_CLASS(KXBackupJobOperation, KXCopyJobOperation);

KXBackupJobOperation::KXBackupJobOperation(const KXActivityJob& job) : KXCopyJobOperation(job) {}

KXCopyItemRef KXBackupJobOperation::createCopyItemForCopyTask(const KXCopyTaskRef& task) const
{
    auto item = std::make_shared<KXCopyItem>();
    item->setVersion(task->version());
    item->setVideoResource(task->sourceResource());
    const auto job = std::dynamic_pointer_cast<KXCopyJob>(task->job());
    const KXFolderRef folder = job ? job->sourceFolder() : nullptr;
    const QString name = folder ? folder->name() : QString();
    // A job of another type, a missing folder and an empty folder name all end in this fallback.
    item->setSourceFolderName(name.isEmpty() ? QStringLiteral("No Name") : name);
    return item;
}
