/*
 * Presents the project chooser in a transient popover and takes it down again. Showing creates
 * whichever of content and popover is lacking, and closing merely asks the popover to close. The
 * teardown happens in popoverDidClose(), which drops the popover, keeps the content for the next
 * show and then tells the delegate.
 */
#include "shared/shell/KXProjectChooserPopoverController.h"

#include "platform/core/KPException.h"
#include "platform/core/KPFormat.h"

#include <QWidget>

KP_REGISTER_CLASS(KXProjectChooserPopoverController, KPObject);

namespace {
[[noreturn]] void kxRaiseMustOverride(const char* selector)
{
    KPException::raise(KPInternalInconsistencyException,
                       kpFormat(QStringLiteral("You must override %@ in a subclass"), selector));
}
} // namespace

KXProjectChooserPopoverController::KXProjectChooserPopoverController() = default;

KXProjectChooserPopoverController::~KXProjectChooserPopoverController()
{
    // The popover and the content hold plain pointers back here. The content member is destroyed
    // before the popover, so the popover has to let go of it first.
    if (mPopover) {
        mPopover->setDelegate(nullptr);
        mPopover->setContentViewController(nullptr);
    }
    if (mContent)
        mContent->setDelegate(nullptr);
}

QString KXProjectChooserPopoverController::contentViewControllerClass() const
{
    return KXProjectChooserContentViewController::staticClassName();
}

void KXProjectChooserPopoverController::createContentController(const KPObjectRef& project)
{
    // Creating by name lets a subclass choose its own content class. If nothing is created,
    // mContent stays empty and the next show tries again.
    mContent = KPClassRegistry::shared().create<KXProjectChooserContentViewController>(contentViewControllerClass());
    if (!mContent)
        return;
    if (project)
        mContent->setCurrentProject(project);
    mContent->setDelegate(this);
}

void KXProjectChooserPopoverController::createPopover()
{
    mPopover = std::make_unique<KPPopover>();
    mPopover->setAppearance(KPPopover::Appearance::HUD);
    mPopover->setBehavior(KPPopover::Behavior::Transient);
    mPopover->setDelegate(this);
}

void KXProjectChooserPopoverController::showProjectChooser(QWidget* sender, const KPObjectRef& project)
{
    if (!mContent)
        createContentController(project);
    // A popover that has not yet closed is used again instead of being replaced.
    if (!mPopover)
        createPopover();
    mPopover->setContentViewController(mContent.get());
    mPopover->showRelativeToRect(sender ? sender->rect() : QRect(), sender, KPPopover::Edge::Bottom);
}

void KXProjectChooserPopoverController::closeProjectChooser()
{
    if (mPopover)
        mPopover->performClose();
}

void KXProjectChooserPopoverController::updateCurrentProject(const KPObjectRef& project)
{
    if (mContent)
        mContent->setCurrentProject(project);
}

void KXProjectChooserPopoverController::popoverDidClose(KPPopover& popover)
{
    popover.setDelegate(nullptr);
    // Dropped once the close has been delivered, never inside the popover's own call.
    if (mPopover.get() == &popover) {
        // The content outlives the popover's deferred deletion only as long as this controller:
        // it leaves the popover now, so that the popover never reaches it once deleted.
        if (mContent && mContent->isViewLoaded() && mContent->view()->parentWidget() == popover.window())
            mContent->view()->setParent(nullptr);
        popover.setContentViewController(nullptr);
        // Releasing ownership first prevents a second deletion and leaves mPopover empty, so the
        // next show makes a new one.
        mPopover.release()->deleteLater();
    }
    // The delegate is told last, when the old popover is already detached, so it may show the
    // chooser again from this call.
    if (mDelegate)
        mDelegate->projectChooserPopoverDidClose(*this);
}

void KXProjectChooserPopoverController::projectChooserDidSelectProjectInfo(KXProjectChooserContentViewController&,
                                                                           const KPObjectRef&)
{
    // Reaching this means the subclass has not overridden the choice; the raise does not return.
    kxRaiseMustOverride("projectChooser:didSelectProjectInfo:");
}

void KXProjectChooserPopoverController::deleteProject(const KPObjectRef&)
{
    kxRaiseMustOverride("deleteProject:");
}
