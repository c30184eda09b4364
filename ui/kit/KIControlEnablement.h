#pragma once

#include "platform/core/KPNotificationCenter.h"
#include "platform/ui/KPResponder.h"

#include <QPointer>
#include <QPushButton>
#include <memory>
#include <optional>

class KIControlEnablementManager;

// What the manager asks of its control. An answer of none means the delegate does not answer;
// the manager then uses its fallback (no action, no target, the not-found tag, empty texts).
class KIControlEnablementManagerDelegate
{
public:
    virtual ~KIControlEnablementManagerDelegate();
    // The result of a validation; the default ignores it.
    virtual void controlEnablementManagerValidatedControl(KIControlEnablementManager& manager, bool valid);
    virtual std::optional<QString> actionForControlEnablementManager(const KIControlEnablementManager& manager);
    virtual KPResponder* targetForControlEnablementManager(const KIControlEnablementManager& manager);
    virtual std::optional<qint64> tagForControlEnablementManager(const KIControlEnablementManager& manager);
    virtual std::optional<QString> titleForControlEnablementManager(const KIControlEnablementManager& manager);
    virtual std::optional<QString> keyEquivalentForControlEnablementManager(const KIControlEnablementManager& manager);
};

// Enables a control as a menu item of its action would be: whenever an action target posts
// KUActionTargetStateCouldHaveBeenChangedNotification naming the control's action, the action
// is looked up through the chain (the delegate as sender) and validated, and the delegate is
// told the result. A post from another thread is validated and told on the main thread.
class KIControlEnablementManager
{
public:
    KIControlEnablementManager();
    ~KIControlEnablementManager();
    KIControlEnablementManager(const KIControlEnablementManager&) = delete;
    KIControlEnablementManager& operator=(const KIControlEnablementManager&) = delete;

    KIControlEnablementManagerDelegate* delegate() const { return mDelegate; }
    void setDelegate(KIControlEnablementManagerDelegate* delegate) { mDelegate = delegate; }

    // Main thread: validates when one of the selectors is the action.
    void updateButtonEnablement(const QStringList& selectors);
    // False without a target that answers the action; the target's menu validation where it
    // has one, true otherwise.
    bool validate();
    QString action() const;
    KPResponder* target() const;
    // KPNotFound when the delegate gives no tag.
    qint64 tag() const;
    // The item the target validates: title, action, key equivalent and tag.
    KPValidatedItem menuItem() const;

private:
    struct Alive
    {
    };
    KIControlEnablementManagerDelegate* mDelegate = nullptr;
    std::shared_ptr<Alive> mAlive = std::make_shared<Alive>();
    KPNotificationObservation mObservation;
};

// A push button that sends its action (selector text) through the action chain when clicked,
// to its target or, without one, to the first responder that answers it. It answers an
// enablement manager's questions with its own action, target, title, key equivalent and tag,
// and takes the validation result as its enabled state.
class KIActionButton : public QPushButton, public KIControlEnablementManagerDelegate
{
public:
    explicit KIActionButton(const QString& title = QString(), QWidget* parent = nullptr);
    ~KIActionButton() override;

    QString action() const { return mAction; }
    void setAction(const QString& action) { mAction = action; }
    KPResponder* target() const { return mTarget; }
    void setTarget(KPResponder* target) { mTarget = target; }
    qint64 tag() const { return mTag; }
    void setTag(qint64 tag) { mTag = tag; }
    // The shortcut's text ("Ctrl+S"); setting one sets the shortcut.
    QString keyEquivalent() const;
    void setKeyEquivalent(const QString& keyEquivalent);

    void controlEnablementManagerValidatedControl(KIControlEnablementManager& manager, bool valid) override;
    std::optional<QString> actionForControlEnablementManager(const KIControlEnablementManager& manager) override;
    KPResponder* targetForControlEnablementManager(const KIControlEnablementManager& manager) override;
    std::optional<qint64> tagForControlEnablementManager(const KIControlEnablementManager& manager) override;
    std::optional<QString> titleForControlEnablementManager(const KIControlEnablementManager& manager) override;
    std::optional<QString> keyEquivalentForControlEnablementManager(const KIControlEnablementManager& manager) override;

private:
    QString mAction;
    KPResponder* mTarget = nullptr;
    qint64 mTag = 0;
};

// The unanchored button: a flat push button with action, target, title, key equivalent and tag.
class KIUnanchoredButton : public KIActionButton
{
public:
    explicit KIUnanchoredButton(const QString& title = QString(), QWidget* parent = nullptr);
};

// Buttons whose enabled state follows their action's validation, each through a manager of
// its own. A button keeps its enabled state until a notification names its action.
class KIActionTargetButton : public KIActionButton
{
public:
    explicit KIActionTargetButton(const QString& title = QString(), QWidget* parent = nullptr);
    ~KIActionTargetButton() override;

    KIControlEnablementManager* controlEnablementManager() const { return mManager.get(); }
    void setControlEnablementManager(std::unique_ptr<KIControlEnablementManager> manager);

private:
    std::unique_ptr<KIControlEnablementManager> mManager;
};

class KIActionTargetUnanchoredButton : public KIUnanchoredButton
{
public:
    explicit KIActionTargetUnanchoredButton(const QString& title = QString(), QWidget* parent = nullptr);
    ~KIActionTargetUnanchoredButton() override;

    KIControlEnablementManager* controlEnablementManager() const { return mManager.get(); }
    void setControlEnablementManager(std::unique_ptr<KIControlEnablementManager> manager);

private:
    std::unique_ptr<KIControlEnablementManager> mManager;
};
