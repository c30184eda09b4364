/*
 * Creates library entities in a managed object context, fills their first fields and links them to
 * their parents or owners. The functions insert an object through kxInsertEntity or the context
 * itself, and the folder functions build on kxInsertsFolder, with sort indexes computed from the
 * children the parent already has. Refused parents, a missing volume or a missing media bin are
 * logged and give a null result, while an unsuitable grade entity raises an exception. None of
 * these functions itself saves the context, so that step is left to the caller.
 */
#include "model/KXManagedObjectContextInserts.h"

#include "datastore/KDManagedObjectContext.h"
#include "logging/KULogger.h"
#include "mediafiles/XBFile.h"
#include "mediafiles/XBHeaderInfo.h"
#include "model/KXArchiveResource.h"
#include "model/KXCuePoint.h"
#include "model/KXFolder.h"
#include "model/KXGrade.h"
#include "model/KXGradeBinInfo.h"
#include "model/KXHashInfo.h"
#include "model/KXInputDeviceCopyOptionsBlob.h"
#include "model/KXManagedObjectContextLookups.h"
#include "model/KXManagedObjectContextVolumes.h"
#include "model/KXMediaBinInfo.h"
#include "model/KXMetadata.h"
#include "model/KXModelLog.h"
#include "model/KXProductionInfo.h"
#include "model/KXProjectInfo.h"
#include "model/KXResidual.h"
#include "model/KXSmartFolderInfo.h"
#include "model/KXTransfer.h"
#include "model/KXUserInfo.h"
#include "model/KXVersion.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoResource.h"
#include "model/KXVideoVersion.h"
#include "model/KXVolume.h"
#include "platform/core/KPException.h"
#include "platform/core/KPFileInfo.h"
#include "platform/core/KPPathString.h"
#include "platform/store/KPManagedObjectModel.h"
#include "platform/store/KPPersistentStoreCoordinator.h"
#include "utilities/files/KUFileSequence.h"
#include "utilities/values/KUExtensionRegistry.h"

#include <QFileInfo>

namespace {
// T has to be the class behind the named entity or a base of it; otherwise the cast gives null
// although the object has already been inserted.
template <typename T> std::shared_ptr<T> kxInsertEntity(KDManagedObjectContext* context, const QString& entity)
{
    return std::dynamic_pointer_cast<T>(context->insertNewObjectForEntityForName(entity));
}

// Adds one for each match of a child with a listed type, so the listed types should not overlap. A
// null parent counts as having no children and gives 0.
int kxInsertsCountChildren(const KXFolderRef& parent, std::initializer_list<qint64> types)
{
    int count = 0;
    if (parent)
        for (const KXFolderRef& child : parent->children())
            for (qint64 type : types)
                if (child->isOfType(type))
                    ++count;
    return count;
}

// Accepts the parent if it matches at least one listed type. A null parent is refused like a wrong
// one and is logged as type 0, the same number a folder without a type gets.
bool kxInsertsParentAccepted(const KXFolderRef& parent, std::initializer_list<qint64> types)
{
    if (parent)
        for (qint64 type : types)
            if (parent->isOfType(type))
                return true;
    KU_LOG_FUNCTION(0, "error", KXModelLogModule, QStringLiteral("can't create folder, wrong folder type %1 for parent")
                                       .arg(parent ? parent->folderType().value_or(0) : 0));
    return false;
}

// Sort index, name, type and parent, in this order.
KXFolderRef kxInsertsFolder(KDManagedObjectContext* context, const KXFolderRef& parent, const QString& name,
                            qint64 type, qint64 sortIndex)
{
    auto folder = kxInsertEntity<KXFolder>(context, QStringLiteral("Folder"));
    folder->setSortIndex(sortIndex);
    folder->setName(name);
    folder->setFolderType(type);
    folder->setParent(parent);
    return folder;
}

// Media bins and camera rolls share this step: both are folders that carry a MediaBinInfo.
KXFolderRef kxInsertsBinFolder(KDManagedObjectContext* context, const KXFolderRef& parent, const QString& name,
                               qint64 type, qint64 sortIndex)
{
    KXFolderRef folder = kxInsertsFolder(context, parent, name, type, sortIndex);
    auto bin = kxInsertEntity<KXMediaBinInfo>(context, QStringLiteral("MediaBinInfo"));
    folder->setMediaBinInfo(bin);
    return folder;
}
} // namespace

namespace XMManagedObjectContext {

KXMetadataRef insertNewMetadataWithHeaderInfo(KDManagedObjectContext* context, const XBHeaderInfo& headerInfo)
{
    auto metadata = kxInsertEntity<KXMetadata>(context, QStringLiteral("Metadata"));
    metadata->setData(headerInfo.data());
    // The name field receives the header's subclass name, not a title chosen by the user.
    metadata->setName(headerInfo.instanceSubclassName());
    metadata->setHeaderType(qint64(headerInfo.headerType()));
    return metadata;
}

KXHashInfoRef insertNewHashInfoWithMD5Hash(KDManagedObjectContext* context, const QString& md5, const QString& sha1)
{
    auto hash = kxInsertEntity<KXHashInfo>(context, QStringLiteral("HashInfo"));
    // Only a null string means "not computed" here: that field is then left unset, so an object
    // can carry either hash alone.
    if (!md5.isNull())
        hash->setMd5(md5);
    if (!sha1.isNull())
        hash->setSha1(sha1);
    return hash;
}

KXVideoResourceRef insertNewResourceWithPath(KDManagedObjectContext* context, const QString& path, bool isSequence)
{
    // For a sequence the volume is looked up by the folder that holds the frames, since the path
    // is a sequence identifier and need not name an existing file.
    const QString volumePath = isSequence ? kpStringByDeletingLastPathComponent(path) : path;
    // One statx per file: the size and birth time of a file, which also tells the volume lookup
    // that the file is there; the sizes of all frames of a sequence (frames of one sequence need
    // not be alike) with the middle frame's birth time, below.
    const std::optional<KPFileInfo::KPFileSizeAndDate> facts =
        isSequence ? std::nullopt : KPFileInfo::sizeAndCreationDate(path);
    // The volume, and for a sequence the sequence object, are resolved before the VideoResource is
    // inserted. Either failure can then return null without leaving a half-filled resource in the
    // context.
    const KXVolumeRef volume = volumeForPath(context, volumePath, true, facts.has_value());
    if (!volume) {
        KU_LOG_FUNCTION(0, "error", KXModelLogModule,
                     QStringLiteral("Could not insert new video resource, because volume couldn't be found: path %1, isSequence: %2")
                         .arg(path)
                         .arg(isSequence ? 1 : 0));
        return {};
    }
    std::shared_ptr<KUFileSequence> sequence;
    if (isSequence) {
        sequence = KUFileSequence::sequenceWithIdentifier(path);
        if (!sequence) {
            KU_LOG_FUNCTION(0, "error", KXModelLogModule, QStringLiteral("Could not initiate file sequence at path %1").arg(path));
            return {};
        }
    }
    auto resource = kxInsertEntity<KXVideoResource>(context, QStringLiteral("VideoResource"));
    // A sequence is stored as 0 and a single file as 1; insertNewResourceWithArchive writes the
    // same values.
    resource->setResourceType(isSequence ? 0 : 1);
    resource->setVolume(volume);
    std::optional<QDateTime> born;
    quint64 size = 0;
    if (isSequence) {
        // The total covers all frames, while the index picks the one whose birth time is reported:
        // 101 files give index 50, the exact middle. If no time is delivered, born stays empty and
        // the date is not set below.
        size = sequence->fileSizeFromAllFiles(sequence->numberOfFiles() / 2, &born);
    } else if (facts) {
        // When the file's facts could not be read, this branch is skipped: the resource is still
        // created, with size 0 and no creation date.
        size = facts->size;
        born = facts->creationDate;
    }
    resource->setFileSize(qint64(size));
    // Only the part after the last dot is kept, in lower case: "A001.MOV" gives "mov".
    resource->setFileType(QFileInfo(path).suffix().toLower());
    // The path is stored relative to the volume found above, so the two fields must be changed
    // together.
    resource->setRelativePath(volume->relativePathForPath(path));
    if (born)
        resource->setFileCreationDate(*born);
    return resource;
}

KXArchiveResourceRef insertNewResourceWithArchive(KDManagedObjectContext* context, const KXArchiveRef& archive,
                                                  bool isSequence, const KXVideoClipRef& videoClip)
{
    auto resource = kxInsertEntity<KXArchiveResource>(context, QStringLiteral("ArchiveResource"));
    resource->setResourceType(isSequence ? 0 : 1);
    resource->setArchive(archive);
    if (videoClip) {
        // The archive resource takes its size, type and date from the clip's first video resource
        // only. A clip without resources leaves these fields unset but still becomes the owner
        // below.
        const QList<KXVideoResourceRef> files = videoClip->videoResources();
        if (!files.isEmpty()) {
            resource->setFileSize(files.first()->fileSize());
            resource->setFileType(files.first()->fileType());
            // An unset date stays unset (an invalid date cannot be saved).
            if (const QDateTime born = files.first()->fileCreationDate(); born.isValid())
                resource->setFileCreationDate(born);
        }
        resource->setOwner(videoClip);
    }
    return resource;
}

KXGradeRef insertNewGradeWithName(KDManagedObjectContext* context, const QString& name, const QString& entityName)
{
    const KPManagedObjectModelRef& model = context->persistentStoreCoordinator()->managedObjectModel();
    // The entity is checked against the model before anything is inserted, so an unknown name, or
    // an entity that is neither Grade nor derived from it, raises without touching the context. A
    // missing model ends the same way, because both lookups then stay null.
    const KPEntityDescription* entity = model ? model->entityNamed(entityName) : nullptr;
    const KPEntityDescription* gradeEntity = model ? model->entityNamed(QStringLiteral("Grade")) : nullptr;
    if (!entity || !gradeEntity || !entity->isKindOfEntity(gradeEntity))
        KPException::raise(KPInvalidArgumentException, QStringLiteral("Entity name %1 is not valid").arg(entityName));
    // The object is inserted under the requested entity name, so a derived entity keeps its own
    // class behind the returned KXGrade pointer.
    const KPManagedObjectRef object = context->insertNewObjectForEntityForName(entityName);
    auto grade = std::dynamic_pointer_cast<KXGrade>(object);
    if (!grade) {
        // A grade entity whose class is not a grade class: take the stray object back out.
        if (object)
            context->deleteObject(object);
        KPException::raise(KPInvalidArgumentException, QStringLiteral("Entity name %1 is not valid").arg(entityName));
    }
    grade->setName(name);
    return grade;
}

KXResidualRef insertNewResidualWithFile(KDManagedObjectContext* context, const XBFile& file)
{
    auto residual = kxInsertEntity<KXResidual>(context, QStringLiteral("Residual"));
    residual->setName(kpLastPathComponent(file.path()));
    // The link is made from the resource's side. If no resource can be created, the residual is
    // still returned, with its name and user info but without a file.
    if (KXVideoResourceRef resource = insertNewResourceWithPath(context, file.path(), file.isSequence()))
        resource->setOwner(residual);
    residual->setUserInfo(kxInsertEntity<KXUserInfo>(context, QStringLiteral("UserInfo")));
    return residual;
}

KXVersionRef insertNewVersionWithResourceOwner(KDManagedObjectContext* context, const KXResourceOwnerRef& owner,
                                               const KXMediaBinInfoRef& mediaBin)
{
    // This check comes before any insertion, so a refused call leaves no version behind.
    if (!mediaBin) {
        KU_LOG_FUNCTION(0, "error", KXModelLogModule, QStringLiteral("can't create version, no mediaBinInfo available"));
        return {};
    }
    // The owner's class decides the entity: a video clip gets a VideoVersion, while another owner,
    // or none, gets a plain Version.
    const bool isClip = std::dynamic_pointer_cast<KXVideoClip>(owner) != nullptr;
    auto version = kxInsertEntity<KXVersion>(context, isClip ? QStringLiteral("VideoVersion") : QStringLiteral("Version"));
    if (owner)
        owner->addVersionsObject(version);
    version->setMediaBin(mediaBin);
    // The transfer step comes last, when the version already has its owner and its media bin.
    XMTransfer::transferVolumeForVideoVersion(version, {}, mediaBin);
    return version;
}

KXFolderRef insertNewProjectWithName(KDManagedObjectContext* context, const QString& name)
{
    const KXFolderRef root = XMSpecialObjects::projectsRootFolder(context);
    auto project = kxInsertEntity<KXFolder>(context, QStringLiteral("Folder"));
    project->setName(name);
    project->setFolderType(KXFolderTypeProject);
    project->setParent(root);
    // The parent is set before this count, so the project is expected to be among the root's
    // children already and 1 is taken off for it: with two earlier projects the size is 3 and the
    // index 2. Without a root folder the index is -1.
    project->setSortIndex(root ? qint64(root->children().size()) - 1 : -1);
    auto projectInfo = kxInsertEntity<KXProjectInfo>(context, QStringLiteral("ProjectInfo"));
    projectInfo->setFolder(project);
    projectInfo->setProductionInfo(kxInsertEntity<KXProductionInfo>(context, QStringLiteral("ProductionInfo")));
    // The two fixed subfolders get large indexes that leave room below for ordinary ones. Folders
    // and bins count up from 1, Camera Rolls stands at 1500000, smart folders start at 2000000 and
    // Volumes stands at 5000000.
    for (const auto& [childName, type, index] :
         {std::tuple{QStringLiteral("Camera Rolls"), qint64(KXFolderTypeCameraRollRoot), qint64(1500000)},
          std::tuple{QStringLiteral("Volumes"), qint64(KXFolderTypeVolumes), qint64(5000000)}}) {
        auto child = kxInsertEntity<KXFolder>(context, QStringLiteral("Folder"));
        child->setParent(project);
        child->setName(childName);
        child->setFolderType(type);
        child->setSortIndex(index);
    }
    // Resolved anew for every project.
    const KPObjectRef instance = KUExtensionRegistry::sharedInstanceForRole(KXModelConfiguratorRole);
    // The configurator is optional: with no instance, or one of another class, the cast gives null
    // and the project is returned as built so far. The local variable instance holds the object
    // during both calls. The project already has its info objects and subfolders when it is handed
    // over.
    if (auto* configurator = dynamic_cast<KXProjectConfigurator*>(instance.get())) {
        configurator->configureNewProject(project);
        configurator->insertDefaultRenderingPresetsIntoProject(project);
    }
    return project;
}

KXFolderRef insertNewFolderWithParent(KDManagedObjectContext* context, const KXFolderRef& parent, const QString& name)
{
    // Simple folders may sit in a project or in another simple folder; with a different parent
    // nothing is inserted.
    if (!kxInsertsParentAccepted(parent, {KXFolderTypeProject, KXFolderTypeSimpleFolder}))
        return {};
    // The index is an argument, so it is computed before the new folder exists and does not count
    // it.
    return kxInsertsFolder(context, parent, name, KXFolderTypeSimpleFolder, sortIndexForMediaBinOrSimpleFolder(parent));
}

KXFolderRef insertNewMediaBinWithParent(KDManagedObjectContext* context, const KXFolderRef& parent, const QString& name)
{
    // Media bins accept one more parent than simple folders do, the root of the imported clip
    // lists. Both kinds draw on the same index function, so they share one numbering within a
    // parent.
    if (!kxInsertsParentAccepted(parent, {KXFolderTypeProject, KXFolderTypeSimpleFolder, KXFolderTypeImportedClipListsRoot}))
        return {};
    return kxInsertsBinFolder(context, parent, name, KXFolderTypeMediaBin, sortIndexForMediaBinOrSimpleFolder(parent));
}

KXFolderRef insertNewGradeBinWithParent(KDManagedObjectContext* context, const KXFolderRef& parent, const QString& name)
{
    // Grade bins go directly into a project or into the grade bin root, not into simple folders.
    if (!kxInsertsParentAccepted(parent, {KXFolderTypeProject, KXFolderTypeGradeBinRoot}))
        return {};
    KXFolderRef folder = kxInsertsFolder(context, parent, name, KXFolderTypeGradeBin, sortIndexForGradeBinFolder(parent));
    // A grade bin carries a GradeBinInfo where a media bin has a MediaBinInfo, which is why
    // kxInsertsBinFolder is not used here.
    auto bin = kxInsertEntity<KXGradeBinInfo>(context, QStringLiteral("GradeBinInfo"));
    folder->setGradeBinInfo(bin);
    return folder;
}

KXFolderRef insertNewCameraRollWithParent(KDManagedObjectContext* context, const KXFolderRef& parent, const QString& name)
{
    // The index counts the parent's children of every type and starts at 0, unlike the functions
    // at the end: three existing children give 3. The parent's type is not checked, and a null
    // parent is allowed.
    const qint64 index = parent ? qint64(parent->children().size()) : 0;
    return kxInsertsBinFolder(context, parent, name, KXFolderTypeCameraRoll, index);
}

KXFolderRef insertNewSmartFolderWithTitle(KDManagedObjectContext* context, const QString& title,
                                          const QString& predicateString, const KXFolderRef& project)
{
    // The parent's type is not checked either. A null project gives a folder without a parent at
    // index 2000000.
    KXFolderRef folder = kxInsertsFolder(context, project, title, KXFolderTypeSmartFolder, sortIndexForSmartFolder(project));
    auto info = kxInsertEntity<KXSmartFolderInfo>(context, QStringLiteral("SmartFolderInfo"));
    // The predicate is stored as text and is not parsed here, so a malformed one does not show up
    // at this point.
    info->setPredicateString(predicateString);
    folder->setSmartFolderInfo(info);
    return folder;
}

KXInputDeviceCopyOptionsBlobRef insertNewInputDeviceCopyOptionsBlobWithData(KDManagedObjectContext* context,
                                                                            const QByteArray& data,
                                                                            const QString& importPluginIdentifier)
{
    auto blob = kxInsertEntity<KXInputDeviceCopyOptionsBlob>(context, QStringLiteral("InputDeviceCopyOptionsBlob"));
    blob->setData(data);
    blob->setImportPluginIdentifier(importPluginIdentifier);
    return blob;
}

KXCuePointRef insertNewCuePointWithPosition(KDManagedObjectContext* context, quint64 position,
                                            const KXVideoClipRef& videoClip)
{
    auto cuePoint = kxInsertEntity<KXCuePoint>(context, QStringLiteral("CuePoint"));
    // The position is converted from unsigned to the signed type of the field, so it must fit into
    // a qint64.
    cuePoint->setFramePosition(qint64(position));
    // Without a clip the cue point is still created and returned, and the caller has to attach it.
    if (videoClip)
        videoClip->addCuePointsObject(cuePoint);
    return cuePoint;
}

// Both types are counted together so that bins and folders can be mixed in one order: two simple
// folders and one media bin give the next item index 4. The count reflects the present children,
// so after a deletion an index still in use can be given again.
qint64 sortIndexForMediaBinOrSimpleFolder(const KXFolderRef& parent)
{
    return 1 + kxInsertsCountChildren(parent, {KXFolderTypeSimpleFolder, KXFolderTypeMediaBin});
}

// Only grade bins count, so their numbering runs separately from that of media bins and simple
// folders: the first gets 1 even beside existing media bins.
qint64 sortIndexForGradeBinFolder(const KXFolderRef& parent)
{
    return 1 + kxInsertsCountChildren(parent, {KXFolderTypeGradeBin});
}

// The offset puts smart folders after ordinary folders and bins when sorted by ascending index.
// The first gets 2000000 and the fourth 2000003.
qint64 sortIndexForSmartFolder(const KXFolderRef& parent)
{
    return 2000000 + kxInsertsCountChildren(parent, {KXFolderTypeSmartFolder});
}

} // namespace XMManagedObjectContext
