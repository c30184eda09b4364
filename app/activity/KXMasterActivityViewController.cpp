#include "app/activity/KXMasterActivityViewController.h"

#include "app/shell/KXEmptyPane.h"
#include "platform/core/KPMainThread.h"

KXMasterActivityViewController& KXMasterActivityViewController::sharedController()
{
    Q_ASSERT(KPMainThread::isMainThread());
    static auto* instance =
        new std::shared_ptr<KXMasterActivityViewController>(std::make_shared<KXMasterActivityViewController>(SingletonTag{}));
    return **instance;
}

KXMasterActivityViewController::KXMasterActivityViewController(SingletonTag)
{
    setView(kxEmptyThemedPane(QStringLiteral("activityView"), QStringLiteral("Activity")));
    setRetainedView(view());
}
