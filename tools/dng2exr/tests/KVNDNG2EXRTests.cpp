// kvndng2exr and its OpenEXR writer: the byte layout of the header and the blocks, the half
// conversion against Imath, and the built program on folders of DNG frames, read back with the
// OpenEXR library and OpenEXR's own tools.

#include "decoders/cinemadng/DNGprocessor/cd_CommandLineOptions.h"
#include "decoders/cinemadng/DNGprocessor/cd_directory.h"
#include "decoders/cinemadng/DNGprocessor/cd_writeOpenEXR.h"
#include "decoders/cinemadng/DNGprocessor/cd_writeOpenEXRattributes.h"
#include "decoders/cinemadng/DNGprocessor/tests/support/KVDNGTestWriter.h"

#include <Imath/half.h>
#include <OpenEXR/ImfChromaticitiesAttribute.h>
#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfIntAttribute.h>
#include <OpenEXR/ImfRationalAttribute.h>
#include <OpenEXR/ImfRgbaFile.h>
#include <OpenEXR/ImfStringAttribute.h>
#include <OpenEXR/ImfTimeCodeAttribute.h>
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

// Copies the bytes because the offsets, such as 25 and 29, need not be aligned for a 32-bit read.
// The value is right on a little-endian machine. The caller must make sure that four bytes follow
// the offset.
uint32_t le32(const std::vector<unsigned char>& b, size_t at)
{
    uint32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

// Bytes of one attribute written alone.
std::vector<unsigned char> attributeBytes(const std::function<void(cd_writeOpenEXRattributes&)>& write)
{
    cd_writeOpenEXRattributes a;
    write(a);
    // The stream position marks the end of what was written, so the copy is cut there and not at
    // the size of content().
    return {a.content().begin(), a.content().begin() + long(a.StreamPosition())};
}

// The count covers the attributes written by writeHeader, without the 8 bytes of magic number and
// version that start an OpenEXR file.
uint64_t headerSize(const openEXRHeaderInfo& hi)
{
    cd_writeOpenEXRattributes a;
    a.writeHeader(hi);
    return a.StreamPosition();
}

// Binary mode keeps the bytes as they are. A file that cannot be opened gives an empty string, so
// a test sees a mismatch and not an exception.
std::string readFile(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Maps each name to its content, so two snapshots of a folder can be compared without regard to
// the order in which the directory is listed.
std::map<std::string, std::string> folderContents(const fs::path& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& e : fs::directory_iterator(folder)) {
        files[e.path().filename().string()] = readFile(e.path());
    }
    return files;
}

// The status stays -1 when the program did not exit by itself, for example when a signal ended it.
struct ProgramRun
{
    int status = -1;
    std::string out;
    std::string err;
};

// Owns a fresh folder for one test and removes it with all its content at the end of the scope,
// also when an ASSERT leaves the test early.
struct TempFolder
{
    TempFolder()
    {
        std::string t = (fs::temp_directory_path() / "kvndng2exr-XXXXXX").string();
        // mkdtemp replaces the six X characters in place, so it needs the writable buffer of the
        // string.
        path = mkdtemp(t.data());
    }
    ~TempFolder() { fs::remove_all(path); }
    fs::path path;
};

// The arguments go through a shell, so callers put paths and templates in single quotes. The
// output is caught in two files in the scratch folder, which each run overwrites. The scratch
// folder must not be the output folder under test, or these files would show up in its listing.
ProgramRun runConverter(const std::string& args, const fs::path& scratch)
{
    const fs::path out = scratch / "stdout.txt";
    const fs::path err = scratch / "stderr.txt";
    const std::string command =
        std::string("'") + KVN_DNG2EXR + "' " + args + " >'" + out.string() + "' 2>'" + err.string() + "'";
    const int raw = std::system(command.c_str());
    ProgramRun r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = readFile(out);
    r.err = readFile(err);
    return r;
}

// Returns only standard output and drops the exit status. Callers that need errors add 2>&1, and
// those that need the status echo it into the text. A pipe that cannot be opened gives an empty
// string.
std::string shell(const std::string& command)
{
    std::string output;
    FILE* p = popen(command.c_str(), "r");
    if (!p) {
        return output;
    }
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) {
        output.append(buf, n);
    }
    pclose(p);
    return output;
}

// One value each for red, green and blue; green is the largest, so it is the channel that reaches
// the full 18 %.
const std::vector<double> neutral = {0.5, 1.0, 0.7};
constexpr double black = 256;
constexpr double white = 4095;

// A grey scene under the as-shot white: raw values proportional to the neutral, 18 % of white.
KVDNGTestWriter greyFrame(uint32_t w, uint32_t h, int frame)
{
    // White at 4095 is the largest value that 12 bits can hold.
    KVDNGTestWriter dng(w, h, 12);
    dng.setCFAPattern({0, 1, 1, 2});
    dng.setBlackLevel({black});
    dng.setWhiteLevel({uint32_t(white)});
    dng.setAsShotNeutral(neutral);
    // The order is top, left, bottom, right, so the picture loses 8 columns and 4 rows: 132 x 72
    // becomes 124 x 68.
    dng.setActiveArea(2, 4, h - 2, w - 4);
    dng.setFrameRate(24000, 1001);
    const int f = frame % 24;
    // The time code bytes hold decimal digits in four bits each: frame 13 becomes 0x13. The fourth
    // byte is the hour, so frame 5 reads 01:00:00:05.
    dng.setTimeCodes({uint8_t(((f / 10) << 4) | (f % 10)), 0, 0, 0x01, 0, 0, 0, 0});
    dng.setRowsPerStrip(16);
    dng.setSamples([](uint32_t x, uint32_t y) {
        static const int cfa[4] = {0, 1, 1, 2};
        // Picks the colour of the photosite from its place in the 2 x 2 pattern. The table must
        // agree with the pattern set above, or the grey would come out coloured.
        const int c = cfa[(y % 2) * 2 + (x % 2)];
        // With a range of 3839 above black, red becomes 256 + 0.18 * 0.5 * 3839 = 602, green 947
        // and blue 740 after rounding.
        return uint32_t(std::lround(black + 0.18 * neutral[size_t(c)] * (white - black)));
    });
    return dng;
}

// The number in the name has four digits with leading zeros, so sorting by name gives the frame
// order. The ASSERT needs a function that returns void, and it leaves only this helper, not the
// test that called it.
void writeClip(const fs::path& folder, uint32_t w, uint32_t h, int frames)
{
    fs::create_directories(folder);
    for (int i = 0; i < frames; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "A001C001_%04d.dng", i);
        ASSERT_TRUE(greyFrame(w, h, i).write((folder / name).string()));
    }
}

} // namespace

TEST(KVNDNG2EXRWriter, HeaderAttributesHaveTheirByteSizes)
{
    const openEXRHeaderInfo defaults;
    // All sizes in the table further down are measured against these 492 bytes.
    EXPECT_EQ(headerSize(defaults), 492u);
    // The name takes 9 bytes with its zero, the type name chlist 7 and the size field 4. The 55
    // bytes of data are three channels of 18 bytes and a closing zero, which makes 75.
    EXPECT_EQ(attributeBytes([&](auto& a) { a.writeAttribute("channels", defaults.channels); }).size(), 75u);
    const auto channels = attributeBytes([&](auto& a) { a.writeAttribute("channels", defaults.channels); });
    EXPECT_EQ(le32(channels, 16), 55u);
    const auto uuid = attributeBytes([&](auto& a) { a.writeAttribute("uuid", defaults.uuid); });
    // The size field follows "uuid" and "string" with their zeros, 5 + 7 bytes. The 9 is the
    // length of the default text "undefined", with no closing zero counted.
    EXPECT_EQ(le32(uuid, 12), 9u);
    const auto flag = attributeBytes([&](auto& a) { a.writeAttribute("acesImageContainerFlag", defaults.acesFlag); });
    // 23 bytes of name, 4 of type name, 4 of size and 4 of value.
    EXPECT_EQ(flag.size(), 35u);
    const auto software = attributeBytes([](auto& a) { a.writeAttribute("software", std::string("DNGprocessor")); });
    EXPECT_EQ(le32(software, 16), 12u);
    // Name, type name and size field take 9 + 7 + 4 = 20 bytes, and the text follows without a
    // closing zero.
    EXPECT_EQ(software.size(), 20u + 12u);
    const auto rate = attributeBytes([](auto& a) { a.writeAttribute("framesPerSecond", srational(25, 1)); });
    // The name and its zero fill 16 bytes, the type name and its zero 9 more. So the size stands
    // at 25, the numerator at 29 and the denominator at 33.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(rate.data()) + 16, 8), "rational");
    EXPECT_EQ(le32(rate, 25), 8u);
    EXPECT_EQ(le32(rate, 29), 25u);
    EXPECT_EQ(le32(rate, 33), 1u);

    struct Case
    {
        const char* what;
        std::function<void(openEXRHeaderInfo&)> set;
        int64_t added;
    };
    // The last column is the growth in bytes over the default header. A luminance of 0 or a first
    // time code word of 0 leaves the attribute out, even with user data 7 beside it, while NaN is
    // written. An empty uuid keeps its attribute and loses only the 9 characters, hence -9.
    const Case cases[] = {
        {"empty owner", [](openEXRHeaderInfo& h) { h.owner = ""; }, 0},
        {"whiteLuminance NaN", [](openEXRHeaderInfo& h) { h.whiteLuminance = std::nanf(""); }, 15 + 6 + 4 + 4},
        {"whiteLuminance 0", [](openEXRHeaderInfo& h) { h.whiteLuminance = 0.0f; }, 0},
        {"time code word 0", [](openEXRHeaderInfo& h) { h.timeCode = timecode(0, 7); }, 0},
        {"time code", [](openEXRHeaderInfo& h) { h.timeCode = timecode(0x01000005, 0); }, 9 + 9 + 4 + 8},
        {"empty uuid", [](openEXRHeaderInfo& h) { h.uuid.clear(); }, -9},
    };
    for (const Case& c : cases) {
        // A new header for each row keeps the changes from adding up.
        openEXRHeaderInfo h;
        c.set(h);
        // Signed arithmetic is needed because the uuid row makes the header smaller.
        EXPECT_EQ(int64_t(headerSize(h)) - 492, c.added) << c.what;
    }
}

TEST(KVNDNG2EXRWriter, SmallImageBlocksAndLineOffsets)
{
    openEXRHeaderInfo h;
    // Both corners of the window belong to it, so this is an image of 4 x 2 pixels.
    h.dataWindow = {0, 0, 3, 1};
    h.displayWindow = h.dataWindow;
    cd_openEXRformatter f;
    // The fill value is not zero, so bytes left unwritten cannot pass for written zeros.
    std::vector<unsigned char> buffer(4096, 0xEE);
    // The identity matrix keeps the colours as given, so the halves below can be compared with the
    // input row.
    const std::valarray<float> identity = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const uint64_t size = f.writeAllButScanlines(h, identity, buffer.data(), buffer.size());
    // 8 bytes of magic number and version, then the 492 bytes of header.
    EXPECT_EQ(f.offsetToLineOffsetTable, 500u);
    // A block is the row number and the data size, 4 bytes each, then 4 pixels x 3 channels x 2
    // bytes: 8 + 24 = 32. The table has one 8-byte offset for each of the two rows.
    EXPECT_EQ(f.bytesPerBlock, 32);
    EXPECT_EQ(f.lineOffsetTableSize, 16u);
    EXPECT_EQ(size, 500u + 16u + 64u);
    EXPECT_EQ(f.lineOffsetTable[1] - f.lineOffsetTable[0], 32u);
    const float row[12] = {1, 0.5f, 2, 1, 0.5f, 2, 1, 0.5f, 2, 1, 0.5f, 2};
    // Writes the second row, so a block placed without the offset table would land in the wrong
    // spot.
    f.writeScanLine(row, 1);
    const unsigned char* block = buffer.data() + f.lineOffsetTable[1];
    uint16_t samples[12];
    std::memcpy(samples, block + 8, 24);
    EXPECT_EQ(le32(buffer, size_t(f.lineOffsetTable[1])), 1u);
    EXPECT_EQ(le32(buffer, size_t(f.lineOffsetTable[1]) + 4), 24u);
    // B, G, R runs of four samples each.
    EXPECT_EQ(samples[0], 0x4000);
    EXPECT_EQ(samples[4], 0x3800);
    EXPECT_EQ(samples[8], 0x3C00);
}

TEST(KVNDNG2EXRWriter, HalfConversionTable)
{
    const struct
    {
        float in;
        uint16_t out;
    } table[] = {
        {1.0f, 0x3C00},
        {0.5f, 0x3800},
        {0.1f, 0x2E66},
        {1.000732421875f, 0x3C01},
        {1.00048828125f, 0x3C00},
        {1.0009765625f, 0x3C01},
        {65504.0f, 0x7BFF},
        {65519.0f, 0x7BFF},
        {65520.0f, 0x7BFF},
        {1e9f, 0x7BFF},
        {-2.0f, 0xC000},
        {-65536.0f, 0xFBFF},
        {std::ldexp(1.0f, -24), 0x0001},
        {std::ldexp(1.0f, -25), 0x0000},
        {3e-5f, 0x01F7},
        {-0.0f, 0x8000},
        {INFINITY, 0x7C00},
        {-INFINITY, 0xFC00},
    };
    for (const auto& c : table) {
        EXPECT_EQ(cd_floatToHalf(c.in), c.out) << c.in;
    }
    // Only the nature of a NaN is checked, all exponent bits set and a fraction other than 0,
    // because its payload may vary.
    EXPECT_EQ(cd_floatToHalf(std::nanf("")) & 0x7C00, 0x7C00);
    EXPECT_NE(cd_floatToHalf(std::nanf("")) & 0x3FF, 0);
}

TEST(KVNDNG2EXRWriter, HalfConversionEqualsImathForEveryFloat)
{
    // hardware_concurrency may return 0 when the count is unknown, so at least one worker is
    // forced.
    const unsigned workers = std::max(1u, std::min(4u, std::thread::hardware_concurrency()));
    std::atomic<uint64_t> mismatches{0};
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < workers; ++t) {
        threads.emplace_back([t, workers, &mismatches] {
            // Both the scalar conversion and the bulk one (F16C where the CPU has it).
            uint64_t bad = 0;
            // The block size divides 2^32, so the last block ends exactly at the bit pattern
            // 0xFFFFFFFF.
            const uint64_t block = 4096;
            std::vector<float> floats(block);
            std::vector<uint16_t> bulk(block);
            // Each worker takes every workers-th block: with 4 workers, number 1 takes blocks 1,
            // 5, 9 and so on, so each pattern is tested once. The counter has 64 bits because a
            // 32-bit one would wrap to 0 and never end the loop.
            for (uint64_t first = t * block; first <= 0xFFFFFFFFull; first += workers * block) {
                for (uint64_t k = 0; k < block; ++k) {
                    const uint32_t bits = uint32_t(first + k);
                    // Copying the bits reaches every float, also NaNs, infinities and subnormals,
                    // which a conversion from the integer's value would not.
                    std::memcpy(&floats[k], &bits, 4);
                }
                cd_floatsToHalves(floats.data(), bulk.data(), block);
                for (uint64_t k = 0; k < block; ++k) {
                    const float f = floats[k];
                    const uint16_t theirs = imath_float_to_half(f);
                    for (const uint16_t ours : {cd_floatToHalf(f), bulk[k]}) {
                        if (ours == theirs) {
                            continue;
                        }
                        // Two differences from Imath are allowed. Here both results are NaN and
                        // only the payload differs.
                        const bool nan =
                            std::isnan(f) && (ours & 0x7C00) == 0x7C00 && (ours & 0x3FF) != 0 && (theirs & 0x3FF) != 0;
                        // Finite values from 65520 on round to infinity in Imath, but are held at
                        // the largest half, 0x7BFF, by our conversion.
                        const bool clamped = std::isfinite(f) && std::fabs(f) >= 65520.0f && (ours & 0x7FFF) == 0x7BFF &&
                                             (theirs & 0x7FFF) == 0x7C00;
                        if (!nan && !clamped) {
                            ++bad;
                        }
                    }
                }
            }
            // Each worker counts in a local variable and adds it once, so the threads do not
            // compete for the atomic inside the loop.
            mismatches += bad;
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    // The total is read after all joins, when no worker can add to it any more.
    EXPECT_EQ(mismatches.load(), 0u);
}

TEST(KVNDNG2EXRWriter, FrameNameTemplates)
{
    EXPECT_EQ(cd_formatFrameName("frame%06d", 7), "frame000007");
    EXPECT_EQ(cd_formatFrameName("A001_%d_v2", 42), "A001_42_v2");
    // The width is a minimum, so a number with more digits is kept whole.
    EXPECT_EQ(cd_formatFrameName("%03d", 1234), "1234");
    // Refused are other conversions, two numbers or none, an escaped percent sign, a path
    // separator, and a width without the leading 0. A refusal is an empty optional, not an
    // exception.
    for (const char* bad : {"%s", "frame%d%d", "%n", "frame", "%%d", "a/%d", "%5d", "%06x", ""}) {
        EXPECT_FALSE(cd_formatFrameName(bad, 1).has_value()) << bad;
    }
}

TEST(KVNDNG2EXRProgram, ConvertsAClipIntoACESFiles)
{
    TempFolder tmp;
    const fs::path in = tmp.path / "in";
    const fs::path out = tmp.path / "out";
    writeClip(in, 132, 72, 8);
    fs::create_directories(out);
    // Three threads is the value that the last line of the report must repeat.
    const ProgramRun r = runConverter("-j 3 '" + in.string() + "' '" + out.string() + "'", tmp.path);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("STATISTICS"), std::string::npos);
    EXPECT_NE(r.out.find("Image size W x H        124 x 68"), std::string::npos) << r.out;
    // Without -v the report ends with the thread count.
    const std::string last = "Threads used            3\n";
    // The min keeps the start of the substring at 0 when the report is shorter than the expected
    // line; the subtraction would wrap otherwise.
    EXPECT_EQ(r.out.substr(r.out.size() - std::min(r.out.size(), last.size())), last) << r.out;
    int files = 0;
    for (const auto& e : fs::directory_iterator(out)) {
        EXPECT_EQ(e.path().extension(), ".exr") << e.path();
        ++files;
    }
    EXPECT_EQ(files, 8);

    // Frame 0 and a later frame are both read, because the image number is treated differently for
    // 0.
    for (int frame : {0, 5}) {
        char name[32];
        std::snprintf(name, sizeof name, "frame%06d.exr", frame);
        const fs::path file = out / name;
        Imf::RgbaInputFile exr(file.c_str());
        const Imf::Header& h = exr.header();
        const auto* flag = h.findTypedAttribute<Imf::IntAttribute>("acesImageContainerFlag");
        // An ASSERT, because the next line follows the pointer.
        ASSERT_TRUE(flag);
        EXPECT_EQ(flag->value(), 1);
        EXPECT_EQ(h.findTypedAttribute<Imf::StringAttribute>("uuid")->value(), "undefined");
        EXPECT_EQ(h.findTypedAttribute<Imf::StringAttribute>("software")->value(), "DNGprocessor");
        const Imf::Rational fps = h.findTypedAttribute<Imf::RationalAttribute>("framesPerSecond")->value();
        EXPECT_EQ(fps.n, 24000);
        EXPECT_EQ(fps.d, 1001u);
        const Imf::Chromaticities c = h.findTypedAttribute<Imf::ChromaticitiesAttribute>("chromaticities")->value();
        EXPECT_FLOAT_EQ(c.red.x, 0.7347f);
        EXPECT_FLOAT_EQ(c.blue.y, -0.077f);
        EXPECT_FLOAT_EQ(c.white.x, 0.32168f);
        const Imf::TimeCode tc = h.findTypedAttribute<Imf::TimeCodeAttribute>("timeCode")->value();
        EXPECT_EQ(tc.hours(), 1);
        // No files are skipped in this run, so the time code frame equals the output number.
        EXPECT_EQ(tc.frame(), frame);
        if (frame == 0) {
            // The number 0 is not written, so the attribute must be absent here.
            EXPECT_EQ(h.find("imagenumber"), h.end());
        } else {
            EXPECT_EQ(h.findTypedAttribute<Imf::IntAttribute>("imagenumber")->value(), frame);
        }
        const Imath::Box2i dw = exr.dataWindow();
        const int w = dw.max.x - dw.min.x + 1;
        const int hgt = dw.max.y - dw.min.y + 1;
        ASSERT_EQ(w, 124);
        ASSERT_EQ(hgt, 68);
        std::vector<Imf::Rgba> pixels(size_t(w * hgt));
        // The base address stands for pixel 0,0, so this relies on a data window that starts
        // there.
        exr.setFrameBuffer(pixels.data(), 1, size_t(w));
        exr.readPixels(dw.min.y, dw.max.y);
        // The library reads every half as the file holds it in its row's B, G, R runs.
        const std::string bytes = readFile(file);
        // Finds the offset table by counting back from the end of the file. A row takes 8 + 6 *
        // 124 = 752 bytes, so 68 rows take 51136 and their offsets 544: the table starts 51680
        // bytes before the end. This holds only if nothing follows the last block.
        const uint64_t table = bytes.size() - uint64_t(hgt) * (8 + 6 * uint64_t(w)) - uint64_t(hgt) * 8;
        uint64_t differences = 0;
        for (int y = 0; y < hgt; ++y) {
            uint64_t block;
            // Each entry is the block's position counted from the start of the file.
            std::memcpy(&block, bytes.data() + table + 8 * uint64_t(y), 8);
            const auto sample = [&](int run, int x) {
                uint16_t v;
                // Skips the 8 bytes of row number and size, then whole runs of w samples; run 0 is
                // blue, 1 green and 2 red.
                std::memcpy(&v, bytes.data() + block + 8 + 2 * (uint64_t(run) * uint64_t(w) + uint64_t(x)), 2);
                return v;
            };
            for (int x = 0; x < w; ++x) {
                const Imf::Rgba& q = pixels[size_t(y * w + x)];
                // Comparing the bits also tells 0 from -0 and one NaN from another, which a
                // comparison of floats would not.
                differences += sample(0, x) != q.b.bits();
                differences += sample(1, x) != q.g.bits();
                differences += sample(2, x) != q.r.bits();
            }
        }
        // One count stands for all 25296 samples, so a broken file gives one failure and not
        // thousands.
        EXPECT_EQ(differences, 0u);
        // The grey comes out neutral in AP0, at about 18 % of white scaled to the neutral's largest value.
        const Imf::Rgba& p = pixels[size_t(hgt / 2 * w + w / 2)];
        const float g = float(p.g);
        // Guards the divisions below: a black picture would have no meaningful colour ratio.
        EXPECT_GT(g, 0.05f);
        EXPECT_NEAR(float(p.r) / g, 1.0f, 0.005f);
        EXPECT_NEAR(float(p.b) / g, 1.0f, 0.005f);
        EXPECT_TRUE(std::isnan(float(p.a)) || float(p.a) == 1.0f);
    }

    const std::string header = shell("exrheader '" + (out / "frame000005.exr").string() + "' 2>&1");
    EXPECT_NE(header.find("acesImageContainerFlag (type int): 1"), std::string::npos) << header;
    EXPECT_NE(header.find("timeCode (type timecode)"), std::string::npos) << header;
    EXPECT_NE(header.find("01:00:00:05"), std::string::npos) << header;
    // OpenEXR's ACES container writer keeps every attribute of ours with its type and value.
    const fs::path aces = tmp.path / "aces.exr";
    if (std::system(
            ("exr2aces '" + (out / "frame000005.exr").string() + "' '" + aces.string() + "' >/dev/null 2>&1").c_str()) == 0) {
        // Cuts off everything up to the colon after the file name, since the two dumps name
        // different files and only their attributes must agree.
        const auto attributes = [](const std::string& text) { return text.substr(text.find(':', text.find("file "))); };
        EXPECT_EQ(attributes(shell("exrheader '" + aces.string() + "' 2>&1")), attributes(header));
    } else {
        ADD_FAILURE() << "exr2aces cannot read the file";
    }
    // Two independent readers must accept all the files, not just the two frames looked at above.
    for (const auto& e : fs::directory_iterator(out)) {
        EXPECT_EQ(std::system(("exrinfo -v '" + e.path().string() + "' >/dev/null 2>&1").c_str()), 0) << e.path();
        EXPECT_EQ(std::system(("iinfo -v '" + e.path().string() + "' >/dev/null 2>&1").c_str()), 0) << e.path();
    }
}

TEST(KVNDNG2EXRProgram, SkipMaxAndTemplateChooseTheFiles)
{
    TempFolder tmp;
    const fs::path in = tmp.path / "in";
    const fs::path out = tmp.path / "out";
    writeClip(in, 36, 20, 10);
    fs::create_directories(out);
    // Skipping two files after each converted one selects files 0, 3, 6 and 9 of the ten, and the
    // limit of 3 drops the last. The output is numbered without gaps. The slash after the output
    // folder must do no harm.
    const ProgramRun r = runConverter("-v -s 2 -m 3 -t 'shot_%d' '" + in.string() + "' '" + out.string() + "/'", tmp.path);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Clip Duration (frames)  3\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Debayering \n Bytes Debayered (MB)"), std::string::npos) << r.out;
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(out)) {
        names.push_back(e.path().filename().string());
    }
    // A directory is listed in no fixed order, so the names are sorted before the comparison.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"shot_0.exr", "shot_1.exr", "shot_2.exr"}));
    // Frame 1 of the output is the file at sorted position 3: its time code says frame 3.
    Imf::RgbaInputFile exr((out / "shot_1.exr").c_str());
    EXPECT_EQ(exr.header().findTypedAttribute<Imf::TimeCodeAttribute>("timeCode")->value().frame(), 3);
}

TEST(KVNDNG2EXRProgram, RefusalsLeaveTheOutputFolderAsItWas)
{
    TempFolder tmp;
    const fs::path good = tmp.path / "good";
    writeClip(good, 36, 20, 3);

    const fs::path empty = tmp.path / "empty";
    fs::create_directories(empty);
    // The folder is not empty but holds no DNG file, which must give the same refusal.
    std::ofstream(empty / "notes.txt") << "no frames";

    const fs::path wider = tmp.path / "wider";
    writeClip(wider, 36, 20, 2);
    // The odd frame is the third one, so the first two are fine and the refusal must come from
    // checking the later frames as well.
    ASSERT_TRUE(greyFrame(40, 20, 2).write((wider / "A001C001_0002.dng").string()));

    const fs::path moved = tmp.path / "moved";
    writeClip(moved, 36, 20, 2);
    {
        KVDNGTestWriter dng = greyFrame(36, 20, 2);
        // The outer size stays 36 x 20 and only the active area differs from the usual 2, 4, 18,
        // 32, so the message must come from the area check.
        dng.setActiveArea(0, 0, 20, 36);
        ASSERT_TRUE(dng.write((moved / "A001C001_0002.dng").string()));
    }

    const fs::path truncated = tmp.path / "truncated";
    writeClip(truncated, 36, 20, 2);
    {
        std::vector<uint8_t> bytes = greyFrame(36, 20, 2).bytes();
        // Takes 200 bytes off the end, so the start of the file still looks like a normal frame.
        bytes.resize(bytes.size() - 200);
        std::ofstream((truncated / "A001C001_0002.dng"), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
    }

    const fs::path notAFolder = tmp.path / "file.txt";
    std::ofstream(notAFolder) << "x";

    struct Case
    {
        const char* what;
        std::string args;
        int status;
        std::string message;
        bool existing;
    };
    const std::string out = (tmp.path / "out").string();
    // Status 2 marks errors in the command line itself, 1 a conversion that was refused. The last
    // field places an older frame000001.exr in the folder, the second name the run would use.
    const Case cases[] = {
        {"no DNG files", "'" + empty.string() + "' '" + out + "'", 1, "No dng files in input folder", false},
        {"output is a file", "'" + good.string() + "' '" + notAFolder.string() + "'", 1, "ERROR: the output folder", false},
        {"output missing", "'" + good.string() + "' '" + out + "/missing'", 1, "ERROR: the output folder", false},
        {"template %s", "-t '%s' '" + good.string() + "' '" + out + "'", 1,
         "ERROR: the output file name template may hold one %d or %0Nd and nothing else", false},
        {"template %d%d", "-t 'frame%d%d' '" + good.string() + "' '" + out + "'", 1,
         "ERROR: the output file name template may hold one %d or %0Nd and nothing else", false},
        {"template %n", "-t '%n' '" + good.string() + "' '" + out + "'", 1,
         "ERROR: the output file name template may hold one %d or %0Nd and nothing else", false},
        {"wider frame", "'" + wider.string() + "' '" + out + "'", 1,
         "A001C001_0002.dng: cd_locateRows - image width invalid", false},
        {"moved active area", "'" + moved.string() + "' '" + out + "'", 1,
         "A001C001_0002.dng: active area differs from the first frame's", false},
        {"truncated frame", "'" + truncated.string() + "' '" + out + "'", 1,
         "ERROR: " + truncated.string() + "/A001C001_0002.dng: ", false},
        {"existing output", "'" + good.string() + "' '" + out + "'", 1, "ERROR: " + out + "/frame000001.exr exists", true},
        {"missing look file", "-l '" + (tmp.path / "none.dng").string() + "' '" + good.string() + "' '" + out + "'", 1,
         "ERROR: " + (tmp.path / "none.dng").string() + ": cd_imageLoader", false},
        {"usage", "'" + good.string() + "'", 2, "usage: kvndng2exr", false},
        {"bad option value", "-j 0 '" + good.string() + "' '" + out + "'", 2, "usage: kvndng2exr", false},
    };
    for (const Case& c : cases) {
        // Each row gets a new output folder, so nothing left by one case can affect the next.
        fs::remove_all(out);
        fs::create_directories(out);
        std::ofstream(fs::path(out) / "keep.txt") << "the user's file";
        if (c.existing) {
            std::ofstream(fs::path(out) / "frame000001.exr") << "an older frame";
        }
        // The snapshot is taken after the planted files and just before the run. The caught output
        // goes to the folder above, so it does not appear in either snapshot.
        const auto before = folderContents(out);
        const ProgramRun r = runConverter(c.args, tmp.path);
        EXPECT_EQ(r.status, c.status) << c.what << "\n" << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.what << "\n" << r.err;
        const auto after = folderContents(out);
        for (const auto& [name, content] : before) {
            // An ASSERT, because at() on the next line would throw for a missing name.
            ASSERT_TRUE(after.count(name)) << c.what << ": " << name;
            EXPECT_EQ(after.at(name), content) << c.what << ": " << name;
        }
        for (const auto& [name, content] : after) {
            // rfind with position 0 tests only the start of the name, so 0 means that it has the
            // temporary prefix.
            EXPECT_NE(name.rfind(".kvndng2exr-", 0), 0u) << c.what << ": a temporary file was left: " << name;
        }
    }

    // With --overwrite only the files of this run are replaced.
    fs::remove_all(out);
    fs::create_directories(out);
    // The clip has three frames, so 000001 is one of this run's names and 000009 is not.
    std::ofstream(fs::path(out) / "frame000001.exr") << "an older frame";
    std::ofstream(fs::path(out) / "frame000009.exr") << "another clip";
    const ProgramRun r = runConverter("--overwrite '" + good.string() + "' '" + out + "'", tmp.path);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(readFile(fs::path(out) / "frame000001.exr"), "an older frame");
    EXPECT_EQ(readFile(fs::path(out) / "frame000009.exr"), "another clip");
}

namespace {

using Mat3 = std::array<std::array<double, 3>, 3>;

// The result applied to a column vector acts like b first and then a. The matrix must start at
// zero because the loop adds to it.
Mat3 mul(const Mat3& a, const Mat3& b)
{
    Mat3 m{};
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            for (int k = 0; k < 3; ++k) {
                m[r][c] += a[r][k] * b[k][c];
            }
        }
    }
    return m;
}

// Divides the cofactors by the determinant. The indices that wrap around modulo 3 bring the signs
// with them, and taking the rows from j and the columns from i does the transposing. For i = 0, j
// = 1 this gives m21 * m02 - m22 * m01. A determinant of 0 is not handled, so the matrix must be
// invertible.
Mat3 inverse(const Mat3& m)
{
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                       m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) + m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    Mat3 r{};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            const int a = (j + 1) % 3, b = (j + 2) % 3, c = (i + 1) % 3, d = (i + 2) % 3;
            r[i][j] = (m[a][c] * m[b][d] - m[a][d] * m[b][c]) / det;
        }
    }
    return r;
}

std::array<double, 3> timesVector(const Mat3& m, const std::array<double, 3>& v)
{
    return {m[0][0] * v[0] + m[0][1] * v[1] + m[0][2] * v[2], m[1][0] * v[0] + m[1][1] * v[1] + m[1][2] * v[2],
            m[2][0] * v[0] + m[2][1] * v[1] + m[2][2] * v[2]};
}

// Scales the colour to a luminance of 1, so y must not be 0; a negative y, as in the blue primary,
// works. For 0.3127, 0.3290 the result is about 0.9505, 1, 1.0891.
std::array<double, 3> xyToXYZ(double x, double y)
{
    return {x / y, 1.0, (1 - x - y) / y};
}

// dcraw's ACES output keeps the D65 white; the Bradford adaptation D65 -> ACES white in AP0 RGB,
// from the published primaries, brings it to the white our files carry.
Mat3 ap0D65ToACESWhite()
{
    const std::array<double, 2> prim[3] = {{0.7347, 0.2653}, {0.0, 1.0}, {0.0001, -0.077}};
    Mat3 P{};
    for (int c = 0; c < 3; ++c) {
        const auto v = xyToXYZ(prim[c][0], prim[c][1]);
        for (int r = 0; r < 3; ++r) {
            // Each primary fills a column, so the matrix takes RGB to XYZ.
            P[r][c] = v[size_t(r)];
        }
    }
    const auto white = xyToXYZ(0.32168, 0.33767);
    // Solves for the three factors that make RGB 1, 1, 1 give the white point. Without them the
    // columns would have the right colours in the wrong amounts.
    const auto s = timesVector(inverse(P), white);
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            P[r][c] *= s[size_t(c)];
        }
    }
    const Mat3 B = {{{0.8951, 0.2664, -0.1614}, {-0.7502, 1.7135, 0.0367}, {0.0389, -0.0685, 1.0296}}};
    // Both whites are taken into the cone space of the Bradford matrix, where the adaptation is a
    // plain gain for each channel.
    const auto src = timesVector(B, xyToXYZ(0.3127, 0.3290));
    const auto dst = timesVector(B, white);
    const Mat3 D = {{{dst[0] / src[0], 0, 0}, {0, dst[1] / src[1], 0}, {0, 0, dst[2] / src[2]}}};
    // Read from right to left: RGB to XYZ, to cone values, the gains, back to XYZ and back to RGB.
    return mul(inverse(P), mul(mul(inverse(B), mul(D, B)), P));
}

} // namespace

TEST(KVNDNG2EXRProgram, PixelsMatchDcrawsACESOutput)
{
    // All three programs must be found, or the test is skipped and not failed.
    if (shell("command -v dcraw >/dev/null && command -v oiiotool >/dev/null && command -v idiff >/dev/null && echo found")
            .find("found") == std::string::npos) {
        GTEST_SKIP() << "dcraw, oiiotool and idiff are needed";
    }
    TempFolder tmp;
    const fs::path in = tmp.path / "in";
    const fs::path out = tmp.path / "out";
    fs::create_directories(in);
    fs::create_directories(out);
    // A chart of patches; one D65 ColorMatrix (the writer's), a D65 neutral, one black level and
    // the default crop equal to the active area, which dcraw reads the same way.
    KVDNGTestWriter dng(256, 192, 12);
    dng.setBlackLevel({256});
    dng.setWhiteLevel({4095});
    dng.setAsShotNeutral({1, 1, 1});
    // The visible picture is 240 x 184. The comparison below cuts 8 pixels from each side, which
    // leaves 224 x 168 and keeps the borders out of it.
    dng.setActiveArea(4, 8, 188, 248);
    dng.setSamples([](uint32_t x, uint32_t y) {
        static const int cfa[4] = {0, 1, 1, 2};
        const int c = cfa[(y % 2) * 2 + (x % 2)];
        const int px = int(x / 48), py = int(y / 48);
        // Each patch is 48 pixels wide and high, and every value stays between 0.05 and 0.5, clear
        // of clipping. In the second patch of the first row red is 0.2, so its raw value is 256 +
        // 0.2 * 3839 = 1024.
        const double v[3] = {0.05 + 0.15 * (px % 4), 0.05 + 0.12 * (py % 4), 0.05 + 0.1 * ((px + py) % 5)};
        return uint32_t(std::lround(256 + v[c] * (4095 - 256)));
    });
    const fs::path frame = in / "chart.dng";
    ASSERT_TRUE(dng.write(frame.string()));
    const ProgramRun r = runConverter("'" + in.string() + "' '" + out.string() + "'", tmp.path);
    ASSERT_EQ(r.status, 0) << r.err;

    const Mat3 m = ap0D65ToACESWhite();
    std::string values;
    for (const auto& row : m) {
        for (double v : row) {
            // Writes the nine numbers row by row with commas between them. The matrix is meant for
            // column vectors, hence the transpose option in the command.
            values += (values.empty() ? "" : ",") + std::to_string(v);
        }
    }
    const std::string t = tmp.path.string();
    // dcraw is asked for linear 16-bit ACES output with no brightening and with equal channel
    // gains, which fit the neutral of 1, 1, 1. The steps are joined with &&, so the first one that
    // fails sets the status. idiff also exits with a non-zero status for a warning, so differences
    // above 0.01 already fail the test.
    const std::string commands = "cd '" + t + "' && dcraw -q 0 -o 6 -4 -T -W -r 1 1 1 1 -c '" + frame.string() +
                                 "' > dcraw.tiff && oiiotool dcraw.tiff --cut 224x168+8+8 --ccmatrix:transpose=1 " + values +
                                 " -d half -o dcraw.exr && oiiotool out/frame000000.exr --cut 224x168+8+8 -o ours.exr" +
                                 " && idiff -fail 0.02 -warn 0.01 dcraw.exr ours.exr";
    // shell() drops the exit status, so it is echoed into the text, after any error messages of
    // the tools.
    const std::string result = shell("(" + commands + ") 2>&1; echo status=$?");
    EXPECT_NE(result.find("status=0"), std::string::npos) << result;
}

TEST(KVNDNG2EXROptions, RecordPrintsItsDefaultsAndFoldersListDNGNames)
{
    std::ostringstream text;
    text << cd_CommandLineOptions();
    // The whole line is compared, so a new option or a changed default must be entered here too.
    // The 8 threads are the record's own default; the program sets its count from the CPUs.
    EXPECT_EQ(text.str(),
              "CommandLineOptions< VerboseMode:false, PreferredWidth:-1, SkipFrames:0, MaxDuration:999999, Threads:8, "
              "OutputFormat:openexr, OutputFilenameTemplate:\"frame%06d\", InputFolder:\"\", OutputFolder:\"\", "
              "LookFilename:\"\", Benchmark Runs:\"0\" >");

    TempFolder tmp;
    // The extension matches in either case but must end the name, so b.dng.txt is left out.
    for (const char* name : {"A001.DNG", "a002.dng", "b.dng.txt"}) {
        std::ofstream(tmp.path / name) << "x";
    }
    // A folder with a matching name is listed as well, so a caller cannot take each name for a
    // file.
    fs::create_directories(tmp.path / "x.dng");
    std::vector<std::string> names = cd_directory::getAllFileNames(tmp.path.string() + "/", ".dng");
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"A001.DNG", "a002.dng", "x.dng"}));
    // A missing folder gives an empty list and no exception.
    EXPECT_TRUE(cd_directory::getAllFileNames((tmp.path / "missing").string(), ".dng").empty());
    EXPECT_TRUE(cd_directory::validFolderName(tmp.path.string()));
    EXPECT_FALSE(cd_directory::validFolderName((tmp.path / "A001.DNG").string()));
}

TEST(KVNDNG2EXRProgram, LargeFramesHaveNoFixedSizeCap)
{
    TempFolder tmp;
    const fs::path in = tmp.path / "in";
    const fs::path out = tmp.path / "out";
    writeClip(in, 6144, 3160, 1);
    fs::create_directories(out);
    const ProgramRun r = runConverter("'" + in.string() + "' '" + out.string() + "'", tmp.path);
    ASSERT_EQ(r.status, 0) << r.err;
    Imf::RgbaInputFile exr((out / "frame000000.exr").c_str());
    const Imath::Box2i dw = exr.dataWindow();
    // 6144 less 8 columns and 3160 less 4 rows of border.
    EXPECT_EQ(dw.max.x - dw.min.x + 1, 6136);
    EXPECT_EQ(dw.max.y - dw.min.y + 1, 3156);
    const int w = dw.max.x + 1;
    std::vector<Imf::Rgba> row(static_cast<size_t>(w));
    // OpenEXR adds row times stride to the base address, so the base is moved back by 3000 rows to
    // make row 3000 land at the start of the one-row buffer. No other row may be read with this
    // setting.
    exr.setFrameBuffer(row.data() - size_t(3000) * size_t(w), 1, size_t(w));
    exr.readPixels(3000);
    // One pixel far from the start is enough to show that the grey is still neutral deep in a
    // large frame.
    EXPECT_NEAR(float(row[3000].r) / float(row[3000].g), 1.0f, 0.005f);
}
