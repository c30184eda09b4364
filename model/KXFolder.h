#pragma once

#include "datastore/KDManagedObjectCache.h"
#include "model/KXEntityValues.h"
#include "model/KXModelForward.h"
#include "model/generated/KXFolderProperties.h"

#include <memory>

// The folder types of the library tree (Folder.folderType).
enum KXFolderType : qint64 {
    KXFolderTypeProjectsRoot = 20001,
    KXFolderTypeVolumesRoot = 20002,
    KXFolderTypeProject = 20003,
    KXFolderTypeSimpleFolder = 20004,
    KXFolderTypeMediaBin = 20005,
    KXFolderTypeGradeBin = 20007,
    KXFolderTypeVolumes = 20008,
    KXFolderTypeLibraryRoot = 20009,
    KXFolderTypeJobs = 20010,
    KXFolderTypeRetired = 20011,
    KXFolderTypeCameraRoll = 20012,
    KXFolderTypeCameraRollRoot = 20013,
    KXFolderTypeSmartFolder = 20014,
    KXFolderTypeGradeBinRoot = 20015,
    KXFolderTypeGradeSlot = 20016,
    KXFolderTypeImportedClipListsRoot = 20017,
};

// The icon names of the library tree.
extern const QString kLibraryIconFolder;
extern const QString kLibraryIconMediaBin;
extern const QString kLibraryIconCameraRoll;
extern const QString kLibraryIconCameraRollFolder;
extern const QString kLibraryIconProject;
extern const QString kLibraryIconVolumes;
extern const QString kLibraryIconGlobalVolumes;
extern const QString kLibraryIconJobs;
extern const QString kLibraryIconSmartFolder;

struct KXFolderTreeState;

// The library entity "Folder".
class KXFolder : public KXFolderProperties, public KDManagedObjectCacheDelegate
{
    KP_OBJECT(KXFolder)
public:
    KXFolder();
    ~KXFolder() override;


    // The folder tree (KXFolderTree.cpp).
    bool isProjectsRootFolder() const { return isOfType(KXFolderTypeProjectsRoot); }
    bool isVolumesRootFolder() const { return isOfType(KXFolderTypeVolumesRoot); }
    bool isProjectFolder() const { return isOfType(KXFolderTypeProject); }
    bool isSimpleFolder() const { return isOfType(KXFolderTypeSimpleFolder); }
    bool isMediaBinFolder() const { return isOfType(KXFolderTypeMediaBin); }
    bool isGradeBinFolder() const { return isOfType(KXFolderTypeGradeBin); }
    bool isVolumeFolder() const { return isOfType(KXFolderTypeVolumes); }
    bool isLibraryRootFolder() const { return isOfType(KXFolderTypeLibraryRoot); }
    bool isJobsFolder() const { return isOfType(KXFolderTypeJobs); }
    bool isCameraRollFolder() const { return isOfType(KXFolderTypeCameraRoll); }
    bool isCameraRollRootFolder() const { return isOfType(KXFolderTypeCameraRollRoot); }
    bool isSmartFolder() const { return isOfType(KXFolderTypeSmartFolder); }
    bool isGradeBinRootFolder() const { return isOfType(KXFolderTypeGradeBinRoot); }
    bool isImportedClipListsRootFolder() const { return isOfType(KXFolderTypeImportedClipListsRoot); }
    bool isOfType(qint64 type) const { return folderType() == type; }
    bool isLeaf() const;
    void setIsLeaf(bool) {}

    // Every version in this folder and below it (smart folders below and companion sidecars
    // left out), kept until a change below invalidates it.
    QList<KXVersionRef> versions() const;
    // Derived sets of the versions, from the object cache.
    QList<KXVideoVersionRef> videoVersions() const;
    QList<KXResourceOwnerRef> owners() const;
    QList<KXVideoClipRef> videoClips() const;
    QList<KXSidecarRef> sidecars() const;
    QList<KXResidualRef> residuals() const;
    // Update the cached versions of this folder and every ancestor. A folder without a cached
    // set announces the change and leaves the set unbuilt, so that the next read rebuilds it.
    void addObjectsToCachedVersions(const QList<KXVersionRef>& versions);
    void removeObjectsFromCachedVersions(const QList<KXVersionRef>& versions);
    // Announces "versions", drops the cached set, and does the same up to the root.
    void invalidateCachedVersions();
    bool hasCachedVersions() const;
    QVariant cacheObjectForKey(const QString& cacheKey, const QVariant& affectingObject) override;
    bool buildCacheForKey(const QString& cacheKey, QVariantList& set) override;
    KDManagedObjectCache* cache() const;
    bool isObservingSelf() const;
    bool isIgnoringKVO() const;

    // All descendants of the type, each before its own descendants.
    QList<KXFolderRef> subFoldersOfFolderType(qint64 type) const;
    // The nearest ancestor of the type (never the folder itself).
    KXFolderRef superFolderOfFolderType(qint64 type) const;
    QList<KXFolderRef> mediaBinChildren() const;
    // The first descendant "Camera Rolls" folder (20013).
    KXFolderRef cameraRollFolder() const;
    QList<KXFolderRef> smartFolders() const;
    // The folder itself when it is a project, else its nearest project ancestor.
    KXFolderRef projectFolder() const;
    // The volumes of all video resources of the folder's owners.
    QList<KXVolumeRef> volumes() const;
    // Simple folders (with their sub-folders) and camera rolls of the set.
    int numberOfFolders(const QList<KXFolderRef>& folders) const;
    // Media bins of the set and of its simple folders.
    int numberOfBins(const QList<KXFolderRef>& folders) const;
    QString folderTypeDescription() const;
    // The sibling to select when this folder goes away: the next by sort index, or the one
    // before the last.
    KXFolderRef nearestSibling() const;
    // The distinct non-empty production values of the folder's clips, in the order first met
    // over the clips sorted by creation date, joined with ", ".
    QString aggregatedProductionInfoForKey(const QString& key) const;
    // The icon name of the type, empty for none.
    QString folderImageName() const;

    void initialize() override;
    void willTurnIntoFault() override;
    QVariant valueForKey(const QString& key) const override;
    QStringList keyPathsForValuesAffectingValueForKey(const QString& key) const override;

private:
    void stopSelfObservation();
    void ensureCachedMembers() const;
    std::unique_ptr<KXFolderTreeState> mTree;
};
