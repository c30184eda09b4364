#include "app/playback/KXManipulationViewController.h"

#include "app/browser/KXGradeController.h"
#include "app/browser/KXMainActionServices.h"
#include "app/browser/KXMainBrowserOutlineViewController.h"
#include "app/browser/KXMainBrowserViewController.h"
#include "app/playback/KXDisplaySettingsController.h"
#include "app/playback/KXPlaybackViewController.h"
#include "app/shell/KXEmptyPane.h"
#include "app/shell/KXNotGradeableHUDContentController.h"
#include "app/shell/KXNotGradeableHUDWindowController.h"
#include "app/shell/KXXandorackActionTarget.h"
#include "grading/editors/KXGradeEditorManager.h"
#include "grading/model/XBGradeProxy.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoVersion.h"
#include "platform/core/KPMainThread.h"
#include "platform/core/KPTimer.h"
#include "platform/ui/KPLayouts.h"
#include "shared/library/KXSelectionController.h"
#include "shared/media/KXGradeFactory.h"
#include "shared/media/KXThumbnailController.h"
#include "shared/media/KXVersionThumbnail.h"
#include "shared/shell/KXMainWindow.h"
#include "ui/colour/KIRackViewController.h"

#include <QEvent>
#include <QVBoxLayout>

namespace {
const QString kKeyPath = QStringLiteral("keyPath");

// Loaded when Prepare or Color is first shown: the place of the shared player (the browser's
// view) on top, the rack container below it.
const KPLayoutRegistration kKXManipulationViewLayout("KXManipulationView", [](KPResponder&) {
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("manipulationView"));
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* target = new QWidget(view);
    target->setObjectName(QStringLiteral("playbackTargetView"));
    auto* targetLayout = new QVBoxLayout(target);
    targetLayout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(target, 1);
    auto* container = new QWidget(view);
    container->setObjectName(QStringLiteral("rackContainerView"));
    // The grading area, named as the view for assistive technologies.
    container->setAccessibleName(QStringLiteral("Color"));
    layout->addWidget(container);
    return view;
});

// Keeps the rack's view filling its container: the rack places its slots from its own size.
class KXRackFitter : public QObject
{
public:
    KXRackFitter(QWidget* container, std::weak_ptr<KIRackViewController> rack)
        : QObject(container), mContainer(container), mRack(std::move(rack))
    {
        container->installEventFilter(this);
    }

    void fit()
    {
        const auto rack = mRack.lock();
        QWidget* view = rack ? rack->view() : nullptr;
        if (!view)
            return;
        view->setGeometry(mContainer->rect());
        const int sortWidth = rack->sortTargetView() ? rack->sortTargetView()->width() : 0;
        if (QWidget* slotView = rack->slotTargetView())
            slotView->setGeometry(sortWidth, 0, std::max(0, view->width() - sortWidth), view->height());
        if (QWidget* sort = rack->sortTargetView())
            sort->setGeometry(0, 0, sortWidth, view->height());
        rack->updatePanelViews();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == mContainer && event->type() == QEvent::Resize)
            fit();
        return false;
    }

private:
    QWidget* mContainer;
    std::weak_ptr<KIRackViewController> mRack;
};
} // namespace

KXManipulationViewController& KXManipulationViewController::sharedController()
{
    Q_ASSERT(KPMainThread::isMainThread());
    static auto* instance =
        new std::shared_ptr<KXManipulationViewController>(std::make_shared<KXManipulationViewController>(SingletonTag{}));
    return **instance;
}

KXManipulationViewController::KXManipulationViewController(SingletonTag)
    : KXCenterTabController(QStringLiteral("KXManipulationView")), mRackController(std::make_shared<KIRackViewController>(1))
{
    mClipInfoObservation = KPNotificationObservation(KXGeneralClipInfoDidChangeNotification, nullptr,
                                                     [this](const KPNotification& note) { rebuildThumbnails(note); });
    KXDisplaySettingsController::sharedController().setDelegate(this);
}

KXManipulationViewController::~KXManipulationViewController()
{
    cancelOrderOut();
    mClipInfoObservation.reset();
    mSlotValuesObservation.reset();
    mVersionObservation.reset();
    mGradeObservation.reset();
    if (KXDisplaySettingsController::sharedController().delegate() == this)
        KXDisplaySettingsController::sharedController().setDelegate(nullptr);
    mHUD.reset();
}

void KXManipulationViewController::viewDidLoad()
{
    setRetainedView(view());
    setToolbarView(kxEmptyThemedPane(QStringLiteral("manipulationToolbar"), QString()));
    mRackContainer = view()->findChild<QWidget*>(QStringLiteral("rackContainerView"));
    mPlaybackTarget = view()->findChild<QWidget*>(QStringLiteral("playbackTargetView"));
    mRack = mRackController->view();
    if (mRack && mRackContainer) {
        mRack->setObjectName(QStringLiteral("gradingRack"));
        mRack->setParent(mRackContainer);
        mRack->show();
        (new KXRackFitter(mRackContainer, mRackController))->fit();
    }
    rebuildRack();
    mHUDContent = std::make_unique<KXNotGradeableHUDContentController>();
    mHUD = std::make_unique<KXNotGradeableHUDWindowController>();
    // The shared player: the HUD outlives any other.
    if (!mHUD->initWithParentView(mRackContainer, mHUDContent.get(),
                                  dynamic_cast<KXMainWindow*>(KXXandorackActionTarget::mainWindow()),
                                  &KXPlaybackViewController::sharedController()))
        mHUD.reset();
    observeSelection();
}

void KXManipulationViewController::initialize()
{
    KXCenterTabController::initialize();
    if (isInitialized())
        return;
    (void)view();
    mEditorManager = std::make_shared<KXGradeEditorManager>(mRackController);
    updateGradeProxy();
    mSlotValuesObservation = KPNotificationObservation(kKXSlotValuesHaveChangedNotification, nullptr,
                                                       [this](const KPNotification&) { slotValuesHaveChanged(); });
    slotValuesHaveChanged();
    setInitialized(true);
}

void KXManipulationViewController::rebuildRack()
{
    // The rack takes a strip of its own height below the player: one slot.
    if (mRackContainer)
        mRackContainer->setFixedHeight(int(KIRackViewController::kSlotHeight));
}

void KXManipulationViewController::setSelectionController(std::shared_ptr<KXSelectionController> selection)
{
    mSelection = std::move(selection);
    if (isViewLoaded())
        observeSelection();
}

std::shared_ptr<KXSelectionController> KXManipulationViewController::selection() const
{
    return mSelection ? mSelection : KXMainActionServices::selectionController();
}

void KXManipulationViewController::observeSelection()
{
    const std::shared_ptr<KXSelectionController> observed = selection();
    mVersionObservation.reset();
    mGradeObservation.reset();
    if (!observed)
        return;
    const auto changed = [this](const QString&, KPObject*, const KPKeyValueChange&) { currentVersionDidChange(); };
    mVersionObservation =
        kpObserve(observed.get(), QStringLiteral("currentVideoVersion"), KPKeyValueObservingOptions{}, changed);
    mGradeObservation =
        kpObserve(observed.get(), QStringLiteral("currentVideoVersion.grade"), KPKeyValueObservingOptions{}, changed);
}

void KXManipulationViewController::viewWillBecomeActive(const QVariant& sender)
{
    KXCenterTabController::viewWillBecomeActive(sender);
    mShown = true;
    // The shared player comes with the browser's view, lent while this tab is shown.
    KXMainBrowserViewController& browser = KXMainBrowserViewController::sharedController();
    if (QWidget* player = browser.view(); player && mPlaybackTarget && player->parentWidget() != mPlaybackTarget) {
        mPlaybackTarget->layout()->addWidget(player);
        player->show();
    }
    // The browser shows its panes here as in Browse: its player pane takes the player's view back.
    browser.viewWillBecomeActive(sender);
    checkGradeability();
}

void KXManipulationViewController::viewWillBecomeInactive(const QVariant& sender)
{
    KXCenterTabController::viewWillBecomeInactive(sender);
    mShown = false;
    KXMainBrowserViewController::sharedController().viewWillBecomeInactive(sender);
    cancelOrderOut();
    // The HUD leaves with the tab: over another view it would explain nothing.
    if (mHUD)
        mHUD->orderOutPlaybackViewHUD();
}

void KXManipulationViewController::cancelOrderOut()
{
    if (auto timer = std::move(mOrderOut))
        timer->invalidate();
}

void KXManipulationViewController::updateGradeProxy()
{
    if (!mEditorManager)
        return;
    KXGradeController& grades = KXGradeController::sharedController();
    grades.updateCurrentGradeProxy();
    mEditorManager->setCurrentGradeProxy(grades.currentGradeProxy());
}

void KXManipulationViewController::currentVersionDidChange()
{
    updateGradeProxy();
    if (mRack)
        mRack->setEnabled(true);
    cancelOrderOut();
    mOrderOut = KPTimer::scheduledTimerOnMainLoop(kOrderOutDelay, [this](KPTimer& timer) {
        if (mOrderOut.get() == &timer)
            mOrderOut.reset();
        if (mHUD)
            mHUD->orderOutPlaybackViewHUD();
    });
    checkGradeability();
}

void KXManipulationViewController::checkGradeability()
{
    const std::shared_ptr<KXSelectionController> observed = selection();
    const KXVideoVersionRef version = observed ? observed->currentVideoVersion() : nullptr;
    if (!mShown || (version && version->isGradeable()))
        return;
    disableControls();
}

void KXManipulationViewController::disableControls()
{
    if (mRack)
        mRack->setEnabled(false);
    cancelOrderOut();
    if (mHUD)
        mHUD->orderFrontPlaybackViewHUD();
    if (mHUDContent)
        mHUDContent->updateTitles();
}

void KXManipulationViewController::rebuildThumbnails(const KPNotification& notification)
{
    const QString keyPath = notification.userInfo.value(kKeyPath).toString();
    const bool settings = keyPath == QLatin1String("asa") || keyPath == QLatin1String("colorSpace");
    const bool geometry =
        keyPath == QLatin1String("processingInfo.anamorphic") || keyPath == QLatin1String("processingInfo.flip");
    if (!settings && !geometry)
        return;
    // The poster is a clip of the selection: its current version's or a selected version's. A
    // pointer of anything else is no clip of ours and is left alone.
    const std::shared_ptr<KXSelectionController> observed = selection();
    KXVideoClipRef clip;
    if (observed) {
        QList<KXVideoVersionRef> candidates{observed->currentVideoVersion()};
        candidates += observed->selectedVideoVersions().value_or(QList<KXVideoVersionRef>());
        for (const KXVideoVersionRef& version : candidates)
            if (const KXVideoClipRef owner = version ? version->videoClip() : nullptr; owner.get() == notification.object) {
                clip = owner;
                break;
            }
    }
    if (!clip)
        return;
    KXPlaybackViewController& player = KXPlaybackViewController::sharedController();
    if (settings) {
        player.invalidateImportExportSettingsForClip(clip);
        for (const KXVersionRef& version : clip->videoVersions())
            if (version)
                KXVersionThumbnail::fetchNewThumbnail(*version);
        // The colour space decides whether an ALEXA clip can be graded, and which grade it shows.
        currentVersionDidChange();
        return;
    }
    if (!clip->fastestOnlineVideoResource())
        return;
    player.invalidateImportExportSettingsForClip(clip);
    const QList<KXVersionRef> versions = clip->videoVersions();
    if (!versions.isEmpty() && versions.first())
        KXThumbnailController::sharedController().scheduleUpdateOfThumbnailables({versions.first()});
}

void KXManipulationViewController::slotValuesHaveChanged()
{
    KXPlaybackViewController::sharedController().setNeedsRefiltering();
    const std::shared_ptr<KXSelectionController> observed = selection();
    if (const KXVideoVersionRef version = observed ? observed->currentVideoVersion() : nullptr)
        KXVersionThumbnail::fetchNewThumbnail(*version);
}

void KXManipulationViewController::didChangeDisplaySettings()
{

    KXPlaybackViewController::sharedController().setNeedsRefiltering();
}
