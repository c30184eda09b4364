/*
 * Maps a task's type string to the function that makes its controller. The table is one
 * process-wide object, filled with the built-in creators on first use and guarded by its own mutex
 * for lookups and changes. Registration can replace or remove a creator, but only for the types
 * that taskTypes() lists.
 */
#include "jobs/engine/tools/internal/KXTaskControllerFactory.h"

#include "jobs/engine/tools/KXKvnCopyTaskController.h"
#include "jobs/engine/tools/KXMHLFileCreateTaskController.h"
#include "jobs/engine/tools/internal/KXKvnTapeTaskControllers.h"
#include "jobs/engine/tools/internal/KXKvnVerifyTaskController.h"
#include "jobs/engine/tools/internal/KXRenderTaskController.h"

#include <QHash>
#include <mutex>

namespace {
struct KXControllerFactoryTable
{
    std::mutex mutex;
    QHash<QString, KXTaskControllerFactory::Creator> creators;
    KXControllerFactoryTable()
    {
        creators.insert(KXKvnCopyTaskType,
                        [](const KXTaskRef& task) -> KXTaskControllerRef { return KXKvnCopyTaskController::create(task); });
        creators.insert(KXKvnVerifyTaskType,
                        [](const KXTaskRef& task) -> KXTaskControllerRef { return KXKvnVerifyTaskController::create(task); });
        creators.insert(KXRenderTaskType,
                        [](const KXTaskRef& task) -> KXTaskControllerRef { return KXRenderTaskController::create(task); });
        creators.insert(KXMHLFileCreateTaskType, [](const KXTaskRef& task) -> KXTaskControllerRef {
            return KXMHLFileCreateTaskController::create(task);
        });
        creators.insert(KXKvnTapeArchiveTaskType, [](const KXTaskRef& task) -> KXTaskControllerRef {
            return KXKvnTapeArchiveTaskController::create(task);
        });
        creators.insert(KXKvnTapeRestoreTaskType, [](const KXTaskRef& task) -> KXTaskControllerRef {
            return KXKvnTapeRestoreTaskController::create(task);
        });
        creators.insert(KXKvnChangerResetTaskType, [](const KXTaskRef& task) -> KXTaskControllerRef {
            return KXKvnLibraryResetTaskController::create(task);
        });
    }
};

KXControllerFactoryTable& kxControllerFactoryTable()
{
    // Built on the first call; C++ makes that initialization thread-safe, so the first lookup
    // already finds the built-in creators.
    static KXControllerFactoryTable table;
    return table;
}
} // namespace

QStringList KXTaskControllerFactory::taskTypes()
{
    return {QStringLiteral("KvnTapeRestoreTask"),
            QStringLiteral("KvnTapeArchiveTask"),
            KXKvnCopyTaskType,
            QStringLiteral("KvnChangerResetTask"),
            KXKvnVerifyTaskType,
            QStringLiteral("KvnRenderTask"),
            QStringLiteral("KvnMHLFileCreateTask")};
}

KXTaskControllerRef KXTaskControllerFactory::controllerForTask(const KXTaskRef& task)
{
    if (!task)
        return nullptr;
    // The creator is copied under the lock and called after it is released, so a slow controller
    // constructor holds up no other lookup, and one that comes back to this factory does not
    // deadlock. A type without an entry yields an empty creator and so a null controller.
    Creator creator;
    {
        KXControllerFactoryTable& table = kxControllerFactoryTable();
        std::lock_guard lock(table.mutex);
        creator = table.creators.value(task->type());
    }
    return creator ? creator(task) : nullptr;
}

bool KXTaskControllerFactory::registerControllerForType(const QString& type, Creator creator)
{
    // An unknown type is refused before the table is touched.
    if (!taskTypes().contains(type))
        return false;
    KXControllerFactoryTable& table = kxControllerFactoryTable();
    std::lock_guard lock(table.mutex);
    // An empty creator removes the entry, the built-in one included; controllerForTask() then
    // returns null for that type until a new creator is registered.
    if (creator)
        table.creators.insert(type, std::move(creator));
    else
        table.creators.remove(type);
    return true;
}
