/*
 * Clears the guarded tab bar pointer on destruction without deleting the bar.
 */
#include "app/browser/KXMainBrowserTabController.h"

#include "platform/ui/KPTabBar.h"

KXMainBrowserTabController::~KXMainBrowserTabController()
{
    mTabBar = nullptr;
}
