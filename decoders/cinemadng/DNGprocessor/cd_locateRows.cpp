/*
 * Builds a table of pointers to a frame's rows inside the frame's own bytes. configure records the
 * clip's geometry and format; locateRows then parses each frame, compares its tags with that
 * record, fills the per-frame metadata, checks the strip layout and passes the table to the row
 * access object. The parser and tag record are members reused from frame to frame, so one object
 * handles one frame at a time.
 */
#include "decoders/cinemadng/DNGprocessor/cd_locateRows.h"

#include "decoders/cinemadng/DNGprocessor/cd_ScanLineAccess.h"
#include "decoders/cinemadng/DNGprocessor/cd_diagnostics.h"
#include "decoders/cinemadng/DNGprocessor/cd_timing.h"

#include <algorithm>
#include <cstring>
#include <iomanip>
#include <vector>

namespace {

const char* const uncompressedOnlyText = "cd_locateRows - only uncompressed DNG is supported";
const char* const tilesText = "cd_locateRows - Tiles are not supported";
const char* const stripSetupText = "cd_locateRows - DNG strip setup invalid";
const char* const rowOffsetText = "cd_locateRows - DNG row offset error";

void reportStatus(int32_t status)
{
    cd_diagnosticLine() << std::setw(24) << "error"
                        << "   = " << status;
}

}

// The values are stored before they are checked, so a refusal leaves them in place. In TIFF,
// compression 1 means uncompressed.
int32_t cd_locateRows::configure(cd_DNGTags& tags)
{
    imageHeight = tags.imageHeight;
    imageWidth = tags.imageWidth;
    bitsPerSample = tags.bitsPerSample;
    compression = tags.compression;
    photometric = tags.photometric;
    byteOrder = tags.byteOrder;
    if (imageHeight == 0 || imageWidth == 0) {
        throw "cd_locateRows - the DNG image dimensions are invalid.";
    }
    if (bitsPerSample == 0) {
        throw "cd_locateRows - the 'bitsPerSample' tag cannot be 0";
    }
    if (compression == 0) {
        throw "cd_locateRows - illegal compression setting";
    }
    if (photometric == 0) {
        throw "cd_locateRows - illegal photometric setting";
    }
    if (byteOrder == 0) {
        throw "cd_locateRows - illegal byteOrder setting";
    }
    // Rows of a compressed frame are no samples: such a clip would play as noise.
    if (compression != 1) {
        throw uncompressedOnlyText;
    }
    if (tags.tileWidth != 0 || tags.tileLength != 0) {
        throw tilesText;
    }
    return 0;
}

int32_t cd_locateRows::locateRows(const char* buffer, unsigned long long size, cd_ScanLineAccess& rows,
                                  DynamicMetadata& metadata)
{
    cd_timing timer;
    if (!buffer) {
        throw "cd_locateRows - the input image buffer may not be nil";
    }
    if (size == 0) {
        throw "cd_locateRows - the input image buffer size may not be zero";
    }
    // The zero checks and the later comparison with the frame's tags throw the same texts, so the
    // text alone does not tell which of them failed.
    const char* const heightText = "cd_locateRows - image height invalid";
    const char* const widthText = "cd_locateRows - image width invalid";
    const char* const bitsText = "cd_locateRows - bitsPerSample <= 0";
    const char* const compressionText = "cd_locateRows - illegal compression";
    const char* const photometricText = "cd_locateRows - illegal photometric";
    const char* const byteOrderText = "cd_locateRows - illegal byteOrder";
    if (imageHeight == 0) {
        throw heightText;
    }
    if (imageWidth == 0) {
        throw widthText;
    }
    if (bitsPerSample == 0) {
        throw bitsText;
    }
    if (compression == 0) {
        throw compressionText;
    }
    if (photometric == 0) {
        throw photometricText;
    }
    if (byteOrder == 0) {
        throw byteOrderText;
    }
    // A configure that refused a compressed clip still recorded its values.
    if (compression != 1) {
        throw uncompressedOnlyText;
    }

    int32_t status = parser.configure(buffer, size);
    if (status != 0) {
        reportStatus(status);
    }
    status = frameTags.readCoreTags(parser);
    if (status != 0) {
        reportStatus(status);
        throw "cd_locateRows - DNG read core tags reported an error";
    }
    if (frameTags.imageHeight != imageHeight) {
        throw heightText;
    }
    if (frameTags.imageWidth != imageWidth) {
        throw widthText;
    }
    if (frameTags.bitsPerSample != bitsPerSample) {
        throw bitsText;
    }
    if (frameTags.compression != compression) {
        throw compressionText;
    }
    if (frameTags.photometric != photometric) {
        throw photometricText;
    }
    if (frameTags.byteOrder != byteOrder) {
        throw byteOrderText;
    }

    status = frameTags.readDynamicMetadataTags(parser);
    if (status != 0) {
        reportStatus(status);
        throw "cd_locateRows - DNG read dynamic metadata tags reported an error";
    }
    // metadata is filled before the strips are checked, so a refusal below leaves it already
    // changed, while rows is touched only once the table is complete.
    metadata.dateTime = frameTags.dateTimeOriginal;
    metadata.imageNumber = frameTags.imageNumber;
    // With fewer than eight entries the caller's time code stays as it was.
    if (frameTags.timeCodes.size() >= 8) {
        std::memcpy(&metadata.timeCode.timeAndFlags, frameTags.timeCodes.data(), 4);
        std::memcpy(&metadata.timeCode.userData, frameTags.timeCodes.data() + 4, 4);
    }

    if (frameTags.readStorageTags(parser) != 0) {
        throw "cd_locateRows - DNG read storage tags reported an error.";
    }
    if (parser.locateTag(TileOffsets) || parser.locateTag(TileWidth)) {
        throw tilesText;
    }
    const std::vector<uint32_t>& offsets = frameTags.stripOffsets;
    const uint32_t rowsPerStrip = frameTags.rowsPerStrip;
    // Ensures that the strip index computed below stays inside offsets: 4 strips of 270 rows just
    // cover 1080. It also refuses a rowsPerStrip of 0, which would otherwise be a divisor. The
    // 64-bit product cannot wrap for very large values.
    if (uint64_t(rowsPerStrip) * offsets.size() < imageHeight) {
        throw stripSetupText;
    }
    if (frameTags.stripByteCounts.empty()) {
        throw stripSetupText;
    }
    // A single strip may declare more rows than the image has; dividing by that number would make
    // the rows too short.
    const uint32_t rowsInFirstStrip = std::min(rowsPerStrip, imageHeight);
    // The first strip sets the row length for all strips: 3110400 bytes over 1080 rows give 2880,
    // exactly enough for 1920 samples of 12 bits.
    const uint64_t bytesPerRow = frameTags.stripByteCounts[0] / rowsInFirstStrip;
    // A row shorter than its samples would let the linearisation read past it.
    const uint64_t samplesPerPixel = std::max<uint64_t>(1, frameTags.samplesPerPixel);
    if (bytesPerRow * 8 < uint64_t(imageWidth) * bitsPerSample * samplesPerPixel) {
        throw stripSetupText;
    }

    std::vector<const char*> table(imageHeight);
    for (uint32_t r = 0; r < imageHeight; ++r) {
        uint64_t strip = r / rowsPerStrip;
        // With 270 rows per strip and 2880 bytes per row, row 300 lies in strip 1, 30 rows or
        // 86400 bytes after its start.
        uint64_t offset = uint64_t(offsets[strip]) + uint64_t(r % rowsPerStrip) * bytesPerRow;
        // The first 8 bytes are the TIFF header, so no row can start there, and each row must end
        // within the buffer. The sums are 64-bit, so a large file offset cannot wrap past this
        // test.
        if (offset < 8 || offset + bytesPerRow > size) {
            throw rowOffsetText;
        }
        table[r] = buffer + offset;
    }
    // The entries point into buffer, so they are usable only while its bytes stay in place.
    rows.configure(table);
    ioStats.timeDataProcessing += timer.time();
    ioStats.bytesProcessed += 4ull * imageHeight;
    return 0;
}
