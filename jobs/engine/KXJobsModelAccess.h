#pragma once

#include "model/KXModelForward.h"

#include <QString>
#include <memory>

class KDModelManager;
class KDManagedObjectContext;
class KXWorkState;

// The job engine's access to the library: the model manager of the role
// "com.korvane.data.modelManager" and its main context "managedObjectContext".
namespace KXJobsModelAccess {

inline const QString KXModelManagerRole = QStringLiteral("com.korvane.data.modelManager");
inline const QString KXMainContextName = QStringLiteral("managedObjectContext");

// The manager set with setModelManager(), else the extension registry's instance for the role;
// null when neither exists.
KDModelManager* modelManager();
// Tests and the application set the library's manager here (null returns to the registry).
void setModelManager(KDModelManager* manager);
std::shared_ptr<KDManagedObjectContext> mainContext();

// A background context of the library's manager, registered under the name and locked while the
// object lives; null context() when there is no library.
class BackgroundContext
{
public:
    explicit BackgroundContext(const QString& name);
    ~BackgroundContext();
    BackgroundContext(const BackgroundContext&) = delete;
    BackgroundContext& operator=(const BackgroundContext&) = delete;
    KDManagedObjectContext* context() const { return mContext.get(); }

private:
    KDModelManager* mManager = nullptr;
    std::shared_ptr<KDManagedObjectContext> mContext;
};

} // namespace KXJobsModelAccess

// The smallest forms of the derived tests of jobs and tasks that the engine needs. The library
// model gains its own forms of these; until then the engine reads the stored state identifier.
namespace KXJobStates {

std::shared_ptr<KXWorkState> stateOfTask(const KXActivityTask& task);
std::shared_ptr<KXWorkState> stateOfJob(const KXActivityJob& job);
void setStateOfTask(KXActivityTask& task, const std::shared_ptr<KXWorkState>& state);
void setStateOfJob(KXActivityJob& job, const std::shared_ptr<KXWorkState>& state);
// Started or finished either way.
bool taskIsStarted(const KXActivityTask& task);
// Finished either way.
bool taskIsFinished(const KXActivityTask& task);
bool taskIsFailed(const KXActivityTask& task);
bool jobIsFinished(const KXActivityJob& job);
bool anySubtaskIsStarted(const KXActivityJob& job);
bool anySubtaskIsFailed(const KXActivityJob& job);
// True for a job without tasks.
bool allSubtasksAreFinished(const KXActivityJob& job);
// "rendering" for a render job, "generic" for every other.
QString operationQueueName(const KXActivityJob& job);

} // namespace KXJobStates
