#pragma once

#include "datastore/KDManagedObjectContext.h"

// One transaction of a context (none for a null context) that ends on every path: with end(),
// or from the destructor, its errors swallowed, when an exception unwinds the caller.
class KDTransactionGuard
{
public:
    explicit KDTransactionGuard(KDManagedObjectContext* context, const QString& name = QString())
        : mContext(context), mTransaction(context ? context->beginTransactionWithName(name) : nullptr)
    {
    }
    ~KDTransactionGuard()
    {
        try {
            end();
        } catch (...) {
        }
    }
    KDTransactionGuard(const KDTransactionGuard&) = delete;
    KDTransactionGuard& operator=(const KDTransactionGuard&) = delete;
    void end()
    {
        KDManagedObjectContext* context = mContext;
        mContext = nullptr;
        if (context)
            context->endTransaction(mTransaction);
    }

private:
    KDManagedObjectContext* mContext;
    KDManagedObjectTransactionRef mTransaction;
};
