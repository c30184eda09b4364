/*
 * Keeps a control enabled or disabled according to whether its action can currently be carried
 * out. A posted list of selectors reaches the manager, which compares it with its delegate's
 * action, looks up a target, lets that target validate a menu item built from the delegate's
 * answers, and hands the verdict back. The action buttons are such delegates: they answer from
 * their own fields and turn the verdict into their enabled state. The manager stores no action or
 * title itself, so it asks again for each validation. The delegate pointer is not owned and has to
 * stay valid while it is set.
 */
#include "ui/kit/KIControlEnablement.h"

#include "platform/core/KPMainThread.h"
#include "platform/core/KPNotFound.h"
#include "platform/ui/KPApplication.h"

#include <QKeySequence>

// KIControlEnablementManagerDelegate

KIControlEnablementManagerDelegate::~KIControlEnablementManagerDelegate() = default;

void KIControlEnablementManagerDelegate::controlEnablementManagerValidatedControl(KIControlEnablementManager&, bool) {}

std::optional<QString> KIControlEnablementManagerDelegate::actionForControlEnablementManager(const KIControlEnablementManager&)
{
    return std::nullopt;
}

KPResponder* KIControlEnablementManagerDelegate::targetForControlEnablementManager(const KIControlEnablementManager&)
{
    return nullptr;
}

std::optional<qint64> KIControlEnablementManagerDelegate::tagForControlEnablementManager(const KIControlEnablementManager&)
{
    return std::nullopt;
}

std::optional<QString> KIControlEnablementManagerDelegate::titleForControlEnablementManager(const KIControlEnablementManager&)
{
    return std::nullopt;
}

std::optional<QString>
KIControlEnablementManagerDelegate::keyEquivalentForControlEnablementManager(const KIControlEnablementManager&)
{
    return std::nullopt;
}

// KIControlEnablementManager

KIControlEnablementManager::KIControlEnablementManager()
{
    // The closures hold only a weak reference. A strong one would keep the token alive after the
    // manager is gone, and the expiry test below would never fire.
    std::weak_ptr<Alive> alive = mAlive;
    mObservation = KPNotificationObservation(KPActionTargetStateCouldHaveBeenChangedNotification, nullptr,
                                             [this, alive](const KPNotification& notification) {
                                                 const auto* selectors = static_cast<const QStringList*>(notification.object);
                                                 if (!selectors)
                                                     return;
                                                 // The lookup walks the focus chain and the validation reads the key window: both,
                                                 // and the control, belong to the main thread. The list lives only during delivery.
                                                 if (KPMainThread::isMainThread()) {
                                                     updateButtonEnablement(*selectors);
                                                     return;
                                                 }
                                                 // The selectors are copied into the closure because
                                                 // the call may run after delivery has ended. The
                                                 // manager can be destroyed in between, so the token
                                                 // is tested before any member is touched.
                                                 KPMainThread::perform([this, alive, selectors = *selectors] {
                                                     if (!alive.expired())
                                                         updateButtonEnablement(selectors);
                                                 });
                                             });
}

KIControlEnablementManager::~KIControlEnablementManager() = default;

void KIControlEnablementManager::updateButtonEnablement(const QStringList& selectors)
{
    const QString action = this->action();
    if (action.isEmpty() || !mDelegate)
        return;
    // The loop does not stop at a match: with the action "save:" and the list "save:", "copy:",
    // "save:", the delegate is told twice. Matching is exact and case-sensitive.
    for (const QString& selector : selectors)
        if (selector == action)
            mDelegate->controlEnablementManagerValidatedControl(*this, validate());
}

bool KIControlEnablementManager::validate()
{
    const QString action = this->action();
    if (action.isEmpty())
        return false;
    // A non-empty action implies a delegate, since action() is empty without one. The delegate
    // type is no QObject, so the sender is found by a cross-cast, which gives null for a delegate
    // that is not also a QObject.
    KPResponder* target = KPApplication::shared().targetForAction(action, this->target(), dynamic_cast<QObject*>(mDelegate));
    if (!target)
        return false;
    // A target that gives no verdict counts as valid, so finding a target is enough to enable the
    // control.
    return target->validateMenuItem(menuItem()).value_or(true);
}

QString KIControlEnablementManager::action() const
{
    // No delegate, no answer and an empty answer all become the empty string, which callers treat
    // as no action.
    return mDelegate ? mDelegate->actionForControlEnablementManager(*this).value_or(QString()) : QString();
}

KPResponder* KIControlEnablementManager::target() const
{
    return mDelegate ? mDelegate->targetForControlEnablementManager(*this) : nullptr;
}

qint64 KIControlEnablementManager::tag() const
{
    return mDelegate ? mDelegate->tagForControlEnablementManager(*this).value_or(KPNotFound) : KPNotFound;
}

KPValidatedItem KIControlEnablementManager::menuItem() const
{
    QString title;
    QString keyEquivalent;
    if (mDelegate) {
        title = mDelegate->titleForControlEnablementManager(*this).value_or(QString());
        keyEquivalent = mDelegate->keyEquivalentForControlEnablementManager(*this).value_or(QString());
    }
    return KPValidatedItem(action(), tag(), title, keyEquivalent);
}

// KIActionButton

KIActionButton::KIActionButton(const QString& title, QWidget* parent) : QPushButton(title, parent)
{
    // Action and target are read at the moment of the click, so later setter calls take effect
    // without reconnecting. The target is a plain pointer and must outlive its use here.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (!mAction.isEmpty())
            KPApplication::shared().sendAction(mAction, mTarget, this);
    });
}

KIActionButton::~KIActionButton() = default;

QString KIActionButton::keyEquivalent() const
{
    return shortcut().toString(QKeySequence::PortableText);
}

void KIActionButton::setKeyEquivalent(const QString& keyEquivalent)
{
    // Portable text is used for both reading and writing, so the string does not vary with
    // platform or language. An empty string removes the shortcut. QAbstractButton's setText
    // replaces the shortcut too, so set the title first.
    setShortcut(QKeySequence(keyEquivalent, QKeySequence::PortableText));
}

void KIActionButton::controlEnablementManagerValidatedControl(KIControlEnablementManager&, bool valid)
{
    // A disabled button emits no clicked signal from user input, so a failed validation also stops
    // the action from being sent.
    setEnabled(valid);
}

std::optional<QString> KIActionButton::actionForControlEnablementManager(const KIControlEnablementManager&)
{
    return mAction;
}

KPResponder* KIActionButton::targetForControlEnablementManager(const KIControlEnablementManager&)
{
    return mTarget;
}

std::optional<qint64> KIActionButton::tagForControlEnablementManager(const KIControlEnablementManager&)
{
    // The answer is never none, so an untouched button reports tag 0 and not the manager's
    // KPNotFound fallback.
    return mTag;
}

std::optional<QString> KIActionButton::titleForControlEnablementManager(const KIControlEnablementManager&)
{
    return text();
}

std::optional<QString> KIActionButton::keyEquivalentForControlEnablementManager(const KIControlEnablementManager&)
{
    return keyEquivalent();
}

KIUnanchoredButton::KIUnanchoredButton(const QString& title, QWidget* parent) : KIActionButton(title, parent)
{
    setFlat(true);
}

// The action-target buttons

KIActionTargetButton::KIActionTargetButton(const QString& title, QWidget* parent) : KIActionButton(title, parent)
{
    setControlEnablementManager(std::make_unique<KIControlEnablementManager>());
}

KIActionTargetButton::~KIActionTargetButton() = default;

namespace {

// A button keeps its manager and answers its questions.
void adoptManager(std::unique_ptr<KIControlEnablementManager>& held, std::unique_ptr<KIControlEnablementManager> manager,
                  KIActionButton* button)
{
    // The assignment destroys any previous manager before the new one gets its delegate. Passing
    // null leaves the button without a manager, and its enabled state then stays as it was last
    // set.
    held = std::move(manager);
    if (held)
        held->setDelegate(button);
}

} // namespace

void KIActionTargetButton::setControlEnablementManager(std::unique_ptr<KIControlEnablementManager> manager)
{
    adoptManager(mManager, std::move(manager), this);
}

KIActionTargetUnanchoredButton::KIActionTargetUnanchoredButton(const QString& title, QWidget* parent)
    : KIUnanchoredButton(title, parent)
{
    setControlEnablementManager(std::make_unique<KIControlEnablementManager>());
}

KIActionTargetUnanchoredButton::~KIActionTargetUnanchoredButton() = default;

void KIActionTargetUnanchoredButton::setControlEnablementManager(std::unique_ptr<KIControlEnablementManager> manager)
{
    adoptManager(mManager, std::move(manager), this);
}
