#pragma once

#include "platform/core/KPError.h"
#include "platform/store/KPManagedObjectID.h"
#include "utilities/operations/KUOperation.h"

#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <mutex>
#include <source_location>

class KDManagedObjectContext;
class KDManagedObjectTransaction;
class KDModelManager;
class KPManagedObject;

// The base of every operation that writes new library objects while an ingest or a job
// creation runs. It works in a context handed in with setContext() (locked for the work; its
// owner saves), or in a background context it registers itself with the model manager of the
// role "com.korvane.data.modelManager", named after its class and wrapped in a transaction of
// the same name, so that the library is saved once, when the work ends.
class KXRegistrationOperation : public KUOperation
{
    KP_OBJECT(KXRegistrationOperation)

public:
    KXRegistrationOperation();
    ~KXRegistrationOperation() override;

    std::shared_ptr<KDManagedObjectContext> context() const;
    // Before the operation is queued.
    void setContext(const std::shared_ptr<KDManagedObjectContext>& context);
    // The transaction opened on a created context; null for one handed in.
    std::shared_ptr<KDManagedObjectTransaction> transaction() const;
    bool isCreatedContext() const;

    // The handed-in context, locked; else a new background context of the role's model manager
    // in a transaction, both named after the class. Null (after an error entry) when there is
    // no model manager. Called once per run, before touching the library.
    KDManagedObjectContext* setupContext();
    // Unlocks a handed-in context; ends the transaction of a created one (which saves it),
    // deregisters it and clears context. Called once on every path that set up. `saved` runs
    // once the work is saved (a created context) or done (a handed-in one), while the context's
    // objects are still its own: a created context's save gives its inserts their permanent
    // identifiers, so that none needs a write of its own to obtain them first.
    void teardownContext(const std::function<void()>& saved = {});

    // The library's model manager as the job engine finds it: one set by hand
    // (KXJobsModelAccess::setModelManager), else the instance of the role; null when neither.
    static KDModelManager* modelManager();

    // An error of a registration: domain "KXErrorDomain", code 0, the reason given.
    static KPError registrationError(const QString& reason);
    // The one way a registration reports that it registered nothing: an error entry of the text
    // (level 0, tag "error", module KorvaneJobs, with the caller's metadata), then fail() with
    // registrationError(text), so that the chain stops and whoever waits sees the failure.
    void failWithLoggedError(const QString& text, std::source_location where = std::source_location::current());
    // The error entry alone.
    void logError(const QString& text, std::source_location where = std::source_location::current()) const;
    // Fails with "%@ has no library to register in" (the class): setupContext found no context.
    void failWithoutLibrary();

    // The objects as managed objects, for the identifier helpers below.
    template <typename T> static QList<std::shared_ptr<KPManagedObject>> managedObjects(const QList<std::shared_ptr<T>>& objects)
    {
        return QList<std::shared_ptr<KPManagedObject>>(objects.cbegin(), objects.cend());
    }

    // The object's permanent identifier; raises the invalid-argument exception "No permanent
    // object ID for: %@" when none can be had.
    static KPManagedObjectID requiredPermanentObjectID(const std::shared_ptr<KPManagedObject>& object);
    // The permanent identifier of the first of the objects that has one; raises "No permanent
    // object ID for any object of: %@" (the objects) when none has.
    static KPManagedObjectID requiredPermanentObjectIDOfAny(const QList<std::shared_ptr<KPManagedObject>>& objects);

    // Set-up on construction, tear-down on every way out: end() on the normal path (a failing
    // save then propagates), the destructor when an exception unwinds the work (whatever the
    // tear-down raises then is logged, not thrown).
    class ContextScope
    {
    public:
        explicit ContextScope(KXRegistrationOperation& operation);
        ~ContextScope();
        ContextScope(const ContextScope&) = delete;
        ContextScope& operator=(const ContextScope&) = delete;
        KDManagedObjectContext* context() const { return mContext; }
        void end(const std::function<void()>& saved = {});

    private:
        KXRegistrationOperation& mOperation;
        KDManagedObjectContext* mContext;
        bool mEnded = false;
    };

    // The scope of one import item: every object inserted into the context on this thread while
    // it lives is noted, and deleted again unless keep() was called (discard() deletes at once),
    // so that an item that fails, or an exception, leaves nothing half-registered behind.
    class ItemScope
    {
    public:
        explicit ItemScope(KDManagedObjectContext* context);
        ~ItemScope();
        ItemScope(const ItemScope&) = delete;
        ItemScope& operator=(const ItemScope&) = delete;
        void keep();
        void discard();
        qsizetype insertedCount() const { return mInserted.size(); }

    private:
        struct Observation;
        KDManagedObjectContext* mContext;
        QList<KPManagedObjectID> mInserted;
        std::unique_ptr<Observation> mObservation;
        bool mDone = false;
    };

private:
    mutable std::mutex mMutex;
    std::shared_ptr<KDManagedObjectContext> mContext;         // guarded by mMutex
    std::shared_ptr<KDManagedObjectTransaction> mTransaction; // guarded by mMutex
    bool mCreatedContext = false;                              // guarded by mMutex
};
