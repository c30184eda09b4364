/*
 * Writes a complete uncompressed DNG file into memory, with tags and samples a test can replace.
 * The setters only record tags; bytes() merges them over the standard ones, drops the removed ones
 * and lays out the file. It builds the tags twice, first to measure the directories and values and
 * then again with the real offsets. The file holds the header, one or two directories, the longer
 * values, an optional preview and the image rows, in that order.
 */
#include "decoders/cinemadng/DNGprocessor/tests/support/KVDNGTestWriter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>

namespace {

// The preview is a single row of four RGB pixels at 8 bits, 12 bytes in all.
const uint16_t previewWidth = 4;

bool allIntegral(const std::vector<double>& values, double limit)
{
    // NaN fails the first comparison and counts as not integral; an empty list passes.
    return std::all_of(values.begin(), values.end(), [limit](double v) { return v >= 0 && v <= limit && std::floor(v) == v; });
}

// Numerator/denominator pairs over a fixed denominator.
std::vector<double> rationalPairs(const std::vector<double>& values, double denominator)
{
    std::vector<double> pairs;
    for (double v : values) {
        // Rounding matters because a product such as 3.2406 * 10000 may land just below the whole
        // number.
        pairs.push_back(std::round(v * denominator));
        pairs.push_back(denominator);
    }
    return pairs;
}

class ByteSink
{
public:
    explicit ByteSink(bool big) : big(big) {}

    void put(uint64_t value, int size)
    {
        for (int i = 0; i < size; ++i) {
            int shift = big ? 8 * (size - 1 - i) : 8 * i;
            out.push_back(uint8_t(value >> shift));
        }
    }
    void putAt(size_t at, uint64_t value, int size)
    {
        for (int i = 0; i < size; ++i) {
            int shift = big ? 8 * (size - 1 - i) : 8 * i;
            out[at + size_t(i)] = uint8_t(value >> shift);
        }
    }

    bool big;
    std::vector<uint8_t> out;
};

// Turns a tag's values into bytes in the file's order. Raw bytes pass through untouched, so
// whoever sets them must already have put them in that order.
std::vector<uint8_t> encodeValue(const KVDNGTestWriter::Tag& tag, bool big)
{
    if (tag.rawSet) {
        return tag.raw;
    }
    ByteSink sink(big);
    for (double v : tag.values) {
        switch (tag.type) {
        case 1:
        case 2:
        case 6:
        case 7:
            // Going through int64_t keeps negative values defined: -15372 becomes the low bytes of
            // its two's complement, FFFFC3F4 in four bytes.
            sink.put(uint64_t(int64_t(v)), 1);
            break;
        case 3:
        case 8:
            sink.put(uint64_t(int64_t(v)), 2);
            break;
        case 4:
        case 9:
        case 13:
        case 5:
        case 10:
            // Rationals share this case because numerator and denominator are separate entries in
            // values, each written as four bytes.
            sink.put(uint64_t(int64_t(v)), 4);
            break;
        case 11: {
            float f = float(v);
            uint32_t bits;
            std::memcpy(&bits, &f, 4);
            sink.put(bits, 4);
            break;
        }
        case 12: {
            uint64_t bits;
            std::memcpy(&bits, &v, 8);
            sink.put(bits, 8);
            break;
        }
        // An unknown type yields no bytes, so its value field is later filled with zeros.
        default:
            break;
        }
    }
    return sink.out;
}

}

KVDNGTestWriter::KVDNGTestWriter(uint32_t w, uint32_t h, int bitsPerSample) : width(w), height(h), bits(bitsPerSample) {}

std::vector<double> KVDNGTestWriter::toDoubles(const std::vector<uint8_t>& bytes)
{
    return std::vector<double>(bytes.begin(), bytes.end());
}

void KVDNGTestWriter::setTag(uint16_t tag, uint16_t type, std::vector<double> values, bool inRawIFD)
{
    Tag t;
    t.type = type;
    // Rationals hold two values for each counted item, so 18 numbers count as 9.
    t.count = uint32_t(type == 5 || type == 10 ? values.size() / 2 : values.size());
    t.values = std::move(values);
    // Setting a tag cancels an earlier removal. The tag is then kept in one user map and erased
    // from the other, so the last call also decides the directory.
    removed.erase(std::remove(removed.begin(), removed.end(), tag), removed.end());
    (inRawIFD ? userRaw : userIFD0)[tag] = std::move(t);
    (inRawIFD ? userIFD0 : userRaw).erase(tag);
}

// The count is stored as given and may disagree with the number of raw bytes.
void KVDNGTestWriter::setRawTag(uint16_t tag, uint16_t type, uint32_t count, std::vector<uint8_t> raw, bool inRawIFD)
{
    Tag t;
    t.type = type;
    t.count = count;
    t.raw = std::move(raw);
    t.rawSet = true;
    removed.erase(std::remove(removed.begin(), removed.end(), tag), removed.end());
    (inRawIFD ? userRaw : userIFD0)[tag] = std::move(t);
    (inRawIFD ? userIFD0 : userRaw).erase(tag);
}

void KVDNGTestWriter::removeTag(uint16_t tag)
{
    userRaw.erase(tag);
    userIFD0.erase(tag);
    // Remembering the code also takes out a standard tag, since removals are applied after every
    // other source.
    removed.push_back(tag);
}

void KVDNGTestWriter::setAscii(uint16_t tag, const std::string& text, bool inRawIFD)
{
    std::vector<double> values(text.begin(), text.end());
    // The closing zero is part of an ASCII value and of its count: "abc" counts 4.
    values.push_back(0);
    setTag(tag, 2, values, inRawIFD);
}

void KVDNGTestWriter::setSRationals(uint16_t tag, const std::vector<double>& values, bool inRawIFD)
{
    // Four decimal places survive; anything finer is rounded away.
    setTag(tag, 10, rationalPairs(values, 10000), inRawIFD);
}

void KVDNGTestWriter::setCFAPattern(std::vector<uint8_t> pattern, uint16_t rows, uint16_t cols)
{
    setTag(33421, 3, {double(rows), double(cols)});
    setTag(33422, 1, toDoubles(pattern));
}

void KVDNGTestWriter::setBlackLevel(std::vector<double> levels, uint16_t repeatRows, uint16_t repeatCols)
{
    setTag(50713, 3, {double(repeatRows), double(repeatCols)});
    // Whole levels up to 65535 are stored as SHORT. Otherwise all of them become rationals over
    // 100, so 64.25 is 6425/100.
    if (allIntegral(levels, 65535)) {
        setTag(50714, 3, levels);
    } else {
        setTag(50714, 5, rationalPairs(levels, 100));
    }
}

void KVDNGTestWriter::setBlackLevelDeltas(std::vector<double> deltaH, std::vector<double> deltaV)
{
    // Deltas may be negative, so they use the signed rational type.
    setTag(50715, 10, rationalPairs(deltaH, 100));
    setTag(50716, 10, rationalPairs(deltaV, 100));
}

void KVDNGTestWriter::setWhiteLevel(std::vector<uint32_t> levels)
{
    std::vector<double> values(levels.begin(), levels.end());
    // One level above 65535 moves the whole list from SHORT to LONG.
    setTag(50717, allIntegral(values, 65535) ? 3 : 4, values);
}

void KVDNGTestWriter::setLinearizationTable(std::vector<uint16_t> table)
{
    setTag(50712, 3, std::vector<double>(table.begin(), table.end()));
}

void KVDNGTestWriter::setActiveArea(uint32_t top, uint32_t left, uint32_t bottom, uint32_t right)
{
    setTag(50829, 4, {double(top), double(left), double(bottom), double(right)});
}

void KVDNGTestWriter::setDefaultCrop(double originX, double originY, double cropWidth, double cropHeight)
{
    // Origin and size choose their types separately, so a fractional origin can stand beside a
    // whole size.
    std::vector<double> origin{originX, originY}, size{cropWidth, cropHeight};
    if (allIntegral(origin, 4294967295.0)) {
        setTag(50719, 4, origin);
    } else {
        setTag(50719, 5, rationalPairs(origin, 100));
    }
    if (allIntegral(size, 4294967295.0)) {
        setTag(50720, 4, size);
    } else {
        setTag(50720, 5, rationalPairs(size, 100));
    }
}

void KVDNGTestWriter::setAsShotNeutral(std::vector<double> n)
{
    setTag(50728, 5, rationalPairs(n, 10000), false);
}

uint32_t KVDNGTestWriter::sample(uint32_t x, uint32_t y) const
{
    // The test for 32 bits is needed because shifting a 32-bit value by its full width is
    // undefined.
    uint32_t mask = bits >= 32 ? 0xffffffffu : (1u << bits) - 1u;
    if (sampleAt) {
        return sampleAt(x, y) & mask;
    }
    // The parity terms set the four positions of a 2x2 cell apart. At (3, 1) the sum is 21 + 13 +
    // 100 + 200 = 334, which an 8-bit mask cuts to 78.
    return (x * 7 + y * 13 + (x & 1) * 100 + (y & 1) * 200) & mask;
}

std::vector<uint8_t> KVDNGTestWriter::rowBytes(uint32_t y) const
{
    std::vector<uint8_t> row(rowByteCount(), 0);
    if (bits == 8) {
        for (uint32_t x = 0; x < width; ++x) {
            row[x] = uint8_t(sample(x, y));
        }
    } else if (bits == 16) {
        for (uint32_t x = 0; x < width; ++x) {
            uint32_t v = sample(x, y);
            row[2 * x] = uint8_t(bigEndian ? v >> 8 : v);
            row[2 * x + 1] = uint8_t(bigEndian ? v : v >> 8);
        }
    } else {
        // MSB-first: each sample's bits follow the previous sample's, rows start on a byte.
        uint64_t pending = 0;
        // Two 12-bit samples ABC and DEF come out as AB CD EF: the first leaves the nibble C
        // pending, and the second joins it to make CDEF. This path packs the same way for either
        // file byte order.
        int pendingBits = 0;
        size_t at = 0;
        for (uint32_t x = 0; x < width; ++x) {
            pending = (pending << bits) | sample(x, y);
            pendingBits += bits;
            while (pendingBits >= 8) {
                row[at++] = uint8_t(pending >> (pendingBits - 8));
                pendingBits -= 8;
            }
            // Only the bits not yet written are kept, at most seven, so the next shift cannot
            // overflow the 64-bit store.
            pending &= (uint64_t(1) << pendingBits) - 1;
        }
        // The last bits move to the top of their byte. Three 10-bit samples leave 6 bits, which
        // are shifted up by 2.
        if (pendingBits > 0) {
            row[at] = uint8_t(pending << (8 - pendingBits));
        }
    }
    return row;
}

// Fills in the default tags. In the single-directory layout the caller passes the same map for
// both parameters, so everything lands in one directory.
void KVDNGTestWriter::standardTags(TagMap& raw, TagMap& ifd0, uint64_t imageStart, uint64_t previewStart) const
{
    auto put = [](TagMap& map, uint16_t tag, uint16_t type, std::vector<double> values) {
        Tag t;
        t.type = type;
        t.count = uint32_t(values.size());
        t.values = std::move(values);
        map[tag] = std::move(t);
    };
    const uint32_t rows = stripRows();
    // Rounds up so that a short last strip is counted: 10 rows in strips of 4 make 3 strips, the
    // last with 2 rows.
    const uint32_t strips = (height + rows - 1) / rows;
    std::vector<double> offsets, counts;
    for (uint32_t s = 0; s < strips; ++s) {
        uint32_t inStrip = std::min(rows, height - s * rows);
        // Strips follow each other without gaps, which matches the way bytes() appends the rows.
        offsets.push_back(double(imageStart + uint64_t(s) * rows * rowByteCount()));
        counts.push_back(double(uint64_t(inStrip) * rowByteCount()));
    }
    if (writeNewSubFileType) {
        put(raw, 254, 4, {0});
    }
    put(raw, 256, 4, {double(width)});
    put(raw, 257, 4, {double(height)});
    put(raw, 258, 3, {double(bits)});
    put(raw, 259, 3, {double(compression)});
    put(raw, 262, 3, {32803});
    put(raw, 273, 4, offsets);
    put(raw, 277, 3, {1});
    put(raw, 278, 4, {double(rows)});
    put(raw, 279, 4, counts);
    put(raw, 284, 3, {1});
    put(raw, 33421, 3, {2, 2});
    put(raw, 33422, 1, {0, 1, 1, 2});

    put(ifd0, 271, 2, {'K', 'o', 'r', 'v', 'a', 'n', 'e', 0});
    put(ifd0, 272, 2, {'T', 'e', 's', 't', 0});
    put(ifd0, 50706, 1, {1, 4, 0, 0});
    put(ifd0, 50707, 1, {1, 1, 0, 0});
    put(ifd0, 50708, 2, {'K', 'o', 'r', 'v', 'a', 'n', 'e', ' ', 'T', 'e', 's', 't', 0});
    // A colour DNG carries ColorMatrix1 with its illuminant: XYZ to linear Rec. 709 under D65.
    put(ifd0, 50721, 10, rationalPairs({3.2406, -1.5372, -0.4986, -0.9689, 1.8758, 0.0415, 0.0557, -0.2040, 1.0570}, 10000));
    // put counted 18 separate numbers, but the tag holds 9 rationals.
    ifd0[50721].count = 9;
    put(ifd0, 50778, 3, {21});
    if (subIFDLayout) {
        put(ifd0, 254, 4, {1});
        put(ifd0, 256, 4, {double(previewWidth)});
        put(ifd0, 257, 4, {1});
        put(ifd0, 258, 3, {8, 8, 8});
        put(ifd0, 259, 3, {1});
        put(ifd0, 262, 3, {2});
        put(ifd0, 273, 4, {double(previewStart)});
        put(ifd0, 277, 3, {3});
        put(ifd0, 278, 4, {1});
        put(ifd0, 279, 4, {double(previewWidth * 3)});
        put(ifd0, 284, 3, {1});
        // The zero holds the place of the raw directory's offset, which bytes() fills in once it
        // is known.
        put(ifd0, 330, 4, {0});
    }
}

std::vector<uint8_t> KVDNGTestWriter::bytes() const
{
    // Later sources win: standard tags first, then the user's, and removals last.
    auto build = [this](uint64_t imageStart, uint64_t previewStart, TagMap& ifd0, TagMap& raw) {
        ifd0.clear();
        raw.clear();
        standardTags(raw, subIFDLayout ? ifd0 : raw, imageStart, previewStart);
        for (const auto& [code, tag] : userIFD0) {
            (subIFDLayout ? ifd0 : raw)[code] = tag;
        }
        for (const auto& [code, tag] : userRaw) {
            raw[code] = tag;
        }
        for (uint16_t code : removed) {
            ifd0.erase(code);
            raw.erase(code);
        }
    };
    auto directorySize = [](const TagMap& map) { return uint64_t(2 + 12 * map.size() + 4); };
    auto valueBytes = [this](const TagMap& map) {
        uint64_t total = 0;
        for (const auto& [code, tag] : map) {
            uint64_t size = encodeValue(tag, bigEndian).size();
            if (size > 4) {
                // Odd sizes take one more byte, so a 13-byte string uses 14. writeDirectory must
                // advance its cursor by the same rule or the offsets would drift.
                total += size + (size & 1);
            }
        }
        return total;
    };

    TagMap ifd0, raw;
    // Zero offsets are enough for measuring, because the offset tags take the same number of bytes
    // whatever they hold.
    build(0, 0, ifd0, raw);
    const uint64_t ifd0Offset = 8;
    // With the 19 default entries of the two-directory layout, the first takes 2 + 12 * 19 + 4 =
    // 234 bytes and the raw directory starts at 242.
    const uint64_t rawOffset = ifd0Offset + (subIFDLayout ? directorySize(ifd0) : 0);
    const uint64_t valuesOffset = rawOffset + directorySize(raw);
    const uint64_t previewStart = valuesOffset + valueBytes(ifd0) + valueBytes(raw);
    const uint64_t imageStart = previewStart + (subIFDLayout ? previewWidth * 3 : 0);
    // Recorded on each call, so it describes the file built last.
    imageOffset = imageStart;
    build(imageStart, previewStart, ifd0, raw);
    // Only the untouched placeholder is replaced; an offset or raw value set by the user stays as
    // it is.
    if (subIFDLayout && ifd0.count(330) && !ifd0[330].rawSet && ifd0[330].values.size() == 1 && ifd0[330].values[0] == 0) {
        ifd0[330].values = {double(rawOffset)};
    }

    ByteSink sink(bigEndian);
    sink.out.reserve(imageStart + uint64_t(height) * rowByteCount());
    sink.put(bigEndian ? 0x4D4D : 0x4949, 2);
    sink.put(42, 2);
    sink.put(ifd0Offset, 4);
    uint64_t valueCursor = valuesOffset;
    // Long values lie behind the directories, so they are collected with their offsets and copied
    // in once the buffer reaches that far.
    std::vector<std::pair<uint64_t, std::vector<uint8_t>>> outOfLine;
    auto writeDirectory = [&](const TagMap& map) {
        sink.put(map.size(), 2);
        for (const auto& [code, tag] : map) {
            std::vector<uint8_t> value = encodeValue(tag, bigEndian);
            sink.put(code, 2);
            sink.put(tag.type, 2);
            sink.put(tag.count, 4);
            if (value.size() <= 4) {
                value.resize(4, 0);
                sink.out.insert(sink.out.end(), value.begin(), value.end());
            } else {
                sink.put(valueCursor, 4);
                outOfLine.emplace_back(valueCursor, value);
                valueCursor += value.size() + (value.size() & 1);
            }
        }
        sink.put(0, 4);
    };
    if (subIFDLayout) {
        writeDirectory(ifd0);
    }
    writeDirectory(raw);
    // Growing with zeros also supplies the padding bytes between odd-sized values.
    sink.out.resize(imageStart, 0);
    for (const auto& [at, value] : outOfLine) {
        std::copy(value.begin(), value.end(), sink.out.begin() + std::ptrdiff_t(at));
    }
    if (subIFDLayout) {
        for (uint32_t i = 0; i < previewWidth * 3; ++i) {
            // The pattern wraps at a byte: index 6 gives 240 and index 7 gives 280 - 256 = 24.
            sink.out[previewStart + i] = uint8_t(40 * i);
        }
    }
    for (uint32_t y = 0; y < height; ++y) {
        std::vector<uint8_t> row = rowBytes(y);
        sink.out.insert(sink.out.end(), row.begin(), row.end());
    }
    return sink.out;
}

std::vector<char> KVDNGTestWriter::charBytes() const
{
    std::vector<uint8_t> b = bytes();
    return std::vector<char>(b.begin(), b.end());
}

bool KVDNGTestWriter::write(const std::string& path) const
{
    std::vector<uint8_t> b = bytes();
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    // Closing first flushes the buffer, so a late write error still shows in the returned state.
    out.close();
    return bool(out);
}
