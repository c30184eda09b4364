#pragma once

#include "platform/core/KPKeyValueObserving.h"
#include "platform/core/KPNotificationCenter.h"
#include "platform/ui/KPWindowController.h"

#include <QList>
#include <QPointer>
#include <QVariantMap>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class KPOperation;
class KXWizardProgressPanelDelegate;
#include <QLabel>
#include <QProgressBar>

// The progress sheet on the application's main window while a wizard's operations run: the
// latest message of the step notifications ("KXModalOperationStepFinished", from any sender and
// thread) and a bar of the fraction done (0 to 1000). It tells its delegate on the main thread,
// then ends its sheet, once every operation it follows has ended: finished, or dropped by its
// queue (it can then never finish), counting those already ended when handed over.
class KXWizardProgressPanelController : public KPWindowController
{
    KP_OBJECT(KXWizardProgressPanelController)

public:
    static inline constexpr int progressBarMaximum = 1000;

    // Registered for the notifications and the layout "KXWizardModalProgressPanel" loaded;
    // none when the layout cannot be loaded.
    static std::shared_ptr<KXWizardProgressPanelController> create();
    KXWizardProgressPanelController();
    ~KXWizardProgressPanelController() override;

    QString windowNibName() const override { return QStringLiteral("KXWizardModalProgressPanel"); }

    // Any thread: keeps the user information and asks the main thread for one update, unless
    // one is already pending (bursts collapse into the latest values).
    void newProgressMessageAvailable(const KPNotification& notification);
    // Main thread: shows the latest message and progress.
    void updateUI();
    void showProgressForOperations(const QList<std::shared_ptr<KPOperation>>& operations);
    void sheetDidEnd(int returnCode);

    QLabel* progressTextField() const { return mProgressTextField; }
    QProgressBar* progressIndicator() const { return mProgressIndicator; }
    void setOutlets(QLabel* textField, QProgressBar* indicator);
    // The operations not yet ended.
    QList<std::shared_ptr<KPOperation>> operations() const;
    QVariantMap currentUserInfo() const;
    // Not owned.
    KXWizardProgressPanelDelegate* delegate() const { return mDelegate; }
    void setDelegate(KXWizardProgressPanelDelegate* delegate) { mDelegate = delegate; }
    bool isSheetShown() const { return mSheetShown; }
    // Counts the UI updates made (tests and benchmarks).
    quint64 updateCount() const { return mUpdateCount; }

    // The window the sheet opens on: the application's main window, unless a provider is set
    // (tests, other programs). Returns the previous provider.
    static std::function<QWidget*()> setMainWindowProvider(std::function<QWidget*()> provider);
    static QWidget* mainWindow();

private:
    void operationMayHaveEnded(KPOperation* operation);
    void allOperationsEnded();

    QPointer<QLabel> mProgressTextField;
    QPointer<QProgressBar> mProgressIndicator;
    mutable std::mutex mMutex;
    QList<std::shared_ptr<KPOperation>> mOperations; // guarded by mMutex
    QVariantMap mCurrentUserInfo;                    // guarded by mMutex
    bool mEndScheduled = false;                      // guarded by mMutex
    std::vector<KPKeyValueObservation> mOperationObservations;
    KXWizardProgressPanelDelegate* mDelegate = nullptr;
    // Set once by create(), read from any thread.
    std::weak_ptr<KXWizardProgressPanelController> mSelf;
    KPNotificationObservation mStepObservation;
    std::atomic<bool> mUpdatePending{false};
    bool mSheetShown = false;
    quint64 mUpdateCount = 0;
};

using KXWizardProgressPanelControllerRef = std::shared_ptr<KXWizardProgressPanelController>;
