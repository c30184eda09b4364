#pragma once

#include "app/info/KXStatisticsViewController.h"

// The ratings pane: the clips of each rating, the bars from five stars down to none.
class KXRatingStatisticsViewController : public KXStatisticsViewController
{
    KP_OBJECT(KXRatingStatisticsViewController)
public:
    KXRatingStatisticsViewController();
    ~KXRatingStatisticsViewController() override;

    QString nibName() const override { return QStringLiteral("KXRatingStatisticsView"); }
    void updateView() override;

    // countOfZeroStarRating … countOfFiveStarRating by stars.
    qint64 countOfStarRating(int stars) const { return mFigures.counts.value(stars); }

    KXBarView* barView() const { return mBarView; }
    void setBarView(KXBarView* view) { mBarView = view; }

private:
    KXStatisticsCounts mFigures;
    QPointer<KXBarView> mBarView;
};
