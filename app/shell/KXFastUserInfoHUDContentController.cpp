#include "app/shell/KXFastUserInfoHUDContentController.h"

#include "platform/core/KPMainThread.h"

KXFastUserInfoHUDContentController& KXFastUserInfoHUDContentController::sharedController()
{
    Q_ASSERT(KPMainThread::isMainThread());
    static auto* instance =
        new std::shared_ptr<KXFastUserInfoHUDContentController>(std::make_shared<KXFastUserInfoHUDContentController>());
    return **instance;
}

void KXFastUserInfoHUDContentController::setContent(qint64 type,
                                                    std::shared_ptr<KXFastUserInfoSpecificContentController> content)
{
    changeValueForKey(QStringLiteral("fastUserInfoHUDType"), [&] {
        mType = type;
        mContent = std::move(content);
    });
}
