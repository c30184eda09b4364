/*
 * Reads the header of one ARRIRAW frame, derives the decoder settings from it and decodes the
 * frame into 16-bit RGB. The operations share the frame's bytes, which loadFileData reads from the
 * path once and then keeps, and each parses the header from them again. The current width is
 * shared state too: metadata() overwrites it and decoderSettings() picks the downscale mode from
 * it. The size and the decode therefore agree only when width and proxy factor stay the same
 * between the two calls. Decode failures go through fail(), which keeps the reason and logs it.
 */
#include "decoders/arriraw/KVARRIRAWContext.h"

#include "logging/KULogger.h"
#include "mediafiles/XBARIHeaderLayout.h"

#include <QFile>

#include <thread>

namespace ARIL = XBARILayout;
using namespace KVARRIRaw;

namespace {

const auto* bytesOf(const QByteArray& data)
{
    return reinterpret_cast<const std::uint8_t*>(data.constData());
}

QVariantMap dictionaryOfHeader(const RawImageMetadata& m)
{
    QVariantMap d;
    const auto number = [&](const char* key, XBHeaderField field) { d.insert(QLatin1String(key), uint(m.u32(field.offset))); };
    const auto real = [&](const char* key, int offset) { d.insert(QLatin1String(key), m.f32(offset)); };
    // For fields that hold a value times 1000: 23976 becomes 23.976. The division is done in
    // double and narrowed to float once.
    const auto thousandths = [&](const char* key, XBHeaderField field) {
        d.insert(QLatin1String(key), float(double(m.u32(field.offset)) / 1000.0));
    };
    const auto text = [&](const char* key, XBHeaderField field) {
        d.insert(QLatin1String(key), QString::fromUtf8(m.text(field.offset, field.width)));
    };
    number("rawImageWidth", ARIL::kWidth);
    number("rawImageHeight", ARIL::kHeight);
    number("activeImageLeft", ARIL::kActiveImageLeft);
    number("activeImageTop", ARIL::kActiveImageTop);
    number("activeImageWidth", ARIL::kActiveImageWidth);
    number("activeImageHeight", ARIL::kActiveImageHeight);
    number("whiteBalance", ARIL::kWhiteBalance);
    real("greenTintFactor", ARIL::kGreenTintFactor.offset);
    // The three factors are consecutive 4-byte floats in the order R, G, B behind one field.
    real("whiteBalanceFactorR", ARIL::kWhiteBalanceFactor.offset);
    real("whiteBalanceFactorG", ARIL::kWhiteBalanceFactor.offset + 4);
    real("whiteBalanceFactorB", ARIL::kWhiteBalanceFactor.offset + 8);
    number("wbAppliedInCamera", ARIL::kWBApplied);
    number("ASA", ARIL::kExposureIndex);
    number("blackLevel", ARIL::kBlackLevel);
    number("whiteLevel", ARIL::kWhiteLevel);
    QVariantList matrix;
    // Twelve consecutive floats, the last one 44 bytes after the field's start, kept in file
    // order.
    for (int i = 0; i < 12; ++i) {
        matrix << m.f32(ARIL::kColorMatrix.offset + 4 * i);
    }
    d.insert(QStringLiteral("colorMatrix"), matrix);
    real("pixelAspectRatio", ARIL::kPixelAspectRatio.offset);
    number("flip", ARIL::kFlip);
    static const char* const channels[] = {"R", "G", "B"};
    // Each field named for red starts a run of three floats, so the index gives both the channel's
    // letter and its offset: blue is 8 bytes after red.
    for (int c = 0; c < 3; ++c) {
        const QString channel = QLatin1String(channels[c]);
        d.insert(QStringLiteral("cdlSlope") + channel, m.f32(ARIL::kCDLSlopeR.offset + 4 * c));
        d.insert(QStringLiteral("cdlOffset") + channel, m.f32(ARIL::kCDLOffsetR.offset + 4 * c));
        d.insert(QStringLiteral("cdlPower") + channel, m.f32(ARIL::kCDLPowerR.offset + 4 * c));
    }
    d.insert(QStringLiteral("firmwareVersion"), QString::number(m.u32(ARIL::kFirmwareVersion.offset)));
    // The serial number is printed as a signed value: 0xFFFFFFFF gives "-1".
    d.insert(QStringLiteral("serialNumber"), QString::number(qint32(m.u32(ARIL::kCameraSerialNumber.offset))));
    const std::uint32_t id = m.u32(ARIL::kCameraID.offset);
    QString cameraID;
    // The identifier is four characters packed into one number, the highest byte first: 0x41424344
    // gives "ABCD". The string always has four characters, since zero bytes are kept as null
    // characters.
    for (int shift = 24; shift >= 0; shift -= 8) {
        cameraID += QChar(ushort((id >> shift) & 0xFF));
    }
    d.insert(QStringLiteral("cameraID"), cameraID);
    thousandths("shutterAngle", ARIL::kShutterAngle);
    thousandths("sensorFps", ARIL::kSensorFps);
    thousandths("projectFps", ARIL::kProjectFps);
    // The master time code as the library reads it: hours in the first byte, frames in the last.
    const std::uint32_t tc = m.u32(ARIL::kTimecodeRecord.offset + ARIL::kRecordTimecode);
    // Two decimal digits per byte, one in each half: 0x23 gives 2 * 10 + 3 = 23. A code of
    // 0x12453010 is 10 hours, 30 minutes, 45 seconds and 12 frames. Halves above 9 are not
    // rejected.
    const auto bcd = [](std::uint32_t byte) { return int((byte >> 4) & 0xF) * 10 + int(byte & 0xF); };
    d.insert(QStringLiteral("tcHours"), bcd(tc & 0xFF));
    d.insert(QStringLiteral("tcMinutes"), bcd((tc >> 8) & 0xFF));
    d.insert(QStringLiteral("tcSeconds"), bcd((tc >> 16) & 0xFF));
    d.insert(QStringLiteral("tcFrames"), bcd(tc >> 24));
    // Bit 31 is the drop flag; bits 0 to 30 hold the rate times 1000.
    d.insert(QStringLiteral("tcDropFrame"),
             (m.u32(ARIL::kTimecodeRecord.offset + ARIL::kRecordRateAndDrop) & 0x80000000u) != 0);
    text("cameraModel", ARIL::kContentCameraType);
    text("lensModel", ARIL::kLensModel);
    text("reelName", ARIL::kReelName);
    text("sceneName", ARIL::kSceneName);
    text("takeName", ARIL::kTakeName);
    text("director", ARIL::kDirector);
    text("DoP", ARIL::kDoP);
    text("production", ARIL::kProductionName);
    text("company", ARIL::kCompany);
    return d;
}

} // namespace

KVARRIRAWContext::KVARRIRAWContext(const QString& filePath) : fFilePath(filePath) {}

KVARRIRAWContext::KVARRIRAWContext(const QByteArray& fileData, const QSizeF& imageSize)
    : fFileData(fileData), fHeight(float(imageSize.height())), fWidth(float(imageSize.width()))
{
}

// Bytes take precedence over the path, and data that is empty but not null still counts as bytes.
// A returned dictionary means that a source was set, not that its header could be read.
std::optional<QVariantMap> KVARRIRAWContext::metadata()
{
    RawImageMetadata header;
    if (!fFileData.isNull()) {
        ArriRawImageDecoder().read(header, bytesOf(fFileData), std::size_t(fFileData.size()));
    } else if (!fFilePath.isEmpty()) {
        // Reads the header straight from the file and leaves fFileData null, so a later decode
        // still loads the frame itself.
        ArriRawImageReader().read(header, QFile::encodeName(fFilePath).constData());
    } else {
        return std::nullopt;
    }
    // Replaces a size given by the caller, and with it the downscale mode of later decodes.
    fWidth = float(header.u32(ARIL::kWidth.offset));
    fHeight = float(header.u32(ARIL::kHeight.offset));
    return dictionaryOfHeader(header);
}

// With only a path and nothing loaded yet, the settings come from a header that was never filled.
// The methods that decode call loadFileData first for this reason.
ArriRawDecoderSettings KVARRIRAWContext::decoderSettings(int proxyFactor)
{
    ArriRawDecoderSettings settings;
    RawImageMetadata header;
    if (!fFileData.isNull()) {
        ArriRawImageDecoder().read(header, bytesOf(fFileData), std::size_t(fFileData.size()));
    }
    // Comes before the other setters, which override parts of what the header chose.
    settings.setFromFileHeader(header);
    const float w = fWidth;
    // Two raw widths and their halves are special: 3414 and 1707 give mode 0, 2868 and 1434 give
    // mode 2, and any other width, the initial 0 included, gives mode 1. Comparing floats for
    // equality works because these whole numbers are exact in a float.
    settings.setDownscaleMode(w == 3414.0f || w == 1707.0f ? 0 : (w == 2868.0f || w == 1434.0f ? 2 : 1));
    settings.setDeBayeringMode(0);
    settings.setColorSpace(5);
    settings.setAnamorphFactor(1.0);
    switch (proxyFactor) {
    case 0:
    case 1:
        settings.setDeBayeringMode(2);
        settings.setProxyFactor(1);
        settings.setProxyMode(false);
        break;
    case 3:
        settings.setDeBayeringMode(0);
        settings.setProxyFactor(1);
        settings.setProxyMode(false);
        break;
    case 2:
    case 4:
        settings.setDeBayeringMode(0);
        settings.setProxyFactor(2);
        settings.setProxyMode(true);
        break;
    // Other factors keep debayering mode 0 from above and the proxy values that the settings
    // already have.
    default:
        break;
    }
    // Must stay after the switch, because it overrides the switch's choice: with an older
    // processing version the factors 0, 1 and 3 all end up with debayering mode 0.
    if (settings.getProcessingSettingsVersion() < 3) {
        settings.setDeBayeringMode(0);
        settings.setColorSpace(1);
    }
    return settings;
}

bool KVARRIRAWContext::loadFileData()
{
    // Bytes that are already there win, so a path set after loading is not read until the data is
    // set to null.
    if (!fFileData.isNull()) {
        return true;
    }
    QFile file(fFilePath);
    if (fFilePath.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        return fail(QStringLiteral("KVARRIRAW - cannot read %1: %2").arg(fFilePath, file.errorString()));
    }
    fFileData = file.readAll();
    return true;
}

QSize KVARRIRAWContext::decodedImageSize(int proxyFactor)
{
    if (!loadFileData()) {
        return {};
    }
    RawImageMetadata header;
    ArriRawImageDecoder().read(header, bytesOf(fFileData), std::size_t(fFileData.size()));
    FrameLayout layout;
    // Checks the header against the number of bytes present, so a frame that does not fit is
    // refused before anyone allocates a buffer for it.
    if (ErrorValue e = frameLayout(header, std::size_t(fFileData.size()), &layout); e.isError()) {
        fail(QString::fromUtf8(e.getMsg()));
        return {};
    }
    // Asks the settings instead of the factor, so the size follows what the decoder will really
    // do. An active area of 2880 x 1620 gives 1440 x 810, and odd sizes round down.
    if (decoderSettings(proxyFactor).halfSize()) {
        return QSize(layout.activeWidth / 2, layout.activeHeight / 2);
    }
    return QSize(layout.activeWidth, layout.activeHeight);
}

// The caller must have sized the buffer with decodedImageSize for the same factor; its real length
// cannot be checked here.
bool KVARRIRAWContext::writeDecodedImageDataIntoBuffer(std::uint16_t* buffer, int proxyFactor)
{
    const QSize size = decodedImageSize(proxyFactor);
    return !size.isEmpty() && writeDecodedImageDataIntoBuffer(buffer, size, proxyFactor);
}

bool KVARRIRAWContext::writeDecodedImageDataIntoBuffer(std::uint16_t* buffer, const QSize& size, int proxyFactor)
{
    if (!loadFileData()) {
        return false;
    }
    ArriRawImageDecoder decoder;
    RgbImageDataTpl<std::uint16_t> image;
    // Three samples of two bytes per pixel: 1440 x 810 needs 6998400 bytes. Negative sides are
    // raised to 0 first, since they would turn into huge values as size_t.
    const std::size_t bytes = std::size_t(std::max(size.width(), 0)) * std::size_t(std::max(size.height(), 0)) * 6;
    // Lays the image over the caller's buffer, so the decoder writes there without another copy.
    // The height comes before the width.
    if (ErrorValue e = image.map(buffer, bytes, size.height(), size.width(), "RGB", 0); e.isError()) {
        return fail(QString::fromUtf8(e.getMsg()));
    }
    decoder.setup(decoderSettings(proxyFactor));
    // hardware_concurrency may give 0 when the count is unknown, hence at least one.
    decoder.setNumCpus(int(std::max(1u, std::thread::hardware_concurrency())));
    const ErrorValue e = decoder.read(image, bytesOf(fFileData), std::size_t(fFileData.size()));
    if (e.isError()) {
        return fail(QString::fromUtf8(e.getMsg()));
    }
    // Only a finished decode clears the reason; asking for the size successfully leaves an older
    // one in place.
    fLastError.clear();
    return true;
}

// Gives false so that the bool methods can return it directly; decodedImageSize ignores the result
// and returns an empty size.
bool KVARRIRAWContext::fail(const QString& reason)
{
    fLastError = reason;
    KULogger::logMessage(
        QStringLiteral("error decoding arri raw: %1").arg(reason), 0, QStringLiteral("error"),
        QStringLiteral("KorvaneARRIRAWDecoder"),
        QVariantMap{{QStringLiteral("class"), QStringLiteral("KVARRIRAWContext")},
                    {QStringLiteral("prettyFunctionOutput"),
                     QStringLiteral("-[KVARRIRAWContext writeDecodedImageDataIntoBuffer:usingProxyFactor:]")},
                    {QStringLiteral("pointer"), QStringLiteral("0x%1").arg(quintptr(this), 0, 16)}});
    return false;
}
