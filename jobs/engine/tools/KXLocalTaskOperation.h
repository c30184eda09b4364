#pragma once

#include "jobs/engine/tools/KXTask.h"
#include "platform/core/KPOperation.h"

#include <QVariant>
#include <atomic>
#include <memory>

class KXLocalTaskOperation;
class KXTaskController;

class KXLocalTaskOperationDelegate
{
public:
    virtual ~KXLocalTaskOperationDelegate() = default;
    // A copy of the task's status information, once per change and once more at the end.
    virtual void taskOperationReceivedStatusInfo(KXLocalTaskOperation* operation, const QVariantMap& statusInfo) = 0;
};

// Runs one KXTask on a task queue: the factory's controller launches the tool; the operation's
// own thread reads the tool in 0.2-second slices until the status holds a termination date.
// Cancelling stops the tool synchronously. A task without a controller, or whose tool cannot be
// started, ends at once with a final status (exit code 127).
class KXLocalTaskOperation : public KPOperation
{
    KP_OBJECT(KXLocalTaskOperation)

public:
    KXLocalTaskOperation(KXTaskRef task, std::shared_ptr<KXLocalTaskOperationDelegate> delegate,
                         const QVariant& taskObjectID = QVariant());
    ~KXLocalTaskOperation() override;

    QString taskUID() const { return mTask->UUID(); }
    void start() override;
    void cancel() override;
    bool isConcurrent() const override { return true; }
    bool isExecuting() const override { return mIsExecuting.load(); }
    bool isFinished() const override { return mIsFinished.load(); }

    const KXTaskRef& task() const { return mTask; }
    const std::shared_ptr<KXLocalTaskOperationDelegate>& delegate() const { return mDelegate; }
    std::shared_ptr<KXTaskController> taskController() const;
    QVariant taskObjectID() const { return mTaskObjectID; }
    bool done() const { return mDone.load(); }
    float progress() const { return mProgress.load(); }
    void setProgress(float progress) { mProgress.store(progress); }

    void observeValueForKeyPath(const QString& keyPath, KPObject* object, const KPKeyValueChange& change) override;

private:
    void setExecutingFlag(bool executing);
    void setFinishedFlag(bool finished);
    void finishWithoutController();

    std::atomic<bool> mIsExecuting{false};
    std::atomic<bool> mIsFinished{false};
    std::atomic<float> mProgress{0.0f};
    std::atomic<bool> mDone{false};
    QVariant mTaskObjectID;
    std::shared_ptr<KXLocalTaskOperationDelegate> mDelegate;
    KXTaskRef mTask;
    std::shared_ptr<KXTaskController> mTaskController;
    mutable std::mutex mControllerMutex;
};

using KXLocalTaskOperationRef = std::shared_ptr<KXLocalTaskOperation>;
