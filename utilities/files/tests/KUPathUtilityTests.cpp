/*
 * Checks where the application keeps its data and that its basic folders can be created. The
 * library name forms both the folder and the database file name, and a provider function can
 * replace it. The second test works in the real application support location of the test process
 * and removes the library folder at the end.
 */
#include "platform/core/KPFolders.h"
#include "utilities/files/KUPathUtility.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

TEST(KUPathUtility, LayoutAndHook)
{
    const QString data = KPFolders::applicationSupportDirectory();
    const QString library = data + QStringLiteral("/Korvane/KorvaneApplication");
    EXPECT_EQ(KUPathUtility::applicationSupportFolder(), library);
    EXPECT_EQ(KUPathUtility::libraryDataBasePath(), library + QStringLiteral("/KorvaneApplication.kxdb"));
    EXPECT_EQ(KUPathUtility::cachesFolder(), library);
    EXPECT_EQ(KUPathUtility::databaseBackupFolder(), library + QStringLiteral("/Backup"));
    EXPECT_EQ(KUPathUtility::logosFolder(), library + QStringLiteral("/Logos"));
    EXPECT_EQ(KUPathUtility::thumbnailsFolder(), library + QStringLiteral("/Thumbnails"));
    EXPECT_EQ(KUPathUtility::cacheImagePathWithVolumeUUID(QStringLiteral("U-1")),
              library + QStringLiteral("/VolumeIcons/U-1.jpg"));

    KUPathUtility::setLibraryNameProvider([] { return QStringLiteral("Xandorack3"); });
    EXPECT_EQ(KUPathUtility::libraryDataBasePath(), data + QStringLiteral("/Korvane/Xandorack3/Xandorack3.kxdb"));
    // The provider is shared by the whole process; passing nullptr brings the default name back,
    // which the next test's paths depend on.
    KUPathUtility::setLibraryNameProvider(nullptr);
    EXPECT_EQ(KUPathUtility::libraryNameFromCurrentApplication(), QStringLiteral("KorvaneApplication"));
}

TEST(KUPathUtility, BasicFoldersReplaceAFileStandingInTheirPlace)
{
    const QString library = KUPathUtility::applicationSupportFolder();
    ASSERT_TRUE(QDir().mkpath(library));
    // A plain file takes the place of the Thumbnails folder, so the call below has to remove it
    // before it can create the folder.
    QFile file(KUPathUtility::thumbnailsFolder());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    KUPathUtility::createBasicApplicationsPaths();
    EXPECT_TRUE(QFileInfo(KUPathUtility::thumbnailsFolder()).isDir());
    EXPECT_TRUE(QFileInfo(KUPathUtility::logosFolder()).isDir());
    // The backup and volume icon folders are not among the basic ones and must still be absent.
    EXPECT_FALSE(QFileInfo::exists(KUPathUtility::databaseBackupFolder()));
    EXPECT_FALSE(QFileInfo::exists(KUPathUtility::volumeIconCachesFolder()));
    QDir(library).removeRecursively();
}
