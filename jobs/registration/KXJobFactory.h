#pragma once

#include "model/KXModelForward.h"
#include "platform/store/KPManagedObjectID.h"

#include <QList>
#include <QString>

class KDManagedObjectContext;

// Creates the jobs of the copy, verify, checksum, render and relink roads and the destination
// paths that name a job's source, each inside a transaction of its own on the given context,
// and answers permanent identifiers (null when nothing was created). An offload or copy job
// refers to new copies of the destination paths it is given (attributes and volume only). A
// call that fails leaves nothing of its own in the context. Class operations only.
class KXJobFactory
{
public:
    // A new offload destination path (no project) for the absolute path.
    static KPManagedObjectID offloadDestinationPathIDWithAbsolutePath(const QString& absolutePath, KDManagedObjectContext* context);
    // A new plain destination path for the absolute path (its volume looked up or created).
    static KPManagedObjectID pathIDWithAbsolutePath(const QString& absolutePath, KDManagedObjectContext* context);

    // Null, after an error entry, when a destination path is missing or none is given ("could not
    // create offload job, destination path count is null.") or the source is nil ("could not
    // create offload job, source path id is nil.").
    static KPManagedObjectID offloadJobIDWithSourcePathID(const KPManagedObjectID& sourcePathID,
                                                          const QList<KPManagedObjectID>& destinationPathIDs,
                                                          KDManagedObjectContext* context);
    // The job itself, from a source path object of the context (a new one may still have its
    // temporary identifier), refused as above; the caller obtains or saves its identifier.
    static KXActivityJobRef offloadJobWithSourcePath(const KXDestinationPathRef& sourcePath,
                                                     const QList<KPManagedObjectID>& destinationPathIDs,
                                                     KDManagedObjectContext* context);
    // The same for a copy job from a library folder.
    static KPManagedObjectID copyJobIDWithSourceFolderID(const KPManagedObjectID& sourceFolderID,
                                                         const QList<KPManagedObjectID>& destinationPathIDs,
                                                         KDManagedObjectContext* context);
    static KPManagedObjectID verifyJobIDWithName(const QString& name, const KPManagedObjectID& sourceFolderID,
                                                 KDManagedObjectContext* context);
    // The source is required (a null identifier raises).
    static KPManagedObjectID checksumJobIDWithSourceDestinationPathID(const KPManagedObjectID& sourcePathID,
                                                                      KDManagedObjectContext* context);
    // A render job over detached deep copies of the configurations; null, after an error entry,
    // without a source folder or without configurations.
    static KPManagedObjectID renderJobIDWithSourceFolderID(const KPManagedObjectID& sourceFolderID,
                                                           const QList<KPManagedObjectID>& renderConfigurationIDs,
                                                           KDManagedObjectContext* context);
    // Folder and project are required (a null identifier raises).
    static KPManagedObjectID relinkJobIDWithName(const QString& name, const QString& absoluteSourcePath,
                                                 const KPManagedObjectID& sourceFolderID, const KPManagedObjectID& projectID,
                                                 KDManagedObjectContext* context);

    // A new job in the old one's context that repeats its failed tasks (all of them with the
    // flag), restartable ones only, linked through restartedBy; chosen by the job's class (copy,
    // offload, verify). Null means nothing to restart: another kind of job, or no task to repeat.
    static KXActivityJobRef jobByRestartingJob(const KXActivityJobRef& job, bool includeFinishedTasks);

    // A new destination path with the given one's attributes and volume, in its context.
    static KXDestinationPathRef copyOfDestinationPath(const KXDestinationPathRef& path);
};

class KXCopyJobFactory
{
public:
    static KXCopyJobRef copyJobByRestartingJob(const KXCopyJobRef& job, bool includeFinishedTasks);
};

class KXOffloadJobFactory
{
public:
    // As a copy job's restart, with its own copy of the source path and no file-ignore predicate.
    static KXOffloadJobRef offloadJobByRestartingJob(const KXOffloadJobRef& job, bool includeFinishedTasks);
};

class KXVerifyJobFactory
{
public:
    static KXVerifyJobRef verifyJobByRestartingJob(const KXVerifyJobRef& job, bool includeFinishedTasks);
};
