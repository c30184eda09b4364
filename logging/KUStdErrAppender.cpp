/*
 * Writes each item's text form and a newline to standard error in UTF-8; null items are dropped.
 */
#include "logging/KUStdErrAppender.h"

#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPLog.h"

KP_REGISTER_CLASS(KUStdErrAppender, KUAbstractLogAppender);

void KUStdErrAppender::addLogItem(const KULogItemRef& item)
{
    if (item) kpWriteStandardError((item->description() + QLatin1Char('\n')).toUtf8());
}
