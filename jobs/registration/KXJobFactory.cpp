/*
 * Creates offload, copy, verify, checksum, render and relink jobs in a managed object context, and
 * makes new jobs out of earlier ones that are to be run again. Creation looks up the given
 * identifiers, inserts inside a transaction and answers the new object's permanent identifier,
 * where a null identifier means failure. Restarting first picks the old tasks to repeat, then
 * inserts fresh tasks, then the job that takes them as children. Where several objects are
 * inserted for one job, an item scope holds them: it is discarded when the job fails and kept once
 * the job stands.
 */
#include "jobs/registration/KXJobFactory.h"

#include "datastore/KDManagedObjectContext.h"
#include "extensions/foundation/KUManagedObjectCopying.h"
#include "jobs/registration/KXRegistrationOperation.h"
#include "jobs/registration/internal/KXFactorySupport.h"
#include "jobs/registration/KXJobsContextInserts.h"
#include "model/KXActivityTask.h"
#include "model/KXChecksumJob.h"
#include "model/KXCopyJob.h"
#include "model/KXCopyTask.h"
#include "model/KXDestinationPath.h"
#include "model/KXFolder.h"
#include "model/KXManagedObjectContextJobs.h"
#include "model/KXOffloadJob.h"
#include "model/KXRelinkJob.h"
#include "model/KXRenderConfiguration.h"
#include "model/KXRenderJob.h"
#include "model/KXRenderPreset.h"
#include "model/KXVerifyJob.h"
#include "model/KXVerifyTask.h"
#include "platform/core/KPFormat.h"

#include <QUuid>
#include <algorithm>

namespace {

const int kKXJobFactoryAnchor = 0; // the factories have no instance: an address of their own

// The signature comes from the caller because the entry belongs to the public method that was
// called, while the logging itself happens in helpers shared by several of them.
void kxJobFactoryLog(const char* signature, const QString& message)
{
    KXFactorySupport::logError(QStringLiteral("KXJobFactory"), signature, &kKXJobFactoryAnchor, message);
}

// Gives a fresh transaction name on each call, 36 characters in upper case with hyphens and
// without braces, so two calls do not share a name.
QString kxJobFactoryUUIDName()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

// Turns a failed insert, which arrives as a null object, into a null identifier. The callers can
// therefore pass on the insert's result without a check of their own.
KPManagedObjectID kxJobFactoryID(const KPManagedObjectRef& object)
{
    return object ? KUManagedObjectCopying::permanentObjectID(object) : KPManagedObjectID();
}

// Gives null both for a null object and for one whose context is not a KDManagedObjectContext. The
// restart functions take null as their sign to stop before inserting.
KDManagedObjectContext* kxJobFactoryContextOf(const KPManagedObjectRef& object)
{
    return object ? dynamic_cast<KDManagedObjectContext*>(object->managedObjectContext()) : nullptr;
}

// The checks of an offload or copy job come before anything is inserted: the destination
// paths (all found, at least one) and the source (the lookup gives it, or the refusal's text).
// The copies are made only then, and deleted again when the job cannot be inserted.
template <typename Source, typename Lookup, typename Insert>
KXActivityJobRef kxJobFactoryCopyingJobObject(const char* signature, const QString& kind, const QList<KPManagedObjectID>& destinationPathIDs,
                                              KDManagedObjectContext* context, Lookup lookup, Insert insert)
{
    // This guard also covers the lookups passed in, which use the context without testing it.
    if (!context)
        return nullptr;
    KXFactorySupport::Transaction transaction(context);
    const auto destinations = KXFactorySupport::objectsForIDs<KXDestinationPath>(destinationPathIDs, context);
    // A failed lookup and an empty identifier list end the same way, with the same log text. As
    // this comes before the source check, a call with both a bad destination and a bad source logs
    // only the destination.
    if (!destinations || destinations->isEmpty()) {
        kxJobFactoryLog(signature, kpFormat("could not create %@ job, destination path count is null.", kind));
        transaction.end();
        return nullptr;
    }
    // The lookup keeps a contract: it either returns the source or fills in the refusal, which is
    // then logged as it stands.
    QString refusal;
    const std::shared_ptr<Source> source = lookup(refusal);
    if (!source) {
        kxJobFactoryLog(signature, refusal);
        transaction.end();
        return nullptr;
    }
    // Opened only after both checks, so that it covers exactly the path copies and the job. The
    // early returns above have nothing to discard.
    KXRegistrationOperation::ItemScope inserts(context);
    QList<KXDestinationPathRef> copies;
    // The job gets copies, so it does not share its destination paths with the objects named by
    // the caller. A path that gives no copy is left out. The duplicate test compares pointers, not
    // contents: two separate copies with equal attributes both stay.
    for (const KXDestinationPathRef& destination : *destinations)
        if (const KXDestinationPathRef copy = KXJobFactory::copyOfDestinationPath(destination); copy && !copies.contains(copy))
            copies.append(copy);
    const KXActivityJobRef job = insert(context, source, copies);
    if (!job) {
        // Takes the path copies back while the transaction is still open; otherwise they would
        // remain in the context without a job.
        inserts.discard();
        transaction.end();
        return nullptr;
    }
    inserts.keep();
    transaction.end();
    return job;
}

// The same by the source's permanent identifier, the job's identifier answered.
template <typename Source, typename Insert>
KPManagedObjectID kxJobFactoryCopyingJob(const char* signature, const QString& kind, const QString& sourceText,
                                         const KPManagedObjectID& sourceID, const QList<KPManagedObjectID>& destinationPathIDs,
                                         KDManagedObjectContext* context, Insert insert)
{
    // By the time the identifier is asked for, the inner function has already ended its
    // transaction. The lookup runs inside that transaction, after the destinations have been
    // accepted.
    return kxJobFactoryID(kxJobFactoryCopyingJobObject<Source>(
        signature, kind, destinationPathIDs, context,
        [&](QString& refusal) -> std::shared_ptr<Source> {
            // A null identifier gets its own message, apart from one that finds nothing. For an
            // offload job the text reads "could not create offload job, source path id is nil."
            if (sourceID.isNull()) {
                refusal = kpFormat("could not create %@ job, %@ id is nil.", kind, sourceText);
                return nullptr;
            }
            // The cast makes an object of another class count as not found, so a folder's
            // identifier given as an offload source is refused here.
            auto source = std::dynamic_pointer_cast<Source>(context->existingObjectWithPermanentID(sourceID));
            if (!source)
                refusal = kpFormat("could not create %@ job, %@ not found.", kind, sourceText);
            return source;
        },
        insert));
}

// Shared by the two offload entry points, one starting from an identifier and one from an object,
// so that both insert the job in the same way.
KXActivityJobRef kxJobFactoryInsertOffloadJob(KDManagedObjectContext* context, const KXDestinationPathRef& source,
                                              const QList<KXDestinationPathRef>& copies)
{
    return XMManagedObjectContext::insertNewOffloadJobWithSourcePath(context, source, copies);
}

// The tasks of the old job to repeat, oldest first: failed ones (every one with the flag) that
// can be restarted. None when the job has no failed task and the flag is not set.
QList<KXActivityTaskRef> kxJobFactoryTasksToRestart(const KXActivityJobRef& job, bool includeFinishedTasks)
{
    QList<KXActivityTaskRef> tasks = job->children();
    // Leaves before the sort when the filter below could choose nothing anyway.
    if (!includeFinishedTasks && std::none_of(tasks.cbegin(), tasks.cend(), [](const KXActivityTaskRef& t) { return t && t->isFailed(); }))
        return {};
    // The sort is stable, so tasks with equal creation dates keep the order in which the job lists
    // them.
    std::stable_sort(tasks.begin(), tasks.end(), [](const KXActivityTaskRef& a, const KXActivityTaskRef& b) {
        return a->creationDate() < b->creationDate();
    });
    QList<KXActivityTaskRef> chosen;
    // The flag widens the choice to tasks that did not fail, but it does not lift the restartable
    // test. Take A failed, B finished and C failed but not restartable: without the flag the
    // result is A, with it A and B.
    for (const KXActivityTaskRef& task : tasks)
        if (task && (includeFinishedTasks || task->isFailed()) && task->isRestartable())
            chosen.append(task);
    return chosen;
}

// Carries the pieces from the step that inserts them to the step that joins them to the job. The
// destination copies go into the job's insert, while the restore copies and tasks are set on the
// job afterwards.
struct KXRestartedCopyParts
{
    QList<KXDestinationPathRef> destinationCopies;
    QList<KXDestinationPathRef> restoreCopies;
    QList<KXActivityTaskRef> tasks;
};

// What a restarted copy or offload job is made of: copies of the destination and folder
// restore paths (with copies of their origins) and one new copy task per chosen task.
KXRestartedCopyParts kxJobFactoryRestartCopyParts(KDManagedObjectContext* context, const QList<KXDestinationPathRef>& destinations,
                                                  const QList<KXDestinationPathRef>& restorePaths,
                                                  const QList<KXActivityTaskRef>& chosen)
{
    KXRestartedCopyParts parts;
    // Unlike job creation, this makes no duplicate test: two entries in the old job's list give
    // two copies.
    for (const KXDestinationPathRef& path : destinations)
        if (const KXDestinationPathRef copy = KXJobFactory::copyOfDestinationPath(path))
            parts.destinationCopies.append(copy);
    for (const KXDestinationPathRef& path : restorePaths) {
        const KXDestinationPathRef copy = KXJobFactory::copyOfDestinationPath(path);
        if (!copy)
            continue;
        // Copying a path does not set its origin, so the link is made here. The origin is copied
        // too, which keeps the new restore path from pointing at an object of the old job.
        if (const KXDestinationPathRef origin = path->originPath())
            copy->setOriginPath(KXJobFactory::copyOfDestinationPath(origin));
        parts.restoreCopies.append(copy);
    }
    for (const KXActivityTaskRef& task : chosen) {
        // A chosen task that is no copy task is passed over. If this leaves no task at all, the
        // caller gives up the restart.
        const auto old = std::dynamic_pointer_cast<KXCopyTask>(task);
        if (!old)
            continue;
        // The new task is given the old one's resolved destination paths, so no pattern is
        // resolved again here and the date and time tokens keep the values of the first run.
        const KXCopyTaskRef fresh = KorvaneJobs::insertNewCopyTaskWithVersion(
            context, old->version(), old->sourceResource(), old->destinationPaths(), old->resolvedDestinationPaths(),
            old->generalCopyOptions());
        if (!fresh)
            continue;
        // The old task records its successor, one link for each task, besides the link between the
        // two jobs that is made later.
        old->addRestartedByObject(fresh);
        parts.tasks.append(fresh);
    }
    return parts;
}

// A copy or offload job's restart: the parts above and the new job the insert makes of the
// destination-path copies, with the old job's project; nil when no task is to be repeated.
template <typename JobRef, typename Insert>
JobRef kxJobFactoryRestartCopying(const JobRef& job, bool includeFinishedTasks, Insert insert)
{
    KDManagedObjectContext* context = kxJobFactoryContextOf(job);
    if (!context)
        return nullptr;
    // Chosen before the transaction opens, so a job with nothing to repeat returns without
    // touching the context.
    const QList<KXActivityTaskRef> chosen = kxJobFactoryTasksToRestart(job, includeFinishedTasks);
    if (chosen.isEmpty())
        return nullptr;
    KXFactorySupport::Transaction transaction(context);
    KXRegistrationOperation::ItemScope inserts(context);
    const KXRestartedCopyParts parts = kxJobFactoryRestartCopyParts(context, job->destinationPaths(), job->folderRestorePaths(), chosen);
    // The insert is not called when no task could be made, because a job without children would
    // have nothing to do. Two chosen tasks that both fail to insert therefore give null, not an
    // empty job.
    const JobRef fresh = parts.tasks.isEmpty() ? nullptr : insert(context, parts.destinationCopies);
    if (!fresh) {
        // Removes the path copies and the new tasks together, as they were all inserted under this
        // scope.
        inserts.discard();
        return nullptr;
    }
    // The insert knows only the source and the destinations. Project, children and restore paths
    // have to be carried over here, once the job exists.
    fresh->setProject(job->project());
    fresh->setChildren(parts.tasks);
    fresh->setFolderRestorePaths(parts.restoreCopies);
    job->addRestartedByObject(fresh);
    // Comes last, after the links are made. Up to this point the inserted objects are still held
    // by the scope and not yet confirmed.
    inserts.keep();
    transaction.end();
    return fresh;
}

} // namespace

// The shared way to duplicate a path for a new job; a null path gives null, so callers can pass an
// optional path without testing it.
KXDestinationPathRef KXJobFactory::copyOfDestinationPath(const KXDestinationPathRef& path)
{
    if (!path)
        return nullptr;
    // The attribute copy leaves the volume information to be set by hand. Copy and original then
    // refer to the same volume information, which is not duplicated.
    const auto copy = std::dynamic_pointer_cast<KXDestinationPath>(KUManagedObjectCopying::copyAttributes(path));
    if (copy)
        copy->setVolumeInfo(path->volumeInfo());
    return copy;
}

// Inserts a plain path and answers its identifier. The identifier is taken after the transaction
// has ended, and it is null when the insert gave no path.
KPManagedObjectID KXJobFactory::pathIDWithAbsolutePath(const QString& absolutePath, KDManagedObjectContext* context)
{
    if (!context)
        return {};
    KXFactorySupport::Transaction transaction(context);
    const KXDestinationPathRef path = XMManagedObjectContext::insertNewPathWithFilePath(context, absolutePath);
    transaction.end();
    return kxJobFactoryID(path);
}

// Works like the plain variant but inserts an offload destination path. The identifiers it returns
// can be handed to the job methods below as destinations.
KPManagedObjectID KXJobFactory::offloadDestinationPathIDWithAbsolutePath(const QString& absolutePath, KDManagedObjectContext* context)
{
    if (!context)
        return {};
    KXFactorySupport::Transaction transaction(context);
    const KXDestinationPathRef path = XMManagedObjectContext::insertNewOffloadDestinationPathWithFilePath(context, absolutePath, nullptr);
    transaction.end();
    return kxJobFactoryID(path);
}

// Both the source and the destinations are looked up from identifiers, and the job receives copies
// of the destinations but the source path object itself.
KPManagedObjectID KXJobFactory::offloadJobIDWithSourcePathID(const KPManagedObjectID& sourcePathID,
                                                             const QList<KPManagedObjectID>& destinationPathIDs,
                                                             KDManagedObjectContext* context)
{
    return kxJobFactoryCopyingJob<KXDestinationPath>(
        "+[KXJobFactory offloadJobIDWithSourcePathID:destinationPathIDs:context:]", QStringLiteral("offload"),
        QStringLiteral("source path"), sourcePathID, destinationPathIDs, context,
        kxJobFactoryInsertOffloadJob);
}

// For callers that already hold the source path object: no lookup by identifier takes place, and
// the job itself is returned instead of its identifier.
KXActivityJobRef KXJobFactory::offloadJobWithSourcePath(const KXDestinationPathRef& sourcePath,
                                                        const QList<KPManagedObjectID>& destinationPathIDs,
                                                        KDManagedObjectContext* context)
{
    return kxJobFactoryCopyingJobObject<KXDestinationPath>(
        "+[KXJobFactory offloadJobIDWithSourcePathID:destinationPathIDs:context:]", QStringLiteral("offload"), destinationPathIDs, context,
        [&](QString& refusal) {
            // Matches the text the identifier variant builds for a null source, so the log reads
            // the same for both ways in.
            if (!sourcePath)
                refusal = QStringLiteral("could not create offload job, source path id is nil.");
            return sourcePath;
        },
        kxJobFactoryInsertOffloadJob);
}

// Follows the same checks and clean-up as an offload job, but the source must be a KXFolder and
// the insert makes a copy job.
KPManagedObjectID KXJobFactory::copyJobIDWithSourceFolderID(const KPManagedObjectID& sourceFolderID,
                                                            const QList<KPManagedObjectID>& destinationPathIDs,
                                                            KDManagedObjectContext* context)
{
    return kxJobFactoryCopyingJob<KXFolder>(
        "+[KXJobFactory copyJobIDWithSourceFolderID:destinationPathIDs:context:]", QStringLiteral("copy"),
        QStringLiteral("source folder"), sourceFolderID, destinationPathIDs, context,
        [](KDManagedObjectContext* c, const KXFolderRef& source, const QList<KXDestinationPathRef>& copies) -> KXActivityJobRef {
            return XMManagedObjectContext::insertNewCopyJobWithSourceFolder(c, source, copies);
        });
}

// The folder is optional here: a null identifier, or one that finds no folder, passes a null
// folder to the insert, and the insert's answer alone decides the result.
KPManagedObjectID KXJobFactory::verifyJobIDWithName(const QString& name, const KPManagedObjectID& sourceFolderID,
                                                    KDManagedObjectContext* context)
{
    if (!context)
        return {};
    KXFactorySupport::Transaction transaction(context, kxJobFactoryUUIDName());
    const KXFolderRef folder =
        sourceFolderID.isNull() ? nullptr : std::dynamic_pointer_cast<KXFolder>(context->existingObjectWithPermanentID(sourceFolderID));
    const KXVerifyJobRef job = XMManagedObjectContext::insertNewVerifyJobWithName(context, name, folder);
    transaction.end();
    return kxJobFactoryID(job);
}

// An identifier that finds no destination path is not refused or logged here. The insert receives
// null and its result settles whether an identifier comes back.
KPManagedObjectID KXJobFactory::checksumJobIDWithSourceDestinationPathID(const KPManagedObjectID& sourcePathID,
                                                                         KDManagedObjectContext* context)
{
    if (!context)
        return {};
    KXFactorySupport::Transaction transaction(context, kxJobFactoryUUIDName());
    const auto source = std::dynamic_pointer_cast<KXDestinationPath>(context->existingObjectWithPermanentID(sourcePathID));
    const KXActivityJobRef job = XMManagedObjectContext::insertNewChecksumJobWithSourceDestinationPath(context, source);
    transaction.end();
    return kxJobFactoryID(job);
}

// Inserts a render job that works on its own copies of the configurations, so later changes to the
// originals' own attributes do not reach it. It needs a folder and at least one configuration.
KPManagedObjectID KXJobFactory::renderJobIDWithSourceFolderID(const KPManagedObjectID& sourceFolderID,
                                                              const QList<KPManagedObjectID>& renderConfigurationIDs,
                                                              KDManagedObjectContext* context)
{
    if (!context)
        return {};
    KXFactorySupport::Transaction transaction(context, kxJobFactoryUUIDName());
    const KXFolderRef folder =
        sourceFolderID.isNull() ? nullptr : std::dynamic_pointer_cast<KXFolder>(context->existingObjectWithPermanentID(sourceFolderID));
    // A failed lookup becomes an empty list, so the refusal below can log a count of 0 even though
    // the caller did pass identifiers.
    const QList<KXRenderConfigurationRef> configurations =
        KXFactorySupport::objectsForIDs<KXRenderConfiguration>(renderConfigurationIDs, context).value_or(QList<KXRenderConfigurationRef>());
    // Checked before copying, so that a refused job leaves no detached copies behind.
    if (!folder || configurations.isEmpty()) {
        kxJobFactoryLog("+[KXJobFactory renderJobIDWithSourceFolderID:renderConfigurationIDs:context:]",
                        kpFormat("could not create render job. [renderConfigurations count] = %d, sourceFolder = %@",
                                 qint64(configurations.size()), folder ? folder->description() : QStringLiteral("(null)")));
        transaction.end();
        return {};
    }
    KXRegistrationOperation::ItemScope inserts(context);
    QList<KXRenderConfigurationRef> copies;
    for (const KXRenderConfigurationRef& configuration : configurations) {
        auto copy = std::dynamic_pointer_cast<KXRenderConfiguration>(KUManagedObjectCopying::copyDeep(configuration, false));
        if (!copy)
            continue;
        // Clears the project links on the copy, its preset and its destination path. Without this
        // the job's private configuration would stay attached to the project of the original.
        copy->setProject(nullptr);
        if (const KXRenderPresetRef preset = copy->renderPreset())
            preset->setProject(nullptr);
        if (const KXDestinationPathRef destination = copy->destinationPath()) {
            destination->setOffloadProjectInfo(nullptr);
            destination->setIngestProjectInfo(nullptr);
        }
        if (!copies.contains(copy))
            copies.append(copy);
    }
    // The scope is settled before the transaction ends: discarding takes the configuration copies
    // away when there is no job to own them, and keeping leaves them with the job.
    const KXRenderJobRef job = XMManagedObjectContext::insertNewRenderJobWithSourceFolder(context, folder, copies);
    if (!job)
        inserts.discard();
    else
        inserts.keep();
    transaction.end();
    return kxJobFactoryID(job);
}

// Source folder and project are both looked up as KXFolder objects. One that is not found goes to
// the insert as null, without a log entry here.
KPManagedObjectID KXJobFactory::relinkJobIDWithName(const QString& name, const QString& absoluteSourcePath,
                                                    const KPManagedObjectID& sourceFolderID, const KPManagedObjectID& projectID,
                                                    KDManagedObjectContext* context)
{
    if (!context)
        return {};
    KXFactorySupport::Transaction transaction(context);
    const auto folder = std::dynamic_pointer_cast<KXFolder>(context->existingObjectWithPermanentID(sourceFolderID));
    const auto project = std::dynamic_pointer_cast<KXFolder>(context->existingObjectWithPermanentID(projectID));
    const KXActivityJobRef job = XMManagedObjectContext::insertNewRelinkJobWithName(context, name, absoluteSourcePath, folder, project);
    transaction.end();
    return kxJobFactoryID(job);
}

// Picks the restart by the job's actual class. A null job, or one that is none of the three
// classes, gives null, the same answer as a job with nothing to repeat.
KXActivityJobRef KXJobFactory::jobByRestartingJob(const KXActivityJobRef& job, bool includeFinishedTasks)
{
    if (const auto copy = std::dynamic_pointer_cast<KXCopyJob>(job))
        return KXCopyJobFactory::copyJobByRestartingJob(copy, includeFinishedTasks);
    if (const auto offload = std::dynamic_pointer_cast<KXOffloadJob>(job))
        return KXOffloadJobFactory::offloadJobByRestartingJob(offload, includeFinishedTasks);
    if (const auto verify = std::dynamic_pointer_cast<KXVerifyJob>(job))
        return KXVerifyJobFactory::verifyJobByRestartingJob(verify, includeFinishedTasks);
    return nullptr;
}

// The shared restart does the work; the lambda supplies only the copy job's insert. The source
// folder is passed on as the same object, while the destinations are copies.
KXCopyJobRef KXCopyJobFactory::copyJobByRestartingJob(const KXCopyJobRef& job, bool includeFinishedTasks)
{
    return kxJobFactoryRestartCopying(job, includeFinishedTasks,
                                      [&](KDManagedObjectContext* context, const QList<KXDestinationPathRef>& destinations) {
                                          return XMManagedObjectContext::insertNewCopyJobWithSourceFolder(context, job->sourceFolder(),
                                                                                                          destinations);
                                      });
}

KXOffloadJobRef KXOffloadJobFactory::offloadJobByRestartingJob(const KXOffloadJobRef& job, bool includeFinishedTasks)
{
    return kxJobFactoryRestartCopying(job, includeFinishedTasks,
                                      [&](KDManagedObjectContext* context, const QList<KXDestinationPathRef>& destinations) {
                                          // The source path is copied, unlike a copy job's source
                                          // folder. The copy is made inside the insert call, so
                                          // the caller's item scope covers it and removes it if
                                          // the job cannot be inserted.
                                          return XMManagedObjectContext::insertNewOffloadJobWithSourcePath(
                                              context, KXJobFactory::copyOfDestinationPath(job->sourcePath()), destinations);
                                      });
}

// Follows the steps of the copying restart without its path copies, since a verify task is rebuilt
// from its resource alone.
KXVerifyJobRef KXVerifyJobFactory::verifyJobByRestartingJob(const KXVerifyJobRef& job, bool includeFinishedTasks)
{
    KDManagedObjectContext* context = kxJobFactoryContextOf(job);
    if (!context)
        return nullptr;
    const QList<KXActivityTaskRef> chosen = kxJobFactoryTasksToRestart(job, includeFinishedTasks);
    if (chosen.isEmpty())
        return nullptr;
    KXFactorySupport::Transaction transaction(context);
    KXRegistrationOperation::ItemScope inserts(context);
    QList<KXActivityTaskRef> tasks;
    for (const KXActivityTaskRef& task : chosen) {
        const auto old = std::dynamic_pointer_cast<KXVerifyTask>(task);
        if (!old)
            continue;
        // A task whose insert fails is dropped and the others go on. With three chosen tasks and
        // one refusal, the new job has two children.
        if (const KXVerifyTaskRef fresh = XMManagedObjectContext::insertNewVerifyTaskWithVideoResource(context, old->verifyResource())) {
            old->addRestartedByObject(fresh);
            tasks.append(fresh);
        }
    }
    // Name and source folder come from the old job. With no new task the job insert is skipped and
    // the null result leads to the discard below.
    const KXVerifyJobRef fresh =
        tasks.isEmpty() ? nullptr : XMManagedObjectContext::insertNewVerifyJobWithName(context, job->name(), job->sourceFolder());
    if (!fresh) {
        inserts.discard();
        return nullptr;
    }
    // Project and children are set after the insert, which takes neither. The old job then records
    // the new one, and only then are the inserted objects kept.
    fresh->setProject(job->project());
    fresh->setChildren(tasks);
    job->addRestartedByObject(fresh);
    inserts.keep();
    transaction.end();
    return fresh;
}
