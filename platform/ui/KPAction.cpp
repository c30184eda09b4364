#include "platform/ui/KPAction.h"

#include "platform/core/KPMainThread.h"
#include "platform/ui/KPApplication.h"

#include <QAccessible>
#include <QApplication>
#include <QMenu>
#include <QSet>
#include <QStringList>
#include <QTimer>

namespace {
// Every live item, validated again in the event-loop turn after the key window or its focus
// changed: its enabled state (which its shortcut and assistive technologies read) then follows
// the chain without the menu opening.
QSet<KPAction*>& kpLiveActions()
{
    static QSet<KPAction*> actions;
    return actions;
}

bool sKPRevalidationPending = false;

void kpRevalidateLiveActions()
{
    sKPRevalidationPending = false;
    KPApplication& application = KPApplication::shared();
    const QList<KPResponder*> front = application.keyWindowResponders();
    for (KPAction* item : kpLiveActions()) {
        KPResponder* target = application.targetForActionAmong(front, item->actionName(), item->target());
        item->setEnabled(target && target->validateMenuItem(item->validatedItem()).value_or(true));
    }
}

void kpScheduleRevalidation()
{
    if (sKPRevalidationPending || !qApp)
        return;
    sKPRevalidationPending = true;
    QTimer::singleShot(0, qApp, &kpRevalidateLiveActions);
}

// Assistive technologies are told of an item's new enabled state in each menu that shows it.
void kpAnnounceEnabledState(QAction* item)
{
    if (!QAccessible::isActive())
        return;
    for (QObject* owner : item->associatedObjects()) {
        auto* menu = qobject_cast<QMenu*>(owner);
        const qsizetype index = menu ? menu->actions().indexOf(item) : -1;
        QAccessibleInterface* menuInterface = index >= 0 ? QAccessible::queryAccessibleInterface(menu) : nullptr;
        QAccessibleInterface* itemInterface =
            menuInterface && index < menuInterface->childCount() ? menuInterface->child(int(index)) : nullptr;
        if (!itemInterface)
            continue;
        QAccessible::State changed;
        changed.disabled = true;
        QAccessibleStateChangeEvent event(itemInterface, changed);
        QAccessible::updateAccessibility(&event);
    }
}

void kpFollowFocus()
{
    static bool following = false;
    if (following || !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    following = true;
    QObject::connect(qApp, &QApplication::focusChanged, qApp, [](QWidget*, QWidget*) { kpScheduleRevalidation(); });
}
} // namespace

KPAction::KPAction(const QString& title, const QString& actionName, QObject* parent)
    : QAction(title, parent), mActionName(actionName)
{
    connect(this, &QAction::triggered, this, [this] { send(); });
    if (KPMainThread::isMainThread()) {
        kpLiveActions().insert(this);
        kpFollowFocus();
    }
    connect(this, &QAction::enabledChanged, this, [this] { kpAnnounceEnabledState(this); });
    // An item made for a menu validates with it.
    installValidation(qobject_cast<QMenu*>(parent));
    QPointer<KPAction> self(this);
    mStateObservation = KPNotificationObservation(
        KPActionTargetStateCouldHaveBeenChangedNotification, nullptr, [self](const KPNotification& notification) {
            const auto* selectors = static_cast<const QStringList*>(notification.object);
            if (!selectors || !self || !selectors->contains(self->mActionName))
                return;
            // Posted on the changing thread: the item is touched on the main thread only.
            if (KPMainThread::isMainThread())
                self->validate();
            else
                KPMainThread::perform([self] {
                    if (self)
                        self->validate();
                });
        });
}

KPAction::~KPAction()
{
    kpLiveActions().remove(this);
}

KPValidatedItem KPAction::validatedItem() const
{
    KPValidatedItem item;
    item.action = mActionName;
    item.tag = mTag;
    item.title = text();
    item.keyEquivalent = shortcut().toString(QKeySequence::PortableText);
    return item;
}

bool KPAction::validate()
{
    const bool valid = KPApplication::shared().validateItem(validatedItem(), mTarget);
    setEnabled(valid);
    return valid;
}

void KPAction::send()
{
    if (mSending)
        return;
    mSending = true;
    // A shortcut fires without its menu showing: the item is validated at the press, so a target
    // that turned invalid since the last validation does not receive the action.
    if (validate())
        KPApplication::shared().sendAction(mActionName, mTarget, this);
    mSending = false;
}

void KPAction::installValidation(QMenu* menu)
{
    static const char* const installed = "kpValidationInstalled";
    if (!menu || menu->property(installed).toBool())
        return;
    menu->setProperty(installed, true);
    QObject::connect(menu, &QMenu::aboutToShow, menu, [menu] { validateMenu(menu); });
}

void KPAction::validateMenu(QMenu* menu)
{
    if (!menu)
        return;
    KPApplication& application = KPApplication::shared();
    const QList<KPResponder*> front = application.keyWindowResponders();
    for (QAction* action : menu->actions()) {
        if (auto* item = dynamic_cast<KPAction*>(action)) {
            KPResponder* target = application.targetForActionAmong(front, item->mActionName, item->mTarget);
            item->setEnabled(target && target->validateMenuItem(item->validatedItem()).value_or(true));
        }
    }
}
