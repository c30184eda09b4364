/*
 * Builds one model manager with its main context over a database in a temporary folder, and makes
 * that manager available both as a registered singleton class and through a bundle's extension
 * entry. Both static accessors read the same function-local library, so whichever is called first
 * creates it. The worker helper runs a callback on a second thread while the calling thread keeps
 * processing events.
 */
#include "reports/tests/KXReportTestSupport.h"

#include "platform/core/KPBundle.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPFolders.h"
#include "platform/store/KPManagedObjectModel.h"

#include <QCoreApplication>
#include <QDir>
#include <atomic>
#include <thread>

namespace {
struct KXReportTestLibrary
{
    std::shared_ptr<KXReportTestModelManager> manager;
    KDManagedObjectContextRef mainContext;
};

KXReportTestLibrary& kxReportTestLibrary()
{
    // The initialiser runs once, on first use; a second thread arriving meanwhile waits for it to
    // finish.
    static KXReportTestLibrary library = [] {
        KXReportTestLibrary made;
        const QString folder = KPFolders::makeTemporaryFolder(QStringLiteral("reports"));
        const QStringList models = KPManagedObjectModel::installedModelFilePaths();
        // Without an installed model the path passed is an empty string, as last() must not be
        // called on an empty list.
        made.manager = std::make_shared<KXReportTestModelManager>(QDir(folder).filePath(QStringLiteral("Library.kxdb")),
                                                                  models.isEmpty() ? QString() : models.last());
        made.mainContext = made.manager->registerNewManagedObjectContextWithName(QStringLiteral("managedObjectContext"));
        return made;
    }();
    return library;
}

std::shared_ptr<KPObject> kxReportTestManagerInstance()
{
    return KXReportTestModelManager::shared();
}
} // namespace

KP_REGISTER_SINGLETON_CLASS(KXReportTestModelManager, KDModelManager, kxReportTestManagerInstance);

namespace {
const KPBundleRegistration gKXReportTestsBundle("KorvaneReportsTestBundle", "com.korvane.tests.reports", "1",
                                                R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
  <key>KUExtensions</key><dict>
    <key>com.korvane.data.modelManager</key>
    <dict><key>KUClassName</key><string>KXReportTestModelManager</string></dict>
  </dict>
</dict></plist>)",
                                                false);
} // namespace

std::shared_ptr<KXReportTestModelManager> KXReportTestModelManager::shared()
{
    return kxReportTestLibrary().manager;
}

KDManagedObjectContextRef KXReportTestModelManager::mainContext()
{
    return kxReportTestLibrary().mainContext;
}

void kxReportOnWorker(const std::function<void()>& work)
{
    // Written by the worker and read by the waiting loop, hence atomic.
    std::atomic<bool> done{false};
    std::thread worker([&] {
        work();
        done = true;
    });
    // A plain join would block this thread, and work that waits for something from its event loop
    // would hang.
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    worker.join();
}
