#include "app/shell/KXActionTargetThumbnails.h"

#include "app/browser/KXMainActionServices.h"
#include "app/wizards/KXWizardProgressPanelController.h"
#include "jobs/engine/dispatch/KXOperationManager.h"
#include "model/KXVideoVersion.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPOperationQueue.h"
#include "platform/store/KPManagedObjectContext.h"
#include "shared/library/KXSelectionController.h"
#include "shared/media/KXCreateStillFrameOperation.h"
#include "shared/media/KXCreateThumbnailsOperation.h"
#include "shared/media/KXFilterFactory.h"
#include "shared/media/KXThumbnailController.h"
#include "shared/shell/KXPlaybackViewProtocol.h"

KP_REGISTER_CLASS(KXActionTargetThumbnails, KXAbstractActionTargetSelectedVideoVersions);

KXActionTargetThumbnails::KXActionTargetThumbnails()
{
    setSelectors({QStringLiteral("recreateThumbnails:"), QStringLiteral("setCurrentFrameAsThumbnail:")});
    setActionHandler(QStringLiteral("recreateThumbnails:"), [this](QObject*) { recreateThumbnails(); });
    setActionHandler(QStringLiteral("setCurrentFrameAsThumbnail:"), [this](QObject*) { setCurrentFrameAsThumbnail(); });
    setActionHandler(QStringLiteral("saveCurrentFrameAsStillImage:"), [this](QObject*) { saveCurrentFrameAsStillImage(); });
}

KXActionTargetThumbnails::~KXActionTargetThumbnails() = default;

std::optional<bool> KXActionTargetThumbnails::validateMenuItem(const KPValidatedItem& item)
{
    if (item.action == QLatin1String("setCurrentFrameAsThumbnail:") && !isPlayerShown())
        return false;
    return KXXandorackActionTarget::validateMenuItem(item);
}

void KXActionTargetThumbnails::recreateThumbnails()
{
    const QList<KXVideoVersionRef> versions =
        KXMainActionServices::selectionController()->selectedVideoVersions().value_or(QList<KXVideoVersionRef>());
    QList<KPObjectRef> objects;
    for (const KXVideoVersionRef& version : versions)
        objects.append(version);
    if (!objects.isEmpty())
        KXThumbnailController::sharedController().scheduleUpdateOfThumbnailables(objects);
}

void KXActionTargetThumbnails::setCurrentFrameAsThumbnail()
{
    queueFrameOperation(FrameUse::Thumbnail);
}

void KXActionTargetThumbnails::saveCurrentFrameAsStillImage()
{
    queueFrameOperation(FrameUse::Still);
}

void KXActionTargetThumbnails::queueFrameOperation(FrameUse use)
{
    const KXVideoVersionRef version = KXMainActionServices::selectionController()->currentVideoVersion();
    KXPlaybackViewProtocol* shownPlayer = player();
    if (!version || !shownPlayer)
        return;
    // The operation finds the version again on its own context, so its identifier must last.
    if (KPManagedObjectContext* context = version->managedObjectContext())
        context->obtainPermanentIDsForObjects({version});
    const auto frame = static_cast<std::uint32_t>(std::max<std::int64_t>(0, shownPlayer->playhead()));
    std::shared_ptr<KPOperation> operation;
    if (use == FrameUse::Thumbnail)
        operation =
            std::make_shared<KXCreateThumbnailsOperation>(KXFilterFactory::sharedFactory(), version->objectID(), frame);
    else
        operation =
            std::make_shared<KXCreateStillFrameOperation>(KXFilterFactory::sharedFactory(), version->objectID(), frame);
    if (!mProgressPanel)
        mProgressPanel = KXWizardProgressPanelController::create();
    if (mProgressPanel)
        mProgressPanel->showProgressForOperations({operation});
    if (mSink)
        mSink(operation);
    else
        KXOperationManager::sharedManager().mainOperationQueue().addOperation(operation);
}
