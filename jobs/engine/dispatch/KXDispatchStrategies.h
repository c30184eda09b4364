#pragma once

#include "model/KXModelForward.h"

#include <QDateTime>
#include <QString>
#include <QVariantMap>

#include <optional>

// The values of one task status dictionary (KXActivityTaskStatus keys and the dispatcher's
// "taskID"), found in one pass over it; null for a key the status lacks. Points into the
// dictionary, which must outlive it.
struct KXTaskStatusValues
{
    explicit KXTaskStatusValues(const QVariantMap& status);

    const QVariant* uid = nullptr;
    const QVariant* taskID = nullptr;
    const QVariant* startDate = nullptr;
    const QVariant* progress = nullptr;
    const QVariant* speed = nullptr;
    const QVariant* text = nullptr;
    const QVariant* isFinished = nullptr;
    const QVariant* finishDate = nullptr;
    const QVariant* isFailed = nullptr;
    const QVariant* error = nullptr;
    const QVariant* shortError = nullptr;
    const QVariant* size = nullptr;
};

// Applies one task status dictionary (KXActivityTaskStatus keys) to one task entity. Main
// thread; inside the work dispatcher's transaction when it applies a batch.
class KXTaskDispatchStrategy
{
public:
    // Nothing for a null task.
    static void handleStatusUpdate(const QVariantMap& status, KXActivityTask* task);
    static void handleStatusUpdate(const KXTaskStatusValues& status, KXActivityTask* task);
};

// Consecutive statuses of one started task that neither fail, finish nor carry an error,
// gathered into the values that end up applied: the highest progress, the last speed, text and
// size. Applying the run leaves the task exactly as applying each status in turn would, with
// one read and one write per field. Points into the statuses, which must outlive it.
class KXTaskStatusRun
{
public:
    // False, and nothing gathered, for a status that must be applied on its own (one that
    // fails, finishes or carries an error). The caller gathers only for a started task.
    bool gather(const KXTaskStatusValues& status);
    bool isEmpty() const { return !mGathered; }
    // Sets the gathered values on the task and empties the run.
    void applyTo(KXActivityTask& task);

private:
    bool mGathered = false;
    std::optional<double> mProgress; // the highest progress of the run, never NaN
    const QVariant* mSpeed = nullptr;
    const QVariant* mText = nullptr;
    const QVariant* mSize = nullptr;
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
