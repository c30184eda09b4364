#pragma once

#include "model/KXModelForward.h"
#include "platform/core/KPIndexSet.h"
#include "platform/core/KPNotificationCenter.h"
#include "platform/core/KPObject.h"
#include "platform/store/KPManagedObjectID.h"
#include "platform/store/predicates/KPSortDescriptor.h"

#include <QHash>
#include <QList>
#include <QString>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class KPManagedObject;
using KPManagedObjectRef = std::shared_ptr<KPManagedObject>;

class KDManagedObjectContext;
class KPKeyValueObservation;
class KPPredicate;
class KUNestedBool;
class KXFolderTreeSelection;
using KPPredicateRef = std::shared_ptr<const KPPredicate>;

// Key paths that clients observe on the selection controller (and, for the outline's
// selection, on its folder tree controller).
inline const QString KXSelectionControllerCurrentProject = QStringLiteral("currentProject");
inline const QString KXSelectionControllerCurrentFolder = QStringLiteral("currentFolder");
inline const QString KXSelectionControllerVersions = QStringLiteral("versions");
inline const QString KXSelectionControllerSelectedVersions = QStringLiteral("selectedVersions");
inline const QString KXSelectionControllerCurrentVersion = QStringLiteral("currentVersion");
inline const QString KXSelectionControllerIsHidingResiduals = QStringLiteral("isHidingResiduals");
inline const QString KXSelectionControllerAllowNoCurrentVersion = QStringLiteral("allowNoCurrentVersion");
// Posted on the main thread by a selection controller (the object) in the event-loop turn after
// saves of other contexts were merged into its main context, once for all the saves merged by
// then, after its listing was fetched again; views that show the library read it again then.
// The userInfo's KXFoldersChangedKey is true when those saves inserted or deleted folders.
inline const QString KXSelectionControllerDidFollowBackgroundSavesNotification =
    QStringLiteral("KXSelectionControllerDidFollowBackgroundSaves");
inline const QString KXFoldersChangedKey = QStringLiteral("foldersChanged");
inline const QString KXSelectionControllerSelectedObjects = QStringLiteral("selectedObjects");

// What the operator has selected in the library: the current project, the selected and current
// folder, the folder's listed versions with their selection and current version, the same for
// clip versions only, and the file resources of the current version's owner with their
// selection. Views observe the fifteen stored keys, which the controller announces by hand.
//
// Every stored key keeps consistent through its setter: an invalid value is replaced by the
// key's default, then every dependent key is brought up to date, and only then the key's own
// change is announced, so an observer of a key finds the keys below it already agreeing. A
// setter that finds no change announces nothing. Lists and index sets are optional: absent and
// empty are different values and never equal.
//
// Main thread only, except the three readers for other contexts and the two identifier
// setters. The readers work from the permanent identifiers of the current project, folder and
// clip version, kept under a mutex (an object not yet saved has none and reads as none), and
// fetch in the caller's context, never touching the main thread's objects.
class KXSelectionController : public KPObject
{
    KP_OBJECT(KXSelectionController)
public:
    // The process's instance over the shared model manager's main context, made on the first
    // call (main thread) and never destroyed; creating the class by name yields it too.
    static std::shared_ptr<KXSelectionController> sharedController();
    // A controller over a main context (the shared instance's, or a test's library); call
    // initSingleton() once it is owned by a shared pointer.
    explicit KXSelectionController(std::shared_ptr<KDManagedObjectContext> mainContext);
    ~KXSelectionController() override;
    // Guards, the residual choice and its observation, the remembered sort, the context
    // notifications.
    void initSingleton();

    KDManagedObjectContext* mainContext() const { return mMainContext.get(); }
    const std::shared_ptr<KUNestedBool>& dontUpdateVideoVersionArrayController() const { return mDontUpdateVideo; }
    const std::shared_ptr<KUNestedBool>& dontUpdateVersionArrayController() const { return mDontUpdateVersion; }

    // The folder outline; its "selectedObjects" (the object must be a KPObject announcing that
    // key) reaches setSelectedFolders at every change.
    const std::shared_ptr<KXFolderTreeSelection>& folderTreeController() const { return mFolderTree; }
    void setFolderTreeController(std::shared_ptr<KXFolderTreeSelection> tree);

    // The stored keys. Typed reads for C++ callers; valueForKey answers the same by name.
    KXFolderRef currentProject() const { return mCurrentProject; }
    void setCurrentProject(const KXFolderRef& project);

    std::optional<QList<KXFolderRef>> selectedFolders() const { return mSelectedFolders; }
    void setSelectedFolders(const std::optional<QList<KXFolderRef>>& folders);

    KXFolderRef currentFolder() const { return mCurrentFolder; }
    void setCurrentFolder(const KXFolderRef& folder);

    std::optional<QList<KXVersionRef>> versions() const { return mVersions; }
    void setVersions(const std::optional<QList<KXVersionRef>>& versions);
    bool isValidVersions(const std::optional<QList<KXVersionRef>>& versions) const;
    // The listing of the current folder: its clip versions while residuals are hidden, else all
    // its versions, those the search keeps, sorted; absent without a folder or for a deleted one.
    std::optional<QList<KXVersionRef>> defaultVersions() const;
    void updateVersions();

    std::optional<QList<KXVideoVersionRef>> videoVersions() const { return mVideoVersions; }
    void updateVideoVersions();

    std::optional<KPIndexSet> selectedVersionIndexes() const { return mSelectedVersionIndexes; }
    void setSelectedVersionIndexes(const std::optional<KPIndexSet>& indexes);
    bool isValidSelectedVersionIndexes(const std::optional<KPIndexSet>& indexes) const;
    std::optional<KPIndexSet> defaultSelectedVersionIndexes() const;
    void updateSelectedVersionIndexes();

    std::optional<QList<KXVersionRef>> selectedVersions() const { return mSelectedVersions; }
    void setSelectedVersions(const std::optional<QList<KXVersionRef>>& versions);
    bool isValidSelectedVersions(const std::optional<QList<KXVersionRef>>& versions) const;
    std::optional<QList<KXVersionRef>> defaultSelectedVersions() const;
    void updateSelectedVersions();

    KXVersionRef currentVersion() const { return mCurrentVersion; }
    void setCurrentVersion(const KXVersionRef& version);
    bool isValidCurrentVersion(const KXVersionRef& version) const;
    KXVersionRef defaultCurrentVersion() const;
    void updateCurrentVersion();

    // The clip-version keys: the one-argument setters go through the version keys (YES), the
    // updates store the value derived from them (NO).
    std::optional<KPIndexSet> selectedVideoVersionIndexes() const { return mSelectedVideoVersionIndexes; }
    void setSelectedVideoVersionIndexes(const std::optional<KPIndexSet>& indexes)
    {
        setSelectedVideoVersionIndexes(indexes, true);
    }
    void setSelectedVideoVersionIndexes(const std::optional<KPIndexSet>& indexes, bool updateVersions);
    void updateSelectedVideoVersionIndexes();

    std::optional<QList<KXVideoVersionRef>> selectedVideoVersions() const { return mSelectedVideoVersions; }
    void setSelectedVideoVersions(const std::optional<QList<KXVideoVersionRef>>& versions)
    {
        setSelectedVideoVersions(versions, true);
    }
    void setSelectedVideoVersions(const std::optional<QList<KXVideoVersionRef>>& versions, bool updateVersions);
    void updateSelectedVideoVersions();

    KXVideoVersionRef currentVideoVersion() const { return mCurrentVideoVersion; }
    void setCurrentVideoVersion(const KXVideoVersionRef& version) { setCurrentVideoVersion(version, true); }
    void setCurrentVideoVersion(const KXVideoVersionRef& version, bool updateVersions);
    void updateCurrentVideoVersion();

    std::optional<QList<KXVideoResourceRef>> videoResources() const { return mVideoResources; }
    void setVideoResources(const std::optional<QList<KXVideoResourceRef>>& resources);
    bool isValidVideoResources(const std::optional<QList<KXVideoResourceRef>>& resources) const;
    std::optional<QList<KXVideoResourceRef>> defaultVideoResources() const;
    void updateVideoResources();

    std::optional<KPIndexSet> selectedVideoResourceIndexes() const { return mSelectedVideoResourceIndexes; }
    void setSelectedVideoResourceIndexes(const std::optional<KPIndexSet>& indexes);
    bool isValidSelectedVideoResourceIndexes(const std::optional<KPIndexSet>& indexes) const;
    std::optional<KPIndexSet> defaultSelectedVideoResourceIndexes() const;
    void updateSelectedVideoResourceIndexes();

    std::optional<QList<KXVideoResourceRef>> selectedVideoResources() const { return mSelectedVideoResources; }
    void setSelectedVideoResources(const std::optional<QList<KXVideoResourceRef>>& resources);
    bool isValidSelectedVideoResources(const std::optional<QList<KXVideoResourceRef>>& resources) const;
    std::optional<QList<KXVideoResourceRef>> defaultSelectedVideoResources() const;
    void updateSelectedVideoResources();

    KXVideoResourceRef currentVideoResource() const { return mCurrentVideoResource; }
    void setCurrentVideoResource(const KXVideoResourceRef& resource);
    bool isValidCurrentVideoResource(const KXVideoResourceRef& resource) const;
    KXVideoResourceRef defaultCurrentVideoResource() const;
    void updateCurrentVideoResource();

    // Derived keys ("selectedResourceOwners", "currentResourceOwner", "selectedVideoClips",
    // "currentVideoClip"): owners and clips in selection order, each once, absent ones skipped.
    QList<KXResourceOwnerRef> selectedResourceOwners() const;
    KXResourceOwnerRef currentResourceOwner() const;
    QList<KXVideoClipRef> selectedVideoClips() const;
    KXVideoClipRef currentVideoClip() const;

    // When the flag is turned off while there is no current version, the first listed version
    // becomes selected (when nothing is) and current.
    bool allowNoCurrentVersion() const { return mAllowNoCurrentVersion; }
    void setAllowNoCurrentVersion(bool allow);

    // Residual hiding, the search and the sort of the listing.
    bool isHidingResiduals() const { return mHidingResiduals; }
    void setIsHidingResiduals(bool hiding);
    // Clears the user default "hideResidualsInLibrary" when residuals are hidden.
    void showResiduals();
    QString searchString() const;
    void setSearchString(const QString& text);
    KPPredicateRef searchPredicate() const;
    void setSearchPredicate(const KPPredicateRef& predicate);
    void updateVersionSearchPredicate();
    QList<KPSortDescriptor> versionSortDescriptors() const;
    void setVersionSortDescriptors(const QList<KPSortDescriptor>& descriptors);
    // The very list already stored does nothing (an equal copy re-lists); a proposal without
    // the "isOriginal" tie-break is remembered in the user defaults and gets the tie-breaks; a
    // key path that names no property of a version is logged and changes nothing. The selected
    // versions stay selected, in the new order.
    void sortVersionsWithSortDescriptors(const QList<KPSortDescriptor>& descriptors);

    // The folder selection. A project, the jobs folder or the volumes root becomes current at
    // once; then the outline's node of the folder is selected, or the selection cleared.
    void updateCurrentFolderOrMediaBin();
    void selectFolder(const KXFolderRef& folder);
    void selectFolderWithID(const KPManagedObjectID& folderID);

    // From any thread; another thread waits until the main thread has applied the identifier.
    void setCurrentVersionID(const KPManagedObjectID& versionID);
    void setCurrentVideoVersionID(const KPManagedObjectID& versionID);
    // Main thread only (nothing elsewhere).
    void setCurrentVersionIDMainThread(const KPManagedObjectID& versionID);
    void setCurrentVideoVersionIDMainThread(const KPManagedObjectID& versionID);

    // The object itself when it lives in the context, else the object with its permanent
    // identifier fetched there; nothing for nothing, for an unsaved object or a missing row.
    static KPManagedObjectRef objectInContext(const KPManagedObjectRef& object, KDManagedObjectContext* context);
    // Any thread, each in the caller's context (whose lock the call takes).
    KXFolderRef currentProjectForContext(KDManagedObjectContext* context) const;
    KXFolderRef currentFolderOrMediaBinForContext(KDManagedObjectContext* context) const;
    KXVideoVersionRef currentVideoVersionForContext(KDManagedObjectContext* context) const;

    // The handler of the main context's objects-did-change notification.
    void managedObjectContextObjectsDidChange();
    // The listing fetched again and KXSelectionControllerDidFollowBackgroundSavesNotification
    // posted; the saves of other contexts schedule it (main thread).
    void followBackgroundSaves();

    QVariant valueForKey(const QString& key) const override;
    void setValueForKey(const QVariant& value, const QString& key) override;
    bool automaticallyNotifiesObserversForKey(const QString& key) const override;
    QStringList keyPathsForValuesAffectingValueForKey(const QString& key) const override;

private:
    enum class Reader { Project, Folder, VideoVersion };
    void storeSnapshot(Reader reader, const KPManagedObjectRef& object);
    void refreshSnapshot();
    KPManagedObjectRef readSnapshot(Reader reader, KDManagedObjectContext* context) const;
    void setVideoVersions(const std::optional<QList<KXVideoVersionRef>>& versions);
    void storeCurrentVersion(const KXVersionRef& version, bool defaulted);
    void outlineSelectionDidChange();
    // The position of each listed version, made once per listing on first use; null while the
    // listing holds a version twice (positions are then searched).
    const QHash<const void*, qsizetype>* listedPositions() const;
    KPIndexSet positionsInVersions(const std::optional<QList<KXVersionRef>>& elements) const;
    // Takes a selection already checked; mapPositions: bring the selected indexes to its positions.
    void storeSelectedVersions(const std::optional<QList<KXVersionRef>>& value, bool mapPositions);

    std::shared_ptr<KDManagedObjectContext> mMainContext;
    std::shared_ptr<KUNestedBool> mDontUpdateVideo;
    std::shared_ptr<KUNestedBool> mDontUpdateVersion;
    std::shared_ptr<KXFolderTreeSelection> mFolderTree;
    std::unique_ptr<KPKeyValueObservation> mFolderTreeObservation;

    KXFolderRef mCurrentProject;
    KXFolderRef mCurrentFolder;
    std::optional<QList<KXFolderRef>> mSelectedFolders;
    std::optional<QList<KXVersionRef>> mVersions;
    std::optional<QList<KXVideoVersionRef>> mVideoVersions;
    // Made with the clip versions from the listing: the clip-version index of each listed
    // version (-1 for none) and the listed index of each clip version.
    std::vector<qsizetype> mVideoIndexOfListed;
    std::vector<qsizetype> mListedIndexOfVideo;
    mutable std::optional<QHash<const void*, qsizetype>> mListedPositions;
    mutable bool mListedPositionsMade = false;
    std::optional<KPIndexSet> mSelectedVersionIndexes;
    std::optional<QList<KXVersionRef>> mSelectedVersions;
    KXVersionRef mCurrentVersion;
    std::optional<KPIndexSet> mSelectedVideoVersionIndexes;
    std::optional<QList<KXVideoVersionRef>> mSelectedVideoVersions;
    KXVideoVersionRef mCurrentVideoVersion;
    std::optional<QList<KXVideoResourceRef>> mVideoResources;
    std::optional<KPIndexSet> mSelectedVideoResourceIndexes;
    std::optional<QList<KXVideoResourceRef>> mSelectedVideoResources;
    KXVideoResourceRef mCurrentVideoResource;

    bool mHidingResiduals = false;
    bool mAllowNoCurrentVersion = false;
    mutable std::mutex mListingLock; // the atomic properties: search text, predicate, sort
    QString mSearchString;
    KPPredicateRef mSearchPredicate;
    // The predicate made from the search text, and that text: while it is the search predicate
    // the listing matches the text field by field.
    KPPredicateRef mTextSearchPredicate;
    QString mTextSearchText;
    QList<KPSortDescriptor> mVersionSortDescriptors;

    // The permanent identifiers behind the three readers.
    mutable std::mutex mSnapshotLock;
    KPManagedObjectID mSnapshot[3];

    KPNotificationObservation mDefaultsObservation;
    KPNotificationObservation mObjectsDidChangeObservation;
    KPNotificationObservation mDidSaveObservation;
    KPNotificationObservation mBackgroundSaveObservation;
    std::atomic<bool> mFollowScheduled{false};
    std::atomic<bool> mAwaitingMerge{false};
    bool mFoldersChangedByMerge = false;
};
