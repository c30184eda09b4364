#pragma once

#include "jobs/engine/KXJobOperation.h"
#include "model/tests/KXModelTestSupport.h"

#include <QDateTime>
#include <QStringList>
#include <atomic>
#include <mutex>

// The task type the fake tool runs under in this test program (a type of the controller table
// that has no controller of its own yet).
inline const QString KXEngineTestTaskType = QStringLiteral("KvnChangerResetTask");

// A library in a temporary folder that the engine reads (the model manager of its role).
struct KXEngineLibrary : KXLibraryFixture
{
    KXEngineLibrary();
    ~KXEngineLibrary();
    // A job of the entity with tasks named by the fake tool's mode ("quick", "hold", "fail",
    // "lines"; "done" is a task finished already) and created at the given times; saved, so
    // that every identifier is permanent.
    KXActivityJobRef makeJob(const QString& jobEntity, const QString& taskEntity, const QStringList& modes,
                             const QList<QDateTime>& creationDates = {});
    // The main event loop turns until the condition holds.
    bool spinUntil(const std::function<bool()>& condition, int timeoutMs = 20000);
    // The main event loop turns until no aborted job's worker is running (the destructor waits
    // so as well).
    bool waitUntilAbortsStopped();
    QString markerFolder;
};

// The test job kind (also the benchmark's): every task runs the fake tool through a local task operation; a task
// already finished ends at once with a final status.
class KXEngineTestJobOperation : public KXJobOperation
{
    KP_OBJECT(KXEngineTestJobOperation)

public:
    explicit KXEngineTestJobOperation(const KXActivityJob& job);
    std::optional<QVariantMap> startActivityTask(const KXActivityTaskRef& task) override;
    void taskOperationReceivedStatusInfo(KXLocalTaskOperation* operation, const QVariantMap& statusInfo) override;
    void willFinish() override { mFinishCalls.fetch_add(1); }

    QStringList startedUIDs() const;
    int finishCalls() const { return mFinishCalls.load(); }
    static QString markerFolder();
    // The lines the "lines" mode prints, 1,000 a second.
    static int toolLines();
    static void setToolLines(int lines);
    static void setMarkerFolder(const QString& folder);

private:
    mutable std::mutex mMutex;
    QStringList mStartedUIDs;
    std::atomic<int> mFinishCalls{0};
};

// Registers the fake tool's controller and the test job kind for the job classes named.
void kxEngineRegisterTestJobKind(const QStringList& jobClassNames);
