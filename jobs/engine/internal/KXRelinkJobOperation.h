#pragma once

#include "jobs/engine/KXJobOperation.h"
#include "jobs/engine/KXToolStatusTranslation.h"
#include "jobs/engine/KXVerifyFrameRuns.h"

// The job operation of relink jobs: each relink task's candidate is checked by kvnverify against
// the clip's SHA-1 (frame by frame against each frame's own for an image sequence); a match
// becomes a new resource of the clip on the main thread and, with replaceMissing, the clip's
// missing resources are detached. Translations run one at a time on the progress queue.
class KXRelinkJobOperation : public KXJobOperation
{
    KP_OBJECT(KXRelinkJobOperation)

public:
    explicit KXRelinkJobOperation(const KXActivityJob& job);

    // A task of another class is failed at once ("Invalid task class", "Internal error").
    std::optional<QVariantMap> startActivityTask(const KXActivityTaskRef& task) override;
    void taskOperationReceivedStatusInfo(KXLocalTaskOperation* operation, const QVariantMap& statusInfo) override;
    void handleSuccesfullVerifyTaskWithUUID(const QString& uuid, const QVariantMap& statusInfo);
    // Main thread only ("Not on the main thread" elsewhere).
    static void addResourceWithPath(const QString& path, bool isSequence, const KPManagedObjectID& relinkTaskID,
                                    bool replaceMissing);
    // Missing: the volume is mounted (its mount path is a mounted volume, with the same
    // identity when the library knows one) and the resource's file is absent. A resource of an
    // unmounted or offline volume is not missing.
    static bool resourceIsMissing(const KXVideoResourceRef& resource);

private:
    KXToolStatusTranslation mTranslation;
    KXVerifyFrameRuns mFrameRuns;
};
