/*
 * Runs a preferences window in which each toolbar item stands for a pane, created by class name
 * when it is selected. A switch stores the identifier in the user defaults, replaces the pane in
 * the content view and fits the window to it. An event filter on the pane's view repeats the
 * fitting when the pane changes its frame, and is taken off while the controller itself changes
 * that frame. Closing the window drops the pane and the selection, while the stored identifier
 * brings the same pane back next time.
 */
#include "ui/kit/KIPreferencesWindowController.h"

#include "extensions/appkit/KUViewLayoutExtensions.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPUserDefaults.h"

#include <QAction>
#include <QActionGroup>
#include <QEvent>
#include <QToolBar>
#include <QWidget>
#include <algorithm>
#include <cmath>

// Moves and resizes of the pane's view are its frame changes.
class KIPreferencesWindowController::FrameObserver : public QObject
{
public:
    explicit FrameObserver(KIPreferencesWindowController& controller) : mController(controller) {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Resize || event->type() == QEvent::Move)
            mController.subviewFrameDidChange();
        // The base answer lets the event go on to the view; the filter only watches.
        return QObject::eventFilter(watched, event);
    }

private:
    KIPreferencesWindowController& mController;
};

KIPreferencesWindowController::KIPreferencesWindowController() : mFrameObserver(std::make_unique<FrameObserver>(*this))
{
    setDelegate(this);
}

KIPreferencesWindowController::~KIPreferencesWindowController()
{
    // The filter refers back to this controller, so it comes off before the members are torn down.
    stopObservingPaneFrame();
    setDelegate(nullptr);
}

void KIPreferencesWindowController::windowDidLoad()
{
    // Hidden items go first, so that the selection read next cannot be one of them.
    removeHiddenToolbarItems();
    mCurrentSelectedToolbarIdentifier = selectedToolbarItemIdentifier();
}

QAction* KIPreferencesWindowController::toolbarItem(const QString& identifier) const
{
    // Actions without an object name, such as separators, would otherwise match an empty
    // identifier.
    if (!mToolbar || identifier.isEmpty())
        return nullptr;
    const QList<QAction*> items = mToolbar->actions();
    const auto found =
        std::find_if(items.begin(), items.end(), [&](const QAction* item) { return item->objectName() == identifier; });
    return found == items.end() ? nullptr : *found;
}

QString KIPreferencesWindowController::selectedToolbarItemIdentifier() const
{
    if (!mToolbar)
        return {};
    for (const QAction* item : mToolbar->actions())
        if (item->isCheckable() && item->isChecked())
            return item->objectName();
    return {};
}

// An exclusive group keeps one item checked: clearing the selection lifts the rule for a moment.
void KIPreferencesWindowController::setSelectedToolbarItemIdentifier(const QString& identifier)
{
    if (!mToolbar)
        return;
    // Null for an empty or unknown identifier; the loop then unchecks all items and nothing is
    // checked afterwards.
    QAction* selected = toolbarItem(identifier);
    for (QAction* item : mToolbar->actions()) {
        if (item == selected || !item->isChecked())
            continue;
        QActionGroup* group = item->actionGroup();
        const auto policy = group ? group->exclusionPolicy() : QActionGroup::ExclusionPolicy::None;
        if (group)
            group->setExclusionPolicy(QActionGroup::ExclusionPolicy::None);
        item->setChecked(false);
        if (group)
            group->setExclusionPolicy(policy);
    }
    if (selected) {
        // An item has to be checkable before a check can take effect.
        selected->setCheckable(true);
        selected->setChecked(true);
    }
}

void KIPreferencesWindowController::removeHiddenToolbarItems()
{
    if (!mToolbar)
        return;
    for (const QString& identifier : hiddenIdentifier())
        if (QAction* item = toolbarItem(identifier))
            mToolbar->removeAction(item);
}

void KIPreferencesWindowController::showWindow()
{
    KPWindowController::showWindow();
    // showWindow() and switchToViewWithIdentifier() call each other. Switching to "reports" in a
    // hidden window stores it, builds the pane and calls showWindow(); that reads "reports" back,
    // finds it already current and ends the round.
    selectToolbarItem();
}

void KIPreferencesWindowController::selectToolbarItem()
{
    const QString remembered = KPUserDefaults::standardUserDefaults().stringForKey(KIPreferencesSelectedViewIdentifierKey);
    if (!remembered.isEmpty() && !hiddenIdentifier().contains(remembered))
        switchToViewWithIdentifier(remembered);
    else
        switchToViewWithIdentifier(defaultIdentifier());
}

void KIPreferencesWindowController::switchToViewWithIdentifier(const QString& identifier)
{
    if (identifier == mCurrentSelectedToolbarIdentifier || hiddenIdentifier().contains(identifier))
        return;
    // If this call loads the window, windowDidLoad() writes mCurrentSelectedToolbarIdentifier, so
    // it has to come before the new value is assigned.
    QWidget* shown = window();
    mCurrentSelectedToolbarIdentifier = identifier;
    KPUserDefaults::standardUserDefaults().setString(identifier, KIPreferencesSelectedViewIdentifierKey);
    setSelectedToolbarItemIdentifier(identifier);
    const bool visible = shown && shown->isVisible();
    switchToSubviewWithControllerClass(controllerIdentifiers().value(identifier), visible);
    if (!visible)
        showWindow();
}

void KIPreferencesWindowController::switchToSubviewWithControllerClass(const QString& className, bool animate)
{
    // An identifier without an entry in controllerIdentifiers() arrives here as an empty name.
    // Like a class that cannot be created, it leaves the present pane in place.
    if (className.isEmpty() || !mContentView)
        return;
    auto pane = std::dynamic_pointer_cast<KPViewController>(
        KPClassRegistry::shared().createInstanceOfSubclass(className, KPViewController::staticClassName()));
    if (!pane)
        return;
    stopObservingPaneFrame();
    kuRemoveAllSubviews(mContentView);
    // The old controller may lose its last reference here, so its view has been taken out of the
    // content view beforehand.
    mCurrentViewController = pane;
    if (QWidget* view = pane->view()) {
        view->setParent(mContentView);
        // Changing the parent hides a widget, so it has to be shown again.
        view->show();
    }
    adjustWindowFrameToContentViewAndAnimate(animate);
    observePaneFrame();
}

void KIPreferencesWindowController::observePaneFrame()
{
    QWidget* view = mCurrentViewController ? mCurrentViewController->view() : nullptr;
    if (!view)
        return;
    mObservedView = view;
    view->installEventFilter(mFrameObserver.get());
}

void KIPreferencesWindowController::stopObservingPaneFrame()
{
    if (mObservedView)
        mObservedView->removeEventFilter(mFrameObserver.get());
    mObservedView = nullptr;
}

void KIPreferencesWindowController::subviewFrameDidChange()
{
    // The adjustment moves and sizes the pane itself: it must not call itself back.
    stopObservingPaneFrame();
    adjustWindowFrameToContentViewAndAnimate(false);
    observePaneFrame();
}

void KIPreferencesWindowController::adjustWindowFrameToContentViewAndAnimate(bool animate)
{
    QWidget* shown = window();
    QWidget* pane = mCurrentViewController ? mCurrentViewController->view() : nullptr;
    if (!shown || !mContentView || !pane)
        return;
    kuTrimToSubviews(mContentView);
    const QRect windowFrame = shown->geometry();
    // The height above the content view, such as the toolbar's. With 36 there, a pane of 420 × 120
    // and a minimum width of 499.2, the new frame is 500 × 156.
    const int chrome = mContentView->mapTo(shown, QPoint(0, 0)).y();
    const QRect paneFrame = pane->geometry();
    const QRect contentFrame = mContentView->geometry();
    const int width = std::max(paneFrame.width(), int(std::ceil(minimumWindowWidth())));
    // The window's top-left corner stays: in widget coordinates that keeps its top edge.
    const QRect frame(windowFrame.topLeft(), QSize(width, paneFrame.height() + chrome));
    // A glide still under way would go on pulling the window towards the previous pane's frame.
    if (mWindowAnimation) {
        mWindowAnimation->stop();
        mWindowAnimation.reset();
    }
    if (animate && frame != windowFrame) {
        KPViewAnimation::Entry entry;
        entry.target = shown;
        entry.endFrame = frame;
        mWindowAnimation = KPViewAnimation::viewAnimation({entry});
        mWindowAnimation->start();
    } else {
        shown->setGeometry(frame);
    }
    // The content view takes its new width at once, even while the window is still gliding, and
    // the pane is then fitted to it.
    mContentView->setGeometry(QRect(contentFrame.topLeft(), QSize(width, contentFrame.height())));
    kuSizeToSuperview(pane);
}

KPViewAnimation::Ref KIPreferencesWindowController::windowFrameAnimation() const
{
    // A finished animation stays in the member until the next adjustment, so it has to be filtered
    // out here.
    return mWindowAnimation && mWindowAnimation->isRunning() ? mWindowAnimation : nullptr;
}

void KIPreferencesWindowController::windowWillClose(QWidget*)
{
    stopObservingPaneFrame();
    setSelectedToolbarItemIdentifier(QString());
    if (mContentView)
        kuRemoveAllSubviews(mContentView);
    mCurrentViewController.reset();
    // With the identifier left in place, the next showWindow() would take the pane for current and
    // return early, leaving the content empty.
    mCurrentSelectedToolbarIdentifier.clear();
}
