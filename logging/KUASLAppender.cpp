/*
 * Passes log items on to the system log. addLogItem ignores a null item; for others it has
 * systemLogEntry build the entry and sends it at once, so nothing is kept between calls.
 */
#include "logging/KUASLAppender.h"

#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPSystemLog.h"
#include "platform/core/KPValue.h"
#include "logging/KULogger.h"

KP_REGISTER_CLASS(KUASLAppender, KUAbstractLogAppender);

KUASLAppender::KUASLAppender() : KUASLAppender(0) {}

KUASLAppender::KUASLAppender(qint32 listeningLogLevel, const QString& applicationName,
                             const QStringList& onlyForTags, const QStringList& onlyForModules)
    : KUAbstractLogAppender(listeningLogLevel, applicationName, onlyForTags, onlyForModules)
{
}

KPSystemLog::Entry KUASLAppender::systemLogEntry(const KULogItem& item)
{
    KPSystemLog::Entry entry;
    entry.priority = KPSystemLog::Error;
    entry.facility = QStringLiteral("com.apple.console");
    entry.message = item.message();
    const QVariantMap metaData = item.metaData();
    // The loop goes over the registered keys, not the item's own, so attributes follow the
    // registered order and metadata under an unregistered key is left out.
    for (const QString& key : KULogger::sharedLogger().customMetaDataKeys()) {
        const auto found = metaData.constFind(key);
        if (found != metaData.constEnd()) entry.attributes.append({key, kpDescription(*found)});
    }
    return entry;
}

void KUASLAppender::addLogItem(const KULogItemRef& item)
{
    if (item) KPSystemLog::send(systemLogEntry(*item));
}
