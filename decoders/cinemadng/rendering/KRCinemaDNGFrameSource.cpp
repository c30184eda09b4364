#include "decoders/cinemadng/rendering/KRCinemaDNGFrameSource.h"

#include "decoders/cinemadng/DNGprocessor/cd_DNGTags.h"
#include "decoders/cinemadng/DNGprocessor/cd_Debayer.h"
#include "decoders/cinemadng/DNGprocessor/matrixOps.h"
#include "decoders/cinemadng/sequence/KVCinemaDNGContext.h"
#include "decoders/cinemadng/sequence/KVCinemaDNGFileSequence.h"
#include "platform/image/KPImage.h"
#include "platform/rendering/KRFrameRate.h"
#include "platform/rendering/KRFrameSourceRegistry.h"
#include "platform/rendering/KRPlayable.h"

#include <QFileInfo>

#include <cmath>

namespace {

std::array<float, 9> toArray(const std::valarray<float>& m)
{
    std::array<float, 9> a{};
    for (size_t i = 0; i < 9 && i < m.size(); ++i) {
        a[i] = m[i];
    }
    return a;
}

std::valarray<float> times(const std::valarray<float>& m, const std::valarray<float>& v)
{
    std::valarray<float> r(0.0f, 3);
    for (size_t i = 0; i < 3; ++i) {
        r[i] = m[3 * i] * v[0] + m[3 * i + 1] * v[1] + m[3 * i + 2] * v[2];
    }
    return r;
}

// Camera RGB to XYZ, the camera's white adapted to D65 (Bradford), XYZ to Rec. 709; scaled so that
// the camera neutral at full scale gives 1, 1, 1.
std::array<float, 9> cameraToRec709Matrix(const cd_DNGTags& tags)
{
    using namespace matrixOps;
    const floatArray d65 = xyToXYZ(floatArray{0.3127f, 0.3290f});
    const floatArray adapt = matrixChromaticAdaptation(tags.CameraXYZWhitePoint, d65);
    const floatArray toRec709 = invertMatrix(matrixsRGBtoXYZ());
    floatArray m = multiplyMatrix(toRec709, multiplyMatrix(adapt, tags.CameraToXYZMtx, 3), 3);
    floatArray neutral = tags.asShotNeutral.size() == 3 ? floatArray(tags.asShotNeutral.data(), 3)
                                                        : times(invertMatrix(tags.CameraToXYZMtx), tags.CameraXYZWhitePoint);
    neutral /= neutral.max();
    const floatArray white = times(m, neutral);
    if (white[1] > 0 && std::isfinite(white[1])) {
        m /= white[1];
    }
    return toArray(m);
}

KPError frameError(const QString& name, std::uint32_t index, const QString& reason)
{
    return krRenderingError(KRRenderingErrorDecoding, QStringLiteral("Frame %1 of %2: %3").arg(index).arg(name, reason));
}

} // namespace

KRCinemaDNGFrameSource::~KRCinemaDNGFrameSource() = default;

bool KRCinemaDNGFrameSource::takesPlayable(const KRPlayable& playable)
{
    return playable.playingCateogory == 0 && playable.postfix.endsWith(QStringLiteral(".dng"), Qt::CaseInsensitive);
}

std::unique_ptr<KRFrameSource> KRCinemaDNGFrameSource::open(const KRPlayable& playable, KPError* error)
{
    if (playable.numberOfDigits < 0 || playable.numberOfDigits > 18 || playable.endFrameInclusive < playable.startFrame) {
        kpSetError(error, krRenderingError(KRRenderingErrorDecoding,
                                           QStringLiteral("The CinemaDNG sequence %1 has no frames").arg(playable.prefix)));
        return nullptr;
    }
    QStringList paths;
    for (qint64 n = playable.startFrame; n <= playable.endFrameInclusive; ++n) {
        paths << playable.prefix + QStringLiteral("%1").arg(n, int(playable.numberOfDigits), 10, QLatin1Char('0')) +
                     playable.postfix;
    }
    auto source = openFiles(paths, playable.fps.value_or(0.0), error);
    if (source && !playable.name.isEmpty()) {
        source->fName = playable.name;
    }
    return source;
}

std::unique_ptr<KRCinemaDNGFrameSource> KRCinemaDNGFrameSource::openFiles(const QStringList& paths, double framesPerSecond,
                                                                          KPError* error)
{
    QString reason;
    std::unique_ptr<KRCinemaDNGFrameSource> source(new KRCinemaDNGFrameSource);
    source->fSequence = KVCinemaDNGFileSequence::sequenceWithFilenames(paths, &reason);
    source->fName = paths.isEmpty() ? QString() : QFileInfo(paths.first()).completeBaseName();
    if (!source->fSequence) {
        kpSetError(error,
                   krRenderingError(KRRenderingErrorDecoding,
                                    QStringLiteral("%1 (%2)").arg(reason, paths.isEmpty() ? QString() : paths.first())));
        return nullptr;
    }
    const cd_DNGTags& tags = *source->fSequence->context()->dngTags();
    source->fMatrix = cameraToRec709Matrix(tags);
    if (framesPerSecond > 0) {
        source->fFramesPerSecond = framesPerSecond;
    } else if (tags.hasFrameRate && tags.frameRate.d != 0 && tags.frameRate.n > 0) {
        source->fFramesPerSecond = double(tags.frameRate.n) / double(tags.frameRate.d);
    }
    return source;
}

std::uint32_t KRCinemaDNGFrameSource::frameCount() const
{
    return std::uint32_t(fSequence->frameCount());
}

QSizeF KRCinemaDNGFrameSource::pixelSize() const
{
    const cd_DNGTags& tags = *fSequence->context()->dngTags();
    return QSizeF(tags.outputCols, tags.outputRows);
}

KRFrameRate KRCinemaDNGFrameSource::frameRate() const
{
    KRFrameRate rate;
    rate.framesPerSecond = fFramesPerSecond;
    return rate;
}

std::vector<float> KRCinemaDNGFrameSource::rgbaForFrameAtIndex(std::uint32_t index, KPError* error)
{
    if (index >= frameCount()) {
        kpSetError(error, frameError(fName, index, QStringLiteral("no such frame")));
        return {};
    }
    const std::optional<std::vector<float>> raw = fSequence->rawImageDataForIndex(int(index));
    if (!raw) {
        kpSetError(error, frameError(fName, index, fSequence->lastError()));
        return {};
    }
    const cd_DNGTags& tags = *fSequence->context()->dngTags();
    const int width = tags.outputCols;
    const int height = tags.outputRows;
    std::vector<float> row(size_t(width) * 3);
    std::vector<float> rgba(size_t(width) * size_t(height) * 4);
    try {
        debayerParams p;
        p.inputRows = tags.inputRows;
        p.inputCols = tags.inputCols;
        p.pRawImagePixels = raw->data();
        p.cropTop = tags.cropTop;
        p.cropLeft = tags.cropLeft;
        p.outputRows = height;
        p.outputCols = width;
        p.pOutputRowData = row.data();
        p.CFARepeatPatternDim = tags.CFARepeatPatternDim;
        p.CFAPattern = tags.CFAPattern;
        cd_Debayer debayer;
        debayer.configure(p);
        const std::array<float, 9>& m = fMatrix;
        for (int y = 0; y < height; ++y) {
            debayer.getRow(y);
            float* out = rgba.data() + size_t(y) * size_t(width) * 4;
            for (int x = 0; x < width; ++x) {
                const float r = row[size_t(3 * x)], g = row[size_t(3 * x + 1)], b = row[size_t(3 * x + 2)];
                out[4 * x] = m[0] * r + m[1] * g + m[2] * b;
                out[4 * x + 1] = m[3] * r + m[4] * g + m[5] * b;
                out[4 * x + 2] = m[6] * r + m[7] * g + m[8] * b;
                out[4 * x + 3] = 1.0f;
            }
        }
    } catch (const char* text) {
        kpSetError(error, frameError(fName, index, QString::fromUtf8(text)));
        return {};
    }
    return rgba;
}

std::shared_ptr<KPImage> KRCinemaDNGFrameSource::imageForFrameAtIndex(std::uint32_t index, KPError* error)
{
    const std::vector<float> rgba = rgbaForFrameAtIndex(index, error);
    if (rgba.empty()) {
        return nullptr;
    }
    const QSizeF size = pixelSize();
    const QByteArray bytes(reinterpret_cast<const char*>(rgba.data()), qsizetype(rgba.size() * sizeof(float)));
    return KPImage::imageWithBitmap(bytes, int(size.width()), int(size.height()), qsizetype(size.width()) * 16,
                                    KPPixelFormat::RGBAf);
}

void kvRegisterCinemaDNGFrameSource()
{
    KRFrameSourceRegistry& registry = KRFrameSourceRegistry::shared();
    if (registry.formatNames().contains(QStringLiteral("CinemaDNG"))) {
        return;
    }
    registry.registerFormat({QStringLiteral("CinemaDNG"), KRCinemaDNGFrameSource::takesPlayable,
                             [](const KRPlayable& playable, const std::shared_ptr<KRImportSettings>&, KPError* error) {
                                 return KRCinemaDNGFrameSource::open(playable, error);
                             }});
}
