/*
 * Stores a pane's root controller and wraps each real change of it in a manual change
 * notification.
 */
#include "app/browser/KXDetailViewController.h"

namespace {
const QString kxRootViewControllerKey = QStringLiteral("rootViewController");
}

void KXDetailViewController::setRootViewController(KXMainAbstractViewController* controller)
{
    if (mRoot == controller)
        return;
    willChangeValueForKey(kxRootViewControllerKey);
    mRoot = controller;
    didChangeValueForKey(kxRootViewControllerKey);
}

void KXDetailViewController::initialize()
{
    if (!isInitialized())
        setInitialized(true);
}

bool KXDetailViewController::automaticallyNotifiesObserversForKey(const QString& key) const
{
    // setRootViewController sends this key's notifications itself, so the automatic ones are
    // turned off to avoid a second announcement.
    if (key == kxRootViewControllerKey)
        return false;
    return KXMainAbstractViewController::automaticallyNotifiesObserversForKey(key);
}
