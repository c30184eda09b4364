#pragma once

#include "shared/media/KXCreateThumbnailsOperation.h"

// The folder stills go to; registered as the desktop folder.
inline const QString KXStillFrameExportPathKey = QStringLiteral("stillFrameExportPath");

// Saves a frame of a video version as a full-size 16-bit TIFF ("<clip>-<frame>.tiff", made
// unique) in the folder of "stillFrameExportPath", creating it with its parents. A folder that
// is still missing fails the operation before rendering, and so does, after the generator's
// finish, a still that was not written ("KXErrorDomain", code 0); a cancel just finishes.
class KXCreateStillFrameOperation : public KXPreviewRenderOperation
{
    KP_OBJECT(KXCreateStillFrameOperation)
public:
    // Registers {"stillFrameExportPath": the desktop folder} once.
    static void initialize();

    KXCreateStillFrameOperation(std::shared_ptr<KRFilterProviding> provider, const KPManagedObjectID& thumbnailableID,
                                std::uint32_t frameIndex);

    void start() override;
    void didFinishRenderingOfTimeline(const KRTimeline& timeline) override;
    void didCancelledRenderingOfTimeline(const KRTimeline& timeline) override;

protected:
    std::shared_ptr<KRTimeline> buildTimeline(const QList<KPObjectRef>& objects) override;
    QString stepMessage(int n, int count) const override;
    void postStep(const QVariantMap& userInfo) override;

private:
    QString mFolder; // set in start, before rendering
};
