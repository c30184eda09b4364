/*
 * Gives the plain value types their constructors and their text form for logs. The rational
 * constructors bring numbers into 32-bit numerator and denominator pairs and throw a constant text
 * for what does not fit. They share two rules: a zero numerator passed in takes the denominator 1,
 * and a zero denominator under any other numerator is refused. Results are not reduced to lowest
 * terms.
 */
#include "decoders/cinemadng/DNGprocessor/cd_genericStructs.h"

#include "decoders/cinemadng/DNGprocessor/cd_SMPTETimeCode.h"

#include <cmath>
#include <cstring>

namespace {

// Fixed 32-bit limits, whatever the width of long on the platform, although the thrown texts speak
// of LONG_MAX and ULONG_MAX.
const int64_t signedLimit = 2147483647;
const int64_t unsignedLimit = 4294967295;

}

keycode::keycode(int32_t mfc, int32_t type, int32_t pre, int32_t cnt, int32_t offset, int32_t perFrame, int32_t perCount)
    : filmMfcCode(mfc), filmType(type), prefix(pre), count(cnt), perfOffset(offset), perfsPerFrame(perFrame),
      perfsPerCount(perCount)
{
}

srational::srational(int32_t n1) : n(n1), d(1) {}

srational::srational(int32_t n1, int32_t d1) : n(n1), d(d1)
{
    // Comes before the check for zero, so 0/0 is accepted and becomes 0/1.
    if (n == 0) {
        d = 1;
    }
    if (d == 0) {
        throw "d != 0";
    }
}

srational::srational(uint32_t n1)
{
    if (n1 > uint32_t(signedLimit)) {
        throw "n1 <= LONG_MAX";
    }
    n = int32_t(n1);
    d = 1;
}

srational::srational(uint32_t n1, uint32_t d1)
{
    // Halving both parts keeps the ratio, up to the lost low bits, and brings any 32-bit value
    // within the signed range: 4000000000/2 becomes 2000000000/1. The zero test has to follow,
    // since 1/4000000000 halves to a zero numerator and ends as 0/1.
    if (n1 > uint32_t(signedLimit) || d1 > uint32_t(signedLimit)) {
        n1 >>= 1;
        d1 >>= 1;
    }
    n = int32_t(n1);
    d = int32_t(d1);
    if (n == 0) {
        d = 1;
    }
    if (d == 0) {
        throw "d != 0";
    }
}

srational::srational(const urational& u) : srational(u.n, u.d) {}

srational::srational(float f)
{
    // Written as a negated range so that NaN, which fails every comparison, is refused too.
    if (!(-double(signedLimit) <= double(f) && double(f) <= double(signedLimit))) {
        throw "LONG_MIN <= F && F <= LONG_MAX";
    }
    if (f == 0) {
        n = 0;
        d = 1;
        return;
    }
    double magnitude = std::fabs(double(f));
    // Takes the largest denominator that keeps the numerator within the limit, for the finest
    // resolution. 2.5 gives the denominator 858993458 and the numerator 2147483645. The sign stays
    // in the numerator.
    double den = magnitude <= 1 ? double(signedLimit) : std::trunc(double(signedLimit) / magnitude);
    double num = std::trunc(double(f) * den);
    n = int32_t(num);
    d = int32_t(den);
}

urational::urational(uint32_t n1) : n(n1), d(1) {}

urational::urational(uint32_t n1, uint32_t d1) : n(n1), d(d1)
{
    if (n == 0) {
        d = 1;
    }
    if (d == 0) {
        throw "d != 0";
    }
}

urational::urational(const srational& s) : urational(uint32_t(s.n), uint32_t(s.d)) {}

urational::urational(float f)
{
    // The negated range refuses NaN along with negative values.
    if (!(0 <= double(f) && double(f) <= double(unsignedLimit))) {
        throw "0 <= F && F <= ULONG_MAX";
    }
    if (f == 0) {
        n = 0;
        d = 1;
        return;
    }
    double value = double(f);
    double den = value <= 1 ? double(unsignedLimit) : std::trunc(double(unsignedLimit) / value);
    // The cap guards against rounding in the product, because converting a double beyond the range
    // of uint32_t is undefined.
    double num = std::fmin(std::trunc(value * den), double(unsignedLimit));
    n = uint32_t(num);
    d = uint32_t(den);
}

std::ostream& operator<<(std::ostream& os, const IOstats& v)
{
    return os << "IOstats<"
              << " bytesProcessed:" << v.bytesProcessed << ", timeConfigure:" << v.timeConfigure << ", timeOpen:" << v.timeOpen
              << ", timeDataProcessing:" << v.timeDataProcessing << ", timeClose:" << v.timeClose << " >";
}

std::ostream& operator<<(std::ostream& os, const keycode& v)
{
    return os << "keycode<"
              << " filmMfcCode:" << v.filmMfcCode << ", filmType:" << v.filmType << ", prefix:" << v.prefix
              << ", count:" << v.count << ", perfOffset:" << v.perfOffset << ", perfsPerFrame:" << v.perfsPerFrame
              << ", perfsPerCount:" << v.perfsPerCount << " >";
}

std::ostream& operator<<(std::ostream& os, const srational& v)
{
    return os << v.n << "/" << v.d;
}

std::ostream& operator<<(std::ostream& os, const urational& v)
{
    return os << v.n << "/" << v.d;
}

std::ostream& operator<<(std::ostream& os, const v2f& v)
{
    return os << "(" << v.x << "," << v.y << ")";
}

std::ostream& operator<<(std::ostream& os, const timecode& v)
{
    // The two words are copied in memory order, so the first byte of timeAndFlags becomes byte 0
    // of the record, where the frame digits are.
    smpte_timeCode record;
    std::memcpy(record.bytes, &v.timeAndFlags, 4);
    std::memcpy(record.bytes + 4, &v.userData, 4);
    // The rate of 24 selects the flag layout outside the 25 family and prints no ".0" for a clear
    // field bit. The object needs a name because its operator takes a non-const reference, as
    // printing decodes it.
    cd_timeCode tc(&record, 24.0f);
    return os << tc;
}

std::ostream& operator<<(std::ostream& os, const HeaderInfo& v)
{
    return os << "HeaderInfo<"
              << " whiteLuminance:" << v.whiteLuminance << ", adoptedNeutral:" << v.adoptedNeutral << ", owner:" << v.owner
              << ", comments:" << v.comments << ", capDate:" << v.capDate << ", utcOffset:" << v.utcOffset
              << ", longitude:" << v.longitude << ", latitude:" << v.latitude << ", altitude:" << v.altitude
              << ", focus:" << v.focus << ", expTime:" << v.expTime << ", aperture:" << v.aperture
              << ", isoSpeed:" << v.isoSpeed << ", " << v.timeCode << ", " << v.keyCode
              << ", framesPerSecond:" << v.framesPerSecond << ", orientation:" << v.orientation << ", artist:" << v.artist
              << ", make:" << v.make << ", model:" << v.model << ", software:" << v.software << ", dateTime:" << v.dateTime
              << ", copyright:" << v.copyright << ", imagenumber:" << v.imagenumber << " >";
}
