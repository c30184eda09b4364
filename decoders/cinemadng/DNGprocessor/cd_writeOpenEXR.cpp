/*
 * Turns rows of camera RGB floats into uncompressed half-float OpenEXR files, one per frame. The
 * writer is used in a fixed order: configure once per clip, then for each frame newImageObject,
 * storeImageRow for the rows and saveImageObject. The writer owns the frame buffer; the formatter
 * lays out the header and the line offset table in it and then puts each row at its precomputed
 * place, so rows may come in any order. A save goes through a temporary file that gets the final
 * name only once it is complete.
 */
#include "decoders/cinemadng/DNGprocessor/cd_writeOpenEXR.h"
#include "decoders/cinemadng/DNGprocessor/cd_timing.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <immintrin.h>
#include <sys/stat.h>
#include <unistd.h>

// Converts one float by its bits, rounding to nearest even. For 1.0 the bits 0x3F800000 minus
// 0x38000000 leave 0x07800000, and shifting by 13 gives the half 0x3C00.
uint16_t cd_floatToHalf(float f)
{
    uint32_t x;
    std::memcpy(&x, &f, 4);
    const uint16_t sign = uint16_t((x >> 16) & 0x8000);
    const uint32_t a = x & 0x7FFFFFFF;
    if (a >= 0x7F800000) {
        // Infinity stays infinite; a NaN keeps its top payload bits and its quiet bit set.
        return a == 0x7F800000 ? uint16_t(sign | 0x7C00) : uint16_t(sign | 0x7E00 | ((a >> 13) & 0x3FF));
    }
    // 0x477FF000 is 65520, halfway between 65504 and the next step, 65536. From there rounding
    // would give infinity, so finite values stop at the largest half, 0x7BFF.
    if (a >= 0x477FF000) {
        return uint16_t(sign | 0x7BFF);
    }
    // 0x38800000 is 2^-14, the smallest normal half; smaller values need the subnormal path below.
    if (a >= 0x38800000) {
        // Rebias the exponent from 127 to 15, then round the 13 dropped bits to nearest even.
        const uint32_t r = a - 0x38000000;
        // Adding 0xFFF plus the lowest kept bit carries a tie (0x1000) upward only if that bit is
        // 1, which is the rule of nearest even.
        return uint16_t(sign | ((r + 0xFFF + ((r >> 13) & 1)) >> 13));
    }
    if (a <= 0x33000000) {
        // Up to 2^-25, the tie between 0 and the smallest subnormal, which goes to even 0.
        return sign;
    }
    const uint32_t exponent = a >> 23;
    const uint32_t mantissa = (a & 0x7FFFFF) | 0x800000;
    // Subnormal halves count in units of 2^-24. For exactly 2^-24 the exponent is 103, the shift
    // 23 and the result 1. The earlier checks keep the shift between 14 and 24.
    const uint32_t shift = 126 - exponent;
    const uint32_t halfway = uint32_t(1) << (shift - 1);
    const uint32_t rest = mantissa & ((uint32_t(1) << shift) - 1);
    uint32_t h = mantissa >> shift;
    if (rest > halfway || (rest == halfway && (h & 1))) {
        // A carry from 0x3FF to 0x400 is correct as it stands: it is the encoding of the smallest
        // normal half.
        ++h;
    }
    return uint16_t(sign | h);
}

namespace {

// F16C converts with the rounding of the MXCSR-independent immediate (nearest even); finite
// values beyond the half range are first clamped to ±65504 (which is also what nearest-even
// gives below 65520), NaNs and infinities pass unchanged.
__attribute__((target("avx,f16c"))) size_t floatsToHalvesF16C(const float* in, uint16_t* out, size_t count)
{
    const __m256 largest = _mm256_set1_ps(65504.0f);
    const __m256 infinity = _mm256_set1_ps(INFINITY);
    const __m256 magnitude = _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF));
    size_t i = 0;
    // Handles whole groups of eight and returns how many values were done: 16 of 20, leaving four
    // to the caller.
    for (; i + 8 <= count; i += 8) {
        const __m256 x = _mm256_loadu_ps(in + i);
        const __m256 a = _mm256_and_ps(x, magnitude);
        // Finite and above the largest half: replaced by the largest half with x's sign.
        const __m256 big = _mm256_and_ps(_mm256_cmp_ps(a, largest, _CMP_GT_OQ), _mm256_cmp_ps(a, infinity, _CMP_LT_OQ));
        const __m256 clamped = _mm256_or_ps(_mm256_andnot_ps(magnitude, x), largest);
        const __m256 v = _mm256_blendv_ps(x, clamped, big);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm256_cvtps_ph(v, _MM_FROUND_TO_NEAREST_INT));
    }
    return i;
}

// The answer is computed once. It must be asked before calling floatsToHalvesF16C, whose
// instructions would stop the program on a CPU without them.
bool hasF16C()
{
    static const bool has = __builtin_cpu_supports("avx") && __builtin_cpu_supports("f16c");
    return has;
}

} // namespace

// The scalar loop takes over where the vector code stopped, or does everything if F16C is absent.
// Both round and clamp alike, so a value's result does not depend on its position.
void cd_floatsToHalves(const float* in, uint16_t* out, size_t count)
{
    size_t i = hasF16C() ? floatsToHalvesF16C(in, out, count) : 0;
    for (; i < count; ++i) {
        out[i] = cd_floatToHalf(in[i]);
    }
}

namespace {

// A template split around its single number; width 0 means no zero padding.
struct FrameNameParts
{
    std::string prefix;
    std::string suffix;
    int width = 0;
};

// Accepts exactly one %d or %0Nd with N up to 64. "shot_%06d" gives prefix "shot_", width 6 and an
// empty suffix, while "%6d", "%0d" and "%%" are refused. A slash is refused too, so that a name
// cannot lead out of the output folder.
std::optional<FrameNameParts> parseFrameNameTemplate(const std::string& t)
{
    if (t.empty() || t.find('/') != std::string::npos) {
        return std::nullopt;
    }
    const size_t p = t.find('%');
    if (p == std::string::npos) {
        return std::nullopt;
    }
    FrameNameParts parts;
    parts.prefix = t.substr(0, p);
    size_t i = p + 1;
    if (i < t.size() && t[i] == '0') {
        ++i;
        size_t digits = 0;
        // Three digits at most keep the width from overflowing; a fourth one fails the check for
        // 'd' below.
        while (i < t.size() && t[i] >= '0' && t[i] <= '9' && digits < 3) {
            parts.width = parts.width * 10 + (t[i] - '0');
            ++i;
            ++digits;
        }
        if (digits == 0 || parts.width > 64) {
            return std::nullopt;
        }
    }
    if (i >= t.size() || t[i] != 'd') {
        return std::nullopt;
    }
    parts.suffix = t.substr(i + 1);
    if (parts.suffix.find('%') != std::string::npos) {
        return std::nullopt;
    }
    return parts;
}

} // namespace

bool cd_validFrameNameTemplate(const std::string& nameTemplate)
{
    return parseFrameNameTemplate(nameTemplate).has_value();
}

// Builds the name from the parsed parts, so the template never serves as a printf format. Returns
// nothing for an invalid template.
std::optional<std::string> cd_formatFrameName(const std::string& nameTemplate, int64_t frame)
{
    const std::optional<FrameNameParts> parts = parseFrameNameTemplate(nameTemplate);
    if (!parts) {
        return std::nullopt;
    }
    std::string digits = std::to_string(frame < 0 ? -frame : frame);
    // The minus sign counts towards the width, as in printf: -5 with %04d gives "-005". Longer
    // numbers are not cut.
    const int width = parts->width - (frame < 0 ? 1 : 0);
    if (int(digits.size()) < width) {
        digits.insert(0, size_t(width) - digits.size(), '0');
    }
    return parts->prefix + (frame < 0 ? "-" : "") + digits + parts->suffix;
}

namespace {

// Camera RGB pixels through the matrix into B, G and R planes of one row. Compiled for AVX2 too
// (without FMA, so every CPU gives the same sums).
__attribute__((target_clones("avx2", "default"))) void applyMatrixToPlanes(const float* m, const float* rgb, float* planes,
                                                                           int32_t width)
{
    // OpenEXR stores channels in alphabetical order, hence B, G, R, although the matrix rows
    // produce R, G, B. planes must hold three times width floats.
    float* pb = planes;
    float* pg = pb + width;
    float* pr = pg + width;
    for (int32_t x = 0; x < width; ++x) {
        const float cr = rgb[3 * x];
        const float cg = rgb[3 * x + 1];
        const float cb = rgb[3 * x + 2];
        pr[x] = m[0] * cr + m[1] * cg + m[2] * cb;
        pg[x] = m[3] * cr + m[4] * cg + m[5] * cb;
        pb[x] = m[6] * cr + m[7] * cg + m[8] * cb;
    }
}

} // namespace

uint64_t cd_openEXRformatter::fileSizeFor(uint64_t headerBytes, int64_t rows, int64_t cols)
{
    // Eight bytes per row for the offset table, then per row an eight-byte block head and three
    // halves per pixel. For 1920 x 1080 this is 8640 + 1080 * 11528 = 12458880 bytes plus the
    // header.
    return headerBytes + uint64_t(rows) * 8 + uint64_t(rows) * (8 + 6 * uint64_t(cols));
}

void cd_openEXRformatter::getImageDimensions()
{
    // The window limits are inclusive: 0 to 1079 is 1080 rows. Without compression a block holds a
    // single row, so there are as many blocks as rows.
    imageHeight = hi.dataWindow.yMax - hi.dataWindow.yMin + 1;
    imageWidth = hi.dataWindow.xMax - hi.dataWindow.xMin + 1;
    lineCount = imageHeight;
    firstLine = hi.dataWindow.yMin;
}

void cd_openEXRformatter::getSizes()
{
    bytesPerPixel = 0;
    for (const channelInfo& c : hi.channels) {
        if (c.pixelType < 0 || c.pixelType > 2) {
            throw "cd_openEXRformatter - illegal pixel type";
        }
        // writeScanLine puts out three halves, 6 bytes per pixel, so the header must list three
        // half channels for these sizes to match.
        bytesPerPixel += c.pixelType == 1 ? 2 : 4;
    }
    bytesPerLine = int64_t(imageWidth) * bytesPerPixel;
    bytesPerBlock = bytesPerLine + 8;
}

void cd_openEXRformatter::createLineOffsetTableAndOffsets()
{
    lineOffsetTableSize = uint64_t(lineCount) * 8;
    offsetToScanLineArea = offsetToLineOffsetTable + lineOffsetTableSize;
    lineOffsetTable.resize(size_t(lineCount));
    for (int32_t y = 0; y < lineCount; ++y) {
        // Offsets count from the start of the file. With the table at 400 and 1080 rows of 1920
        // pixels, row 0 starts at 400 + 8640 = 9040 and row 1 at 20568.
        lineOffsetTable[size_t(y)] = offsetToScanLineArea + uint64_t(y) * uint64_t(bytesPerBlock);
    }
    fileSize = offsetToScanLineArea + uint64_t(lineCount) * uint64_t(bytesPerBlock);
}

// Lays out everything that precedes the pixels and returns the size of the complete file. The
// buffer pointer is kept for writeScanLine, so the buffer must not move or be freed until the last
// row is stored.
uint64_t cd_openEXRformatter::writeAllButScanlines(const openEXRHeaderInfo& header, const std::valarray<float>& matrix,
                                                   unsigned char* buffer, uint64_t bufferSize)
{
    hi = header;
    outputBuffer = buffer;
    if (matrix.size() != 9) {
        throw "cd_openEXRformatter - the colour matrix must have nine elements";
    }
    for (size_t i = 0; i < 9; ++i) {
        colorMatrix[i] = matrix[i];
    }
    getImageDimensions();
    if (imageHeight < 1 || imageWidth < 1) {
        throw "cd_openEXRformatter - the data window is empty";
    }
    getSizes();
    SetStreamPosition(0);
    writeMagicNumberAndVersion();
    writeHeader(hi);
    // The header's length varies with its attributes, so the table's position is known only once
    // the header is written.
    offsetToLineOffsetTable = StreamPosition();
    if (offsetToLineOffsetTable < 101 || offsetToLineOffsetTable > 65535) {
        throw "cd_openEXRformatter - header size out of range";
    }
    createLineOffsetTableAndOffsets();
    writeLineOffsetTable(lineOffsetTable);
    // Checked against the whole file, not just the header and table, because writeScanLine does no
    // bounds check of its own.
    if (fileSize > bufferSize || !buffer) {
        throw "cd_openEXRformatter - the output buffer is too small for the file";
    }
    copyToBuffer(buffer, offsetToScanLineArea);
    SetStreamPosition(0);
    return fileSize;
}

// Needs a preceding writeAllButScanlines, a row below the line count and three floats per pixel.
// The block begins with the row's file coordinate, which includes the window's first line, and the
// byte count of its pixels.
void cd_openEXRformatter::writeScanLine(const float* rgb, uint32_t row)
{
    unsigned char* block = outputBuffer + lineOffsetTable[row];
    const int32_t y = int32_t(row) + firstLine;
    const int32_t bytes = int32_t(bytesPerLine);
    std::memcpy(block, &y, 4);
    std::memcpy(block + 4, &bytes, 4);
    // The block's B, G and R runs follow each other as the float planes do: one conversion.
    uint16_t* b = reinterpret_cast<uint16_t*>(block + 8);
    planes.resize(size_t(imageWidth) * 3);
    applyMatrixToPlanes(colorMatrix, rgb, planes.data(), imageWidth);
    cd_floatsToHalves(planes.data(), b, size_t(imageWidth) * 3);
}

std::string cd_openEXRWriter::pathForFrame(int64_t frame) const
{
    const std::optional<std::string> name = cd_formatFrameName(outputFilenameTemplate, frame);
    if (!name) {
        throw "cd_openEXRWriter - the output file name template may hold one %d or %0Nd and nothing else";
    }
    return outputFolder + *name + ".exr";
}

// Copies the clip's parameters, so p may change afterwards, and allocates one buffer that is
// reused for all frames.
int32_t cd_openEXRWriter::configure(MetaWriteClip& p, bool overwriteFiles)
{
    cd_timing watch;
    status = 0;
    outputRows = p.outputRows;
    outputCols = p.outputCols;
    header = p.headerInfo;
    colorMatrix = p.colorMatrixFromSourceRGBToOutputRGB;
    outputFolder = p.outputFolder;
    outputFilenameTemplate = p.outputFilenameTemplate;
    overwrite = overwriteFiles;
    // The size is tested first, since summing an empty valarray is undefined.
    if (colorMatrix.size() != 9 || colorMatrix.sum() == 0.0f) {
        throw "cd_openEXRWriter - color matrix invalid";
    }
    if (outputRows < 1 || outputCols < 1) {
        throw "cd_openEXRWriter - output image size invalid";
    }
    if (outputFolder.empty()) {
        throw "cd_openEXRWriter - the output folder path is ''";
    }
    if (!cd_validFrameNameTemplate(outputFilenameTemplate)) {
        throw "cd_openEXRWriter - the output file name template may hold one %d or %0Nd and nothing else";
    }
    // The window keeps its origin and gets inclusive limits: 1920 columns from 0 end at 1919.
    header.dataWindow.xMax = header.dataWindow.xMin + outputCols - 1;
    header.dataWindow.yMax = header.dataWindow.yMin + outputRows - 1;
    header.displayWindow = header.dataWindow;
    // Header attributes stay far below 64 KiB; the buffer grows if a frame's header needs more.
    outputBufferSize = cd_openEXRformatter::fileSizeFor(65536, outputRows, outputCols);
    // Tested before the allocation, so an oversized frame is refused without claiming its memory.
    if (cd_openEXRformatter::fileSizeFor(0, outputRows, outputCols) > largestFileSize) {
        throw "cd_openEXRWriter - a frame of this size exceeds 2 GiB";
    }
    pOutputBuffer.assign(size_t(outputBufferSize), 0);
    outputFileSize = 0;
    ioStats.timeConfigure += watch.time();
    return status;
}

int32_t cd_openEXRWriter::newImageObject(DynamicMetadata& dm)
{
    cd_timing watch;
    status = 0;
    if (outputBufferSize == 0) {
        throw "cd_openEXRWriter - the writer is not configured";
    }
    header.capDate = dm.dateTime;
    header.imagenumber = int32_t(dm.imageNumber);
    header.timeCode = dm.timeCode;
    char stamp[81] = {};
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S%Z", &local);
    header.dateTime = stamp;
    // Zero means that no frame is started. If building the path or header throws, it stays zero
    // and the row and save calls refuse to run.
    outputFileSize = 0;
    storedRowCount = 0;
    filename = pathForFrame(int64_t(dm.imageNumber));
    outputFileSize = formatter.writeAllButScanlines(header, colorMatrix, pOutputBuffer.data(), outputBufferSize);
    ioStats.timeConfigure += watch.time();
    return status;
}

int32_t cd_openEXRWriter::storeImageRow(const float* rgbData, int32_t row)
{
    cd_timing watch;
    status = 0;
    if (!rgbData) {
        throw "cd_openEXRWriter - the row data may not be null";
    }
    if (row < 0 || row >= outputRows) {
        throw "cd_openEXRWriter - row out of range";
    }
    if (outputFileSize == 0) {
        throw "cd_openEXRWriter - no frame is started";
    }
    // This counts calls, not distinct rows, so the caller must store each row once.
    ++storedRowCount;
    formatter.writeScanLine(rgbData, uint32_t(row));
    ioStats.timeDataProcessing += watch.time();
    ioStats.bytesProcessed += 18 * uint64_t(outputCols);
    return status;
}

// Wrong use throws, whereas file system failures come back as a status with failureReason set. The
// frame stays in the buffer, so a failed save may be tried again.
int32_t cd_openEXRWriter::saveImageObject()
{
    cd_timing watch;
    status = 0;
    failureReason.clear();
    if (outputFileSize == 0 || outputFileSize > outputBufferSize || filename.empty()) {
        throw "cd_openEXRWriter - no frame is started";
    }
    // The buffer is not cleared between frames; a missing row would show the pixels of an earlier
    // frame.
    if (storedRowCount < outputRows) {
        throw "cd_openEXRWriter - not every row of the frame was stored";
    }
    ioStats.timeConfigure += watch.time();
    // A hidden temporary beside the target: a file that exists under its own name is complete.
    std::string temporary = outputFolder + ".kvndng2exr-XXXXXX";
    // The call replaces the X characters in temporary itself. Using the output folder keeps both
    // names on one file system, which rename and link require.
    const int fd = mkostemp(temporary.data(), O_CLOEXEC);
    ioStats.timeOpen += watch.time();
    if (fd < 0) {
        failureReason = outputFolder + ": " + std::strerror(errno);
        status = fileCannotBeCreated;
        return status;
    }
    // mkostemp creates the file readable by its owner only.
    fchmod(fd, 0644);
    const unsigned char* data = pOutputBuffer.data();
    uint64_t left = outputFileSize;
    // write may take fewer bytes than asked, so the loop goes on from where it stopped; an
    // interrupted call is simply repeated.
    while (left > 0 && status == 0) {
        const ssize_t n = ::write(fd, data, size_t(std::min<uint64_t>(left, uint64_t(1) << 30)));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            failureReason = filename + ": " + std::strerror(n < 0 ? errno : ENOSPC);
            status = fileCannotBeWritten;
            break;
        }
        data += n;
        left -= uint64_t(n);
    }
    // The data must reach the disk before the file gets its final name, or a crash could leave an
    // incomplete file under it.
    if (status == 0 && ::fsync(fd) != 0) {
        failureReason = filename + ": " + std::strerror(errno);
        status = fileCannotBeWritten;
    }
    // The descriptor is closed even after a failure, but an earlier error is not overwritten.
    if (::close(fd) != 0 && status == 0) {
        failureReason = filename + ": " + std::strerror(errno);
        status = fileCannotBeWritten;
    }
    if (status == 0) {
        if (overwrite) {
            // rename replaces an existing file in one step, so readers see either the old or the
            // new one.
            if (::rename(temporary.c_str(), filename.c_str()) != 0) {
                failureReason = filename + ": " + std::strerror(errno);
                status = fileCannotBeWritten;
            }
        } else if (::link(temporary.c_str(), filename.c_str()) != 0) {
            // link never replaces: a file that appeared meanwhile stays as it is.
            status = errno == EEXIST ? fileExists : fileCannotBeWritten;
            failureReason = errno == EEXIST ? filename + " exists" : filename + ": " + std::strerror(errno);
        }
    }
    // After a successful link the temporary is a second name for the same file and has to go.
    // After a successful rename it no longer exists.
    if (status != 0 || !overwrite) {
        ::unlink(temporary.c_str());
    }
    ioStats.timeClose += watch.time();
    if (status == 0) {
        ioStats.bytesProcessed += outputFileSize;
    }
    return status;
}
