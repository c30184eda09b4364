/*
 * Manages the lifetime of views that controllers hold while no window shows them: a held view is
 * deleted on replacement or destruction only if it has no parent.
 */
#include "shared/shell/KXMainAbstractViewController.h"

#include <QWidget>

namespace {

// Deletes a held view unless a parent has taken it.
void kxReleaseHeldView(QPointer<QWidget>& held)
{
    if (held && !held->parent())
        delete held.data();
    held = nullptr;
}

} // namespace

KXMainAbstractViewController::~KXMainAbstractViewController()
{
    if (isViewLoaded() && mRetainedView == view())
        mRetainedView = nullptr; // the base owns its own view
    kxReleaseHeldView(mRetainedView);
}

void KXMainAbstractViewController::setRetainedView(QWidget* view)
{
    if (view == mRetainedView)
        return;
    // The base owns its own loaded view, so that one is let go without being deleted.
    if (!isViewLoaded() || mRetainedView != this->view())
        kxReleaseHeldView(mRetainedView);
    mRetainedView = view;
}

KXCenterTabController::~KXCenterTabController()
{
    kxReleaseHeldView(mToolbarView);
}

void KXCenterTabController::setToolbarView(QWidget* view)
{
    if (view != mToolbarView)
        kxReleaseHeldView(mToolbarView);
    mToolbarView = view;
}
