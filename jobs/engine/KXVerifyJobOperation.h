#pragma once

#include "jobs/engine/KXJobOperation.h"
#include "jobs/engine/KXToolStatusTranslation.h"
#include "jobs/engine/KXVerifyFrameRuns.h"

class KDManagedObjectContext;

// The job operation of verify and checksum jobs: one kvnverify run per file of each verify
// task's resource (frame by frame for an image sequence), against the clip's SHA-1 (mode 1) or
// making checksums (mode 0), which on success become the clip's hash infos.
class KXVerifyJobOperation : public KXJobOperation
{
    KP_OBJECT(KXVerifyJobOperation)

public:
    explicit KXVerifyJobOperation(const KXActivityJob& job);

    std::optional<QVariantMap> startActivityTask(const KXActivityTaskRef& task) override;
    void taskOperationReceivedStatusInfo(KXLocalTaskOperation* operation, const QVariantMap& statusInfo) override;
    void handleSuccesfullVerifyTaskWithUUID(const QString& uuid, const QVariantMap& statusInfo);

    // A hash info of the first MD5 and SHA-1 of the status (index 0 of the lists, or the given
    // index), inserted in a transaction of the context; none when either is missing.
    static KXHashInfoRef hashInfoWithStatusInfo(const QVariantMap& statusInfo, KDManagedObjectContext& context,
                                                qsizetype index = 0);
    // A new hash info of the SHA-1 that a check against the clip's known digest confirmed (the
    // first file's; a sequence's first frame), none when the clip holds none.
    static KXHashInfoRef verifiedHashInfoForVerifyTask(const KXVerifyTaskRef& task, KDManagedObjectContext& context);
    // Replaces the clip's hash infos with new ones from the status: one for a file, one per
    // frame (numbered by sequenceIndex) for an image sequence; the clip is untouched when the
    // status holds no complete pair for every file. The records replaced are deleted.
    static void updateHashValuesForVerifyTask(const KXVerifyTaskRef& task, const QVariantMap& statusInfo,
                                              KDManagedObjectContext& context);

    // The runs of a resource: its files (allFilePathURLs) with the SHA-1 of each. A file takes
    // the first hash info's SHA-1; a sequence frame the one of its sequenceIndex. Mode 1 when
    // every file has one.
    static KXVerifyFrameRuns::Plan runPlanForResource(const QString& uid, const KXVideoResourceRef& resource,
                                                      const QStringList& filePaths);

    // The failed status of a task of the wrong class ("Invalid task class", "Internal error").
    static QVariantMap invalidTaskStatus(const KXActivityTaskRef& task);

protected:
    KXVerifyFrameRuns& frameRuns() { return mFrameRuns; }

private:
    KXToolStatusTranslation mTranslation;
    KXVerifyFrameRuns mFrameRuns;
};
