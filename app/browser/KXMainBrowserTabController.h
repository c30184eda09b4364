#pragma once

#include "platform/ui/KPViewController.h"

#include <QPointer>

class KPTabBar;

// The view controller that holds the centre browser's tab bar; it loads its layout and keeps
// the bar, nothing more.
class KXMainBrowserTabController : public KPViewController
{
    KP_OBJECT(KXMainBrowserTabController)
public:
    KXMainBrowserTabController() = default;
    ~KXMainBrowserTabController() override;

    KPTabBar* tabBar() const { return mTabBar; }
    void setTabBar(KPTabBar* tabBar) { mTabBar = tabBar; }

private:
    QPointer<KPTabBar> mTabBar;
};
