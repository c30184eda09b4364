#include "platform/ui/KPApplication.h"

#include "platform/core/KPUndoManager.h"
#include "platform/ui/KPWindowController.h"

#include <QApplication>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QWidget>

namespace {
const char* const kWindowUndoManager = "kpUndoManager";
const QString kUndo = QStringLiteral("undo:");
const QString kRedo = QStringLiteral("redo:");

// Stands for the key window's undo manager at the end of the chain.
class KPUndoResponder : public KPResponder
{
public:
    KPUndoManager* manager = nullptr;
    bool respondsToAction(const QString& action) const override
    {
        return manager && (action == kUndo ? manager->canUndo() : action == kRedo && manager->canRedo());
    }
    std::optional<bool> validateMenuItem(const KPValidatedItem& item) override
    {
        return respondsToAction(item.action);
    }
};

KPUndoResponder& undoResponderInstance()
{
    static KPUndoResponder responder;
    return responder;
}
} // namespace

KPApplication::KPApplication() = default;

KPApplication& KPApplication::shared()
{
    static KPApplication application;
    return application;
}

QWidget* KPApplication::keyWindow() const
{
    if (!qApp)
        return nullptr;
    if (QWidget* active = QApplication::activeWindow())
        return active;
    // Offscreen and under test no window may be active: the focus widget's window stands in.
    if (QWidget* focus = QApplication::focusWidget())
        return focus->window();
    return nullptr;
}

// The responders behind the application, indexed by the actions they know. Built again when
// a responder's actions, a next responder or a responder's life changed; main thread only.
struct KPApplicationTail
{
    quint64 generation = 0;
    QList<KPResponder*> responders;
    QHash<QString, QList<KPResponder*>> byAction;
};

namespace {
const KPApplicationTail& applicationTail(KPApplication& application)
{
    static KPApplicationTail tail;
    if (tail.generation == KPResponder::actionsGeneration())
        return tail;
    tail = KPApplicationTail();
    tail.generation = KPResponder::actionsGeneration();
    QSet<KPResponder*> seen{&application};
    for (KPResponder* responder = application.nextResponder(); responder && !seen.contains(responder);
         responder = responder->nextResponder()) {
        seen.insert(responder);
        tail.responders.append(responder);
        for (const QString& action : responder->knownActions())
            tail.byAction[action].append(responder);
    }
    return tail;
}
} // namespace

bool KPApplication::tryToPerform(const QString& action, QObject* sender)
{
    KPResponder* target = targetAmong({}, action);
    return target && target->KPResponder::tryToPerform(action, sender);
}

QList<KPResponder*> KPApplication::keyWindowResponders() const
{
    QList<KPResponder*> chain;
    auto append = [&](KPResponder* responder) {
        // A responder met twice (a widget that is its own window) stands once, at its first place.
        if (responder && !chain.contains(responder))
            chain.append(responder);
    };
    QWidget* window = keyWindow();
    if (!window)
        return chain;
    QWidget* focus = QApplication::focusWidget();
    if (!focus || focus->window() != window)
        focus = window->focusWidget();
    for (QWidget* widget = focus; widget; widget = widget->parentWidget()) {
        append(KPResponder::responderForWidget(widget));
        if (widget == window)
            break;
    }
    append(KPResponder::responderForWidget(window));
    append(KPWindowController::controllerForWindow(window));
    return chain;
}

QList<KPResponder*> KPApplication::responderChain() const
{
    auto& application = const_cast<KPApplication&>(*this);
    QList<KPResponder*> chain = keyWindowResponders();
    if (!chain.contains(&application))
        chain.append(&application);
    for (KPResponder* responder : applicationTail(application).responders) {
        if (!chain.contains(responder))
            chain.append(responder);
    }
    return chain;
}

KPResponder* KPApplication::undoResponder(const QString& action)
{
    if (action != kUndo && action != kRedo)
        return nullptr;
    KPUndoResponder& responder = undoResponderInstance();
    responder.manager = undoManagerForWindow(keyWindow());
    return responder.respondsToAction(action) ? &responder : nullptr;
}

KPResponder* KPApplication::targetAmong(const QList<KPResponder*>& front, const QString& action)
{
    for (KPResponder* responder : front) {
        if (responder->respondsToAction(action))
            return responder;
    }
    if (respondsToAction(action))
        return this;
    const KPApplicationTail& tail = applicationTail(*this);
    const auto candidates = tail.byAction.constFind(action);
    if (candidates != tail.byAction.constEnd()) {
        for (KPResponder* responder : *candidates) {
            if (responder->respondsToAction(action))
                return responder;
        }
    }
    return undoResponder(action);
}

KPResponder* KPApplication::targetForAction(const QString& action, KPResponder* target, QObject*)
{
    return targetForActionAmong(target ? QList<KPResponder*>() : keyWindowResponders(), action, target);
}

bool KPApplication::sendAction(const QString& action, KPResponder* target, QObject* sender)
{
    KPResponder* receiver = targetForAction(action, target, sender);
    if (!receiver)
        return false;
    if (auto* undo = dynamic_cast<KPUndoResponder*>(receiver)) {
        if (action == kUndo)
            undo->manager->undo();
        else
            undo->manager->redo();
        return true;
    }
    return receiver->tryToPerform(action, sender);
}

KPResponder* KPApplication::targetForActionAmong(const QList<KPResponder*>& keyWindowResponders,
                                                const QString& action, KPResponder* target)
{
    if (action.isEmpty())
        return nullptr;
    if (target)
        return target->respondsToAction(action) ? target : nullptr;
    return targetAmong(keyWindowResponders, action);
}

bool KPApplication::validateItem(const KPValidatedItem& item, KPResponder* target)
{
    KPResponder* receiver = targetForAction(item.action, target);
    return receiver && receiver->validateMenuItem(item).value_or(true);
}

void KPApplication::setUndoManagerForWindow(QWidget* window, KPUndoManager* manager)
{
    if (window)
        window->setProperty(kWindowUndoManager, QVariant::fromValue(static_cast<void*>(manager)));
}

KPUndoManager* KPApplication::undoManagerForWindow(const QWidget* window)
{
    if (!window)
        return nullptr;
    if (KPWindowController* controller = KPWindowController::controllerForWindow(window)) {
        if (KPUndoManager* manager = controller->undoManager())
            return manager;
    }
    return static_cast<KPUndoManager*>(window->property(kWindowUndoManager).value<void*>());
}
