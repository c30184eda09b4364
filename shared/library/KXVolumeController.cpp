/*
 * Keeps two stored lists, the mounted volumes and the removable ones, in step with the system's
 * mounts and with the volume records in the managed object context. At start the records are
 * tidied and set offline, then the current mounts are registered, which brings their records
 * online again. After that, workspace notifications drive the same add and remove methods by path.
 * A volume can stand in both lists as the same object, so a change to its record shows in both.
 * Changes to the records are bracketed by transaction guards, and list edits go through the
 * indexed insert and remove methods.
 */
#include "shared/library/KXVolumeController.h"

#include "datastore/KDFetchUtility.h"
#include "datastore/KDManagedObjectContext.h"
#include "datastore/KDTransactionGuard.h"
#include "logging/KULogger.h"
#include "model/KXManagedObjectContextVolumes.h"
#include "model/KXVolume.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/core/KPPathString.h"
#include "platform/core/KPVolume.h"
#include "platform/desktop/KPWorkspaceVolumes.h"
#include "platform/store/predicates/KPPredicate.h"
#include "shared/library/KXDeletion.h"
#include "shared/library/KXLibraryAlerts.h"
#include "shared/library/KXModelManager.h"
#include "shared/library/KXSharedLog.h"
#include "utilities/files/KUStatInfo.h"

#include <QSet>
#include <QUrl>

namespace {

// The first two keys name the controller's lists. The label and mount path keys serve the dummy's
// stored values and also unmountVolume, which reads any listed object by key.
const QString kMountedVolumes = QStringLiteral("mountedVolumes");
const QString kMountedRemovableVolumes = QStringLiteral("mountedRemovableVolumes");
const QString kLabel = QStringLiteral("label");
const QString kMountPath = QStringLiteral("mountPath");

// The path is the folder or lies below it.
bool kxLiesBelow(const QString& path, const QString& folder)
{
    // The added slash makes the match stop at a folder boundary: "/net/a" lies below "/net",
    // "/network" does not.
    return path == folder || path.startsWith(folder + QLatin1Char('/'));
}

QString kxUnmountTitle(const QString& name)
{
    return QStringLiteral("Could not unmount volume \"%1\"").arg(name);
}

QString kxPathOfURL(const QVariant& value)
{
    // The value may be a URL or a plain path. A text such as "/media/a" has no file scheme, so it
    // is no local file URL and is returned as it stands.
    const QUrl url = value.toUrl();
    return url.isLocalFile() ? url.toLocalFile() : value.toString();
}

} // namespace

// With its initial path "/" the dummy is refused by unmountVolume in the same way as the root
// volume.
KXVolumeDummy::KXVolumeDummy()
{
    declareStoredKey(kLabel, QStringLiteral("Choose Folder..."));
    declareStoredKey(kMountPath, QStringLiteral("/"));
}

QString KXVolumeDummy::label() const
{
    return storedValue(kLabel).toString();
}

void KXVolumeDummy::setLabel(const QString& label)
{
    setStoredValue(kLabel, label);
}

QString KXVolumeDummy::mountPath() const
{
    return storedValue(kMountPath).toString();
}

void KXVolumeDummy::setMountPath(const QString& mountPath)
{
    setStoredValue(kMountPath, mountPath);
}

KXVolumeController& KXVolumeController::sharedController()
{
    // The static is initialised once, and initSingleton runs inside that initialisation. Code
    // reached from there must not call sharedController(), since re-entering the initialisation of
    // a local static is undefined behaviour. The object is held by a plain pointer, so its
    // destructor does not run at program exit.
    static KXVolumeController* shared = [] {
        auto* controller = new KXVolumeController(KXModelManager::sharedModelManager()->managedObjectContext());
        controller->initSingleton();
        return controller;
    }();
    return *shared;
}

KXVolumeController::KXVolumeController(std::shared_ptr<KDManagedObjectContext> context) : mContext(std::move(context))
{
    declareStoredKey(kMountedVolumes, QVariantList());
    declareStoredKey(kMountedRemovableVolumes, QVariantList());
}

KXVolumeController::~KXVolumeController()
{
    // The observers capture this, so they have to be gone before the object is.
    for (KPNotificationCenter::Token token : mObservations)
        KPNotificationCenter::defaultCenter().removeObserver(token);
}

// The order matters. The dummy is added to an empty list and so comes first. Unused records are
// deleted while the offline flags still date from before this start; after the next step every
// known volume would count as offline. Registering the mounts comes after that step, or it would
// undo their online state.
void KXVolumeController::initSingleton()
{
    setMountedVolumes({});
    setMountedRemovableVolumes({});
    addDummyVolume();
    removeUnusedVolumesFromModel();
    setAllKnownVolumesOffline();
    addCurrentlyMountedVolumes();
    KPWorkspace::startVolumeNotifications();
    KPNotificationCenter& center = KPNotificationCenter::defaultCenter();
    const void* workspace = KPWorkspace::notificationSender();
    mObservations = {
        center.addObserver(KPWorkspaceDidMountNotification, workspace, [this](const KPNotification& n) { didMountVolume(n); }),
        center.addObserver(KPWorkspaceDidUnmountNotification, workspace,
                           [this](const KPNotification& n) { didUnmountVolume(n); }),
        center.addObserver(KPWorkspaceDidRenameVolumeNotification, workspace,
                           [this](const KPNotification& n) { didRenameVolume(n); }),
    };
}

void KXVolumeController::addDummyVolume()
{
    addRemovableVolume(std::make_shared<KXVolumeDummy>());
}

void KXVolumeController::removeUnusedVolumesFromModel()
{
    if (!mContext)
        return;
    KDTransactionGuard transaction(mContext.get());
    // A record goes when it is offline and no project, destination path or video resource refers
    // to it. One remaining reference keeps it, so such a volume is recognised when it is mounted
    // again.
    const auto unused =
        KDFetchUtility::allObjectsForEntity(QStringLiteral("Volume"),
                                            KPPredicate::predicateWithFormat(QStringLiteral(
                                                "isOffline == YES AND projects.@count == 0 AND "
                                                "usedByDestinationPaths.@count == 0 AND videoResources.@count == 0")),
                                            mContext.get());
    // A fetch without a result is treated as an empty list, and nothing is deleted.
    for (const KPManagedObjectRef& object : unused.value_or(QList<KPManagedObjectRef>()))
        if (auto volume = std::dynamic_pointer_cast<KXVolume>(object))
            KXDeletion::deleteVolume(mContext.get(), volume);
    transaction.end();
}

void KXVolumeController::setAllKnownVolumesOffline()
{
    if (!mContext)
        return;
    const auto volumes = KDFetchUtility::allObjectsForEntity(QStringLiteral("Volume"), mContext.get(), false);
    // Volumes already offline are skipped, which spares them a needless write.
    for (const KPManagedObjectRef& object : volumes.value_or(QList<KPManagedObjectRef>()))
        if (auto volume = std::dynamic_pointer_cast<KXVolume>(object); volume && volume->isOffline() != true)
            volume->setIsOffline(true);
}

void KXVolumeController::addCurrentlyMountedVolumes()
{
    QStringList paths = KPVolume::mountedVolumePaths();
    // Sorting makes the order of the lists independent of the mount table: "/" comes before
    // "/media/a".
    paths.sort();
    KDTransactionGuard transaction(mContext.get());
    for (const QString& path : paths) {
        // For each path this call must come first: it clears the removable flag, which the second
        // call sets again where it applies.
        addVolumeWithPath(path);
        addRemovableVolumeWithPath(path);
    }
    transaction.end();
}

QList<KXVolumeRef> KXVolumeController::mountedVolumes() const
{
    QList<KXVolumeRef> volumes;
    // Entries that are no KXVolume are dropped, so an index in the returned list need not match
    // one in the stored list. The methods that edit by index therefore walk the stored list
    // itself.
    for (const QVariant& value : storedValue(kMountedVolumes).toList())
        if (auto volume = kpObjectFromValue<KXVolume>(value))
            volumes.append(volume);
    return volumes;
}

void KXVolumeController::setMountedVolumes(const QList<KXVolumeRef>& volumes)
{
    QVariantList values;
    for (const KXVolumeRef& volume : volumes)
        values.append(kpObjectValue(volume));
    setStoredValue(kMountedVolumes, values);
}

// The base type is needed because this list holds the dummy beside the real volumes.
QList<KPObjectRef> KXVolumeController::mountedRemovableVolumes() const
{
    QList<KPObjectRef> volumes;
    for (const QVariant& value : storedValue(kMountedRemovableVolumes).toList())
        if (KPObjectRef object = kpObjectFromValue(value))
            volumes.append(object);
    return volumes;
}

void KXVolumeController::setMountedRemovableVolumes(const QList<KPObjectRef>& volumes)
{
    QVariantList values;
    for (const KPObjectRef& volume : volumes)
        values.append(kpObjectValue(volume));
    setStoredValue(kMountedRemovableVolumes, values);
}

void KXVolumeController::insertObjectInMountedVolumesAtIndex(const KXVolumeRef& volume, qsizetype index)
{
    // The insertion needs a list to work on, so a missing one is first set to empty.
    if (!hasStoredKey(kMountedVolumes))
        setPrimitiveStoredValue(kMountedVolumes, QVariantList());
    insertStoredObjects(kMountedVolumes, {kpObjectValue(volume)}, {index});
}

void KXVolumeController::removeObjectFromMountedVolumesAtIndex(qsizetype index)
{
    removeStoredObjectsAtIndexes(kMountedVolumes, {index});
}

void KXVolumeController::insertObjectInMountedRemovableVolumesAtIndex(const KPObjectRef& volume, qsizetype index)
{
    if (!hasStoredKey(kMountedRemovableVolumes))
        setPrimitiveStoredValue(kMountedRemovableVolumes, QVariantList());
    insertStoredObjects(kMountedRemovableVolumes, {kpObjectValue(volume)}, {index});
}

void KXVolumeController::removeObjectFromMountedRemovableVolumesAtIndex(qsizetype index)
{
    removeStoredObjectsAtIndexes(kMountedRemovableVolumes, {index});
}

// Adds the object at the end unless it is null or already listed. Listed means the same object,
// not an equal path or label, so a second dummy would be added as a new entry.
void KXVolumeController::append(const QString& key, const KPObjectRef& object)
{
    if (!object)
        return;
    const QVariantList list = storedValue(key).toList();
    for (const QVariant& value : list)
        if (kpObjectFromValue(value) == object)
            return;
    // The cast succeeds because addVolume, which uses this key, accepts nothing but a KXVolumeRef.
    if (key == kMountedVolumes)
        insertObjectInMountedVolumesAtIndex(std::dynamic_pointer_cast<KXVolume>(object), list.size());
    else
        insertObjectInMountedRemovableVolumesAtIndex(object, list.size());
}

// Removes the first entry that is this object and does nothing when there is none. The return
// follows at once because the indexes of the copied list no longer match after a removal.
void KXVolumeController::remove(const QString& key, const KPObjectRef& object)
{
    const QVariantList list = storedValue(key).toList();
    for (qsizetype i = 0; i < list.size(); ++i)
        if (kpObjectFromValue(list[i]) == object) {
            if (key == kMountedVolumes)
                removeObjectFromMountedVolumesAtIndex(i);
            else
                removeObjectFromMountedRemovableVolumesAtIndex(i);
            return;
        }
}

void KXVolumeController::addVolume(const KXVolumeRef& volume)
{
    append(kMountedVolumes, volume);
}

void KXVolumeController::addRemovableVolume(const KPObjectRef& volume)
{
    append(kMountedRemovableVolumes, volume);
}

void KXVolumeController::removeVolume(const KXVolumeRef& volume)
{
    remove(kMountedVolumes, volume);
}

void KXVolumeController::removeRemovableVolume(const KPObjectRef& volume)
{
    remove(kMountedRemovableVolumes, volume);
}

// Finds the record for a path and creates it if there is none; the third argument asks for that,
// and didMountVolume passes false there to look up without creating. Null without a context.
KXVolumeRef KXVolumeController::registeredVolume(const QString& path)
{
    // Mount paths come from the mount table: the statistics need no look at the disk.
    return mContext ? XMManagedObjectContext::volumeForPath(mContext.get(), path, true, true) : nullptr;
}

void KXVolumeController::addVolumeWithPath(const QString& path)
{
    // These folders are left out along with what is mounted below them, before a record could be
    // created for them.
    for (const char* folder : {"/net", "/tmp", "/boot"})
        if (kxLiesBelow(path, QString::fromLatin1(folder)))
            return;
    if (!KPVolume::volumeAtMountPath(path))
        return;
    if (kpLastPathComponent(path).startsWith(QLatin1Char('.'))) {
        KU_LOG(1, "info", KXSharedLogModule, QStringLiteral("ignoring hidden volume: %1").arg(path));
        return;
    }
    KDTransactionGuard transaction(mContext.get());
    const KXVolumeRef volume = registeredVolume(path);
    if (!volume)
        return;
    // The comparison has to precede setMountPath, which overwrites the old path.
    if (volume->mountPath() != path)
        KU_LOG(1, "info", KXSharedLogModule,
               QStringLiteral("Mount Path changed from %1 to %2").arg(volume->mountPath(), path));
    volume->setMountPath(path);
    volume->setIsOffline(false);
    // Resets the flag for a record that was removable before. addRemovableVolumeWithPath has to
    // run after this method, or its true would be lost.
    volume->setIsRemovable(false);
    // A priority already set is kept. A volume at "/media/a" gets 2 here and keeps it in the
    // removable registration, while one below "/tmp", skipped here, can get 1 there.
    if (!volume->playbackPriority())
        volume->setPlaybackPriority(2);
    transaction.end();
    // Listed once the record is filled in, so whoever reacts to the list finds the path and the
    // online state in place.
    addVolume(volume);
}

void KXVolumeController::addRemovableVolumeWithPath(const QString& path)
{
    if (kxLiesBelow(path, QStringLiteral("/net")))
        return;
    const std::shared_ptr<KUStatInfo> info = KUStatInfo::statInfoForExistingPath(path, nullptr);
    // The path must be a mount point itself: for an ordinary folder the mount path reported is
    // that of the volume holding it, which differs. The volume must also be one that can be
    // unmounted.
    if (!info || info->mountPath() != path || !info->isUnmountable())
        return;
    KDTransactionGuard transaction(mContext.get());
    const KXVolumeRef volume = registeredVolume(path);
    if (!volume)
        return;
    volume->setIsRemovable(true);
    volume->setMountPath(path);
    volume->setIsOffline(false);
    if (!volume->playbackPriority())
        volume->setPlaybackPriority(1);
    transaction.end();
    addRemovableVolume(volume);
}

// Takes the first volume with this mount path out of the list and sets its record offline. The
// record keeps its mount path, which lets didUnmountVolume find the same volume again in the
// second list. An unknown path changes nothing.
void KXVolumeController::removeWithPath(const QString& key, const QString& path)
{
    const QVariantList list = storedValue(key).toList();
    for (qsizetype i = 0; i < list.size(); ++i) {
        const auto volume = kpObjectFromValue<KXVolume>(list[i]);
        if (!volume || volume->mountPath() != path)
            continue;
        // The transaction is opened on the context the volume belongs to, taken from the volume
        // and not from mContext.
        KDTransactionGuard transaction(dynamic_cast<KDManagedObjectContext*>(volume->managedObjectContext()));
        if (key == kMountedVolumes)
            removeObjectFromMountedVolumesAtIndex(i);
        else
            removeObjectFromMountedRemovableVolumesAtIndex(i);
        volume->setIsOffline(true);
        transaction.end();
        return;
    }
}

void KXVolumeController::removeVolumeWithPath(const QString& path)
{
    removeWithPath(kMountedVolumes, path);
}

void KXVolumeController::removeRemovableVolumeWithPath(const QString& path)
{
    removeWithPath(kMountedRemovableVolumes, path);
}

void KXVolumeController::didMountVolume(const KPNotification& notification)
{
    const QString path = notification.userInfo.value(KPWorkspaceDevicePathKey).toString();
    addVolumeWithPath(path);
    addRemovableVolumeWithPath(path);
    // Only the two registrations create volumes: a system mount both ignored stays unknown.
    if (mContext && mMountIconHook)
        if (const KXVolumeRef volume = XMManagedObjectContext::volumeForPath(mContext.get(), path, false, true))
            mMountIconHook(volume);
    // Posted even when both registrations ignored the path, so receivers should read the lists
    // afresh and not assume a new entry.
    KPNotificationCenter::defaultCenter().post(KXMountedVolumesChangedNotification, this);
}

void KXVolumeController::didUnmountVolume(const KPNotification& notification)
{
    const QString path = notification.userInfo.value(KPWorkspaceDevicePathKey).toString();
    removeVolumeWithPath(path);
    removeRemovableVolumeWithPath(path);
    KPNotificationCenter::defaultCenter().post(KXMountedVolumesChangedNotification, this);
}

// Updates the record in place. The lists hold the object itself, so they need no edit. The volume
// is looked up by its old path, which the record still carries at this point.
void KXVolumeController::didRenameVolume(const KPNotification& notification)
{
    const QString oldPath = kxPathOfURL(notification.userInfo.value(KPWorkspaceVolumeOldURLKey));
    const QString newPath = kxPathOfURL(notification.userInfo.value(KPWorkspaceVolumeURLKey));
    KDTransactionGuard transaction(mContext.get());
    KXVolumeRef volume;
    for (const KXVolumeRef& candidate : mountedVolumes())
        if (candidate->mountPath() == oldPath) {
            volume = candidate;
            break;
        }
    if (!volume)
        return;
    // Without information on the new path the method leaves before the first write, and the record
    // keeps its old identifier, path and label.
    const std::shared_ptr<KUStatInfo> info = KUStatInfo::statInfoForExistingPath(newPath, nullptr);
    if (!info)
        return;
    // A label changed in place: the cached facts are older than the change.
    info->updateFSVolumeInfo();
    info->updateDisplayName();
    // The identifier, path and label are read after both refreshes, so all three describe the
    // renamed volume.
    volume->setDiskUuid(info->korvaneVolumeID());
    volume->setMountPath(info->mountPath());
    volume->setLabel(info->volumeName());
    transaction.end();
}

// Asks the workspace to unmount and eject, and reports the outcome through the completion, which
// may be empty. The lists and the offline flag are not touched here; they follow when the unmount
// notification reaches didUnmountVolume.
void KXVolumeController::unmountVolume(const KPObjectRef& volume, std::function<void(bool)> completion)
{
    // Captures the completion by reference, which is enough for the exits that call it before this
    // method returns.
    const auto finish = [&completion](bool done) {
        if (completion)
            completion(done);
    };
    const QString mountPath = volume ? volume->valueForKey(kMountPath).toString() : QString();
    // Covers a null volume, an empty path and a relative one, all refused without an alert.
    if (!mountPath.startsWith(QLatin1Char('/')))
        return finish(false);
    if (mountPath == QLatin1String("/")) {
        KXLibraryAlerts::showCriticalAlert(kxUnmountTitle(volume->valueForKey(kLabel).toString()),
                                           QStringLiteral("The root volume can not be unmounted"));
        return finish(false);
    }
    // Path and completion are captured by value, so the callback does not depend on this method's
    // locals. The title uses the last path component: "/media/Card" gives "Card".
    KPWorkspace::unmountAndEjectDeviceAtPath(mountPath, [mountPath, completion](const KPError& error) {
        if (error)
            KXLibraryAlerts::showCriticalAlert(kxUnmountTitle(kpLastPathComponent(mountPath)), error.localizedDescription());
        if (completion)
            completion(error.isNull());
    });
}

QString KXVolumeController::volumeWithDuplicateLabelMounted() const
{
    QSet<QString> seen;
    for (const QString& path : KPVolume::mountedVolumePaths()) {
        const std::shared_ptr<KUStatInfo> info = KUStatInfo::statInfoForExistingPath(path, nullptr);
        const QString name = info ? info->volumeName() : QString();
        if (name.isEmpty()) {
            KU_LOG(1, "info", KXSharedLogModule,
                   QStringLiteral("volume name is nil: skipping %1").arg(info ? info->mountPath() : path));
            continue;
        }
        // The second mount with a name ends the search: for the names A, B, A the third mount
        // returns A. Without a repeat the result is a null string.
        if (seen.contains(name))
            return name;
        seen.insert(name);
    }
    return {};
}

QString KXVolumeController::volumeWithDuplicateIdentifierMounted() const
{
    QSet<QString> seen;
    for (const QString& path : KPVolume::mountedVolumePaths()) {
        const std::shared_ptr<KUStatInfo> info = KUStatInfo::statInfoForExistingPath(path, nullptr);
        const QString identity = info ? info->korvaneVolumeID() : QString();
        if (identity.isEmpty())
            continue;
        // The repeat is found by identifier, but the label of the later mount is returned. The
        // info is not null here, since a missing one gives an empty identifier, which was skipped
        // above.
        if (seen.contains(identity))
            return info->volumeName();
        seen.insert(identity);
    }
    return {};
}
