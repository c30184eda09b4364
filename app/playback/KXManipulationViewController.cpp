#include "app/playback/KXManipulationViewController.h"

#include "app/shell/KXEmptyPane.h"
#include "platform/core/KPMainThread.h"

KXManipulationViewController& KXManipulationViewController::sharedController()
{
    Q_ASSERT(KPMainThread::isMainThread());
    static auto* instance =
        new std::shared_ptr<KXManipulationViewController>(std::make_shared<KXManipulationViewController>(SingletonTag{}));
    return **instance;
}

KXManipulationViewController::KXManipulationViewController(SingletonTag)
{
    setView(kxEmptyThemedPane(QStringLiteral("manipulationView"), QStringLiteral("Color")));
    setRetainedView(view());
    setToolbarView(kxEmptyThemedPane(QStringLiteral("manipulationToolbar"), QString()));
}
