/*
 * Builds a private store on disk for a test and offers ways to look at its effects from outside:
 * SQL through the sqlite3 program, a file hash and a search of the log. Work that must run off the
 * main thread gets a worker, while the calling thread keeps handling events until it ends; an
 * exception from that work reaches the caller.
 */
#include "datastore/tests/KDDataStoreTestSupport.h"

#include "logging/KULogger.h"
#include "logging/KUUnitTestAppender.h"
#include "platform/core/KPFolders.h"
#include "platform/core/KPMainThread.h"
#include "platform/core/tests/main/KorvaneTestWait.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <atomic>
#include <thread>

namespace {
// The tests lean on these details. Folder.items and Item.folder are inverses, so setting an item's
// folder changes the folder's items. SubItem has Item as its parent, so a fetch of Item can
// include it. Strict.title is the one attribute marked as not optional, so a Strict without a
// title cannot be saved.
const char* kModel = R"({"versionIdentifiers": ["1"], "entities": [
 {"name": "Folder", "class": "KDTestFolder", "attributes": [
   {"name": "uid", "type": 700}, {"name": "creationDate", "type": 900}, {"name": "name", "type": 700}],
  "relationships": [{"name": "items", "destination": "Item", "inverse": "folder", "toMany": true, "deleteRule": 1}]},
 {"name": "Item", "class": "KDManagedObject", "attributes": [
   {"name": "uid", "type": 700}, {"name": "creationDate", "type": 900}, {"name": "name", "type": 700}],
  "relationships": [{"name": "folder", "destination": "Folder", "inverse": "items", "toMany": false, "deleteRule": 1}]},
 {"name": "SubItem", "parent": "Item", "class": "KDManagedObject", "attributes": [], "relationships": []},
 {"name": "Plain", "class": "KDManagedObject", "attributes": [{"name": "name", "type": 700}], "relationships": []},
 {"name": "Strict", "class": "KDManagedObject", "attributes": [{"name": "uid", "type": 700}, {"name": "creationDate", "type": 900},
   {"name": "title", "type": 700, "optional": false}], "relationships": []}
]})";
} // namespace

KDStoreFixture::KDStoreFixture()
{
    folder = KPFolders::makeTemporaryFolder(QStringLiteral("datastore"));
    modelPath = QDir(folder).filePath(QStringLiteral("Library.mom"));
    QFile file(modelPath);
    if (file.open(QIODevice::WriteOnly))
        file.write(kModel);
    // Closing writes out buffered text, so the model is complete before the manager gets its path.
    file.close();
    dataBasePath = QDir(folder).filePath(QStringLiteral("Library.kxdb"));
    manager = std::make_unique<KDModelManager>(dataBasePath, modelPath);
}

QString kdTestSqlite(const QString& path, const QString& sql)
{
    QProcess process;
    process.start(QStringLiteral("sqlite3"), {path});
    process.write(sql.toUtf8() + '\n');
    // End of input makes sqlite3 exit; without it the wait below would last its full 60 seconds.
    process.closeWriteChannel();
    process.waitForFinished(60000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

QByteArray kdTestFileSha1(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha1);
    hash.addData(&file);
    return hash.result().toHex();
}

void kdRunOnWorkerWithMainLoop(const std::function<void()>& work)
{
    std::atomic<bool> done{false};
    std::exception_ptr failure;
    std::thread worker([&] {
        try {
            work();
        } catch (...) {
            // An exception that leaves a std::thread's function ends the process, so it is kept
            // and rethrown on the calling thread after the join.
            failure = std::current_exception();
        }
        // Set last and on both paths: the loop below ends even when work threw, and failure is
        // already stored.
        done = true;
    });
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    worker.join();
    // One more pass handles events the worker posted after the loop's last turn.
    QCoreApplication::processEvents();
    if (failure)
        std::rethrow_exception(failure);
}

KDDataStoreTestLog::KDDataStoreTestLog() : appender(std::make_shared<KUUnitTestAppender>(3))
{
    KULogger::sharedLogger().subscribe(appender);
}

KDDataStoreTestLog::~KDDataStoreTestLog()
{
    // The logger is shared and outlives this object, so the subscription has to end with it.
    KULogger::sharedLogger().unsubscribe(appender);
}

bool KDDataStoreTestLog::contains(const QString& text) const
{
    return korvaneEventually([&] { return appender->containsLogMessageContainingString(text); }, std::chrono::seconds(5));
}
