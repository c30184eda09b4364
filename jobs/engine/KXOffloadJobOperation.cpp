/*
 * Adds to the copy job operation what an offload needs: a folder name on each copy item, and the
 * source's empty folders made again at the destinations after a successful job. The second part
 * runs in two stages. On the main thread, under the context's lock, library objects are reduced to
 * plain path pairs and an ignore test; a block on the label queue then does the file work from
 * those copies and sets a completion flag.
 */
#include "jobs/engine/KXOffloadJobOperation.h"

#include "datastore/KDManagedObjectContext.h"
#include "extensions/files/KUFileManagerExtension.h"
#include "jobs/common/KXJobsModelAccess.h"
#include "model/KXCopyTask.h"
#include "model/KXDestinationPath.h"
#include "model/KXOffloadJob.h"
#include "model/KXVolume.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/core/KPMainThread.h"
#include "platform/core/KPOperationQueue.h"
#include "platform/core/KPPathString.h"
#include "platform/store/predicates/KPPredicate.h"

KP_REGISTER_ABSTRACT_CLASS(KXOffloadJobOperation, KXCopyJobOperation);

namespace {
const QString kKXOffloadFolderStructureToken = QStringLiteral("$sourceFolderStructure$");

} // namespace

KXOffloadJobOperation::KXOffloadJobOperation(const KXActivityJob& job) : KXCopyJobOperation(job) {}

KXCopyItemRef KXOffloadJobOperation::createCopyItemForCopyTask(const KXCopyTaskRef& task) const
{
    auto item = std::make_shared<KXCopyItem>();
    item->setVersion(task->version());
    item->setVideoResource(task->sourceResource());
    const auto job = std::dynamic_pointer_cast<KXOffloadJob>(task->job());
    const KXDestinationPathRef source = job ? job->sourcePath() : nullptr;
    // A source at "DCIM/100CARD" gives "100CARD". An empty path or "/" stands for the whole volume
    // and takes the volume's label. Without a source the name stays empty.
    QString name = kpLastPathComponent(source ? source->relativePath() : QString());
    if (name.isEmpty() || name == QLatin1String("/")) {
        const KXVolumeRef volume = source ? source->volumeInfo() : nullptr;
        name = volume ? volume->label() : QString();
    }
    item->setSourceFolderName(name);
    return item;
}

void KXOffloadJobOperation::handleSuccessfulJob()
{
    KXCopyJobOperation::handleSuccessfulJob();
    if (!KPMainThread::isMainThread())
        throw KPException(KPInternalInconsistencyException, QStringLiteral("Not on the main thread"));
    struct Folders
    {
        QString source;
        QString target;
    };
    QList<Folders> folders;
    KUPathIgnorePredicate ignore;
    if (const std::shared_ptr<KDManagedObjectContext> context = KXJobsModelAccess::mainContext()) {
        context->lock();
        KDContextUnlockOnExit unlock{*context};
        if (auto job = std::dynamic_pointer_cast<KXOffloadJob>(context->existingObjectWithPermanentID(jobID()))) {
            const KXDestinationPathRef source = job->sourcePath();
            const QString sourceFolder = source ? source->absolutePath() : QString();
            for (const KXDestinationPathRef& restore : job->folderRestorePaths()) {
                const KXDestinationPathRef origin = restore->originPath();
                // The token is looked for in the origin path; the restore path itself supplies
                // only the target folder.
                if (!origin || !origin->relativePath().contains(kKXOffloadFolderStructureToken))
                    continue;
                if (!sourceFolder.isEmpty() && !restore->absolutePath().isEmpty())
                    folders.append({sourceFolder, restore->absolutePath()});
            }
            if (auto predicate = kpObjectFromValue<KPPredicate>(job->fileIgnorePredicate())) {
                // The lambda shares ownership of the predicate, since it is evaluated after the
                // lock is released and the job reference is gone.
                std::shared_ptr<const KPPredicate> kept = predicate;
                ignore = [kept](const QString& path) { return kept->evaluateWithObject(QVariant(path)); };
            }
        }
    }
    // The block captures the flag's shared pointer and not this, so it does not need the operation
    // to be alive. The flag is set even when there were no folders to make.
    const std::shared_ptr<std::atomic<bool>> done = mEmptyFoldersRecreated;
    labelQueue().addOperation(std::make_shared<KXCopyJobBlockOperation>([folders, ignore, done] {
        for (const Folders& pair : folders)
            KUFileManagerExtension::recreateEmptyFoldersFromPath(pair.source, ignore, pair.target, true, nullptr);
        done->store(true);
    }));
}
