#pragma once

#include "jobs/registration/KXRegistrationProviders.h"
#include "utilities/operations/KUOperation.h"

#include <QString>

class KXVideoResource;

// Posted per file by the thumbnail operations (object: the operation; user info "progress", a
// float, "message", and "versionID", the URI of the version's permanent identifier, from the
// residual thumbnails or "playable", the rendered std::shared_ptr<KRPlayable>, from the clips').
inline const QString KXCreateThumbnailsOperationStepFinished = QStringLiteral("KXCreateThumbnailsOperationStepFinished");

// Makes the poster files of an ingest's sidecar and residual files from their previews
// (KPQuickLook at 512 × 512 pixels, JPEG at quality 0.8, written atomically to the version's
// posterPath), in a locked background context of its own. A file without preview gets no
// poster file; its step notifications are posted all the same.
class KXCreateResidualThumbnailsOperation : public KUOperation, public virtual KXVersionProvider
{
    KP_OBJECT(KXCreateResidualThumbnailsOperation)
public:
    // The provider adopts KXSidecarVersionProvider and KXResidualVersionProvider; it is not
    // retained (the chain keeps it as a dependency).
    explicit KXCreateResidualThumbnailsOperation(const KPOperationRef& versionProvider = nullptr);

    KPOperationRef versionProvider() const;
    void setVersionProvider(const KPOperationRef& provider);
    // The provider's versionIDs.
    KXObjectIDList versionIDs() const override;

    void main() override;

    // The file a resource's poster is made from: a sequence's file at the poster position
    // (the whole part of (files − 1) × KXDefaultsThumbnailFrameIndex, at least 0), else the
    // resource's file.
    static QString posterSourcePath(const KXVideoResource& resource);

private:
    mutable std::mutex mProviderMutex;
    std::weak_ptr<KPOperation> mVersionProvider; // guarded by mProviderMutex
};
