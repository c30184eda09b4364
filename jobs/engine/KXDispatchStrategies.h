#pragma once

#include "model/KXModelForward.h"

#include <QDateTime>
#include <QString>
#include <QVariantMap>

// Applies one task status dictionary (KXActivityTaskStatus keys) to one task entity. Main
// thread; inside the work dispatcher's transaction when it applies a batch.
class KXTaskDispatchStrategy
{
public:
    // Nothing for a null task.
    static void handleStatusUpdate(const QVariantMap& status, KXActivityTask* task);
};

// Derives a job's state, dates and progress from its tasks; on a change of state posts the
// desktop notification, records the usage counter and lets a successful job follow up.
class KXJobDispatchStrategy
{
public:
    // True when the job's state changed.
    static bool handleStatusUpdateOfJob(KXActivityJob& job);
    static void logUsageOfJob(const KXActivityJob& job);
    // The usage counter's key, or a null string when the job lacks a start or finish date.
    static QString usageKeyOfJob(const KXActivityJob& job);
    static void updateProgressOfJob(KXActivityJob& job);
    static double progressOfJob(const KXActivityJob& job);
    static void didStartJob(KXActivityJob& job);
    static void didFinishJobSuccessfully(KXActivityJob& job);
    static void didFinishJobUnsuccessfully(KXActivityJob& job);
    static QString heraldNameForJob(const KXActivityJob& job);
    static QString heraldDescriptionForJob(const KXActivityJob& job);
    static QDateTime earliestStartDateOfJob(const KXActivityJob& job);
    static QDateTime latestFinishDateOfJob(const KXActivityJob& job);
};
