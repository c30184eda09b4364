#include "app/browser/KXDetailViewController.h"

KXDetailViewController::~KXDetailViewController() = default;

void KXDetailViewController::setRootViewController(const std::shared_ptr<KXMainAbstractViewController>& controller)
{
    changeValueForKey(QStringLiteral("rootViewController"), [&] { mRootViewController = controller; });
}
