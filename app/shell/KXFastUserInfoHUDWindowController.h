#pragma once

#include "app/shell/KXFastUserInfoHUDContentController.h"
#include "shared/shell/KXHUDWindowController.h"

// The quick user-info HUD over the player: centred with its top 10 points below the player's
// top, back there whenever it would start outside the player and when the player enters or
// leaves full screen; draggable; it takes the keyboard when shown. Places are the base's (host
// window, y down); the player's y-up rule for a "negative" origin is applied flipped.
class KXFastUserInfoHUDWindowController : public KXHUDWindowController, public KXFastUserInfoHUDShouldCloseDelegate
{
    KP_OBJECT(KXFastUserInfoHUDWindowController)

public:
    static constexpr double kTopInset = 10.0;

    ~KXFastUserInfoHUDWindowController() override;

    // The base's set-up; then the controller closes the content's HUD, and the HUD starts at
    // its initial position.
    bool initWithParentView(QWidget* parentView, KXFastUserInfoHUDContentController* content, KXMainWindow* appWindow,
                            KXPlaybackViewProtocol* player);

    // Puts the shared content's view into this panel when another panel holds it.
    void embedContentView();

    void fastUserInfoHUDShouldClose() override;
    void orderFrontPlaybackViewHUD() override;
    void setInitialPosition();
    // Stores the relative origin's text in "actionTargetHUDPosition" (read by nothing).
    void hudWindowDidMove(QObject* sender);

    bool mouseUpByControlHUD(QMouseEvent* event) override;
    void observeValueForKeyPath(const QString& keyPath, KPObject* object, const KPKeyValueChange& change) override;

protected:
    void awakeFromNib() override;

private:
    KXFastUserInfoHUDContentController* mFastContent = nullptr;
    bool mObservingFullscreen = false;
};
