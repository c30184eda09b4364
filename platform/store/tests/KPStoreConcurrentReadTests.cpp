// Reads of other threads while a save's transaction is open: they run on the store's read
// connection, see the committed file only and do not wait for the save; a thread inside its own
// transaction sees its own rows; the two connections wait out each other's locks.
#include "platform/store/tests/KPStoreTestModel.h"

#include "platform/store/KPPersistentStore.h"
#include "platform/store/predicates/KPPredicate.h"

#include <QFile>
#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <sqlite3.h>
#include <thread>

namespace {

// A one-shot signal between two threads.
struct ConcurrentReadSignal
{
    // Guards raised, which one thread sets while another tests it.
    std::mutex mutex;
    std::condition_variable condition;
    // Stays true once set, so a wait that starts after the raise returns at once and no signal is
    // lost.
    bool raised = false;
    void raise()
    {
        std::lock_guard guard(mutex);
        raised = true;
        condition.notify_all();
    }
    // Returns false when the time runs out, so a partner that never signals fails the test instead
    // of hanging it. The predicate also covers spurious wakeups.
    bool wait(int seconds = 20)
    {
        std::unique_lock guard(mutex);
        return condition.wait_for(guard, std::chrono::seconds(seconds), [&] { return raised; });
    }
};

// Sorted, because these tests check which rows are seen and not the order they come in.
QStringList concurrentReadNames(const QList<KPManagedObjectRef>& objects)
{
    QStringList out;
    for (const KPManagedObjectRef& o : objects)
        out.append(o->valueForKey(QStringLiteral("name")).toString());
    out.sort();
    return out;
}

// Runs on the connection that store->database() returns, so inside begin() and commit() the
// statement belongs to that transaction.
bool concurrentReadExec(KPPersistentStore* store, const QString& sql)
{
    return sqlite3_exec(store->database(), sql.toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

// Writes through the store's write connection inside its transaction (as a save does): a new
// folder, a renamed one and a child moved under another parent.
bool concurrentReadWriteUncommitted(KPPersistentStore* store, const KPManagedObjectModel& model)
{
    const KPEntityDescription* folder = model.entityNamed(QStringLiteral("Folder"));
    const QString table = folder->tableName();
    const QString name = folder->attributeNamed(QStringLiteral("name"))->columnName();
    const QString parent = folder->relationshipNamed(QStringLiteral("parent"))->columnName();
    // Row 1000 lies far beyond the four folders saved beforehand. The statements run in order and
    // stop at the first failure; the last one points each row that has a parent, here the two
    // rolls, at the new folder, so 'uncommitted' gains two children and 'day 1' loses both.
    return concurrentReadExec(store, QStringLiteral("INSERT INTO %1 (Z_PK, Z_ENT, Z_OPT, %2) VALUES (1000, %3, 1, 'uncommitted')")
                                         .arg(table, name)
                                         .arg(folder->entityNumber())) &&
           concurrentReadExec(store, QStringLiteral("UPDATE %1 SET %2 = 'renamed', Z_OPT = Z_OPT + 1 WHERE %2 = 'day 1'").arg(table, name)) &&
           concurrentReadExec(store, QStringLiteral("UPDATE %1 SET %2 = 1000 WHERE %2 IS NOT NULL").arg(table, parent));
}

// Day 1 with two rolls, day 2; saved.
void concurrentReadSaveFolders(KPStoreFixture& f)
{
    auto c = f.newContext();
    auto day = c->insertNewObjectForEntityForName(QStringLiteral("Folder"));
    day->setValueForKey(QStringLiteral("day 1"), QStringLiteral("name"));
    for (const char* roll : {"roll A", "roll B"}) {
        auto r = c->insertNewObjectForEntityForName(QStringLiteral("Folder"));
        r->setValueForKey(QString::fromLatin1(roll), QStringLiteral("name"));
        r->setObjectForKey(day, QStringLiteral("parent"));
    }
    c->insertNewObjectForEntityForName(QStringLiteral("Folder"))->setValueForKey(QStringLiteral("day 2"), QStringLiteral("name"));
    KPError error;
    ASSERT_TRUE(c->save(&error)) << error.localizedDescription().toStdString();
}

// Returns null unless exactly one folder has the name, so a caller's check fails on a duplicate as
// well as on a missing row.
KPManagedObjectRef concurrentReadFolderNamed(KPManagedObjectContext& c, const char* name)
{
    KPFetchRequest r(QStringLiteral("Folder"));
    r.setPredicate(KPStorePredicate::comparison(QStringLiteral("name"), KPComparisonOperator::EqualTo, QString::fromLatin1(name)));
    const auto found = c.executeFetchRequest(r);
    return found.size() == 1 ? found.front() : nullptr;
}

// Listed in sorted order, as concurrentReadNames returns its result.
const QStringList kConcurrentReadCommitted{QStringLiteral("day 1"), QStringLiteral("day 2"), QStringLiteral("roll A"),
                                           QStringLiteral("roll B")};

} // namespace

// While another thread's transaction is open, fetches, counts, fault fills and to-many loads
// return the committed rows at once; after the COMMIT they see the new ones.
TEST(KPStoreConcurrentRead, ReadsDuringAnotherThreadsTransactionSeeTheCommittedFileWithoutWaiting)
{
    KPStoreFixture f;
    concurrentReadSaveFolders(f);
    KPPersistentStore* store = f.coordinator->persistentStore();
    // A context holding day 1 as a fault, loaded before the transaction.
    auto holder = f.newContext();
    const KPManagedObjectID dayID = concurrentReadFolderNamed(*holder, "day 1")->objectID();
    // The fetch above left day 1 filled in this context. The reset forgets it, so objectWithID
    // below hands out a fault whose row must still be read while the transaction is open.
    holder->reset();
    auto dayFault = holder->objectWithID(dayID);
    ASSERT_TRUE(dayFault->isFault());

    ConcurrentReadSignal open, readsDone;
    // Atomic because the reading thread looks at it while the writer may still run. The two plain
    // flags below are read only after the join, which orders those accesses.
    std::atomic<bool> committed{false};
    bool wrote = false, commitOK = false;
    std::thread writer([&] {
        // Held from begin to commit, as the transaction belongs to the thread that has the
        // coordinator locked.
        std::lock_guard guard(*f.coordinator);
        KPError error;
        wrote = store->begin(&error) && concurrentReadWriteUncommitted(store, *f.model);
        open.raise();
        // Held until the reads are done: a read that waited for this transaction would see the
        // writes below (or time out the wait).
        readsDone.wait();
        commitOK = store->commit(&error);
        if (!commitOK)
            store->rollback();
        committed = true;
    });
    // The reads may start only when the uncommitted rows are in place; earlier they would prove
    // nothing.
    ASSERT_TRUE(open.wait());
    auto reader = f.newContext();
    EXPECT_EQ(concurrentReadNames(reader->executeFetchRequest(KPFetchRequest(QStringLiteral("Folder")))), kConcurrentReadCommitted);
    EXPECT_EQ(reader->countForFetchRequest(KPFetchRequest(QStringLiteral("Folder"))), 4);
    // Fires the fault: the open transaction has already renamed this row, but the read must still
    // give the committed name.
    EXPECT_EQ(dayFault->valueForKey(QStringLiteral("name")).toString(), QStringLiteral("day 1"));
    // In the open transaction both rolls already belong to row 1000, so finding them here shows
    // that the to-many load used the committed keys.
    EXPECT_EQ(concurrentReadNames(dayFault->objectsForKey(QStringLiteral("children"))),
              (QStringList{QStringLiteral("roll A"), QStringLiteral("roll B")}));
    KPError error;
    auto byIDContext = f.newContext();
    auto byID = byIDContext->existingObjectWithID(dayID, &error);
    ASSERT_TRUE(byID) << error.localizedDescription().toStdString();
    EXPECT_EQ(byID->valueForKey(QStringLiteral("name")).toString(), QStringLiteral("day 1"));
    // The writer commits only after readsDone, so a false value here proves that the reads above
    // finished while the transaction was open.
    EXPECT_FALSE(committed.load()) << "the reads waited for the transaction";
    // Must come before the join, or the writer would sit out its full wait first.
    readsDone.raise();
    writer.join();
    ASSERT_TRUE(wrote);
    ASSERT_TRUE(commitOK);

    // A new context holds no rows from before the COMMIT, so these reads come from the store.
    auto after = f.newContext();
    EXPECT_EQ(concurrentReadNames(after->executeFetchRequest(KPFetchRequest(QStringLiteral("Folder")))),
              (QStringList{QStringLiteral("day 2"), QStringLiteral("renamed"), QStringLiteral("roll A"), QStringLiteral("roll B"),
                           QStringLiteral("uncommitted")}));
    EXPECT_EQ(concurrentReadNames(concurrentReadFolderNamed(*after, "uncommitted")->objectsForKey(QStringLiteral("children"))),
              (QStringList{QStringLiteral("roll A"), QStringLiteral("roll B")}));
}

// Fetches and counts on another thread during real saves see each save whole or not at all.
TEST(KPStoreConcurrentRead, AFetchDuringASaveNeverSeesHalfOfIt)
{
    KPStoreFixture f;
    constexpr int kRounds = 4;
    // A reader may see 0, 3000, 6000, 9000 or 12000 folders. Any number that 3000 does not divide,
    // such as 4500, is a save seen halfway.
    constexpr int kPerSave = 3000;
    std::atomic<bool> saving{true};
    std::atomic<int> saved{0};
    std::thread saver([&] {
        auto c = f.newContext();
        for (int round = 0; round < kRounds; ++round) {
            for (int i = 0; i < kPerSave; ++i) {
                auto folder = c->insertNewObjectForEntityForName(QStringLiteral("Folder"));
                folder->setValueForKey(QStringLiteral("f %1 %2").arg(round).arg(i), QStringLiteral("name"));
            }
            // Counts only the saves that succeeded, so a failed one shows in the comparison with
            // kRounds below.
            if (c->save())
                ++saved;
            c->reset();
        }
        saving = false;
    });
    int reads = 0;
    QList<qint64> wrong;
    while (saving.load()) {
        auto c = f.newContext();
        // The fetch and the count are two separate reads, and a save may land between them. Each
        // is therefore tested against kPerSave by itself, and the two are never compared with each
        // other.
        const qint64 fetched = c->executeFetchRequest(KPFetchRequest(QStringLiteral("Folder"))).size();
        const qint64 counted = c->countForFetchRequest(KPFetchRequest(QStringLiteral("Folder")));
        for (qint64 n : {fetched, counted})
            if (n % kPerSave != 0)
                wrong.append(n);
        ++reads;
    }
    // The saver uses the fixture and the counters by reference, so it has to end before the
    // results are read and the fixture goes.
    saver.join();
    EXPECT_EQ(saved.load(), kRounds);
    EXPECT_TRUE(wrong.isEmpty()) << "half saves seen: " << wrong.size() << ", first " << wrong.value(0);
    EXPECT_GT(reads, 0);
    EXPECT_EQ(f.newContext()->countForFetchRequest(KPFetchRequest(QStringLiteral("Folder"))), kRounds * kPerSave);
}

// A thread inside its own transaction reads on the write connection: its uncommitted rows.
TEST(KPStoreConcurrentRead, AReadInsideTheThreadsOwnTransactionSeesItsRows)
{
    KPStoreFixture f;
    concurrentReadSaveFolders(f);
    KPPersistentStore* store = f.coordinator->persistentStore();
    auto c = f.newContext();
    {
        // This thread holds the coordinator and has the transaction open, which is what makes its
        // reads go to the write connection.
        std::lock_guard guard(*f.coordinator);
        KPError error;
        ASSERT_TRUE(store->begin(&error)) << error.localizedDescription().toStdString();
        ASSERT_TRUE(concurrentReadWriteUncommitted(store, *f.model));
        // performRead tells its callback which connection to use and passes the callback's result
        // back, so the lambda can simply report the choice.
        EXPECT_TRUE(f.coordinator->performRead([](KPStoreConnection connection) { return connection == KPStoreConnection::Write; }));
        auto fresh = concurrentReadFolderNamed(*c, "uncommitted");
        ASSERT_TRUE(fresh);
        EXPECT_EQ(fresh->objectsForKey(QStringLiteral("children")).size(), 2);
        // The four saved folders and the uncommitted one.
        EXPECT_EQ(c->countForFetchRequest(KPFetchRequest(QStringLiteral("Folder"))), 5);
        EXPECT_TRUE(concurrentReadFolderNamed(*c, "renamed"));
        store->rollback();
    }
    auto after = f.newContext();
    EXPECT_EQ(concurrentReadNames(after->executeFetchRequest(KPFetchRequest(QStringLiteral("Folder")))), kConcurrentReadCommitted);
}

// The writer's COMMIT waits for a read that is in the middle of its statement, and a read
// waits for the writer's exclusive lock (here taken by a spill of its page cache), both longer
// than the busy timeout that applies to other connections, and neither fails as busy.
TEST(KPStoreConcurrentRead, TheTwoConnectionsWaitOutEachOthersLocks)
{
    KPStoreFixture f;
    concurrentReadSaveFolders(f);
    f.coordinator.reset();
    f.coordinator = std::make_shared<KPPersistentStoreCoordinator>(f.model);
    KPError openError;
    // Reopens the file with a busy timeout of 0.1 seconds. The 400 ms pauses below are four times
    // that, so a connection relying on the timeout alone would fail as busy.
    ASSERT_TRUE(f.coordinator->addPersistentStoreWithType(KPSQLiteStoreType, {}, f.path, {{KPPersistentStoreTimeoutOption, 0.1}},
                                                          &openError))
        << openError.localizedDescription().toStdString();
    KPPersistentStore* store = f.coordinator->persistentStore();
    const KPEntityDescription* folder = f.model->entityNamed(QStringLiteral("Folder"));
    const KPStoreQuery query = store->makeQuery(folder, true, nullptr, {});

    {
        ConcurrentReadSignal open, midRead;
        bool commitOK = false;
        double commitSeconds = 0;
        std::thread writer([&] {
            std::lock_guard guard(*f.coordinator);
            KPError error;
            const bool wrote = store->begin(&error) && concurrentReadWriteUncommitted(store, *f.model);
            open.raise();
            // The COMMIT starts only when the reader stands in the middle of its statement, so the
            // two are sure to meet.
            midRead.wait();
            const auto start = std::chrono::steady_clock::now();
            commitOK = wrote && store->commit(&error);
            // The reader pauses for 400 ms; the check further down asks for only 0.2 seconds,
            // which leaves room for a writer that wakes late.
            commitSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            if (!commitOK) {
                ADD_FAILURE() << error.localizedDescription().toStdString();
                store->rollback();
            }
        });
        ASSERT_TRUE(open.wait());
        std::vector<KPStoreRow> rows;
        KPError readError;
        KPStoreConnection used = KPStoreConnection::Write;
        bool first = true;
        // The row callback runs while the statement is still open. Its first call releases the
        // writer and then sleeps, which keeps the read lock in place; returning false lets the
        // remaining rows come, as the expected four show.
        const bool read = f.coordinator->performRead([&](KPStoreConnection connection) {
            used = connection;
            return store->fetchRows(
                query, true, rows, &readError,
                [&](const KPStoreRow&) {
                    if (first) {
                        first = false;
                        midRead.raise();
                        std::this_thread::sleep_for(std::chrono::milliseconds(400));
                    }
                    return false;
                },
                connection);
        });
        writer.join();
        EXPECT_TRUE(read) << readError.localizedDescription().toStdString();
        EXPECT_EQ(used, KPStoreConnection::Read);
        EXPECT_EQ(rows.size(), 4u) << "the committed rows, read whole while the COMMIT waited";
        EXPECT_TRUE(commitOK);
        EXPECT_GT(commitSeconds, 0.2) << "the COMMIT waited for the read's statement";
    }

    {
        // A transaction whose cache spills: from the spill on, it holds the exclusive lock.
        ConcurrentReadSignal spilled;
        bool commitOK = false;
        std::thread writer([&] {
            std::lock_guard guard(*f.coordinator);
            KPError error;
            // Ten pages are far too few for 2000 rows of 200 characters each, so SQLite must write
            // changed pages to the file before the COMMIT.
            bool wrote = store->begin(&error) && concurrentReadExec(store, QStringLiteral("PRAGMA cache_size=10"));
            const QString name = folder->attributeNamed(QStringLiteral("name"))->columnName();
            for (int i = 0; wrote && i < 2000; ++i)
                wrote = concurrentReadExec(store, QStringLiteral("INSERT INTO %1 (Z_PK, Z_ENT, Z_OPT, %2) VALUES (%3, %4, 1, '%5')")
                                                      .arg(folder->tableName(), name)
                                                      .arg(2000 + i)
                                                      .arg(folder->entityNumber())
                                                      .arg(QString(200, QLatin1Char('x'))));
            int current = 0, highest = 0;
            // Reads how many changed pages were written out in mid-transaction. Zero would mean
            // that the exclusive lock was never taken early and that the reader below had nothing
            // to wait for.
            sqlite3_db_status(store->database(), SQLITE_DBSTATUS_CACHE_SPILL, &current, &highest, 0);
            EXPECT_GT(current, 0) << "the transaction should have spilled";
            spilled.raise();
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
            commitOK = wrote && store->commit(&error);
            if (!commitOK) {
                ADD_FAILURE() << error.localizedDescription().toStdString();
                store->rollback();
            }
        });
        ASSERT_TRUE(spilled.wait());
        KPError countError;
        // Starts below zero, and the callback reports success only for a count of zero or more, so
        // a failed read cannot pass as an empty table.
        qint64 count = -1;
        const bool read = f.coordinator->performRead([&](KPStoreConnection connection) {
            EXPECT_EQ(connection, KPStoreConnection::Read);
            count = store->countRows(query, &countError, connection);
            return count >= 0;
        });
        writer.join();
        EXPECT_TRUE(read) << countError.localizedDescription().toStdString();
        // Four saved folders, one from the transaction committed in the first half, and the 2000
        // inserted here.
        EXPECT_EQ(count, 2005) << "the read waited for the COMMIT";
        EXPECT_TRUE(commitOK);
    }
}
