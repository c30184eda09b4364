/*
 * Shows one job item at a time, swapping between two detail controllers and a placeholder. Callers
 * bracket additions and removals with beginChanges() and commitChanges(), which only collect them;
 * commitChanges() then queues an operation. That operation waits until the previous view change is
 * finished and passes the work to the main thread, where dequeuePendingChanges() updates the list
 * and picks mNext, and updateView() puts its view in the container. markUpdated() then lets the
 * next operation through.
 */
#include "app/activity/KXStatusJobViewController.h"

#include "app/activity/KXStatusJobDetailViewController.h"
#include "platform/core/KPMainThread.h"
#include "platform/core/KPOperation.h"
#include "platform/core/KPOperationQueue.h"
#include "platform/ui/KPLayouts.h"

#include <QHBoxLayout>
#include <QToolButton>
#include <QVBoxLayout>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

// Held by shared pointer in the controller, the operations and the main-thread calls, so the mutex
// and condition outlive the controller while any of these still needs them.
struct KXStatusJobViewController::KXUpdateState
{
    std::mutex mutex;
    std::condition_variable condition;
    // True while no view change is on its way to the main thread.
    bool canUpdate = true;
    // Read and cleared on the main thread only.
    KXStatusJobViewController* controller = nullptr;
};

namespace {

// The waiting operation of the status job view: its body is given the operation, to ask whether
// it was cancelled.
class KXStatusJobViewUpdateOperation : public KPOperation
{
public:
    explicit KXStatusJobViewUpdateOperation(std::function<void(const KPOperation&)> body) : mBody(std::move(body)) {}
    // Passes itself on, so that the body can see a cancellation that arrives while it waits.
    void main() override { mBody(*this); }

private:
    std::function<void(const KPOperation&)> mBody;
};

QWidget* kxBuildStatusJobView(KPResponder& owner)
{
    auto* controller = dynamic_cast<KXStatusJobViewController*>(&owner);
    if (!controller)
        return nullptr;
    auto* root = new QWidget;
    root->setObjectName(QStringLiteral("statusJobView"));
    auto* row = new QHBoxLayout(root);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* previous = new QToolButton;
    previous->setObjectName(QStringLiteral("previousButton"));
    previous->setArrowType(Qt::LeftArrow);
    previous->setAutoRaise(true);
    auto* container = new QWidget;
    container->setObjectName(QStringLiteral("containerView"));
    // updateView() casts the container's layout to this type, so the two must change together.
    auto* pin = new QVBoxLayout(container);
    pin->setContentsMargins(0, 0, 0, 0);
    auto* next = new QToolButton;
    next->setObjectName(QStringLiteral("nextButton"));
    next->setArrowType(Qt::RightArrow);
    next->setAutoRaise(true);
    row->addWidget(previous);
    row->addWidget(container, 1);
    row->addWidget(next);
    controller->setOutlets(container, previous, next);
    return root;
}

const KPLayoutRegistration kKXStatusJobViewLayout("KXStatusJobView", kxBuildStatusJobView);

} // namespace

KXStatusJobViewController::KXStatusJobViewController()
    : mControllerA(std::make_unique<KXStatusJobDetailViewController>()),
      mControllerB(std::make_unique<KXStatusJobDetailViewController>()),
      mPlaceholderController(std::make_unique<KXStatusJobPlaceholderViewController>()),
      mState(std::make_shared<KXUpdateState>()), mViewUpdateQueue(std::make_unique<KPOperationQueue>())
{
    // Makes the placeholder the first view shown.
    mNext = mPlaceholderController.get();
    mState->controller = this;
    // One operation at a time, so view changes are handed over in order.
    mViewUpdateQueue->setMaxConcurrentOperationCount(1);
    mViewUpdateQueue->setName(QStringLiteral("KXStatusJobViewUpdates"));
    // Comes last: loading the view leads to viewDidLoad(), which already needs the state and the
    // queue.
    view();
}

KXStatusJobViewController::~KXStatusJobViewController()
{
    // Cancelled before the wake-up below, so that a woken operation sees it and ends.
    mViewUpdateQueue->cancelAllOperations();
    {
        std::lock_guard lock(mState->mutex);
        mState->controller = nullptr;
    }
    // A waiting operation wakes, finds itself cancelled and ends; the queue lives on until then.
    mState->condition.notify_all();
}

KXStatusJobPlaceholderViewController* KXStatusJobViewController::jobPlaceholderViewController() const
{
    return static_cast<KXStatusJobPlaceholderViewController*>(mPlaceholderController.get());
}

void KXStatusJobViewController::setOutlets(QWidget* container, QAbstractButton* previous, QAbstractButton* next)
{
    mContainerView = container;
    mPreviousButton = previous;
    mNextButton = next;
}

void KXStatusJobViewController::viewDidLoad()
{
    KUViewController::viewDidLoad();
    {
        std::lock_guard lock(mState->mutex);
        mState->canUpdate = true;
    }
    updateButtons();
    // Brings up the placeholder chosen in the constructor, without any pending change.
    dispatchViewUpdate();
}

void KXStatusJobViewController::setPlaceholderDetailViewItem(const KXStatusJobDetailViewItemRef& item)
{
    mPlaceholderItem = item;
    mPlaceholderController->setRepresentedItem(item);
}

void KXStatusJobViewController::setTextColor(const QColor& color)
{
    // Reaches only the two job controllers; the placeholder keeps its own colour.
    mTextColor = color;
    mControllerA->setTextColor(color);
    mControllerB->setTextColor(color);
}

void KXStatusJobViewController::setImageColor(const QColor& color)
{
    mImageColor = color;
    mControllerA->setImageColor(color);
    mControllerB->setImageColor(color);
}

// Keeps the mutex locked until commitChanges(), which must follow on the same thread. The mutex is
// not recursive, so batches cannot nest, and nothing called in between may lock it, as
// markUpdated() does.
void KXStatusJobViewController::beginChanges()
{
    mState->mutex.lock();
}

// Only notes the item; the list changes later, in dequeuePendingChanges(). Null is ignored, which
// lets indexOfItem() use the entries unchecked.
void KXStatusJobViewController::addDetailViewItem(const KXStatusJobDetailViewItemRef& item)
{
    if (item)
        mPendingInsertions.append(item);
}

void KXStatusJobViewController::removeDetailViewItem(const KXStatusJobDetailViewItemRef& item)
{
    if (item)
        mPendingDeletions.append(item);
}

void KXStatusJobViewController::commitChanges()
{
    // A batch that only changed items in place shows through their bindings: no view change.
    const bool changed = !mPendingInsertions.isEmpty() || !mPendingDeletions.isEmpty();
    // Unlocked before dispatching, so the new operation need not block on this batch.
    mState->mutex.unlock();
    if (changed)
        dispatchViewUpdate();
}

void KXStatusJobViewController::dispatchViewUpdate()
{
    // The operation captures the state and not this, as it may still be running when the
    // controller is destroyed.
    const std::shared_ptr<KXUpdateState> state = mState;
    auto operation = std::make_shared<KXStatusJobViewUpdateOperation>([state](const KPOperation& self) {
        std::unique_lock lock(state->mutex);
        // The wait is bounded so that a cancelled operation gives the queue up within a second
        // even when nothing signals it.
        while (!state->canUpdate) {
            if (self.isCancelled())
                return;
            state->condition.wait_for(lock, std::chrono::seconds(1));
        }
        if (self.isCancelled())
            return;
        // Stays false until markUpdated(), which holds back the next operation while this change
        // is on its way.
        state->canUpdate = false;
        KPMainThread::perform([state] {
            // Null once the controller has been destroyed; the call then does nothing.
            if (KXStatusJobViewController* controller = state->controller) {
                controller->dequeuePendingChanges();
                controller->updateView();
            }
        });
    });
    // Older operations can be dropped because the pending changes are kept in the controller:
    // after three quick commits the last operation handles what all three collected. Cancelling
    // must come before adding, or the new operation would be cancelled too.
    mViewUpdateQueue->cancelAllOperations();
    mViewUpdateQueue->addOperation(operation);
}

void KXStatusJobViewController::dequeuePendingChanges()
{
    // Deletions go first, so a job can be replaced in one batch. If the only item is removed and a
    // new object with the same identifier added, the list empties and mNext becomes the
    // placeholder, then the new item is accepted and mNext becomes controller A before anything is
    // drawn.
    for (const KXStatusJobDetailViewItemRef& item : std::as_const(mPendingDeletions))
        dropDetailViewItem(item);
    // Only the newest insertion is accepted; the owner offers the others again with its next batch.
    if (!mPendingInsertions.isEmpty())
        acceptDetailViewItem(mPendingInsertions.constLast());
    mPendingDeletions.clear();
    mPendingInsertions.clear();
}

// Matches by identifier through isEqual(), so an item without one is never found.
qsizetype KXStatusJobViewController::indexOfItem(const QList<KXStatusJobDetailViewItemRef>& items,
                                                 const KXStatusJobDetailViewItemRef& item) const
{
    for (qsizetype i = 0; i < items.size(); ++i)
        if (items[i]->isEqual(item.get()))
            return i;
    return -1;
}

void KXStatusJobViewController::acceptDetailViewItem(const KXStatusJobDetailViewItemRef& item)
{
    // A job already listed is not added twice.
    if (indexOfItem(mJobDetailViewItems, item) >= 0)
        return;
    mJobDetailViewItems.append(item);
    KXStatusJobDetailViewController* placeholder = mPlaceholderController.get();
    // The item is shown at once only if the placeholder is on screen or about to be. Otherwise it
    // just joins the list, and the view stays on the current job.
    if (mCurrent == placeholder || mNext == placeholder) {
        mControllerA->setRepresentedItem(item);
        mControllerB->setRepresentedItem(nullptr);
        mNext = mControllerA.get();
    } else {
        updateButtons();
    }
}

void KXStatusJobViewController::dropDetailViewItem(const KXStatusJobDetailViewItemRef& item)
{
    const qsizetype index = indexOfItem(mJobDetailViewItems, item);
    if (index < 0)
        return;
    mJobDetailViewItems.removeAt(index);
    if (mJobDetailViewItems.isEmpty()) {
        mNext = mPlaceholderController.get();
    } else if (mCurrent && mCurrent->representedItem() && mCurrent->representedItem()->isEqual(item.get())) {
        // Takes the controller that is not on screen, so the visible one keeps its content until
        // the swap. With items 1, 2, 3 and item 1 shown in A, dropping 1 puts 2 into B and makes B
        // next.
        KXStatusJobDetailViewController* other = mCurrent != mControllerA.get() ? mControllerA.get() : mControllerB.get();
        other->setRepresentedItem(mJobDetailViewItems.constFirst());
        mNext = other;
    } else {
        updateButtons();
    }
}

// Every path through updateView() has to call this, or later operations would wait until they are
// cancelled.
void KXStatusJobViewController::markUpdated()
{
    {
        std::lock_guard lock(mState->mutex);
        mState->canUpdate = true;
    }
    mState->condition.notify_all();
}

void KXStatusJobViewController::updateView()
{
    QWidget* currentView = mCurrent ? mCurrent->view() : nullptr;
    QWidget* nextView = mNext ? mNext->view() : nullptr;
    if (!nextView || !mContainerView) {
        // Nothing new to show, or nowhere to show it; the current view stays.
        markUpdated();
        return;
    }
    if (nextView == currentView) {
        markUpdated();
        return;
    }
    // The new view fills the container; the old one goes back to its controller.
    auto* pin = static_cast<QVBoxLayout*>(mContainerView->layout());
    if (currentView && currentView->parentWidget() == mContainerView) {
        pin->removeWidget(currentView);
        currentView->hide();
        // Without a parent the view is no longer destroyed along with the container and can be
        // shown again later.
        currentView->setParent(nullptr);
    }
    pin->addWidget(nextView);
    // Needed for a view that was hidden when it was swapped out earlier.
    nextView->show();
    mCurrent = mNext;
    // Null means that no change is due, so an update that picks no new controller leaves the view
    // alone.
    mNext = nullptr;
    markUpdated();
    updateButtons();
}

// Hides both buttons, whatever the number of items; a button not yet set or already destroyed is
// skipped.
void KXStatusJobViewController::updateButtons()
{
    for (QAbstractButton* button : {mPreviousButton.data(), mNextButton.data()})
        if (button)
            button->hide();
}
