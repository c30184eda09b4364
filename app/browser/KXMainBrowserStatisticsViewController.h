#pragma once

#include "utilities/operations/ui/KUViewController.h"

#include <QPointer>
#include <memory>

class KXMainProjectOverviewController;
class KXSelectionController;
class KXStatisticsViewController;
class QHBoxLayout;

// The statistics tab of the centre browser: the project overview above the four statistics
// panes (general and rating in one row, label and backup in the next), the general pane kept
// 1.5 times as wide as the rating pane and the label pane 1.5 times the backup pane.
class KXMainBrowserStatisticsViewController : public KUViewController
{
    KP_OBJECT(KXMainBrowserStatisticsViewController)
public:
    // Over the shared selection controller, or a test's; the view is loaded at once.
    explicit KXMainBrowserStatisticsViewController(std::shared_ptr<KXSelectionController> selection = {});
    ~KXMainBrowserStatisticsViewController() override;

    QString nibName() const override { return QStringLiteral("KXMainBrowserStatisticsView"); }

    KXMainProjectOverviewController* projectOverviewController() const { return mOverview.get(); }
    KXStatisticsViewController* generalStatisticsViewController() const { return mGeneral.get(); }
    KXStatisticsViewController* ratingStatisticsViewController() const { return mRating.get(); }
    KXStatisticsViewController* labelStatisticsViewController() const { return mLabel.get(); }
    KXStatisticsViewController* backupStatisticsViewController() const { return mBackup.get(); }
    QWidget* containerView() const { return mContainerView; }

    // Adds the two width ties once, however often it is woken.
    void awakeFromNib();
    void viewDidLoad() override { awakeFromNib(); }

    // Filled by the layout.
    void setContainerView(QWidget* view) { mContainerView = view; }
    void setPaneRows(QHBoxLayout* upper, QHBoxLayout* lower)
    {
        mUpperRow = upper;
        mLowerRow = lower;
    }

private:
    std::unique_ptr<KXMainProjectOverviewController> mOverview;
    std::unique_ptr<KXStatisticsViewController> mGeneral;
    std::unique_ptr<KXStatisticsViewController> mRating;
    std::unique_ptr<KXStatisticsViewController> mLabel;
    std::unique_ptr<KXStatisticsViewController> mBackup;
    QPointer<QWidget> mContainerView;
    QPointer<QHBoxLayout> mUpperRow;
    QPointer<QHBoxLayout> mLowerRow;
    bool mDidAwakeFromNib = false;
};
