/*
 * Checks the usage counters that KLUsageLogger keeps in the user defaults under one dictionary
 * key: how feature names become full keys, how counts add up from one and from several threads,
 * and which rows the updater profile returns. The tests share one logger and one defaults store,
 * so those that count first clear what is there. Counts are read back from the defaults, not from
 * the logger.
 */
#include "logging/KLUsageLogger.h"
#include "platform/core/KPBundle.h"
#include "platform/core/KPPropertyList.h"
#include "platform/core/KPUserDefaults.h"

#include <QFile>
#include <gtest/gtest.h>
#include <thread>

namespace {

const QString UsageKey = QStringLiteral("AnonymousUsageInfo");

// The key a feature is stored under for this program, made from the main bundle's identifier.
QString fullKey(const QString& feature)
{
    return KLUsageLogger::fullUsageKey(KPBundle::mainBundle().bundleIdentifier(), feature);
}

QVariantMap counters()
{
    return KPUserDefaults::standardUserDefaults().dictionaryForKey(UsageKey);
}

TEST(KLUsageLogger, FullUsageKey)
{
    // Only the last part of the bundle identifier goes into the key.
    EXPECT_EQ(KLUsageLogger::fullUsageKey(QStringLiteral("com.korvane.Xandorack3"), QStringLiteral("job")),
              QStringLiteral("u.Xandorack3.job"));
    EXPECT_EQ(KLUsageLogger::fullUsageKey(QStringLiteral("com.korvane.kvnrender"), QStringLiteral("job")),
              QStringLiteral("u.kvnrender.job"));
    // Without an identifier the feature name stands alone, with no prefix.
    EXPECT_EQ(KLUsageLogger::fullUsageKey(QString(), QStringLiteral("job")), QStringLiteral("job"));
}

TEST(KLUsageLogger, CountsAddUpAndLandInTheDefaultsFile)
{
    KLUsageLogger& usage = KLUsageLogger::sharedUsageLogger();
    usage.resetUsageInformation();
    usage.logUsageForKey(QStringLiteral("offload"));
    EXPECT_EQ(counters().value(fullKey(QStringLiteral("offload"))).toULongLong(), 1u);
    usage.logUsageForKey(QStringLiteral("offload"));
    usage.logNumberOfUsages(5, QStringLiteral("offload"));
    // Two single usages and one call for five: 1 + 1 + 5 = 7.
    EXPECT_EQ(counters().value(fullKey(QStringLiteral("offload"))).toULongLong(), 7u);

    // Reads the file itself: the counts must be on disk once the calls have returned, not just in
    // memory.
    QFile file(KPUserDefaults::standardUserDefaults().filePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QVariantMap stored = kpPropertyListFromData(file.readAll()).toMap();
    EXPECT_EQ(stored.value(UsageKey).toMap().value(fullKey(QStringLiteral("offload"))).toULongLong(), 7u);
}

TEST(KLUsageLogger, ConcurrentCountsAreNotLost)
{
    KLUsageLogger& usage = KLUsageLogger::sharedUsageLogger();
    usage.resetUsageInformation();
    constexpr int Threads = 4;
    constexpr int PerThread = 25;
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < PerThread; ++i) {
                // One counter is shared by all threads and one belongs to this thread. An update
                // lost between reading and storing would leave the shared one below 4 * 25 = 100,
                // or a thread's own below 25.
                usage.logUsageForKey(QStringLiteral("shared"));
                usage.logUsageForKey(QStringLiteral("thread%1").arg(t));
            }
        });
    for (auto& thread : threads)
        thread.join();
    const QVariantMap counts = counters();
    EXPECT_EQ(counts.value(fullKey(QStringLiteral("shared"))).toULongLong(), quint64(Threads * PerThread));
    for (int t = 0; t < Threads; ++t)
        EXPECT_EQ(counts.value(fullKey(QStringLiteral("thread%1").arg(t))).toULongLong(), quint64(PerThread));
}

TEST(KLUsageLogger, ProfileRows)
{
    KLUsageLogger& usage = KLUsageLogger::sharedUsageLogger();
    // Both keys go, so that the call below starts with no counters and has to make a new
    // identifier.
    KPUserDefaults::standardUserDefaults().removeObjectForKey(UsageKey);
    KPUserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("userIdentifier"));
    EXPECT_TRUE(usage.updaterProfileData().isEmpty());
    const QString identifier =
        KPUserDefaults::standardUserDefaults().stringForKey(QStringLiteral("userIdentifier"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{6}$")).match(identifier).hasMatch())
        << identifier.toStdString();
    EXPECT_EQ(KLUsageLogger::userIdentifier(), identifier);

    usage.logUsageForKey(QStringLiteral("report"));
    usage.logNumberOfUsages(3, QStringLiteral("job"));
    const QVariantList rows = usage.updaterProfileData();
    // The two counters and the identifier row.
    ASSERT_EQ(rows.size(), 3);
    QVariantMap byKey;
    for (const QVariant& row : rows) {
        const QVariantMap r = row.toMap();
        EXPECT_EQ(r.value(QStringLiteral("displayKey")), r.value(QStringLiteral("key")));
        EXPECT_EQ(r.value(QStringLiteral("displayValue")), r.value(QStringLiteral("value")));
        byKey.insert(r.value(QStringLiteral("key")).toString(), r.value(QStringLiteral("value")));
    }
    EXPECT_EQ(byKey.value(QStringLiteral("identifier")).toString(), identifier);
    EXPECT_EQ(byKey.value(fullKey(QStringLiteral("job"))).toULongLong(), 3u);
    // The identifier is added to the returned rows only, not to the stored counters.
    EXPECT_FALSE(counters().contains(QStringLiteral("identifier")));

    usage.resetUsageInformation();
    const QVariantList afterReset = usage.updaterProfileData();
    // One row is left here, while the removed dictionary above gave none: a reset is not the same
    // as a missing key.
    ASSERT_EQ(afterReset.size(), 1);
    EXPECT_EQ(afterReset[0].toMap().value(QStringLiteral("key")).toString(), QStringLiteral("identifier"));
}

} // namespace
