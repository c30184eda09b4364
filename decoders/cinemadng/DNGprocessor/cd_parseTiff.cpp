/*
 * Looks up tags in a TIFF or DNG image held in memory and converts their values to C++ types.
 * configure has to succeed first: it learns the byte order, checks the first directory and chooses
 * the one of the main image. After that a getTag call goes through getlocalIFDEntry, which
 * searches the directories and records the entry in tag, and the numeric lists are then converted
 * element by element in readList according to the stored type. The single-value overloads call the
 * list overloads and accept exactly one element. tag and errorCode are overwritten by the next
 * lookup, so one object must not serve two threads at once.
 */
#include "decoders/cinemadng/DNGprocessor/cd_parseTiff.h"

#include "decoders/cinemadng/DNGprocessor/cd_diagnostics.h"
#include "decoders/cinemadng/DNGprocessor/cd_timing.h"

#include <cmath>
#include <cstring>
#include <iomanip>

namespace {

const char* const outsideText = "cd_parseTiff - tag data outside the buffer";
const char* const signedRangeText = "cd_parseTiff - tag value outside the signed rational range";
const int32_t signedMax = 2147483647;

// A RATIONAL that the signed rational's halving rule would turn into a zero denominator.
bool fitsSigned(const urational& u)
{
    // Values that both fit are taken unhalved. Otherwise 3000000000/1 is refused because 1 >> 1 is
    // 0, while 3000000000/2 passes because its denominator halves to 1.
    if (u.n <= uint32_t(signedMax) && u.d <= uint32_t(signedMax)) {
        return true;
    }
    return (u.n >> 1) == 0 || (u.d >> 1) != 0;
}

// Comparing as double matters: as a float the limit would round up to 2147483648 and let that
// value through. A NaN fails both comparisons and is refused.
bool fitsSigned(float f)
{
    return -double(signedMax) <= double(f) && double(f) <= double(signedMax);
}

}

std::ostream& operator<<(std::ostream& os, const localIFDEntry& entry)
{
    os << "localIFDEntry<"
       << " Tag: " << entry.Tag << ", Type: " << entry.Type << ", Count: " << entry.Count << ", FieldSize: " << entry.FieldSize
       << ", pValue: " << uint64_t(reinterpret_cast<uintptr_t>(entry.pValue)) << ", first 32 bytes : ";
    // The limit is what is left of the buffer, not FieldSize, so a short value is shown together
    // with the bytes that follow it.
    uint64_t shown = entry.pValue ? std::min<uint64_t>(32, entry.bytesAvailable) : 0;
    for (uint64_t i = 0; i < shown; ++i) {
        if (i > 0) {
            os << ",";
        }
        // Bytes are printed as signed numbers, so 0xFF appears as -1.
        os << int(int8_t(entry.pValue[i]));
    }
    return os << " >";
}

uint16_t cd_parseTiff::byteSwap(uint16_t v) const
{
    return swapBytes ? uint16_t((v >> 8) | (v << 8)) : v;
}

uint32_t cd_parseTiff::byteSwap(uint32_t v) const
{
    return swapBytes ? __builtin_bswap32(v) : v;
}

// The bytes are reversed as an integer, because the unswapped pattern is not a meaningful double
// and should not pass through floating-point operations.
double cd_parseTiff::byteSwap(double v) const
{
    if (!swapBytes) {
        return v;
    }
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    bits = __builtin_bswap64(bits);
    std::memcpy(&v, &bits, 8);
    return v;
}

// memcpy is used because a tag value may sit at an odd address, where reading through a uint16_t
// pointer would be undefined. The caller must already have checked that the bytes lie inside the
// buffer; this holds for the other getters too.
uint16_t cd_parseTiff::getSHORT(const char* p) const
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    return byteSwap(v);
}

uint32_t cd_parseTiff::getLONG(const char* p) const
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return byteSwap(v);
}

// The swap happens on the 32-bit pattern inside getLONG; only the corrected bits are viewed as a
// float.
float cd_parseTiff::getFLOAT(const char* p) const
{
    uint32_t bits = getLONG(p);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

double cd_parseTiff::getDOUBLE(const char* p) const
{
    double d;
    std::memcpy(&d, p, 8);
    return byteSwap(d);
}

// Numerator first, then denominator, eight bytes in all. A zero denominator is reported with the
// entry held in tag and replaced by 1, so 5/0 reads as 5/1 and later divisions stay defined.
urational cd_parseTiff::getRATIONAL(const char* p) const
{
    uint32_t n = getLONG(p);
    uint32_t d = getLONG(p + 4);
    if (d == 0) {
        cd_writeDiagnosticLine("");
        cd_writeDiagnosticLine("");
        cd_writeDiagnosticLine(" WARNING: ");
        cd_diagnosticLine() << std::setw(24) << "tag"
                            << "   = " << tag;
        cd_writeDiagnosticLine(" has Malformed Rational Number ");
        cd_diagnosticLine() << std::setw(24) << "n"
                            << "   = " << n;
        cd_diagnosticLine() << std::setw(24) << "d"
                            << "   = " << d;
        cd_writeDiagnosticLine("Setting d to 1... ");
        d = 1;
    }
    return urational(n, d);
}

// Same layout and zero-denominator rule as getRATIONAL, with both halves read as signed.
srational cd_parseTiff::getSRATIONAL(const char* p) const
{
    int32_t n = getSLONG(p);
    int32_t d = getSLONG(p + 4);
    if (d == 0) {
        cd_writeDiagnosticLine("");
        cd_writeDiagnosticLine("");
        cd_writeDiagnosticLine(" WARNING: ");
        cd_diagnosticLine() << std::setw(24) << "tag"
                            << "   = " << tag;
        cd_writeDiagnosticLine(" has Malformed Rational Number ");
        cd_diagnosticLine() << std::setw(24) << "n"
                            << "   = " << n;
        cd_diagnosticLine() << std::setw(24) << "d"
                            << "   = " << d;
        cd_writeDiagnosticLine("Setting d to 1... ");
        d = 1;
    }
    return srational(n, d);
}

// Accepts a directory only if its two-byte entry count and all its 12-byte entries lie in the
// buffer; searchIFD relies on this and checks nothing itself. At offset 8 with 10 entries the
// buffer must hold 8 + 2 + 120 = 130 bytes.
cd_parseTiff::IFD* cd_parseTiff::checkedIFD(uint32_t offset) const
{
    // The sum is made in 64 bits, since an offset close to 2^32 would wrap round in 32 bits and
    // pass.
    if (uint64_t(offset) + 2 > imageBufferSize) {
        throw outsideText;
    }
    uint16_t entries = getSHORT(imageBuffer + offset);
    if (uint64_t(offset) + 2 + 12ull * entries > imageBufferSize) {
        throw outsideText;
    }
    return imageBuffer + offset;
}

// Prepares the object for a new buffer, which the caller must keep alive while tags are read.
// Broken structure is thrown; the return value is the error code left by the lookup of
// NewSubFileType.
int32_t cd_parseTiff::configure(const char* buffer, unsigned long long size)
{
    cd_timing timer;
    errorCode = 0;
    // Bytes per element, indexed by the type codes 0 to 13; getlocalIFDEntry refuses larger codes
    // before it uses this table.
    typeSizes = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4};
    imageBuffer = buffer;
    imageBufferSize = size;
    ifd0 = nullptr;
    mainIFD = nullptr;
    if (!buffer) {
        throw "cd_parseTiff - the imageBuffer may not be null";
    }
    // This also guarantees that the eight header bytes read below exist.
    if (size < 100) {
        throw "cd_parseTiff - the imageBufferSize may not be < 100";
    }
    // Read without swapping: both halves of either mark are equal, so it looks the same in both
    // byte orders. swapBytes must be set before the first getSHORT or getLONG.
    std::memcpy(&byteOrder, buffer, 2);
    if (byteOrder != 0x4949 && byteOrder != 0x4D4D) {
        throw "cd_parseTiff - illegal byte order tag";
    }
    swapBytes = byteOrder != getNativeByteOrder();
    if (getSHORT(buffer + 2) != 42) {
        throw "cd_parseTiff - illegal TIFF version";
    }
    IFD* first = checkedIFD(getOFFSET(buffer + 4));
    // Set only after the check, so an object whose configure threw earlier still has a null ifd0
    // and locateTag refuses to work with it.
    ifd0 = first;

    uint32_t subFileType = 0;
    // mainIFD is still null here, so the lookup sees IFD 0 alone.
    getTag(NewSubFileType, &subFileType);
    // If IFD 0 is the main image, mainIFD stays null and later lookups go straight to IFD 0.
    if (errorCode == 1010) {
        cd_writeDiagnosticLine("No newSubFileType in ifd 0. Assuming ifd 0 is main image");
        errorCode = 0;
    } else if (subFileType != 0) {
        cd_writeDiagnosticLine("Looking in subIFDs");
        std::vector<uint32_t> subIFDs;
        if (getTag(SubIFDs, &subIFDs) == 0) {
            for (uint32_t offset : subIFDs) {
                // Set before the lookup so that this directory is searched first. If it has no
                // NewSubFileType, the lookup falls back to the non-zero value of IFD 0 and the
                // loop moves on. When the loop stops, mainIFD is the directory found.
                mainIFD = checkedIFD(offset);
                getTag(NewSubFileType, &subFileType);
                // A failed lookup in one candidate is not a failure of configure.
                errorCode = 0;
                if (subFileType == 0) {
                    cd_writeDiagnosticLine("newSubFileType 0 found in a subIFD");
                    break;
                }
            }
        }
        // Reached with a non-zero value both when no candidate matched and when IFD 0 has no
        // SubIFDs tag.
        if (subFileType != 0) {
            throw "cd_parseTiff - newSubFileType must be 0 at the end of parsing";
        }
    }
    ioStats.timeOpen += timer.time();
    return errorCode;
}

// Scans linearly, so the entries need not be sorted, and the first of two entries with the same
// tag wins. An entry holds the tag at byte 0, the type at 2, the count at 4 and the value or its
// offset at 8. A null directory counts as one without the tag.
const char* cd_parseTiff::searchIFD(int tagCode, IFD* ifd) const
{
    if (!ifd) {
        return nullptr;
    }
    uint16_t entries = getSHORT(ifd);
    for (uint16_t i = 0; i < entries; ++i) {
        const char* entry = ifd + 2 + 12 * i;
        if (getSHORT(entry) == tagCode) {
            return entry;
        }
    }
    return nullptr;
}

const char* cd_parseTiff::locateTag(int tagCode)
{
    if (!ifd0) {
        throw "ifd0 != NULL";
    }
    errorCode = 0;
    // The main image's directory takes precedence; a tag it lacks, such as a camera name stored
    // once for the whole file, is taken from IFD 0.
    const char* entry = searchIFD(tagCode, mainIFD);
    if (!entry) {
        entry = searchIFD(tagCode, ifd0);
    }
    if (!entry) {
        errorCode = 1010;
    }
    return entry;
}

// Fills tag with the type, count and checked position of the value. If the tag is absent, the
// entry of the previous lookup stays in tag, so callers must look at the return value before using
// it.
int32_t cd_parseTiff::getlocalIFDEntry(int tagCode)
{
    const char* entry = locateTag(tagCode);
    if (errorCode != 0) {
        return errorCode;
    }
    localIFDEntry found;
    found.Tag = uint16_t(tagCode);
    found.Type = getSHORT(entry + 2);
    found.Count = getLONG(entry + 4);
    if (found.Type > TIFF_IFD) {
        throw "cd_parseTiff - unknown tag type";
    }
    // 64 bits are needed because a 32-bit count times an element size of 8 can exceed 32 bits.
    uint64_t fieldSize = uint64_t(found.Count) * uint64_t(typeSizes[found.Type]);
    // Up to four bytes are stored in the entry itself, more than that elsewhere: two SHORTs (4
    // bytes) are read at entry + 8, three (6 bytes) through the offset found there.
    if (fieldSize > 4) {
        uint64_t offset = getOFFSET(entry + 8);
        if (offset + fieldSize > imageBufferSize) {
            throw outsideText;
        }
        found.pValue = imageBuffer + offset;
    } else if (fieldSize > 0) {
        found.pValue = entry + 8;
    } else {
        // A count of 0 or type 0 leaves nothing to read; pValue stays null, and the callers stop
        // on 1003 before touching it.
        errorCode = 1003;
    }
    found.FieldSize = uint32_t(fieldSize);
    found.bytesAvailable = found.pValue ? imageBufferSize - uint64_t(found.pValue - imageBuffer) : 0;
    tag = found;
    return errorCode;
}

// Prints the current entry and always throws, so the conversion that called it never goes on to
// the next element.
void cd_parseTiff::refuseType(const char* text) const
{
    cd_diagnosticLine() << std::setw(24) << "tag.Tag"
                        << "   = " << tag.Tag;
    cd_diagnosticLine() << std::setw(24) << "tag.Type"
                        << "   = " << tag.Type;
    cd_diagnosticLine() << std::setw(24) << "tag.Count"
                        << "   = " << tag.Count;
    throw text;
}

// Shared body of the numeric list overloads. convert receives the address of one stored element
// and writes one output element, choosing the getter by tag.Type. The list is cleared first, so
// after a failed lookup it is empty.
template <typename T, typename Convert>
int32_t cd_parseTiff::readList(tiffTagCodes code, std::vector<T>* value, Convert convert)
{
    cd_timing timer;
    value->clear();
    if (getlocalIFDEntry(code) != 0) {
        return errorCode;
    }
    // The step follows the type in the file, not T: a list of uint32_t filled from SHORTs advances
    // two bytes at a time.
    const int32_t size = typeSizes[tag.Type];
    // The count has been checked against the buffer and an element takes at least one byte, so a
    // false count cannot ask for more elements than the file has bytes.
    value->resize(tag.Count);
    for (uint32_t i = 0; i < tag.Count; ++i) {
        convert(tag.pValue + uint64_t(i) * size, (*value)[i]);
    }
    ioStats.timeDataProcessing += timer.time();
    ioStats.bytesProcessed += tag.Count;
    return errorCode;
}

// List selects which list overload does the reading. With a count other than 1 nothing is picked
// from the list: four stored values give zero and 1011.
template <typename T, typename List> int32_t cd_parseTiff::readSingle(tiffTagCodes code, T* value, T zero)
{
    List list;
    int32_t status = getTag(code, &list);
    if (status == 0 && list.size() == 1) {
        *value = list[0];
        return status;
    }
    *value = zero;
    // A failed lookup keeps its own code, 1003 or 1010; only a successful one with the wrong count
    // becomes 1011.
    if (status == 0) {
        errorCode = 1011;
    }
    return errorCode;
}

int32_t cd_parseTiff::getTag(tiffTagCodes code, std::vector<uint32_t>* value)
{
    return readList(code, value, [this](const char* p, uint32_t& out) {
        switch (tag.Type) {
        case TIFF_LONG:
            out = getLONG(p);
            break;
        case TIFF_SHORT:
            out = getSHORT(p);
            break;
        case TIFF_BYTE:
            out = getBYTE(p);
            break;
        default:
            refuseType("cd_parseTiff - type of unrecognized tag is not LONG");
        }
    });
}

// LONG is refused even if the values would fit, so nothing is cut down to 16 bits silently.
int32_t cd_parseTiff::getTag(tiffTagCodes code, std::vector<uint16_t>* value)
{
    return readList(code, value, [this](const char* p, uint16_t& out) {
        switch (tag.Type) {
        case TIFF_SHORT:
            out = getSHORT(p);
            break;
        case TIFF_BYTE:
            out = getBYTE(p);
            break;
        default:
            refuseType("tag.Type == TIFF_SHORT");
        }
    });
}

int32_t cd_parseTiff::getTag(tiffTagCodes code, std::vector<uint8_t>* value)
{
    return readList(code, value, [this](const char* p, uint8_t& out) {
        if (tag.Type != TIFF_BYTE) {
            refuseType("tag.Type == TIFF_BYTE");
        }
        out = getBYTE(p);
    });
}

// ASCII ends at the first NUL, so of several strings packed into one tag only the first is
// returned. BYTE data is taken whole, including NUL bytes. Neither path needs a null check,
// because an empty value has already returned 1003.
int32_t cd_parseTiff::getTag(tiffTagCodes code, std::string* value)
{
    cd_timing timer;
    value->clear();
    if (getlocalIFDEntry(code) != 0) {
        return errorCode;
    }
    if (tag.Type == TIFF_ASCII) {
        // A value without a NUL ends at its count.
        const void* nul = std::memchr(tag.pValue, 0, tag.Count);
        size_t length = nul ? size_t(static_cast<const char*>(nul) - tag.pValue) : size_t(tag.Count);
        value->assign(tag.pValue, length);
    } else if (tag.Type == TIFF_BYTE) {
        value->assign(tag.pValue, tag.Count);
    } else {
        refuseType("tag.Type == TIFF_ASCII");
    }
    ioStats.timeDataProcessing += timer.time();
    ioStats.bytesProcessed += value->size();
    return errorCode;
}

// Signed and floating-point types are refused, as this type cannot hold a negative value.
int32_t cd_parseTiff::getTag(tiffTagCodes code, std::vector<urational>* value)
{
    return readList(code, value, [this](const char* p, urational& out) {
        switch (tag.Type) {
        case TIFF_BYTE:
            out = urational(uint32_t(getBYTE(p)));
            break;
        case TIFF_SHORT:
            out = urational(uint32_t(getSHORT(p)));
            break;
        case TIFF_LONG:
            out = urational(getLONG(p));
            break;
        case TIFF_RATIONAL:
            out = getRATIONAL(p);
            break;
        default:
            refuseType("cd_parseTiff - type of unrecognized tag is not RATIONAL");
        }
    });
}

// An unsigned SHORT is refused because a value such as 40000 does not fit in int16_t.
int32_t cd_parseTiff::getTag(tiffTagCodes code, std::vector<int16_t>* value)
{
    return readList(code, value, [this](const char* p, int16_t& out) {
        switch (tag.Type) {
        case TIFF_SSHORT:
            out = getSSHORT(p);
            break;
        case TIFF_BYTE:
            out = int16_t(getBYTE(p));
            break;
        default:
            refuseType("cd_parseTiff - type of unrecognized tag is not SSHORT");
        }
    });
}

// The accepted types all fit in int32_t; LONG is refused because it can hold values above
// 2147483647.
int32_t cd_parseTiff::getTag(tiffTagCodes code, std::vector<int32_t>* value)
{
    return readList(code, value, [this](const char* p, int32_t& out) {
        switch (tag.Type) {
        case TIFF_BYTE:
            out = getBYTE(p);
            break;
        case TIFF_SHORT:
            out = getSHORT(p);
            break;
        case TIFF_SSHORT:
            out = getSSHORT(p);
            break;
        case TIFF_SLONG:
            out = getSLONG(p);
            break;
        default:
            refuseType("cd_parseTiff - type of unrecognized tag is not SLONG");
        }
    });
}

// Takes the widest choice of the rational lists. LONG, RATIONAL and FLOAT can exceed the signed
// range, so they are checked and throw instead of wrapping.
int32_t cd_parseTiff::getTag(tiffTagCodes code, std::vector<srational>* value)
{
    return readList(code, value, [this](const char* p, srational& out) {
        switch (tag.Type) {
        case TIFF_BYTE:
            out = srational(uint32_t(getBYTE(p)));
            break;
        case TIFF_SHORT:
            out = srational(uint32_t(getSHORT(p)));
            break;
        case TIFF_LONG: {
            uint32_t v = getLONG(p);
            if (v > uint32_t(signedMax)) {
                throw signedRangeText;
            }
            out = srational(v);
            break;
        }
        case TIFF_RATIONAL: {
            // A zero denominator has already become 1 here, so 3000000000/0 is checked as
            // 3000000000/1 and throws.
            urational u = getRATIONAL(p);
            if (!fitsSigned(u)) {
                throw signedRangeText;
            }
            out = srational(u);
            break;
        }
        case TIFF_SBYTE:
            out = srational(int32_t(getSBYTE(p)));
            break;
        case TIFF_SSHORT:
            out = srational(int32_t(getSSHORT(p)));
            break;
        case TIFF_SLONG:
            out = srational(getSLONG(p));
            break;
        case TIFF_SRATIONAL:
            out = getSRATIONAL(p);
            break;
        case TIFF_FLOAT: {
            float f = getFLOAT(p);
            if (!fitsSigned(f)) {
                throw signedRangeText;
            }
            out = srational(f);
            break;
        }
        default:
            refuseType("cd_parseTiff - type of unrecognized tag is not SRATIONAL");
        }
    });
}

namespace {

// The numeric element types that the float lists take; rationals as their single-precision value.
template <typename T> bool readNumber(const cd_parseTiff& parser, uint16_t type, const char* p, T& out)
{
    switch (type) {
    case TIFF_BYTE:
        out = T(parser.getBYTE(p));
        return true;
    case TIFF_SHORT:
        out = T(parser.getSHORT(p));
        return true;
    case TIFF_LONG:
        out = T(parser.getLONG(p));
        return true;
    case TIFF_SBYTE:
        out = T(parser.getSBYTE(p));
        return true;
    case TIFF_SSHORT:
        out = T(parser.getSSHORT(p));
        return true;
    case TIFF_SLONG:
        out = T(parser.getSLONG(p));
        return true;
    case TIFF_RATIONAL:
        // The conversion to float comes first, so even a list of doubles gets only about seven
        // significant digits from a rational.
        out = T(float(parser.getRATIONAL(p)));
        return true;
    case TIFF_SRATIONAL:
        out = T(float(parser.getSRATIONAL(p)));
        return true;
    case TIFF_FLOAT:
        out = T(parser.getFLOAT(p));
        return true;
    case TIFF_DOUBLE:
        out = T(parser.getDOUBLE(p));
        return true;
    // Text, undefined bytes and directory offsets are not numbers; the caller turns false into
    // refuseType.
    default:
        return false;
    }
}

}

// Large integers and doubles are rounded to float: the LONG 16777217 becomes 16777216.
int32_t cd_parseTiff::getTag(tiffTagCodes code, std::vector<float>* value)
{
    return readList(code, value, [this](const char* p, float& out) {
        if (!readNumber(*this, tag.Type, p, out)) {
            refuseType("cd_parseTiff - type of unrecognized tag is not FLOAT");
        }
    });
}

int32_t cd_parseTiff::getTag(tiffTagCodes code, std::vector<double>* value)
{
    return readList(code, value, [this](const char* p, double& out) {
        if (!readNumber(*this, tag.Type, p, out)) {
            refuseType("cd_parseTiff - type of unrecognized tag is not DOUBLE");
        }
    });
}

// This and the following overloads store zero on failure, so only the return value tells a real 0
// from a missing tag.
int32_t cd_parseTiff::getTag(tiffTagCodes code, uint32_t* value)
{
    return readSingle<uint32_t, std::vector<uint32_t>>(code, value, 0);
}

int32_t cd_parseTiff::getTag(tiffTagCodes code, uint16_t* value)
{
    return readSingle<uint16_t, std::vector<uint16_t>>(code, value, 0);
}

int32_t cd_parseTiff::getTag(tiffTagCodes code, int16_t* value)
{
    return readSingle<int16_t, std::vector<int16_t>>(code, value, 0);
}

int32_t cd_parseTiff::getTag(tiffTagCodes code, int32_t* value)
{
    return readSingle<int32_t, std::vector<int32_t>>(code, value, 0);
}

int32_t cd_parseTiff::getTag(tiffTagCodes code, urational* value)
{
    return readSingle<urational, std::vector<urational>>(code, value, urational());
}

int32_t cd_parseTiff::getTag(tiffTagCodes code, srational* value)
{
    return readSingle<srational, std::vector<srational>>(code, value, srational());
}

int32_t cd_parseTiff::getTag(tiffTagCodes code, float* value)
{
    return readSingle<float, std::vector<float>>(code, value, 0.0f);
}

int32_t cd_parseTiff::getTag(tiffTagCodes code, double* value)
{
    return readSingle<double, std::vector<double>>(code, value, 0.0);
}
