#pragma once

#include "model/KXActivityJob.h"
#include "platform/core/KPKeyValueObserving.h"
#include "platform/core/KPNotificationCenter.h"
#include "utilities/operations/ui/KUViewController.h"

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QString>
#include <memory>
#include <optional>

class KPTimer;
class KPViewAnimation;
class KXMainBrowserViewProtocol;
class KXPlaybackViewProtocol;
class KXSelectionController;
class KXStatusJobDetailViewItem;
class KXStatusJobViewController;
class KXStatusProgressViewController;
class KXStatusTimecodeViewController;
class KXWorkInformationBackgroundView;
class KXWorkStateController;
class QAbstractButton;

// The job status box of the main window. It follows the work-state controller: the job counts
// go to the progress bars and the state colours to the box at every update, the job view's items
// are brought in line with the listed jobs 0.1 s after the last update of a burst, and the job
// container shows the job view, or the playhead's timecode while the player tab is in front
// (pushed in from the top over 0.3 s). Main thread only.
class KXWorkInformationViewController : public KUViewController
{
    KP_OBJECT(KXWorkInformationViewController)
public:
    // What the box follows; a missing one is the process's shared instance. The browser is
    // observed for "tabViewIndex" and must also be a KXMainBrowserViewProtocol.
    struct Services
    {
        std::shared_ptr<KXSelectionController> selection;
        KPObject* browser = nullptr;
        KXPlaybackViewProtocol* player = nullptr;
        KXWorkStateController* workState = nullptr;
    };

    static constexpr double kItemRefreshDelay = 0.1;
    static constexpr double kPushDuration = 0.3;

    KXWorkInformationViewController();
    explicit KXWorkInformationViewController(Services services);
    ~KXWorkInformationViewController() override;

    QString nibName() const override { return QStringLiteral("KXWorkInformationView"); }
    void viewDidLoad() override;
    // The one-time setup; a second call does nothing.
    void awakeFromNib();

    // Handler of the work-state controller's update notification: counts, colours, a delayed
    // item refresh and the container's view.
    void workStateControllerDidUpdate();
    void updateJobDetailViewItems();
    void colorizeViews();
    // Chooses the container's view at the main loop's next turn.
    void updateView();

    KXWorkInformationBackgroundView* backgroundView() const;
    QWidget* jobContainerView() const { return mJobContainerView; }
    QWidget* progressContainerView() const { return mProgressContainerView; }
    QAbstractButton* previousJobButton() const;
    QAbstractButton* nextJobButton() const;
    KXStatusTimecodeViewController* timecodeViewController() const { return mTimecodeViewController.get(); }
    KXStatusJobViewController* jobViewController() const { return mJobViewController.get(); }
    KXStatusProgressViewController* progressViewController() const { return mProgressViewController.get(); }
    std::shared_ptr<KXStatusJobDetailViewItem> placeholderDetailViewItem() const { return mPlaceholderItem; }
    // The push under way, if any.
    std::shared_ptr<KPViewAnimation> runningTransition() const { return mTransition; }
    bool didAwakeFromNib() const { return mDidAwakeFromNib; }

    // The layout's objects.
    void setOutlets(QWidget* jobContainer, QWidget* progressContainer, QAbstractButton* previous, QAbstractButton* next);
    void setProgressViewController(std::shared_ptr<KXStatusProgressViewController> controller);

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

private:
    void registerForNotifications();
    void showWantedView();
    KXWorkStateController& workState() const;
    QWidget* wantedView() const;

    Services mServices;
    KXMainBrowserViewProtocol* mBrowser = nullptr;
    QPointer<QWidget> mJobContainerView;
    QPointer<QWidget> mProgressContainerView;
    QPointer<QAbstractButton> mPreviousJobButton;
    QPointer<QAbstractButton> mNextJobButton;
    std::unique_ptr<KXStatusTimecodeViewController> mTimecodeViewController;
    std::unique_ptr<KXStatusJobViewController> mJobViewController;
    std::shared_ptr<KXStatusProgressViewController> mProgressViewController;
    std::shared_ptr<KXStatusJobDetailViewItem> mPlaceholderItem;
    bool mDidAwakeFromNib = false;
    KPKeyValueObservation mTabObservation;
    KPKeyValueObservation mFolderObservation;
    KPKeyValueObservation mProjectNameObservation;
    KPNotificationObservation mWorkStateObservation;
    std::optional<StateColorKeys> mAppliedColorKeys;
    std::shared_ptr<KPTimer> mItemRefreshTimer;
    std::shared_ptr<KPViewAnimation> mTransition;
    std::shared_ptr<bool> mAlive = std::make_shared<bool>(true);
};
