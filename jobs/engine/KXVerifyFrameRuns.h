#pragma once

#include <QHash>
#include <QStringList>
#include <QVariantMap>
#include <mutex>
#include <optional>

class KXJobOperation;
class KXLocalTaskOperation;
class KXTask;

// The kvnverify runs of one library task: one run per file, one after another (a single file
// has one). The runs are internal: progress is (files done + the current file's progress) /
// files; only the first failing run, or the last file's, gives a final status (with the hash
// lists of every run, in file order, and the failing file's path).
class KXVerifyFrameRuns
{
public:
    struct Plan
    {
        QString uid;
        QStringList filePaths;
        // One per file, empty where none is known; read in mode 1.
        QStringList sha1s;
        int mode = 0;
    };

    // Queues the first run on the job's task queue.
    void start(KXJobOperation& job, const Plan& plan);
    // A run's status as the task's own: nothing for a status of an earlier, internal run.
    // Starts the next file's run when a run ended well and the job is not cancelled.
    std::optional<QVariantMap> taskStatus(KXJobOperation& job, KXLocalTaskOperation* operation,
                                          const QVariantMap& statusInfo);

private:
    struct State
    {
        Plan plan;
        int index = 0;
        const KXTask* current = nullptr;
        QStringList md5s;
        QStringList sha1s;
        std::optional<QVariantMap> final;
    };
    void startRun(KXJobOperation& job, State& state);

    std::mutex mMutex;
    QHash<QString, State> mStates; // guarded by mMutex
};
