/*
 * Turns a list of DNG files into frames of linear Rec. 709 RGBA. Opening builds the file names,
 * opens the sequence and derives one camera matrix and a frame rate, which later calls reuse. A
 * frame request reads the raw samples and wraps them in a row source that either debayers a row
 * when it is read or holds a frame already debayered by AHD. Both kinds apply the matrix as rows
 * are read, so buffer and image output take the same path. Refusals thrown as text on the way come
 * back as an error with a null result.
 */
#include "decoders/cinemadng/rendering/KRCinemaDNGFrameSource.h"

#include "decoders/cinemadng/DNGprocessor/cd_DNGTags.h"
#include "decoders/cinemadng/DNGprocessor/KR_CinemaDNGDebayering.h"
#include "decoders/cinemadng/DNGprocessor/cd_Debayer.h"
#include "decoders/cinemadng/DNGprocessor/cd_SMPTETimeCode.h"
#include "decoders/cinemadng/DNGprocessor/matrixOps.h"
#include "decoders/cinemadng/sequence/KVCinemaDNGContext.h"
#include "decoders/cinemadng/sequence/KRCinemaDNGAutoDetection.h"
#include "decoders/cinemadng/sequence/KVCinemaDNGFileSequence.h"
#include "decoders/cinemadng/sequence/KVDataTypeConverter.h"
#include "platform/image/KPImage.h"
#include "platform/rendering/KRFrameRate.h"
#include "platform/rendering/KRFrameSourceRegistry.h"
#include "platform/rendering/KRPlayable.h"

#include <QFileInfo>

#include <cmath>
#include <cstdlib>
#include <optional>

namespace {

// A shorter input leaves the remaining entries at zero, and values past the ninth are dropped.
std::array<float, 9> toArray(const std::valarray<float>& m)
{
    std::array<float, 9> a{};
    for (size_t i = 0; i < 9 && i < m.size(); ++i) {
        a[i] = m[i];
    }
    return a;
}

// Row-major 3 × 3 matrix times a column vector. Sizes are not checked: m must hold nine values and
// v three.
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
    // The chromaticity x, y of D65, the white of Rec. 709 and the target of the adaptation below.
    const floatArray d65 = xyToXYZ(floatArray{0.3127f, 0.3290f});
    const floatArray adapt = matrixChromaticAdaptation(tags.CameraXYZWhitePoint, d65);
    const floatArray toRec709 = invertMatrix(matrixsRGBtoXYZ());
    // Reads right to left: camera to XYZ, then the white adaptation, then XYZ to RGB. The inverse
    // of the sRGB matrix serves here because sRGB and Rec. 709 have the same primaries and white.
    floatArray m = multiplyMatrix(toRec709, multiplyMatrix(adapt, tags.CameraToXYZMtx, 3), 3);
    floatArray neutral = tags.asShotNeutral.size() == 3 ? floatArray(tags.asShotNeutral.data(), 3)
                                                        : times(invertMatrix(tags.CameraToXYZMtx), tags.CameraXYZWhitePoint);
    // Puts the largest channel at 1, the brightest neutral that fits full scale. A neutral of
    // (0.62, 1.0, 0.41) is unchanged, one of (0.31, 0.5, 0.205) becomes the same.
    neutral /= neutral.max();
    const floatArray white = times(m, neutral);
    // The neutral comes out with nearly equal channels, so dividing by green alone brings all
    // three to about 1 and keeps the colour ratios. Zero, negative, infinite or NaN green leaves
    // the matrix unscaled.
    if (white[1] > 0 && std::isfinite(white[1])) {
        m /= white[1];
    }
    return toArray(m);
}

// The index in the text counts from 0. Name and reason are filled in by a single arg call, so a
// "%3" inside the name is not taken for a place marker.
KPError frameError(const QString& name, std::uint32_t index, const QString& reason)
{
    return krRenderingError(KRRenderingErrorDecoding, QStringLiteral("Frame %1 of %2: %3").arg(index).arg(name, reason));
}

} // namespace

KRCinemaDNGFrameSource::~KRCinemaDNGFrameSource() = default;

// Looks at the playable's fields only and opens no file. Whatever stands before the extension in
// the postfix does not matter.
bool KRCinemaDNGFrameSource::takesPlayable(const KRPlayable& playable)
{
    return playable.playingCateogory == 0 && playable.postfix.endsWith(QStringLiteral(".dng"), Qt::CaseInsensitive);
}

std::unique_ptr<KRFrameSource> KRCinemaDNGFrameSource::open(const KRPlayable& playable, KPError* error)
{
    // The digit count becomes a field width below, so it is kept between 0 and 18. Equal start and
    // end frames are accepted and give one frame.
    if (playable.numberOfDigits < 0 || playable.numberOfDigits > 18 || playable.endFrameInclusive < playable.startFrame) {
        kpSetError(error, krRenderingError(KRRenderingErrorDecoding,
                                           QStringLiteral("The CinemaDNG sequence %1 has no frames").arg(playable.prefix)));
        return nullptr;
    }
    QStringList paths;
    // The end frame is included. Prefix "B002_", four digits and frame 10 give "B002_0010.dng";
    // the width is a minimum, so a longer number is not cut.
    for (qint64 n = playable.startFrame; n <= playable.endFrameInclusive; ++n) {
        paths << playable.prefix + QStringLiteral("%1").arg(n, int(playable.numberOfDigits), 10, QLatin1Char('0')) +
                     playable.postfix;
    }
    // Without a rate of its own the playable passes 0, which makes openFiles take the rate from
    // the file's tags.
    auto source = openFiles(paths, playable.fps.value_or(0.0), error);
    if (source && !playable.name.isEmpty()) {
        source->fName = playable.name;
    }
    return source;
}

// The frame rate is chosen in this order: a positive framesPerSecond, the file's frame rate tag,
// the member's default of 24.
std::unique_ptr<KRCinemaDNGFrameSource> KRCinemaDNGFrameSource::openFiles(const QStringList& paths, double framesPerSecond,
                                                                          KPError* error)
{
    QString reason;
    std::unique_ptr<KRCinemaDNGFrameSource> source(new KRCinemaDNGFrameSource);
    source->fSequence = KVCinemaDNGFileSequence::sequenceWithFilenames(paths, &reason);
    // Only the last extension goes: "A001C003_000000.dng" gives "A001C003_000000". open() replaces
    // this name afterwards if the playable has one.
    source->fName = paths.isEmpty() ? QString() : QFileInfo(paths.first()).completeBaseName();
    // Everything below reads the sequence's context, so a failed open has to leave here, with the
    // first path added to the reason.
    if (!source->fSequence) {
        kpSetError(error,
                   krRenderingError(KRRenderingErrorDecoding,
                                    QStringLiteral("%1 (%2)").arg(reason, paths.isEmpty() ? QString() : paths.first())));
        return nullptr;
    }
    const cd_DNGTags& tags = *source->fSequence->context()->dngTags();
    // Set here only, so every frame of the sequence is converted with this one matrix.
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

// The size of the default crop, not of the debayer's input. The buffers and images made below take
// their size from it, so it has to match the columns and rows that readRow can deliver.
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

namespace {

// One linear frame, debayered and converted row by row where the image layer reads it: the
// renderer's threads each make their own band of rows.
class KRCinemaDNGRows : public KPImageRowSource
{
public:
    // Takes over the raw samples. params keeps a bare pointer into frame, so frame must not be
    // resized or replaced for as long as rows are read.
    KRCinemaDNGRows(std::vector<float> raw, const cd_DNGTags& tags, const std::array<float, 9>& matrix)
        : frame(std::move(raw)), matrix(matrix)
    {
        params.inputRows = tags.inputRows;
        params.inputCols = tags.inputCols;
        params.pRawImagePixels = frame.data();
        params.cropTop = tags.cropTop;
        params.cropLeft = tags.cropLeft;
        params.outputRows = tags.outputRows;
        params.outputCols = tags.outputCols;
        params.CFARepeatPatternDim = tags.CFARepeatPatternDim;
        params.CFAPattern = tags.CFAPattern;
        // Refuses a crop outside the frame or a cell that is not 2 × 2 Bayer before any row is
        // read.
        std::vector<float> row(size_t(params.outputCols) * 3);
        // The trial works on a copy because row ends with this constructor; params must not keep a
        // pointer to it. A refusal thrown here still reaches the catch in rowsForFrameAtIndex,
        // which it could not do from a later readRow on another thread.
        debayerParams check = params;
        check.pOutputRowData = row.data();
        cd_Debayer debayer;
        debayer.configure(check);
    }

    // Row and x count from the corner of the crop, and x + count must not exceed outputCols. The
    // output buffer, the parameters and the debayer are local to the call, so concurrent calls
    // share only data they read. The whole row is debayered even when count is small.
    void readRow(int row, int x, int count, float* rgba) const override
    {
        std::vector<float> rgb(size_t(params.outputCols) * 3);
        debayerParams p = params;
        p.pOutputRowData = rgb.data();
        cd_Debayer debayer;
        debayer.configure(p);
        debayer.getRow(row);
        const std::array<float, 9>& m = matrix;
        for (int i = 0; i < count; ++i) {
            const float* in = rgb.data() + size_t(3 * (x + i));
            float* out = rgba + 4 * i;
            // The results are not clamped: a saturated camera colour can give values below 0, and
            // highlights can exceed 1.
            out[0] = m[0] * in[0] + m[1] * in[1] + m[2] * in[2];
            out[1] = m[3] * in[0] + m[4] * in[1] + m[5] * in[2];
            out[2] = m[6] * in[0] + m[7] * in[1] + m[8] * in[2];
            out[3] = 1.0f;
        }
    }

private:
    std::vector<float> frame;
    debayerParams params;
    std::array<float, 9> matrix;
};

// One frame debayered whole by AHD (camera RGBA of the active area); rows of the default crop are
// converted where they are read.
class KRCinemaDNGAHDRows : public KPImageRowSource
{
public:
    KRCinemaDNGAHDRows(std::vector<float> rgba, int cols, int cropTop, int cropLeft, const std::array<float, 9>& matrix)
        : frame(std::move(rgba)), cols(cols), top(cropTop), left(cropLeft), matrix(matrix)
    {
    }

    void readRow(int row, int x, int count, float* rgba) const override
    {
        // Moves from crop to active area coordinates, four floats to a pixel. With 32 columns and
        // a crop at (2, 2), row 0 and x 0 start at float (2 × 32 + 2) × 4 = 264, and row 1 at 392.
        const float* in = frame.data() + (size_t(top + row) * size_t(cols) + size_t(left + x)) * 4;
        const std::array<float, 9>& m = matrix;
        // The fourth float of each input pixel is skipped; alpha is written as 1.
        for (int i = 0; i < count; ++i, in += 4) {
            float* out = rgba + 4 * i;
            out[0] = m[0] * in[0] + m[1] * in[1] + m[2] * in[2];
            out[1] = m[3] * in[0] + m[4] * in[1] + m[5] * in[2];
            out[2] = m[6] * in[0] + m[7] * in[1] + m[8] * in[2];
            out[3] = 1.0f;
        }
    }

private:
    std::vector<float> frame;
    int cols;
    int top;
    int left;
    std::array<float, 9> matrix;
};

// The whole frame through AHD; throws the refusal's text.
std::shared_ptr<const KPImageRowSource> ahdRows(std::vector<float>& raw, const cd_DNGTags& tags,
                                                const std::array<float, 9>& matrix)
{
    // This path does not go through cd_Debayer, so it tests the crop itself.
    // KRCinemaDNGAHDRows::readRow indexes without a check and would read past the frame otherwise.
    if (tags.cropTop < 0 || tags.cropLeft < 0 || tags.cropTop + tags.outputRows > tags.inputRows ||
        tags.cropLeft + tags.outputCols > tags.inputCols) {
        throw "cd_Debayer - the crop window is outside the frame";
    }
    QString patternError;
    const std::optional<int> code =
        kvBayerPatternCode(KVDataTypeConverter::byteArrayFromVector(tags.CFAPattern),
                           KVDataTypeConverter::shortArrayFromVector(tags.CFARepeatPatternDim), &patternError);
    if (!code) {
        throw "KVCinemaDNG - unsupported CFA pattern";
    }
    KR_CinemaDNGDebayeringAHD ahd;
    // The camera matrix is handed over only when it has all nine values.
    if (tags.CameraToXYZMtx.size() == 9) {
        ahd.setCamToXYZMtx(KVDataTypeConverter::floatArrayFromValarray(tags.CameraToXYZMtx));
    }
    // The input image borrows raw's buffer, so raw must stay filled until debayerInputImage has
    // returned.
    KR_CinemaDNGDebayeringImage in{tags.inputCols, tags.inputRows, 1, 32, *code, 0, raw.data()};
    KR_CinemaDNGDebayeringImage* out = ahd.debayerInputImage(&in, nullptr);
    if (!out) {
        throw "KVCinemaDNG - the frame cannot be debayered";
    }
    const auto* px = static_cast<const float*>(out->imageBuffer);
    // Four floats per pixel are copied into a vector, after which the C buffers can be released.
    // The pixel buffer goes first because its pointer is stored in the struct.
    std::vector<float> rgba(px, px + size_t(out->width) * size_t(out->height) * 4);
    std::free(out->imageBuffer);
    std::free(out);
    // Swapping with an empty vector gives the raw frame's memory back at once, where clear() would
    // keep the capacity. The caller's vector is empty from here on.
    std::vector<float>().swap(raw);
    // inputCols is the row stride of the result, so the debayered image must be as wide as the
    // input.
    return std::make_shared<KRCinemaDNGAHDRows>(std::move(rgba), tags.inputCols, tags.cropTop, tags.cropLeft, matrix);
}

} // namespace

// The debayer is picked at the time of the call; a later setDebayer or setOutputMode affects only
// frames requested after it. With AHD the debayering is finished on return, with Rows it is still
// to come.
std::shared_ptr<const KPImageRowSource> KRCinemaDNGFrameSource::rowsForFrameAtIndex(std::uint32_t index, KPError* error)
{
    // Tested before the sequence is asked, and before the index is narrowed to int.
    if (index >= frameCount()) {
        kpSetError(error, frameError(fName, index, QStringLiteral("no such frame")));
        return nullptr;
    }
    std::optional<std::vector<float>> raw = fSequence->rawImageDataForIndex(int(index));
    if (!raw) {
        kpSetError(error, frameError(fName, index, fSequence->lastError()));
        return nullptr;
    }
    // The debayer code reports refusals by throwing string literals. Only those are caught; other
    // exceptions, such as a failed allocation, go on to the caller.
    try {
        if (fDebayer == Debayer::AHD) {
            return ahdRows(*raw, *fSequence->context()->dngTags(), fMatrix);
        }
        return std::make_shared<KRCinemaDNGRows>(std::move(*raw), *fSequence->context()->dngTags(), fMatrix);
    } catch (const char* text) {
        kpSetError(error, frameError(fName, index, QString::fromUtf8(text)));
        return nullptr;
    }
}

QString KRCinemaDNGFrameSource::timecode() const
{
    const cd_DNGTags& tags = *fSequence->context()->dngTags();
    // One SMPTE record has 8 bytes; fewer mean there is no timecode to show.
    if (tags.timeCodes.size() < 8) {
        return QString();
    }
    cd_timeCode code(tags.timeCodes.data(), float(fFramesPerSecond));
    // Hours to frames; a field mark after them is left out.
    return QString::fromStdString(code.str()).left(11);
}

// Reads the rows one after another on the calling thread, so it does not depend on the image
// layer.
std::vector<float> KRCinemaDNGFrameSource::rgbaForFrameAtIndex(std::uint32_t index, KPError* error)
{
    const std::shared_ptr<const KPImageRowSource> rows = rowsForFrameAtIndex(index, error);
    if (!rows) {
        return {};
    }
    const QSizeF size = pixelSize();
    const int width = int(size.width());
    const int height = int(size.height());
    // For a crop of 28 × 16 that is 1792 floats, and each row starts 112 floats after the one
    // before.
    std::vector<float> rgba(size_t(width) * size_t(height) * 4);
    for (int y = 0; y < height; ++y) {
        rows->readRow(y, 0, width, rgba.data() + size_t(y) * size_t(width) * 4);
    }
    return rgba;
}

// The image shares ownership of the row source, so the pixels do not have to be kept by the
// caller.
std::shared_ptr<KPImage> KRCinemaDNGFrameSource::imageForFrameAtIndex(std::uint32_t index, KPError* error)
{
    std::shared_ptr<const KPImageRowSource> rows = rowsForFrameAtIndex(index, error);
    if (!rows) {
        return nullptr;
    }
    const QSizeF size = pixelSize();
    return KPImage::imageWithRowSource(std::move(rows), int(size.width()), int(size.height()));
}

// Can be called repeatedly: a format already registered under this name is left as it is.
void kvRegisterCinemaDNGFrameSource()
{
    KRFrameSourceRegistry& registry = KRFrameSourceRegistry::shared();
    if (registry.formatNames().contains(QStringLiteral("CinemaDNG"))) {
        return;
    }
    // The import settings are not used by this format.
    registry.registerFormat({QStringLiteral("CinemaDNG"), KRCinemaDNGFrameSource::takesPlayable,
                             [](const KRPlayable& playable, const std::shared_ptr<KRImportSettings>&, KPError* error) {
                                 return KRCinemaDNGFrameSource::open(playable, error);
                             }});
}
