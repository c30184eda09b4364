/*
 * Gives registrations their library context and the means to undo partial work. A run uses either
 * a context handed in, which it locks and unlocks, or a background context of its own with a
 * transaction, which it ends and deregisters. ContextScope pairs setup with teardown on every path
 * out, and ItemScope notes objects inserted during its life and deletes them unless they are kept.
 * The context, the transaction and the flag telling the two cases apart share one mutex, which is
 * not held while the context is locked or its transaction ended.
 */
#include "jobs/registration/KXRegistrationOperation.h"

#include "datastore/KDManagedObject.h"
#include "datastore/KDManagedObjectContext.h"
#include "datastore/KDModelManager.h"
#include "extensions/foundation/KUErrorInitializers.h"
#include "extensions/foundation/KUManagedObjectCopying.h"
#include "jobs/common/KXJobsModelAccess.h"
#include "jobs/common/internal/KXJobsLog.h"
#include "logging/KULogger.h"
#include "model/KXModelErrors.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPException.h"
#include "platform/core/KPFormat.h"
#include "platform/core/KPNotificationCenter.h"

#include <thread>

KP_REGISTER_CLASS(KXRegistrationOperation, KUOperation);

KXRegistrationOperation::KXRegistrationOperation() = default;

KXRegistrationOperation::~KXRegistrationOperation() = default;

// Hands out shared ownership, so the context outlives a teardown for as long as the caller holds
// it.
std::shared_ptr<KDManagedObjectContext> KXRegistrationOperation::context() const
{
    std::lock_guard lock(mMutex);
    return mContext;
}

void KXRegistrationOperation::setContext(const std::shared_ptr<KDManagedObjectContext>& context)
{
    std::lock_guard lock(mMutex);
    mContext = context;
}

// Null for a handed-in context, as a transaction is begun only for a created one.
std::shared_ptr<KDManagedObjectTransaction> KXRegistrationOperation::transaction() const
{
    std::lock_guard lock(mMutex);
    return mTransaction;
}

// Set by setupContext and not cleared by teardown, so it still tells how the last run got its
// context.
bool KXRegistrationOperation::isCreatedContext() const
{
    std::lock_guard lock(mMutex);
    return mCreatedContext;
}

KDModelManager* KXRegistrationOperation::modelManager()
{
    // As the job engine finds it: a library set by hand, else the role's one instance.
    return KXJobsModelAccess::modelManager();
}

// Returns null after logging the reason. Otherwise the context is locked or has an open
// transaction, and teardownContext must follow. The raw pointer stays valid because mContext holds
// the context.
KDManagedObjectContext* KXRegistrationOperation::setupContext()
{
    if (const std::shared_ptr<KDManagedObjectContext> handedIn = context()) {
        // Taken before mMutex: waiting for the context while holding the mutex would block
        // everyone who calls context() or transaction().
        handedIn->lock();
        std::lock_guard lock(mMutex);
        mCreatedContext = false;
        return handedIn.get();
    }
    KDModelManager* manager = modelManager();
    if (!manager) {
        logError(kpFormat("%@ found no model manager for the role %@", className(), KXJobsModelAccess::KXModelManagerRole));
        return nullptr;
    }
    const QString name = className();
    std::shared_ptr<KDManagedObjectContext> created = manager->registerNewBackgroundManagedObjectContextWithName(name);
    if (!created) {
        logError(kpFormat("%@ could not register a background context", name));
        return nullptr;
    }
    std::shared_ptr<KDManagedObjectTransaction> transaction = created->beginTransactionWithName(name);
    std::lock_guard lock(mMutex);
    mContext = created;
    mTransaction = std::move(transaction);
    mCreatedContext = true;
    return created.get();
}

// Runs the callback at the point where the work is complete: after the transaction for a created
// context, still under the lock for a handed-in one. Exceptions from either reach the caller, but
// the cleanup happens first.
void KXRegistrationOperation::teardownContext(const std::function<void()>& saved)
{
    std::shared_ptr<KDManagedObjectContext> current;
    std::shared_ptr<KDManagedObjectTransaction> transaction;
    bool created = false;
    {
        // Copies the state and lets the mutex go, because Release locks it again and the callback
        // may call the accessors.
        std::lock_guard lock(mMutex);
        current = mContext;
        transaction = mTransaction;
        created = mCreatedContext;
    }
    if (!current)
        return;
    if (!created) {
        // Unlocks in a destructor, so an exception from the callback cannot leave the caller's
        // context locked.
        struct Unlock
        {
            KDManagedObjectContext& context;
            ~Unlock() { context.unlock(); }
        } unlock{*current};
        if (saved)
            saved();
        // A handed-in context stays set and its saving is left to whoever handed it in.
        return;
    }
    // Whatever the end of the transaction raises, the context is deregistered and let go.
    struct Release
    {
        // Being declared before the transaction ends, this runs after the callback, which can thus
        // still read objects of the context. Clearing the members makes a further run create a new
        // context.
        KXRegistrationOperation& operation;
        std::shared_ptr<KDManagedObjectContext> context;
        ~Release()
        {
            if (KDModelManager* manager = KXRegistrationOperation::modelManager())
                manager->deregisterManagedObjectContext(context);
            std::lock_guard lock(operation.mMutex);
            operation.mContext.reset();
            operation.mTransaction.reset();
        }
    } release{*this, current};
    current->endTransaction(transaction);
    // Skipped if ending the transaction raises, so no identifiers are handed over for work that
    // was not completed.
    if (saved)
        saved();
}

KPError KXRegistrationOperation::registrationError(const QString& reason)
{
    return KUErrorInitializers::errorWithDomain(KXErrorDomain, 0, reason);
}

void KXRegistrationOperation::logError(const QString& text, std::source_location where) const
{
    KULogger::logMessage(text, 0, QStringLiteral("error"), KXJobsModuleName,
                         kuCallerMetaData(where.function_name(), where.function_name(), static_cast<const void*>(this)));
}

// Writes no log entry of its own, since setupContext has already logged why there is no context.
void KXRegistrationOperation::failWithoutLibrary()
{
    fail(registrationError(kpFormat("%@ has no library to register in", className())));
}

// Passes the location on, so the entry carries the one this method received and not its own.
void KXRegistrationOperation::failWithLoggedError(const QString& text, std::source_location where)
{
    logError(text, where);
    fail(registrationError(text));
}

// Raises for a null object, a missing identifier and a temporary one alike, so a returned
// identifier can be stored beyond the context.
KPManagedObjectID KXRegistrationOperation::requiredPermanentObjectID(const std::shared_ptr<KPManagedObject>& object)
{
    const KPManagedObjectID id = KUManagedObjectCopying::permanentObjectID(object);
    if (id.isNull() || id.isTemporaryID())
        KPException::raise(KPInvalidArgumentException,
                           kpFormat("No permanent object ID for: %@", object ? object->description() : QStringLiteral("(null)")));
    return id;
}

// Returns the first permanent identifier in list order and skips objects without one. If none is
// found it raises with all descriptions: two objects a and b read "{(a, b)}", an empty list
// "{()}".
KPManagedObjectID KXRegistrationOperation::requiredPermanentObjectIDOfAny(const QList<std::shared_ptr<KPManagedObject>>& objects)
{
    for (const std::shared_ptr<KPManagedObject>& object : objects) {
        const KPManagedObjectID id = KUManagedObjectCopying::permanentObjectID(object);
        if (!id.isNull() && !id.isTemporaryID())
            return id;
    }
    QStringList texts;
    for (const std::shared_ptr<KPManagedObject>& object : objects)
        texts.append(object ? object->description() : QStringLiteral("(null)"));
    KPException::raise(KPInvalidArgumentException,
                       kpFormat("No permanent object ID for any object of: %@", QStringLiteral("{(%1)}").arg(texts.join(QStringLiteral(", ")))));
    return {};
}

// --- ContextScope

KXRegistrationOperation::ContextScope::ContextScope(KXRegistrationOperation& operation)
    : mOperation(operation), mContext(operation.setupContext())
{
    // A failed setup has nothing to tear down, so the scope starts out ended.
    mEnded = !mContext;
}

// The way out for early returns and exceptions. It passes no callback, so no results are handed
// over, and it logs errors because an exception leaving a destructor would terminate the program.
KXRegistrationOperation::ContextScope::~ContextScope()
{
    if (mEnded)
        return;
    mEnded = true;
    try {
        mOperation.teardownContext();
    } catch (...) {
        mOperation.logError(kpFormat("%@ could not end its work in the library: %@", mOperation.className(),
                                     KPOperation::exceptionText(std::current_exception())));
    }
}

void KXRegistrationOperation::ContextScope::end(const std::function<void()>& saved)
{
    if (mEnded)
        return;
    // Set before the teardown: if that raises, the destructor must not unlock or deregister a
    // second time.
    mEnded = true;
    mOperation.teardownContext(saved);
}

// --- ItemScope

struct KXRegistrationOperation::ItemScope::Observation
{
    KPNotificationObservation observation;
};

// The handler captures this, so the observation has to be gone before the scope is; keep and
// discard both drop it.
KXRegistrationOperation::ItemScope::ItemScope(KDManagedObjectContext* context)
    : mContext(context), mObservation(std::make_unique<Observation>())
{
    const std::thread::id thread = std::this_thread::get_id();
    // Posted synchronously on the inserting thread: only this thread's inserts into this
    // context are noted, and the list is touched by this thread alone.
    mObservation->observation = KPNotificationObservation(
        KXManagedObjectDidAwakeFromInsert, nullptr, [this, thread](const KPNotification& notification) {
            if (std::this_thread::get_id() != thread || !notification.object)
                return;
            // Relies on the poster passing a KDManagedObject as the notification's object.
            const auto* object = static_cast<const KDManagedObject*>(notification.object);
            // Notes identifiers instead of objects; discard looks the objects up again.
            if (object->managedObjectContext() == mContext)
                mInserted.append(object->objectID());
        });
}

// Undoes the inserts when neither keep nor discard was called. Errors are swallowed, since this
// may run while another exception is already unwinding the stack.
KXRegistrationOperation::ItemScope::~ItemScope()
{
    if (mDone)
        return;
    try {
        discard();
    } catch (...) {
    }
}

// Ends the watch as well, so objects inserted later in the same block are not noted.
void KXRegistrationOperation::ItemScope::keep()
{
    mDone = true;
    mObservation.reset();
    mInserted.clear();
}

void KXRegistrationOperation::ItemScope::discard()
{
    // Set first, so that an exception during the deletions does not make the destructor start them
    // again.
    mDone = true;
    mObservation.reset();
    if (!mContext)
        return;
    // Goes from the newest insert to the oldest. Objects that an earlier deletion has already
    // taken along, or that the context no longer knows, are skipped.
    for (auto it = mInserted.crbegin(); it != mInserted.crend(); ++it)
        if (const KPManagedObjectRef object = mContext->objectRegisteredForID(*it); object && !object->isDeleted())
            mContext->deleteObject(object);
    mInserted.clear();
    // Has the context work through the deletions now, before the next item inserts its own
    // objects.
    mContext->processPendingChanges();
}
