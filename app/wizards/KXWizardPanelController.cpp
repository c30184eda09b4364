/*
 * Hosts a wizard's view in a floating window and ties the closing of that window to the wizard's
 * cleanup. initialize() loads the layout, whose builder hands the new window back through
 * setPanel(), and only then puts the view inside, so panel() is null before that point.
 * showPanel() opens the window and returns; hidePanel() closes it or, when it is not visible,
 * calls the close handling itself. Both routes are meant to meet in windowWillClose(), which
 * cleans up and then lets panelDidClose() decide whether the wizard still counts as open.
 */
#include "app/wizards/KXWizardPanelController.h"

#include "app/wizards/KXWizardDelegate.h"
#include "app/wizards/KXWizardStepController.h"
#include "platform/ui/KPLayouts.h"

#include <QVBoxLayout>
#include <QPointer>
#include <QWidget>

namespace {
// The panel that hosts the wizard view; the controller is its window delegate.
QWidget* kxBuildWizardPanel(KPResponder& owner)
{
    auto* controller = dynamic_cast<KXWizardPanelController*>(&owner);
    if (!controller)
        return nullptr;
    auto* panel = new QWidget(nullptr, Qt::Window);
    panel->setObjectName(QStringLiteral("KXWizardPanel"));
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    // Takes the view's size before the view is inside; initialize() later fits the view to the
    // panel, so the two agree from the start.
    if (QWidget* view = controller->view())
        panel->resize(view->size());
    controller->setPanel(panel);
    return panel;
}

// Registered during static initialization, under the same name that initialize() loads.
const KPLayoutRegistration kKXWizardPanelLayout("KXWizardPanel", kxBuildWizardPanel);
} // namespace

std::shared_ptr<KXWizardPanelController> KXWizardPanelController::create()
{
    return createWizard<KXWizardPanelController>();
}

KXWizardPanelController::KXWizardPanelController() : mPanelWindowController(std::make_unique<KPWindowController>()) {}

KXWizardPanelController::~KXWizardPanelController()
{
    // The preview panel is told while this object is still whole, and the delegate is cleared
    // because the window controller is destroyed only after this body and must not call back into
    // a half-destroyed object.
    KPPreviewPanel::sharedPreviewPanel().controllerWillGoAway(this);
    mPanelWindowController->setDelegate(nullptr);
}

bool KXWizardPanelController::initialize()
{
    if (!KXWizardViewController::initialize())
        return false;
    // Loading can succeed without a window having been set, so panel() is checked too; the steps
    // below use it unchecked.
    if (!KPLayouts::load(QStringLiteral("KXWizardPanel"), *this) || !panel())
        return false;
    QWidget* content = view();
    content->setGeometry(QRect(QPoint(0, 0), panel()->size()));
    panel()->layout()->addWidget(content);
    marbelizePanel();
    modalizePanel();
    KPResponder::attachResponder(panel(), this);
    return true;
}

QWidget* KXWizardPanelController::panel() const
{
    return mPanelWindowController->isWindowLoaded() ? mPanelWindowController->window() : nullptr;
}

void KXWizardPanelController::setPanel(QWidget* panel)
{
    mPanelWindowController->setWindow(panel);
    mPanelWindowController->setDelegate(this);
}

void KXWizardPanelController::marbelizePanel()
{
    QPalette palette = panel()->palette();
    palette.setColor(QPalette::Window, QColor::fromRgbF(0.816f, 0.816f, 0.816f, 1.0f));
    panel()->setPalette(palette);
    panel()->setAutoFillBackground(true);
}

void KXWizardPanelController::modalizePanel()
{
    // Floats above ordinary windows. Hiding while the application is inactive is the window
    // manager's for tool windows; X11 and Wayland do not do it.
    panel()->setWindowFlags(panel()->windowFlags() | Qt::Tool | Qt::WindowStaysOnTopHint);
}

bool KXWizardPanelController::acceptsPreviewPanelControl(KPPreviewPanel& panel)
{
    (void)panel;
    // The cast of a null step is null as well, so without a current step control is declined.
    return dynamic_cast<KPPreviewPanelDataSource*>(currentStepController()) != nullptr;
}

void KXWizardPanelController::beginPreviewPanelControl(KPPreviewPanel& panel)
{
    KXWizardStepController* step = currentStepController();
    if (auto* dataSource = dynamic_cast<KPPreviewPanelDataSource*>(step))
        panel.setDataSource(dataSource);
    if (auto* delegate = dynamic_cast<KPPreviewPanelDelegate*>(step))
        panel.setDelegate(delegate);
}

void KXWizardPanelController::endPreviewPanelControl(KPPreviewPanel& panel)
{
    // Both are cleared whatever the current step is, since it may no longer be the one that was
    // lent.
    panel.setDelegate(nullptr);
    panel.setDataSource(nullptr);
}

void KXWizardPanelController::updateView()
{
    // The base goes first, so that the preview panel asks again about the step that is current
    // after the update.
    KXWizardViewController::updateView();
    KPPreviewPanel::sharedPreviewPanel().updateController();
}

void KXWizardPanelController::finish()
{
    KXWizardViewController::finish();
    hidePanel();
}

void KXWizardPanelController::showPanel(QObject* sender)
{
    (void)sender;
    showPanel();
}

void KXWizardPanelController::showPanel()
{
    QWidget* window = panel();
    window->raise();
    sendBecomeActive();
    window->setWindowTitle(title());
    // Application-modal without a nested event loop: showing returns at once.
    window->setWindowModality(Qt::ApplicationModal);
    setPanelOpen(true);
    window->show();
}

void KXWizardPanelController::hidePanel()
{
    sendResignActive();
    // Guarded pointer, because the delegate call or the close below could delete the window; the
    // later tests then see null.
    QPointer<QWidget> window = panel();
    std::shared_ptr<KXWizardDelegate> delegate = this->delegate();
    if (delegate && delegate->respondsToWizardOperation(KXWizardDelegateOperation::ShouldAnimateToJobsOnClose))
        delegate->wizardShouldAnimateToJobsOnClose(*this);
    if (window && window->isVisible())
        window->close();
    else
        windowWillClose(window);
    // Its modality is dropped once it is hidden: dropped while shown, Qt would keep the hidden
    // window among its modal windows, and the windows it was modal for would take no input again.
    if (window && !window->isVisible())
        window->setWindowModality(Qt::NonModal);
}

bool KXWizardPanelController::windowShouldClose(QWidget* window)
{
    (void)window;
    return true;
}

void KXWizardPanelController::windowWillClose(QWidget* window)
{
    (void)window;
    cleanupWizzard();
    sendResignActive();
    panelDidClose();
}

void KXWizardPanelController::panelDidClose()
{
    setPanelOpen(false);
}
