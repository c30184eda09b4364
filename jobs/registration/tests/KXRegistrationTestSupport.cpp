/*
 * Gives the registration tests one temporary library per process, plus helpers that run
 * operations, run worker code and write files. The folder, manager and main context are built
 * together on first use by a single static local; the class accessors and the registered singleton
 * hook read from it, so they hand out the same manager. The bundle's plist names that class for
 * the model manager role. Both waiting helpers spin the caller's event loop instead of blocking it
 * while they wait.
 */
#include "jobs/registration/tests/KXRegistrationTestSupport.h"

#include "platform/core/KPBundle.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPFolders.h"
#include "platform/core/tests/main/KorvaneTestWait.h"
#include "platform/store/KPManagedObjectModel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <thread>

namespace {
struct KXRegistrationTestLibrary
{
    QString folder;
    std::shared_ptr<KXRegistrationTestModelManager> manager;
    KDManagedObjectContextRef mainContext;
};

KXRegistrationTestLibrary& kxRegistrationTestLibrary()
{
    // The language runs a static local's initialiser once, even when several threads arrive first
    // together, so later calls get the finished library.
    static KXRegistrationTestLibrary library = [] {
        KXRegistrationTestLibrary made;
        made.folder = KPFolders::makeTemporaryFolder(QStringLiteral("registration"));
        // The last installed model path is used; with none installed the manager gets a null
        // string, since last() must not be called on an empty list.
        const QStringList models = KPManagedObjectModel::installedModelFilePaths();
        made.manager = std::make_shared<KXRegistrationTestModelManager>(
            QDir(made.folder).filePath(QStringLiteral("Library.kxdb")), models.isEmpty() ? QString() : models.last());
        made.mainContext = made.manager->registerNewManagedObjectContextWithName(QStringLiteral("managedObjectContext"));
        return made;
    }();
    return library;
}

std::shared_ptr<KPObject> kxRegistrationTestManagerInstance()
{
    return KXRegistrationTestModelManager::shared();
}
} // namespace

KP_REGISTER_SINGLETON_CLASS(KXRegistrationTestModelManager, KDModelManager, kxRegistrationTestManagerInstance);

namespace {
const KPBundleRegistration gKXRegistrationTestsBundle("KorvaneJobsRegistrationTestBundle", "com.korvane.tests.jobs.registration", "1",
                                                      R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
  <key>KUExtensions</key><dict>
    <key>com.korvane.data.modelManager</key>
    <dict><key>KUClassName</key><string>KXRegistrationTestModelManager</string></dict>
  </dict>
</dict></plist>)",
                                                      false);
} // namespace

std::shared_ptr<KXRegistrationTestModelManager> KXRegistrationTestModelManager::shared()
{
    return kxRegistrationTestLibrary().manager;
}

KDManagedObjectContextRef KXRegistrationTestModelManager::mainContext()
{
    return kxRegistrationTestLibrary().mainContext;
}

QString KXRegistrationTestModelManager::libraryFolder()
{
    return kxRegistrationTestLibrary().folder;
}

bool kxRegistrationRunChain(const QList<KPOperationRef>& operations, int timeoutMs)
{
    auto queue = std::make_shared<KPOperationQueue>();
    queue->setMaxConcurrentOperationCount(1);
    queue->addOperations(operations, false);
    // One operation that is neither finished nor dropped keeps the wait going, while an empty list
    // meets the condition at the first check.
    return korvaneSpinUntil(
        [&] {
            for (const KPOperationRef& operation : operations)
                if (!operation->isFinished() && !operation->isDropped())
                    return false;
            return true;
        },
        timeoutMs);
}

void kxRegistrationOnWorker(const std::function<void()>& work)
{
    // Atomic because the worker sets it while the calling thread reads it.
    std::atomic<bool> done{false};
    std::thread worker([&] {
        work();
        done = true;
    });
    korvaneSpinUntil([&] { return done.load(); }, 120000);
    // The worker's lambda refers to locals of this function, so the join must come before the
    // return, even when the wait above has run out.
    worker.join();
}

void kxRegistrationWriteFile(const QString& path, qsizetype size)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    // Opening with WriteOnly empties an existing file first, so its length afterwards comes from
    // this write: a size of 3 gives "kkk".
    if (file.open(QIODevice::WriteOnly))
        file.write(QByteArray(size, 'k'));
}
