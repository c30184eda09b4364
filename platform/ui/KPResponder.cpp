/*
 * Keeps each responder's action handlers and next link, and finds the responder that stands for a
 * widget. Changed handlers or links and a responder's end raise one process-wide counter, so
 * whoever caches something drawn from the chain can compare actionsGeneration() to see whether it
 * is stale.
 */
#include "platform/ui/KPResponder.h"

#include <QPointer>
#include <QStringList>
#include <QVariant>
#include <QWidget>
#include <atomic>

namespace {
const char* const kAttachedResponder = "kpResponder";
// Relaxed access is enough for counting; it orders no other data between threads.
std::atomic<quint64> responderActionsGeneration{1};
} // namespace

KPResponder::~KPResponder()
{
    noteActionsChanged();
}

void KPResponder::noteActionsChanged()
{
    responderActionsGeneration.fetch_add(1, std::memory_order_relaxed);
}

quint64 KPResponder::actionsGeneration()
{
    return responderActionsGeneration.load(std::memory_order_relaxed);
}

void KPResponder::setNextResponder(KPResponder* responder)
{
    if (mNextResponder == responder)
        return;
    mNextResponder = responder;
    noteActionsChanged();
}

QStringList KPResponder::knownActions() const
{
    return mHandlers.keys();
}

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
    // An empty handler removes the action, so knownActions() lists only actions that can run.
    if (handler)
        mHandlers.insert(action, std::move(handler));
    else
        mHandlers.remove(action);
    noteActionsChanged();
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
    // An unset property gives null.
    return static_cast<KPResponder*>(widget->property(kAttachedResponder).value<void*>());
}

void KPResponder::attachResponder(QWidget* widget, KPResponder* responder)
{
    // Stored as a KPResponder pointer, the exact type the lookup casts back to. Attach null before
    // the responder is destroyed, as the widget isn't told.
    if (widget)
        widget->setProperty(kAttachedResponder, QVariant::fromValue(static_cast<void*>(responder)));
}
