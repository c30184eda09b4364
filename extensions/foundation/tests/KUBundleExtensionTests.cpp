/*
 * Lays out a temporary folder with one subfolder for the main bundle and one for a library bundle,
 * then checks that a search by type finds a resource in both.
 */
#include "platform/core/KPBundle.h"
#include "extensions/foundation/KUBundleExtension.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(KUBundleExtension, ResourcesOfEveryBundleByType)
{
    const QList<const KPBundle*> frameworks = KUBundleExtension::privateFrameworks();
    // Asserted, not expected, because first() below needs a non-empty list.
    ASSERT_FALSE(frameworks.isEmpty()) << "the linked libraries register their bundles";
    for (const KPBundle* bundle : frameworks)
        EXPECT_FALSE(bundle->isMainBundle());

    QTemporaryDir dir;
    const QString mainFolder = dir.filePath(KPBundle::mainBundle().name());
    const QString libraryFolder = dir.filePath(frameworks.first()->name());
    for (const QString& folder : {mainFolder, libraryFolder}) {
        ASSERT_TRUE(QDir().mkpath(folder));
        QFile(folder + QStringLiteral("/a.momd")).open(QIODevice::WriteOnly);
        // The second file has another extension, so the count of 2 below also proves the type
        // filter.
        QFile(folder + QStringLiteral("/b.txt")).open(QIODevice::WriteOnly);
    }
    // This baseline shows that both later paths come from the temporary folder.
    EXPECT_TRUE(KUBundleExtension::allPathsForResourcesOfType(QStringLiteral("momd")).isEmpty());
    qputenv("KORVANE_RESOURCE_PATH", dir.path().toUtf8());
    const QStringList paths = KUBundleExtension::allPathsForResourcesOfType(QStringLiteral("momd"));
    // Cleared before the checks, so later tests do not search a deleted folder.
    qunsetenv("KORVANE_RESOURCE_PATH");
    EXPECT_EQ(paths.size(), 2);
    EXPECT_TRUE(paths.contains(QFileInfo(mainFolder + QStringLiteral("/a.momd")).canonicalFilePath()));
    EXPECT_TRUE(paths.contains(QFileInfo(libraryFolder + QStringLiteral("/a.momd")).canonicalFilePath()));
}

} // namespace
