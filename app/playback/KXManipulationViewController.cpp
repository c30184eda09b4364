#include "app/playback/KXManipulationViewController.h"

#include "app/shell/KXEmptyPane.h"
#include "platform/core/KPMainThread.h"
#include "platform/ui/KPLayouts.h"

namespace {
// Loaded when Prepare or Color is first shown.
const KPLayoutRegistration kKXManipulationViewLayout("KXManipulationView", [](KPResponder&) {
    return kxEmptyThemedPane(QStringLiteral("manipulationView"), QStringLiteral("Color"));
});
} // namespace

KXManipulationViewController& KXManipulationViewController::sharedController()
{
    Q_ASSERT(KPMainThread::isMainThread());
    static auto* instance =
        new std::shared_ptr<KXManipulationViewController>(std::make_shared<KXManipulationViewController>(SingletonTag{}));
    return **instance;
}

KXManipulationViewController::KXManipulationViewController(SingletonTag)
    : KXCenterTabController(QStringLiteral("KXManipulationView"))
{
}

void KXManipulationViewController::viewDidLoad()
{
    setRetainedView(view());
    setToolbarView(kxEmptyThemedPane(QStringLiteral("manipulationToolbar"), QString()));
}
