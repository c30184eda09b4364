/*
 * Converts stored samples to floats in two phases: configure copies the parameters and derives
 * mask, offsets and scale, then getRow fills one row of rawImage per call. When the output depends
 * on the stored value alone and samples have at most 16 bits, configure precomputes sampleTable
 * and getRow only looks values up; otherwise getRow does the arithmetic per sample. SampleReader
 * unpacks the samples for every path but the byte-aligned 12-bit one. getRow also updates
 * blackLevelRow and the statistics, so calls on one object must not overlap.
 */
#include "decoders/cinemadng/DNGprocessor/cd_getLinearRaw.h"

#include "decoders/cinemadng/DNGprocessor/cd_ScanLineAccess.h"
#include "decoders/cinemadng/DNGprocessor/cd_timing.h"

#include <algorithm>
#include <cstring>

int32_t cd_getLinearRaw::configure(linearParams& p)
{
    cd_timing timer;
    bitsPerSample = p.bitsPerSample;
    activeAreaTop = p.activeAreaTop;
    activeAreaLeft = p.activeAreaLeft;
    inputRows = p.inputRows;
    inputCols = p.inputCols;
    rawImage = p.rawImage;
    linearizationTable = p.linearizationTable;
    blackLevel = p.blackLevel;
    blackLevelH = p.blackLevelH;
    blackLevelV = p.blackLevelV;
    swapSamples = p.byteOrder == 0x4D4D;
    if (bitsPerSample < 1) {
        throw "cd_getLinearRaw - bits per sample must be > 0";
    }
    if (inputRows < 1) {
        throw "cd_getLinearRaw - input rows invalid";
    }
    if (inputCols < 1) {
        throw "cd_getLinearRaw - input cols invalid";
    }
    if (blackLevel.empty()) {
        throw "cd_getLinearRaw - no black levels present";
    }
    if (p.blackLevelRepeatDim.size() != 2) {
        throw "cd_getLinearRaw - black level repeat dimension must be 2";
    }
    // 12 bits give 0xfff. A width of 32 is handled apart because shifting a 32-bit value by 32 is
    // undefined.
    sampleMask = bitsPerSample >= 32 ? 0xffffffffu : (1u << bitsPerSample) - 1u;
    bitsPerByte = 8;
    // Bit-packed rows may start inside a byte. With activeAreaLeft 5 at 12 bits, 60 bits are
    // skipped: 7 whole bytes here, and the remaining 4 bits as a firstBitCount of -4.
    firstByteOffset = int32_t((int64_t(activeAreaLeft) * bitsPerSample) / 8);
    firstBitCount = -int32_t((int64_t(activeAreaLeft) * bitsPerSample) % 8);
    hasLinearizationTable = !linearizationTable.empty();
    linearizationTableSize = int32_t(linearizationTable.size());
    // Points into this object's own vector, as the black level pointers below do, so it holds only
    // while that vector is unchanged.
    linearizationTableData = linearizationTable.data();
    linearizationTableLast = hasLinearizationTable ? linearizationTable.back() : 0;
    hasBlackLevelPattern = blackLevel.size() > 1;
    blackLevelPattern = blackLevel.data();
    blackLevelRepeatRows = p.blackLevelRepeatDim[0];
    blackLevelRepeatCols = p.blackLevelRepeatDim[1];
    // A pattern must cover its repeat cell, or a row would read past the list.
    if (hasBlackLevelPattern && size_t(blackLevelRepeatRows) * size_t(blackLevelRepeatCols) != blackLevel.size()) {
        throw "cd_getLinearRaw - BlackLevel count does not match BlackLevelRepeatDim";
    }
    // Column deltas apply only when there is exactly one per input column, and row deltas only
    // with one per input row; lists of other lengths are left out.
    hasBlackLevelH = blackLevelH.size() == size_t(inputCols);
    blackLevelHData = blackLevelH.data();
    hasBlackLevelV = blackLevelV.size() == size_t(inputRows);
    blackLevelVData = blackLevelV.data();
    // With a pattern the constant stays 0, because getRow subtracts the pattern entry instead.
    blackLevelConstant = blackLevel.size() == 1 ? blackLevel[0] : 0.0;
    blackLevelRow = blackLevelConstant;

    // The sum of the separate minima, so no sample's total black level lies below it.
    float lowest = *std::min_element(blackLevel.begin(), blackLevel.end());
    if (hasBlackLevelH) {
        lowest += *std::min_element(blackLevelH.begin(), blackLevelH.end());
    }
    if (hasBlackLevelV) {
        lowest += *std::min_element(blackLevelV.begin(), blackLevelV.end());
    }
    float white = p.whiteLevel.empty() ? 0.0f : float(p.whiteLevel[0]);
    float range = white - lowest;
    // The negated comparison also refuses a NaN range, which a plain test for <= 0 would let
    // through.
    if (!(range > 0)) {
        throw "cd_getLinearRaw - output range must be > 0";
    }
    // Black 16 and white 235 give a range of 219: a stored 235 becomes 1.0, and a stored 0 becomes
    // about -0.073.
    normalizeFactor = double(1.0f / range);

    // Without per-column or per-row terms every stored value maps to one output value: a table of
    // those, computed the same way as the row loop would, replaces the arithmetic per sample.
    sampleTable.clear();
    // The 16-bit limit keeps the table at 65536 floats or fewer.
    if (bitsPerSample <= 16 && !hasBlackLevelPattern && !hasBlackLevelH && !hasBlackLevelV) {
        sampleTable.resize(size_t(sampleMask) + 1);
        for (uint32_t s = 0; s <= sampleMask; ++s) {
            uint32_t sample = s;
            if (hasLinearizationTable) {
                sample = sample < uint32_t(linearizationTableSize) ? linearizationTableData[sample]
                                                                   : uint32_t(linearizationTableLast);
            }
            sampleTable[s] = float((double(sample) - blackLevelRow) * normalizeFactor);
        }
    }
    ioStats.timeConfigure += timer.time();
    return 0;
}

namespace {

// Reads the samples of one row: bytes, 16- and 32-bit words in the file's order, or MSB-first
// bit-packed samples of any other width.
class SampleReader
{
public:
    // A negative firstBitCount makes the first fill read extra bits, those left of the active
    // area, which the mask then drops. Widths 8, 16 and 32 ignore it.
    SampleReader(const uint8_t* source, const cd_getLinearRaw& stage)
        : bytes(source), bits(stage.bitsPerSample), mask(stage.sampleMask), swap(stage.swapSamples),
          available(stage.firstBitCount)
    {
    }

    uint32_t next()
    {
        switch (bits) {
        case 8:
            return bytes[index++];
        case 16: {
            uint16_t v;
            // memcpy allows the word to start at any address, since a row may begin at an odd one.
            // index counts samples here, but bytes in the packed case.
            std::memcpy(&v, bytes + 2 * index++, 2);
            return swap ? uint16_t((v >> 8) | (v << 8)) : v;
        }
        case 32: {
            uint32_t v;
            std::memcpy(&v, bytes + 4 * index++, 4);
            return swap ? __builtin_bswap32(v) : v;
        }
        default:
            // At 12 bits the first call takes two bytes, returns the upper 12 bits and keeps 4;
            // the second needs only one more byte. Bits already used stay above the available ones
            // until the mask removes them or they shift out.
            while (available < bits) {
                accumulator = (accumulator << 8) + bytes[index++];
                available += 8;
            }
            available -= bits;
            return (accumulator >> available) & mask;
        }
    }

private:
    const uint8_t* bytes;
    const int bits;
    const uint32_t mask;
    const bool swap;
    uint32_t accumulator = 0;
    int available;
    size_t index = 0;
};

}

// row counts from the top of the active area; activeAreaTop is added only to fetch the stored row.
// rawImage must have room for inputRows * inputCols floats.
int32_t cd_getLinearRaw::getRow(cd_ScanLineAccess& rows, int32_t row)
{
    cd_timing timer;
    // Checked again because a configure that threw has already stored some of its values, and an
    // object never configured holds zeros.
    if (bitsPerSample < 1) {
        throw "cd_getLinearRaw - bitsPerSample invalid";
    }
    if (inputRows < 1) {
        throw "cd_getLinearRaw - input rows invalid";
    }
    if (inputCols < 1) {
        throw "cd_getLinearRaw - input cols invalid";
    }
    if (!rawImage) {
        throw "cd_getLinearRaw - raw iamge pixel pointer is invalid";
    }
    if (sampleMask == 0) {
        throw "cd_getLinearRaw - sampleMask must be > 0";
    }
    if (!(normalizeFactor > 0)) {
        throw "cd_getLinearRaw - normalize raw factor may not be zero";
    }
    if (row < 0 || row >= inputRows) {
        throw "cd_getLinearRaw - input row index is invalid";
    }
    const bool packed = bitsPerSample != 8 && bitsPerSample != 16 && bitsPerSample != 32;
    // Up to 7 bits may be left over when a sample completes, so the 32-bit accumulator carries
    // packed samples of at most 25 bits.
    if (packed && bitsPerSample + bitsPerByte - 1 > 32) {
        throw "cd_getLinearRaw - repacking buffer invalid";
    }
    float* output = rawImage + size_t(row) * size_t(inputCols);
    const auto* source = reinterpret_cast<const uint8_t*>(rows.getRow(uint32_t(activeAreaTop + row)));
    switch (bitsPerSample) {
    case 8:
        source += activeAreaLeft;
        break;
    case 16:
        source += 2 * size_t(activeAreaLeft);
        break;
    case 32:
        source += 4 * size_t(activeAreaLeft);
        break;
    default:
        source += firstByteOffset;
        break;
    }
    const int32_t patternRow = hasBlackLevelPattern ? row % blackLevelRepeatRows : 0;
    if (hasBlackLevelV) {
        // Recomputed from the constant for each row, so deltas do not add up from row to row.
        blackLevelRow = double(blackLevelVData[row]) + blackLevelConstant;
    }
    ioStats.timeOpen += timer.time();

    if (!sampleTable.empty()) {
        const float* __restrict table = sampleTable.data();
        float* __restrict out = output;
        int32_t c = 0;
        // At 12 bits only an even activeAreaLeft starts on a byte edge: 3 * 12 = 36 leaves 4 bits
        // over, and such rows go through SampleReader.
        if (bitsPerSample == 12 && firstBitCount == 0) {
            // Two samples in every three bytes, MSB-first; four at a time from six bytes.
            for (; c + 3 < inputCols; c += 4, source += 6) {
                uint64_t word = 0;
                // Bytes AB CD EF 01 23 45 form one 48-bit word that splits into ABC, DEF, 012 and
                // 345. Exactly six bytes are read, so the last group does not reach past the row.
                for (int b = 0; b < 6; ++b) {
                    word = (word << 8) | source[b];
                }
                out[c] = table[(word >> 36) & 0xfff];
                out[c + 1] = table[(word >> 24) & 0xfff];
                out[c + 2] = table[(word >> 12) & 0xfff];
                out[c + 3] = table[word & 0xfff];
            }
            // Runs at most once, for two or three remaining columns.
            for (; c + 1 < inputCols; c += 2, source += 3) {
                out[c] = table[(uint32_t(source[0]) << 4) | (source[1] >> 4)];
                out[c + 1] = table[(uint32_t(source[1] & 0x0f) << 8) | source[2]];
            }
            // An odd column count leaves one sample, held in a byte and the upper half of the
            // next.
            if (c < inputCols) {
                output[c] = table[(uint32_t(source[0]) << 4) | (source[1] >> 4)];
            }
        } else {
            SampleReader reader(source, *this);
            for (; c < inputCols; ++c) {
                output[c] = table[reader.next()];
            }
        }
        ioStats.timeDataProcessing += timer.time();
        ioStats.bytesProcessed += uint64_t(inputCols) * 4;
        return 0;
    }

    SampleReader reader(source, *this);
    const double black = blackLevelRow;
    const double factor = normalizeFactor;
    // Row deltas do not rule out this shorter loop, since black already includes them.
    if (!hasBlackLevelPattern && !hasBlackLevelH && !hasLinearizationTable) {
        for (int32_t c = 0; c < inputCols; ++c) {
            output[c] = float((double(reader.next()) - black) * factor);
        }
    } else {
        // In a 2x2 pattern, row 3 and column 4 select entry 1 * 2 + 0 = 2. Without a pattern this
        // pointer is not read.
        const float* pattern = blackLevelPattern + size_t(patternRow) * size_t(blackLevelRepeatCols);
        for (int32_t c = 0; c < inputCols; ++c) {
            uint32_t sample = reader.next();
            if (hasLinearizationTable) {
                sample = sample < uint32_t(linearizationTableSize) ? linearizationTableData[sample]
                                                                   : uint32_t(linearizationTableLast);
            }
            double v = double(sample) - black;
            if (hasBlackLevelPattern) {
                v -= pattern[c % blackLevelRepeatCols];
            }
            if (hasBlackLevelH) {
                v -= blackLevelHData[c];
            }
            output[c] = float(v * factor);
        }
    }
    ioStats.timeDataProcessing += timer.time();
    ioStats.bytesProcessed += uint64_t(inputCols) * 4;
    return 0;
}
