/*
 * Builds a bare window and a split view as named layouts, and manages the lifetime of the
 * controllers that own them. Loading a layout calls its builder with the controller as owner; the
 * builder hands the widgets over through the setters, and initialize() follows only when a top
 * widget came back. Window and view may arrive in either order, since placing waits until both
 * exist.
 */
#include "app/shell/KXNIBController.h"

#include "app/shell/KXAppLog.h"
#include "logging/KULogger.h"
#include "platform/core/KPFormat.h"
#include "platform/ui/KPLayouts.h"
#include "platform/ui/KPSplitView.h"

#include <QVBoxLayout>
#include <QWidget>

namespace {
const KPLayoutRegistration kKXWindowLayout("KXWindow", [](KPResponder& owner) -> QWidget* {
    auto* controller = dynamic_cast<KXWindowController*>(&owner);
    if (!controller)
        return nullptr;
    auto* window = new QWidget(nullptr, Qt::Window);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    controller->setWindow(window);
    return window;
});

const KPLayoutRegistration kKXMasterDetailLayout("KXMasterDetailView", [](KPResponder& owner) -> QWidget* {
    auto* controller = dynamic_cast<KXMasterDetailViewController*>(&owner);
    if (!controller)
        return nullptr;
    auto* split = new KPSplitView(Qt::Horizontal);
    auto* master = new QWidget;
    auto* detail = new QWidget;
    split->addWidget(master);
    split->addWidget(detail);
    controller->setSplitView(split);
    controller->setMasterView(master);
    controller->setDetailView(detail);
    controller->setView(split);
    return split;
});

} // namespace

bool KXNIBController::init()
{
    const QString name = nibName();
    QWidget* top = name.isEmpty() ? nullptr : KPLayouts::load(name, *this);
    if (!top) {
        KU_LOG_ERROR(KXAppLogModule, kpFormat("Could not load nib file %@!", name));
        return false;
    }
    initialize();
    return true;
}

KXWindowController::~KXWindowController()
{
    // deleteLater() leaves the window standing for now, so a view controller destroyed on the next
    // line finds its view still parented and leaves it to the window.
    setWindow(nullptr);
    mViewController.reset();
}

void KXWindowController::setWindow(QWidget* window)
{
    if (mWindow == window)
        return;
    // A window with a parent is left to that parent.
    if (mWindow && !mWindow->parent())
        mWindow->deleteLater();
    mWindow = window;
}

void KXWindowController::setViewController(std::shared_ptr<KXViewController> controller)
{
    if (controller == mViewController)
        return;
    if (mViewController && mViewController->view()) {
        QWidget* old = mViewController->view();
        if (old->parentWidget() && old->parentWidget()->layout())
            old->parentWidget()->layout()->removeWidget(old);
        old->hide();
        // Without a parent the old view is its controller's to delete again, which happens below
        // if this was the last reference.
        old->setParent(nullptr);
    }
    mViewController = std::move(controller);
    placeView();
}

void KXWindowController::showWindow()
{
    placeView();
    if (!mWindow)
        return;
    mWindow->setAttribute(Qt::WA_ShowWithoutActivating);
    mWindow->show();
    mWindow->raise();
}

void KXWindowController::hideWindow()
{
    if (mWindow)
        mWindow->hide();
}

void KXWindowController::placeView()
{
    QWidget* view = mViewController ? mViewController->view() : nullptr;
    if (!view || !mWindow || !mWindow->layout())
        return;
    // Removing first keeps a repeated call from adding a second layout item for the same view.
    mWindow->layout()->removeWidget(view);
    mWindow->layout()->addWidget(view);
    view->show();
}

KXViewController::~KXViewController()
{
    // A parented view is deleted by its parent; deleting it here too would pull it out of a window
    // still in use.
    if (mView && !mView->parent())
        delete mView.data();
}

KPSplitView* KXMasterDetailViewController::splitView() const
{
    // The cast holds because setSplitView() is the field's only writer.
    return static_cast<KPSplitView*>(mSplitView.data());
}

void KXMasterDetailViewController::setSplitView(KPSplitView* splitView)
{
    mSplitView = splitView;
}
