#pragma once

#include "platform/core/KPKeyValueCoding.h"

#include <QString>
#include <QVariant>
#include <functional>

// Delayed performs on the current thread's event loop: the action runs once, after the delay,
// on the thread that scheduled it, when that thread runs its Qt event loop. A request keeps
// its target (when given as a reference) and its argument alive until it has run or is
// cancelled. Requests are told apart by target, selector name and argument (compared as
// values), so that a later cancel can find them.
class KPPerform
{
public:
    using Action = std::function<void()>;

    static void performAfterDelay(const KPObjectRef& target, const QString& selector, const QVariant& argument,
                                  double delaySeconds, Action action);
    // For a target that the caller keeps alive (not retained by the request).
    static void performAfterDelay(const void* target, const QString& selector, const QVariant& argument,
                                  double delaySeconds, Action action);

    // Cancel the requests of the current thread for the target (and selector and argument);
    // what the requests retained is released at once. Return how many were cancelled.
    static int cancelPreviousPerformRequests(const void* target);
    static int cancelPreviousPerformRequests(const void* target, const QString& selector, const QVariant& argument);

    // Keeps a value (an object reference in particular) alive until the current thread's event
    // loop next turns: the scope of the caller's work. Without an event loop on the thread it
    // is released when the thread ends.
    static void releaseLater(const QVariant& value);
    static void releaseLater(std::shared_ptr<const void> value);

    // Pending requests of the current thread (for tests and diagnostics).
    static int pendingRequestCount();
};
