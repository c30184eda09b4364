#pragma once

#include "app/activity/KXStatusJobDetailViewItem.h"
#include "utilities/operations/ui/KUViewController.h"

#include <QColor>
#include <QList>
#include <QPointer>
#include <memory>

class KPOperationQueue;
class KXStatusJobDetailViewController;
class KXStatusJobPlaceholderViewController;
class QAbstractButton;

// Shows one job at a time. The owner hands it detail items in batches (beginChanges, add and
// remove, commitChanges); the accepted items wait in a queue, one is shown, the oldest remaining
// one follows when the shown one is dropped, and the placeholder shows when none is left. View
// changes are throttled by one background operation that waits until the previous change has
// been applied before it hands the next one to the main thread; a newer batch cancels a waiting
// operation, and the recorded changes of all batches are applied together. The owner's calls are
// made on the main thread.
class KXStatusJobViewController : public KUViewController
{
    KP_OBJECT(KXStatusJobViewController)
public:
    KXStatusJobViewController();
    ~KXStatusJobViewController() override;

    QString nibName() const override { return QStringLiteral("KXStatusJobView"); }

    void beginChanges();
    void addDetailViewItem(const KXStatusJobDetailViewItemRef& item);
    void removeDetailViewItem(const KXStatusJobDetailViewItemRef& item);
    void commitChanges();
    // The accepted items, in the order of acceptance.
    QList<KXStatusJobDetailViewItemRef> detailViewItems() const { return mJobDetailViewItems; }

    KXStatusJobDetailViewItemRef placeholderDetailViewItem() const { return mPlaceholderItem; }
    void setPlaceholderDetailViewItem(const KXStatusJobDetailViewItemRef& item);
    QColor textColor() const { return mTextColor; }
    void setTextColor(const QColor& color);
    QColor imageColor() const { return mImageColor; }
    void setImageColor(const QColor& color);

    KXStatusJobDetailViewController* jobDetailViewControllerA() const { return mControllerA.get(); }
    KXStatusJobDetailViewController* jobDetailViewControllerB() const { return mControllerB.get(); }
    KXStatusJobPlaceholderViewController* jobPlaceholderViewController() const;
    // The controller whose view is in the container (null before the first update).
    KXStatusJobDetailViewController* currentViewController() const { return mCurrent; }
    QWidget* containerView() const { return mContainerView; }
    void setOutlets(QWidget* container, QAbstractButton* previous, QAbstractButton* next);

    void viewDidLoad() override;

private:
    struct KXUpdateState;

    void dispatchViewUpdate();
    void dequeuePendingChanges();
    void acceptDetailViewItem(const KXStatusJobDetailViewItemRef& item);
    void dropDetailViewItem(const KXStatusJobDetailViewItemRef& item);
    void updateView();
    void updateButtons();
    void markUpdated();
    qsizetype indexOfItem(const QList<KXStatusJobDetailViewItemRef>& items, const KXStatusJobDetailViewItemRef& item) const;

    QPointer<QWidget> mContainerView;
    QPointer<QAbstractButton> mNextButton;
    QPointer<QAbstractButton> mPreviousButton;
    QColor mTextColor;
    QColor mImageColor;
    KXStatusJobDetailViewItemRef mPlaceholderItem;
    QList<KXStatusJobDetailViewItemRef> mJobDetailViewItems;
    std::unique_ptr<KXStatusJobDetailViewController> mControllerA;
    std::unique_ptr<KXStatusJobDetailViewController> mControllerB;
    std::unique_ptr<KXStatusJobDetailViewController> mPlaceholderController;
    QList<KXStatusJobDetailViewItemRef> mPendingInsertions;
    QList<KXStatusJobDetailViewItemRef> mPendingDeletions;
    KXStatusJobDetailViewController* mNext = nullptr;
    KXStatusJobDetailViewController* mCurrent = nullptr;
    // The condition, canUpdate and the way back to this controller, shared with the waiting
    // operation, which may outlive the controller.
    std::shared_ptr<KXUpdateState> mState;
    std::unique_ptr<KPOperationQueue> mViewUpdateQueue;
};
