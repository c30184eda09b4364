/*
 * Keeps the panel's page and its two flags, and tells the shared user-interface delegate of page
 * changes only while the panel is shown.
 */
#include "datastore/KDMigrationPanelController.h"

#include "datastore/KDUserInterfaceDelegate.h"
#include "platform/core/KPClassRegistry.h"

KP_REGISTER_CLASS(KDMigrationPanelController, KPObject);

KDMigrationPanelController::~KDMigrationPanelController()
{
    hidePanel();
}

void KDMigrationPanelController::showPanel()
{
    mAnimating = true;
    mShown = true;
    KDUserInterfaceDelegate::shared()->showMigrationPanel(this);
}

void KDMigrationPanelController::showSuccess()
{
    selectPage(SuccessPage);
}

void KDMigrationPanelController::showFailure()
{
    selectPage(FailurePage);
}

void KDMigrationPanelController::selectPage(int page)
{
    mPage = page;
    if (mShown)
        KDUserInterfaceDelegate::shared()->migrationPanelDidSelectPage(this, page);
}

void KDMigrationPanelController::hidePanel()
{
    if (!mShown)
        return;
    // Cleared before the delegate is told, so that a repeated call, such as the destructor's,
    // returns early.
    mShown = false;
    mAnimating = false;
    KDUserInterfaceDelegate::shared()->hideMigrationPanel(this);
}
