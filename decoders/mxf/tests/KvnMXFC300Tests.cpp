/*
 * Checks how the C300 reader finds the files of a spanned clip, joins their frames under one index
 * and reads the private metadata package. Clips made with ffmpeg cover spanning, where frame bytes
 * are compared by MD5 with FFmpeg's packets. Files built byte by byte from a C300Layout cover the
 * package, which FFmpeg doesn't write. Problems are observed through two channels, the KvnMXF
 * error sink and a log appender, and both are shared by the process, so each test takes its own
 * hook out again.
 */
#include "decoders/mxf/C300PrivatePackageMetadata.h"
#include "decoders/mxf/KvnMXFFileC300.h"
#include "decoders/mxf/KvnMXFOptions.h"
#include "decoders/mxf/KvnMXFStreamFiles.h"
#include "decoders/mxf/tests/KvnMXFTestSupport.h"
#include "logging/KULogger.h"
#include "logging/KUUnitTestAppender.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace KvnTest;

namespace {

TEST(KvnMXFStreamFiles, TheRuleOverAListing)
{
    const QStringList listing{QStringLiteral("SHOT01.MXF"), QStringLiteral("SHOT02.MXF"), QStringLiteral("SHOT04.MXF"),
                              QStringLiteral("low01.mxf"),  QStringLiteral("A.MXF"),      QStringLiteral("SHOTM01.XML")};
    // The run starts at 01 and ends at the first gap, whichever of its files is asked for.
    // SHOT04.MXF therefore gives 01 and 02 and not itself, since 03 is missing. A lower-case
    // extension or a name too short for a stream number gives an empty list.
    struct Case
    {
        const char* file;
        QStringList expected;
    } cases[] = {
        {"SHOT01.MXF", {QStringLiteral("SHOT01.MXF"), QStringLiteral("SHOT02.MXF")}},
        {"SHOT02.MXF", {QStringLiteral("SHOT01.MXF"), QStringLiteral("SHOT02.MXF")}},
        {"SHOT04.MXF", {QStringLiteral("SHOT01.MXF"), QStringLiteral("SHOT02.MXF")}},
        {"low01.mxf", {}},
        {"A.MXF", {}},
        {"", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kvnC300StreamFileNames(QString::fromLatin1(c.file), listing), c.expected) << c.file;
}

// Writes three files of one shot with 100, 50 and 10 frames. Their time codes continue at 25
// frames a second: 100 frames are 4 seconds, and 150 are 6.
class KvnMXFC300 : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!haveFFmpeg())
            GTEST_SKIP() << "ffmpeg and ffprobe are needed for the fixtures";
        QDir().mkpath(fixtureDir() + QStringLiteral("/span"));
        first = spanFixture(QStringLiteral("span"), QStringLiteral("SHOT01.MXF"), 100, QStringLiteral("10:00:00:00"));
        second = spanFixture(QStringLiteral("span"), QStringLiteral("SHOT02.MXF"), 50, QStringLiteral("10:00:04:00"));
        // There is no SHOT03.MXF, so this file must stay out of the run in every test that opens
        // the shot.
        fourth = spanFixture(QStringLiteral("span"), QStringLiteral("SHOT04.MXF"), 10, QStringLiteral("10:00:06:00"));
        ASSERT_FALSE(first.isEmpty() || second.isEmpty() || fourth.isEmpty());
    }
    QString first, second, fourth;
};

TEST_F(KvnMXFC300, SpannedClipReadsAsOne)
{
    // Opening the second file must find the same run as opening the first.
    for (const QString& start : {first, second}) {
        KvnMXFFileC300 clip(start);
        EXPECT_EQ(clip.streamFilePaths(), (QStringList{first, second}));
        EXPECT_EQ(clip.numberOfStreamFiles(), 2u);
        // The files are known from construction, but frames are counted only by
        // prepareFrameOffsets().
        EXPECT_EQ(clip.duration(), 0);
        clip.prepareFrameOffsets();
        EXPECT_EQ(clip.duration(), 150);
    }
    KvnMXFFileC300 clip(first);
    clip.prepareFrameOffsets();
    const QStringList firstSums = ffmpegFrameMD5s(first);
    const QStringList secondSums = ffmpegFrameMD5s(second);
    ASSERT_EQ(firstSums.size(), 100);
    // 99 is the last frame of the first file and 100 the first of the second, so these checks
    // catch an index that is off by one at the boundary.
    EXPECT_EQ(md5(*clip.videoDataForIndex(99)), firstSums.last());
    EXPECT_EQ(clip.streamInfos()[0]->lastFrameSize(), clip.frameEntryForIndex(99)->length);
    EXPECT_EQ(md5(*clip.videoDataForIndex(100)), secondSums.first());
    // The pair holds the file's place in the run, counted from 0, and the frame within that file.
    EXPECT_EQ(clip.streamFileForIndex(100), std::make_pair(std::size_t(1), 0u));
    QStringList errors;
    // The sink collects messages to show that reading past the end returns nothing without
    // reporting an error.
    KvnMXF::setErrorSink([&errors](const QString& m) { errors.append(m); });
    EXPECT_FALSE(clip.videoDataForIndex(150));
    // The sink refers to the local list, so it must be removed before the test returns.
    KvnMXF::setErrorSink({});
    EXPECT_TRUE(errors.isEmpty());
    // No private package in FFmpeg's files: only the stream entries.
    EXPECT_EQ(clip.metadataDictionary().keys(), (QStringList{QStringLiteral("stream01"), QStringLiteral("stream02")}));
}

TEST_F(KvnMXFC300, DamagedMiddleFileContributesNoFrames)
{
    QTemporaryDir dir;
    const QByteArray middle = readFile(second);
    ASSERT_TRUE(writeFile(dir.filePath(QStringLiteral("CUT01.MXF")), readFile(first)));
    // The file is cut in half, so its name keeps the run going from 01 to 03 while its contents
    // can't be read as a whole.
    ASSERT_TRUE(writeFile(dir.filePath(QStringLiteral("CUT02.MXF")), middle.left(middle.size() / 2)));
    ASSERT_TRUE(writeFile(dir.filePath(QStringLiteral("CUT03.MXF")), middle));
    // The damage may be reported, and an empty handler keeps those messages out of the test
    // output.
    KvnMXF::setErrorSink([](const QString&) {});
    KvnMXFFileC300 clip(dir.filePath(QStringLiteral("CUT01.MXF")));
    clip.prepareFrameOffsets();
    KvnMXF::setErrorSink({});
    // The damaged file keeps its place in the list with a count of 0, so the total is 100 + 0 +
    // 50.
    ASSERT_EQ(clip.streamInfos().size(), 3);
    EXPECT_EQ(clip.streamInfos()[1]->frameCount(), 0u);
    EXPECT_EQ(clip.duration(), 150);
    // Frame 100 now comes from CUT03.MXF, a full copy of the second file, hence the same hash.
    EXPECT_EQ(md5(*clip.videoDataForIndex(100)), ffmpegFrameMD5s(second).first());
}

TEST_F(KvnMXFC300, FilesOutsideARunGiveNothing)
{
    QTemporaryDir dir;
    ASSERT_TRUE(writeFile(dir.filePath(QStringLiteral("LOW01.mxf")), readFile(first)));
    ASSERT_TRUE(writeFile(dir.filePath(QStringLiteral("A.MXF")), readFile(first)));
    auto appender = std::make_shared<KUUnitTestAppender>(3);
    KULogger::sharedLogger().subscribe(appender);
    // The first two files exist but their names break the rule, while the third has a good name
    // and no file. All of them must behave as an empty clip, also after preparing.
    for (const char* name : {"LOW01.mxf", "A.MXF", "MISSING01.MXF"}) {
        KvnMXFFileC300 clip(dir.filePath(QString::fromLatin1(name)));
        EXPECT_TRUE(clip.streamFilePaths().isEmpty()) << name;
        clip.prepareFrameOffsets();
        EXPECT_EQ(clip.duration(), 0);
        EXPECT_FALSE(clip.videoDataForIndex(0));
    }
    // The folder itself can't be listed here, which must give an empty run and a log message.
    KvnMXFFileC300 unlisted(QStringLiteral("/nonexistent-folder/X01.MXF"));
    EXPECT_TRUE(unlisted.streamFilePaths().isEmpty());
    // The appender keeps what it received, so it can be unsubscribed before its messages are
    // checked.
    KULogger::sharedLogger().unsubscribe(appender);
    EXPECT_TRUE(appender->containsLogMessageContainingString(
        QStringLiteral("couldn't read contets of dir: /nonexistent-folder error: ")));
    EXPECT_TRUE(appender->containsLogMessageContainingString(QStringLiteral("too short for a stream number")));
}

// The private package's byte table.
TEST(KvnC300PrivatePackage, PacksDecodeAsTheTableSays)
{
    struct Case
    {
        int pack;
        QByteArray bytes;
        QVariantMap expected;
    } cases[] = {
        {6, QByteArray::fromHex("FF450C8077"), {{"wbMode", 2u}, {"wbPreset", 5u}, {"colorTemperature", 3200u}}},
        {6, QByteArray::fromHex("FF0095E000"), {{"wbMode", 0u}, {"wbPreset", 0u}, {"colorTemperature", 5600u}}},
        {3, QByteArray::fromHex("FF00010032"), {{"shutterSpeed1", 1u}, {"shutterSpeed2", 50u}}},
        {9, QByteArray::fromHex("FF00000320"), {{"isoSpeed", 800u}}},
        {5, QByteArray::fromHex("FF00160001"), {{"fNumber1", 22u}, {"fNumber2", 1u}}},
    };
    for (const Case& c : cases) {
        // The package is 10 packs of 5 bytes, so pack 6 starts at byte 30 and pack 9 fills the
        // last five, from 45.
        QByteArray package(50, '\0');
        package.replace(c.pack * 5, 5, c.bytes);
        const QVariantMap decoded = C300PrivatePackageMetadata(package).privateMetadata();
        // The result has all eight keys even when one pack is filled; the fields of the others
        // read as 0.
        EXPECT_EQ(decoded.size(), 8);
        for (auto it = c.expected.cbegin(); it != c.expected.cend(); ++it)
            EXPECT_EQ(decoded.value(it.key()).toUInt(), it.value().toUInt()) << it.key().toStdString();
    }
    const QVariantMap zeros = C300PrivatePackageMetadata(QByteArray(50, '\0')).privateMetadata();
    EXPECT_EQ(zeros.keys(), (QStringList{"colorTemperature", "fNumber1", "fNumber2", "isoSpeed", "shutterSpeed1",
                                         "shutterSpeed2", "wbMode", "wbPreset"}));
    for (const QVariant& value : zeros)
        EXPECT_EQ(value.toUInt(), 0u);
    // A short package reads as zeros past its end.
    EXPECT_EQ(C300PrivatePackageMetadata(QByteArray(3, '\x7F')).privateMetadata().value("isoSpeed").toUInt(), 0u);
}

TEST_F(KvnMXFC300, PrivatePackageFromTheFirstFrame)
{
    // Offsets 30, 15 and 45 are packs 6, 3 and 9, the same places that the table test fills.
    QByteArray package(50, '\0');
    package.replace(30, 5, QByteArray::fromHex("FF450C8000"));
    package.replace(15, 5, QByteArray::fromHex("FF00010032"));
    package.replace(45, 5, QByteArray::fromHex("FF00000320"));
    C300Layout layout;
    layout.frames = mpeg2Frames(6, 3);
    layout.privatePackage = package;
    QTemporaryDir dir;
    ASSERT_TRUE(writeFile(dir.filePath(QStringLiteral("PKG01.MXF")), buildC300File(layout).bytes));
    KvnMXFFileC300 clip(dir.filePath(QStringLiteral("PKG01.MXF")));
    // The metadata is there without prepareFrameOffsets(), which this clip never calls.
    const QVariantMap private_ = clip.metadataDictionary().value(QStringLiteral("privateMetadataPackage")).toMap();
    EXPECT_EQ(private_.value("wbMode").toUInt(), 2u);
    EXPECT_EQ(private_.value("wbPreset").toUInt(), 5u);
    EXPECT_EQ(private_.value("colorTemperature").toUInt(), 3200u);
    EXPECT_EQ(private_.value("shutterSpeed2").toUInt(), 50u);
    EXPECT_EQ(private_.value("isoSpeed").toUInt(), 800u);
    EXPECT_TRUE(clip.metadataDictionary().contains(QStringLiteral("stream01")));

    // A system item too short for the package: no package, one log line.
    layout.systemItemLength = 120;
    ASSERT_TRUE(writeFile(dir.filePath(QStringLiteral("SHORT01.MXF")), buildC300File(layout).bytes));
    auto appender = std::make_shared<KUUnitTestAppender>(3);
    KULogger::sharedLogger().subscribe(appender);
    KvnMXFFileC300 shortItem(dir.filePath(QStringLiteral("SHORT01.MXF")));
    EXPECT_FALSE(shortItem.metadataDictionary().contains(QStringLiteral("privateMetadataPackage")));
    KULogger::sharedLogger().unsubscribe(appender);
    // Opening the clip and asking for its metadata both happen while the appender listens, and
    // together they may log just one line.
    EXPECT_EQ(appender->receivedLogStatements().filter(QStringLiteral("C300 private metadata package too short in")).size(),
              1);
    // A package that can't be read doesn't affect the video: the 6 frames are still counted.
    shortItem.prepareFrameOffsets();
    EXPECT_EQ(shortItem.duration(), 6);

    // Without the system item: only the stream entries.
    layout.systemItemLength = 0;
    ASSERT_TRUE(writeFile(dir.filePath(QStringLiteral("BARE01.MXF")), buildC300File(layout).bytes));
    KvnMXFFileC300 bare(dir.filePath(QStringLiteral("BARE01.MXF")));
    EXPECT_EQ(bare.metadataDictionary().keys(), QStringList{QStringLiteral("stream01")});
}

} // namespace
