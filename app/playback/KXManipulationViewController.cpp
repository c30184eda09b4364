#include "app/playback/KXManipulationViewController.h"

#include "app/browser/KXMainActionServices.h"
#include "app/playback/KXPlaybackViewController.h"
#include "app/shell/KXEmptyPane.h"
#include "app/shell/KXNotGradeableHUDContentController.h"
#include "app/shell/KXNotGradeableHUDWindowController.h"
#include "app/shell/KXXandorackActionTarget.h"
#include "model/KXVideoVersion.h"
#include "platform/core/KPMainThread.h"
#include "platform/core/KPTimer.h"
#include "platform/ui/KPLayouts.h"
#include "shared/library/KXSelectionController.h"
#include "shared/shell/KXMainWindow.h"

#include <QVBoxLayout>

namespace {
// Loaded when Prepare or Color is first shown: the rack container filling the view, the rack
// (a themed pane until the grading controls come) filling the container.
const KPLayoutRegistration kKXManipulationViewLayout("KXManipulationView", [](KPResponder&) {
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("manipulationView"));
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* container = new QWidget(view);
    container->setObjectName(QStringLiteral("rackContainerView"));
    layout->addWidget(container);
    auto* rackLayout = new QVBoxLayout(container);
    rackLayout->setContentsMargins(0, 0, 0, 0);
    rackLayout->addWidget(kxEmptyThemedPane(QStringLiteral("gradingRack"), QStringLiteral("Color")));
    return view;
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

KXManipulationViewController::~KXManipulationViewController()
{
    cancelOrderOut();
    mVersionObservation.reset();
    mGradeObservation.reset();
    mHUD.reset();
}

void KXManipulationViewController::viewDidLoad()
{
    setRetainedView(view());
    setToolbarView(kxEmptyThemedPane(QStringLiteral("manipulationToolbar"), QString()));
    mRackContainer = view()->findChild<QWidget*>(QStringLiteral("rackContainerView"));
    mRack = view()->findChild<QWidget*>(QStringLiteral("gradingRack"));
    mHUDContent = std::make_unique<KXNotGradeableHUDContentController>();
    mHUD = std::make_unique<KXNotGradeableHUDWindowController>();
    // The shared player: the HUD outlives any other.
    if (!mHUD->initWithParentView(mRackContainer, mHUDContent.get(),
                                  dynamic_cast<KXMainWindow*>(KXXandorackActionTarget::mainWindow()),
                                  &KXPlaybackViewController::sharedController()))
        mHUD.reset();
    observeSelection();
}

void KXManipulationViewController::setSelectionController(std::shared_ptr<KXSelectionController> selection)
{
    mSelection = std::move(selection);
    if (isViewLoaded())
        observeSelection();
}

void KXManipulationViewController::observeSelection()
{
    const std::shared_ptr<KXSelectionController> selection =
        mSelection ? mSelection : KXMainActionServices::selectionController();
    mVersionObservation.reset();
    mGradeObservation.reset();
    if (!selection)
        return;
    const auto changed = [this](const QString&, KPObject*, const KPKeyValueChange&) { currentVersionDidChange(); };
    mVersionObservation =
        kpObserve(selection.get(), QStringLiteral("currentVideoVersion"), KPKeyValueObservingOptions{}, changed);
    mGradeObservation =
        kpObserve(selection.get(), QStringLiteral("currentVideoVersion.grade"), KPKeyValueObservingOptions{}, changed);
}

void KXManipulationViewController::viewWillBecomeActive(const QVariant&)
{
    mShown = true;
    currentVersionDidChange();
}

void KXManipulationViewController::viewWillBecomeInactive(const QVariant&)
{
    mShown = false;
    cancelOrderOut();
    if (mHUD)
        mHUD->orderOutPlaybackViewHUD();
}

void KXManipulationViewController::cancelOrderOut()
{
    if (auto timer = std::move(mOrderOut))
        timer->invalidate();
}

void KXManipulationViewController::currentVersionDidChange()
{
    if (mRack)
        mRack->setEnabled(true);
    cancelOrderOut();
    mOrderOut = KPTimer::scheduledTimerOnMainLoop(kOrderOutDelay, [this](KPTimer& timer) {
        if (mOrderOut.get() == &timer)
            mOrderOut.reset();
        if (mHUD)
            mHUD->orderOutPlaybackViewHUD();
    });
    const std::shared_ptr<KXSelectionController> selection =
        mSelection ? mSelection : KXMainActionServices::selectionController();
    const KXVideoVersionRef version = selection ? selection->currentVideoVersion() : nullptr;
    if (!mShown || (version && version->isGradeable()))
        return;
    if (mRack)
        mRack->setEnabled(false);
    cancelOrderOut();
    if (mHUD)
        mHUD->orderFrontPlaybackViewHUD();
    if (mHUDContent)
        mHUDContent->updateTitles();
}
