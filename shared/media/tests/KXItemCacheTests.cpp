/*
 * Drives the item cache through scripted steps and through racing threads, then compares its
 * access list with its entries. The scripted cases turn strings into set and get calls and check
 * which keys are left, in which order and with which values. Every cache test ends in the same
 * consistency check. The last test covers the manager that hands out one cache per name, also when
 * two threads ask at once.
 */
#include "shared/media/KXItemCache.h"

#include <QSet>
#include <gtest/gtest.h>
#include <random>
#include <thread>

namespace {

// The entries' keys and the access list name the same keys, each once.
void expectConsistent(const KXItemCache& cache)
{
    // The list and the entries come from two separate calls, so this is meaningful only while no
    // other thread changes the cache.
    const QStringList order = cache.keyAccessList();
    const QSet<QString> ordered(order.begin(), order.end());
    const QList<QString> keys = cache.items().keys();
    // Comparing sets alone would hide a repeat: A, A, B has three places but only two distinct
    // keys.
    EXPECT_EQ(ordered.size(), order.size()) << "a key is listed twice";
    EXPECT_EQ(ordered, QSet<QString>(keys.begin(), keys.end()));
}

struct CacheCase
{
    const char* name;
    quint32 maxItems;
    // "set K V", "set K" (null), "get K"
    QStringList steps;
    QStringList remaining; // least to most recently used
    QVariantMap values;
};

} // namespace

TEST(KXItemCache, EvictionAndRecency)
{
    // Keys k0 to k500 make 501 insertions; with room for 500, storing k500 pushes out k0 and
    // leaves k1 to k500.
    QStringList fiveHundredAndOne;
    QStringList defaultSurvivors;
    for (int i = 0; i <= 500; ++i) {
        fiveHundredAndOne << QStringLiteral("set k%1 %1").arg(i);
        if (i > 0)
            defaultSurvivors << QStringLiteral("k%1").arg(i);
    }
    // In the first case the get turns A, B into B, A, so C evicts B. In the second, storing A
    // again leaves it in front, so C evicts A.
    const QList<CacheCase> cases{
        {"AHitMakesAKeyRecent", 2, {"set A a", "set B b", "get A", "set C c"}, {"A", "C"}, {{"A", "a"}, {"C", "c"}}},
        {"ReplacingKeepsTheKeysPlace", 2, {"set A a", "set B b", "set A a2", "set C c"}, {"B", "C"}, {{"B", "b"}, {"C", "c"}}},
        {"NullRemovesTheKey", 2, {"set A a", "set B b", "set A"}, {"B"}, {{"B", "b"}}},
        {"NullForAMissingKeyDoesNothing", 2, {"set A a", "set Z"}, {"A"}, {{"A", "a"}}},
        {"AMissChangesNothing", 2, {"set A a", "set B b", "get Z", "set C c"}, {"B", "C"}, {}},
        {"The501stKeyEvictsTheOldest", 500, fiveHundredAndOne, defaultSurvivors, {{"k1", "1"}, {"k500", "500"}}},
    };
    for (const CacheCase& c : cases) {
        SCOPED_TRACE(c.name);
        KXItemCache cache;
        EXPECT_EQ(cache.maxNumberOfItems(), 500u);
        cache.setMaxNumberOfItems(c.maxItems);
        for (const QString& step : c.steps) {
            // "set A" splits into two parts, so a null QVariant is passed, which removes the key.
            // Keys and values must not contain spaces.
            const QStringList parts = step.split(QLatin1Char(' '));
            if (parts[0] == QLatin1String("get"))
                cache.valueForKey(parts[1]);
            else
                cache.setValueForKey(parts.size() > 2 ? QVariant(parts[2]) : QVariant(), parts[1]);
        }
        // Read before the values below, because each hit there moves its key to the recent end.
        EXPECT_EQ(cache.keyAccessList(), c.remaining);
        for (auto it = c.values.begin(); it != c.values.end(); ++it)
            EXPECT_EQ(cache.valueForKey(it.key()), it.value()) << it.key().toStdString();
        expectConsistent(cache);
    }
}

TEST(KXItemCache, LoweringTheMaximumEvictsOneEntryPerNewKey)
{
    KXItemCache cache;
    for (const char* key : {"A", "B", "C", "D"})
        cache.setValueForKey(1, QString::fromLatin1(key));
    cache.setMaxNumberOfItems(2);
    EXPECT_EQ(cache.items().size(), 4);
    cache.setValueForKey(1, QStringLiteral("A")); // not a new key: nothing goes
    EXPECT_EQ(cache.items().size(), 4);
    // A goes first although it was just stored again. One key leaves for one that enters, so the
    // size stays at four, above the maximum of two.
    cache.setValueForKey(1, QStringLiteral("E"));
    EXPECT_EQ(cache.keyAccessList(), (QStringList{"B", "C", "D", "E"}));
    cache.setValueForKey(1, QStringLiteral("F"));
    EXPECT_EQ(cache.keyAccessList(), (QStringList{"C", "D", "E", "F"}));
    cache.clearCacheForKey(QStringLiteral("nothing"));
    cache.clearCache();
    EXPECT_TRUE(cache.keyAccessList().isEmpty());
    expectConsistent(cache);
}

TEST(KXItemCache, ManyThreadsKeepTheEntriesAndTheAccessListInStep)
{
    KXItemCache cache;
    cache.setMaxNumberOfItems(64);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&cache, t] {
            // A fixed seed per thread repeats its sequence of calls on each run; only the
            // interleaving varies.
            std::mt19937 random(unsigned(t) + 1);
            for (int i = 0; i < 100000 / 8; ++i) {
                // 200 possible keys against a maximum of 64 keep evictions going alongside the
                // removals.
                const QString key = QString::number(random() % 200);
                switch (random() % 8) {
                case 0:
                    cache.clearCacheForKey(key);
                    break;
                case 1:
                    cache.setValueForKey(QVariant(), key);
                    break;
                case 2:
                case 3:
                case 4:
                    cache.setValueForKey(i, key);
                    break;
                default:
                    cache.valueForKey(key);
                    break;
                }
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    expectConsistent(cache);
    // Removals may leave fewer than 64, so only the upper bound is certain.
    EXPECT_LE(cache.items().size(), 64);
}

TEST(KXCacheManager, CachesByName)
{
    KXCacheManager manager;
    EXPECT_EQ(manager.itemCacheWithName(QStringLiteral("none"), false), nullptr);
    EXPECT_TRUE(manager.itemCaches().isEmpty());
    const auto first = manager.itemCacheWithName(QStringLiteral("a"), true);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(manager.itemCacheWithName(QStringLiteral("a"), true), first);
    EXPECT_EQ(manager.itemCacheWithName(QStringLiteral("a"), false), first);
    manager.deleteItemCacheWithName(QStringLiteral("a"));
    manager.deleteItemCacheWithName(QStringLiteral("never there"));
    EXPECT_EQ(manager.itemCacheWithName(QStringLiteral("a"), false), nullptr);

    // Two threads asking first for one name get one cache.
    for (int round = 0; round < 50; ++round) {
        // A fresh name each round means neither thread can find a cache left by an earlier one.
        const QString name = QStringLiteral("race%1").arg(round);
        std::shared_ptr<KXItemCache> one, two;
        std::thread a([&] { one = manager.itemCacheWithName(name, true); });
        std::thread b([&] { two = manager.itemCacheWithName(name, true); });
        a.join();
        b.join();
        ASSERT_EQ(one, two);
    }
    EXPECT_EQ(&KXCacheManager::sharedManager(), &KXCacheManager::sharedManager());
}
