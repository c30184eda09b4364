#pragma once

#include "platform/core/KPNotificationCenter.h"
#include "platform/ui/KPResponder.h"

#include <QAction>
#include <QPointer>

class QMenu;

// A menu or toolbar item that sends its action (selector text) through the action chain. It is
// validated before its menu shows, when its shortcut is pressed, and whenever an action target
// posts that the state of this action may have changed; validation sets its enabled state.
class KPAction : public QAction
{
public:
    KPAction(const QString& title, const QString& actionName, QObject* parent = nullptr);
    ~KPAction() override;

    QString actionName() const { return mActionName; }
    void setActionName(const QString& name) { mActionName = name; }
    qint64 tag() const { return mTag; }
    void setTag(qint64 tag) { mTag = tag; }
    // A fixed target; none (the default) searches the chain.
    KPResponder* target() const { return mTarget; }
    void setTarget(KPResponder* target) { mTarget = target; }

    KPValidatedItem validatedItem() const;
    // Validates and sets the enabled state; answers the result.
    bool validate();

    // Validates the KPActions of the menu each time it is about to show; once per menu, and
    // done by itself for an item made with the menu as its parent.
    static void installValidation(QMenu* menu);
    static void validateMenu(QMenu* menu);

private:
    void send();

    QString mActionName;
    qint64 mTag = 0;
    KPResponder* mTarget = nullptr;
    KPNotificationObservation mStateObservation;
    bool mSending = false;
};
