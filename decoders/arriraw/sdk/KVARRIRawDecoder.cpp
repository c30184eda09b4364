/*
 * Turns one frame, a header followed by packed 12-bit samples, into RGB. The header is copied and
 * checked first, and frameLayout then proves that the active area and the samples fit the given
 * bytes; the later stages rely on that and do not check again. From there the samples are
 * unpacked, normalised and white-balanced over the whole raw image, debayered or binned row by
 * row, and put through the header's matrix. develop hands finished rows to a sink, which either
 * stores them as linear floats or encodes them as 16-bit LogC3. Rows are worked on in parallel
 * bands, so a sink may write only to its own row.
 */
#include "decoders/arriraw/sdk/KVARRIRawDecoder.h"

#include "decoders/cinemadng/DNGprocessor/cd_Debayer.h"
#include "mediafiles/XBARIHeaderLayout.h"
#include "platform/image/KPDemosaic.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <thread>

namespace KVARRIRaw {

namespace ARIL = XBARILayout;

// Assembles the value byte by byte, least significant first, so neither the host's byte order nor
// the field's alignment matters. The offset is not checked: it must leave four bytes before the
// header's end. Before a successful read the fields are zero or belong to a refused header, so
// isValid comes first.
std::uint32_t RawImageMetadata::u32(int offset) const
{
    const std::uint8_t* p = fHeader.data() + offset;
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}

float RawImageMetadata::f32(int offset) const
{
    const std::uint32_t bits = u32(offset);
    float value;
    // Copying the bits reinterprets them as a float without breaking the aliasing rules that a
    // pointer cast would.
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

std::string RawImageMetadata::text(int offset, int width) const
{
    const std::uint8_t* p = fHeader.data() + offset;
    if (p[0] == 0xFF) {
        return {};
    }
    // A field that fills its whole width has no zero byte; the search then finds nothing and the
    // full width is taken, never reading into the next field.
    const auto* end = static_cast<const std::uint8_t*>(std::memchr(p, 0, std::size_t(width)));
    return std::string(reinterpret_cast<const char*>(p), end ? std::size_t(end - p) : std::size_t(width));
}

ErrorValue RawImageMetadata::readHeader(const std::uint8_t* bytes, std::size_t length)
{
    // Clearing first keeps a reused object from showing the previous frame's fields after a short
    // read. With enough bytes but a wrong signature the header is still copied, yet fValid stays
    // false.
    fHeader.fill(0);
    fValid = false;
    if (!bytes || length < kHeaderSize) {
        return ErrorValue("KVARRIRAW - frame data truncated");
    }
    std::memcpy(fHeader.data(), bytes, kHeaderSize);
    if (std::memcmp(bytes, "ARRI", 4) != 0) {
        return ErrorValue("KVARRIRAW - not an ARRIRAW frame");
    }
    fValid = true;
    return {};
}

ErrorValue ArriRawDecoderSettings::setFromFileHeader(const RawImageMetadata& metadata)
{
    fVersion = double(metadata.u32(ARIL::kVersion.offset));
    return {};
}

ErrorValue ArriRawDecoderSettings::setDownscaleMode(int mode)
{
    fDownscale = mode;
    return {};
}

ErrorValue ArriRawDecoderSettings::setDeBayeringMode(int mode)
{
    fDeBayering = mode;
    return {};
}

ErrorValue ArriRawDecoderSettings::setColorSpace(int space)
{
    fColorSpace = space;
    return {};
}

ErrorValue ArriRawDecoderSettings::setAnamorphFactor(double factor)
{
    fAnamorph = factor;
    return {};
}

ErrorValue ArriRawDecoderSettings::setProxyFactor(int factor)
{
    // A refused factor leaves the earlier one in force. Factor 2 alone does not halve the output;
    // halfSize also needs proxy mode on.
    if (factor != 1 && factor != 2) {
        return ErrorValue("KVARRIRAW - unsupported proxy factor");
    }
    fProxyFactor = factor;
    return {};
}

ErrorValue ArriRawDecoderSettings::setProxyMode(bool on)
{
    fProxyMode = on;
    return {};
}

ErrorValue ArriRawImageReader::read(RawImageMetadata& metadata, const char* path)
{
    std::ifstream in(path ? path : "", std::ios::binary);
    std::vector<std::uint8_t> header(kHeaderSize);
    in.read(reinterpret_cast<char*>(header.data()), std::streamsize(header.size()));
    // Passes on the number of bytes really read, so a missing file (0 bytes) or one shorter than
    // the header gets the truncation error from readHeader.
    return metadata.readHeader(header.data(), std::size_t(std::max<std::streamsize>(in.gcount(), 0)));
}

ErrorValue ArriRawImageDecoder::read(RawImageMetadata& metadata, const std::uint8_t* bytes, std::size_t length)
{
    return metadata.readHeader(bytes, length);
}

ErrorValue ArriRawImageDecoder::setup(const ArriRawDecoderSettings& settings)
{
    fSettings = settings;
    return {};
}

ErrorValue ArriRawImageDecoder::setNumCpus(int count)
{
    fCpus = std::max(1, count);
    return {};
}

ErrorValue frameLayout(const RawImageMetadata& metadata, std::size_t length, FrameLayout* layout)
{
    if (!metadata.isValid()) {
        // An invalid header has two causes, a short input or a wrong signature; the length tells
        // which message fits.
        return ErrorValue(length < kHeaderSize ? "KVARRIRAW - frame data truncated" : "KVARRIRAW - not an ARRIRAW frame");
    }
    // The fields are 32-bit, so 64-bit variables keep left + width and top + height from wrapping
    // round to a small sum that would pass the bounds test.
    const std::uint64_t rawWidth = metadata.u32(ARIL::kWidth.offset);
    const std::uint64_t rawHeight = metadata.u32(ARIL::kHeight.offset);
    const std::uint64_t left = metadata.u32(ARIL::kActiveImageLeft.offset);
    const std::uint64_t top = metadata.u32(ARIL::kActiveImageTop.offset);
    const std::uint64_t width = metadata.u32(ARIL::kActiveImageWidth.offset);
    const std::uint64_t height = metadata.u32(ARIL::kActiveImageHeight.offset);
    if (width == 0 || height == 0 || left + width > rawWidth || top + height > rawHeight) {
        return ErrorValue("KVARRIRAW - active area outside the image");
    }
    // Twelve bits a sample are one and a half bytes, rounded up for an odd count: 56 × 32 samples
    // need 2688 bytes after the header. The length is compared with kHeaderSize first because the
    // unsigned subtraction would otherwise wrap.
    if (length < kHeaderSize || (length - kHeaderSize) < (rawWidth * rawHeight * 3 + 1) / 2) {
        return ErrorValue("KVARRIRAW - frame data truncated");
    }
    *layout = {int(rawWidth), int(rawHeight), int(left), int(top), int(width), int(height)};
    return {};
}

// out must hold rawWidth × rawHeight samples. As an example, the bytes 78 56 34 12 form the word
// 0x12345678: its top 12 bits, 0x123, go to column 1 and the next 12, 0x456, to column 0.
void unpack12(const std::uint8_t* data, std::size_t length, int rawWidth, int rawHeight, std::uint16_t* out)
{
    // One bit stream over the whole image, as rows of 12-bit samples need not end on a word:
    // 32-bit little-endian words read from their most significant bit, the two samples of each
    // column pair swapped.
    const std::size_t count = std::size_t(rawWidth) * std::size_t(rawHeight);
    const auto le32 = [data](std::size_t at) {
        return std::uint32_t(data[at]) | std::uint32_t(data[at + 1]) << 8 | std::uint32_t(data[at + 2]) << 16 |
               std::uint32_t(data[at + 3]) << 24;
    };
    const auto put = [out, rawWidth](std::size_t sample, std::uint32_t value) {
        const std::size_t y = sample / std::size_t(rawWidth);
        const int x = int(sample - y * std::size_t(rawWidth));
        const int column = x ^ 1;
        // In an odd-width row the last sample's partner column lies past the row's end. Without
        // this test it would land in the next row, or past the buffer on the last one.
        if (column < rawWidth) {
            out[y * std::size_t(rawWidth) + std::size_t(column)] = std::uint16_t(value & 0xFFF);
        }
    };
    std::size_t sample = 0, at = 0;
    if (rawWidth % 2 == 0) {
        // Eight samples from every three words; with an even width a column pair never spans two
        // rows, so the swap is the sample index's lowest bit.
        for (; sample + 8 <= count && at + 12 <= length; sample += 8, at += 12) {
            // Three words are 96 bits, exactly eight samples. The sixth straddles the second and
            // third words: its upper 4 bits end a and its lower 8 bits begin b.
            const std::uint64_t a = std::uint64_t(le32(at)) << 32 | le32(at + 4);
            const std::uint32_t b = le32(at + 8);
            std::uint16_t* o = out + sample;
            o[1] = std::uint16_t(a >> 52);
            o[0] = std::uint16_t((a >> 40) & 0xFFF);
            o[3] = std::uint16_t((a >> 28) & 0xFFF);
            o[2] = std::uint16_t((a >> 16) & 0xFFF);
            o[5] = std::uint16_t((a >> 4) & 0xFFF);
            o[4] = std::uint16_t((a & 0xF) << 8 | b >> 24);
            o[7] = std::uint16_t((b >> 12) & 0xFFF);
            o[6] = std::uint16_t(b & 0xFFF);
        }
    }
    // The rest (and odd widths) sample by sample.
    std::uint64_t buffer = 0;
    // The fast loop consumes whole words only, so this loop can start at a word boundary with no
    // bits carried over.
    int bits = 0;
    for (; sample < count; ++sample) {
        if (bits < 12) {
            std::uint32_t word = 0;
            for (int i = 0; i < 4; ++i, ++at) {
                // Bytes past the end count as zero, since the last samples may need only part of a
                // word that the data does not complete.
                word |= std::uint32_t(at < length ? data[at] : 0) << (8 * i);
            }
            buffer = (buffer << 32) | word;
            bits += 32;
        }
        bits -= 12;
        // Bits already used remain above the wanted sample in buffer; the mask in put removes
        // them.
        put(sample, std::uint32_t(buffer >> bits));
    }
}

namespace {

// The rows of the scene-linear "exposure values" table of LogC3.
constexpr LogC3Row kLogC3Rows[] = {
    {160, 0.005561, 5.555556, 0.080216, 0.269036, 0.381991, 5.842037, 0.092778},
    {200, 0.006208, 5.555556, 0.076621, 0.266007, 0.382478, 5.776265, 0.092782},
    {250, 0.006871, 5.555556, 0.072941, 0.262978, 0.382966, 5.710494, 0.092786},
    {320, 0.007622, 5.555556, 0.068768, 0.259627, 0.383508, 5.637732, 0.092791},
    {400, 0.008318, 5.555556, 0.064901, 0.256598, 0.383999, 5.571960, 0.092795},
    {500, 0.009031, 5.555556, 0.060939, 0.253569, 0.384493, 5.506188, 0.092800},
    {640, 0.009840, 5.555556, 0.056443, 0.250219, 0.385040, 5.433426, 0.092805},
    {800, 0.010591, 5.555556, 0.052272, 0.247190, 0.385537, 5.367655, 0.092809},
    {1000, 0.011361, 5.555556, 0.047996, 0.244161, 0.386036, 5.301883, 0.092814},
    {1280, 0.012235, 5.555556, 0.043137, 0.240810, 0.386590, 5.229121, 0.092819},
    {1600, 0.013047, 5.555556, 0.038625, 0.237781, 0.387093, 5.163350, 0.092824},
};

// What the header and the settings decide for one frame, fixed before any row is developed and
// only read by the threads. The matrix is three rows of four, the fourth number of each being an
// offset added to that channel; its default is the identity.
struct Development
{
    FrameLayout layout;
    bool half = false;
    bool mhc = false;
    float black = 256, white = 4095;
    std::array<float, 3> balance{1, 1, 1};
    std::array<float, 12> matrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
    int outWidth = 0, outHeight = 0;
};

Development developmentFor(const RawImageMetadata& metadata, const FrameLayout& layout, const ArriRawDecoderSettings& settings)
{
    Development d;
    d.layout = layout;
    d.half = settings.halfSize();
    d.mhc = settings.deBayeringMode() == ArriRawDecoderSettings::DeBayerMHC;
    const float black = float(metadata.u32(ARIL::kBlackLevel.offset));
    const float white = float(metadata.u32(ARIL::kWhiteLevel.offset));
    // A header without levels gets the sensor's 12-bit ones.
    if (white > black) {
        d.black = black, d.white = white;
    }
    // The factors are applied only when the header says the samples have not had them yet;
    // applying them again would shift the colours. A factor that is zero, negative or not finite
    // counts as 1.
    if (metadata.u32(ARIL::kWBApplied.offset) == 0) {
        for (int c = 0; c < 3; ++c) {
            const float f = metadata.f32(ARIL::kWhiteBalanceFactor.offset + 4 * c);
            d.balance[std::size_t(c)] = std::isfinite(f) && f > 0 ? f : 1.0f;
        }
    }
    // An all-zero matrix would turn the picture black and a non-finite entry would spread through
    // it, so either case keeps the identity. One non-zero entry among finite ones is enough to use
    // the header's matrix.
    std::array<float, 12> m{};
    bool usable = false;
    for (int i = 0; i < 12; ++i) {
        m[std::size_t(i)] = metadata.f32(ARIL::kColorMatrix.offset + 4 * i);
        usable = usable || m[std::size_t(i)] != 0.0f;
        if (!std::isfinite(m[std::size_t(i)])) {
            usable = false;
            break;
        }
    }
    if (usable) {
        d.matrix = m;
    }
    // Integer division drops an odd last column or row, so each output pixel has a full 2 × 2
    // cell: a width of 57 gives 28.
    d.outWidth = d.half ? layout.activeWidth / 2 : layout.activeWidth;
    d.outHeight = d.half ? layout.activeHeight / 2 : layout.activeHeight;
    return d;
}

// Runs work(first, end) over [0, count) in bands, one a thread.
template <typename Work> void inBands(int count, int cpus, const Work& work)
{
    // A band has at least 16 rows, unless there is just one band, so small images do not start
    // threads for little work: 100 rows on 8 CPUs make 6 bands. A single band runs on the calling
    // thread.
    const int bands = std::max(1, std::min(cpus, count / 16 > 0 ? count / 16 : 1));
    if (bands == 1) {
        work(0, count);
        return;
    }
    std::vector<std::thread> threads;
    for (int b = 0; b < bands; ++b) {
        // Each band's end is computed like the next one's start, so the bands meet without gaps or
        // overlaps: 100 rows in 6 bands begin 0–16, 16–33. The 64-bit product avoids overflow.
        const int first = int(std::int64_t(count) * b / bands), end = int(std::int64_t(count) * (b + 1) / bands);
        threads.emplace_back([&work, first, end] { work(first, end); });
    }
    for (std::thread& t : threads) {
        t.join();
    }
}

// The normalised, white-balanced sensor signal of every site of the full raw image.
std::vector<float> normalisedPlane(const Development& d, const std::uint8_t* samples, std::size_t length, int cpus)
{
    const int w = d.layout.rawWidth, h = d.layout.rawHeight;
    // The whole raw image is unpacked, not just the active area, so the debayering can use
    // neighbours beyond the active edges and the colour pattern stays anchored at the raw origin.
    std::vector<std::uint16_t> raw(std::size_t(w) * std::size_t(h));
    unpack12(samples, length, w, h, raw.data());
    std::vector<float> plane(raw.size());
    const float scale = 1.0f / (d.white - d.black);
    inBands(h, cpus, [&](int first, int end) {
        for (int y = first; y < end; ++y) {
            const std::size_t at = std::size_t(y) * std::size_t(w);
            for (int x = 0; x < w; ++x) {
                // Black maps to 0 and white to 1 before the balance: with levels 256 and 4095,
                // code 256 gives 0. Nothing is clamped, so noise below black stays negative and
                // balanced highlights may exceed 1.
                plane[at + std::size_t(x)] =
                    (float(raw[at + std::size_t(x)]) - d.black) * scale * d.balance[std::size_t(cfaColour(x, y))];
            }
        }
    });
    return plane;
}

// Camera RGB of output row y, width × 3 floats.
void developRow(const Development& d, const std::vector<float>& plane, int y, std::vector<float>& scratch, float* rgb)
{
    const FrameLayout& l = d.layout;
    const std::size_t stride = std::size_t(l.rawWidth);
    if (d.half) {
        const int sy = l.activeTop + 2 * y;
        for (int x = 0; x < d.outWidth; ++x) {
            const int sx = l.activeLeft + 2 * x;
            float sum[3] = {0, 0, 0};
            for (int dy = 0; dy < 2; ++dy) {
                for (int dx = 0; dx < 2; ++dx) {
                    sum[cfaColour(sx + dx, sy + dy)] += plane[std::size_t(sy + dy) * stride + std::size_t(sx + dx)];
                }
            }
            // Any 2 × 2 cell holds one red, two green and one blue site, whatever the parity of
            // its corner, so only green needs averaging.
            rgb[3 * x] = sum[0], rgb[3 * x + 1] = 0.5f * sum[1], rgb[3 * x + 2] = sum[2];
        }
        return;
    }
    if (d.mhc) {
        const KPMosaicWindow window{plane.data(), std::ptrdiff_t(stride), 0, 0, l.rawWidth, l.rawHeight};
        // The demosaic writes four floats a pixel, of which the first three are kept. The buffer
        // belongs to the band and is reused from row to row.
        scratch.resize(std::size_t(d.outWidth) * 4);
        kpDemosaicRow(KPDemosaicMethod::MalvarHeCutler, window, 1, 0, l.activeTop + y, l.activeLeft, d.outWidth,
                      scratch.data());
        for (int x = 0; x < d.outWidth; ++x) {
            std::copy_n(scratch.data() + 4 * x, 3, rgb + 3 * x);
        }
        return;
    }
    debayerParams p;
    p.inputRows = l.rawHeight;
    p.inputCols = l.rawWidth;
    p.pRawImagePixels = plane.data();
    p.cropTop = l.activeTop;
    p.cropLeft = l.activeLeft;
    p.outputRows = l.activeHeight;
    p.outputCols = l.activeWidth;
    p.pOutputRowData = rgb;
    p.CFARepeatPatternDim = {2, 2};
    // Uses cfaColour's numbering, row by row from the raw origin: green, red, blue, green. The two
    // must change together, or the white balance and the debayering would disagree about the
    // sites.
    p.CFAPattern = {1, 0, 2, 1};
    cd_Debayer debayer;
    debayer.configure(p);
    debayer.getRow(y);
}

// Develops every output row and hands each, in ALEXA Wide Gamut, to sink(y, rgb).
template <typename Sink>
ErrorValue develop(const RawImageMetadata& metadata, const std::uint8_t* bytes, std::size_t length,
                   const ArriRawDecoderSettings& settings, int cpus, const FrameLayout& layout, const Sink& sink)
{
    const Development d = developmentFor(metadata, layout, settings);
    // Needs a layout that frameLayout accepted for this same length; otherwise length -
    // kHeaderSize could wrap.
    const std::vector<float> plane = normalisedPlane(d, bytes + kHeaderSize, length - kHeaderSize, cpus);
    const std::array<float, 12>& m = d.matrix;
    try {
        inBands(d.outHeight, cpus, [&](int first, int end) {
            // Each band has its own buffers, so threads share no writable state here. out is
            // overwritten for the next row, so a sink must copy what it needs before returning.
            std::vector<float> scratch, camera(std::size_t(d.outWidth) * 3), out(camera.size());
            for (int y = first; y < end; ++y) {
                developRow(d, plane, y, scratch, camera.data());
                for (int x = 0; x < d.outWidth; ++x) {
                    const float* c = camera.data() + 3 * x;
                    for (int r = 0; r < 3; ++r) {
                        out[std::size_t(3 * x + r)] = m[std::size_t(4 * r)] * c[0] + m[std::size_t(4 * r + 1)] * c[1] +
                                                      m[std::size_t(4 * r + 2)] * c[2] + m[std::size_t(4 * r + 3)];
                    }
                }
                sink(y, d.outWidth, out.data());
            }
        });
    } catch (const char* text) {
        return ErrorValue(text);
    }
    return {};
}

} // namespace

// On a layout error rgb, width and height are left untouched.
ErrorValue developLinear(const RawImageMetadata& metadata, const std::uint8_t* bytes, std::size_t length,
                         const ArriRawDecoderSettings& settings, int cpus, std::vector<float>* rgb, int* width, int* height)
{
    FrameLayout layout;
    if (ErrorValue e = frameLayout(metadata, length, &layout); e.isError()) {
        return e;
    }
    const Development d = developmentFor(metadata, layout, settings);
    *width = d.outWidth;
    *height = d.outHeight;
    // The full size is allocated before the bands start, so their sinks can write to separate rows
    // without the vector moving.
    rgb->assign(std::size_t(d.outWidth) * std::size_t(d.outHeight) * 3, 0.0f);
    return develop(metadata, bytes, length, settings, cpus, layout, [&](int y, int w, const float* row) {
        std::copy_n(row, std::size_t(w) * 3, rgb->data() + std::size_t(y) * std::size_t(w) * 3);
    });
}

ErrorValue ArriRawImageDecoder::read(RgbImageDataTpl<std::uint16_t>& image, const std::uint8_t* bytes, std::size_t length)
{
    RawImageMetadata metadata;
    if (ErrorValue e = metadata.readHeader(bytes, length); e.isError()) {
        return e;
    }
    FrameLayout layout;
    if (ErrorValue e = frameLayout(metadata, length, &layout); e.isError()) {
        return e;
    }
    const Development d = developmentFor(metadata, layout, fSettings);
    // The caller sizes the buffer beforehand, and the half-size setting changes the expected size.
    // This also refuses an image that was never mapped.
    if (!image.mChannelMem || image.mWidth != d.outWidth || image.mHeight != d.outHeight) {
        return ErrorValue("KVARRIRAW - buffer does not have the frame's size");
    }
    const unsigned asa = metadata.u32(ARIL::kExposureIndex.offset);
    const LogC3Row& row = logC3RowForASA(asa);
    // The sensor's white lands on the clip code of its exposure index.
    const double clip = logC3Decode(row, maxCodeValueForASA(int(std::min(asa, 1u << 30))) / 4095.0);
    // The curve tabulated over the sensor signal (interpolated to well within a 16-bit code),
    // computed directly outside the table.
    constexpr int kSteps = 1 << 18;
    constexpr float kLow = -0.05f, kHigh = 1.6f;
    constexpr float kScale = float(kSteps) / (kHigh - kLow);
    // Interpolation reads entry i + 1 with i at most kSteps - 1, so the table must reach beyond
    // kSteps entries.
    std::vector<float> table(kSteps + 2);
    for (int i = 0; i < kSteps + 2; ++i) {
        table[std::size_t(i)] = float(65535.0 * logC3Encode(row, (double(kLow) + double(i) / double(kScale)) * clip));
    }
    const auto code = [&](float s) {
        float t;
        // A signal of 0 falls at about 7943.76, between entries 7943 and 7944.
        const float at = (s - kLow) * kScale;
        if (at >= 0.0f && at < float(kSteps)) {
            const int i = int(at);
            const float f = at - float(i);
            t = table[std::size_t(i)] + f * (table[std::size_t(i) + 1] - table[std::size_t(i)]);
        } else {
            t = float(65535.0 * logC3Encode(row, double(s) * clip));
        }
        // Clamping comes before the rounding half: the largest value, 65535.5, still truncates to
        // 65535 and does not wrap to 0.
        return std::uint16_t(std::clamp(t, 0.0f, 65535.0f) + 0.5f);
    };
    std::uint16_t* out = image.mChannelMem;
    return develop(metadata, bytes, length, fSettings, fCpus, layout, [&](int y, int w, const float* rgb) {
        std::uint16_t* line = out + std::size_t(y) * std::size_t(w) * 3;
        for (int i = 0; i < 3 * w; ++i) {
            line[i] = code(rgb[i]);
        }
    });
}

const LogC3Row& logC3RowForASA(unsigned asa)
{
    const LogC3Row* chosen = &kLogC3Rows[0];
    // The last row that matches wins, so kLogC3Rows must stay in ascending order: 1200 passes the
    // rows up to 1000 and fails at 1280.
    for (const LogC3Row& row : kLogC3Rows) {
        if (asa >= unsigned(row.ei)) {
            chosen = &row;
        }
    }
    return *chosen;
}

// The logarithm is used only above the cut, where its argument is positive; the straight line
// takes darker and negative values. On the 800 row, 0.18 encodes to about 0.391.
double logC3Encode(const LogC3Row& row, double linear)
{
    return linear > row.cut ? row.c * std::log10(row.a * linear + row.b) + row.d : row.e * linear + row.f;
}

double logC3Decode(const LogC3Row& row, double t)
{
    // The inverse of logC3Encode. The branch point is the cut's own encoded value, about 0.1497 on
    // the 800 row, so both directions change formula at the same place.
    return t > row.e * row.cut + row.f ? (std::pow(10.0, (t - row.d) / row.c) - row.b) / row.a : (t - row.f) / row.e;
}

int maxCodeValueForASA(int asa)
{
    struct Step
    {
        int from, code;
    };
    static constexpr Step steps[] = {{1600, 4095}, {1280, 4052}, {1000, 3977}, {800, 3906}, {640, 3834},
                                     {500, 3750},  {400, 3673},  {320, 3592},  {250, 3501}, {200, 3416}};
    // The first match wins here, so the steps must stay in descending order, opposite to
    // kLogC3Rows: 1200 skips 1600 and 1280 and gets 3977. Anything below 200 falls through to
    // 3328.
    for (const Step& step : steps) {
        if (asa >= step.from) {
            return step.code;
        }
    }
    return 3328;
}

} // namespace KVARRIRaw
