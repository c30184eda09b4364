/*
 * Keeps tone samples as raw bytes under a mutex and converts them on demand into the forms a
 * filter, an image or a 3D lattice takes. Each conversion starts from toneMapData(), whose
 * implicitly shared copy stays valid and unchanged while another thread sets new data. The 16-bit
 * conversions refuse data of the wrong shape with an empty array, and the lattice is built from
 * the float interpolation.
 */
#include "grading/model/KGCurve.h"

#include "logging/KULogger.h"
#include "platform/image/KPImage.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr int kCurveSamples = 4096;

} // namespace

KGCurve::KGCurve(const QByteArray& toneMapData, qint32 channelCount) : mChannelCount(channelCount), mData(toneMapData) {}

KGCurve::~KGCurve() = default;

qint32 KGCurve::toneMapChannelCount() const
{
    std::lock_guard lock(mMutex);
    return mChannelCount;
}

void KGCurve::setToneMapChannelCount(qint32 count)
{
    // The lock is taken inside the callback, around the assignment alone. The mutex is not
    // recursive, so holding it across changeValueForKey would deadlock an observer that reads the
    // property back.
    changeValueForKey(QStringLiteral("toneMapChannelCount"), [&] {
        std::lock_guard lock(mMutex);
        mChannelCount = count;
    });
}

QByteArray KGCurve::toneMapData() const
{
    std::lock_guard lock(mMutex);
    return mData;
}

void KGCurve::setToneMapData(const QByteArray& data)
{
    changeValueForKey(QStringLiteral("toneMapData"), [&] {
        std::lock_guard lock(mMutex);
        mData = data;
    });
}

QVariantList KGCurve::toneMapEditElements() const
{
    std::lock_guard lock(mMutex);
    return mEditElements;
}

void KGCurve::setToneMapEditElements(const QVariantList& elements)
{
    changeValueForKey(QStringLiteral("toneMapEditElements"), [&] {
        std::lock_guard lock(mMutex);
        mEditElements = elements;
    });
}

QVariant KGCurve::valueForKey(const QString& key) const
{
    if (key == QLatin1String("toneMapChannelCount"))
        return toneMapChannelCount();
    if (key == QLatin1String("toneMapData"))
        return toneMapData();
    if (key == QLatin1String("toneMapEditElements"))
        return toneMapEditElements();
    return KGLookupTable::valueForKey(key);
}

bool KGCurve::isEdited() const
{
    // Null and empty differ here: bytes that are empty but not null count as an edit.
    return !toneMapData().isNull();
}

bool KGCurve::isEqual(const KGLookupTable* other) const
{
    const auto* curve = dynamic_cast<const KGCurve*>(other);
    if (!curve)
        return false;
    if (curve == this)
        return true;
    // QByteArray's == treats a null array and an empty one as equal, so the null state is compared
    // separately, in step with isEdited(). The edit elements take no part.
    const QByteArray mine = toneMapData(), theirs = curve->toneMapData();
    return toneMapChannelCount() == curve->toneMapChannelCount() && mine.isNull() == theirs.isNull() && mine == theirs;
}

QByteArray KGCurve::toneMapDataForFilter() const
{
    const QByteArray data = toneMapData();
    // 4,096 codes of two bytes need 8,192 bytes. Longer data passes, and what follows the first
    // 4,096 codes is ignored.
    if (toneMapChannelCount() != 1 || data.size() < kCurveSamples * 2)
        return QByteArray();
    const auto* codes = reinterpret_cast<const quint16*>(data.constData());
    QByteArray out(1024 * 16, Qt::Uninitialized);
    auto* e = reinterpret_cast<float*>(out.data());
    for (int i = 0; i < 1024; ++i) {
        // Entry 1 reads sample 4 and entry 1023 reads sample 4092. Dividing by 4095 maps the top
        // code to exactly 1.0; a larger code would give more than 1.
        const float v = float(codes[4 * i]) / 4095.0f;
        e[4 * i] = e[4 * i + 1] = e[4 * i + 2] = v;
        e[4 * i + 3] = 1.0f;
    }
    return out;
}

QByteArray KGCurve::toneMapDataForImage() const
{
    const QByteArray data = toneMapData();
    if (toneMapChannelCount() != 1 || data.size() < kCurveSamples * 2)
        return QByteArray();
    const auto* codes = reinterpret_cast<const quint16*>(data.constData());
    QByteArray out(kCurveSamples * 16, Qt::Uninitialized);
    auto* e = reinterpret_cast<float*>(out.data());
    for (int i = 0; i < kCurveSamples; ++i) {
        const float v = float(codes[i]) / 4095.0f;
        e[4 * i] = e[4 * i + 1] = e[4 * i + 2] = v;
        e[4 * i + 3] = 1.0f;
    }
    return out;
}

std::shared_ptr<KPImage> KGCurve::toneMapLutImage() const
{
    const QByteArray data = toneMapDataForImage();
    std::shared_ptr<KPImage> image;
    // A row is 64 pixels of four 4-byte floats, hence 1,024 bytes. Empty data skips the call and
    // ends in the same log line and null result as a failed one.
    if (!data.isEmpty())
        image = KPImage::imageWithBitmap(data, 64, 64, 1024, KPPixelFormat::RGBAf, nullptr);
    if (!image)
        KU_LOG_ERROR(KGGradingModuleName, QStringLiteral("couldn't create tone map lut image"));
    return image;
}

float KGCurve::interpolatedValueAtPosition(float position) const
{
    if (toneMapChannelCount() != 1) {
        KU_LOG_ERROR(KGGradingModuleName,
                     QStringLiteral("interpolatedValueAtPosition only implemented for toneMapChannelCount 1"));
        return 0.3f;
    }
    const QByteArray data = toneMapData();
    const qsizetype n = data.size() / 4;
    if (n < 2)
        return 0.0f;
    const auto* samples = reinterpret_cast<const float*>(data.constData());
    // NaN has to be caught first: std::clamp would pass it through, and converting it to an
    // integer index is undefined.
    const float x = std::isnan(position) ? 0.0f : std::clamp(position, 0.0f, 1.0f);
    const float scaled = x * float(n - 1);
    qsizetype i = std::min<qsizetype>(qsizetype(std::floor(scaled)), n - 1);
    // At the top end the index steps back so that samples[i + 1] exists. With 4,096 samples,
    // position 1 scales to 4095, i becomes 4094 and f is 1, which yields the last sample exactly;
    // position 0.5 scales to 2047.5 and averages samples 2047 and 2048.
    if (i == n - 1)
        i = n - 2;
    const double f = double(scaled) - double(i);
    return float(double(samples[i]) * (1.0 - f) + double(samples[i + 1]) * f);
}

QByteArray KGCurve::dataFor3DLUTofSize(qint64 size) const
{
    // Below 2 the divisor size - 1 would be zero or negative; at the upper limit of 128 the result
    // takes 32 MiB.
    if (size < 2 || size > 128)
        return QByteArray();
    // The curve is evaluated once per grid step, not per entry: for size 33, 33 values serve all
    // 35,937 entries.
    std::vector<float> values(static_cast<size_t>(size));
    for (qint64 i = 0; i < size; ++i)
        values[size_t(i)] = interpolatedValueAtPosition(float(i) / float(size - 1));
    QByteArray out(qsizetype(size * size * size * 16), Qt::Uninitialized);
    auto* e = reinterpret_cast<float*>(out.data());
    for (qint64 a = 0; a < size; ++a)
        for (qint64 b = 0; b < size; ++b)
            for (qint64 c = 0; c < size; ++c) {
                // The index behind p[2] runs fastest. With size 2, a = 1, b = 0, c = 1 lands on
                // entry 5, which holds values[1], values[0], values[1].
                float* p = e + 4 * ((a * size + b) * size + c);
                p[0] = values[size_t(a)];
                p[1] = values[size_t(b)];
                p[2] = values[size_t(c)];
                p[3] = 1.0f;
            }
    return out;
}

QString KGCurve::description() const
{
    // The text spells out every byte in hex, so it grows to about three characters per byte of
    // tone map data.
    return KPObject::description() +
           QStringLiteral("%1 (%2)").arg(QString::fromLatin1(toneMapData().toHex(' '))).arg(toneMapChannelCount());
}
