#pragma once

#include "datastore/KDManagedObjectContext.h"
#include "platform/store/KPManagedObject.h"
#include "platform/core/KPUndoManager.h"

inline const QString KXManagedObjectDidAwakeFromInsert = QStringLiteral("KXManagedObjectDidAwakeFromInsert");
inline const QString KXManagedObjectDidSaveAfterInsert = QStringLiteral("KXManagedObjectDidSaveAfterInsert");
inline const QString KXObjectIDKey = QStringLiteral("KXObjectIDKey");

// The base of the library's entity classes: a new object gets a uid and a creation date when
// its entity declares them, and the initialize() hook runs on every insertion, fetch and
// snapshot event.
class KDManagedObject : public KPManagedObject
{
    KP_OBJECT(KDManagedObject)
public:
    void didSave() override;
    void awakeFromFetch() override;
    void awakeFromInsert() override;
    void awakeFromSnapshotEvents(int flags) override;
    // Sets up transient state; does nothing here.
    virtual void initialize() {}

    KDManagedObjectContext* managedObjectContext() const
    {
        return dynamic_cast<KDManagedObjectContext*>(KPManagedObject::managedObjectContext());
    }
    // A multiple-validation error (1560) listing the new error first, then the earlier error
    // or the errors the earlier one listed.
    static KPError errorFromOriginalError(const KPError& original, const KPError& newError);

    bool wasInitiallyInserted() const { return mWasInitiallyInserted; }
    void setWasInitiallyInserted(bool flag) { mWasInitiallyInserted = flag; }

private:
    bool mWasInitiallyInserted = false;
};

// The application-wide undo manager: one instance, created on first use, never destroyed.
class KDUndoManager : public KPUndoManager
{
public:
    static std::shared_ptr<KDUndoManager> sharedManager();

private:
    KDUndoManager() = default;
};
