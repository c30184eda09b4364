#include "platform/ui/KPApplication.h"

#include "platform/core/KPUndoManager.h"
#include "platform/ui/KPWindowController.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QHash>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTextEdit>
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
    // Answers only while the manager has something to undo or redo. With an empty history the
    // search ends without a receiver, and validateItem() then gives false.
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

// Stands at the place of a focused text field, text view or item view that is no responder of
// its own: the Edit menu's standard actions go to the widget's own editing.
class KPStandardEditingResponder : public KPResponder
{
public:
    // Turns null when the widget is destroyed, which the methods using it test first, because this
    // shared responder can outlast the widget.
    QPointer<QWidget> widget;

    static bool isEditingWidget(const QWidget* widget)
    {
        return qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QTextEdit*>(widget) ||
               qobject_cast<const QPlainTextEdit*>(widget) || qobject_cast<const QAbstractItemView*>(widget);
    }
    QStringList knownActions() const override
    {
        return {QStringLiteral("undo:"),  QStringLiteral("redo:"),   QStringLiteral("cut:"),      QStringLiteral("copy:"),
                QStringLiteral("paste:"), QStringLiteral("delete:"), QStringLiteral("selectAll:")};
    }
    bool respondsToAction(const QString& action) const override
    {
        if (!widget)
            return false;
        // An item view claims selectAll: alone, so that copy: or delete: passes on to the
        // responders after it.
        if (qobject_cast<const QAbstractItemView*>(widget.data()))
            return action == QLatin1String("selectAll:");
        if (action == kUndo || action == kRedo) {
            // Only its own history; else the window's undo manager.
            const bool undo = action == kUndo;
            if (auto* line = qobject_cast<const QLineEdit*>(widget.data()))
                return undo ? line->isUndoAvailable() : line->isRedoAvailable();
            if (auto* text = qobject_cast<const QTextEdit*>(widget.data()))
                return undo ? text->document()->isUndoAvailable() : text->document()->isRedoAvailable();
            if (auto* plain = qobject_cast<const QPlainTextEdit*>(widget.data()))
                return undo ? plain->document()->isUndoAvailable() : plain->document()->isRedoAvailable();
            return false;
        }
        // The remaining actions are claimed even when they can do nothing at the moment. An empty
        // selection therefore disables Copy through validateMenuItem() and does not send copy: on
        // to a responder further along.
        return knownActions().contains(action);
    }
    std::optional<bool> validateMenuItem(const KPValidatedItem& item) override
    {
        if (!widget)
            return false;
        const QString& action = item.action;
        // For undo: and redo: the history was already tested by respondsToAction() when this
        // responder was found.
        if (action == QLatin1String("selectAll:") || action == kUndo || action == kRedo)
            return true;
        bool readOnly = false;
        bool selected = false;
        if (auto* line = qobject_cast<const QLineEdit*>(widget.data())) {
            readOnly = line->isReadOnly();
            // With an echo mode other than Normal the selection counts as none, which turns off
            // copy:, cut: and delete: in a password field.
            selected = line->hasSelectedText() && line->echoMode() == QLineEdit::Normal;
        } else if (auto* text = qobject_cast<const QTextEdit*>(widget.data())) {
            readOnly = text->isReadOnly();
            selected = text->textCursor().hasSelection();
        } else if (auto* plain = qobject_cast<const QPlainTextEdit*>(widget.data())) {
            readOnly = plain->isReadOnly();
            selected = plain->textCursor().hasSelection();
        }
        if (action == QLatin1String("copy:"))
            return selected;
        if (action == QLatin1String("cut:") || action == QLatin1String("delete:"))
            return selected && !readOnly;
        if (action == QLatin1String("paste:")) {
            // Only text counts as something to paste, in the rich text view too.
            const QMimeData* data = QApplication::clipboard() ? QApplication::clipboard()->mimeData() : nullptr;
            return !readOnly && data && data->hasText();
        }
        return false;
    }
    void perform(const QString& action)
    {
        if (!widget)
            return;
        // The action is not looked at here, because respondsToAction() accepts nothing but
        // selectAll: for an item view.
        if (auto* view = qobject_cast<QAbstractItemView*>(widget.data())) {
            view->selectAll();
            return;
        }
        // Generic over the widget type: the three classes share these method names but no base
        // class that declares them. They have no common name for deleting, so each branch below
        // handles delete: itself.
        auto run = [&](auto* edit) {
            if (action == kUndo)
                edit->undo();
            else if (action == kRedo)
                edit->redo();
            else if (action == QLatin1String("cut:"))
                edit->cut();
            else if (action == QLatin1String("copy:"))
                edit->copy();
            else if (action == QLatin1String("paste:"))
                edit->paste();
            else if (action == QLatin1String("selectAll:"))
                edit->selectAll();
        };
        if (auto* line = qobject_cast<QLineEdit*>(widget.data())) {
            if (action == QLatin1String("delete:"))
                line->del();
            else
                run(line);
        } else if (auto* text = qobject_cast<QTextEdit*>(widget.data())) {
            // textCursor() returns a copy of the cursor, but removing text through it still edits
            // the document.
            if (action == QLatin1String("delete:"))
                text->textCursor().removeSelectedText();
            else
                run(text);
        } else if (auto* plain = qobject_cast<QPlainTextEdit*>(widget.data())) {
            if (action == QLatin1String("delete:"))
                plain->textCursor().removeSelectedText();
            else
                run(plain);
        }
    }
};

KPStandardEditingResponder& standardEditingInstance()
{
    static KPStandardEditingResponder responder;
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
    // The value of KPResponder::actionsGeneration() this index was built for; any difference from
    // the current value makes applicationTail() build it again.
    quint64 generation = 0;
    QList<KPResponder*> responders;
    // For each action, the responders that list it in knownActions(), in the order of the chain.
    QHash<QString, QList<KPResponder*>> byAction;
};

namespace {
const KPApplicationTail& applicationTail(KPApplication& application)
{
    static KPApplicationTail tail;
    if (tail.generation == KPResponder::actionsGeneration())
        return tail;
    tail = KPApplicationTail();
    // Recorded before the walk, so that a generation which moves on during it causes another build
    // at the next call.
    tail.generation = KPResponder::actionsGeneration();
    // The application counts as seen from the start, which ends the walk when the responders chain
    // back to it as well as when they loop among themselves.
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
    // The qualified call runs the base class's implementation and does not enter this method again
    // when the target is the application itself.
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
    // The focus may lie in another window than the key one, or nowhere; then the widget the key
    // window itself remembers as focused is used.
    QWidget* focus = QApplication::focusWidget();
    if (!focus || focus->window() != window)
        focus = window->focusWidget();
    KPStandardEditingResponder& editing = standardEditingInstance();
    editing.widget = nullptr;
    if (focus && !KPResponder::responderForWidget(focus) && KPStandardEditingResponder::isEditingWidget(focus)) {
        editing.widget = focus;
        append(&editing);
    }
    // Ends at the key window, because the parent of a dialog is the window that owns it, whose
    // responders do not belong to this chain.
    for (QWidget* widget = focus; widget; widget = widget->parentWidget()) {
        append(KPResponder::responderForWidget(widget));
        if (widget == window)
            break;
    }
    // Matters when nothing has the focus and the loop above did not run; otherwise the window's
    // responder is already in the chain and append drops it.
    append(KPResponder::responderForWidget(window));
    // The controller, then the responders it chains behind itself (up to the application's own
    // part of the chain).
    KPApplication& application = const_cast<KPApplication&>(*this);
    // Testing the chain also ends a loop among the next responders.
    for (KPResponder* responder = KPWindowController::controllerForWindow(window);
         responder && responder != &application && !chain.contains(responder); responder = responder->nextResponder())
        append(responder);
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
    // A responder behind the application is found only under the actions its knownActions() lists;
    // answering respondsToAction() is not enough.
    const auto candidates = tail.byAction.constFind(action);
    if (candidates != tail.byAction.constEnd()) {
        for (KPResponder* responder : *candidates) {
            // The index tells who knows the action, not who can take it now, so each candidate is
            // still asked and may decline in favour of the next.
            if (responder->respondsToAction(action))
                return responder;
        }
    }
    return undoResponder(action);
}

KPResponder* KPApplication::targetForAction(const QString& action, KPResponder* target, QObject*)
{
    // With a given target the key window is not walked, since targetForActionAmong() would not
    // look at the list.
    return targetForActionAmong(target ? QList<KPResponder*>() : keyWindowResponders(), action, target);
}

bool KPApplication::sendAction(const QString& action, KPResponder* target, QObject* sender)
{
    KPResponder* receiver = targetForAction(action, target, sender);
    if (!receiver)
        return false;
    if (auto* editing = dynamic_cast<KPStandardEditingResponder*>(receiver)) {
        editing->perform(action);
        return true;
    }
    if (auto* undo = dynamic_cast<KPUndoResponder*>(receiver)) {
        // The manager is not null here: respondsToAction() tested it during the lookup, and it
        // accepts only undo: and redo:, so anything else than undo: is redo:.
        if (action == kUndo)
            undo->manager->undo();
        else
            undo->manager->redo();
        return true;
    }
    return receiver->tryToPerform(action, sender);
}

// The list holds plain pointers and is used as given, so it should serve one round of lookups,
// such as one menu, and not be kept across a change of focus or the end of a responder.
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

// Kept as an untyped pointer in a dynamic property of the window. The cast to void* has to start
// from KPUndoManager*, the type undoManagerForWindow() casts back to. Whoever sets a manager must
// set nullptr before destroying it, as the window does not notice its end.
void KPApplication::setUndoManagerForWindow(QWidget* window, KPUndoManager* manager)
{
    if (window)
        window->setProperty(kWindowUndoManager, QVariant::fromValue(static_cast<void*>(manager)));
}

KPUndoManager* KPApplication::undoManagerForWindow(const QWidget* window)
{
    if (!window)
        return nullptr;
    // A controller that gives no manager does not end the search; the property set on the window
    // is read next.
    if (KPWindowController* controller = KPWindowController::controllerForWindow(window)) {
        if (KPUndoManager* manager = controller->undoManager())
            return manager;
    }
    // A window without the property yields an invalid variant, which reads as a null pointer.
    return static_cast<KPUndoManager*>(window->property(kWindowUndoManager).value<void*>());
}
