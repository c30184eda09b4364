#pragma once

#include "platform/ui/KPLayerHostWidget.h"

#include <QColor>
#include <QHash>
#include <QString>
#include <memory>

class KXStatusLayer;

// The counts the status strip shows.
struct KXStatusProgressCounts
{
    quint32 scheduled = 0;
    quint32 failed = 0;
    quint32 successful = 0;
    quint32 running = 0;
    float runningProgress = 0;
};

// Where one bar lies across the strip and what it says.
struct KXStatusBarPlacement
{
    double x = 0;
    double width = 0;
    QString label;
    bool shown = false;
};

// The strip of the work information area: bars for scheduled jobs at the left, running jobs
// filling with their progress, and unread successful and failed jobs at the right, each with
// its count. The four bar layers are named "scheduled", "failed", "successful" and "running"
// (stacked in that order) and placed by constraints on each other; a kind without jobs vanishes
// and the finished kinds take the width while nothing runs. Colours come by identifier
// ("running.bar", "running.text", …), magenta for one without a colour. Main thread only.
class KXStatusProgressView : public KPLayerHostWidget
{
public:
    explicit KXStatusProgressView(QWidget* parent = nullptr);
    ~KXStatusProgressView() override;

    // The bars' rules for the counts over the width W: scheduled, running, successful, failed.
    struct Placements
    {
        KXStatusBarPlacement scheduled, running, successful, failed;
    };
    static Placements placementsForCounts(const KXStatusProgressCounts& counts, double width);

    KXStatusProgressCounts counts() const { return mCounts; }
    // Each but the running count lays the bars out again; the running count takes effect with
    // the progress, which is always set after it.
    void setScheduledJobsCount(quint32 count);
    void setFailedJobsCount(quint32 count);
    void setSuccessfulJobsCount(quint32 count);
    void setRunningJobsCount(quint32 count) { mCounts.running = count; }
    void setRunningJobProgress(float progress);

    void setColorForIdentifier(const QColor& color, const QString& identifier);
    QColor colorForIdentifier(const QString& identifier) const;

    KXStatusLayer* scheduledJobsLayer() const { return mScheduled.get(); }
    KXStatusLayer* failedJobsLayer() const { return mFailed.get(); }
    KXStatusLayer* successfulJobsLayer() const { return mSuccessful.get(); }
    KXStatusLayer* runningJobLayer() const { return mRunning.get(); }

    void updateSublayers();

private:
    std::shared_ptr<KXStatusLayer> createLayerWithName(const QString& name);
    void updateColors();

    KXStatusProgressCounts mCounts;
    QHash<QString, QColor> mColorIdentifierMap;
    std::shared_ptr<KXStatusLayer> mScheduled, mFailed, mSuccessful, mRunning;
};
