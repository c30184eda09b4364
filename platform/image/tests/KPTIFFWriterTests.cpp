/*
 * Writes a small float image into a temporary folder and checks it by file size and, where
 * oiiotool is installed, by the statistics that tool reports. In between, it tries writes that
 * must fail and must leave no file behind.
 */
#include "platform/image/KPTIFFWriter.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(KPTIFFWriter, FloatPixelsReadBackByOpenImageIO)
{
    QTemporaryDir dir;
    const float pixels[3 * 2 * 4] = {0.0f, 0.5f, 1.0f, 1.0f, 2.0f, -1.0f, 0.25f, 0.5f, 0.1f,  0.2f, 0.3f, 1.0f,
                                     0.0f, 0.0f, 0.0f, 0.0f, 1.5f, 1.5f,  1.5f,  1.0f, 0.75f, 0.0f, 0.0f, 1.0f};
    const QString path = dir.filePath("image.tiff");
    ASSERT_TRUE(kpWriteFloatRGBATIFF(path, pixels, 3, 2));
    // Six pixels of four 4-byte floats take 96 bytes, so the whole file is 270 bytes long.
    EXPECT_EQ(QFile(path).size(), 174 + 3 * 2 * 16);

    KPError error;
    const QString unwritable = dir.filePath("missing/folder/image.tiff");
    EXPECT_FALSE(kpWriteFloatRGBATIFF(unwritable, pixels, 3, 2, &error));
    EXPECT_FALSE(QFile::exists(unwritable));
    EXPECT_FALSE(kpWriteFloatRGBATIFF(dir.filePath("none.tiff"), pixels, 0, 2));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"image.tiff"}) << "no half-written file";

    if (QStandardPaths::findExecutable("oiiotool").isEmpty())
        GTEST_SKIP() << "oiiotool is not installed";
    QProcess oiiotool;
    oiiotool.setProcessChannelMode(QProcess::MergedChannels);
    // Colours are wanted as stored: multiplied by its alpha of 0.5, the second pixel would read
    // 1.0 and -0.5, not 2.0 and -1.0, and the extremes below would not match.
    oiiotool.start("oiiotool", {"--iconfig", "oiio:UnassociatedAlpha", "1", path, "--printstats"});
    ASSERT_TRUE(oiiotool.waitForFinished(60000));
    const QString report = QString::fromUtf8(oiiotool.readAll());
    EXPECT_TRUE(report.contains("3 x    2, 4 channel, float")) << report.toStdString();
    EXPECT_TRUE(report.contains("Stats Min: 0.000000 -1.000000 0.000000 0.000000")) << report.toStdString();
    EXPECT_TRUE(report.contains("Stats Max: 2.000000 1.500000 1.500000 1.000000")) << report.toStdString();
}

} // namespace
