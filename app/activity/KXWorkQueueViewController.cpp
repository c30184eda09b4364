#include "app/activity/KXWorkQueueViewController.h"

QStringList KXWorkQueueViewController::hideableColumnIdentifiers() const
{
    return {QStringLiteral("jobType"),      QStringLiteral("destination"), QStringLiteral("fileSize"),
            QStringLiteral("clipDuration"), QStringLiteral("progress"),    QStringLiteral("remainingTime"),
            QStringLiteral("scheduledDate")};
}

QStringList KXWorkQueueViewController::hiddenColumnIdentifiers()
{
    return {QStringLiteral("duration"), QStringLiteral("finishDate"), QStringLiteral("readMark")};
}
