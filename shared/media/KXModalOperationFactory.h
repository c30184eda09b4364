#pragma once

#include "jobs/registration/KXRegistrationProviders.h"
#include "model/KXModelForward.h"
#include "platform/core/KPObject.h"

#include <QList>
#include <QString>
#include <memory>
#include <optional>

class KDManagedObjectContext;
class KIDClipImportItem;
class KIDFileImportItem;
class KPPredicate;
class KXAggregateResourceOwnersOperation;
class KXCopyVersionsToMediaBinOperation;
class KXCreateResidualThumbnailsOperation;
class KXCreateThumbnailsOperation;
class KXGeneralCopyOptions;
class KXRegisterCameraRollOperation;
class KXRegisterChecksumJobsAndTasksOperation;
class KXRegisterClipsOperation;
class KXRegisterCopyJobsAndTasksOperation;
class KXRegisterCopyOptionsOperation;
class KXRegisterMediaBinOperation;
class KXRegisterResidualsOperation;
class KXRegistrationOperation;
class KXSubmitJobOperation;

// Turns what an offload, ingest, backup or copy dialogue collected into the operations that do
// the work, linked by dependencies: media bin, camera roll, clips and residual files registered,
// their thumbnails, the copies in the media bin, the copy options, the copy (or checksum) job
// and its submission. The caller sets the inputs, asks allOperations() on the main thread and
// adds every operation to the main operation queue. A factory of its own, with a throw-away
// context, previews the versions and destination paths an offload would register.
//
// Each node is built on its first request when its inputs allow it, with the nodes it depends
// on, and kept until the factory goes; a null answer is asked again next time; a built node
// never changes, whatever inputs change later. Every accessor belongs to the main thread (else
// the internal-inconsistency exception). Thumbnails order the submission but never gate it: the
// thumbnail nodes are ordering dependencies of the thumbnail join and the join one of the
// submit node, so a failed thumbnail never keeps a card from being copied.
class KXModalOperationFactory : public KPObject
{
    KP_OBJECT(KXModalOperationFactory)
public:
    KXModalOperationFactory();
    ~KXModalOperationFactory() override;

    // Inputs. Null in a real run: each registration then works in a context of its own.
    std::shared_ptr<KDManagedObjectContext> managedObjectContext() const { return mContext; }
    void setManagedObjectContext(const std::shared_ptr<KDManagedObjectContext>& context) { mContext = context; }
    KXFolderRef projectFolder() const { return mProjectFolder; }
    void setProjectFolder(const KXFolderRef& folder) { mProjectFolder = folder; }
    KXFolderRef destinationFolder() const { return mDestinationFolder; }
    void setDestinationFolder(const KXFolderRef& folder) { mDestinationFolder = folder; }
    KXFolderRef sourceFolder() const { return mSourceFolder; }
    void setSourceFolder(const KXFolderRef& folder) { mSourceFolder = folder; }
    QString mediaBinName() const { return mMediaBinName; }
    void setMediaBinName(const QString& name) { mMediaBinName = name; }
    KXFolderRef cameraRollFolder() const { return mCameraRollFolder; }
    void setCameraRollFolder(const KXFolderRef& folder) { mCameraRollFolder = folder; }
    QString cameraRollName() const { return mCameraRollName; }
    void setCameraRollName(const QString& name) { mCameraRollName = name; }
    // std::nullopt is "not set"; an empty list is set.
    std::optional<QList<std::shared_ptr<KIDClipImportItem>>> clipImportItems() const { return mClipImportItems; }
    void setClipImportItems(const std::optional<QList<std::shared_ptr<KIDClipImportItem>>>& items)
    {
        mClipImportItems = items;
    }
    std::optional<QList<std::shared_ptr<KIDFileImportItem>>> residualImportItems() const { return mResidualImportItems; }
    void setResidualImportItems(const std::optional<QList<std::shared_ptr<KIDFileImportItem>>>& items)
    {
        mResidualImportItems = items;
    }
    // Not set: nothing is copied.
    std::optional<KXObjectIDList> destinationPathIDs() const { return mDestinationPathIDs; }
    void setDestinationPathIDs(const std::optional<KXObjectIDList>& ids) { mDestinationPathIDs = ids; }
    // Existing resources and versions to copy.
    std::optional<KXObjectIDList> videoResourceIDs() const { return mVideoResourceIDs; }
    void setVideoResourceIDs(const std::optional<KXObjectIDList>& ids) { mVideoResourceIDs = ids; }
    std::optional<KXObjectIDList> videoVersionIDs() const { return mVideoVersionIDs; }
    void setVideoVersionIDs(const std::optional<KXObjectIDList>& ids) { mVideoVersionIDs = ids; }
    // An existing bin's KXMediaBinInfo, used instead of creating one.
    KPManagedObjectID mediaBinID() const { return mMediaBinID; }
    void setMediaBinID(const KPManagedObjectID& id) { mMediaBinID = id; }
    QString absoluteScanDirectory() const { return mAbsoluteScanDirectory; }
    void setAbsoluteScanDirectory(const QString& path) { mAbsoluteScanDirectory = path; }
    bool shouldGenerateChecksums() const { return mShouldGenerateChecksums; }
    void setShouldGenerateChecksums(bool value) { mShouldGenerateChecksums = value; }
    bool shouldCopyVersionsToMediaBin() const { return mShouldCopyVersionsToMediaBin; }
    void setShouldCopyVersionsToMediaBin(bool value) { mShouldCopyVersionsToMediaBin = value; }
    std::shared_ptr<KXGeneralCopyOptions> theCopyOptions() const { return mCopyOptions; }
    void setTheCopyOptions(const std::shared_ptr<KXGeneralCopyOptions>& options) { mCopyOptions = options; }
    // The files the copy job leaves out (from the ignore patterns).
    std::shared_ptr<const KPPredicate> fileIgnorePredicate() const { return mFileIgnorePredicate; }
    void setFileIgnorePredicate(const std::shared_ptr<const KPPredicate>& predicate) { mFileIgnorePredicate = predicate; }
    bool shouldOnlyCreateThumbnailsForClips() const { return mShouldOnlyCreateThumbnailsForClips; }
    void setShouldOnlyCreateThumbnailsForClips(bool value) { mShouldOnlyCreateThumbnailsForClips = value; }

    // The nodes.
    std::shared_ptr<KXRegisterMediaBinOperation> registerMediaBinOperation();
    std::shared_ptr<KXRegisterCameraRollOperation> registerCameraRollOperation();
    std::shared_ptr<KXRegisterClipsOperation> registerClipsOperation();
    std::shared_ptr<KXRegisterResidualsOperation> registerResidualsOperation();
    std::shared_ptr<KXAggregateResourceOwnersOperation> aggregateRegisterResourceOwnerOperations();
    std::shared_ptr<KXAggregateResourceOwnersOperation> aggregateRegisterSidecarResidualVersionOperations();
    std::shared_ptr<KXCreateThumbnailsOperation> createClipThumbnailsOperation();
    std::shared_ptr<KXCreateResidualThumbnailsOperation> createResidualThumbnailsOperation();
    std::shared_ptr<KXAggregateResourceOwnersOperation> aggregateCreateThumbnailOperations();
    std::shared_ptr<KXCopyVersionsToMediaBinOperation> copyVersionsToMediaBinOperation();
    std::shared_ptr<KXRegisterCopyOptionsOperation> registerCopyOptionsOperation();
    std::shared_ptr<KXRegisterCopyJobsAndTasksOperation> registerCopyJobsAndTasksOperation();
    std::shared_ptr<KXRegisterChecksumJobsAndTasksOperation> registerChecksumJobsAndTasksOperation();
    // Built for the provider (a KXJobProvider) on the first call; later calls answer that node.
    std::shared_ptr<KXSubmitJobOperation> submitOperationWithJobProvider(const KPOperationRef& jobProvider);

    // Every node of the graph in the fixed order: media bin, camera roll, clips, residuals, the
    // two registration joins, clip and residual thumbnails, the thumbnail join, the media-bin
    // copy, the copy options, then the copy job and its submission, else the checksum job and
    // its submission.
    QList<KPOperationRef> allOperations();
    // The camera-roll, clip and residual registrations that exist.
    QList<KPOperationRef> dummyVersionOperations();
    // The media-bin, camera-roll, clip and residual registrations, the resource-owner join, the
    // media-bin copy, the copy options and the copy job, those that exist.
    QList<KPOperationRef> dummyCopyJobOperations();
    // Runs dummyCopyJobOperations on a new single-thread queue, waiting, and answers the resolved
    // destination paths of the job's copy tasks in the job's task order. std::nullopt when there
    // is no copy job node, or it failed, was dropped or registered no job. The factory's context
    // is the caller's throw-away context (rolled back beforehand).
    std::optional<QStringList> resolvedDestinationPathsByExecutingDummyCopyJobOperations();

    // The operations' dependency graph as a Graphviz file: one "  A0x… -> B0x…" line per edge
    // from the dependency to the dependent; a leading tilde expanded; write errors ignored.
    static void writeDotStringFromOperations(const QList<KPOperationRef>& operations, const QString& path);
    // The text that writeDotStringFromOperations writes.
    static QString dotStringFromOperations(const QList<KPOperationRef>& operations);

protected:
    // The clip-thumbnail node (tests put in one that fails its own way).
    virtual std::shared_ptr<KXCreateThumbnailsOperation> newClipThumbnailsOperation(const KPOperationRef& videoVersionProvider);

private:
    // The scan path relative to its volume as the context finds (or inserts) the volume; "/"
    // for the volume's root.
    QString relativeScanPath(KDManagedObjectContext* context) const;
    KPManagedObjectID projectInfoID() const;
    void handContext(const std::shared_ptr<KXRegistrationOperation>& operation) const;

    std::shared_ptr<KDManagedObjectContext> mContext;
    KXFolderRef mProjectFolder, mDestinationFolder, mSourceFolder, mCameraRollFolder;
    QString mMediaBinName, mCameraRollName, mAbsoluteScanDirectory;
    std::optional<QList<std::shared_ptr<KIDClipImportItem>>> mClipImportItems;
    std::optional<QList<std::shared_ptr<KIDFileImportItem>>> mResidualImportItems;
    std::optional<KXObjectIDList> mDestinationPathIDs, mVideoResourceIDs, mVideoVersionIDs;
    KPManagedObjectID mMediaBinID;
    bool mShouldGenerateChecksums = false;
    bool mShouldCopyVersionsToMediaBin = false;
    bool mShouldOnlyCreateThumbnailsForClips = false;
    std::shared_ptr<KXGeneralCopyOptions> mCopyOptions;
    std::shared_ptr<const KPPredicate> mFileIgnorePredicate;

    std::shared_ptr<KXRegisterMediaBinOperation> mRegisterMediaBin;
    std::shared_ptr<KXRegisterCameraRollOperation> mRegisterCameraRoll;
    std::shared_ptr<KXRegisterClipsOperation> mRegisterClips;
    std::shared_ptr<KXRegisterResidualsOperation> mRegisterResiduals;
    std::shared_ptr<KXAggregateResourceOwnersOperation> mResourceOwnerJoin;
    std::shared_ptr<KXAggregateResourceOwnersOperation> mSidecarResidualJoin;
    std::shared_ptr<KXCreateThumbnailsOperation> mClipThumbnails;
    std::shared_ptr<KXCreateResidualThumbnailsOperation> mResidualThumbnails;
    std::shared_ptr<KXAggregateResourceOwnersOperation> mThumbnailJoin;
    std::shared_ptr<KXCopyVersionsToMediaBinOperation> mCopyToMediaBin;
    std::shared_ptr<KXRegisterCopyOptionsOperation> mRegisterCopyOptions;
    std::shared_ptr<KXRegisterCopyJobsAndTasksOperation> mCopyJob;
    std::shared_ptr<KXRegisterChecksumJobsAndTasksOperation> mChecksumJob;
    std::shared_ptr<KXSubmitJobOperation> mSubmit;
};
