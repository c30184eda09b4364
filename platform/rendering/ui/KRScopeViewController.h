#pragma once

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QVector>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

// The player's scope: a luma waveform of the shown picture. For each of 256 bands of columns,
// the count of pixels at each of 256 Rec. 709 luma levels, drawn as brightness (dark: none).
// Frames are handed in on the main thread and computed on a worker, one at a time: a frame that
// comes while one is computed replaces any waiting one, so at most one waits.
class KRScopeViewController : public QObject
{
public:
    static constexpr int kBands = 256;
    static constexpr int kLevels = 256;

    KRScopeViewController();
    ~KRScopeViewController() override;

    // The counts, band-major (band × 256 + level), of an image's pixels: the band of column x is
    // x × 256 / width, the level round(255 × (0.2126 R + 0.7152 G + 0.0722 B)) of its 8-bit
    // channels. Empty for an empty image.
    static QVector<quint32> waveform(const QImage& image);

    QWidget* scopeView();
    void submitImage(const QImage& image);
    // The counts of the last frame computed; empty before the first.
    QVector<quint32> counts() const;
    int computedFrames() const { return mComputed; }

    // Called on the main thread after each computed frame.
    void setWaveformObserver(std::function<void()> observer) { mObserver = std::move(observer); }

private:
    void startNext();

    mutable std::mutex mMutex;
    std::optional<QImage> mWaiting;
    bool mRunning = false;
    QVector<quint32> mCounts;
    std::atomic<int> mComputed{0};
    QPointer<QWidget> mView;
    std::function<void()> mObserver;
    std::shared_ptr<std::atomic<bool>> mAlive = std::make_shared<std::atomic<bool>>(true);
};
