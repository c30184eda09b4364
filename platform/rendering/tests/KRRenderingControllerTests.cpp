/*
 * Drives KRRenderingController on synthetic frames and checks what its delegate hears and which
 * files stay in the export folder. A fake format in the shared registry claims the path of a
 * one-item timeline and supplies the frames; it has to be registered before rendering starts and
 * stay so until it ends. The run helper connects timeline, delegate and an optional finishing
 * step, which the tests use to look in or interfere before the movie gets its final name. One
 * further test covers the frame rate fractions of the movie writer.
 */
#include "platform/image/KPImage.h"
#include "platform/rendering/KRFrameSource.h"
#include "platform/rendering/KRFrameSourceRegistry.h"
#include "platform/rendering/KRMovieWriter.h"
#include "platform/rendering/KRPlayable.h"
#include "platform/rendering/KRQuicktimeExportSettings.h"
#include "platform/rendering/KRRenderingController.h"
#include "platform/rendering/KRRenderingProcessDelegate.h"
#include "platform/rendering/KRTimeline.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

namespace {

// Shared by the source, the playable and the expected counts. Twelve frames of 20 ms add up to 240
// ms in the source, which leaves room to cancel after three.
constexpr int kControllerTestFrames = 12;

// Flat grey 64 × 36 frames for playables whose movie path starts with "controller:"; each
// frame takes 20 ms, so that a cancel lands mid-render.
class ControllerTestSource : public KRFrameSource
{
public:
    std::uint32_t frameCount() const override { return kControllerTestFrames; }
    QSizeF pixelSize() const override { return QSizeF(64, 36); }
    KRFrameRate frameRate() const override { return {}; }
    std::shared_ptr<KPImage> imageForFrameAtIndex(std::uint32_t, KPError*) override
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const std::vector<float> pixels(64 * 36 * 4, 0.5f);
        // Each pixel is four 4-byte floats, so a row takes 64 × 16 = 1024 bytes and the picture 36
        // × 1024 = 36864. This QByteArray constructor copies the data, so the vector may go when
        // the method returns.
        return KPImage::imageWithBitmap(QByteArray(reinterpret_cast<const char*>(pixels.data()), qsizetype(pixels.size() * 4)),
                                        64, 36, 64 * 16, KPPixelFormat::RGBAf);
    }
};

// Keeps the fake format in the shared registry just as long as the object lives. Declared first in
// a test, it is destroyed after the run.
struct ControllerTestFakes
{
    ControllerTestFakes()
    {
        KRFrameSourceRegistry::shared().registerFormat(
            {QStringLiteral("controllerTestFake"),
             [](const KRPlayable& p) { return p.movieFilePath.startsWith(QLatin1String("controller:")); },
             [](const KRPlayable&, const std::shared_ptr<KRImportSettings>&, KPError*) -> std::unique_ptr<KRFrameSource> {
                 return std::make_unique<ControllerTestSource>();
             }});
    }
    ~ControllerTestFakes() { KRFrameSourceRegistry::shared().unregisterFormat(QStringLiteral("controllerTestFake")); }
};

std::shared_ptr<KRTimeline> controllerTestTimeline(const QString& exportPath)
{
    auto playable = std::make_shared<KRPlayable>();
    playable->playingCateogory = 1;
    playable->movieFilePath = QStringLiteral("controller:grey");
    playable->frameCount = kControllerTestFrames;
    auto settings = std::make_shared<KRQuicktimeExportSettings>();
    settings->setOutputMode(1);
    // Without a size enumeration the explicit size on the next line stands, equal to the source's
    // 64 × 36.
    settings->setOutputSizeEnum(nullptr);
    settings->setOutputSize(QSizeF(64, 36));
    settings->setExportFilePath(exportPath);
    auto item = KRTimelineItem::initWithPlayable(playable);
    item->setExportSettings(settings);
    return KRTimeline::timelineWithTimelineItems({item});
}

// Counts what the controller reports. The counters are atomic because the cancel test polls frames
// from its own thread while the render is still running.
class ControllerTestDelegate : public KRRenderingProcessDelegate
{
public:
    std::atomic<int> frames{0};
    std::atomic<int> items{0};
    std::atomic<int> finished{0};
    std::atomic<int> cancelled{0};
    void didRenderFrames(const QVariantList& list) override { frames += int(list.size()); }
    void didFinishRenderingOfTimelineItem(const KRTimelineItem&) override { ++items; }
    void didFinishRenderingOfTimeline(const KRTimeline&) override { ++finished; }
    void didCancelledRenderingOfTimeline(const KRTimeline&) override { ++cancelled; }
};

// A controller with its delegate, set up for a timeline and an optional finishing step.
struct ControllerTestRun
{
    // Declared before the controller, which is given its address, so that it is destroyed after
    // the controller.
    ControllerTestDelegate delegate;
    KRRenderingController controller;
    ControllerTestRun(std::shared_ptr<KRTimeline> timeline, KRRenderingController::FinishingStep step = nullptr)
    {
        controller.setDelegate(&delegate);
        controller.setTimeline(std::move(timeline));
        controller.setFinishingStep(std::move(step));
    }
    void renderToTheEnd()
    {
        controller.startRendering();
        controller.waitUntilFinished();
    }
};

// Hidden files are listed too, because the temporary name starts with a dot and would otherwise
// escape the check for leftovers.
QStringList controllerTestLeftovers(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

} // namespace

TEST(KRMovieWriter, ratesBecomeTheirFractions)
{
    // Both the rounded 23.976 and the longer 23.976023976 must give 24000/1001; whole rates get a
    // denominator of 1, and 12.5 becomes 25/2.
    const struct
    {
        double fps;
        int num, den;
    } cases[] = {{23.976, 24000, 1001}, {23.976023976, 24000, 1001},
                 {29.97, 30000, 1001},  {59.94, 60000, 1001},
                 {24, 24, 1},           {25, 25, 1},
                 {48, 48, 1},           {12.5, 25, 2}};
    for (const auto& c : cases) {
        int num = 0, den = 0;
        KRMovieWriter::rationalForFrameRate(KRFrameRate{c.fps, false}, &num, &den);
        EXPECT_EQ(num, c.num) << c.fps;
        EXPECT_EQ(den, c.den) << c.fps;
    }
}

TEST(KRRenderingController, rendersTheSelectionUnderATemporaryNameThenTheExportPath)
{
    ControllerTestFakes fakes;
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("grey.mov"));
    QStringList seenDuringTheStep;
    ControllerTestRun run(controllerTestTimeline(path), [&](const QString& temporaryPath, const KRQuicktimeExportSettings&) {
        // If the step never ran, this list would stay empty and the size check after the render
        // would fail. One entry means that the temporary file is alone in the folder.
        seenDuringTheStep = controllerTestLeftovers(folder.path());
        EXPECT_TRUE(QFileInfo(temporaryPath).fileName().startsWith(QLatin1String(".grey.mov.")));
        EXPECT_GT(QFileInfo(temporaryPath).size(), 0);
        return KPError();
    });
    run.renderToTheEnd();
    const ControllerTestDelegate& delegate = run.delegate;
    EXPECT_EQ(delegate.frames, kControllerTestFrames);
    EXPECT_EQ(delegate.items, 1);
    EXPECT_EQ(delegate.finished, 1);
    EXPECT_EQ(delegate.cancelled, 0);
    EXPECT_FALSE(run.controller.error());
    EXPECT_EQ(seenDuringTheStep.size(), 1);
    EXPECT_EQ(controllerTestLeftovers(folder.path()), QStringList{QStringLiteral("grey.mov")});
}

// A file that takes the export path while the movie is being made is never replaced.
TEST(KRRenderingController, aFileThatAppearedMeanwhileIsKeptAndTheRenderFails)
{
    ControllerTestFakes fakes;
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("taken.mov"));
    ControllerTestRun run(controllerTestTimeline(path), [&](const QString&, const KRQuicktimeExportSettings&) {
        // The destructor closes this file before the step returns, so its content is already on
        // the export path when the controller wants to put the movie there.
        QFile other(path);
        EXPECT_TRUE(other.open(QIODevice::WriteOnly));
        other.write("someone else's");
        return KPError();
    });
    run.renderToTheEnd();
    EXPECT_EQ(run.delegate.finished, 0);
    // A failed render also ends in the cancelled callback; the controller's error tells it apart
    // from a requested cancel, which leaves no error.
    EXPECT_EQ(run.delegate.cancelled, 1);
    EXPECT_EQ(run.controller.error().code(), KRRenderingErrorFileExists);
    QFile other(path);
    ASSERT_TRUE(other.open(QIODevice::ReadOnly));
    EXPECT_EQ(other.readAll(), QByteArray("someone else's"));
    EXPECT_EQ(controllerTestLeftovers(folder.path()), QStringList{QStringLiteral("taken.mov")});
}

// Three runs share one export path: a failing finishing step, a cancel and an empty selection. The
// folder is checked once at the end for all of them.
TEST(KRRenderingController, aFailedStepOrACancelLeavesNothing)
{
    ControllerTestFakes fakes;
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("nothing.mov"));
    {
        ControllerTestRun run(controllerTestTimeline(path), [](const QString&, const KRQuicktimeExportSettings&) {
            return krRenderingError(KRRenderingErrorFileSystem, QStringLiteral("no track"));
        });
        run.renderToTheEnd();
        EXPECT_EQ(run.delegate.cancelled, 1);
        EXPECT_EQ(run.controller.error().localizedFailureReason(), QLatin1String("no track"));
    }
    {
        ControllerTestRun run(controllerTestTimeline(path));
        run.controller.startRendering();
        // Waiting for three of the twelve frames makes sure that the cancel meets a render that is
        // under way.
        while (run.delegate.frames < 3)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        run.controller.cancelRendering();
        run.controller.waitUntilFinished();
        EXPECT_LT(run.delegate.frames, kControllerTestFrames);
        EXPECT_EQ(run.delegate.items, 0);
        EXPECT_EQ(run.delegate.finished, 0);
        EXPECT_EQ(run.delegate.cancelled, 1);
        EXPECT_FALSE(run.controller.error());
    }
    {
        // A selection without frames.
        auto timeline = controllerTestTimeline(path);
        timeline->setSelectedItemsIndexes({});
        ControllerTestRun run(timeline);
        run.renderToTheEnd();
        EXPECT_EQ(run.delegate.cancelled, 1);
        EXPECT_TRUE(run.controller.error());
    }
    EXPECT_TRUE(controllerTestLeftovers(folder.path()).isEmpty());
}
