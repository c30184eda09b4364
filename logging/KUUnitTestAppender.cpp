/*
 * Records each non-null item both as message text and as the item itself under one mutex, so one
 * thread can log while another searches. The getters return copies, which later items do not
 * change.
 */
#include "logging/KUUnitTestAppender.h"

#include "platform/core/KPClassRegistry.h"

KP_REGISTER_CLASS(KUUnitTestAppender, KUAbstractLogAppender);

void KUUnitTestAppender::addLogItem(const KULogItemRef& item)
{
    if (!item) return;
    std::lock_guard<std::mutex> lock(mMutex);
    // A null message is kept as an empty, non-null string, so both lists stay the same length.
    mReceivedLogStatements.append(item->message().isNull() ? QStringLiteral("") : item->message());
    mReceivedLogItems.append(item);
}

QStringList KUUnitTestAppender::receivedLogStatements() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mReceivedLogStatements;
}

QList<KULogItemRef> KUUnitTestAppender::receivedLogItems() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mReceivedLogItems;
}

void KUUnitTestAppender::clearLog()
{
    std::lock_guard<std::mutex> lock(mMutex);
    mReceivedLogStatements.clear();
    mReceivedLogItems.clear();
}

bool KUUnitTestAppender::containsLogMessageMatchingPredicate(
    const std::function<bool(const QString&)>& predicate) const
{
    // The predicate runs with the lock held and must not call back into this appender: the mutex
    // is not recursive.
    std::lock_guard<std::mutex> lock(mMutex);
    for (const QString& message : mReceivedLogStatements)
        if (predicate(message)) return true;
    return false;
}

bool KUUnitTestAppender::containsLogMessageContainingString(const QString& text) const
{
    return containsLogMessageMatchingPredicate(
        [&](const QString& message) { return message.contains(text, Qt::CaseInsensitive); });
}
