#pragma once

#include "jobs/registration/KXRegisterJobsAndTasksOperation.h"
#include "jobs/registration/KXRegistrationProviders.h"

#include <QStringList>
#include <mutex>
#include <optional>

// Registers a relink job: named after the media bin the clips belong to ("" for a bin without
// a name), with a source path for the searched folder and one relink task per resource, paired
// with the candidate file at the same position; scheduled. replaceMissing goes unchanged to
// every task.
class KXRegisterRelinkJobsAndTasksOperation : public KXRegisterJobsAndTasksOperation
{
    KP_OBJECT(KXRegisterRelinkJobsAndTasksOperation)
public:
    KXRegisterRelinkJobsAndTasksOperation(const std::optional<KXObjectIDList>& verifyingResourceIDs,
                                          const KPManagedObjectID& projectInfoID, const QString& sourcePath,
                                          const KPManagedObjectID& sourceFolderID,
                                          const std::optional<QStringList>& verifyPaths, bool replaceMissing);

    std::optional<KXObjectIDList> verifyingResourceIDs() const;
    QString sourcePath() const;
    KPManagedObjectID sourceFolderID() const;
    std::optional<QStringList> verifyPaths() const;
    bool replaceMissing() const;

    // Checks its inputs in order before it touches the library (fewer verify paths than
    // resources count as none); fails (after its error entry) when it registers no job.
    void main() override;

private:
    mutable std::mutex mMutex;
    std::optional<KXObjectIDList> mVerifyingResourceIDs; // guarded by mMutex
    QString mSourcePath;                                 // guarded by mMutex
    KPManagedObjectID mSourceFolderID;                   // guarded by mMutex
    std::optional<QStringList> mVerifyPaths;             // guarded by mMutex
    bool mReplaceMissing = false;
};
