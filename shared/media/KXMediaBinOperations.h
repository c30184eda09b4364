#pragma once

#include "jobs/registration/KXRegistrationOperation.h"
#include "jobs/registration/KXRegistrationProviders.h"
#include "utilities/operations/KUOperation.h"

#include <QString>
#include <mutex>

// Posted by the media-bin copy and move after their changes were saved, on the operation's
// thread (object: the operation; user info "folderID": the permanent identifier of the target
// bin's folder), so that the browser refreshes the bin.
inline const QString KXImportingBinFinished = QStringLiteral("KXImportingBinFinished");
inline const QString KXImportingBinFolderIDKey = QStringLiteral("folderID");

// Puts copies of versions into a media bin: each version deep-copied in a transaction of its
// own, with an empty caption, the copy's bin set to the target. The copies' identifiers are
// its versionIDs, in the order of the sources. Its context is the registration base's (handed
// in, or a background context of its own named after the class). Inputs left null are taken
// from the providers (held) when it runs.
class KXCopyVersionsToMediaBinOperation : public KXRegistrationOperation, public virtual KXVersionProvider
{
    KP_OBJECT(KXCopyVersionsToMediaBinOperation)
public:
    // The version provider is a KXVersionProvider, the bin provider a KXMediaBinProvider.
    KXCopyVersionsToMediaBinOperation(const KPOperationRef& videoVersionProvider, const KPOperationRef& mediaBinProvider);
    KXCopyVersionsToMediaBinOperation(const KPOperationRef& videoVersionProvider, const KPManagedObjectID& mediaBinID);
    KXCopyVersionsToMediaBinOperation(const KXObjectIDList& videoVersionIDs, const KPManagedObjectID& mediaBinID);

    void main() override;

    KXObjectIDList versionIDs() const override { return copiedVideoVersionObjectIDs(); }
    KXObjectIDList copiedVideoVersionObjectIDs() const;
    KPManagedObjectID mediaBinID() const;
    void setMediaBinID(const KPManagedObjectID& id);
    // Unset (std::nullopt) until given or taken from the provider.
    std::optional<KXObjectIDList> sourceVideoVersionIDs() const;
    void setSourceVideoVersionIDs(const std::optional<KXObjectIDList>& ids);
    KPOperationRef mediaBinProvider() const;
    KPOperationRef videoVersionProvider() const;

    static QString missingMediaBinReason(); // "Neither mediaBinID or mediaBinProvider ..."
    static QString missingVersionsReason(); // "Neither videoVersionIDs or videoVersionProviders ..."

private:
    mutable std::mutex mMutex;
    KPManagedObjectID mMediaBinID;                        // guarded by mMutex
    std::optional<KXObjectIDList> mSourceVideoVersionIDs; // guarded by mMutex
    KXObjectIDList mCopiedVideoVersionObjectIDs;          // guarded by mMutex
    KPOperationRef mMediaBinProvider;
    KPOperationRef mVideoVersionProvider;
};

// Moves video versions into another media bin in a background context "moveVideoVersionToBin",
// one transaction for all; cancelled, it stops between two versions and saves those it moved.
class KXMoveVideoVersionsToMediaBinOperation : public KUOperation
{
    KP_OBJECT(KXMoveVideoVersionsToMediaBinOperation)
public:
    // The provider is a KXVideoVersionProvider, held.
    KXMoveVideoVersionsToMediaBinOperation(const KPOperationRef& videoVersionProvider, const KPManagedObjectID& mediaBinID);
    KXMoveVideoVersionsToMediaBinOperation(const KXObjectIDList& videoVersionIDs, const KPManagedObjectID& mediaBinID);

    void main() override;

    KPManagedObjectID mediaBinID() const;
    std::optional<KXObjectIDList> videoVersionIDs() const;
    void setVideoVersionIDs(const std::optional<KXObjectIDList>& ids);
    KPOperationRef videoVersionProvider() const;

protected:
    // After the version at the index was moved, before the cancel check (tests cancel here).
    virtual void versionMoved(qsizetype index);

private:
    mutable std::mutex mMutex;
    KPManagedObjectID mMediaBinID;                  // guarded by mMutex
    std::optional<KXObjectIDList> mVideoVersionIDs; // guarded by mMutex
    KPOperationRef mVideoVersionProvider;
};

// Copies the poster file of each source version to the destination version of the same index
// (a platform file copy, which never overwrites). A source without poster file is skipped; a
// copy that fails fails the operation with its error and the next pair is still copied.
class KXCopyThumbnailToVideoVersionOperation : public KUOperation
{
    KP_OBJECT(KXCopyThumbnailToVideoVersionOperation)
public:
    // Both providers are KXVersionProviders, held.
    KXCopyThumbnailToVideoVersionOperation(const KPOperationRef& sourceProvider, const KPOperationRef& destinationProvider);
    KXCopyThumbnailToVideoVersionOperation(const KXObjectIDList& sourceVersionIDs,
                                           const KXObjectIDList& destinationVersionIDs);
    KXCopyThumbnailToVideoVersionOperation(const KXObjectIDList& sourceVersionIDs, const KPOperationRef& destinationProvider);

    void main() override;

    std::optional<KXObjectIDList> sourceVersionIDs() const;
    std::optional<KXObjectIDList> destinationVersionIDs() const;

    static QString missingVersionsReason(); // "... to copy thumbnail operation"

private:
    mutable std::mutex mMutex;
    std::optional<KXObjectIDList> mSourceVersionIDs;      // guarded by mMutex
    std::optional<KXObjectIDList> mDestinationVersionIDs; // guarded by mMutex
    KPOperationRef mSourceProvider;
    KPOperationRef mDestinationProvider;
};
