#pragma once

#include "platform/core/KPObject.h"

#include <memory>

// Quick user-info HUD types (0: none).
enum : qint64 {
    KXFastUserInfoHUDTypeNone = 0,
    KXFastUserInfoHUDTypeComment = 1414,
    KXFastUserInfoHUDTypeRating = 1415,
    KXFastUserInfoHUDTypeLabel = 1416,
    KXFastUserInfoHUDTypeCuePoints = 1417,
    KXFastUserInfoHUDTypeSceneShotTake = 1418,
    KXFastUserInfoHUDTypeTimecode = 1419,
};
// The directions of a clip jump handed to the scene, shot and take content before it.
enum : qint64 {
    KXFastUserInfoJumpToNextClip = 1567,
    KXFastUserInfoJumpToPreviousClip = 1568,
};

// The content shown in the quick user-info HUD for one type.
class KXFastUserInfoSpecificContentController : public KPObject
{
    KP_OBJECT(KXFastUserInfoSpecificContentController)

public:
    // The player is about to jump to the next (1567) or previous (1568) clip.
    virtual void savePreviousEntriesAndJumpedToClip(qint64 direction) { (void)direction; }
};

// The quick user-info HUD's shared content: which type it shows, its specific content and
// whether its window is visible.
class KXFastUserInfoHUDContentController : public KPObject
{
    KP_OBJECT(KXFastUserInfoHUDContentController)

public:
    static KXFastUserInfoHUDContentController& sharedController();

    qint64 fastUserInfoHUDType() const { return mType; }
    std::shared_ptr<KXFastUserInfoSpecificContentController> currentFastUserInfoSpecificContentController() const
    {
        return mContent;
    }
    // Shows the type's content (null content with type 0 for none).
    void setContent(qint64 type, std::shared_ptr<KXFastUserInfoSpecificContentController> content);
    bool isWindowVisible() const { return mVisible; }
    void setWindowVisible(bool visible) { mVisible = visible; }

private:
    qint64 mType = KXFastUserInfoHUDTypeNone;
    std::shared_ptr<KXFastUserInfoSpecificContentController> mContent;
    bool mVisible = false;
};
