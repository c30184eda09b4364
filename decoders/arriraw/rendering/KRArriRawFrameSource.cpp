/*
 * Presents a run of numbered .ari files as a source of frames for the rendering layer.
 * Registration connects takesPlayable and open to the registry. open turns the run into a list of
 * paths, and openFiles reads the first file to fix the size, rate and time code of the whole run.
 * After that each image request reads and decodes one file and must match that size. The requests
 * share one read buffer, so a source serves one request at a time.
 */
#include "decoders/arriraw/rendering/KRArriRawFrameSource.h"

#include "decoders/arriraw/KVARRIRAWContext.h"
#include "mediafiles/XBARIHeaderLayout.h"
#include "mediafiles/XBARISequenceClip.h"
#include "platform/image/KPImage.h"
#include "platform/rendering/KRArriRawImportSettings.h"
#include "platform/rendering/KRFrameSourceRegistry.h"
#include "platform/rendering/KRPlayable.h"

#include <QFile>
#include <QFileInfo>

#include <vector>

namespace {

namespace ARIL = XBARILayout;

KPError sourceError(const QString& reason)
{
    return krRenderingError(KRRenderingErrorDecoding, reason);
}

// The decoded 16-bit codes as straight float RGBA, row by row where they are read.
class KRArriRawRows : public KPImageRowSource
{
public:
    KRArriRawRows(std::vector<std::uint16_t> rgb, int width) : rgb(std::move(rgb)), width(width) {}

    void readRow(int row, int x, int count, float* rgba) const override
    {
        // The row and column are turned into a sample position in size_t, three samples per pixel.
        // Nothing is checked here, so the caller must keep x + count within the width.
        const std::uint16_t* in = rgb.data() + (std::size_t(row) * std::size_t(width) + std::size_t(x)) * 3;
        // Maps 0 to 0.0 and 65535 to 1.0; alpha is always opaque.
        constexpr float scale = 1.0f / 65535.0f;
        for (int i = 0; i < count; ++i, in += 3, rgba += 4) {
            rgba[0] = float(in[0]) * scale, rgba[1] = float(in[1]) * scale, rgba[2] = float(in[2]) * scale;
            rgba[3] = 1.0f;
        }
    }

private:
    std::vector<std::uint16_t> rgb;
    int width;
};

// Joins the bytes by hand, so the result does not depend on the host's byte order or on alignment:
// 78 56 34 12 gives 0x12345678. The header must reach at least 4 bytes past the field's offset.
std::uint32_t le32(const QByteArray& header, XBHeaderField field)
{
    const auto* p = reinterpret_cast<const unsigned char*>(header.constData()) + field.offset;
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

} // namespace

KRArriRawFrameSource::~KRArriRawFrameSource() = default;

bool KRArriRawFrameSource::takesPlayable(const KRPlayable& playable)
{
    return playable.playingCateogory == 0 && playable.postfix.endsWith(QStringLiteral(".ari"), Qt::CaseInsensitive);
}

std::unique_ptr<KRFrameSource> KRArriRawFrameSource::open(const KRPlayable& playable,
                                                          const std::shared_ptr<KRImportSettings>& settings, KPError* error)
{
    // The end is inclusive, so equal start and end numbers make a run of one frame. The upper
    // limit of 18 digits is a width whose numbers all fit in a qint64.
    if (playable.numberOfDigits < 0 || playable.numberOfDigits > 18 || playable.endFrameInclusive < playable.startFrame) {
        kpSetError(error, sourceError(QStringLiteral("The ARRIRAW run %1 has no frames").arg(playable.prefix)));
        return nullptr;
    }
    QStringList paths;
    for (qint64 n = playable.startFrame; n <= playable.endFrameInclusive; ++n) {
        // With the prefix "A_", 4 digits and ".ari", frame 7 becomes "A_0007.ari". The digits are
        // a minimum width, so 12345 is not cut. The prefix is joined on and not passed through
        // arg, so a percent sign in a file name does no harm.
        paths << playable.prefix + QStringLiteral("%1").arg(n, int(playable.numberOfDigits), 10, QLatin1Char('0')) +
                     playable.postfix;
    }
    // Settings that are null or of another format's type give a null pointer here, and the run is
    // then decoded with mode 0.
    const auto arri = std::dynamic_pointer_cast<KRArriRawImportSettings>(settings);
    return openFiles(paths, playable.fps.value_or(0.0), arri ? int(arri->videoDecodeMode()) : 0, error);
}

std::unique_ptr<KRArriRawFrameSource> KRArriRawFrameSource::openFiles(const QStringList& paths, double framesPerSecond,
                                                                      int decodeMode, KPError* error)
{
    if (paths.isEmpty()) {
        kpSetError(error, sourceError(QStringLiteral("The ARRIRAW run has no frames")));
        return nullptr;
    }
    std::unique_ptr<KRArriRawFrameSource> source(new KRArriRawFrameSource);
    source->fPaths = paths;
    source->fDecodeMode = decodeMode;
    KVARRIRAWContext first(paths.first());
    // This call also loads the file's bytes into the context; the header taken from fileData()
    // below depends on it.
    const QSize size = first.decodedImageSize(decodeMode);
    if (size.isEmpty()) {
        kpSetError(error, sourceError(QStringLiteral("%1 (%2)").arg(first.lastError(), paths.first())));
        return nullptr;
    }
    source->fSize = QSizeF(size);
    const QByteArray header = first.fileData().left(ARIL::kHeaderSize);
    const double headerRate = double(le32(header, ARIL::kProjectFps)) / 1000.0;
    // The playable's rate wins, then the header's, then 24: without a given rate a header value of
    // 25000 gives 25.0.
    source->fRate.framesPerSecond = framesPerSecond > 0 ? framesPerSecond : (headerRate > 0 ? headerRate : 24.0);
    // The master record, read as the library reads it.
    const XBHeaderField record = ARIL::kTimecodeRecord;
    const std::uint32_t code = le32(header, {record.offset + ARIL::kRecordTimecode, 4});
    const bool drop = (le32(header, {record.offset + ARIL::kRecordRateAndDrop, 4}) & 0x80000000u) != 0;
    source->fRate.dropFrame = drop;
    source->fTimecode = XBARISequenceClip::timecodeStringWithTimecodeInt(code);
    // The library marks the frames with "."; the rendering layer's form is HH:MM:SS:FF (";" when drop frame).
    if (source->fTimecode.size() == 11) {
        // Position 8 is the separator before the frames: "10:30:45.12" becomes "10:30:45;12" with
        // drop frame and "10:30:45:12" without. The length check keeps the index within the
        // string.
        source->fTimecode[8] = drop ? QLatin1Char(';') : QLatin1Char(':');
    }
    return source;
}

std::shared_ptr<KPImage> KRArriRawFrameSource::imageForFrameAtIndex(std::uint32_t index, KPError* error)
{
    if (index >= frameCount()) {
        kpSetError(error, sourceError(QStringLiteral("Frame %1 of %2: no such frame").arg(index).arg(fPaths.value(0))));
        return nullptr;
    }
    const QString& path = fPaths[int(index)];
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        kpSetError(error, sourceError(QStringLiteral("Frame %1: %2 (%3)").arg(index).arg(file.errorString(), path)));
        return nullptr;
    }
    // The buffer is a member so that its memory can be used again for the next frame. A short read
    // counts as a failure, so no bytes of the previous frame are decoded as part of this one.
    fBuffer.resize(file.size());
    if (file.read(fBuffer.data(), fBuffer.size()) != fBuffer.size()) {
        kpSetError(error, sourceError(QStringLiteral("Frame %1: %2 (%3)").arg(index).arg(file.errorString(), path)));
        return nullptr;
    }
    KVARRIRAWContext context(fBuffer, fSize);
    const QSize size = context.decodedImageSize(fDecodeMode);
    // Every frame of a run has the first one's size; another size is a damaged frame.
    if (size != fSize.toSize()) {
        const QString reason =
            size.isEmpty() ? context.lastError() : QStringLiteral("the frame's size differs from the run's");
        kpSetError(error, sourceError(QStringLiteral("Frame %1: %2 (%3)").arg(index).arg(reason, path)));
        return nullptr;
    }
    // Allocated only after the size check, so a damaged header cannot ask for more memory than the
    // run's frames need.
    std::vector<std::uint16_t> rgb(std::size_t(size.width()) * std::size_t(size.height()) * 3);
    if (!context.writeDecodedImageDataIntoBuffer(rgb.data(), size, fDecodeMode)) {
        kpSetError(error, sourceError(QStringLiteral("Frame %1: %2 (%3)").arg(index).arg(context.lastError(), path)));
        return nullptr;
    }
    // The samples are moved into the row source, which the image holds, so the image stays valid
    // when the next request overwrites the read buffer.
    return KPImage::imageWithRowSource(std::make_shared<KRArriRawRows>(std::move(rgb), size.width()), size.width(),
                                       size.height());
}

void kvRegisterArriRawFrameSource()
{
    KRFrameSourceRegistry& registry = KRFrameSourceRegistry::shared();
    // Makes a repeated call do nothing, so the format is not registered twice.
    if (registry.formatNames().contains(QStringLiteral("ARRIRAW"))) {
        return;
    }
    registry.registerFormat({QStringLiteral("ARRIRAW"), KRArriRawFrameSource::takesPlayable,
                             [](const KRPlayable& playable, const std::shared_ptr<KRImportSettings>& settings,
                                KPError* error) { return KRArriRawFrameSource::open(playable, settings, error); }});
}
