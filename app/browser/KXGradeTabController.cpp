/*
 * Shows the grade bin browser inside a tab page and swaps its view by observing its own keys.
 * Setting activeBinTab makes observeValueForKeyPath choose the active controller; setting that
 * controller makes it call showActiveBinView, which refills binView. The constructor registers the
 * observer and awakeFromNib starts the chain, so binView has to be set by then for the browser to
 * appear.
 */
#include "app/browser/KXGradeTabController.h"

#include "app/playback/KXGradeBinViewController.h"
#include "extensions/foundation/KUObservingSimple.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/ui/KPLayouts.h"
#include "shared/shell/KXXandorackColorProvider.h"
#include "ui/kit/KIColorizedViews.h"
#include "ui/kit/KIColorizer.h"

#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

const QString kxActiveBinTabKey = QStringLiteral("activeBinTab");
const QString kxActiveBinViewControllerKey = QStringLiteral("activeBinViewController");

// The tab view with the one bin page, its bar hidden while it has no other page.
const KPLayoutRegistration kKXGradeTabViewLayout("KXGradeTabView", [](KPResponder& owner) -> QWidget* {
    // The outlets set below exist on this controller class alone, so any other owner gets no view.
    auto* controller = dynamic_cast<KXGradeTabController*>(&owner);
    if (!controller)
        return nullptr;
    auto* view = new KIColorizedView;
    view->setObjectName(QStringLiteral("KXGradeTabView"));
    view->setBackgroundColor(KIColorizer::colorForIdentifier(KXColorKeyContentGeneralBackground).value<QColor>());
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* tabs = new QTabWidget(view);
    tabs->setObjectName(QStringLiteral("mainTabView"));
    tabs->setDocumentMode(true);
    tabs->tabBar()->hide();
    auto* bin = new QWidget;
    bin->setObjectName(QStringLiteral("binView"));
    // The tab widget takes over the page as its child, so binView is destroyed together with the
    // layout's view.
    tabs->addTab(bin, QStringLiteral("Bins"));
    layout->addWidget(tabs);
    controller->setMainTabView(tabs);
    controller->setBinView(bin);
    return view;
});

} // namespace

KXGradeTabController::KXGradeTabController()
    : KXTabController(QStringLiteral("KXGradeTabView")), mGradeBins(std::make_shared<KXGradeBinViewController>())
{
    KUSimpleObserving::addObserver(this, this, {kxActiveBinViewControllerKey, kxActiveBinTabKey});
}

KXGradeTabController::~KXGradeTabController()
{
    KUSimpleObserving::removeObserver(this, this, {kxActiveBinViewControllerKey, kxActiveBinTabKey});
    // The bin view goes back to its controller before the tab's view (and binView) go.
    mActiveBinViewController = nullptr;
    // The field was cleared without a change notification and the observer is already gone, so the
    // page has to be emptied by a direct call.
    showActiveBinView();
}

QTabWidget* KXGradeTabController::mainTabView() const
{
    return qobject_cast<QTabWidget*>(mMainTabView.data());
}

void KXGradeTabController::setMainTabView(QTabWidget* view)
{
    mMainTabView = view;
}

void KXGradeTabController::awakeFromNib()
{
    // The field starts at 0, so the browser is not chosen until this call.
    setActiveBinTab(1);
}

void KXGradeTabController::setActiveBinTab(qint64 tab)
{
    changeValueForKey(kxActiveBinTabKey, [&] { mActiveBinTab = tab; });
}

void KXGradeTabController::setActiveBinViewController(const std::shared_ptr<KPViewController>& controller)
{
    changeValueForKey(kxActiveBinViewControllerKey, [&] { mActiveBinViewController = controller; });
}

void KXGradeTabController::observeValueForKeyPath(const QString& keyPath, KPObject* object, const KPKeyValueChange& change)
{
    if (object != this) {
        KXTabController::observeValueForKeyPath(keyPath, object, change);
        return;
    }
    // Tab 1 selects the browser; another value, such as 0 or 2, selects null and leaves the page
    // empty. The setter announces its own key, which brings control back here for the second
    // branch.
    if (keyPath == kxActiveBinTabKey)
        setActiveBinViewController(mActiveBinTab == 1 ? std::shared_ptr<KPViewController>(mGradeBins) : nullptr);
    else if (keyPath == kxActiveBinViewControllerKey)
        showActiveBinView();
}

void KXGradeTabController::showActiveBinView()
{
    // Null until the layout has set the outlet, and again once the widget is destroyed, since a
    // QPointer clears itself.
    if (!mBinView)
        return;
    // The views leave binView without being freed: their controllers keep them.
    for (QWidget* child : mBinView->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        child->hide();
        child->setParent(nullptr);
    }
    // A widget accepts one layout at a time, so the old one must go before a new QVBoxLayout can
    // be installed. Deleting a layout leaves its widgets alone, and on the first pass the pointer
    // is null, which delete permits.
    delete mBinView->layout();
    QWidget* shown = mActiveBinViewController ? mActiveBinViewController->view() : nullptr;
    if (!shown)
        return;
    auto* layout = new QVBoxLayout(mBinView);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(shown);
    shown->show();
}

QVariant KXGradeTabController::valueForKey(const QString& key) const
{
    if (key == kxActiveBinTabKey)
        return mActiveBinTab;
    if (key == kxActiveBinViewControllerKey)
        return kpObjectValue(mActiveBinViewController);
    return KXTabController::valueForKey(key);
}

void KXGradeTabController::setValueForKey(const QVariant& value, const QString& key)
{
    if (key == kxActiveBinTabKey) {
        // A value that does not convert to a number becomes 0, which shows no bin view.
        setActiveBinTab(value.toLongLong());
        return;
    }
    KXTabController::setValueForKey(value, key);
}
