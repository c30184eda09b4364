/*
 * Runs the model statistics on a test library and checks which bucket keys they write to the usage
 * defaults. One helper resets the usage information, runs the statistics and returns the keys
 * without their common prefix. The tests use it on a library that grows in steps and on a count
 * that is made to fail.
 */
#include "datastore/KDManagedObjectContext.h"
#include "logging/KLUsageLogger.h"
#include "model/tests/KXModelTestSupport.h"
#include "platform/core/KPBundle.h"
#include "platform/core/KPNotFound.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/store/KPFetchRequest.h"
#include "shared/library/KXModelManager.h"
#include "shared/library/tests/KXSharedTestSupport.h"

#include <gtest/gtest.h>

namespace {

void kxInsertMany(KDManagedObjectContext* context, const QString& entity, int count)
{
    for (int i = 0; i < count; ++i)
        context->insertNewObjectForEntityForName(entity);
    context->save();
}

// The feature keys of one statistics run, read back from the defaults file with plistlib.
QStringList kxStatisticsKeys(KDManagedObjectContext* context)
{
    // Without the reset, the bucket of an earlier count would still be listed beside the new one.
    KLUsageLogger::sharedUsageLogger().resetUsageInformation();
    KXModelManager::runModelStatistics(context);
    // An empty feature name yields just the part shared by all keys of this bundle, which is then
    // cut off.
    const QString prefix = KLUsageLogger::fullUsageKey(KPBundle::mainBundle().bundleIdentifier(), QString());
    QStringList keys;
    const QVariantMap usage =
        kxPlistDictionary(KPUserDefaults::standardUserDefaults().filePath(), QStringLiteral("AnonymousUsageInfo"));
    for (auto it = usage.begin(); it != usage.end(); ++it)
        if (it.key().startsWith(prefix))
            keys.append(it.key().mid(prefix.size()));
    keys.sort();
    return keys;
}

} // namespace

TEST(KXModelStatistics, BucketsOfTheCountsAtTheirBounds)
{
    KXLibraryFixture library;
    KDManagedObjectContext* context = library.context.get();
    const QString base = QStringLiteral("startup.model.statistics.");
    // An empty library: every count is 0.
    const QStringList empty = kxStatisticsKeys(context);
    // One key per counted row. A count of 0 also falls into the lowest bucket, even where that is
    // called "project.1".
    EXPECT_EQ(empty.size(), 14) << empty.join(QLatin1Char(' ')).toStdString();
    for (const char* key : {"project.1", "resourceOwner.0-200", "mediaBin.0-10", "smartFolder.0-2", "folder.0-20",
                            "clip.sceneShotTake.0-20", "userInfo.comment.0-20"})
        EXPECT_TRUE(empty.contains(base + QString::fromLatin1(key))) << key;

    const struct
    {
        const char* entity;
        int add;
        const char* key;
    } steps[] = {
        {"ProjectInfo", 9, "project.8+"},          {"VideoClip", 200, "resourceOwner.0-200"},
        {"VideoClip", 1, "resourceOwner.201-500"}, {"VideoClip", 9800, "resourceOwner.10001+"},
        {"MediaBinInfo", 150, "mediaBin.101-150"}, {"MediaBinInfo", 1, "mediaBin.151+"},
    };
    // The counts add up in the same library: 200 clips still fall in the first bucket, 201 in the
    // next and 201 + 9800 = 10001 in the last.
    for (const auto& step : steps) {
        kxInsertMany(context, QString::fromLatin1(step.entity), step.add);
        EXPECT_TRUE(kxStatisticsKeys(context).contains(base + QString::fromLatin1(step.key))) << step.key;
    }
}

TEST(KXModelStatistics, FailedCountLogsNoKeyForItsRow)
{
    KXLibraryFixture library;
    // Fails for one entity and counts the others under the context's lock, which the guard
    // releases after the count is taken.
    KXModelManager::setStatisticsCountFunction([](KDManagedObjectContext* context, const KPFetchRequest& request) -> qint64 {
        if (request.entityName() == QLatin1String("CuePoint"))
            return KPNotFound;
        context->lock();
        KDContextUnlockOnExit unlock{*context};
        return context->countForFetchRequest(request);
    });
    const QStringList keys = kxStatisticsKeys(library.context.get());
    // The function is static and would outlast this test, so it is cleared before the checks.
    KXModelManager::setStatisticsCountFunction(nullptr);
    // One of the 14 rows is missing, and the others are unaffected.
    EXPECT_EQ(keys.size(), 13);
    for (const QString& key : keys)
        EXPECT_FALSE(key.contains(QLatin1String("cuePoint"))) << key.toStdString();
}
