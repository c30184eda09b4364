#pragma once

#include "app/shell/KXAbstractActionTargetSelectedVideoVersions.h"

#include <functional>
#include <memory>

class KPOperation;
class KXWizardProgressPanelController;

// Thumbnails and stills of the selected video versions: regenerating their thumbnails, taking the
// frame at the player's playhead as the current version's thumbnail, and saving that frame as a
// still image. The operations run on the main operation queue under one progress panel, made on
// first use and kept.
class KXActionTargetThumbnails : public KXAbstractActionTargetSelectedVideoVersions
{
    KP_OBJECT(KXActionTargetThumbnails)

public:
    KXActionTargetThumbnails();
    ~KXActionTargetThumbnails() override;

    // The frame command is disabled while the player is hidden; everything else by the
    // key-window rule.
    std::optional<bool> validateMenuItem(const KPValidatedItem& item) override;

    void recreateThumbnails();
    void setCurrentFrameAsThumbnail();
    void saveCurrentFrameAsStillImage();

    std::shared_ptr<KXWizardProgressPanelController> progressPanel() const { return mProgressPanel; }
    // Where the frame operations go: the main operation queue unless a test sets another (none
    // again restores it).
    void setOperationSink(std::function<void(const std::shared_ptr<KPOperation>&)> sink) { mSink = std::move(sink); }

private:
    enum class FrameUse { Thumbnail, Still };
    void queueFrameOperation(FrameUse use);

    std::shared_ptr<KXWizardProgressPanelController> mProgressPanel;
    std::function<void(const std::shared_ptr<KPOperation>&)> mSink;
};
