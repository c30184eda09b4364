/*
 * Exercises the path from a timeline item to a still image: a frame source delivers a picture, a
 * filter chain crops and flips it, the renderer scales it into the output size, and a file writer
 * stores it. A fake source showing a marker in one corner replaces real movies where orientation,
 * order or timing matters, while ffmpeg makes real clips for the scaling and file checks. The
 * generator tests start rendering, wait for the end and only then compare the files on disk, and
 * in some tests also the callbacks a recording delegate logged. Tests that need ffmpeg or iinfo
 * skip themselves when the tool is not installed.
 */
#include "platform/core/KPKeyValueCoding.h"
#include "platform/image/KPFilterRegistry.h"
#include "platform/image/KPImage.h"
#include "platform/image/KPImageContext.h"
#include "platform/rendering/KREnumOutputDrawingMode.h"
#include "platform/rendering/KRFilterProviding.h"
#include "platform/rendering/KRFrameRenderer.h"
#include "platform/rendering/KRFrameSource.h"
#include "platform/rendering/KRFrameSourceRegistry.h"
#include "platform/rendering/KRImageFileWriter.h"
#include "platform/rendering/KRPlayable.h"
#include "platform/rendering/KRPreviewExportSettings.h"
#include "platform/rendering/KRPreviewImageGenerator.h"
#include "platform/rendering/KRRenderingProcessDelegate.h"
#include "platform/rendering/KRTimeline.h"
#include "utilities/colour/KUFilterChainWrapper.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

namespace {

// The marker picture, the default filter parameters, the default output size and the TIFF
// read-back all depend on these two numbers, so they have to change together.
constexpr int kGeneratorTestWidth = 64;
constexpr int kGeneratorTestHeight = 36;

// A picture of mid grey with a white 8 × 8 block in its top-left corner.
std::shared_ptr<KPImage> generatorTestMarker()
{
    // Four floats per pixel, so a row takes 64 * 16 = 1024 bytes and the whole picture 36864.
    std::vector<float> pixels;
    for (int row = 0; row < kGeneratorTestHeight; ++row) // top row first
        for (int x = 0; x < kGeneratorTestWidth; ++x) {
            // Grey becomes about 64 of 255 and white 255, which leaves a wide gap around the
            // threshold of 200 in generatorTestCorner.
            const float v = row < 8 && x < 8 ? 1.0f : 0.25f;
            pixels.insert(pixels.end(), {v, v, v, 1.0f});
        }
    // This QByteArray constructor makes a deep copy, so the local vector may go away when the
    // function returns.
    return KPImage::imageWithBitmap(QByteArray(reinterpret_cast<const char*>(pixels.data()), qsizetype(pixels.size() * 4)),
                                    kGeneratorTestWidth, kGeneratorTestHeight, kGeneratorTestWidth * 16, KPPixelFormat::RGBAf);
}

// A frame source of the marker picture, registered for playables whose movie path starts with
// "fake:"; "fake:slow" waits 300 ms per frame.
class GeneratorTestSource : public KRFrameSource
{
public:
    explicit GeneratorTestSource(bool slow) : mSlow(slow) {}
    std::uint32_t frameCount() const override { return 10; }
    QSizeF pixelSize() const override { return QSizeF(kGeneratorTestWidth, kGeneratorTestHeight); }
    KRFrameRate frameRate() const override { return {}; }
    // The index is ignored: each frame shows the same marker, and the error is left untouched
    // because nothing here can fail.
    std::shared_ptr<KPImage> imageForFrameAtIndex(std::uint32_t, KPError*) override
    {
        // The delay keeps one item busy long enough for a test to cancel during it, or for later
        // items to overtake it.
        if (mSlow)
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return generatorTestMarker();
    }

private:
    bool mSlow;
};

// Keeps the fake format registered for as long as the object lives. The registry is shared by the
// whole process, so a test declares this first, which makes it the last local to be destroyed,
// after the generator or renderer that uses the source.
struct GeneratorTestFakes
{
    GeneratorTestFakes()
    {
        // A format is an identifier, a test that claims a playable and a factory for its source.
        // The destructor must pass the same identifier to remove it again.
        KRFrameSourceRegistry::shared().registerFormat(
            {QStringLiteral("generatorTestFake"),
             [](const KRPlayable& p) { return p.movieFilePath.startsWith(QLatin1String("fake:")); },
             [](const KRPlayable& p, const std::shared_ptr<KRImportSettings>&, KPError*) -> std::unique_ptr<KRFrameSource> {
                 // Only the exact path is slow; other paths with the prefix, such as "fake:one",
                 // answer at once.
                 return std::make_unique<GeneratorTestSource>(p.movieFilePath == QLatin1String("fake:slow"));
             }});
    }
    ~GeneratorTestFakes() { KRFrameSourceRegistry::shared().unregisterFormat(QStringLiteral("generatorTestFake")); }
};

// The chain every output gets: the render flip (not for playback), the crop to the picture and
// the clip's flip, with their parameters at the decoded size.
class GeneratorTestProvider : public KRFilterProviding
{
public:
    // Width and height are those of the decoded frame, not of the output. A clip of 640 × 360
    // scaled to 512 × 288 still needs 640 and 360 here, or the crop and the flip offsets would
    // miss the picture's edges.
    GeneratorTestProvider(double width = kGeneratorTestWidth, double height = kGeneratorTestHeight)
        : mWidth(width), mHeight(height)
    {
    }
    // Builds the chain for one item. Its conditions on output mode and flip mode must match those
    // in filterParametersForTimelineItem, so that each exported key has a value and no value lacks
    // its filter.
    std::shared_ptr<KPFilter> filterForTimelineItem(const KRTimelineItem& item) override
    {
        auto& registry = KPFilterRegistry::shared();
        QList<std::shared_ptr<KPFilter>> steps;
        auto chain = std::make_shared<KUFilterChainWrapper>();
        // Appends one filter: its input is joined to the output of the step before, and one of its
        // parameters is exported under a name of its own. The renaming matters because both flips
        // are affine transforms with the same key, inputTransform, and would otherwise clash on
        // the chain.
        auto add = [&](const char* name, const char* key, const char* exported) {
            auto filter = registry.filterWithName(QString::fromLatin1(name));
            if (!steps.isEmpty())
                chain->connectObject(steps.last(), kKUFilterOutputKey_outputImage, filter, kKUFilterInputKey_inputImage);
            chain->exportKey(QString::fromLatin1(key), filter, QString::fromLatin1(exported));
            steps.append(filter);
        };
        const auto settings = item.exportSettings();
        if (settings->outputMode() != 0)
            add("CIAffineTransform", "inputTransform", "renderFlipTransform");
        add("CICrop", "inputRectangle", "inputCropSizeRectangle");
        if (settings->flipMode() != 0)
            add("CIAffineTransform", "inputTransform", "flipTransform");
        // The crop is added unconditionally, so steps is never empty here. With output mode 0 and
        // flip mode 0 the crop is both the first and the last step.
        chain->exportInputImageKeyForFilter(steps.first());
        chain->exportOutputImageKeyForFilter(steps.last());
        return chain;
    }
    QVariantMap filterParametersForTimelineItem(const KRTimelineItem& item) override
    {
        const double w = mWidth, h = mHeight;
        const auto settings = item.exportSettings();
        QVariantMap parameters{{"inputCropSizeRectangle", QVariant::fromValue(KPVector(0, 0, w, h))}};
        // Maps y to h - y: with h = 36, 0 goes to 36 and 36 to 0. Without the offset h the
        // mirrored picture would lie at negative y, outside the crop rectangle that follows.
        if (settings->outputMode() != 0)
            parameters.insert("renderFlipTransform", QVariant::fromValue(KPAffineTransform{1, 0, 0, -1, 0, h}));
        // Each mirrored axis gets its length as offset, for the same reason as above: mode 1 maps
        // x to w - x, mode 2 maps y to h - y and mode 3 does both. Mode 0 adds no key, just as the
        // chain adds no filter.
        const qint64 flip = settings->flipMode();
        if (flip == 1)
            parameters.insert("flipTransform", QVariant::fromValue(KPAffineTransform{-1, 0, 0, 1, w, 0}));
        else if (flip == 2)
            parameters.insert("flipTransform", QVariant::fromValue(KPAffineTransform{1, 0, 0, -1, 0, h}));
        else if (flip == 3)
            parameters.insert("flipTransform", QVariant::fromValue(KPAffineTransform{-1, 0, 0, -1, w, h}));
        return parameters;
    }

private:
    double mWidth, mHeight;
};

// Makes an item from a movie path, an output path and a file type, where the tests use 1 for JPEG
// and 3 for TIFF. The other settings start from the marker's size, and tests that need more change
// them through exportSettings() before rendering.
KRTimelineItemRef generatorTestItem(const QString& movie, const QString& output, qint64 fileType, qint64 outputMode = 2,
                                    qint64 flipMode = 0)
{
    auto playable = std::make_shared<KRPlayable>();
    playable->playingCateogory = 1;
    playable->movieFilePath = movie;
    // The delegate logs this name, so it decides what the tests expect: "fake:one" has no folder
    // part and stays whole, while the path of missing.mov is cut to its last part.
    playable->name = QFileInfo(movie).fileName();
    auto settings = std::make_shared<KRPreviewExportSettings>();
    settings->setOutputSizeEnum(nullptr);
    settings->setOutputSize(QSizeF(kGeneratorTestWidth, kGeneratorTestHeight));
    settings->setExportFilePath(output);
    settings->setFileType(fileType);
    settings->setOutputMode(outputMode);
    settings->setFlipMode(flipMode);
    // Far past the ten frames the fake source reports. Tests that call the renderer directly pass
    // a frame number of their own, 0 or 49.
    settings->setPreviewFrameIndex(2147483647u);
    auto item = KRTimelineItem::initWithPlayable(playable);
    item->setExportSettings(settings);
    return item;
}

// Logs callbacks in the order they arrive, with the thread each came on. The log is written under
// the mutex; tests read it without the lock, which is sound only after waitUntilFinished has
// returned.
class GeneratorTestDelegate : public KRRenderingProcessDelegate
{
public:
    std::mutex mutex;
    QStringList heard;
    std::vector<std::thread::id> threads;
    // Atomic because the cancelling test polls it from its own thread while rendering is still
    // going on.
    std::atomic<int> items{0};

    void didRenderFrames(const QVariantList&) override {}
    void didFinishRenderingOfTimelineItem(const KRTimelineItem& item) override
    {
        // Logged before the counter goes up, so whoever sees items reach 1 can rely on the entry
        // being there.
        note(QStringLiteral("item ") + item.playable()->name);
        ++items;
    }
    void didFinishRenderingOfTimeline(const KRTimeline&) override { note(QStringLiteral("finished")); }
    void didCancelledRenderingOfTimeline(const KRTimeline&) override { note(QStringLiteral("cancelled")); }

private:
    void note(const QString& what)
    {
        std::lock_guard lock(mutex);
        heard.append(what);
        threads.push_back(std::this_thread::get_id());
    }
};

// The corner (0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right, -1 none) holding the
// marker in 8-bit rows listed top first.
int generatorTestCorner(const QImage& image)
{
    // One fixed format lets JPEGs, TIFF read-backs and playback buffers be judged by the same
    // code.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    const int w = rgb.width(), h = rgb.height();
    // The points lie two pixels inside the picture, so each falls well within an 8 × 8 marker in
    // that corner. For 64 × 36 they are (2, 2), (61, 2), (2, 33) and (61, 33).
    const QPoint corners[] = {{2, 2}, {w - 3, 2}, {2, h - 3}, {w - 3, h - 3}};
    int found = -1;
    for (int i = 0; i < 4; ++i) {
        // A second bright corner turns the result into -2, and it stays there, so a picture that
        // is bright all over matches none of the expected corners.
        if (qRed(rgb.pixel(corners[i])) > 200)
            found = found == -1 ? i : -2;
    }
    return found;
}

// A TIFF read back through ffmpeg as 8-bit RGB (Qt reads no TIFF without its plug-in).
QImage generatorTestReadTiff(const QString& path)
{
    QProcess process;
    process.start(QStandardPaths::findExecutable(QStringLiteral("ffmpeg")),
                  {"-v", "error", "-i", path, "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
    process.waitForFinished(30000);
    const QByteArray raw = process.readAllStandardOutput();
    // A complete frame is 64 * 36 * 3 = 6912 bytes. Any other amount, as after a failed or missing
    // ffmpeg, gives a null image, which the caller asserts against.
    if (raw.size() != kGeneratorTestWidth * kGeneratorTestHeight * 3)
        return QImage();
    // A QImage built on foreign memory does not own it; copy() detaches the result from raw, which
    // dies on return.
    return QImage(reinterpret_cast<const uchar*>(raw.constData()), kGeneratorTestWidth, kGeneratorTestHeight,
                  kGeneratorTestWidth * 3, QImage::Format_RGB888)
        .copy();
}

// The middle item names a movie that does not exist. It must still be reported in its turn, must
// not stop the item after it, and must leave no file.
TEST(KRPreviewImageGenerator, rendersEveryItemInTurnOffTheCallingThread)
{
    GeneratorTestFakes fakes;
    QTemporaryDir folder;
    auto timeline = KRTimeline::timelineWithTimelineItems(
        {generatorTestItem("fake:one", folder.filePath("one.jpg"), 1),
         generatorTestItem(folder.filePath("missing.mov"), folder.filePath("missing.jpg"), 1),
         generatorTestItem("fake:three", folder.filePath("three.tiff"), 3)});
    // With an empty selection the test still expects all three items to be reported.
    timeline->setSelectedItemsIndexes({});
    GeneratorTestDelegate delegate;
    KRPreviewImageGenerator generator;
    generator.setTimeline(timeline);
    generator.setFilterProvider(std::make_shared<GeneratorTestProvider>());
    // The generator gets a plain pointer, so the delegate is declared before it and therefore
    // outlives it.
    generator.setDelegate(&delegate);
    generator.startRendering();
    generator.waitUntilFinished();
    EXPECT_EQ(delegate.heard, (QStringList{"item fake:one", "item missing.mov", "item fake:three", "finished"}));
    // The order check above has already shown that there are callbacks, so this loop cannot pass
    // merely by being empty.
    for (std::thread::id id : delegate.threads)
        EXPECT_NE(id, std::this_thread::get_id());
    // Hidden files are listed too, so a temporary file left behind under a dotted name would also
    // fail the comparison.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), (QStringList{"one.jpg", "three.tiff"}));
    QImage jpeg(folder.filePath("one.jpg"), "jpeg");
    EXPECT_EQ(jpeg.size(), QSize(kGeneratorTestWidth, kGeneratorTestHeight));
}

TEST(KRPreviewImageGenerator, cancellingAbandonsTheItemInProgress)
{
    GeneratorTestFakes fakes;
    QTemporaryDir folder;
    auto timeline = KRTimeline::timelineWithTimelineItems({generatorTestItem("fake:first", folder.filePath("1.jpg"), 1),
                                                           generatorTestItem("fake:slow", folder.filePath("2.jpg"), 1),
                                                           generatorTestItem("fake:third", folder.filePath("3.jpg"), 1)});
    GeneratorTestDelegate delegate;
    KRPreviewImageGenerator generator;
    generator.setTimeline(timeline);
    generator.setDelegate(&delegate);
    generator.startRendering();
    // Once the first item is reported, 50 ms more lands the cancel inside the slow item's wait of
    // 300 ms, neither before rendering has begun nor after that item is done.
    while (delegate.items < 1)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    generator.cancelRendering();
    generator.waitUntilFinished();
    // Cancelling ends the log with "cancelled" in place of "finished". The file already reported
    // stays, and the items not yet reported leave nothing behind.
    EXPECT_EQ(delegate.heard, (QStringList{"item fake:first", "cancelled"}));
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"1.jpg"});
}

// Later items render alongside a slow first one, but their files and callbacks wait for its turn;
// two items of one file leave the later one's picture.
TEST(KRPreviewImageGenerator, laterItemsWaitForTheirTurnToBeReported)
{
    GeneratorTestFakes fakes;
    QTemporaryDir folder;
    // The last two items share one path but differ in type, so the content of 2.jpg tells which of
    // them was written last.
    auto timeline = KRTimeline::timelineWithTimelineItems({generatorTestItem("fake:slow", folder.filePath("1.jpg"), 1),
                                                           generatorTestItem("fake:two", folder.filePath("2.jpg"), 1),
                                                           generatorTestItem("fake:three", folder.filePath("2.jpg"), 3)});
    struct Delegate : GeneratorTestDelegate
    {
        QString folder;
        QStringList filesAtEachItem;
        void didFinishRenderingOfTimelineItem(const KRTimelineItem& item) override
        {
            // The folder is listed inside the callback, since the end state alone could not show
            // whether a later file had appeared too early.
            filesAtEachItem.append(QDir(folder).entryList(QDir::Files | QDir::Hidden).join(u' '));
            GeneratorTestDelegate::didFinishRenderingOfTimelineItem(item);
        }
    } delegate;
    delegate.folder = folder.path();
    KRPreviewImageGenerator generator;
    generator.setTimeline(timeline);
    generator.setDelegate(&delegate);
    generator.startRendering();
    generator.waitUntilFinished();
    EXPECT_EQ(delegate.heard, (QStringList{"item fake:slow", "item fake:two", "item fake:three", "finished"}));
    // Staged pictures wait beside the reported ones under names of their own.
    ASSERT_EQ(delegate.filesAtEachItem.size(), 3);
    EXPECT_TRUE(delegate.filesAtEachItem[0].startsWith(QLatin1String("1.jpg")));
    // Matches 2.jpg only as a whole name in the space-separated list, so a staged file whose
    // longer name merely contains it does not count.
    EXPECT_FALSE(delegate.filesAtEachItem[0].contains(QRegularExpression("(^| )2\\.jpg( |$)")));
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), (QStringList{"1.jpg", "2.jpg"}));
    // The third item wrote a TIFF to 2.jpg: the later item's picture is the one left.
    QFile last(folder.filePath("2.jpg"));
    ASSERT_TRUE(last.open(QIODevice::ReadOnly));
    // A TIFF starts with its byte-order mark, "II" for little-endian or "MM" for big-endian, while
    // a JPEG starts with the bytes FF D8.
    const QByteArray magic = last.read(2);
    EXPECT_TRUE(magic == "II" || magic == "MM");
}

// Runs each flip mode along both routes: into a file with output mode 3, where the provider adds
// the render flip, and into a playback buffer with mode 0, where it does not. Both must put the
// marker in the same corner.
TEST(KRFrameRenderer, filesAndPlaybackShowTheMarkerUprightAndFlipsMirrorIt)
{
    if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty())
        GTEST_SKIP() << "ffmpeg is not installed";
    GeneratorTestFakes fakes;
    QTemporaryDir folder;
    GeneratorTestProvider provider;
    KRFrameRenderer renderer;
    // Flip mode 0 none, 1 horizontal, 2 vertical, 3 both: the corner the marker ends in.
    const int expected[] = {0, 1, 2, 3};
    for (qint64 flip = 0; flip < 4; ++flip) {
        SCOPED_TRACE(flip);
        for (qint64 type : {1, 3}) {
            const QString path = folder.filePath(QStringLiteral("still-%1.%2").arg(flip).arg(type == 1 ? "jpg" : "tiff"));
            auto item = generatorTestItem("fake:marker", path, type, 3, flip);
            QByteArray pixels;
            QSize size;
            KPError error;
            // Rendering directly first stops the test with the renderer's own reason if the chain
            // fails, instead of just a missing file later.
            ASSERT_TRUE(renderer.renderItem(*item, 0, &provider, pixels, size, &error))
                << error.localizedFailureReason().toStdString();
            auto generator = std::make_unique<KRPreviewImageGenerator>();
            generator->setTimeline(KRTimeline::timelineWithTimelineItems({item}));
            generator->setFilterProvider(std::make_shared<GeneratorTestProvider>());
            generator->startRendering();
            generator->waitUntilFinished();
            const QImage file = type == 1 ? QImage(path, "jpeg") : generatorTestReadTiff(path);
            ASSERT_FALSE(file.isNull()) << path.toStdString();
            EXPECT_EQ(generatorTestCorner(file), expected[flip]) << path.toStdString();
        }
        // Playback (no render flip) shows the buffer as it is, top row first.
        auto item = generatorTestItem("fake:marker", QString(), 1, 0, flip);
        QByteArray pixels;
        QSize size;
        ASSERT_TRUE(renderer.renderItem(*item, 0, &provider, pixels, size));
        QImage buffer(size, QImage::Format_RGB888);
        const float* rgba = reinterpret_cast<const float*>(pixels.constData());
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x) {
                // Four floats per pixel, rows packed without padding; red alone is enough for a
                // grey picture. Grey gives int(0.25 * 255) = 63 and white 255.
                const int v = int(rgba[(y * size.width() + x) * 4] * 255.0f);
                buffer.setPixel(x, y, qRgb(v, v, v));
            }
        EXPECT_EQ(generatorTestCorner(buffer), expected[flip]);
    }
}

TEST(KRFrameRenderer, drawingModesScaleIntoTheOutputSize)
{
    GeneratorTestFakes fakes;
    KRFrameRenderer renderer;
    auto item = generatorTestItem("fake:marker", QString(), 1, 0, 0);
    auto settings = item->exportSettings();
    settings->setOutputSize(QSizeF(128, 128));
    QByteArray pixels;
    QSize size;
    // No filter provider is passed, so the result depends on the drawing mode alone.
    ASSERT_TRUE(renderer.renderItem(*item, 0, nullptr, pixels, size));
    EXPECT_EQ(size, QSize(128, 128));
    // 64 × 36 fitted with bars into 128 × 128: 128 × 72 centred, bars of 28 rows above and below.
    const float* rgba = reinterpret_cast<const float*>(pixels.constData());
    // Captures rgba by reference, so that it follows the pointer when it is set again after the
    // second render.
    auto alphaAt = [&](int x, int row) { return rgba[(row * 128 + x) * 4 + 3]; };
    // The picture fills rows 28 to 99. Rows 10 and 117 lie in the bars, which are transparent, and
    // row 64 lies in the picture.
    EXPECT_EQ(alphaAt(64, 10), 0.0f);
    EXPECT_EQ(alphaAt(64, 64), 1.0f);
    EXPECT_EQ(alphaAt(64, 117), 0.0f);
    settings->setDrawingMode(KREnum::enumWithSelectedElement<KREnumOutputDrawingMode>(KREnumOutputDrawingMode::fitNoBars()));
    ASSERT_TRUE(renderer.renderItem(*item, 0, nullptr, pixels, size));
    // The second render may have given the array new storage, so the old pointer must not be used
    // again.
    rgba = reinterpret_cast<const float*>(pixels.constData());
    // Without bars the picture also covers the two rows that were transparent before.
    EXPECT_EQ(alphaAt(64, 10), 1.0f);
    EXPECT_EQ(alphaAt(64, 117), 1.0f);
}

// A scaled-down preview is filtered as ffmpeg's bicubic scale is: frame 49 of a test pattern,
// through the file chain (render flip and crop) into 512 × 288, against ffmpeg's scale of it.
// From 4:4:4 the filters are the same, so only rounding differs. From 4:2:2 ffmpeg's default
// RGB writer shares one chroma sample between two output pixels (30 dB from its own
// full-chroma scale), so the full-chroma scale is the reference there.
TEST(KRFrameRenderer, aScaledFrameMatchesFfmpegsScaleOfIt)
{
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (ffmpeg.isEmpty())
        GTEST_SKIP() << "ffmpeg is not installed";
    const struct
    {
        const char* name;
        QStringList encoding;
        const char* scale;
        // Lowest accepted PSNR in dB. 60 dB means a mean squared error of about 0.065, roughly one
        // sample in fifteen off by a single step; 35 dB allows about 20.6.
        double minimum;
    } rows[] = {{"4444", {"-profile:v", "4444", "-pix_fmt", "yuv444p10le"}, "scale=512:-1", 60.0},
                {"422", {"-profile:v", "2"}, "scale=512:-1:flags=bicubic+full_chroma_int", 35.0}};
    QTemporaryDir folder;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QString clip = folder.filePath(QStringLiteral("pattern-%1.mov").arg(row.name));
        QProcess encode;
        // Sixty frames are encoded so that frame 49, counted from 0, exists.
        encode.start(ffmpeg, QStringList{"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=s=640x360:r=24", "-frames:v",
                                         "60", "-c:v", "prores_ks"} +
                                 row.encoding + QStringList{clip});
        ASSERT_TRUE(encode.waitForFinished(120000) && encode.exitCode() == 0) << encode.readAllStandardError().constData();
        QProcess oracle;
        // The comma inside eq() is escaped because a bare one would end the filter in ffmpeg's
        // filter syntax. The height of -1 keeps the aspect ratio: 512 * 360 / 640 = 288.
        oracle.start(ffmpeg,
                     {"-v", "error", "-i", clip, "-vf", QStringLiteral("select=eq(n\\,49),%1,format=rgb24").arg(row.scale),
                      "-frames:v", "1", "-f", "rawvideo", "-"});
        ASSERT_TRUE(oracle.waitForFinished(60000) && oracle.exitCode() == 0) << oracle.readAllStandardError().constData();
        const QByteArray expected = oracle.readAllStandardOutput();
        ASSERT_EQ(expected.size(), 512 * 288 * 3);

        auto item = generatorTestItem(clip, folder.filePath(QStringLiteral("poster.jpg")), 1);
        item->exportSettings()->setOutputSize(QSizeF(512, 288));
        // The chain works on the decoded frame, so the provider gets 640 × 360 although the output
        // is 512 × 288.
        GeneratorTestProvider provider(640, 360);
        KRFrameRenderer renderer;
        QByteArray pixels;
        QSize size;
        KPError error;
        ASSERT_TRUE(renderer.renderItem(*item, 49, &provider, pixels, size, &error))
            << error.localizedFailureReason().toStdString();
        ASSERT_EQ(size, QSize(512, 288));
        // The file chain's buffer holds the picture's bottom row first.
        const float* rgba = reinterpret_cast<const float*>(pixels.constData());
        double squares = 0.0;
        for (int y = 0; y < 288; ++y)
            for (int x = 0; x < 512; ++x)
                for (int c = 0; c < 3; ++c) {
                    // ffmpeg delivers the top row first, so y = 0 is compared with row 287 of the
                    // buffer.
                    const float value = rgba[((287 - y) * 512 + x) * 4 + c];
                    // Clamped and rounded to whole 8-bit steps, because the reference has only
                    // those and the filter can overshoot the range.
                    const double ours = std::round(std::clamp(value, 0.0f, 1.0f) * 255.0f);
                    // Without the cast a byte above 127 would count as negative where char is
                    // signed: 200 would become -56.
                    const double theirs = quint8(expected[(y * 512 + x) * 3 + c]);
                    squares += (ours - theirs) * (ours - theirs);
                }
        // The floor of 1e-12 avoids a division by zero when the two pictures are identical; the
        // result is then about 168 dB.
        const double psnr = 10.0 * std::log10(255.0 * 255.0 / std::max(squares / (512.0 * 288.0 * 3.0), 1e-12));
        EXPECT_GE(psnr, row.minimum);
        std::printf("%s: PSNR of the scaled frame against ffmpeg's scale %.1f dB\n", row.name, psnr);
    }
}

// iinfo's first line of a file ("path : W x H, 3 channel, uint8 jpeg").
QString generatorTestInfo(const QString& path)
{
    QProcess process;
    process.start(QStandardPaths::findExecutable(QStringLiteral("iinfo")), {"-v", path});
    process.waitForFinished(30000);
    // Drops everything up to the first colon and collapses runs of blanks, which leaves, for
    // example, "512 x 288, 3 channel, uint8 jpeg" whatever the folder.
    return QString::fromUtf8(process.readAllStandardOutput()).section(u'\n', 0, 0).section(u':', 1).simplified();
}

TEST(KRPreviewImageGenerator, filesHaveTheirSizesTypesAndValues)
{
    if (QStandardPaths::findExecutable(QStringLiteral("iinfo")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty())
        GTEST_SKIP() << "iinfo (OpenImageIO) or ffmpeg is not installed";
    QTemporaryDir folder;
    const struct
    {
        const char* name;
        int width, height;
        // Anamorphic stretch of the width: the 720 × 540 clip with a factor of 2 is meant for an
        // output of 1440 × 540. The other rows keep square pixels and scale by 0.8.
        double stretch;
        qint64 fileType;
        QSizeF outputSize;
        const char* info;
    } rows[] = {{"wide.jpg", 640, 360, 1.0, 1, {512, 288}, "512 x 288, 3 channel, uint8 jpeg"},
                {"tall.jpg", 360, 640, 1.0, 1, {288, 512}, "288 x 512, 3 channel, uint8 jpeg"},
                {"still.tiff", 720, 540, 2.0, 3, {1440, 540}, "1440 x 540, 3 channel, uint16 tiff"}};
    QList<KRTimelineItemRef> items;
    for (const auto& row : rows) {
        const QString clip = folder.filePath(QStringLiteral("%1.mov").arg(row.name));
        QProcess ffmpeg;
        ffmpeg.start(QStandardPaths::findExecutable("ffmpeg"),
                     {"-v", "error", "-y", "-f", "lavfi", "-i",
                      QStringLiteral("testsrc2=s=%1x%2:r=24:d=1").arg(row.width).arg(row.height), "-c:v", "prores_ks", clip});
        ASSERT_TRUE(ffmpeg.waitForFinished(60000));
        auto item = generatorTestItem(clip, folder.filePath(row.name), row.fileType);
        item->exportSettings()->setAnamorphicStretch(row.stretch);
        item->exportSettings()->setOutputSize(row.outputSize);
        items.append(item);
    }
    KRPreviewImageGenerator generator;
    // The three clips go through one generator as a single timeline, so landscape, portrait and
    // stretched items follow each other with different sizes and file types.
    generator.setTimeline(KRTimeline::timelineWithTimelineItems(items));
    generator.startRendering();
    generator.waitUntilFinished();
    for (const auto& row : rows)
        EXPECT_EQ(generatorTestInfo(folder.filePath(row.name)), QString::fromLatin1(row.info)) << row.name;
}

TEST(KRImageFileWriter, linearJpegReadsBackAfterTheSrgbDecode)
{
    QTemporaryDir folder;
    const QSize size(256, 8);
    QByteArray pixels(size.width() * size.height() * 16, '\0');
    float* rgba = reinterpret_cast<float*>(pixels.data());
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            for (int c = 0; c < 4; ++c)
                rgba[(y * size.width() + x) * 4 + c] = c == 3 ? 1.0f : float(x) / 255.0f;
    // The width of 256 makes the ramp hit each of the values 0/255 to 255/255 once; alpha stays at
    // 1.
    const QString path = folder.filePath("linear.jpg");
    // A null result means success. The last check of this test relies on the opposite: a folder
    // that does not exist must give a result that is not null.
    ASSERT_TRUE(KRImageFileWriter::writeImageFile(pixels, size, 2, path, false).isNull());
    const QImage image(path, "jpeg");
    ASSERT_EQ(image.size(), size);
    // The stored values are the sRGB encoding of the linear ones (IEC 61966-2-1) within the
    // precision of 8 bits and the JPEG, so a linear reader gets the ramp back.
    for (int x = 0; x < size.width(); x += 15) {
        const float linear = float(x) / 255.0f;
        // Of the sampled points only x = 0 falls in the straight part of the curve. For x = 60 the
        // linear value 0.235 becomes about 0.522, so the file should hold a value near 133 rather
        // than 60.
        const float encoded = linear <= 0.0031308f ? 12.92f * linear : 1.055f * std::pow(linear, 1.0f / 2.4f) - 0.055f;
        EXPECT_NEAR(float(qGreen(image.pixel(x, 4))) / 255.0f, encoded, 1.5f / 255.0f) << x;
    }
    EXPECT_TRUE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden) == QStringList{"linear.jpg"});
    EXPECT_FALSE(KRImageFileWriter::writeImageFile(pixels, size, 1, folder.filePath("no/such/folder/a.jpg"), false).isNull());
}

} // namespace
