#pragma once

#include "platform/core/KPObject.h"

// The migration progress panel as a model: its page (progress, success, failure), whether it is
// shown and whether its indicator spins. The window itself is the user-interface delegate's
// (KDUserInterfaceDelegate), which is told of every change of a shown panel. The panel shows no
// progress values.
class KDMigrationPanelController : public KPObject
{
    KP_OBJECT(KDMigrationPanelController)
public:
    enum Page { ProgressPage = 0, SuccessPage = 1, FailurePage = 2 };

    KDMigrationPanelController() = default;
    // A shown panel is closed.
    ~KDMigrationPanelController() override;

    // Shows the panel, in front but neither key nor modal, with its indicator spinning.
    void showPanel();
    // Select the success or the failure page; a hidden panel stays hidden.
    void showSuccess();
    void showFailure();
    // Closes the panel and stops the indicator.
    void hidePanel();

    int selectedPage() const { return mPage; }
    bool isShown() const { return mShown; }
    bool isAnimating() const { return mAnimating; }

private:
    void selectPage(int page);

    int mPage = ProgressPage;
    bool mShown = false;
    bool mAnimating = false;
};
