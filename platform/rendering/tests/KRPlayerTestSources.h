/*
 * Gives the player tests a synthetic frame source, whose pixels name the item and frame they came
 * from, and a recorder of what a player shows. An item made with a player-test: path is matched by
 * the format that PlayerTestFormat puts in the shared registry, which opens a PlayerTestSource for
 * it. The sources read their delay and their undecodable frames from one shared settings object,
 * so a test can change both while a player runs. A test creates the format first, because that
 * also resets the settings, then the player, then the recorder.
 */
#pragma once

#include "platform/image/KPImage.h"
#include "platform/rendering/KRFrameSource.h"
#include "platform/rendering/KRFrameSourceRegistry.h"
#include "platform/rendering/KRPlayable.h"
#include "platform/rendering/KRPlayer.h"
#include "platform/rendering/KRTimeline.h"

#include <QSet>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Frames that say who they are: red is the item's tag / 255, green the frame / 255 (for the
// first 256 frames), blue 0.5. Registered while a test needs it; a source may be slowed down
// and given frames it cannot decode.
struct PlayerTestFrames
{
    // Atomic because the source reads it without taking the mutex, so a test may change it between
    // frames.
    std::atomic<int> delayMilliseconds{0};
    std::atomic<int> opens{0};
    std::mutex mutex;
    // Read and written only under the mutex above, unlike the two atomics.
    QSet<QPair<int, int>> broken; // (tag, frame)

    static PlayerTestFrames& shared()
    {
        static PlayerTestFrames frames;
        return frames;
    }
};

class PlayerTestSource final : public KRFrameSource
{
public:
    // The tag is what follows the 12 characters of "player-test:", so "player-test:150" gives 150.
    // Missing values fall back to 0 frames, 24 fps and 8 × 8 pixels.
    explicit PlayerTestSource(const KRPlayable& playable)
        : mTag(playable.movieFilePath.mid(12).toInt()), mCount(std::uint32_t(playable.frameCount.value_or(0))),
          mRate(playable.fps.value_or(24.0)), mSize(playable.pixelWidth.value_or(8), playable.pixelHeight.value_or(8))
    {
    }
    std::uint32_t frameCount() const override { return mCount; }
    QSizeF pixelSize() const override { return mSize; }
    KRFrameRate frameRate() const override
    {
        KRFrameRate rate;
        rate.framesPerSecond = mRate;
        return rate;
    }
    std::shared_ptr<KPImage> imageForFrameAtIndex(std::uint32_t index, KPError* error) override
    {
        PlayerTestFrames& frames = PlayerTestFrames::shared();
        // The delay is served before the lock is taken, so a slow frame does not keep the mutex
        // from a test or another source.
        if (const int delay = frames.delayMilliseconds.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        {
            std::lock_guard lock(frames.mutex);
            // The key pairs the tag with the frame index inside the item, not the absolute frame
            // of the timeline.
            if (frames.broken.contains({mTag, int(index)})) {
                kpSetError(error, KPError(QStringLiteral("PlayerTest"), 1, {}));
                return nullptr;
            }
        }
        const int width = int(mSize.width()), height = int(mSize.height());
        // Four floats of 4 bytes make 16 bytes a pixel, so an 8 × 8 frame takes 1024 bytes.
        QByteArray pixels(qsizetype(width) * height * 16, '\0');
        auto* p = reinterpret_cast<float*>(pixels.data());
        for (int i = 0; i < width * height; ++i) {
            p[4 * i] = float(mTag) / 255.0f;
            // Green repeats every 256 frames: frame 300 has the same green as frame 44.
            p[4 * i + 1] = float(index % 256) / 255.0f;
            p[4 * i + 2] = 0.5f;
            p[4 * i + 3] = 1.0f;
        }
        return KPImage::imageWithBitmap(pixels, width, height, qsizetype(width) * 16, KPPixelFormat::RGBAf);
    }

private:
    int mTag;
    std::uint32_t mCount;
    double mRate;
    QSizeF mSize;
};

// Registers the test frames while it lives.
class PlayerTestFormat
{
public:
    PlayerTestFormat()
    {
        KRFrameSourceRegistry::Format format;
        format.name = QStringLiteral("PlayerTestFrames");
        format.takesPlayable = [](const KRPlayable& playable) {
            return playable.movieFilePath.startsWith(QLatin1String("player-test:"));
        };
        format.open = [](const KRPlayable& playable, const std::shared_ptr<KRImportSettings>&, KPError*) {
            // Counts each opening of a source, which lets a test tell a reopened source from a
            // reused one.
            ++PlayerTestFrames::shared().opens;
            return std::unique_ptr<KRFrameSource>(new PlayerTestSource(playable));
        };
        KRFrameSourceRegistry::shared().registerFormat(format);
        // The shared settings outlive a test, so they are reset here. A test must therefore set
        // its delay or broken frames after constructing this object, or they are lost.
        PlayerTestFrames::shared().delayMilliseconds = 0;
        PlayerTestFrames::shared().opens = 0;
        std::lock_guard lock(PlayerTestFrames::shared().mutex);
        PlayerTestFrames::shared().broken.clear();
    }
    ~PlayerTestFormat()
    {
        KRFrameSourceRegistry::shared().unregisterFormat(QStringLiteral("PlayerTestFrames"));
        PlayerTestFrames::shared().delayMilliseconds = 0;
    }
};

// A negative in or out leaves that point unset. Both are counted from the item's own first frame
// and out is inclusive, so in 5 and out 20 cover 16 frames.
KRTimelineItemRef playerTestItem(int tag, qint64 frames, double fps, qint64 in = -1, qint64 out = -1, int width = 8,
                                 int height = 8)
{
    auto playable = std::make_shared<KRPlayable>();
    playable->name = QStringLiteral("item %1").arg(tag);
    playable->playingCateogory = 1;
    playable->movieFilePath = QStringLiteral("player-test:%1").arg(tag);
    playable->frameCount = frames;
    playable->fps = fps;
    playable->pixelWidth = width;
    playable->pixelHeight = height;
    if (in >= 0)
        playable->inPoint = in;
    if (out >= 0)
        playable->outPointInclusive = out;
    return KRTimelineItem::initWithPlayable(playable);
}

// What a player showed, in order, with a wait for the frames still to come.
class PlayerTestRecorder
{
public:
    explicit PlayerTestRecorder(KRPlayer& player)
    {
        player.setFrameObserver([this](const KRPlayerFrame& frame) {
            std::lock_guard lock(mMutex);
            mFrames.push_back(frame);
            mCondition.notify_all();
        });
    }
    std::vector<KRPlayerFrame> frames() const
    {
        // The copy is made under the lock, so a caller can walk the result while more frames
        // arrive.
        std::lock_guard lock(mMutex);
        return mFrames;
    }
    std::vector<std::uint32_t> indexes() const
    {
        std::lock_guard lock(mMutex);
        std::vector<std::uint32_t> result;
        for (const KRPlayerFrame& frame : mFrames)
            result.push_back(frame.frame);
        return result;
    }
    void clear()
    {
        std::lock_guard lock(mMutex);
        mFrames.clear();
    }
    // Waits for a frame showing the absolute frame given; false after a wide bound.
    bool waitForFrame(std::uint32_t frame)
    {
        std::unique_lock lock(mMutex);
        // Only the latest frame counts, and a match that is already there returns at once. A test
        // that expects the same frame to be shown again must call clear() first, or the old one
        // satisfies the wait.
        return mCondition.wait_for(lock, std::chrono::seconds(20),
                                   [&] { return !mFrames.empty() && mFrames.back().frame == frame; });
    }

private:
    mutable std::mutex mMutex;
    std::condition_variable mCondition;
    std::vector<KRPlayerFrame> mFrames;
};

// The red, green and blue of a shown frame's centre, in 8-bit codes.
inline QRgb playerTestCentre(const KRPlayerFrame& frame)
{
    return frame.image.pixel(frame.image.width() / 2, frame.image.height() / 2);
}

} // namespace
