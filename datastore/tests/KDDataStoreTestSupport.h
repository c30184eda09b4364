#pragma once

#include "datastore/KDModelManager.h"

#include <QString>
#include <functional>
#include <memory>

// A library model of folders holding items, sub-items, and a plain entity without uid and
// creation date, written to a private folder; the database lies beside it.
struct KDStoreFixture
{
    KDStoreFixture();
    QString folder;
    QString modelPath;
    QString dataBasePath;
    std::unique_ptr<KDModelManager> manager;
};

// Runs the main event loop until work, started on a worker thread, has returned.
void kdRunOnWorkerWithMainLoop(const std::function<void()>& work);
