/*
 * Turns a log item into one line of class, function, group and message and hands it to the
 * platform's console log; a null item is dropped.
 */
#include "logging/KUNSLogAppender.h"

#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPLog.h"

KP_REGISTER_CLASS(KUNSLogAppender, KUAbstractLogAppender);

QString KUNSLogAppender::consoleText(const KULogItem& item)
{
    return kpFormat("[%@ %@] group:%@ --  %@", item.metaDataText(QStringLiteral("class")),
                    item.metaDataText(QStringLiteral("function")), item.metaDataText(QStringLiteral("group")),
                    item.message());
}

void KUNSLogAppender::addLogItem(const KULogItemRef& item)
{
    if (item) kpLog(consoleText(*item));
}
