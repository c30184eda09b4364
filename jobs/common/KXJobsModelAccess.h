#pragma once

#include "model/KXModelForward.h"

#include <QString>
#include <memory>

class KDModelManager;
class KDManagedObjectContext;
class KDManagedObjectTransaction;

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

// One transaction on the context (none for a null context) that ends on every path: explicitly
// with end(), from the destructor (its errors swallowed) when an exception unwinds the call.
class Transaction
{
public:
    explicit Transaction(KDManagedObjectContext* context, const QString& name = QString());
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void end();

private:
    KDManagedObjectContext* mContext;
    std::shared_ptr<KDManagedObjectTransaction> mTransaction;
};

// One transaction of a context, ended on every path: its changes are rolled back unless
// commit() was called, so that a recording that fails half-way leaves nothing behind.
class TransactionScope
{
public:
    TransactionScope(KDManagedObjectContext* context, const QString& name);
    ~TransactionScope();
    TransactionScope(const TransactionScope&) = delete;
    TransactionScope& operator=(const TransactionScope&) = delete;
    void commit() { mCommitted = true; }

private:
    KDManagedObjectContext* mContext;
    Transaction mTransaction;
    bool mCommitted = false;
};

// Gives the owner exactly these hash infos: the ones it held before are deleted (a clip's hash
// infos belong to it alone; a task's generated hash info is always a record of its own), so
// that no replaced record stays behind unowned.
void replaceHashInfos(KDManagedObjectContext* context, const KXResourceOwnerRef& owner, const QList<KXHashInfoRef>& infos);

} // namespace KXJobsModelAccess
