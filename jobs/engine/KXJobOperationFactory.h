#pragma once

#include "jobs/engine/KXJobOperation.h"

#include <QStringList>
#include <functional>

// Makes the job operation of a job by the job's exact class (a subclass of a listed class gets
// none). The job operation classes register their creators as they are added.
class KXJobOperationFactory
{
public:
    using Creator = std::function<KXJobOperationRef(const KXActivityJob& job)>;

    // The job's operation, or none for a class without one.
    static KXJobOperationRef jobOperationForJob(const KXActivityJob& job);
    // The job operation class of the table for a job class; a null string outside the table.
    static QString jobOperationClassNameForJobClass(const QString& jobClassName);
    // The job classes of the table, in order.
    static QStringList jobClassNames();
    // Registers (or, empty, removes) the creator for one exact job class.
    static void registerJobOperationForJobClass(const QString& jobClassName, Creator creator);
};
