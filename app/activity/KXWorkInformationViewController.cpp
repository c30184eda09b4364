#include "app/activity/KXWorkInformationViewController.h"

#include "app/activity/KXStatusJobViewController.h"
#include "extensions/foundation/KUDateExtensions.h"
#include "extensions/strings/KUStringDuration.h"
#include "shared/library/KXActivityDisplay.h"
#include "shared/library/ui/KXActivityDisplayUI.h"
#include "shared/shell/KXXandorackColorProvider.h"

#include <QIcon>

#include <cmath>

QString KXWorkInformationViewController::durationPlaceholderStringForCurrentString(const QString& current)
{
    const QString base = QStringLiteral("Calculating.");
    if (current.endsWith(QStringLiteral("...")))
        return base;
    if (current.endsWith(QStringLiteral("..")))
        return base + QStringLiteral("..");
    if (current.endsWith(QLatin1Char('.')))
        return base + QStringLiteral(".");
    return base;
}

QString KXWorkInformationViewController::thirdLineForJob(const KXActivityJob& job, const QString& currentThirdLine,
                                                         const QDateTime& now)
{
    if (!job.isRunning() && !job.isQueued()) {
        const QString finished = KUDateExtensions::humanReadableString(job.finishDate(), now);
        return job.stateKind() == KXWorkStateKind::FinishedSuccessfully ? QStringLiteral("Completed %1").arg(finished)
                                                                        : QStringLiteral("Failed %1").arg(finished);
    }
    const double remaining = job.remainingTime();
    if (!std::isfinite(remaining))
        return durationPlaceholderStringForCurrentString(currentThirdLine);
    return QStringLiteral("Finished in %1").arg(KUStringDuration::humanReadableStringForTimeInterval(remaining));
}

QList<KXActivityJobRef> KXWorkInformationViewController::listedJobs(const QList<KXActivityJobRef>& unreadFailed,
                                                                    const QList<KXActivityJobRef>& running,
                                                                    const QList<KXActivityJobRef>& unreadSuccessful)
{
    if (!unreadFailed.isEmpty())
        return unreadFailed;
    if (!running.isEmpty())
        return running;
    return unreadSuccessful;
}

void KXWorkInformationViewController::updateJobDetailViewItems(KXStatusJobViewController& jobView,
                                                               const QList<KXActivityJobRef>& listed, const QDateTime& now)
{
    QList<KXStatusJobDetailViewItemRef> toRemove = jobView.detailViewItems();
    QList<KXStatusJobDetailViewItemRef> added;
    for (const KXActivityJobRef& job : listed) {
        const QString uid = job->uid();
        KXStatusJobDetailViewItemRef item;
        for (qsizetype i = 0; i < toRemove.size(); ++i) {
            if (toRemove[i]->identifier() == uid) {
                item = toRemove.takeAt(i);
                break;
            }
        }
        if (!item) {
            item = std::make_shared<KXStatusJobDetailViewItem>();
            item->setFirstLine(KXJobDisplay::workTypeText(*job));
            item->setSecondLine(job->name());
            item->setIcon(KXActivityDisplayUI::sourceIcon(*job).pixmap(32, 32).toImage());
            item->setIdentifier(uid);
            added.append(item);
        }
        item->setThirdLine(thirdLineForJob(*job, item->thirdLine(), now));
    }
    jobView.beginChanges();
    for (const KXStatusJobDetailViewItemRef& item : std::as_const(toRemove))
        jobView.removeDetailViewItem(item);
    for (const KXStatusJobDetailViewItemRef& item : std::as_const(added))
        jobView.addDetailViewItem(item);
    jobView.commitChanges();
}

KXWorkInformationViewController::StateColorKeys KXWorkInformationViewController::stateColorKeys(quint32 failedJobsCount,
                                                                                                quint32 runningJobsCount,
                                                                                                quint32 successfulJobsCount)
{
    if (failedJobsCount != 0)
        return {KXColorKeyJobStatusBackgroundFailed, QStringLiteral("failed.bar")};
    if (runningJobsCount != 0)
        return {KXColorKeyJobStatusBackgroundRunning, QStringLiteral("running.bar")};
    if (successfulJobsCount != 0)
        return {KXColorKeyJobStatusBackgroundSucceeded, QStringLiteral("successful.bar")};
    return {};
}
