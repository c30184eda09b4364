/*
 * Turns a library job into the operation that runs it, by looking up the job's class name in a
 * mutex-guarded map of creators. The map starts with eight built-in entries and can be changed at
 * run time by registration. A second, constant table pairs the same job classes with operation
 * class names and answers the name queries without a lock. Registration leaves that table as it
 * is, so the name queries describe the built-in set and not later changes.
 */
#include "jobs/engine/KXJobOperationFactory.h"

#include "jobs/engine/KXOffloadJobOperation.h"
#include "jobs/engine/KXVerifyJobOperation.h"
#include "jobs/engine/internal/KXArchiveJobOperation.h"
#include "jobs/engine/internal/KXBackupJobOperation.h"
#include "jobs/engine/internal/KXRelinkJobOperation.h"
#include "jobs/engine/internal/KXRenderJobOperation.h"
#include "jobs/engine/internal/KXRestoreJobOperation.h"
#include "model/KXActivityJob.h"

#include <QHash>
#include <mutex>
#include <utility>

namespace {
template <typename Operation> KXJobOperationFactory::Creator kxJobOperationCreator()
{
    return [](const KXActivityJob& job) { return std::make_shared<Operation>(job); };
}

// The job operation of each job class; a job of any other class gets none.
struct KXJobOperationFactoryTable
{
    std::mutex mutex;
    QHash<QString, KXJobOperationFactory::Creator> creators{
        {QStringLiteral("KXCopyJob"), kxJobOperationCreator<KXBackupJobOperation>()},
        {QStringLiteral("KXOffloadJob"), kxJobOperationCreator<KXOffloadJobOperation>()},
        {QStringLiteral("KXVerifyJob"), kxJobOperationCreator<KXVerifyJobOperation>()},
        {QStringLiteral("KXChecksumJob"), kxJobOperationCreator<KXVerifyJobOperation>()},
        {QStringLiteral("KXArchiveJob"), kxJobOperationCreator<KXArchiveJobOperation>()},
        {QStringLiteral("KXRestoreJob"), kxJobOperationCreator<KXRestoreJobOperation>()},
        {QStringLiteral("KXRenderJob"), kxJobOperationCreator<KXRenderJobOperation>()},
        {QStringLiteral("KXRelinkJob"), kxJobOperationCreator<KXRelinkJobOperation>()},
    };
};

KXJobOperationFactoryTable& kxJobOperationFactoryTable()
{
    // Built on the first call, which C++ makes thread-safe, so a registration made during another
    // file's static initialisation still finds a complete map.
    static KXJobOperationFactoryTable table;
    return table;
}

const QList<std::pair<QString, QString>>& kxJobOperationClassTable()
{
    static const QList<std::pair<QString, QString>> table{
        {QStringLiteral("KXCopyJob"), QStringLiteral("KXBackupJobOperation")},
        {QStringLiteral("KXOffloadJob"), QStringLiteral("KXOffloadJobOperation")},
        {QStringLiteral("KXVerifyJob"), QStringLiteral("KXVerifyJobOperation")},
        {QStringLiteral("KXChecksumJob"), QStringLiteral("KXVerifyJobOperation")},
        {QStringLiteral("KXArchiveJob"), QStringLiteral("KXArchiveJobOperation")},
        {QStringLiteral("KXRestoreJob"), QStringLiteral("KXRestoreJobOperation")},
        {QStringLiteral("KXRenderJob"), QStringLiteral("KXRenderJobOperation")},
        {QStringLiteral("KXRelinkJob"), QStringLiteral("KXRelinkJobOperation")},
    };
    return table;
}
} // namespace

QStringList KXJobOperationFactory::jobClassNames()
{
    QStringList names;
    for (const auto& row : kxJobOperationClassTable())
        names.append(row.first);
    return names;
}

QString KXJobOperationFactory::jobOperationClassNameForJobClass(const QString& jobClassName)
{
    // An exact, case-sensitive match: "KXChecksumJob" gives "KXVerifyJobOperation", the same as
    // "KXVerifyJob" does.
    for (const auto& row : kxJobOperationClassTable())
        if (row.first == jobClassName)
            return row.second;
    return QString();
}

void KXJobOperationFactory::registerJobOperationForJobClass(const QString& jobClassName, Creator creator)
{
    KXJobOperationFactoryTable& table = kxJobOperationFactoryTable();
    std::lock_guard lock(table.mutex);
    // An inserted creator replaces the one already held for the class, built-in entries included.
    // An empty creator removes the entry, after which jobOperationForJob() returns null for that
    // class.
    if (creator)
        table.creators.insert(jobClassName, std::move(creator));
    else
        table.creators.remove(jobClassName);
}

KXJobOperationRef KXJobOperationFactory::jobOperationForJob(const KXActivityJob& job)
{
    // The creator is copied under the lock and called after its release. The mutex is not
    // recursive, so an operation's constructor that came back to this factory would otherwise
    // deadlock, and a slow one would hold up other threads.
    Creator creator;
    {
        KXJobOperationFactoryTable& table = kxJobOperationFactoryTable();
        std::lock_guard lock(table.mutex);
        // The exact class: className() names the most derived class of the entity object.
        creator = table.creators.value(job.className());
    }
    return creator ? creator(job) : nullptr;
}
