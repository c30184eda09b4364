#pragma once

#include "app/info/KXStatisticsViewController.h"

#include <QVariant>

// The general pane: counts, sizes and durations of the folder's clips, flagged clips, all files,
// sidecars and documents, with six bars (all files, clips, sidecars, documents, flagged, and
// the graded clips, which the statistics never carry). Figures without a row stay empty.
class KXGeneralStatisticsViewController : public KXStatisticsViewController
{
    KP_OBJECT(KXGeneralStatisticsViewController)
public:
    KXGeneralStatisticsViewController();
    ~KXGeneralStatisticsViewController() override;

    QString nibName() const override { return QStringLiteral("KXGeneralStatisticsView"); }
    void updateView() override;

    // The figures: a count is null, a text empty, without its row.
    QVariant countOfClips() const { return mCounts.value(0); }
    QVariant countOfAllOwners() const { return mCounts.value(1); }
    QVariant countOfSidecars() const { return mCounts.value(2); }
    QVariant countOfDocuments() const { return mCounts.value(3); }
    QVariant countOfFlaggedClips() const { return mCounts.value(4); }
    QVariant countOfGradedClips() const { return {}; }
    QString clipsSizeString() const { return mSizes.value(0); }
    QString allOwnersSizeString() const { return mSizes.value(1); }
    QString sidecarsSizeString() const { return mSizes.value(2); }
    QString documentsSizeString() const { return mSizes.value(3); }
    QString flaggedClipsSizeString() const { return mSizes.value(4); }
    QString gradedClipsSizeString() const { return {}; }
    QString clipsDurationString() const { return mDurations.value(0); }
    QString flaggedClipsDurationString() const { return mDurations.value(4); }
    QString gradedClipsDurationString() const { return {}; }
    QString placeholderDurationString() const { return {}; }

    KXBarView* barView() const { return mBarView; }
    void setBarView(KXBarView* view) { mBarView = view; }
    // The six shares last handed to the bars.
    QList<double> levels() const { return mLevels; }

private:
    void resetProperties();

    QList<QVariant> mCounts;
    QStringList mSizes;
    QStringList mDurations;
    QList<double> mLevels;
    QPointer<KXBarView> mBarView;
};
