#pragma once

#include "model/KXModelForward.h"
#include "platform/core/KPKeyValueObserving.h"
#include "platform/ui/KPViewController.h"
#include "ui/kit/KIColorizedViews.h"

#include <QPointer>
#include <memory>

class KIGradientBox;
class KPArrayController;
class KPTableColumn;
class KPTreeController;
class KXActivityGeneralArchiveTaskInfoViewController;
class KXActivityGeneralCopyJobInfoViewController;
class KXActivityGeneralCopyTaskInfoViewController;
class KXActivityGeneralOffloadJobInfoViewController;
class KXActivityGeneralRenderJobInfoView;
class KXActivityGeneralRenderTaskInfoViewController;
class KXActivityGeneralRestoreTaskInfoViewController;
class KXActivityGeneralVerifyJobInfoViewController;
class KXActivityGeneralVerifyTaskInfoViewController;
class KXActivityInfoSeparatorView;
class KXWorkInformationBackgroundView;
class QTableView;
class QToolButton;
class QWidget;

// The job chooser: the "Job" section with the jobs that restarted the shown job and, below, the
// view of the job's exact class (none for other kinds).
class KXActivityGeneralJobInfoViewController : public KPViewController
{
    KP_OBJECT(KXActivityGeneralJobInfoViewController)
public:
    KXActivityGeneralJobInfoViewController();
    ~KXActivityGeneralJobInfoViewController() override;
    QString nibName() const override { return QStringLiteral("KXActivityGeneralJobInfoView"); }

    void viewDidLoad() override;
    // The kind view of the represented job placed in the detail area.
    void prepareDetailView();
    // The kind controller of a job's exact class; null for other classes.
    KPViewController* kindControllerForObject(const KPObjectRef& object) const;
    void selectOriginalJob();
    // The job in the clicked row of the restart table, while that table has a selection.
    void selectRestartedJob(int clickedRow);
    // Selects the job's top-level node in the work history (the first node when it is not one).
    void selectJobInWorkHistory(const KXActivityJobRef& job);
    // The work history's tree; the shared activity centre's unless one is set (tests).
    KPTreeController* workHistoryTreeController() const;
    void setWorkHistoryTreeController(KPTreeController* tree) { mWorkHistoryTree = tree; }

    QWidget* buildLayout();
    KXActivityInfoSeparatorView* separatorView() const { return mSeparatorView; }
    QWidget* detailView() const { return mDetailView; }
    QTableView* restartedByTable() const { return mRestartedByTable; }
    std::shared_ptr<KPArrayController> restartedByArrayController() const { return mRestartedBy; }
    KXActivityGeneralOffloadJobInfoViewController* offloadJobInfoViewController() const { return mOffload.get(); }
    KXActivityGeneralCopyJobInfoViewController* theCopyJobInfoViewController() const { return mCopy.get(); }
    KXActivityGeneralVerifyJobInfoViewController* verifyJobInfoViewController() const { return mVerify.get(); }
    KXActivityGeneralRenderJobInfoView* renderJobInfoViewController() const { return mRender.get(); }

private:
    std::shared_ptr<KXActivityGeneralOffloadJobInfoViewController> mOffload;
    std::shared_ptr<KXActivityGeneralCopyJobInfoViewController> mCopy;
    std::shared_ptr<KXActivityGeneralVerifyJobInfoViewController> mVerify;
    std::shared_ptr<KXActivityGeneralRenderJobInfoView> mRender;
    std::shared_ptr<KPArrayController> mRestartedBy;
    KPKeyValueObservation mRepresentedObjectObservation;
    KPTreeController* mWorkHistoryTree = nullptr;
    QPointer<KXActivityInfoSeparatorView> mSeparatorView;
    QPointer<QWidget> mDetailView;
    QPointer<QTableView> mRestartedByTable;
    std::unique_ptr<class KPArrayModel> mRestartedByModel;
};

// The task chooser: the view of the task's exact class (none for other kinds).
class KXActivityGeneralTaskInfoViewController : public KPViewController
{
    KP_OBJECT(KXActivityGeneralTaskInfoViewController)
public:
    KXActivityGeneralTaskInfoViewController();
    ~KXActivityGeneralTaskInfoViewController() override;
    QString nibName() const override { return QStringLiteral("KXActivityGeneralTaskInfoView"); }

    void setRepresentedObject(const QVariant& object) override;
    void setDetailInfoViewController(KPViewController* controller);
    KPViewController* kindControllerForObject(const KPObjectRef& object) const;

    QWidget* buildLayout();
    QWidget* detailView() const { return mDetailView; }
    KXActivityGeneralArchiveTaskInfoViewController* archiveTaskInfoController() const { return mArchive.get(); }
    KXActivityGeneralCopyTaskInfoViewController* theCopyTaskInfoController() const { return mCopy.get(); }
    KXActivityGeneralRestoreTaskInfoViewController* restoreTaskInfoController() const { return mRestore.get(); }
    KXActivityGeneralVerifyTaskInfoViewController* verifyTaskInfoController() const { return mVerify.get(); }
    KXActivityGeneralRenderTaskInfoViewController* renderTaskInfoController() const { return mRender.get(); }

private:
    std::shared_ptr<KXActivityGeneralArchiveTaskInfoViewController> mArchive;
    std::shared_ptr<KXActivityGeneralCopyTaskInfoViewController> mCopy;
    std::shared_ptr<KXActivityGeneralRestoreTaskInfoViewController> mRestore;
    std::shared_ptr<KXActivityGeneralVerifyTaskInfoViewController> mVerify;
    std::shared_ptr<KXActivityGeneralRenderTaskInfoViewController> mRender;
    QPointer<QWidget> mDetailView;
};

// The activity detail: a header (gradient box, status icon, status box coloured by the work
// state) over the "General" separator and the chooser of the object selected in the activity
// lists. Two or no selected objects keep the last one shown.
class KXActivityGeneralInfoViewController : public KPViewController
{
    KP_OBJECT(KXActivityGeneralInfoViewController)
public:
    KXActivityGeneralInfoViewController();
    ~KXActivityGeneralInfoViewController() override;
    QString nibName() const override { return QStringLiteral("ActivityGeneralInfoView"); }

    void viewDidLoad() override;
    // The one-time set-up: the title, the header colours and the selection observation.
    void awakeFromNib();
    void setRepresentedObject(const QVariant& object) override;
    // The shown job's project (a task's job's) made current, its folder selected.
    void revealProject();

    // The list whose selection the detail follows: the shared work selection controller's
    // work items unless one is set before the view loads (the gallery).
    void setWorkItemsArrayController(KPArrayController* items) { mWorkItems = items; }

    // The gradient box's five colours, in the order bottom border, fill, fill ending, top
    // border, fill starting.
    static QList<QColor> headerColors();

    QWidget* buildLayout();
    KXActivityInfoSeparatorView* separatorView() const { return mSeparatorView; }
    QToolButton* activityStatusIcon() const { return mActivityStatusIcon; }
    KIGradientBox* gradientBox() const { return mGradientBox; }
    QWidget* detailView() const { return mDetailView; }
    KXWorkInformationBackgroundView* statusBox() const;
    KXActivityGeneralJobInfoViewController* jobInfoController() const { return mJobInfoController.get(); }
    KXActivityGeneralTaskInfoViewController* taskInfoController() const { return mTaskInfoController.get(); }

private:
    std::shared_ptr<KXActivityGeneralTaskInfoViewController> mTaskInfoController;
    std::shared_ptr<KXActivityGeneralJobInfoViewController> mJobInfoController;
    KPKeyValueObservation mSelectionObservation;
    KPArrayController* mWorkItems = nullptr;
    QPointer<KXActivityInfoSeparatorView> mSeparatorView;
    QPointer<QToolButton> mActivityStatusIcon;
    QPointer<KIGradientBox> mGradientBox;
    QPointer<QWidget> mDetailView;
    QPointer<KXWorkInformationBackgroundView> mStatusBox;
};

// Empties the detail area and places the view in it, filling it; the views taken out are kept
// by their controllers.
void kxPlaceViewInDetailView(QWidget* detailView, QWidget* view);
