/*
 * Follows a wizard's operations from whatever thread they report on and shows their progress in a
 * sheet. Step notifications are stored under the mutex and drawn later by updateUI() on the main
 * thread. showProgressForOperations() keeps a list of the operations still running;
 * operationMayHaveEnded() takes each one out as it ends, and the call that empties the list
 * schedules the final step. That step tells the delegate and then ends the sheet. Work posted to
 * the main thread holds only a weak reference, so it does nothing once the controller is gone.
 */
#include "app/wizards/KXWizardProgressPanelController.h"

#include "app/wizards/KXWizardProgressPanelDelegate.h"
#include "jobs/registration/KXRegisterResourceOwnerOperation.h"
#include "platform/core/KPMainThread.h"
#include "platform/core/KPOperation.h"
#include "platform/ui/KPLayouts.h"
#include "platform/ui/KPPresenter.h"
#include "shared/shell/KXMainWindow.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

namespace {
const QString kKXIsFinishedKey = QStringLiteral("isFinished");
const QString kKXIsDroppedKey = QStringLiteral("isDropped");

std::function<QWidget*()>& kxMainWindowProvider()
{
    // Created on first use, so it does not depend on the order in which static objects are
    // initialized.
    static std::function<QWidget*()> provider;
    return provider;
}

// A small window with the message above a determinate bar.
QWidget* kxBuildModalProgressPanel(KPResponder& owner)
{
    auto* controller = dynamic_cast<KXWizardProgressPanelController*>(&owner);
    if (!controller)
        return nullptr;
    auto* window = new QWidget(nullptr, Qt::Dialog);
    window->setObjectName(QStringLiteral("KXWizardModalProgressPanel"));
    window->setWindowTitle(QStringLiteral("Progress"));
    window->resize(460, 96);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(20, 16, 20, 16);
    auto* text = new QLabel(window);
    text->setObjectName(QStringLiteral("progressTextField"));
    auto* bar = new QProgressBar(window);
    bar->setObjectName(QStringLiteral("progressIndicator"));
    bar->setRange(0, KXWizardProgressPanelController::progressBarMaximum);
    bar->setValue(0);
    bar->setTextVisible(false);
    layout->addWidget(text);
    layout->addWidget(bar);
    // The labels belong to the window; the controller only keeps guarded pointers to them.
    controller->setOutlets(text, bar);
    return window;
}

const KPLayoutRegistration kKXModalProgressPanelLayout("KXWizardModalProgressPanel", kxBuildModalProgressPanel);

bool kxHasEnded(const KPOperation& operation)
{
    return operation.isFinished() || operation.isDropped();
}
} // namespace

std::shared_ptr<KXWizardProgressPanelController> KXWizardProgressPanelController::create()
{
    auto controller = std::make_shared<KXWizardProgressPanelController>();
    // Loading runs the builder above, which sets the outlets. The notification observation comes
    // last, because a post may arrive from another thread at once and needs mSelf to be set.
    if (!controller->loadWindow())
        return nullptr;
    controller->mSelf = controller;
    // Removing the observation waits for posts under way, so the raw pointer outlives each call;
    // no strong reference is taken on the posting thread, where the last one must never go.
    KXWizardProgressPanelController* raw = controller.get();
    controller->mStepObservation =
        KPNotificationObservation(KXModalOperationStepFinished, nullptr, [raw](const KPNotification& notification) {
            raw->newProgressMessageAvailable(notification);
        });
    return controller;
}

KXWizardProgressPanelController::KXWizardProgressPanelController() = default;

KXWizardProgressPanelController::~KXWizardProgressPanelController()
{
    // Notifications are stopped before any member goes away. When the sheet is ended here, its
    // callback can no longer lock the weak reference, so sheetDidEnd() does not run on a dying
    // object.
    mStepObservation.reset();
    mOperationObservations.clear();
    if (mSheetShown && window())
        KPPresenter::shared().endSheet(window(), KPModalResponseCancel);
}

void KXWizardProgressPanelController::setOutlets(QLabel* textField, QProgressBar* indicator)
{
    mProgressTextField = textField;
    mProgressIndicator = indicator;
}

void KXWizardProgressPanelController::newProgressMessageAvailable(const KPNotification& notification)
{
    {
        // The values are stored before the flag is tested. With three posts before the main thread
        // gets its turn, the first schedules an update, the other two only replace the values, and
        // the single update shows the third.
        std::lock_guard<std::mutex> lock(mMutex);
        mCurrentUserInfo = notification.userInfo;
    }
    if (mUpdatePending.exchange(true, std::memory_order_acq_rel))
        return;
    KPMainThread::perform([weak = mSelf] {
        if (auto strong = weak.lock())
            strong->updateUI();
    });
}

void KXWizardProgressPanelController::updateUI()
{
    // Cleared before reading, so that a post after the read asks for another update.
    mUpdatePending.store(false, std::memory_order_release);
    QString message;
    double progress = 0;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        message = mCurrentUserInfo.value(KXModalOperationMessageKey).toString();
        progress = mCurrentUserInfo.value(KXModalOperationProgressKey).toDouble();
    }
    ++mUpdateCount;
    if (mProgressTextField)
        mProgressTextField->setText(message);
    // The fraction is scaled, rounded and clamped: 0.4567 gives 457, and 1.2 gives 1200, which
    // becomes 1000. A missing progress value reads as 0.
    if (mProgressIndicator)
        mProgressIndicator->setValue(qBound(0, qRound(progress * progressBarMaximum), progressBarMaximum));
}

void KXWizardProgressPanelController::showProgressForOperations(const QList<std::shared_ptr<KPOperation>>& operations)
{
    {
        // The list is filled before anything is observed, since an operation may end on another
        // thread right away and operationMayHaveEnded() must find it there. The entries must not
        // be null.
        std::lock_guard<std::mutex> lock(mMutex);
        mOperations = operations;
        mEndScheduled = false;
    }
    mOperationObservations.clear();
    for (const std::shared_ptr<KPOperation>& operation : operations) {
        KPOperation* observed = operation.get();
        // Both keys are watched, because a dropped operation never becomes finished and would
        // otherwise hold the sheet open.
        for (const QString& key : {kKXIsFinishedKey, kKXIsDroppedKey}) {
            mOperationObservations.push_back(
                kpObserve(observed, key, 0, [this, observed](const QString&, KPObject*, const KPKeyValueChange&) {
                    operationMayHaveEnded(observed);
                }));
        }
    }
    if (QWidget* sheet = window()) {
        mSheetShown = true;
        KPPresenter::shared().beginSheet(sheet, mainWindow(), [weak = mSelf](int returnCode) {
            if (auto strong = weak.lock())
                strong->sheetDidEnd(returnCode);
        });
    }
    // Operations that had ended before they were handed over never announce it again.
    for (const std::shared_ptr<KPOperation>& operation : operations)
        operationMayHaveEnded(operation.get());
    bool none = false;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // True only when an empty list was handed over; otherwise the removal of the last
        // operation has already set mEndScheduled.
        none = mOperations.isEmpty() && !mEndScheduled;
        if (none)
            mEndScheduled = true;
    }
    if (none)
        allOperationsEnded();
}

void KXWizardProgressPanelController::operationMayHaveEnded(KPOperation* operation)
{
    if (!kxHasEnded(*operation))
        return;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        const qsizetype before = mOperations.size();
        mOperations.removeIf([operation](const std::shared_ptr<KPOperation>& o) { return o.get() == operation; });
        // Goes on only for the call that removes the last operation. With A and B running, A's end
        // leaves B and returns; B's end empties the list and schedules the finish. A repeated
        // report removes nothing, so the size is unchanged and it returns here.
        if (mOperations.size() == before || !mOperations.isEmpty() || mEndScheduled)
            return;
        mEndScheduled = true;
    }
    // Called after the lock is released, so nothing further runs while the mutex is held.
    allOperationsEnded();
}

void KXWizardProgressPanelController::allOperationsEnded()
{
    // Always on a later turn of the main loop, also when everything had ended at the start.
    KPMainThread::perform([weak = mSelf] {
        auto strong = weak.lock();
        if (!strong)
            return;
        // Cleared here and not in operationMayHaveEnded(), which may itself be running inside one
        // of these observations.
        strong->mOperationObservations.clear();
        if (strong->mDelegate)
            strong->mDelegate->modalProgressPanelControllerDidFinish(strong.get());
        // Tested after the delegate call, which may already have ended the sheet.
        if (strong->mSheetShown && strong->window())
            KPPresenter::shared().endSheet(strong->window(), KPModalResponseOK);
    });
}

void KXWizardProgressPanelController::sheetDidEnd(int returnCode)
{
    (void)returnCode;
    // Reset first, so that neither the destructor nor a pending finish ends the same sheet again.
    mSheetShown = false;
    if (QWidget* sheet = window())
        sheet->hide();
}

QList<std::shared_ptr<KPOperation>> KXWizardProgressPanelController::operations() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mOperations;
}

QVariantMap KXWizardProgressPanelController::currentUserInfo() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mCurrentUserInfo;
}

std::function<QWidget*()> KXWizardProgressPanelController::setMainWindowProvider(std::function<QWidget*()> provider)
{
    // After the swap the parameter holds the former provider, which the caller can set again
    // later. An empty function brings back the search in mainWindow().
    std::swap(kxMainWindowProvider(), provider);
    return provider;
}

QWidget* KXWizardProgressPanelController::mainWindow()
{
    if (kxMainWindowProvider())
        return kxMainWindowProvider()();
    // The first visible main window wins; a hidden one is remembered as a fallback, and the result
    // is null when there is none.
    QWidget* hidden = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (!dynamic_cast<KXMainWindow*>(widget))
            continue;
        if (widget->isVisible())
            return widget;
        if (!hidden)
            hidden = widget;
    }
    return hidden;
}
