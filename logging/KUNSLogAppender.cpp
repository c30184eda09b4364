#include "KUNSLogAppender.h"

#include "KPClassRegistry.h"
#include "KPLog.h"
#include "KPValue.h"

KP_REGISTER_CLASS(KUNSLogAppender, KUAbstractLogAppender);

QString KUNSLogAppender::consoleText(const KULogItem& item)
{
    const QVariantMap metaData = item.metaData();
    const auto text = [&](const char* key) {
        const QVariant value = metaData.value(QLatin1String(key));
        return value.isValid() ? kpDescription(value) : QString();
    };
    return kpFormat("[%@ %@] group:%@ --  %@", text("class"), text("function"), text("group"), item.message());
}

void KUNSLogAppender::addLogItem(const KULogItemRef& item)
{
    if (item)
        kpLog(consoleText(*item));
}
