#pragma once

#include "datastore/KDManagedObjectContext.h"
#include "datastore/KDModelManager.h"

#include <QString>
#include <functional>
#include <memory>

// The model manager that the tests' bundle declares for the role "com.korvane.data.modelManager":
// one manager over a temporary library, created on first use, with its main context
// "managedObjectContext".
class KXReportTestModelManager : public KDModelManager
{
public:
    using KDModelManager::KDModelManager;
    static std::shared_ptr<KXReportTestModelManager> shared();
    static KDManagedObjectContextRef mainContext();
};

// Runs the work on a worker thread (the report queue) while the main thread turns its event loop.
void kxReportOnWorker(const std::function<void()>& work);
