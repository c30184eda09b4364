#pragma once

#include "model/KXActivityJob.h"

#include <QDateTime>
#include <QList>
#include <QString>

class KXStatusJobViewController;

// The job status box of the main window: the texts it shows for the jobs of the work-state
// controller. Main thread only.
class KXWorkInformationViewController
{
public:
    // The next step of the "Calculating" placeholder after the current text: one, two, three
    // dots and again one.
    static QString durationPlaceholderStringForCurrentString(const QString& current);
    // The third line of a job's item: the remaining time while it is scheduled or started (the
    // placeholder step after the current line while that is not known), else its finish, worded
    // relative to now.
    static QString thirdLineForJob(const KXActivityJob& job, const QString& currentThirdLine, const QDateTime& now);
    // The jobs the box lists: the unread failed ones if any, else the running ones, else the
    // unread successful ones.
    static QList<KXActivityJobRef> listedJobs(const QList<KXActivityJobRef>& unreadFailed,
                                              const QList<KXActivityJobRef>& running,
                                              const QList<KXActivityJobRef>& unreadSuccessful);
    // The theme identifiers of the state colours: the background's and the job view's text and
    // icon colour. Failed jobs come first, then running, then successful ones; with none of them
    // both are empty (the background is light grey, the job view keeps its colours).
    struct StateColorKeys
    {
        QString background;
        QString jobView;
    };
    static StateColorKeys stateColorKeys(quint32 failedJobsCount, quint32 runningJobsCount, quint32 successfulJobsCount);
    // Brings the job view's items in line with the listed jobs in one batch: an item whose
    // identifier is a listed job's uid stays and is changed in place, every other item is
    // removed, and each listed job without an item is offered as a new one.
    static void updateJobDetailViewItems(KXStatusJobViewController& jobView, const QList<KXActivityJobRef>& listed,
                                         const QDateTime& now);
};
