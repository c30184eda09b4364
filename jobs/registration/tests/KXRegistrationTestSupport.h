#pragma once

#include "datastore/KDManagedObjectContext.h"
#include "datastore/KDModelManager.h"
#include "platform/core/KPOperationQueue.h"

#include <QList>
#include <QString>
#include <memory>

// The model manager that the tests' bundle declares for the role "com.korvane.data.modelManager":
// one manager over a temporary library, created on first use, which every instance the
// registry makes is. Its main context is "managedObjectContext".
class KXRegistrationTestModelManager : public KDModelManager
{
public:
    using KDModelManager::KDModelManager;
    static std::shared_ptr<KXRegistrationTestModelManager> shared();
    static KDManagedObjectContextRef mainContext();
    static QString libraryFolder();
};

// Runs the operations on a new queue of width 1 while the calling (main) thread turns its event
// loop, until every one has finished or was dropped; false when that took too long.
bool kxRegistrationRunChain(const QList<KPOperationRef>& operations, int timeoutMs = 120000);

// Runs the work on a worker thread while the main thread turns its event loop (a save from a
// worker waits for the main thread's merge).
void kxRegistrationOnWorker(const std::function<void()>& work);

// Writes a file of the size (parent folders made).
void kxRegistrationWriteFile(const QString& path, qsizetype size);
