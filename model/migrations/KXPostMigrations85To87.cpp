/*
 * Repairs the managed objects of a library store after a schema step, with one class for each of
 * three versions. The work starts in migrateWithContext, which fetches objects by entity name and
 * changes them by key; nothing here saves the context, so that is left to the caller. Two effects
 * lie outside the store and are not part of the context's changes: a user default is written and
 * icon files are renamed. In the last class the icon step has to run before the merge, because it
 * finds files by the identities that the merge rewrites.
 */
#include "model/migrations/KXPostMigrations85To87.h"

#include "logging/KULogger.h"
#include "model/KXFolder.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXManagedObjectContextVolumes.h"
#include "model/KXModelLog.h"
#include "model/KXVolume.h"
#include "model/migrations/KXMigrationFetches.h"
#include "platform/core/KPAttributedString.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPFormat.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/core/KPVolume.h"
#include "platform/store/KPManagedObject.h"
#include "utilities/files/KUPathUtility.h"
#include "utilities/values/KUExtensionRegistry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <algorithm>

KP_REGISTER_CLASS(KDMigrateDestinationPathsToWildcardsPostMigration, KDPostMigration);
KP_REGISTER_CLASS(KDAddProcessingInfoPostMigration, KDPostMigration);
KP_REGISTER_CLASS(KDVolumeIdentifierOfFileSharesPostMigration, KDPostMigration);

// ---- 85: destination paths ---------------------------------------------------------------------

void KDMigrateDestinationPathsToWildcardsPostMigration::migrateWithContext(KDManagedObjectContext& context)
{
    // A project without a project info has no path lists to change and is passed over. The offload
    // and ingest lists go through the same method, which leaves a path alone once it has been
    // changed.
    for (const KPManagedObjectRef& project : kxMigrationProjects(context)) {
        const KPManagedObjectRef info = project->objectForKey(QStringLiteral("projectInfo"));
        if (!info)
            continue;
        for (const KPManagedObjectRef& path : info->objectsForKey(QStringLiteral("offloadDestinationPaths")))
            migrateDestinationPath(path);
        for (const KPManagedObjectRef& path : info->objectsForKey(QStringLiteral("ingestDestinationPaths")))
            migrateDestinationPath(path);
    }
    // The value comes first and the key second, as in setValueForKey. This runs once for the whole
    // migration, even when the store holds no project.
    KPUserDefaults::standardUserDefaults().setString(QStringLiteral("com.korvane.copyOption.hashMode.mhl"),
                                                     QStringLiteral("copyHashModeIdentifier"));
}

void KDMigrateDestinationPathsToWildcardsPostMigration::migrateDestinationPath(const KPManagedObjectRef& path)
{
    // The attributed text doubles as the mark of a path already in the new form. Without this
    // check a path met twice, in both lists or in a second run, would get the pattern appended
    // twice.
    if (!path->valueForKey(QStringLiteral("attributedRelativePath")).isNull())
        return;
    const QString relativePath = path->valueForKey(QStringLiteral("relativePath")).toString();
    // The display text is built from the old path and a smaller note, so the user reads the folder
    // and not the raw pattern that goes into relativePath.
    KPAttributedString display = KPAttributedString::withFont(relativePath, QStringLiteral("LucidaGrande"), 12);
    display.append(KPAttributedString::withFont(QStringLiteral("   (Preserving Folder Structure)"), QStringLiteral("LucidaGrande"), 10));
    const QString pattern = QStringLiteral("$sourceFolderName%u%$/$sourceFolderStructure$");
    QString joined;
    // The three cases yield exactly one slash before the pattern, or none for an empty path. Both
    // "/RAID" and "/RAID/" become "/RAID/$sourceFolderName%u%$/$sourceFolderStructure$/", while an
    // empty path becomes the pattern and its closing slash, without a leading one.
    if (relativePath.isEmpty())
        joined = pattern;
    else if (relativePath.endsWith(QLatin1Char('/')))
        joined = relativePath + pattern;
    else
        joined = relativePath + QLatin1Char('/') + pattern;
    path->setValueForKey(joined + QLatin1Char('/'), QStringLiteral("relativePath"));
    path->setValueForKey(QVariant::fromValue(display), QStringLiteral("attributedRelativePath"));
}

// ---- 86: processing infos and render presets ---------------------------------------------------

void KDAddProcessingInfoPostMigration::migrateWithContext(KDManagedObjectContext& context)
{
    const QString oldPlugin = QStringLiteral("com.korvane.importPlugin.bolex.digitalbolex");
    for (const KPManagedObjectRef& clip : kxMigrationFetch(context, QStringLiteral("VideoClip"))) {
        // The new info is set without looking at the old value, so a clip that already refers to a
        // processing info is pointed to the new one.
        clip->setObjectForKey(context.insertNewObjectForEntityForName(QStringLiteral("ProcessingInfo")), QStringLiteral("processingInfo"));
        if (clip->valueForKey(QStringLiteral("importPluginIdentifier")).toString() == oldPlugin)
            clip->setValueForKey(QStringLiteral("com.korvane.importPlugin.dng.bolex.digitalbolex"),
                                 QStringLiteral("importPluginIdentifier"));
    }
    migrateRenderPresetsWithContext(context);
}

void KDAddProcessingInfoPostMigration::migrateRenderPresetsWithContext(KDManagedObjectContext& context)
{
    // The old presets and configurations go first, for the whole store. Deleting after the
    // insertion below would take the new defaults away as well.
    for (const QString& entity : {QStringLiteral("RenderPreset"), QStringLiteral("RenderConfiguration")}) {
        const QList<KPManagedObjectRef> objects = kxMigrationFetch(context, entity);
        for (const KPManagedObjectRef& object : objects)
            context.deleteObject(object);
    }
    const KPObjectRef instance = KUExtensionRegistry::sharedInstanceForRole(KXModelConfiguratorRole);
    // The configurator comes from the extension registry by its role. If none is registered, or
    // the instance has another type, the method ends here and no defaults are inserted.
    auto* configurator = dynamic_cast<KXProjectConfigurator*>(instance.get());
    if (!configurator)
        return;
    // The configurator takes a KXFolder, so a project object of another class gets no presets.
    for (const KPManagedObjectRef& project : kxMigrationProjects(context))
        if (const auto folder = std::dynamic_pointer_cast<KXFolder>(project))
            configurator->insertDefaultRenderingPresetsIntoProject(folder);
}

// ---- 87: file-share volumes --------------------------------------------------------------------

void KDVolumeIdentifierOfFileSharesPostMigration::migrateWithContext(KDManagedObjectContext& context)
{
    // Icon files are named after the old diskUuid. The merge rewrites that value and deletes
    // volumes, after which their icons could no longer be matched to a uid.
    renameVolumeIconsWithContext(context);
    combineFileShareVolumesWithContext(context);
}

void KDVolumeIdentifierOfFileSharesPostMigration::renameVolumeIconsWithContext(KDManagedObjectContext& context)
{
    // A stored text names the file: one that could name a path outside the icon folder is skipped.
    const auto usable = [](const QString& name) {
        // The whole name is refused, not cleaned up: "a/b", "." and ".." fail, while a name such
        // as "a..b" passes because it stays a single path component.
        return !name.isEmpty() && !name.contains(QLatin1Char('/')) && name != QLatin1String(".") && name != QLatin1String("..");
    };
    // Only a volume whose identity names a file of the icon folder can have an icon to move: the
    // folder is read once, and those volumes alone are fetched, a slice of identities at a time,
    // then handled in the store's order as one fetch of them all would give them.
    const QString extension = QStringLiteral(".jpg");
    QStringList identities;
    const QDir folder(KUPathUtility::volumeIconCachesFolder());
    for (const QString& file : folder.entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot))
        if (file.endsWith(extension) && usable(file.chopped(extension.size())))
            identities.append(file.chopped(extension.size()));
    // Slicing bounds the number of values in one IN predicate: 1000 identities are fetched as 400,
    // 400 and 200, since mid() stops at the end of the list. A volume has one diskUuid and file
    // names in a folder are distinct, so no volume is fetched twice.
    constexpr qsizetype kKXIconIdentitySlice = 400;
    QList<KPManagedObjectRef> volumes;
    for (qsizetype first = 0; first < identities.size(); first += kKXIconIdentitySlice)
        volumes += kxMigrationFetch(context, QStringLiteral("Volume"),
                                    KPPredicate::predicateWithFormat(QStringLiteral("diskUuid IN %@"),
                                                                     {QVariant(identities.mid(first, kKXIconIdentitySlice))}));
    // Stored ones by row, new ones after them, as a fetch orders them.
    std::stable_sort(volumes.begin(), volumes.end(), [](const KPManagedObjectRef& a, const KPManagedObjectRef& b) {
        // Two temporary IDs compare as equal in both directions, which keeps the ordering strict,
        // and the stable sort then leaves them in the order they were fetched.
        const KPManagedObjectID x = a->objectID(), y = b->objectID();
        if (x.isTemporaryID() != y.isTemporaryID())
            return y.isTemporaryID();
        return !x.isTemporaryID() && x.rowID() < y.rowID();
    });
    for (const KPManagedObjectRef& volume : volumes) {
        const QString diskUuid = volume->valueForKey(QStringLiteral("diskUuid")).toString();
        const QString uid = volume->valueForKey(QStringLiteral("uid")).toString();
        // Both names are checked because both become file paths. Equal names mean the icon is
        // already where it belongs.
        if (!usable(diskUuid) || !usable(uid) || diskUuid == uid)
            continue;
        const QString from = KUPathUtility::cacheImagePathWithVolumeUUID(diskUuid);
        // Volumes can share a diskUuid. The first one in the sorted order takes the icon, and the
        // later ones find no file here, which is why the order above matters.
        if (!QFileInfo::exists(from))
            continue;
        const QString to = KUPathUtility::cacheImagePathWithVolumeUUID(uid);
        QFile file(from);
        // QFile::rename does not overwrite, so an icon already stored under the uid is kept and
        // the move counts as failed. A failure is only logged, and the remaining volumes are still
        // handled.
        if (!file.rename(to))
            KU_LOG_ERROR(KXModelLogModule, kpFormat("Failed to move volume thumbnail from %@ to %@", from, to));
    }
}

QString KDVolumeIdentifierOfFileSharesPostMigration::diskUUIDByRemovingCreationDateAndSizeFromDiskUUID(const QString& diskUuid)
{
    const qsizetype created = diskUuid.indexOf(QLatin1String("_created="));
    const qsizetype fsType = diskUuid.indexOf(QLatin1String("_fsType="));
    // indexOf gives -1 for a missing part, so the second comparison covers both a missing
    // "_fsType=" and one that stands before "_created=".
    if (created < 0 || fsType < created)
        return diskUuid;
    // Everything between the two marks is replaced, whatever it holds:
    // "label=A_created=x_size=1_fsType=smbfs" becomes
    // "label=A_created=none_size=none_fsType=smbfs". Shares that differ only in that stretch
    // therefore get the same identity.
    QString identity = diskUuid.left(created) + QStringLiteral("_created=none_size=none") + diskUuid.mid(fsType);
    // The identity of a share today holds its URL without a password.
    const qsizetype url = identity.indexOf(QLatin1String("_url="), created);
    if (url >= 0) {
        // 5 is the length of "_url=". All the text after it is taken as the URL, so this has to be
        // the last field of the identity.
        const QString shareURL = identity.mid(url + 5);
        const QString stripped = KPVolume::shareURLForSource(QString(), shareURL);
        // An empty answer leaves the identity with its URL text as it was, so the field is not
        // emptied.
        if (!stripped.isEmpty())
            identity = identity.left(url + 5) + stripped;
    }
    return identity;
}

void KDVolumeIdentifierOfFileSharesPostMigration::combineFileShareVolumesWithContext(KDManagedObjectContext& context)
{
    const QList<KPManagedObjectRef> volumes = kxMigrationFetch(
        context, QStringLiteral("Volume"),
        KPPredicate::withFormat("(diskUuid CONTAINS \"fsType=afpfs\" OR diskUuid CONTAINS \"fsType=smbfs\")"));
    // QHash iterates in no defined order, so the list keeps the identities in the order of their
    // first volume. That makes the run follow the fetch order, and the first volume fetched in
    // each group is the one that stays.
    QStringList order;
    QHash<QString, QList<KPManagedObjectRef>> groups;
    for (const KPManagedObjectRef& volume : volumes) {
        const QString identity = diskUUIDByRemovingCreationDateAndSizeFromDiskUUID(volume->valueForKey(QStringLiteral("diskUuid")).toString());
        auto it = groups.find(identity);
        if (it == groups.end()) {
            order.append(identity);
            it = groups.insert(identity, {});
        }
        it->append(volume);
    }
    // What the merges read and change, read in bulk in place of a few reads per volume: the
    // relationships of the volumes that merge and of those they merge into, then the resources
    // and paths that move.
    QList<KPManagedObjectRef> merging;
    // A group of one has nothing to move, so its relationships are not read ahead.
    for (const QString& identity : order)
        if (const QList<KPManagedObjectRef>& group = groups[identity]; group.size() > 1)
            merging += group;
    const QStringList movingKeys{QStringLiteral("videoResources"), QStringLiteral("usedByDestinationPaths")};
    context.prefetchObjects(merging, movingKeys + QStringList{QStringLiteral("projects")});
    QList<KPManagedObjectRef> moving;
    for (const QString& identity : order) {
        const QList<KPManagedObjectRef>& group = groups[identity];
        // Index 0 is the volume that stays, so only the resources and paths of the later ones are
        // collected, as in the merge loop below.
        for (qsizetype i = 1; i < group.size(); ++i)
            for (const QString& key : movingKeys)
                moving += group[i]->objectsForKey(key);
    }
    context.prefetchObjects(moving);

    for (const QString& identity : order) {
        const QList<KPManagedObjectRef>& group = groups[identity];
        const KPManagedObjectRef& staying = group.front();
        // This is also written for a group of one: a share without duplicates still needs the new
        // form of its identity.
        staying->setValueForKey(identity, QStringLiteral("diskUuid"));
        for (qsizetype i = 1; i < group.size(); ++i) {
            const KPManagedObjectRef& merged = group[i];
            // The references have to be moved before the volume is deleted below, while its
            // relationships can still be read. A resource and a path each refer to a single
            // volume, so setting the key replaces the old one.
            for (const KPManagedObjectRef& resource : merged->objectsForKey(QStringLiteral("videoResources")))
                resource->setObjectForKey(staying, QStringLiteral("volume"));
            for (const KPManagedObjectRef& path : merged->objectsForKey(QStringLiteral("usedByDestinationPaths")))
                path->setObjectForKey(staying, QStringLiteral("volumeInfo"));
            // A project holds several volumes, so the staying one is added to them and the others
            // are kept.
            for (const KPManagedObjectRef& project : merged->objectsForKey(QStringLiteral("projects")))
                project->addObjectForKey(staying, QStringLiteral("volumes"));
            // Volumes of the library class are deleted through the model's own routine; a plain
            // managed object has only the context's deletion.
            if (const auto volume = std::dynamic_pointer_cast<KXVolume>(merged))
                XMManagedObjectContext::deleteVolume(&context, volume);
            else
                context.deleteObject(merged);
        }
    }
}
