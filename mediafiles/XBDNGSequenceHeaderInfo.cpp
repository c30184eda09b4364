/*
 * Turns the metadata of CinemaDNG frames into header values in two stages. imageInfoWithMetadata()
 * runs first, on the dictionary of a single frame, and adds rate, time code and drop flag under
 * keys of its own; the getters later read the stored first frame through firstInfoValue(). The
 * helpers parse text forms and BCD bytes and report unusable input as none, false or -1, so that a
 * bad tag gives a missing value and not a wrong number.
 */
#include "mediafiles/XBDNGSequenceHeaderInfo.h"

#include "mediafiles/internal/XBHeaderReaderSupport.h"

#include <cmath>

XB_REGISTER_HEADER_INFO(XBDNGSequenceHeaderInfo);

namespace {

// The first three names must match the keys that imageInfoWithMetadata() inserts, or the time code
// values would not be found under them.
const XBSequenceTimecodeKeys kXBDNGTimecodeKeys = {
    "DNGDropFlag",
    "DNGFrameRate",
    "DNGTimecode",
    "CinemaDNG metadata doesn't contain drop flag!",
    "CinemaDNG metadata doesn't contain fps!",
    "CinemaDNG metadata doesn't contain start tc!",
    "CinemaDNG metadata doesn't contain end tc!",
};

QVariant xbDNGText(const QVariant& value)
{
    // An absent value converts to an empty string, so absent, empty and blank texts all come out
    // as none.
    const QString text = value.toString().trimmed();
    return text.isEmpty() ? QVariant() : QVariant(text);
}

// "{w, h}" (the size's text form) → its two numbers.
bool xbDNGSize(const QVariant& value, double& width, double& height)
{
    QString text = value.toString().trimmed();
    if (!text.startsWith(QLatin1Char('{')) || !text.endsWith(QLatin1Char('}')))
        return false;
    // For "{4096, 2160}" the braces are cut off and the split gives "4096" and " 2160", which is
    // trimmed to 2160. Without exactly two parts both flags stay false and the size is refused.
    const QStringList parts = text.mid(1, text.size() - 2).split(QLatin1Char(','));
    bool okWidth = false, okHeight = false;
    if (parts.size() == 2) {
        width = parts[0].trimmed().toDouble(&okWidth);
        height = parts[1].trimmed().toDouble(&okHeight);
    }
    return okWidth && okHeight && width > 0 && height > 0;
}

// "n/d" → n / d; none for a zero or malformed denominator.
std::optional<double> xbDNGRational(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char('/'));
    bool okN = false, okD = false;
    const double n = parts.value(0).toDouble(&okN);
    // "24000/1001" gives about 23.976. A plain "24" has one part, so okD stays false and the
    // result is none, as it is for a zero, negative or non-finite rate.
    const double d = parts.size() == 2 ? parts[1].toDouble(&okD) : 0.0;
    if (!okN || !okD || d == 0.0 || !std::isfinite(n / d) || n / d <= 0.0)
        return std::nullopt;
    return n / d;
}

// Decodes one BCD byte: 0x59 with mask 0x7 gives tens 5 and units 9, so 59. The mask drops the
// flag bits above the tens digit. A units digit over 9 gives -1, while the tens are not checked
// here: 0x75 gives 75, and the caller has to test the range.
int xbBCD(unsigned byte, unsigned tensMask)
{
    const unsigned units = byte & 0x0f, tens = (byte >> 4) & tensMask;
    return units > 9 ? -1 : int(tens * 10 + units);
}

} // namespace

QVariantMap XBDNGSequenceHeaderInfo::imageInfoWithMetadata(const QVariantMap& metadata)
{
    // Starts from a copy, so the frame's own entries stay available to the getters next to the
    // added ones.
    QVariantMap info = metadata;
    if (const auto rate = xbDNGRational(metadata.value(QStringLiteral("frameRate")).toString()))
        info.insert(QStringLiteral("DNGFrameRate"), *rate);
    // SMPTE 12M: frames (drop flag in bit 6), seconds, minutes, hours, each BCD.
    const QVariantList codes = metadata.value(QStringLiteral("timeCodes")).toList();
    if (codes.size() >= 4) {
        // Example: the bytes 0x52, 0x03, 0x02, 0x01 give "01:02:03;12". In 0x52 bit 6 is set,
        // which means drop frame, and the mask 0x3 takes that bit out of the tens digit, 5,
        // leaving 1 and so 12 frames.
        const unsigned framesByte = codes[0].toUInt();
        const int frames = xbBCD(framesByte, 0x3), seconds = xbBCD(codes[1].toUInt(), 0x7),
                  minutes = xbBCD(codes[2].toUInt(), 0x7), hours = xbBCD(codes[3].toUInt(), 0x3);
        // One bad field rejects the whole time code, and the drop flag with it. Frames are tested
        // only for valid BCD, not against the frame rate.
        if (frames >= 0 && seconds >= 0 && seconds < 60 && minutes >= 0 && minutes < 60 && hours >= 0 && hours < 24) {
            const bool drop = framesByte & 0x40;
            info.insert(QStringLiteral("DNGTimecode"), QStringLiteral("%1:%2:%3%4%5")
                                                           .arg(hours, 2, 10, QLatin1Char('0'))
                                                           .arg(minutes, 2, 10, QLatin1Char('0'))
                                                           .arg(seconds, 2, 10, QLatin1Char('0'))
                                                           .arg(drop ? QLatin1Char(';') : QLatin1Char(':'))
                                                           .arg(frames, 2, 10, QLatin1Char('0')));
            info.insert(QStringLiteral("DNGDropFlag"), drop ? QStringLiteral("drop") : QStringLiteral("nondrop"));
        }
    }
    return info;
}

const XBSequenceTimecodeKeys& XBDNGSequenceHeaderInfo::timecodeKeys() const
{
    return kXBDNGTimecodeKeys;
}

QVariant XBDNGSequenceHeaderInfo::clipFps() const
{
    return firstInfoValue(QStringLiteral("DNGFrameRate"));
}

QVariant XBDNGSequenceHeaderInfo::camera() const
{
    // "cameraModel" takes precedence; "model" is used only when the first is absent or blank.
    const QVariant unique = xbDNGText(firstInfoValue(QStringLiteral("cameraModel")));
    return unique.isValid() ? unique : xbDNGText(firstInfoValue(QStringLiteral("model")));
}

QVariant XBDNGSequenceHeaderInfo::cameraSerial() const
{
    return xbDNGText(firstInfoValue(QStringLiteral("cameraNumber")));
}

QVariant XBDNGSequenceHeaderInfo::pixelWidth() const
{
    double width = 0, height = 0;
    // Width and height come from the same text, so both are none unless both numbers parse and are
    // positive. A fractional size is rounded to the nearest whole pixel.
    return xbDNGSize(firstInfoValue(QStringLiteral("defaultCropSize")), width, height) ? QVariant(qint64(std::lround(width)))
                                                                                       : QVariant();
}

QVariant XBDNGSequenceHeaderInfo::pixelHeight() const
{
    double width = 0, height = 0;
    return xbDNGSize(firstInfoValue(QStringLiteral("defaultCropSize")), width, height) ? QVariant(qint64(std::lround(height)))
                                                                                       : QVariant();
}

QVariant XBDNGSequenceHeaderInfo::rawPixelWidth() const
{
    const QVariant value = firstInfoValue(QStringLiteral("imageWidth"));
    // Text that is not a number converts to 0, so this one test turns absent, malformed, zero and
    // negative values into none.
    return value.toLongLong() > 0 ? value : QVariant();
}

QVariant XBDNGSequenceHeaderInfo::rawPixelHeight() const
{
    const QVariant value = firstInfoValue(QStringLiteral("imageHeight"));
    return value.toLongLong() > 0 ? value : QVariant();
}

QVariant XBDNGSequenceHeaderInfo::asa() const
{
    const QVariant value = firstInfoValue(QStringLiteral("isoSpeed"));
    return value.toDouble() > 0 ? value : QVariant();
}

QVariant XBDNGSequenceHeaderInfo::whitepointKelvin() const
{
    return firstInfoValue(QStringLiteral("asShotWhiteBalance"));
}

QVariant XBDNGSequenceHeaderInfo::whitepointCCShift() const
{
    return firstInfoValue(QStringLiteral("asShotCCShift"));
}
