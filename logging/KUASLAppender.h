#pragma once

#include "platform/core/KPSystemLog.h"
#include "logging/KUAbstractLogAppender.h"

// The system log: every item that reaches it is logged as an error (severity 3) with the
// facility "com.apple.console" and one attribute per registered metadata key the item holds.
class KUASLAppender : public KUAbstractLogAppender
{
    KP_OBJECT(KUASLAppender)

public:
    KUASLAppender();
    explicit KUASLAppender(qint32 listeningLogLevel,
                           const QString& applicationName = QStringLiteral("unknown"),
                           const QStringList& onlyForTags = {}, const QStringList& onlyForModules = {});

    void addLogItem(const KULogItemRef& item) override;
    // The system-log entry of an item.
    static KPSystemLog::Entry systemLogEntry(const KULogItem& item);
};
