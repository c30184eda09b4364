#pragma once

#include "shared/shell/KXMainAbstractViewController.h"

#include <QPointer>
#include <memory>

class KPSplitView;
class KPTabBar;
class KXWorkHistoryViewController;
class KXWorkQueueViewController;
class QAbstractButton;

// The Activity main view, a process-wide singleton made on first call on the main thread: the
// layout "KXMasterActivityView" with the browser's tab strip shown greyed out (the table view
// selected) over a split view of the history list, the queue list and a collapsible detail
// pane. Activation and deactivation reach both lists; divider positions persist under the split
// view's autosave name "activitySplitView".
class KXMasterActivityViewController : public KXCenterTabController
{
    KP_OBJECT(KXMasterActivityViewController)

public:
    static inline const QString KXActivitySplitViewAutosaveKey =
        QStringLiteral("NSSplitView Subview Frames activitySplitView");
    static constexpr double kHistoryMinimumSize = 70;
    static constexpr double kQueueMinimumSize = 100;

    static KXMasterActivityViewController& sharedController();
    // An instance apart from the shared one (tests and the gallery), over the shared work
    // selection controller; awakeFromNib() completes it.
    KXMasterActivityViewController();
    ~KXMasterActivityViewController() override;

    void viewWillBecomeActive(const QVariant& sender) override;
    void viewWillBecomeInactive(const QVariant& sender) override;
    // The one-time set-up, run while didAwakeFromNib() is false.
    void awakeFromNib();
    void setupTabBar();
    // Shows the detail pane (divider 1 to 100) when it is collapsed, else hides it.
    void triggerDetailView(const QVariant& sender = QVariant());

    KPTabBar* tabBar() const;
    KPSplitView* splitView() const;
    QWidget* workQueueViewContainer() const { return mWorkQueueViewContainer; }
    QWidget* workHistoryViewContainer() const { return mWorkHistoryViewContainer; }
    QWidget* detailViewContainer() const { return mDetailViewContainer; }
    QAbstractButton* detailViewButton() const;
    bool didAwakeFromNib() const { return mDidAwakeFromNib; }
    KXWorkHistoryViewController* workHistoryViewController() const { return mWorkHistoryViewController.get(); }
    KXWorkQueueViewController* workQueueViewController() const { return mWorkQueueViewController.get(); }

    // The layout's outlets, set by its builder.
    void setLayoutOutlets(KPTabBar* tabBar, KPSplitView* splitView, QWidget* queue, QWidget* history, QWidget* detail,
                          QAbstractButton* detailButton);

private:
    QPointer<KPTabBar> mTabBar;
    QPointer<KPSplitView> mSplitView;
    QPointer<QWidget> mWorkQueueViewContainer;
    QPointer<QWidget> mWorkHistoryViewContainer;
    QPointer<QWidget> mDetailViewContainer;
    QPointer<QAbstractButton> mDetailViewButton;
    bool mDidAwakeFromNib = false;
    std::shared_ptr<KXWorkHistoryViewController> mWorkHistoryViewController;
    std::shared_ptr<KXWorkQueueViewController> mWorkQueueViewController;
};
