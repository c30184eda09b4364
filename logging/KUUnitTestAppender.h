#pragma once

#include "logging/KUAbstractLogAppender.h"

#include <functional>
#include <mutex>

// Keeps the messages it receives in memory, for tests to search from any thread.
class KUUnitTestAppender : public KUAbstractLogAppender
{
    KP_OBJECT(KUUnitTestAppender)

public:
    using KUAbstractLogAppender::KUAbstractLogAppender;
    void addLogItem(const KULogItemRef& item) override;

    QStringList receivedLogStatements() const;
    // The items themselves, with their level, tags, module and metadata.
    QList<KULogItemRef> receivedLogItems() const;
    void clearLog();
    bool containsLogMessageMatchingPredicate(const std::function<bool(const QString&)>& predicate) const;
    // Without regard to letter case.
    bool containsLogMessageContainingString(const QString& text) const;

private:
    mutable std::mutex mMutex;
    QStringList mReceivedLogStatements;
    QList<KULogItemRef> mReceivedLogItems;
};
