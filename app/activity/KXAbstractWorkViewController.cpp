#include "app/activity/KXAbstractWorkViewController.h"

#include "app/activity/KXWorkSelectionController.h"
#include "model/KXActivityJob.h"
#include "model/KXActivityTask.h"
#include "shared/library/KXActivityDisplay.h"

KXAbstractWorkViewController::KXAbstractWorkViewController() = default;
KXAbstractWorkViewController::~KXAbstractWorkViewController() = default;

void KXAbstractWorkViewController::viewWillBecomeActive(const QVariant& sender)
{
    KXMainAbstractViewController::viewWillBecomeActive(sender);
    KXWorkSelectionController::sharedController().persistReadFlags();
}

void KXAbstractWorkViewController::viewWillBecomeInactive(const QVariant& sender)
{
    KXMainAbstractViewController::viewWillBecomeInactive(sender);
    KXWorkSelectionController::sharedController().persistReadFlags();
}

double KXAbstractWorkViewController::heightOfRowByItem(const KPObjectRef& representedObject)
{
    if (const auto* job = dynamic_cast<const KXActivityJob*>(representedObject.get())) {
        const qint64 lines = KXJobDisplay::numberOfLines(*job);
        return lines <= 2 ? 48.0 : 48.0 + double(lines - 2) * 19.0;
    }
    if (const auto* task = dynamic_cast<const KXActivityTask*>(representedObject.get())) {
        const QString uid = task->uid();
        auto cached = mCachedNumberOfLines.constFind(uid);
        if (cached == mCachedNumberOfLines.constEnd())
            cached = mCachedNumberOfLines.insert(uid, KXTaskDisplay::numberOfLines(*task));
        return 22.0 * double(*cached);
    }
    return 22.0;
}

QStringList KXAbstractWorkViewController::columnIdentifiers()
{
    return {QStringLiteral("readMark"),      QStringLiteral("jobType"),      QStringLiteral("destination"),
            QStringLiteral("startDate"),     QStringLiteral("finishDate"),   QStringLiteral("duration"),
            QStringLiteral("fileSize"),      QStringLiteral("clipDuration"), QStringLiteral("progress"),
            QStringLiteral("remainingTime"), QStringLiteral("scheduledDate")};
}
