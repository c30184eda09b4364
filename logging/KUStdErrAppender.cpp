#include "KUStdErrAppender.h"

#include "KPClassRegistry.h"
#include "KPLog.h"

KP_REGISTER_CLASS(KUStdErrAppender, KUAbstractLogAppender);

void KUStdErrAppender::addLogItem(const KULogItemRef& item)
{
    if (item) kpWriteStandardError((item->description() + QLatin1Char('\n')).toUtf8());
}
