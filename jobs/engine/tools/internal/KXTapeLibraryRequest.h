#pragma once

#include "jobs/engine/tools/KXTask.h"
#include "platform/core/KPObject.h"

#include <QVariantMap>
#include <memory>

class KXChanger;
class KXTapeLibraryRequest;
class KXTaskController;

class KXTapeLibraryRequestDelegate
{
public:
    virtual ~KXTapeLibraryRequestDelegate() = default;
    // The task's whole status dictionary at the end of the run.
    virtual void tapeLibraryRequestDidCompleteWithOutput(KXTapeLibraryRequest* request, const QVariantMap& output) = 0;
};

// One question to the tape tool outside any job: a task of its own (a new UUID) run by its
// controller on the calling (main) thread; the delegate hears once when the run has ended.
class KXTapeLibraryRequest : public KPObject
{
    KP_OBJECT(KXTapeLibraryRequest)

public:
    enum class Kind { List, Status, Reset };
    ~KXTapeLibraryRequest() override;

    Kind kind() const { return mKind; }
    // Launches the controller's run.
    void submit();
    const KXTaskRef& task() const { return mTask; }
    // Moves the observation to the new task.
    void setTask(const KXTaskRef& task);
    const std::shared_ptr<KXTaskController>& taskController() const { return mTaskController; }
    KXTapeLibraryRequestDelegate* delegate() const { return mDelegate; }
    void setDelegate(KXTapeLibraryRequestDelegate* delegate) { mDelegate = delegate; }
    // The status and reset requests' changer.
    const std::shared_ptr<KXChanger>& changer() const { return mChanger; }

    void observeValueForKeyPath(const QString& keyPath, KPObject* object, const KPKeyValueChange& change) override;

protected:
    KXTapeLibraryRequest(Kind kind, const QString& taskType, std::shared_ptr<KXChanger> changer);

private:
    Kind mKind;
    KXTaskRef mTask;
    std::shared_ptr<KXTaskController> mTaskController;
    std::shared_ptr<KXChanger> mChanger;
    KXTapeLibraryRequestDelegate* mDelegate = nullptr;
    bool mCompleted = false;
};

class KXChangerListRequest : public KXTapeLibraryRequest
{
    KP_OBJECT(KXChangerListRequest)

public:
    KXChangerListRequest();
};

class KXTapeLibraryStatusRequest : public KXTapeLibraryRequest
{
    KP_OBJECT(KXTapeLibraryStatusRequest)

public:
    explicit KXTapeLibraryStatusRequest(std::shared_ptr<KXChanger> changer);
};

class KXChangerResetRequest : public KXTapeLibraryRequest
{
    KP_OBJECT(KXChangerResetRequest)

public:
    explicit KXChangerResetRequest(std::shared_ptr<KXChanger> changer);
};

using KXTapeLibraryRequestRef = std::shared_ptr<KXTapeLibraryRequest>;
