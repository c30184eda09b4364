/*
 * Finds the library's model manager and wraps its contexts and transactions in scope objects, so
 * that locks, registrations and transactions end on every path. A manager set explicitly wins over
 * the registry's, and each lookup checks this anew.
 */
#include "jobs/common/KXJobsModelAccess.h"

#include "datastore/KDManagedObjectContext.h"
#include "datastore/KDModelManager.h"
#include "model/KXActivityJob.h"
#include "model/KXActivityTask.h"
#include "model/KXHashInfo.h"
#include "model/KXRenderJob.h"
#include "model/KXResourceOwner.h"
#include "model/KXWorkState.h"
#include "utilities/values/KUExtensionRegistry.h"

#include <atomic>
#include <mutex>

namespace {
std::atomic<KDModelManager*> kxJobsModelManagerOverride{nullptr};

KDModelManager* kxJobsRegistryModelManager()
{
    static std::mutex mutex;
    static KPObjectRef instance;
    std::lock_guard lock(mutex);
    // A lookup that finds nothing is not remembered, so a manager registered later is still found;
    // a found one is held here from then on.
    if (!instance)
        instance = KUExtensionRegistry::sharedInstanceForRole(KXJobsModelAccess::KXModelManagerRole);
    return dynamic_cast<KDModelManager*>(instance.get());
}
} // namespace

KDModelManager* KXJobsModelAccess::modelManager()
{
    if (KDModelManager* manager = kxJobsModelManagerOverride.load())
        return manager;
    return kxJobsRegistryModelManager();
}

void KXJobsModelAccess::setModelManager(KDModelManager* manager)
{
    kxJobsModelManagerOverride.store(manager);
}

std::shared_ptr<KDManagedObjectContext> KXJobsModelAccess::mainContext()
{
    KDModelManager* manager = modelManager();
    return manager ? manager->managedObjectContextWithName(KXMainContextName) : nullptr;
}

KXJobsModelAccess::BackgroundContext::BackgroundContext(const QString& name) : mManager(modelManager())
{
    if (!mManager)
        return;
    mContext = mManager->registerNewBackgroundManagedObjectContextWithName(name);
    if (mContext)
        mContext->lock();
}

KXJobsModelAccess::BackgroundContext::~BackgroundContext()
{
    if (!mContext)
        return;
    // The reverse of the constructor's order. The manager is the one stored at construction, so a
    // setModelManager() call in between does not change where the context is deregistered.
    mContext->unlock();
    mManager->deregisterManagedObjectContext(mContext);
}

KXJobsModelAccess::Transaction::Transaction(KDManagedObjectContext* context, const QString& name)
    : mContext(context), mTransaction(context ? context->beginTransactionWithName(name) : nullptr)
{
}

KXJobsModelAccess::Transaction::~Transaction()
{
    // An exception leaving a destructor would end the process.
    try {
        end();
    } catch (...) {
    }
}

void KXJobsModelAccess::Transaction::end()
{
    KDManagedObjectContext* context = mContext;
    // Cleared before the call, so that neither a second end() nor the destructor after a throw
    // ends the transaction twice.
    mContext = nullptr;
    if (context)
        context->endTransaction(mTransaction);
}

KXJobsModelAccess::TransactionScope::TransactionScope(KDManagedObjectContext* context, const QString& name)
    : mContext(context), mTransaction(context, name)
{
}

KXJobsModelAccess::TransactionScope::~TransactionScope()
{
    // This body runs before the member mTransaction is destroyed, so the rollback happens while
    // the transaction is still open.
    if (mContext && !mCommitted)
        mContext->rollback();
}

void KXJobsModelAccess::replaceHashInfos(KDManagedObjectContext* context, const KXResourceOwnerRef& owner,
                                         const QList<KXHashInfoRef>& infos)
{
    if (!context || !owner)
        return;
    // A copy, because the owner's list is emptied before the old records are gone through.
    const QList<KXHashInfoRef> old = owner->hashInfos();
    if (!old.isEmpty())
        owner->setHashInfos({});
    // Records that are also in the new list survive: with A and B held and B and C given, A is
    // deleted and the owner ends with B and C.
    for (const KXHashInfoRef& info : old)
        if (info && !infos.contains(info))
            context->deleteObject(info);
    for (const KXHashInfoRef& info : infos)
        owner->addHashInfosObject(info);
}
