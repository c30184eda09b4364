#pragma once

#include "model/KXModelForward.h"
#include "platform/store/KPManagedObject.h"

#include <QList>
#include <QString>
#include <optional>

class KDManagedObjectContext;
class KPManagedObjectContext;

// KDManagedObjectContext(XMManagedObjectContext), the fetch and lookup half: lists of every
// object of an entity (no list when the fetch fails) and single objects by key (sub-entities
// included; null when nothing matches or the fetch fails).
namespace XMManagedObjectContext {
std::optional<QList<KXProjectInfoRef>> projectInfos(KDManagedObjectContext* context);
// Oldest first.
std::optional<QList<KXTapeSetRef>> tapeSets(KDManagedObjectContext* context);
std::optional<QList<KXTapeRef>> tapes(KDManagedObjectContext* context);
std::optional<QList<KXVolumeRef>> volumeInfos(KDManagedObjectContext* context);
std::optional<QList<KXArchiveRef>> archives(KDManagedObjectContext* context);
std::optional<QList<KXArchiveResourceRef>> archiveResources(KDManagedObjectContext* context);
std::optional<QList<KXVideoVersionRef>> videoVersions(KDManagedObjectContext* context);
std::optional<QList<KXVideoResourceRef>> videoResources(KDManagedObjectContext* context);
// Jobs in the started, scheduled or unscheduled state.
std::optional<QList<KXActivityJobRef>> queuedOrRunningActivityJobs(KDManagedObjectContext* context);
std::optional<QList<KXActivityJobRef>> unreadActivityJobs(KDManagedObjectContext* context);
// Copy tasks whose uid begins with the prefix, ignoring case and diacritics.
std::optional<QList<KXCopyTaskRef>> copyTasksWithUIDPrefix(KDManagedObjectContext* context, const QString& prefix);

KXTapeRef tapeWithIdentifier(KPManagedObjectContext* context, const QString& identifier);
KXActivityTaskRef activityTaskWithUID(KPManagedObjectContext* context, const QString& uid);
KXActivityJobRef activityJobWithUID(KPManagedObjectContext* context, const QString& uid);
KXCopyTaskRef copyTaskWithUID(KPManagedObjectContext* context, const QString& uid);
KXVerifyTaskRef verifyTaskWithUID(KPManagedObjectContext* context, const QString& uid);
KXRelinkTaskRef relinkTaskWithUID(KPManagedObjectContext* context, const QString& uid);
KXRenderTaskRef renderTaskWithUID(KPManagedObjectContext* context, const QString& uid);
KXArchiveTaskRef archiveTaskWithUID(KPManagedObjectContext* context, const QString& uid);
KXRestoreTaskRef restoreTaskWithUID(KPManagedObjectContext* context, const QString& uid);
KXVideoVersionRef videoVersionWithUID(KPManagedObjectContext* context, const QString& uid);
KXVersionRef versionWithUID(KPManagedObjectContext* context, const QString& uid);
KXGradeRef gradeWithUID(KPManagedObjectContext* context, const QString& uid);
KXFolderRef folderWithUID(KPManagedObjectContext* context, const QString& uid);
// The folder of the first project info whose folder has the uid.
KXFolderRef projectFolderWithUID(KPManagedObjectContext* context, const QString& uid);
} // namespace XMManagedObjectContext

// NSManagedObjectContext(XMSpecialObjects): the fixed folders of the library tree, found by
// folder type; null (and a debug log entry) when the library has none. Never created here.
namespace XMSpecialObjects {
KXFolderRef projectsRootFolder(KPManagedObjectContext* context);
KXFolderRef libraryRootFolder(KPManagedObjectContext* context);
KXFolderRef globalJobsFolder(KPManagedObjectContext* context);
KXFolderRef volumesRootFolder(KPManagedObjectContext* context);
} // namespace XMSpecialObjects
