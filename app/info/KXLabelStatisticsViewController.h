#pragma once

#include "app/info/KXStatisticsViewController.h"

// The labels pane: the clips of each of the eight labels, labels 0-3 in the left bars and 4-7
// in the right ones.
class KXLabelStatisticsViewController : public KXStatisticsViewController
{
    KP_OBJECT(KXLabelStatisticsViewController)
public:
    KXLabelStatisticsViewController();
    ~KXLabelStatisticsViewController() override;

    QString nibName() const override { return QStringLiteral("KXLabelStatisticsView"); }
    void updateView() override;

    // countOfLabel0 … countOfLabel7.
    qint64 countOfLabel(int label) const { return mFigures.counts.value(label); }
    QList<double> shares() const { return mFigures.shares; }

    KXBarView* leftBarView() const { return mLeftBarView; }
    KXBarView* rightBarView() const { return mRightBarView; }
    void setBarViews(KXBarView* left, KXBarView* right)
    {
        mLeftBarView = left;
        mRightBarView = right;
    }

private:
    KXStatisticsCounts mFigures;
    QPointer<KXBarView> mLeftBarView;
    QPointer<KXBarView> mRightBarView;
};
