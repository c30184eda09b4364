#pragma once

#include "utilities/operations/ui/KUViewController.h"

#include <QPointer>
#include <memory>

class KXBackupStatisticsViewController;
class KXGeneralStatisticsViewController;
class KXLabelStatisticsViewController;
class KXMainProjectOverviewController;
class KXProjectSettingsViewController;
class KXRatingStatisticsViewController;
class KXSelectionController;
class QHBoxLayout;

// The statistics tab of the centre browser: the project overview with the project settings above
// the four statistics panes (general and rating in one row, label and backup in the next), the general pane kept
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
    KXProjectSettingsViewController* projectSettingsViewController() const { return mSettings.get(); }
    KXGeneralStatisticsViewController* generalStatisticsViewController() const { return mGeneral.get(); }
    KXRatingStatisticsViewController* ratingStatisticsViewController() const { return mRating.get(); }
    KXLabelStatisticsViewController* labelStatisticsViewController() const { return mLabel.get(); }
    KXBackupStatisticsViewController* backupStatisticsViewController() const { return mBackup.get(); }
    QWidget* containerView() const;

    // Adds the two width ties once, however often it is woken.
    void awakeFromNib();
    void viewDidLoad() override { awakeFromNib(); }

    // Filled by the layout.
    void setContainerView(QWidget* view);
    void setPaneRows(QHBoxLayout* upper, QHBoxLayout* lower);

private:
    std::unique_ptr<KXMainProjectOverviewController> mOverview;
    std::unique_ptr<KXProjectSettingsViewController> mSettings;
    std::unique_ptr<KXGeneralStatisticsViewController> mGeneral;
    std::unique_ptr<KXRatingStatisticsViewController> mRating;
    std::unique_ptr<KXLabelStatisticsViewController> mLabel;
    std::unique_ptr<KXBackupStatisticsViewController> mBackup;
    QPointer<QWidget> mContainerView;
    QPointer<QHBoxLayout> mUpperRow;
    QPointer<QHBoxLayout> mLowerRow;
    bool mDidAwakeFromNib = false;
};
