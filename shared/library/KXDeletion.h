#pragma once

#include "model/KXModelForward.h"

#include <QList>
#include <QString>

class KDManagedObjectContext;

// KDManagedObjectContext(KXDeletion): removing objects from the library. Unregistering forgets
// clips, versions and files; the only files deleted are the library's own caches (a volume's
// icon, a clip's poster).
//
// The plain deletions join the caller's transaction and ask nothing; a null object does nothing.
// The confirmed deletions (main thread) refuse while queued or running jobs touch what they
// would remove, ask the operator through KXLibraryAlerts, look again once the answer came (the
// modal run delivers events meanwhile) and delete inside one unnamed transaction; YES when they
// deleted.
namespace KXDeletion {

// The project's jobs (their tasks cascade), its owners and its folder.
void deleteProject(KDManagedObjectContext* context, const KXProjectInfoRef& project);
// Unless it is a smart folder, its clip versions (a clip whose last version goes, goes with
// it), then its user-default entries and the folder.
void deleteFolder(KDManagedObjectContext* context, const KXFolderRef& folder);
// Raises the invalid-argument exception "passed object is not a camera roll" for another type.
void deleteCameraRoll(KDManagedObjectContext* context, const KXFolderRef& roll);
void deleteVolume(KDManagedObjectContext* context, const KXVolumeRef& volume);
void deleteResourceOwner(KDManagedObjectContext* context, const KXResourceOwnerRef& owner);
// Raises the internal-inconsistency exception for the last video version of its clip.
void deleteVideoVersion(KDManagedObjectContext* context, const KXVideoVersionRef& version);
void deleteVideoResource(KDManagedObjectContext* context, const KXVideoResourceRef& resource);
void deleteDestinationPath(KDManagedObjectContext* context, const KXDestinationPathRef& path);
void deleteRenderConfiguration(KDManagedObjectContext* context, const KXRenderConfigurationRef& configuration);
void deleteGrade(KDManagedObjectContext* context, const KXGradeRef& grade);
void deleteTapeSet(KDManagedObjectContext* context, const KXTapeSetRef& tapeSet);
void deleteActivityJob(KDManagedObjectContext* context, const KXActivityJobRef& job);
// Removes a file (never a directory) at the path; errors are ignored.
void deleteFileAtPath(const QString& path);
// Removes the folder's and its direct children's entries of "SelectedVideos" and
// "PositionOfScrollbars"; a null folder raises the invalid-argument exception.
void deleteUserDefaultsForFolder(const KXFolderRef& folder);

// YES when a queued or running job of the shared model manager's main context (the context
// given when no shared manager was made) has a task that refers to a version or file resource
// of one of the owners, or to one of the owners.
bool checkForRunningJobAffectingResourceOwners(KDManagedObjectContext* context, const QList<KXResourceOwnerRef>& owners);

bool confirmedDeleteSmartFolder(KDManagedObjectContext* context, const KXFolderRef& folder);
bool confirmedDeleteMediaBinFolder(KDManagedObjectContext* context, const KXFolderRef& folder);
bool confirmedDeleteSimpleFolder(KDManagedObjectContext* context, const KXFolderRef& folder);
bool confirmedDeleteProjectFolder(KDManagedObjectContext* context, const KXFolderRef& folder);
bool confirmedDeleteCameraRollFolder(KDManagedObjectContext* context, const KXFolderRef& folder);
bool confirmedDeleteGrade(KDManagedObjectContext* context, const KXGradeRef& grade);

// The texts of the confirmations and refusals.
struct Texts
{
    QString title;
    QString message;
};
Texts smartFolderConfirmation(const QString& name);
Texts mediaBinConfirmation(const QString& name, int versions);
Texts simpleFolderConfirmation(const QString& name, int owners, int bins);
Texts projectConfirmation(const QString& name, int files, int versions);
Texts cameraRollConfirmation(const QString& name, int clips, int versions);
Texts gradeConfirmation(const QString& name);
Texts simpleFolderRefusal();
Texts projectRefusal();
Texts cameraRollRefusal();

} // namespace KXDeletion
