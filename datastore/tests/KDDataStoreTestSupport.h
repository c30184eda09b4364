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

class KUUnitTestAppender;

// The log lines of the data store while it lives.
struct KDDataStoreTestLog
{
    std::shared_ptr<KUUnitTestAppender> appender;
    KDDataStoreTestLog();
    ~KDDataStoreTestLog();
    // Log items reach the appender on the logging thread: waits up to 5 s for a line holding the text.
    bool contains(const QString& text) const;
};

// What the sqlite3 program prints for the SQL (given on its standard input) on the file, trimmed.
QString kdTestSqlite(const QString& path, const QString& sql);

// The SHA-1 of a file's bytes, in hex; empty when it cannot be read.
QByteArray kdTestFileSha1(const QString& path);

// Runs the main event loop until work, started on a worker thread, has returned.
void kdRunOnWorkerWithMainLoop(const std::function<void()>& work);
