#pragma once

#include "model/KXModelForward.h"

#include <QList>
#include <QString>
#include <QVariantMap>

class KDManagedObjectContext;

// KDManagedObjectContext(XMManagedObjectContext), the inserts of jobs, tasks, destination
// paths, tapes and render presets. Each inserts by entity name into the context, inside the
// caller's transaction, and never saves; no work state is set (the schema's default holds);
// a null argument leaves what it would fill unset. A failed insert logs and answers null.
namespace XMManagedObjectContext {
KXActivityJobRef insertNewActivityJobWithName(KDManagedObjectContext* context, const QString& name);
// Named after the source path (its last component, or its volume's label at the root).
KXOffloadJobRef insertNewOffloadJobWithSourcePath(KDManagedObjectContext* context, const KXDestinationPathRef& sourcePath,
                                                  const QList<KXDestinationPathRef>& destinationPaths);
KXCopyJobRef insertNewCopyJobWithSourceFolder(KDManagedObjectContext* context, const KXFolderRef& sourceFolder,
                                              const QList<KXDestinationPathRef>& destinationPaths);
KXVerifyJobRef insertNewVerifyJobWithName(KDManagedObjectContext* context, const QString& name, const KXFolderRef& sourceFolder);
KXChecksumJobRef insertNewChecksumJobWithSourceDestinationPath(KDManagedObjectContext* context,
                                                               const KXDestinationPathRef& sourcePath);
// The project is not stored: the caller links the job to it.
KXRelinkJobRef insertNewRelinkJobWithName(KDManagedObjectContext* context, const QString& name, const QString& absoluteSourcePath,
                                          const KXFolderRef& sourceFolder, const KXFolderRef& project);
KXRenderJobRef insertNewRenderJobWithSourceFolder(KDManagedObjectContext* context, const KXFolderRef& sourceFolder,
                                                  const QList<KXRenderConfigurationRef>& renderConfigurations);

KXActivityTaskRef insertNewActivityTaskWithName(KDManagedObjectContext* context, const QString& name);
KXArchiveTaskRef insertNewArchiveTaskWithVideoResource(KDManagedObjectContext* context, const KXVideoResourceRef& resource,
                                                       const KXTapeSetRef& tapeSet);
KXRestoreTaskRef insertNewRestoreTaskWithArchive(KDManagedObjectContext* context, const KXArchiveRef& archive,
                                                 const KXDestinationPathRef& destinationPath);
KXVerifyTaskRef insertNewVerifyTaskWithVideoResource(KDManagedObjectContext* context, const KXVideoResourceRef& resource);
KXRelinkTaskRef insertNewRelinkTaskWithVideoResource(KDManagedObjectContext* context, const KXVideoResourceRef& resource,
                                                     const QString& absoluteVerifyingPath, const KXFolderRef& project,
                                                     bool replaceMissing);
// Resources and versions kept in order, each once; the task holds deep copies of the
// configurations that belong to no project, job or other task.
KXRenderTaskRef insertNewRenderTaskWithVideoResources(KDManagedObjectContext* context, const QList<KXVideoResourceRef>& resources,
                                                      const QList<KXVideoVersionRef>& versions,
                                                      const QList<KXRenderConfigurationRef>& renderConfigurations);

// Destination paths start disabled.
KXDestinationPathRef insertNewResolvedDestinationPathWithVolume(KDManagedObjectContext* context, const KXVolumeRef& volume,
                                                                const QString& relativePath);
// On the volume of the path (created when the library has none; a path that does not exist
// yet is looked up by its longest existing leading part); null when no volume can be found.
KXDestinationPathRef insertNewPathWithFilePath(KDManagedObjectContext* context, const QString& path);
KXDestinationPathRef insertNewIngestDestinationPathWithFilePath(KDManagedObjectContext* context, const QString& path,
                                                                const KXFolderRef& project);
KXDestinationPathRef insertNewOffloadDestinationPathWithFilePath(KDManagedObjectContext* context, const QString& path,
                                                                 const KXFolderRef& project);

KXTapeRef insertNewTapeWithIdentifier(KDManagedObjectContext* context, const QString& identifier);
KXTapeSetRef insertNewTapeSet(KDManagedObjectContext* context);
KXArchiveRef insertNewArchiveWithIdentifier(KDManagedObjectContext* context, const QString& identifier);
KXArchiveSliceRef insertNewArchiveSlice(KDManagedObjectContext* context);

KXRenderPresetRef insertNewRenderPresetWithName(KDManagedObjectContext* context, const QString& name,
                                                const QVariantMap& configuration, const KXFolderRef& project);
// A new configuration with an ingest destination for the path (no project) and a private deep
// copy of the preset that belongs to no project.
KXRenderConfigurationRef insertNewRenderConfigurationWithPath(KDManagedObjectContext* context, const QString& path,
                                                              const KXRenderPresetRef& preset, const KXFolderRef& project);
} // namespace XMManagedObjectContext
