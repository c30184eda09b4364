#pragma once

#include "platform/ui/KPResponder.h"

class KPUndoManager;
class KPWindowController;
class QObject;
class QWidget;

// The application object of the action chain. An action sent to no particular target walks:
// the key window's focus widget and its parents, the window, the window's controller and the
// responders chained behind the controller, this object, then the responders chained behind it
// (its next responder and theirs). "undo:" and
// "redo:" that nothing on the way answers go to the window's undo manager.
class KPApplication : public KPResponder
{
    KP_OBJECT(KPApplication)

public:
    static KPApplication& shared();

    // The target that would receive the action: the given target when it answers it, else the
    // first responder of the chain that does; null for none. A given target that does not answer
    // the action gives null (the chain is searched only without a target).
    KPResponder* targetForAction(const QString& action, KPResponder* target = nullptr, QObject* sender = nullptr);
    // What a control surface asks: the action performed by this object or the first of the
    // responders chained behind it that answers it (the key window is not asked); false when
    // none does.
    bool tryToPerform(const QString& action, QObject* sender);
    // Sends the action to targetForAction(); false when no responder answers it.
    bool sendAction(const QString& action, KPResponder* target = nullptr, QObject* sender = nullptr);
    // The validation of an item: false without a target, the target's validateMenuItem: where it
    // has one, true otherwise.
    bool validateItem(const KPValidatedItem& item, KPResponder* target = nullptr);
    // For several items at once (a menu): the key window's part of the chain (focus widget and
    // parents, window, window controller) looked up once, then targetForAction() with it.
    QList<KPResponder*> keyWindowResponders() const;
    KPResponder* targetForActionAmong(const QList<KPResponder*>& keyWindowResponders, const QString& action,
                                      KPResponder* target = nullptr);

    // The key window (the active window), and the responders of the chain in order from its
    // focus widget to the end.
    QWidget* keyWindow() const;
    QList<KPResponder*> responderChain() const;

    // The window's undo manager, not owned: the one its controller gives, else one set here.
    static void setUndoManagerForWindow(QWidget* window, KPUndoManager* manager);
    static KPUndoManager* undoManagerForWindow(const QWidget* window);

private:
    KPApplication();
    KPResponder* undoResponder(const QString& action);
    KPResponder* targetAmong(const QList<KPResponder*>& front, const QString& action);
};

// Posted by the application shell (on the main thread) when its launch has finished.
inline const QString KPApplicationDidFinishLaunchingNotification =
    QStringLiteral("NSApplicationDidFinishLaunchingNotification");

// Posted by an action target whenever what its actions can do may have changed; its object is
// the target's list of selector texts (a const QStringList*), valid only during delivery. Items
// whose action is in that list validate again.
inline const QString KPActionTargetStateCouldHaveBeenChangedNotification =
    QStringLiteral("KUActionTargetStateCouldHaveBeenChangedNotification");
