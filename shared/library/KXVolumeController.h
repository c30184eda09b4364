#pragma once

#include "model/KXModelForward.h"
#include "platform/core/KPNotificationCenter.h"
#include "platform/core/KPObject.h"

#include <QList>
#include <QString>
#include <functional>
#include <memory>

class KDManagedObjectContext;

// Posted by the volume controller (as object) after every handled mount and unmount.
inline const QString KXMountedVolumesChangedNotification = QStringLiteral("KXMountedVolumesChangedNotification");

// The first entry of the removable list: lets the operator choose a folder instead of a volume.
// Keys "label" and "mountPath" (and "volumeIcon" from the user interface).
class KXVolumeDummy : public KPObject
{
    KP_OBJECT(KXVolumeDummy)
public:
    KXVolumeDummy();
    QString label() const;
    void setLabel(const QString& label);
    QString mountPath() const;
    void setMountPath(const QString& mountPath);
};

// Keeps the library's Volume objects in step with the mounted volumes: at start it deletes the
// volumes that nothing uses and that were already offline, marks every volume offline and brings
// the mounted ones back; then it follows the workspace's mount, unmount and rename
// notifications. Two observable lists: "mountedVolumes" (fixed volumes, library Volumes) and
// "mountedRemovableVolumes" (the placeholder, then the Volumes that can be unmounted), in the
// order added. Main thread only.
class KXVolumeController : public KPObject
{
    KP_OBJECT(KXVolumeController)
public:
    // The application's controller over the model manager's main context, made and started on
    // the first call; never destroyed.
    static KXVolumeController& sharedController();
    // A controller over a context, not started (initSingleton runs the start-up).
    explicit KXVolumeController(std::shared_ptr<KDManagedObjectContext> context);
    ~KXVolumeController() override;
    KDManagedObjectContext* context() const { return mContext.get(); }

    // The start-up: the lists, the placeholder, the three model steps, the workspace's
    // notifications.
    void initSingleton();
    void addDummyVolume();
    void removeUnusedVolumesFromModel();
    void setAllKnownVolumesOffline();
    void addCurrentlyMountedVolumes();

    QList<KXVolumeRef> mountedVolumes() const;
    void setMountedVolumes(const QList<KXVolumeRef>& volumes);
    // KXVolumeDummy and KXVolume objects.
    QList<KPObjectRef> mountedRemovableVolumes() const;
    void setMountedRemovableVolumes(const QList<KPObjectRef>& volumes);
    void insertObjectInMountedVolumesAtIndex(const KXVolumeRef& volume, qsizetype index);
    void removeObjectFromMountedVolumesAtIndex(qsizetype index);
    void insertObjectInMountedRemovableVolumesAtIndex(const KPObjectRef& volume, qsizetype index);
    void removeObjectFromMountedRemovableVolumesAtIndex(qsizetype index);

    // Registration by mount path: a fixed volume unless the path lies below "/net", "/tmp" or
    // "/boot", is no volume of the mount table, or ends in a hidden name (logged); a removable one
    // unless below "/net" or the statistics deny unmounting. Both find or insert the library
    // volume of the path.
    void addVolumeWithPath(const QString& path);
    void addRemovableVolumeWithPath(const QString& path);
    void removeVolumeWithPath(const QString& path);
    void removeRemovableVolumeWithPath(const QString& path);
    // Appended unless listed; removed by index, ignored when not listed.
    void addVolume(const KXVolumeRef& volume);
    void addRemovableVolume(const KPObjectRef& volume);
    void removeVolume(const KXVolumeRef& volume);
    void removeRemovableVolume(const KPObjectRef& volume);

    // The workspace's notifications (platform/desktop/KPWorkspaceVolumes.h).
    void didMountVolume(const KPNotification& notification);
    void didUnmountVolume(const KPNotification& notification);
    void didRenameVolume(const KPNotification& notification);

    // Unmounts and ejects a volume (a library Volume or the placeholder) without waiting: the
    // completion gets true when both were done. A relative mount path answers false silently;
    // "/" and failures tell the operator (a critical alert of KXLibraryAlerts) first.
    void unmountVolume(const KPObjectRef& volume, std::function<void(bool)> completion);

    // The name two mounted volumes share, else null.
    QString volumeWithDuplicateLabelMounted() const;
    // The name of a mounted volume whose identity an earlier mounted volume has too, else null.
    QString volumeWithDuplicateIdentifierMounted() const;

    // Called by the mount handler with the library volume of the mounted path (the user
    // interface loads its icon into the icon cache).
    using MountIconHook = std::function<void(const KXVolumeRef& volume)>;
    void setMountIconHook(MountIconHook hook) { mMountIconHook = std::move(hook); }

private:
    void append(const QString& key, const KPObjectRef& object);
    void remove(const QString& key, const KPObjectRef& object);
    void removeWithPath(const QString& key, const QString& path);
    KXVolumeRef registeredVolume(const QString& path);

    std::shared_ptr<KDManagedObjectContext> mContext;
    MountIconHook mMountIconHook;
    QList<KPNotificationCenter::Token> mObservations;
};
