/*
 * Supplies the rows of a main action and sends their commands. A click travels from
 * tableViewClickedOnItem through the application's sendAction to the row's target, with the
 * action's command sender attached. A receiver passes that sender to actionOfSender to learn which
 * action the command came from.
 */
#include "shared/shell/KXMainAction.h"

#include "extensions/appkit/KUImageExtensions.h"
#include "platform/ui/KPApplication.h"

#include <QObject>

KP_REGISTER_CLASS(KXMainActionsTableViewItem, KPObject);
KP_REGISTER_CLASS(KXMainAction, KPObject);

KXMainActionsTableViewItem::KXMainActionsTableViewItem(const QString& label, const QImage& icon, KPResponder* target,
                                                       const QString& selector)
    : mLabel(label), mIcon(icon), mTarget(target), mSelector(selector)
{
}

std::shared_ptr<KXMainActionsTableViewItem> KXMainActionsTableViewItem::itemWithIconString(const QString& label,
                                                                                           const QString& iconName,
                                                                                           KPResponder* target,
                                                                                           const QString& selector)
{
    // The icon is looked up once, here, and the row keeps the resulting image.
    return std::make_shared<KXMainActionsTableViewItem>(label, KUImageExtensions::registeredImageNamed(iconName), target,
                                                        selector);
}

QVariant KXMainActionsTableViewItem::valueForKey(const QString& key) const
{
    if (key == QLatin1String("label"))
        return mLabel;
    if (key == QLatin1String("icon"))
        return mIcon;
    // The eject column shows nothing for a plain row.
    if (key == QLatin1String("unmount"))
        return {};
    return KPObject::valueForKey(key);
}

namespace {
// What the responder chain receives as the sender of an action's command.
class KXMainActionSender : public QObject
{
public:
    // The pointer back is not owned; the action owns this sender and so outlives it.
    explicit KXMainActionSender(KXMainAction* action) : action(action) {}
    KXMainAction* const action;
};
} // namespace

KXMainAction::KXMainAction() : mCommandSender(std::make_unique<KXMainActionSender>(this)) {}

KXMainAction::~KXMainAction() = default;

KXMainAction* KXMainAction::actionOfSender(const QObject* sender)
{
    // The cast gives null for a null sender as well as for a foreign one.
    const auto* actionSender = dynamic_cast<const KXMainActionSender*>(sender);
    return actionSender ? actionSender->action : nullptr;
}

QVariantList KXMainAction::tableViewItems()
{
    return {};
}

void KXMainAction::tableViewClickedOnItem(const QVariant& item, int, int)
{
    // An item of another class casts to null and is ignored, which leaves it to an overriding
    // subclass.
    const auto row = std::dynamic_pointer_cast<KXMainActionsTableViewItem>(item.value<KPObjectRef>());
    if (!row)
        return;
    KPApplication::shared().sendAction(row->selector(), row->target(), commandSender());
}

void KXMainAction::willDisplayCell(KXMainActionCell& cell, int)
{
    // Cells of other columns stay as they were handed in.
    if (cell.columnIdentifier != QLatin1String("unmount"))
        return;
    cell.enabled = false;
    cell.image = QImage();
}
