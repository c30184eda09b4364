/*
 * Gives command targets what they share: the kind of window in focus, the browser and player to
 * act on, a way to start objects by class name, and a wrapper for library writes. Main window,
 * browser, player and object creation each go through a replaceable function kept in a static;
 * while it is empty, a shared controller or the class registry answers. Menu validation passes the
 * focused window's kind to the key-window rule. Starting an object first creates it, then sends
 * the start action by the responder's own route or by a registered function.
 */
#include "app/shell/KXXandorackActionTarget.h"

#include "app/browser/KXMainBrowserViewController.h"
#include "app/playback/KXPlaybackViewController.h"
#include "app/shell/KXAppLog.h"
#include "app/shell/KXLibraryWindowController.h"
#include "logging/KULogger.h"
#include "platform/core/KPFormat.h"
#include "datastore/KDTransactionGuard.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPUndoManager.h"
#include "shared/shell/KXHUDWindow.h"
#include "shared/shell/KXPlaybackView.h"

#include <QApplication>
#include <QHash>

KP_REGISTER_ABSTRACT_CLASS(KXXandorackActionTarget, KUActionTarget);

namespace {
// The static inside the function is built on first use, so setting it does not depend on the order
// in which files are initialised. The reference lets the setter and the reader share one object.
std::function<QWidget*()>& kxMainWindowProvider()
{
    static std::function<QWidget*()> provider;
    return provider;
}

std::function<KPObject*()>& kxCentreBrowserProvider()
{
    static std::function<KPObject*()> provider;
    return provider;
}

std::function<KXPlaybackViewProtocol*()>& kxPlayerProvider()
{
    static std::function<KXPlaybackViewProtocol*()> provider;
    return provider;
}

KXXandorackActionTarget::ObjectFactory& kxObjectFactory()
{
    static KXXandorackActionTarget::ObjectFactory factory;
    return factory;
}

// Keys are the class name, one space and the action: class "Wizard" with action "run:" is stored
// under "Wizard run:". Registering the same pair again replaces the earlier function.
QHash<QString, KXXandorackActionTarget::StartFunction>& kxStartFunctions()
{
    static QHash<QString, KXXandorackActionTarget::StartFunction> functions;
    return functions;
}

QWidget* kxMainWindow()
{
    if (kxMainWindowProvider())
        return kxMainWindowProvider()();
    // The window is asked for only once it is loaded, so checking the focus early does not reach
    // for it.
    KXLibraryWindowController& controller = KXLibraryWindowController::sharedController();
    return controller.isWindowLoaded() ? controller.window() : nullptr;
}
} // namespace

void KXXandorackActionTarget::setMainWindowProvider(std::function<QWidget*()> provider)
{
    kxMainWindowProvider() = std::move(provider);
}

KPObject* KXXandorackActionTarget::centreBrowser()
{
    if (kxCentreBrowserProvider())
        return kxCentreBrowserProvider()();
    return &KXMainBrowserViewController::sharedController();
}

void KXXandorackActionTarget::setCentreBrowserProvider(std::function<KPObject*()> provider)
{
    kxCentreBrowserProvider() = std::move(provider);
}

int KXXandorackActionTarget::centreBrowserTabViewIndex()
{
    // A null browser and one that lacks the protocol both fail the cast and give -1.
    auto* browser = dynamic_cast<KXMainBrowserViewProtocol*>(centreBrowser());
    return browser ? browser->tabViewIndex() : -1;
}

KXPlaybackViewProtocol* KXXandorackActionTarget::player()
{
    if (kxPlayerProvider())
        return kxPlayerProvider()();
    return &KXPlaybackViewController::sharedController();
}

void KXXandorackActionTarget::setPlayerProvider(std::function<KXPlaybackViewProtocol*()> provider)
{
    kxPlayerProvider() = std::move(provider);
}

void KXXandorackActionTarget::registerStartFunction(const QString& className, const QString& startAction, StartFunction start)
{
    kxStartFunctions().insert(className + QLatin1Char(' ') + startAction, std::move(start));
}

void KXXandorackActionTarget::setObjectFactory(ObjectFactory factory)
{
    kxObjectFactory() = std::move(factory);
}

void KXXandorackActionTarget::hideCentreBrowserPlayer()
{
    KPObject* browser = centreBrowser();
    // The usual controller is called directly. Another browser gets the action by name if it is a
    // responder, and is otherwise left alone.
    if (auto* shared = dynamic_cast<KXMainBrowserViewController*>(browser))
        shared->hidePlayer();
    else if (auto* responder = dynamic_cast<KPResponder*>(browser))
        responder->tryToPerform(QStringLiteral("hidePlayer:"), nullptr);
}

QWidget* KXXandorackActionTarget::mainWindow()
{
    return kxMainWindow();
}

bool KXXandorackActionTarget::isPlayerShown()
{
    KXPlaybackViewProtocol* shown = player();
    return shown && shown->isShown();
}

std::optional<std::shared_ptr<KPObject>> KXXandorackActionTarget::createObjectOfClass(const QString& className)
{
    // Two kinds of nothing are kept apart: an empty optional means the class could not be made and
    // is logged below, while an optional holding null is a refusal and passes through without a
    // log entry.
    std::optional<std::shared_ptr<KPObject>> made;
    if (kxObjectFactory()) {
        made = kxObjectFactory()(className);
    } else {
        const KPClassRegistry& registry = KPClassRegistry::shared();
        if (registry.classExists(className))
            made = registry.createInstance(className);
    }
    if (!made)
        KU_LOG_FUNCTION(0, "error", KXAppLogModule, kpFormat(QStringLiteral("Could not create %@"), className));
    return made;
}

std::shared_ptr<KPObject> KXXandorackActionTarget::startObjectOfClass(const QString& className, const QString& startAction,
                                                                      QObject* sender)
{
    const std::optional<std::shared_ptr<KPObject>> made = createObjectOfClass(className);
    if (!made || !*made)
        return nullptr;
    auto* responder = dynamic_cast<KPResponder*>(made->get());
    // A pair that was not registered yields an empty function. A responder skips this route even
    // when a function is registered for it, and must answer the action itself.
    const StartFunction start = kxStartFunctions().value(className + QLatin1Char(' ') + startAction);
    if (!responder && start) {
        start(**made, sender);
        return *made;
    }
    if (!responder || !responder->tryToPerform(startAction, sender)) {
        KU_LOG_FUNCTION(0, "error", KXAppLogModule, kpFormat(QStringLiteral("%@ does not answer %@"), className, startAction));
        return nullptr;
    }
    return *made;
}

bool KXXandorackActionTarget::keyWindowRuleAllows(KXKeyWindowKind kind, const QString& action)
{
    // In a HUD "stepForwardAction:" is refused while any other action but the backward step
    // passes; in the main window both steps pass. The return after the switch covers a value
    // outside the enumeration.
    switch (kind) {
    case KXKeyWindowKind::HUD:
        return action != QLatin1String("stepForwardAction:") && action != QLatin1String("stepBackwardAction:");
    case KXKeyWindowKind::MainWindow:
    case KXKeyWindowKind::PlayerWindow:
        return true;
    case KXKeyWindowKind::Other:
    case KXKeyWindowKind::None:
        return false;
    }
    return false;
}

namespace {
std::optional<KXKeyWindowKind> kxKeyWindowKindOverride;
}

void KXXandorackActionTarget::setKeyWindowKindOverride(std::optional<KXKeyWindowKind> kind)
{
    kxKeyWindowKindOverride = kind;
}

KXKeyWindowKind KXXandorackActionTarget::keyWindowKind()
{
    if (kxKeyWindowKindOverride)
        return *kxKeyWindowKindOverride;
    QWidget* focus = QApplication::focusWidget();
    if (!focus)
        return KXKeyWindowKind::None;
    // The parents are walked before the window is compared, because a HUD can lie inside the main
    // window and would otherwise be taken for it. The walk begins at the focus widget, so a
    // focused HUD counts too.
    for (QWidget* step = focus; step; step = step->parentWidget())
        if (dynamic_cast<KXHUDWindow*>(step))
            return KXKeyWindowKind::HUD;
    QWidget* window = focus->window();
    // The null test matters before the comparison: without it a missing window would equal a main
    // window that is not loaded yet.
    if (window && window == kxMainWindow())
        return KXKeyWindowKind::MainWindow;
    // The full-screen player is a top-level window of its own around the playback view.
    if (window && dynamic_cast<KXPlaybackView*>(window))
        return KXKeyWindowKind::PlayerWindow;
    // The view class has no meta-object of its own: its children are told by their C++ type.
    if (window)
        for (QWidget* child : window->findChildren<QWidget*>())
            if (dynamic_cast<KXPlaybackView*>(child))
                return KXKeyWindowKind::PlayerWindow;
    return KXKeyWindowKind::Other;
}

std::optional<bool> KXXandorackActionTarget::validateMenuItem(const KPValidatedItem& item)
{
    // The rule has an answer for each kind, so the result here is never empty.
    return keyWindowRuleAllows(keyWindowKind(), item.action);
}

void KXXandorackActionTarget::writeInTransaction(KDManagedObjectContext* context, const std::function<void()>& writes)
{
    if (!context)
        return;
    // Menu edits of the library are not undoable; registration comes back on every path.
    struct UndoOff
    {
        explicit UndoOff(std::shared_ptr<KPUndoManager> manager) : manager(std::move(manager))
        {
            if (this->manager)
                this->manager->disableUndoRegistration();
        }
        ~UndoOff()
        {
            if (manager)
                manager->enableUndoRegistration();
        }
        // Holding a share keeps the manager alive until the destructor turns registration back on
        // for the same object that was turned off.
        std::shared_ptr<KPUndoManager> manager;
    } undoOff(context->undoManager());
    // Declared after undoOff and therefore destroyed before it: the transaction is finished while
    // registration is still off, even when the writes throw.
    KDTransactionGuard transaction(context);
    writes();
    transaction.end();
}
