/*
 * Drives a smart folder's "versions" announcements by saving changes in background contexts and
 * counting what an observer on the main context hears. A small model manager, declared through an
 * in-memory bundle, gives out the test's main context by way of a weak pointer. Each background
 * save runs on a worker thread while the main thread keeps processing events, and a short settling
 * period afterwards lets queued refreshes arrive before the counts are read. The counters run on
 * through the test, so the order of the three saves matters.
 */
#include "datastore/KDManagedObjectContext.h"
#include "model/KXFolder.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXSmartFolderInfo.h"
#include "model/tests/KXFixedFolders.h"
#include "model/tests/KXModelTestSupport.h"
#include "platform/core/KPBundle.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPKeyValueObserving.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace {

// The model manager the tests' bundle declares for the role: one shared instance whose main
// context the test sets.
class KXTestModelManager : public KPObject, public KXManagedObjectContextProvider
{
    KP_OBJECT(KXTestModelManager)
public:
    static std::shared_ptr<KPObject> shared()
    {
        static auto instance = std::make_shared<KXTestModelManager>();
        return instance;
    }
    // Gives null once the test's context is gone, because the static member holds it weakly and
    // does not extend its life.
    std::shared_ptr<KDManagedObjectContext> managedObjectContext() const override { return context.lock(); }
    static inline std::weak_ptr<KDManagedObjectContext> context;
};
KP_REGISTER_SINGLETON_CLASS(KXTestModelManager, KPObject, KXTestModelManager::shared);

// The KUClassName text has to equal the name registered above, since the plist refers to the class
// by that string alone.
const KPBundleRegistration gKXSmartFolderTestsBundle("XandorackModelSmartFolderTestBundle", "com.korvane.tests.model.smartfolders", "1",
                                                     R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
  <key>KUExtensions</key><dict>
    <key>com.korvane.data.modelManager</key>
    <dict><key>KUClassName</key><string>KXTestModelManager</string></dict>
  </dict>
</dict></plist>)",
                                                     false);

// Keeps turning the event loop for 50 ms instead of emptying it once, so that events posted by
// other events still get their turn.
void kxSmartFolderSettle()
{
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 50)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Saves one background transaction of the work on a worker while the main loop turns, then lets
// the queued refreshes run.
void kxSmartFolderSaveInBackground(KDModelManager& manager, const std::function<void(KDManagedObjectContext&)>& work)
{
    // Written by the worker and read by the main thread, hence atomic.
    std::atomic<bool> done{false};
    std::thread worker([&] {
        auto background = manager.registerNewBackgroundManagedObjectContextWithName(QStringLiteral("import"));
        auto transaction = background->beginTransactionWithName(QStringLiteral("import"));
        work(*background);
        background->endTransaction(transaction);
        manager.deregisterManagedObjectContext(background);
        done = true;
    });
    // Joining straight away would stop the main event loop for as long as the worker runs, and
    // whatever the save posts to this thread would have to wait.
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    // The worker's lambda refers to this function's locals and parameters, so the thread must end
    // before the function returns.
    worker.join();
    kxSmartFolderSettle();
}
} // namespace

TEST(KXSmartFolderRefresh, MergedSavesAnnounceVersionsUnlessOnlyJobsChangeOrTheRecordIsAFault)
{
    KXLibraryFixture library;
    KXTestModelManager::context = library.context;
    kxInsertFixedFolders(library.context.get());
    const KXFolderRef project = XMManagedObjectContext::insertNewProjectWithName(library.context.get(), QStringLiteral("P"));
    // TRUEPREDICATE holds for every object, so no clip is left out by the filter itself.
    const KXFolderRef smart = XMManagedObjectContext::insertNewSmartFolderWithTitle(
        library.context.get(), QStringLiteral("All"), QStringLiteral("TRUEPREDICATE"), project);
    ASSERT_TRUE(library.context->save());
    const KXSmartFolderInfoRef info = smart->smartFolderInfo();
    ASSERT_TRUE(info->isFollowingChanges());
    info->initialize();
    // The refreshes the main context's own inserts queued run first.
    kxSmartFolderSettle();
    // Counting starts after the settling above; otherwise refreshes caused by the setup would be
    // added to the expected single announcement.
    int told = 0;
    int changes = 0;
    auto observation = kpObserve(smart.get(), QStringLiteral("versions"), 0,
                                 [&](const QString&, KPObject*, const KPKeyValueChange&) { ++told; });

    // This second counter shows that the merge reached the main context, which separates a missing
    // merge from a missing announcement.
    KPNotificationObservation didChange(KPManagedObjectContextObjectsDidChangeNotification, library.context.get(),
                                        [&](const KPNotification&) { ++changes; });
    kxSmartFolderSaveInBackground(*library.manager, [](KDManagedObjectContext& background) {
        background.insertNewObjectForEntityForName(QStringLiteral("VideoClip"));
    });
    EXPECT_GE(changes, 1) << "the merge into the main context posts objects-did-change";
    EXPECT_EQ(told, 1);

    // A job and a task joined by a relationship, with no clip in the same save; the count has to
    // stay at the 1 left by the first save.
    kxSmartFolderSaveInBackground(*library.manager, [](KDManagedObjectContext& background) {
        auto job = background.insertNewObjectForEntityForName(QStringLiteral("CopyJob"));
        auto task = background.insertNewObjectForEntityForName(QStringLiteral("CopyTask"));
        task->setValueForKey(kpObjectValue(job), QStringLiteral("job"));
    });
    EXPECT_EQ(told, 1) << "tasks and jobs alone change no filter";

    // Refreshing without merging changes turns the record into a fault, and with that it stops
    // following. The clip saved next is the same kind of change that raised the count before.
    library.context->refreshObject(info, false);
    ASSERT_TRUE(info->isFault());
    EXPECT_FALSE(info->isFollowingChanges());
    kxSmartFolderSaveInBackground(*library.manager, [](KDManagedObjectContext& background) {
        background.insertNewObjectForEntityForName(QStringLiteral("VideoClip"));
    });
    EXPECT_EQ(told, 1) << "a faulted record hears nothing";
    KXTestModelManager::context.reset();
}
