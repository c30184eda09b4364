// The flush and merge machinery under contention, unsaveable contexts through every handle, and
// saves that meet a busy or read-only store.
#include "datastore/tests/KDDataStoreTestSupport.h"
#include "datastore/KDDataStoreErrors.h"
#include "datastore/KDFetchUtility.h"
#include "datastore/KDUserInterfaceDelegate.h"
#include "platform/core/KPException.h"
#include "platform/store/KPPersistentStore.h"
#include "platform/core/tests/main/KorvaneTestChild.h"

#include <QCoreApplication>
#include <QFile>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <deque>
#include <gtest/gtest.h>
#include <thread>

namespace {
// Leaves the object inserted but unsaved and takes no lock itself. A caller that shares its
// context with another thread has to hold the context's lock or an open transaction around this
// call, and has to save or flush afterwards for the item to reach the store.
KPManagedObjectRef insertNamedItem(KPManagedObjectContext& context, const QString& name)
{
    auto object = context.insertNewObjectForEntityForName(QStringLiteral("Item"));
    object->setValueForKey(name, QStringLiteral("name"));
    return object;
}

// Counts through a background context made just for the count. It has no inserted objects of its
// own, so the number tells what has reached the library, whatever the context under test still
// holds unsaved. It is deregistered again, so that later flushes and merges do not have to deal
// with it.
qint64 storedItemCount(KDModelManager& manager)
{
    auto check = manager.registerNewBackgroundManagedObjectContextWithName(QStringLiteral("check"));
    const qint64 count = qint64(KDFetchUtility::countOfObjectsForEntity(QStringLiteral("Item"), check.get()));
    manager.deregisterManagedObjectContext(check);
    return count;
}

// Records what the user would have been told and shows nothing. The strings keep the text of the
// latest call, the counters the number of calls. Each override writes its strings before it raises
// its counter.
struct KDFlushRecordingDelegate : KDUserInterfaceDelegate
{
    std::atomic<int> alerts{0};
    std::atomic<int> loadFailedWindows{0};
    QString alertInformative;
    QString alertButton;
    QString windowTitle;
    QString windowMessage;
    void runSaveFailureAlert(const QString&, const QString& informative, const QString& button) override
    {
        alertInformative = informative;
        alertButton = button;
        ++alerts;
    }
    int runDatabaseLoadFailedWindow(const QString& title, const QString& message, KDModelManager*) override
    {
        windowTitle = title;
        windowMessage = message;
        ++loadFailedWindows;
        return ModalRunEndedOtherwise;
    }
};

// Installs a delegate for one scope. The end of the scope sets the shared delegate to null, not
// back to the one before, so two scopes must not be nested. The tests declare it ahead of the
// contexts and managers that may alert; those are destroyed first, while the recorder is still in
// place.
struct KDDelegateScope
{
    explicit KDDelegateScope(std::shared_ptr<KDUserInterfaceDelegate> delegate)
    {
        KDUserInterfaceDelegate::setShared(std::move(delegate));
    }
    ~KDDelegateScope() { KDUserInterfaceDelegate::setShared(nullptr); }
};
} // namespace

TEST(KDUnsaveableManagedObjectContext, RefusesToSaveThroughEveryHandleTheRegistryGivesOut)
{
    KDStoreFixture fixture;
    auto main = fixture.manager->registerNewManagedObjectContextWithName(QStringLiteral("managedObjectContext"));
    auto scratch = fixture.manager->registerNewUnsaveableManagedObjectContextWithName(QStringLiteral("scratch"));
    ASSERT_TRUE(scratch);
    insertNamedItem(*scratch, QStringLiteral("scratch only"));

    const std::pair<const char*, KDManagedObjectContextRef> handles[] = {
        {"registration", scratch},
        {"lookup by name", fixture.manager->managedObjectContextWithName(QStringLiteral("scratch"))},
        {"registry", fixture.manager->managedObjectContexts().value(QStringLiteral("scratch"))},
    };
    for (const auto& [how, handle] : handles) {
        SCOPED_TRACE(how);
        ASSERT_EQ(handle, scratch);
        // The same object seen as its base class. A save called through this pointer has to meet
        // the refusal too, which works only as long as the refusal overrides a virtual method of
        // the base and does not merely hide it.
        KPManagedObjectContext* storeHandle = handle.get();
        // Three ways to save on three handles make nine attempts. Each has to throw: returning
        // false would reach ADD_FAILURE, and an exception of another type would leave the loop and
        // fail the test.
        for (const std::function<void()>& attempt : {std::function<void()>([&] { handle->save(); }),
                                                     std::function<void()>([&] { storeHandle->save(); }),
                                                     std::function<void()>([&] { handle->flush(); })}) {
            try {
                attempt();
                ADD_FAILURE() << "an unsaveable context saved";
            } catch (const KPException& e) {
                EXPECT_EQ(e.name(), KXUnsaveableManagedObjectContextSavedException);
            }
        }
    }
    // Ending a transaction flushes an ordinary context. Here it has to pass without the exception
    // that a direct flush() raises, or code that edits scratch objects in transactions could not
    // run at all.
    auto transaction = scratch->beginTransactionWithName(QStringLiteral("edit"));
    insertNamedItem(*scratch, QStringLiteral("in a transaction"));
    scratch->endTransaction(transaction);
    KPError error;
    // Flushing the whole registry must succeed although the scratch context has changes: it may
    // neither throw because of that context nor report it as a failed save. The two checks below
    // show that its objects were left out and not saved quietly.
    EXPECT_TRUE(fixture.manager->flushAllContexts(&error)) << qPrintable(error.description());
    EXPECT_TRUE(scratch->hasChanges()) << "the scratch objects stay unsaved";
    EXPECT_EQ(storedItemCount(*fixture.manager), 0) << "no scratch object reached the library";
}

// A scratch context's objects get identifiers that every lookup takes as permanent, and the
// library file is not written for them (the store hands out row numbers by writing to the file).
TEST(KDUnsaveableManagedObjectContext, PermanentIdentifiersLeaveTheLibraryFileAsItWas)
{
    KDStoreFixture fixture;
    auto main = fixture.manager->registerNewManagedObjectContextWithName(QStringLiteral("managedObjectContext"));
    auto saved = insertNamedItem(*main, QStringLiteral("saved"));
    ASSERT_TRUE(main->save());
    auto scratch = fixture.manager->registerNewUnsaveableManagedObjectContextWithName(QStringLiteral("scratch"));
    auto readFile = [&] {
        QFile file(fixture.dataBasePath);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    // Taken after the main context's save and before the first scratch insert, so that a
    // difference found later can only come from the scratch objects or their identifiers. The
    // comparison covers the bytes of the database file, not just its rows.
    const QByteArray before = readFile();
    auto first = insertNamedItem(*scratch, QStringLiteral("one"));
    auto second = insertNamedItem(*scratch, QStringLiteral("two"));
    KPManagedObjectContext* storeHandle = scratch.get();
    ASSERT_TRUE(storeHandle->obtainPermanentIDsForObjects({first, second}));
    EXPECT_FALSE(first->objectID().isTemporaryID());
    EXPECT_NE(first->objectID(), second->objectID());
    // The row number is compared by itself because the two objects belong to one entity: a scratch
    // object with the row number of a stored item would be taken for that item in a lookup.
    EXPECT_NE(first->objectID().rowID(), saved->objectID().rowID());
    EXPECT_EQ(scratch->existingObjectWithPermanentID(first->objectID()), first);
    EXPECT_EQ(readFile(), before) << "nothing written for the scratch objects";
    // The opposite order: the scratch identifiers exist first and the store then hands out a
    // number for a new row. Since the file knows nothing of the scratch objects, the two kinds of
    // numbers have to stay apart without its help.
    auto later = insertNamedItem(*main, QStringLiteral("later"));
    ASSERT_TRUE(main->save());
    EXPECT_NE(later->objectID().rowID(), first->objectID().rowID());
}

TEST(KDModelManagerMerge, TwoWorkersSavingDirectlyLoseNoMerge)
{
    KDStoreFixture fixture;
    auto main = fixture.manager->registerNewManagedObjectContextWithName(QStringLiteral("managedObjectContext"));
    constexpr int kRounds = 25;
    // The main thread opens round r by storing r here; each worker then saves one item. A worker
    // raises started just before its save and saved just after it, so round 3 is under way in both
    // workers when started is 6, and over when saved is 6.
    std::atomic<int> round{0};
    std::atomic<int> saved{0};
    std::atomic<bool> stop{false};
    std::atomic<int> started{0};
    QList<KPManagedObjectID> ids[2];
    std::vector<std::thread> workers;
    for (int w = 0; w < 2; ++w)
        workers.emplace_back([&, w] {
            auto context = fixture.manager->registerNewBackgroundManagedObjectContextWithName(QStringLiteral("direct"));
            for (int r = 1; r <= kRounds; ++r) {
                while (round.load() < r && !stop)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                // Reached with stop set when the main thread has given up waiting. The worker then
                // leaves without a save, but still deregisters its context below.
                if (stop)
                    break;
                context->lock();
                auto item = insertNamedItem(*context, QStringLiteral("w%1-%2").arg(w).arg(r));
                KPError error;
                ++started;
                EXPECT_TRUE(context->save(&error)) << qPrintable(error.description());
                // Read after the save, when the object has the identifier under which it is stored
                // and merged, and still under the context's lock. The list itself needs no lock:
                // one worker writes it, and the main thread reads it after the join.
                ids[w].append(item->objectID());
                context->unlock();
                ++saved;
            }
            fixture.manager->deregisterManagedObjectContext(context);
        });
    // One limit of 60 seconds for the whole test, not for each round. Once it has passed, the
    // waits below stop waiting and the round that is still open reports the failure.
    QDeadlineTimer deadline(60000);
    for (int r = 1; r <= kRounds && !stop; ++r) {
        round = r;
        // Both saves reach the hand-off (a synced commit takes some milliseconds) before the
        // main thread turns to merge either.
        while (started.load() < 2 * r && !deadline.hasExpired())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // The main thread runs no events during this pause, so merges handed to it pile up. With
        // both workers' saves waiting at once, a hand-off that has room for one merge would drop
        // the other, and the count at the end would show it.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        while (saved.load() < 2 * r) {
            if (deadline.hasExpired()) {
                ADD_FAILURE() << "the workers did not finish round " << r;
                stop = true;
                break;
            }
            // The merges run on this thread, so it has to handle events while it waits for the
            // saves; merely sleeping here would leave the workers waiting for it. The 10 ms limit
            // brings the loop back to look at the deadline.
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
        }
    }
    stop = true;
    for (auto& worker : workers) {
        // A join blocks this thread, and with it the merges a worker may still be waiting for, so
        // events are handled first until the 50 saves (2 workers, 25 rounds) have returned or the
        // time is up. After a good run the count is already 50 and the loop does nothing.
        while (saved.load() < 2 * kRounds && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
        worker.join();
    }
    // A merge makes a saved object known to the main context, so an identifier that is not
    // registered there stands for a merge that was dropped. The check of the list sizes below
    // belongs to this one: a worker that stopped early would leave short lists, and those could
    // show no loss.
    int lost = 0;
    main->lock();
    for (const auto& list : ids)
        for (const KPManagedObjectID& id : list)
            if (!main->objectRegisteredForID(id))
                ++lost;
    main->unlock();
    EXPECT_EQ(ids[0].size() + ids[1].size(), 2 * kRounds);
    EXPECT_EQ(lost, 0) << "saves whose merge never reached the main context";
}

// A worker flushes a background context (holding the flush lock and waiting for the main thread's
// merge) while a second worker runs transactions on a registered context, whose flush waits for
// the flush lock; the main thread runs its event loop and, with the argument "lock", also locks
// the registered context now and then as a view would. A watchdog ends a stuck child.
KORVANE_TEST_CHILD(KDFlushAndMergeUnderContention)
{
    const bool mainLocks = arguments.contains(QStringLiteral("lock"));
    std::atomic<bool> finished{false};
    // Waits 600 times 100 ms, looking at the flag in between so that a good run ends without
    // delay. It leaves through _Exit because the stuck threads can be neither joined nor unwound;
    // _Exit does not write out buffered output, hence the fflush before it. Exit code 3 tells a
    // deadlock from code 1, which means wrong results.
    std::thread watchdog([&] {
        for (int i = 0; i < 600 && !finished; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (!finished) {
            std::fprintf(stderr, "deadlock: the flushing threads did not finish within 60 s\n");
            std::fflush(nullptr);
            std::_Exit(3);
        }
    });
    int failures = 0;
    {
        // The inner block destroys the fixture, and with it the manager, before finished is set. A
        // hang while the library is being closed is therefore caught by the watchdog as well.
        KDStoreFixture fixture;
        auto main = fixture.manager->registerNewManagedObjectContextWithName(QStringLiteral("managedObjectContext"));
        auto shared = fixture.manager->registerNewManagedObjectContextWithName(QStringLiteral("jobs"));
        constexpr int kRounds = 150;
        std::atomic<int> done{0};
        QList<KPManagedObjectID> flushed, used;
        std::thread flusher([&] {
            auto background = fixture.manager->registerNewBackgroundManagedObjectContextWithName(QStringLiteral("flusher"));
            for (int i = 0; i < kRounds; ++i) {
                auto transaction = background->beginTransactionWithName(QStringLiteral("import"));
                auto item = insertNamedItem(*background, QStringLiteral("a-%1").arg(i));
                background->endTransaction(transaction);
                // The identifier is taken after the transaction has ended, because its flush gives
                // the item the identifier that the other contexts get to know through the merge.
                // One taken before could not be looked up there.
                flushed.append(item->objectID());
            }
            fixture.manager->deregisterManagedObjectContext(background);
            ++done;
        });
        std::thread user([&] {
            for (int i = 0; i < kRounds; ++i) {
                auto transaction = shared->beginTransactionWithName(QStringLiteral("job"));
                auto item = insertNamedItem(*shared, QStringLiteral("b-%1").arg(i));
                // Keeps the registered context in use for a while within the transaction, so that
                // merges caused by the other worker's flushes often arrive while this thread holds
                // it. Without the pause the two would seldom meet.
                std::this_thread::sleep_for(std::chrono::microseconds(300));
                shared->endTransaction(transaction);
                used.append(item->objectID());
            }
            ++done;
        });
        int turn = 0;
        while (done < 2) {
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 2);
            // With "lock", turns 3, 6, 9 and so on take the registered context's lock on the main
            // thread, which the flushing worker may need for its merge at that very moment. The
            // turns in between handle events only, so that merges can go forward.
            if (mainLocks && ++turn % 3 == 0) {
                shared->lock();
                (void)shared->registeredObjects().size();
                shared->unlock();
            }
        }
        // Both threads have raised done as their last act and need no further merge, so joining
        // them cannot hold up this thread. The last round of events then delivers what is still
        // queued before the contexts are examined.
        flusher.join();
        user.join();
        QCoreApplication::processEvents();
        // 150 items from each worker make 300. This shows that the saves reached the library; the
        // lookups below show separately that the merges reached the contexts.
        if (storedItemCount(*fixture.manager) != 2 * kRounds) {
            std::fprintf(stderr, "stored items: %lld\n", static_cast<long long>(storedItemCount(*fixture.manager)));
            ++failures;
        }
        main->lock();
        for (const auto& list : {flushed, used})
            for (const KPManagedObjectID& id : list)
                if (!main->objectRegisteredForID(id))
                    ++failures;
        main->unlock();
        shared->lock();
        // Looks for the flusher's items only: the other 150 were inserted in this context itself,
        // so finding them would prove nothing about merges.
        for (const KPManagedObjectID& id : flushed)
            if (!shared->objectRegisteredForID(id))
                ++failures;
        shared->unlock();
    }
    finished = true;
    watchdog.join();
    if (failures)
        std::fprintf(stderr, "%d failures\n", failures);
    return failures ? 1 : 0;
}

TEST(KDManagedObjectContextFlush, AWorkerFlushingWhileAnotherHoldsARegisteredContextEndsInTime)
{
    // Runs in a child process, so that a deadlock ends the child with code 3 and not the whole
    // test program. The child looks only for the word "lock"; "merge" is simply the run without
    // it.
    for (const char* shape : {"merge", "lock"}) {
        SCOPED_TRACE(shape);
        const KorvaneChildResult result =
            korvaneRunTestChild(QStringLiteral("KDFlushAndMergeUnderContention"), {QString::fromLatin1(shape)});
        EXPECT_EQ(result.exitCode, 0) << result.output.constData();
    }
}

TEST(KDManagedObjectContextFlush, AReadOnlyStoreRefusesToSaveAndKeepsTheChanges)
{
    auto delegate = std::make_shared<KDFlushRecordingDelegate>();
    KDDelegateScope scope(delegate);
    KDStoreFixture fixture;
    KPManagedObjectModelRef model = fixture.manager->managedObjectModel();
    // The fixture is used to create the library and its model. Its manager is then released, so
    // that the read-only coordinator below is what opens the file; the model reference taken
    // before keeps the model alive.
    fixture.manager.reset();
    auto coordinator = std::make_shared<KPPersistentStoreCoordinator>(model);
    ASSERT_TRUE(coordinator->addPersistentStoreWithType(KPSQLiteStoreType, QString(), fixture.dataBasePath,
                                                        {{KPReadOnlyPersistentStoreOption, true}}));
    ASSERT_TRUE(coordinator->persistentStore()->isReadOnly());
    KDManagedObjectContext context(QStringLiteral("viewer"));
    context.setPersistentStoreCoordinator(coordinator);
    context.setConflictMergePolicy(KPMergeByPropertyObjectTrumpMergePolicy);
    // The defaults: a failed save would end the process.
    ASSERT_TRUE(context.abortOnFlushError());
    // The second round shows that a refusal leaves the context usable: it takes another insert,
    // refuses again with the same error and then holds 2 inserted objects, the first one included.
    for (int attempt = 0; attempt < 2; ++attempt) {
        context.lock();
        insertNamedItem(context, QStringLiteral("kept %1").arg(attempt));
        const KPError error = context.flush();
        context.unlock();
        EXPECT_EQ(error.code(), KPFileWriteNoPermissionError);
        EXPECT_TRUE(error.localizedDescription().contains(QStringLiteral("read-only"))) << qPrintable(error.description());
        EXPECT_TRUE(error.localizedDescription().contains(QStringLiteral("\"Library\"")));
        EXPECT_EQ(context.insertedObjects().size(), attempt + 1) << "the unsaved changes are kept";
    }
    EXPECT_EQ(delegate->alerts, 1) << "the user is told once, not at every change";
    EXPECT_TRUE(delegate->alertInformative.contains(QStringLiteral("read-only"))) << qPrintable(delegate->alertInformative);
    EXPECT_EQ(delegate->alertButton, QStringLiteral("OK"));
}

// The program closes its library when it quits; a change made after that (a timer's, a late
// event's) is not saved, and neither holds the quit with an alert nor ends the process.
TEST(KDManagedObjectContextFlush, AChangeAfterTheLibraryWasClosedNeitherAlertsNorAborts)
{
    auto delegate = std::make_shared<KDFlushRecordingDelegate>();
    KDDelegateScope scope(delegate);
    KDDataStoreTestLog log;
    KDStoreFixture fixture;
    KPManagedObjectModelRef model = fixture.manager->managedObjectModel();
    fixture.manager.reset();
    auto coordinator = std::make_shared<KPPersistentStoreCoordinator>(model);
    ASSERT_TRUE(coordinator->addPersistentStoreWithType(KPSQLiteStoreType, QString(), fixture.dataBasePath, {}));
    KDManagedObjectContext context(QStringLiteral("late"));
    context.setPersistentStoreCoordinator(coordinator);
    ASSERT_TRUE(context.abortOnFlushError());
    ASSERT_TRUE(context.warnOnFlushError());
    context.lock();
    insertNamedItem(context, QStringLiteral("saved"));
    // A flush that works comes first. It shows that the context and its store are in order, so
    // that the later error comes from the removed store, and it puts one item into the file for
    // the count at the end.
    EXPECT_TRUE(context.flush().isNull());
    ASSERT_TRUE(coordinator->removePersistentStore(coordinator->persistentStore()));
    insertNamedItem(context, QStringLiteral("after the close"));
    KPError error;
    // The context still has abortOnFlushError set, so reaching the next line is itself part of the
    // test: the missing store must be reported through the returned error, not by an exception or
    // the end of the process.
    EXPECT_NO_THROW(error = context.flush());
    context.unlock();
    EXPECT_FALSE(error.isNull());
    EXPECT_EQ(delegate->alerts, 0);
    EXPECT_TRUE(log.contains(QStringLiteral("the changes of Item are not saved")));
    // Opens the file anew to see what is really in it: 1 is the item flushed before the store was
    // removed, and 2 would mean that the late change was written after all.
    KDModelManager reopened(fixture.dataBasePath, fixture.modelPath);
    EXPECT_EQ(storedItemCount(reopened), 1);
}

namespace {
// A context whose store answers the next saves with the given error codes.
class KDInjectedSaveErrorContext : public KDManagedObjectContext
{
public:
    using KDManagedObjectContext::KDManagedObjectContext;
    // Takes one code from the front for each call, so a flush that retries uses up several. When
    // the list is empty the real save runs, which lets a test choose exactly how many attempts
    // fail: with two codes the third call writes to the library.
    bool save(KPError* error = nullptr) override
    {
        ++saves;
        if (!failures.empty()) {
            const qint64 code = failures.front();
            failures.pop_front();
            kpSetError(error, kpStoreError(code, QStringLiteral("injected store failure"), {{KPSQLiteErrorKey, sqliteCode}}));
            return false;
        }
        return KDManagedObjectContext::save(error);
    }
    std::deque<qint64> failures;
    int sqliteCode = 1; // SQLITE_ERROR
    // Counts injected failures and real saves alike, and so also shows how often a flush has
    // retried.
    int saves = 0;
};
} // namespace

TEST(KDManagedObjectContextFlush, ABusyOrReadOnlyStoreNeitherAbortsNorLosesTheChanges)
{
    struct Case
    {
        const char* name;
        std::deque<qint64> failures;
        qint64 expectedCode; // 0: saved
        int minimumSaves;
        const char* told;    // in the error and the alert
        int alerts;          // a read-only library is told once per context
    };
    // The number of codes is part of each case. "Busy for a moment" has two, so the third save is
    // real. "Busy for good" has 20, to outlast the retries of both flushes. "Read-only" has two
    // for two flushes: if the first flush retried, it would use up both, the second would then
    // succeed, and the expected error would be missing.
    const Case cases[] = {
        {"busy for a moment", {KPPersistentStoreTimeoutError, KPPersistentStoreTimeoutError}, 0, 3, nullptr, 0},
        {"busy for good", std::deque<qint64>(20, KPPersistentStoreTimeoutError), KPPersistentStoreTimeoutError, 3, "busy", 2},
        {"read-only", {KPFileWriteNoPermissionError, KPFileWriteNoPermissionError}, KPFileWriteNoPermissionError, 2, "read-only", 1},
        {"conflict, then busy on the retry", {KPManagedObjectMergeError, KPPersistentStoreTimeoutError},
         0, 3, nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto delegate = std::make_shared<KDFlushRecordingDelegate>();
        KDDelegateScope scope(delegate);
        KDStoreFixture fixture;
        KDInjectedSaveErrorContext context(QStringLiteral("editor"), fixture.manager.get());
        context.setPersistentStoreCoordinator(fixture.manager->persistentStoreCoordinator());
        context.setConflictMergePolicy(KPMergeByPropertyObjectTrumpMergePolicy);
        ASSERT_TRUE(context.abortOnFlushError()) << "a save that fails for good would end the process";
        context.failures = c.failures;
        // The end of this transaction is the first flush and the explicit flush below the second.
        // A busy store is told at both, hence 2 alerts, a read-only one at the first only. In the
        // cases that recover, the second flush finds nothing left to save.
        auto transaction = context.beginTransactionWithName(QStringLiteral("edit"));
        insertNamedItem(context, QStringLiteral("edited"));
        context.endTransaction(transaction);
        context.lock();
        const KPError error = context.flush();
        context.unlock();
        // A lower bound, because how often a busy store is tried again is up to the flush. The
        // bound of 3 for "busy for good" still proves that there was a retry, since two flushes
        // without one would make 2 saves.
        EXPECT_GE(context.saves, c.minimumSaves);
        if (!c.expectedCode) {
            EXPECT_TRUE(error.isNull()) << qPrintable(error.description());
            EXPECT_EQ(storedItemCount(*fixture.manager), 1);
            EXPECT_EQ(delegate->alerts, 0);
            continue;
        }
        EXPECT_EQ(error.code(), c.expectedCode);
        EXPECT_TRUE(error.localizedDescription().contains(QString::fromLatin1(c.told))) << qPrintable(error.description());
        EXPECT_TRUE(error.localizedDescription().contains(QStringLiteral("\"Library\"")));
        EXPECT_TRUE(context.hasChanges()) << "the unsaved changes are kept";
        EXPECT_EQ(storedItemCount(*fixture.manager), 0);
        EXPECT_EQ(delegate->alerts, c.alerts) << "the transaction's flush and the explicit one";
        EXPECT_TRUE(delegate->alertInformative.contains(QString::fromLatin1(c.told))) << qPrintable(delegate->alertInformative);
        EXPECT_EQ(delegate->alertButton, QStringLiteral("OK"));
        // Once the store takes saves again, the kept changes reach it.
        context.failures.clear();
        context.lock();
        EXPECT_TRUE(context.flush().isNull());
        context.unlock();
        EXPECT_EQ(storedItemCount(*fixture.manager), 1);
    }
}

// A library whose disk fills up or whose file goes away (its volume unmounted) takes no save
// however the changes are merged: the changes are kept, the user told once, the error kept for
// the jobs, and the process goes on; a later save that succeeds stores them.
TEST(KDManagedObjectContextFlush, AFullDiskOrAVanishedLibraryNeitherAbortsNorLosesTheChanges)
{
    struct Case
    {
        const char* name;
        int sqliteCode;
        bool removeFile;
        const char* told;
    };
    // The numbers are SQLite result codes. The I/O case is an extended code, 10 + 1024 = 1034,
    // whose low byte is the primary code 10, so a comparison of the whole number with 10 would
    // miss it. In the last case the code 1 is a general error, and the text "is gone" has to come
    // from the file's absence.
    for (const Case& c : {Case{"full disk", 13, false, "its disk is full"},
                          Case{"I/O error", 10 | (4 << 8), false, "failing"}, Case{"file gone", 1, true, "is gone"}}) {
        SCOPED_TRACE(c.name);
        auto delegate = std::make_shared<KDFlushRecordingDelegate>();
        KDDelegateScope scope(delegate);
        KDStoreFixture fixture;
        KDInjectedSaveErrorContext context(QStringLiteral("editor"), fixture.manager.get());
        context.setPersistentStoreCoordinator(fixture.manager->persistentStoreCoordinator());
        context.setConflictMergePolicy(KPMergeByPropertyObjectTrumpMergePolicy);
        ASSERT_TRUE(context.abortOnFlushError());
        // Four failures serve the two transactions below. Were more saves tried than that, the
        // fifth would go to the real store. The vanished file is reported as a merge conflict, so
        // the flush must find the true cause although the error code suggests that merging could
        // help.
        context.failures = std::deque<qint64>(4, c.removeFile ? KPManagedObjectMergeError : KPPersistentStoreSaveError);
        context.sqliteCode = c.sqliteCode;
        const QString moved = fixture.dataBasePath + QStringLiteral(".away");
        if (c.removeFile)
            ASSERT_TRUE(QFile::rename(fixture.dataBasePath, moved));
        for (int attempt = 0; attempt < 2; ++attempt) {
            auto transaction = context.beginTransactionWithName(QStringLiteral("edit"));
            insertNamedItem(context, QStringLiteral("edited %1").arg(attempt));
            context.endTransaction(transaction); // flushes
        }
        // Asked for after both transactions, since endTransaction is called here without looking
        // at a result: the context has to keep the error for whoever asks later. It is null again
        // once a flush has succeeded, as checked below.
        const KPError kept = context.unsavableStoreError();
        EXPECT_TRUE(kept.localizedDescription().contains(QString::fromLatin1(c.told))) << qPrintable(kept.description());
        EXPECT_TRUE(kept.localizedDescription().contains(QStringLiteral("\"Library\""))) << qPrintable(kept.description());
        EXPECT_EQ(context.insertedObjects().size(), 2) << "the unsaved changes are kept";
        EXPECT_EQ(delegate->alerts, 1) << "told once";
        EXPECT_TRUE(delegate->alertInformative.contains(QString::fromLatin1(c.told)))
            << qPrintable(delegate->alertInformative);
        // The file has to be back under its old name before the failures are cleared, because the
        // next flush performs a real save and the count then reads the library by its path.
        if (c.removeFile)
            ASSERT_TRUE(QFile::rename(moved, fixture.dataBasePath));
        context.failures.clear();
        context.lock();
        EXPECT_TRUE(context.flush().isNull());
        context.unlock();
        EXPECT_TRUE(context.unsavableStoreError().isNull());
        EXPECT_EQ(storedItemCount(*fixture.manager), 2);
    }
}

// A save that fails for good with the default abortOnFlushError: the child ends at once.
KORVANE_TEST_CHILD(KDFlushFailingForGood)
{
    KDStoreFixture fixture;
    KDInjectedSaveErrorContext context(QStringLiteral("editor"), fixture.manager.get());
    context.setPersistentStoreCoordinator(fixture.manager->persistentStoreCoordinator());
    context.setConflictMergePolicy(KPMergeByPropertyObjectTrumpMergePolicy);
    // Two codes, so that the first save and one retry both fail. A third save would be a real one
    // and succeed, and the child would then return 0, which the test does not accept.
    context.failures = {KPPersistentStoreSaveError, KPPersistentStoreSaveError};
    std::printf("library %s\n", qPrintable(fixture.dataBasePath));
    // Written out at once because a process that is aborted does not empty its output buffers; the
    // parent needs this first line to know the library's path.
    std::fflush(stdout);
    context.lock();
    insertNamedItem(context, QStringLiteral("lost"));
    context.flush();
    return 0;
}

TEST(KDManagedObjectContextFlush, ASaveThatFailsForGoodEndsTheProcessWithOneErrorLineNamingTheLibrary)
{
    const KorvaneChildResult result = korvaneRunTestChild(QStringLiteral("KDFlushFailingForGood"));
    // The child returns 0 if flush() comes back, so -1 shows that it ended inside the flush and
    // without a normal exit.
    EXPECT_EQ(result.exitCode, -1) << "the process ends at once: " << result.output.constData();
    const QStringList lines = QString::fromLocal8Bit(result.output).split(QLatin1Char('\n'));
    // Drops the 8 characters of "library " and leaves the path. The assertion below checks the
    // prefix and the ending, so that other output in the first line is not mistaken for a path
    // that the error line should name.
    const QString library = lines.value(0).mid(8);
    ASSERT_TRUE(lines.value(0).startsWith(QStringLiteral("library ")) && library.endsWith(QStringLiteral(".kxdb")))
        << result.output.constData();
    QStringList errors;
    for (const QString& line : lines)
        if (line.startsWith(QStringLiteral("ERROR:")))
            errors.append(line);
    ASSERT_EQ(errors.size(), 1) << result.output.constData();
    EXPECT_TRUE(errors.first().contains(library)) << qPrintable(errors.first());
    EXPECT_TRUE(errors.first().contains(QStringLiteral("injected store failure"))) << qPrintable(errors.first());
}

namespace {
// A manager whose store access at set-up fails with the given errors.
class KDUnavailableLibraryManager : public KDModelManager
{
public:
    // The base constructor gets false and the set-up is called from this body instead. During the
    // base constructor a virtual call would run the base class's versions, and the three errors
    // would not be stored yet.
    KDUnavailableLibraryManager(const QString& path, const QString& model, KPError integrity, KPError metadata, KPError add)
        : KDModelManager(path, model, false), mIntegrity(std::move(integrity)), mMetadata(std::move(metadata)),
          mAdd(std::move(add))
    {
        setupPersistentStoreCoordinator();
    }

protected:
    // Replaces the integrity check altogether: a null error means that it passed. The two
    // overrides below differ in that a null error lets the real step run, so a case can fail at
    // adding the store after its metadata was truly read.
    KPError verifyDatabaseIntegrity() override { return mIntegrity; }
    QVariantMap readStoreMetadata(KPError* error) override
    {
        if (mMetadata.isNull())
            return KDModelManager::readStoreMetadata(error);
        kpSetError(error, mMetadata);
        return {};
    }
    bool addPersistentStore(KPPersistentStoreCoordinator& coordinator, KPError* error) override
    {
        if (mAdd.isNull())
            return KDModelManager::addPersistentStore(coordinator, error);
        kpSetError(error, mAdd);
        return false;
    }

private:
    KPError mIntegrity, mMetadata, mAdd;
};

// Keeps the alert for an unavailable library apart from the inherited load-failed window, because
// the test has to tell which of the two was used, not merely that something was shown.
struct KDUnavailableRecordingDelegate : KDFlushRecordingDelegate
{
    std::atomic<int> unavailableAlerts{0};
    QString unavailableTitle;
    QString unavailableMessage;
    void runLibraryUnavailableAlert(const QString& title, const QString& message) override
    {
        unavailableTitle = title;
        unavailableMessage = message;
        ++unavailableAlerts;
    }
};
} // namespace

TEST(KDModelManager, ABusyOrLockedLibraryIsToldAsSuchNeverAsCorrupt)
{
    const KPError busy = kpStoreError(KPPersistentStoreTimeoutError, QStringLiteral("database is locked"));
    const KPError locked = kpStoreError(KPPersistentStoreLockedError, QStringLiteral("held by process 4242"));
    const KPError damaged = kpStoreError(KPFileReadCorruptFileError, QStringLiteral("not a store"));
    struct Case
    {
        const char* name;
        KPError integrity, metadata, add;
        const char* title;
    };
    // Each row fails one step and leaves the other two errors null. Busy and locked are both tried
    // at more than one step, since the wording must not depend on where the error turns up. A null
    // title marks the row that has to end in the window for a corrupt database.
    const Case cases[] = {
        {"busy reading the metadata", {}, busy, {}, "Library busy"},
        {"busy adding the store", {}, {}, busy, "Library busy"},
        {"held by another program at the integrity check", locked, {}, {}, "Library in use"},
        {"held by another program adding the store", {}, {}, locked, "Library in use"},
        {"damaged", {}, damaged, {}, nullptr},
    };
    // One healthy library serves all the rows: the errors are made up in the manager, so the file
    // needs no damage. The fixture's own manager is released first, so that it does not hold the
    // library while the rows open it.
    KDStoreFixture fixture;
    fixture.manager.reset();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto delegate = std::make_shared<KDUnavailableRecordingDelegate>();
        KDDelegateScope scope(delegate);
        KDUnavailableLibraryManager manager(fixture.dataBasePath, fixture.modelPath, c.integrity, c.metadata, c.add);
        EXPECT_FALSE(manager.persistentStoreCoordinator());
        // The counter-check: real damage must still lead to the corrupt window and not to the
        // milder alert. The checks after the continue are for the busy and locked rows, whose
        // title is set.
        if (!c.title) {
            EXPECT_EQ(delegate->windowTitle, QStringLiteral("Database corrupt"));
            EXPECT_EQ(delegate->unavailableAlerts, 0);
            continue;
        }
        EXPECT_EQ(delegate->loadFailedWindows, 0) << "no restore is offered";
        EXPECT_EQ(delegate->unavailableAlerts, 1);
        EXPECT_EQ(delegate->unavailableTitle, QString::fromLatin1(c.title));
        EXPECT_TRUE(delegate->unavailableMessage.contains(QStringLiteral("\"Library\""))) << qPrintable(delegate->unavailableMessage);
        EXPECT_TRUE(delegate->unavailableMessage.contains(fixture.dataBasePath));
        EXPECT_FALSE(delegate->unavailableMessage.contains(QStringLiteral("corrupt"), Qt::CaseInsensitive));
    }
}
