#pragma once

#include "shared/shell/KXMainAbstractViewController.h"
#include "shared/shell/KXMainBrowserViewProtocol.h"

// The Browse main view, a process-wide singleton made on first call on the main thread. Until
// the statistics, table and collection views come it shows the player (tab index 3).
class KXMainBrowserViewController : public KXCenterTabController, public KXMainBrowserViewProtocol
{
    KP_OBJECT(KXMainBrowserViewController)
    struct SingletonTag
    {
    };

public:
    static KXMainBrowserViewController& sharedController();
    explicit KXMainBrowserViewController(SingletonTag);

    int tabViewIndex() const override { return mTabViewIndex; }
    void setTabViewIndex(int index) override;
    // The player's view takes the centre the first time the view is shown.
    void viewWillBecomeActive(const QVariant& sender) override;

private:
    int mTabViewIndex = 3;
    // The statistics, table and collection pages made so far.
    bool mPagesLoaded[3] = {false, false, false};
};
