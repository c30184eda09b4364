#include "platform/ui/KPResponder.h"

#include <QPointer>
#include <QVariant>
#include <QWidget>

namespace {
const char* const kAttachedResponder = "kpResponder";
}

KPResponder::~KPResponder() = default;

bool KPResponder::respondsToAction(const QString& action) const
{
    return mHandlers.contains(action);
}

bool KPResponder::tryToPerform(const QString& action, QObject* sender)
{
    const auto found = mHandlers.constFind(action);
    if (found == mHandlers.constEnd() || !*found)
        return false;
    // A copy: the handler may replace itself.
    const ActionHandler handler = *found;
    handler(sender);
    return true;
}

void KPResponder::setActionHandler(const QString& action, ActionHandler handler)
{
    if (handler)
        mHandlers.insert(action, std::move(handler));
    else
        mHandlers.remove(action);
}

std::optional<bool> KPResponder::validateMenuItem(const KPValidatedItem&)
{
    return std::nullopt;
}

KPResponder* KPResponder::responderForWidget(const QWidget* widget)
{
    if (!widget)
        return nullptr;
    if (auto* own = dynamic_cast<KPResponder*>(const_cast<QWidget*>(widget)))
        return own;
    return static_cast<KPResponder*>(widget->property(kAttachedResponder).value<void*>());
}

void KPResponder::attachResponder(QWidget* widget, KPResponder* responder)
{
    if (widget)
        widget->setProperty(kAttachedResponder, QVariant::fromValue(static_cast<void*>(responder)));
}
