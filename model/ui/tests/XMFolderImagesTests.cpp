/*
 * Checks the names, images and log entries of the folder icons, and the way the production logo
 * goes from file to registry. The first test registers images of its own to show that the
 * factory's images are used, and the second goes through the folder kinds that have an icon. Both
 * collect log messages with an appender started before the calls and stopped before the messages
 * are read. Images registered here stay in the process's table after the test.
 */
#include "datastore/KDManagedObjectContext.h"
#include "model/KXFolder.h"
#include "model/KXProductionInfo.h"
#include "model/tests/KXModelTestSupport.h"
#include "model/ui/XMFolderImages.h"
#include "model/ui/XMImageFactory.h"
#include "utilities/files/KUPathUtility.h"

#include <QDir>
#include <gtest/gtest.h>

TEST(XMFolderImages, IconNamesBySizeAndTintAndTheProductionLogo)
{
    KXLibraryFixture library;
    auto bin = library.insert<KXFolder>(QStringLiteral("Folder"));
    bin->setFolderType(KXFolderTypeMediaBin);
    auto project = library.insert<KXFolder>(QStringLiteral("Folder"));
    project->setFolderType(KXFolderTypeProject);
    auto root = library.insert<KXFolder>(QStringLiteral("Folder"));
    root->setFolderType(KXFolderTypeProjectsRoot);

    // 26 and 27 are the two sides of the size limit: a width of 26 still takes the small icon.
    EXPECT_EQ(XMFolderImages::folderImageName(*bin, QSizeF(26, 26), true), QStringLiteral("folderIcon_bin_black_20px"));
    EXPECT_EQ(XMFolderImages::folderImageName(*bin, QSizeF(27, 27), true), QStringLiteral("folderIcon_bin_black_26px"));
    EXPECT_EQ(XMFolderImages::folderImageName(*bin, QSizeF(16, 16), false), QStringLiteral("folderIcon_bin_white_20px"));
    // The root of the projects has no icon, so no suffix is added and the name stays empty.
    EXPECT_EQ(XMFolderImages::folderImageName(*root, QSizeF(16, 16), false), QString());

    QImage small(20, 20, QImage::Format_ARGB32);
    small.fill(Qt::red);
    QImage large(26, 26, QImage::Format_ARGB32);
    large.fill(Qt::blue);
    // From here on these names give the plain squares instead of drawings, also to a later test in
    // the same process. Their sizes match the suffixes, so the checks on size below tell which
    // name was asked for.
    XMImageFactory::registerImage(QStringLiteral("folderIcon_bin_black_20px"), small);
    XMImageFactory::registerImage(QStringLiteral("folderIcon_bin_white_20px"), small);
    XMImageFactory::registerImage(QStringLiteral("folderIcon_project_white_26px"), large);
    EXPECT_EQ(XMFolderImages::folderImageWithSize(*bin, QSizeF(26, 26), true).size(), QSize(20, 20));
    EXPECT_EQ(XMFolderImages::folderImage(*bin).size(), QSize(20, 20));
    EXPECT_EQ(XMFolderImages::folderImage(*project).size(), QSize(26, 26));
    auto appender = std::make_shared<KXCollectingAppender>();
    appender->start();
    EXPECT_TRUE(XMFolderImages::folderImage(*root).isNull());
    appender->stop();
    // The folder has no base name, so the message carries only the suffix; 0 is the level
    // folderImage() logs with.
    EXPECT_EQ(appender->levelOfMessage(QStringLiteral("Could not find image with name _white_20px")), 0);

    auto info = library.insert<KXProductionInfo>(QStringLiteral("ProductionInfo"));
    // logo() returns early for an empty name, so an empty uid would make the null result below
    // meaningless.
    ASSERT_FALSE(info->uid().isEmpty());
    EXPECT_EQ(info->posterFilename(), info->uid());
    EXPECT_EQ(info->logoPath(), QDir(KUPathUtility::logosFolder()).filePath(info->uid()));
    // Nothing is registered and no file exists yet. The miss is not remembered, which lets the
    // same call succeed once the file is there.
    EXPECT_TRUE(XMFolderImages::logo(*info).isNull());
    ASSERT_TRUE(QDir().mkpath(KUPathUtility::logosFolder()));
    // The logo's file name is the bare uid without an extension, so the format has to be given.
    ASSERT_TRUE(large.save(info->logoPath(), "PNG"));
    EXPECT_EQ(XMFolderImages::logo(*info).size(), QSize(26, 26));
    EXPECT_TRUE(XMImageFactory::isImageRegistered(info->posterFilename()));
    QFile::remove(info->logoPath());
    // With the file gone, only the registered image can supply this size.
    EXPECT_EQ(XMFolderImages::logo(*info).size(), QSize(26, 26)) << "the registered image, once loaded";
}

// Every folder kind of the sidebar has its icons, white and black at both sizes, and none is
// reported missing.
TEST(XMFolderImages, EveryFolderKindHasItsIconsWithoutAnError)
{
    KXLibraryFixture library;
    auto appender = std::make_shared<KXCollectingAppender>();
    appender->start();
    // KXFolderTypeProjectsRoot is left out, as it has no icon and would log the error this test
    // rules out.
    for (qint64 type :
         {KXFolderTypeVolumesRoot, KXFolderTypeProject, KXFolderTypeSimpleFolder, KXFolderTypeMediaBin, KXFolderTypeVolumes,
          KXFolderTypeJobs, KXFolderTypeCameraRoll, KXFolderTypeCameraRollRoot, KXFolderTypeSmartFolder}) {
        auto folder = library.insert<KXFolder>(QStringLiteral("Folder"));
        folder->setFolderType(type);
        // Adds the icon's name to any failure within this pass of the loop.
        SCOPED_TRACE(folder->folderImageName().toStdString());
        const QImage icon = XMFolderImages::folderImage(*folder);
        ASSERT_FALSE(icon.isNull());
        const bool large = type == KXFolderTypeVolumesRoot || type == KXFolderTypeProject || type == KXFolderTypeJobs;
        EXPECT_EQ(icon.size(), large ? QSize(26, 26) : QSize(20, 20));
        // Drawn, not empty: some pixel is opaque.
        bool drawn = false;
        // The search ends at the first pixel that is more than half opaque; the faint edge of an
        // antialiased line alone would not count.
        for (int y = 0; y < icon.height() && !drawn; ++y)
            for (int x = 0; x < icon.width() && !drawn; ++x)
                drawn = qAlpha(icon.pixel(x, y)) > 128;
        EXPECT_TRUE(drawn);
        // Widths 16 and 32 lie on either side of the limit of 26, so each kind is asked for its 20
        // px and 26 px icon in both tints: four names a kind.
        for (bool black : {false, true})
            for (double side : {16.0, 32.0})
                EXPECT_FALSE(XMFolderImages::folderImageWithSize(*folder, QSizeF(side, side), black).isNull());
    }
    appender->stop();
    // The names are written out here, so the check does not depend on the name the folder reports.
    for (const char* name : {"folderIcon_project_white_26px", "folderIcon_jobs_white_26px", "folderIcon_bin_white_20px",
                             "folderIcon_cameraRoll_white_20px", "folderIcon_globalVolumes_white_26px"})
        EXPECT_FALSE(appender->containsMessage(QStringLiteral("Could not find image with name %1").arg(QLatin1String(name))))
            << name;
}
