/*
 * Two worker threads and the main thread write to one store at the same time, each through its own
 * context and in batches of uniquely named objects. The main thread keeps handling events
 * throughout, because a worker's save is merged into the main context there. Once both workers are
 * done, a fresh context reads everything back, and the totals show whether an object was lost or
 * stored twice.
 */
#include "datastore/tests/KDDataStoreTestSupport.h"
#include "datastore/KDFetchUtility.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QSet>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace {
constexpr int kObjectsPerThread = 10000;
constexpr int kBatch = 1000;

void insertBatches(KDManagedObjectContext& context, const QString& prefix, const std::function<void()>& between)
{
    // first takes the values 0, 1000, and so on up to 9000, which makes ten transactions of 1000
    // objects. kBatch must divide kObjectsPerThread, or the last batch would run past the total.
    for (int first = 0; first < kObjectsPerThread; first += kBatch) {
        auto transaction = context.beginTransactionWithName(prefix);
        for (int i = first; i < first + kBatch; ++i)
            context.insertNewObjectForEntityForName(QStringLiteral("Item"))
                ->setValueForKey(prefix + QString::number(i), QStringLiteral("name"));
        context.endTransaction(transaction);
        // The transaction has ended by now, so events handled here meet no open transaction of
        // this loop.
        between();
    }
}
} // namespace

TEST(KDDataStoreStress, TwoWorkersAndTheMainThreadSaveTenThousandObjectsEach)
{
    KDStoreFixture fixture;
    auto main = fixture.manager->registerNewManagedObjectContextWithName(QStringLiteral("managedObjectContext"));
    std::atomic<int> finished{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < 2; ++w)
        workers.emplace_back([&, w] {
            auto context = fixture.manager->registerNewBackgroundManagedObjectContextWithName(QStringLiteral("worker"));
            insertBatches(*context, QStringLiteral("w%1-").arg(w), [] {});
            fixture.manager->deregisterManagedObjectContext(context);
            ++finished;
        });
    insertBatches(*main, QStringLiteral("main-"), [] { QCoreApplication::processEvents(); });
    // Joining at once would block the main thread while a worker may still need its events handled
    // to finish a save.
    while (finished < 2)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    for (auto& worker : workers)
        worker.join();

    auto check = fixture.manager->registerNewBackgroundManagedObjectContextWithName(QStringLiteral("check"));
    auto all = KDFetchUtility::allObjectsForEntity(QStringLiteral("Item"), check.get(), false);
    ASSERT_TRUE(all.has_value());
    QSet<QString> names;
    for (const auto& object : *all)
        names.insert(object->valueForKey(QStringLiteral("name")).toString());
    // 3 * 10000 = 30000 objects, and as many different names, so no name is missing or doubled.
    EXPECT_EQ(all->size(), 3 * kObjectsPerThread);
    EXPECT_EQ(names.size(), 3 * kObjectsPerThread);
    EXPECT_TRUE(names.contains(QStringLiteral("w1-9999")));
    EXPECT_EQ(KDFetchUtility::countOfObjectsForEntity(QStringLiteral("Item"), main.get()), 3u * kObjectsPerThread)
        << "the main context sees every worker's save";
}
