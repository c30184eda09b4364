/*
 * Turns submitted pictures into waveform counts on the global thread pool and paints the latest
 * counts in a small widget. submitImage stores a picture and starts a run unless one is going.
 * startNext takes the stored picture, has a pool thread count it and posts the result back to the
 * controller's own thread, where it is published, the view repainted, the observer called and
 * startNext run again until nothing waits. One mutex guards the waiting picture, the running flag
 * and the counts, and the view fetches its counts anew at each paint.
 */
#include "platform/rendering/ui/KRScopeViewController.h"

#include <QPainter>
#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {
// Draws the last waveform, levels up, each count as brightness on a root scale.
class KRScopeView : public QWidget
{
public:
    explicit KRScopeView(KRScopeViewController* controller, QWidget* parent = nullptr)
        : QWidget(parent), mController(controller)
    {
        setObjectName(QStringLiteral("scopeView"));
        setAccessibleName(QStringLiteral("Scope"));
        setMinimumSize(128, 96);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::black);
        const QVector<quint32> counts = mController ? mController->counts() : QVector<quint32>();
        if (counts.isEmpty())
            return;
        const quint32 peak = *std::max_element(counts.cbegin(), counts.cend());
        QImage picture(KRScopeViewController::kBands, KRScopeViewController::kLevels, QImage::Format_Grayscale8);
        for (int level = 0; level < KRScopeViewController::kLevels; ++level) {
            uchar* row = picture.scanLine(KRScopeViewController::kLevels - 1 - level);
            for (int band = 0; band < KRScopeViewController::kBands; ++band) {
                const quint32 count = counts[band * KRScopeViewController::kLevels + level];
                // The root lifts sparse levels: with a peak of 400, a count of 100 gives 255 ×
                // √0.25 = 127.5, stored as 128 where a linear scale would give 64. A peak of 0
                // would divide by zero, hence the test.
                row[band] = peak ? uchar(std::lround(255.0 * std::sqrt(double(count) / double(peak)))) : 0;
            }
        }
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(rect(), picture);
    }

private:
    KRScopeViewController* mController;
};
} // namespace

KRScopeViewController::KRScopeViewController() = default;

KRScopeViewController::~KRScopeViewController()
{
    *mAlive = false;
    // The view keeps a plain pointer to this controller, so it must not outlive it. The guarded
    // pointer is already null if a parent widget deleted the view first.
    delete mView.data();
}

QVector<quint32> KRScopeViewController::waveform(const QImage& image)
{
    if (image.isNull() || image.width() <= 0 || image.height() <= 0)
        return {};
    const QImage rgb = image.format() == QImage::Format_RGB888 ? image : image.convertToFormat(QImage::Format_RGB888);
    QVector<quint32> counts(kBands * kLevels, 0);
    const int width = rgb.width();
    std::vector<int> bandOfColumn(static_cast<size_t>(width));
    for (int x = 0; x < width; ++x)
        bandOfColumn[size_t(x)] = int(qint64(x) * kBands / width);
    for (int y = 0; y < rgb.height(); ++y) {
        const uchar* p = rgb.constScanLine(y);
        for (int x = 0; x < width; ++x, p += 3) {
            const double luma = 0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2];
            const int level = std::clamp(int(std::lround(luma)), 0, kLevels - 1);
            ++counts[bandOfColumn[size_t(x)] * kLevels + level];
        }
    }
    return counts;
}

QWidget* KRScopeViewController::scopeView()
{
    if (!mView)
        mView = new KRScopeView(this);
    return mView;
}

QVector<quint32> KRScopeViewController::counts() const
{
    std::lock_guard lock(mMutex);
    return mCounts;
}

void KRScopeViewController::submitImage(const QImage& image)
{
    {
        std::lock_guard lock(mMutex);
        mWaiting = image;
        // The run in progress ends in startNext, which will pick this picture up.
        if (mRunning)
            return;
        mRunning = true;
    }
    startNext();
}

void KRScopeViewController::startNext()
{
    QImage image;
    {
        std::lock_guard lock(mMutex);
        if (!mWaiting) {
            // Cleared under the same lock that found nothing waiting, so a picture submitted at
            // this moment either is seen here or starts a run of its own.
            mRunning = false;
            return;
        }
        image = std::move(*mWaiting);
        mWaiting.reset();
    }
    QThreadPool::globalInstance()->start([this, alive = mAlive, image] {
        QVector<quint32> counts = waveform(image);
        if (!*alive)
            return;
        QMetaObject::invokeMethod(
            this,
            [this, alive, counts = std::move(counts)]() mutable {
                if (!*alive)
                    return;
                {
                    std::lock_guard lock(mMutex);
                    mCounts = std::move(counts);
                }
                ++mComputed;
                if (mView)
                    mView->update();
                if (mObserver)
                    mObserver();
                startNext();
            },
            Qt::QueuedConnection);
    });
}
