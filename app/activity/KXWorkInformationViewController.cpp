#include "app/activity/KXWorkInformationViewController.h"

#include "extensions/foundation/KUDateExtensions.h"
#include "extensions/strings/KUStringDuration.h"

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
