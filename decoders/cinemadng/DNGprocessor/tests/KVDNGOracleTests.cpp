/*
 * Compares this reader with outside programs in both directions. writeFixture stores a test DNG on
 * disk for the program and decodes the same bytes into tags here; the tests then turn the
 * program's printed text or raw samples into values and match them with ours. The last test runs
 * the other way, with a Python script that writes the DNG and a plain copy of its samples. A test
 * whose program is absent is skipped rather than failed, so a run without failures can mean that
 * little was compared.
 */
#include "decoders/cinemadng/DNGprocessor/cd_DNGTags.h"
#include "decoders/cinemadng/DNGprocessor/cd_ScanLineAccess.h"
#include "decoders/cinemadng/DNGprocessor/cd_getDNGParams.h"
#include "decoders/cinemadng/DNGprocessor/cd_locateRows.h"
#include "decoders/cinemadng/DNGprocessor/cd_parseTiff.h"
#include "decoders/cinemadng/DNGprocessor/tests/KVDNGTestHelpers.h"
#include "decoders/cinemadng/DNGprocessor/tests/support/KVDNGTestWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

// Independent programs read the writer's files: tiffdump (libtiff) for the directory structure
// and raw values, exiftool for the DNG tags, dcraw and LibRaw for geometry, levels, CFA pattern
// and the raw samples; python3-tifffile writes a second set of files that our reader reads.

namespace {

// A named recipe for a file. make returns a new writer on each call, so changes to one do not
// reach the next, and name also becomes the file name in writeFixture.
struct Fixture
{
    const char* name;
    std::function<KVDNGTestWriter()> make;
};

const std::vector<Fixture>& fixtures()
{
    // The set varies what readers could disagree on: byte order, depth, strip size, directory
    // layout, CFA order and the origin of the active area. Areas are top, left, bottom, right, so
    // (9, 15, 2169, 4111) is 2160 x 4096 like the even case, only moved to an odd row and column.
    // In the 14-bit file, strips of 7 rows over 100 rows leave a last strip of 2.
    static const std::vector<Fixture> all = {
        {"main road 12-bit little-endian",
         [] {
             KVDNGTestWriter w(4112, 2176, 12);
             w.setRowsPerStrip(0);
             w.setActiveArea(8, 16, 2168, 4112);
             w.setBlackLevel({256});
             w.setWhiteLevel({4095});
             w.setTimeCodes({0x12, 0x34, 0x56, 0x10, 0, 0, 0, 0});
             w.setFrameRate(24000, 1001);
             return w;
         }},
        {"big-endian 12-bit, a strip per row",
         [] {
             KVDNGTestWriter w(256, 144, 12);
             w.setBigEndian(true);
             w.setActiveArea(4, 8, 140, 248);
             w.setDefaultCrop(2, 2, 200, 120);
             w.setBlackLevel({128});
             w.setWhiteLevel({4000});
             w.setTimeCodes({0x01, 0x02, 0x03, 0x04, 0, 0, 0, 0});
             w.setFrameRate(25, 1);
             return w;
         }},
        {"SubIFDs 16-bit",
         [] {
             KVDNGTestWriter w(256, 144, 16);
             w.setSubIFDLayout(true);
             w.setRowsPerStrip(16);
             w.setCFAPattern({1, 0, 2, 1});
             w.setBlackLevel({1024});
             w.setWhiteLevel({60000});
             w.setTimeCodes({0x20, 0x59, 0x59, 0x23, 0, 0, 0, 0});
             w.setFrameRate(30000, 1001);
             return w;
         }},
        {"odd ActiveArea origin",
         [] {
             KVDNGTestWriter w(4112, 2176, 12);
             w.setRowsPerStrip(0);
             w.setActiveArea(9, 15, 2169, 4111);
             w.setBlackLevel({256});
             w.setWhiteLevel({4095});
             w.setTimeCodes({0x12, 0x34, 0x56, 0x10, 0, 0, 0, 0});
             w.setFrameRate(24000, 1001);
             return w;
         }},
        {"14-bit",
         [] {
             KVDNGTestWriter w(200, 100, 14);
             w.setRowsPerStrip(7);
             w.setCFAPattern({2, 1, 1, 0});
             w.setWhiteLevel({16383});
             return w;
         }},
    };
    return all;
}

// One fixture in three forms: the file for outside programs, the same bytes in memory, and our
// reading of them. Parser and row pointers lead into bytes, so this object has to outlive them.
struct Written
{
    std::string path;
    std::vector<char> bytes;
    cd_DNGTags tags;
};

Written writeFixture(const QTemporaryDir& dir, const Fixture& f)
{
    Written out;
    KVDNGTestWriter writer = f.make();
    // Runs of other characters become one underscore, so "SubIFDs 16-bit" is stored as
    // SubIFDs_16_bit.dng. The path goes into shell commands, and the names must stay distinct
    // because a test keeps its files in one directory.
    out.path = dir.path().toStdString() + "/" + std::regex_replace(f.name, std::regex("[^A-Za-z0-9]+"), "_") + ".dng";
    out.bytes = writer.charBytes();
    // The stream is a temporary that is closed at the end of this statement, so the file is
    // complete before a program is started on it.
    std::ofstream(out.path, std::ios::binary).write(out.bytes.data(), std::streamsize(out.bytes.size()));
    KVDNGCapturedLines quiet;
    cd_getDNGParams params;
    EXPECT_EQ(params.getParamsForImageData(reinterpret_cast<const unsigned char*>(out.bytes.data()), long(out.bytes.size()),
                                           out.tags),
              0)
        << f.name;
    return out;
}

// Sample x of a stored row, as the file holds it (MSB-first below 16 bits).
uint32_t sampleOf(const char* row, uint32_t x, int bits, bool bigEndian)
{
    const auto* b = reinterpret_cast<const uint8_t*>(row);
    if (bits == 8) {
        return b[x];
    }
    if (bits == 16) {
        // Two-byte samples follow the file's byte order. The packed depths below do not, which is
        // why bigEndian plays no part there.
        return bigEndian ? uint32_t(b[2 * x] << 8 | b[2 * x + 1]) : uint32_t(b[2 * x + 1] << 8 | b[2 * x]);
    }
    // Samples are packed without gaps, highest bit first. In the bytes AB CD EF at 12 bits, sample
    // 1 starts at bit 12, the lower half of the second byte, and gives DEF.
    uint64_t bit = uint64_t(x) * uint64_t(bits);
    uint32_t value = 0;
    for (int i = 0; i < bits; ++i, ++bit) {
        value = value << 1 | ((b[bit / 8] >> (7 - bit % 8)) & 1);
    }
    return value;
}

// The colour codes index the letters, so {1, 0, 2, 1} becomes GRBG. A code above 6 is shown as W,
// which keeps the index inside the string.
std::string cfaLetters(const std::vector<uint8_t>& pattern)
{
    std::string letters;
    for (uint8_t c : pattern) {
        letters += "RGBCMYW"[c < 7 ? c : 6];
    }
    return letters;
}

// Turns lines of the form "name : value" into a map. Only the first colon splits, so a value may
// contain others. Lines without a colon are dropped, and for a repeated name the last line wins.
std::map<std::string, std::string> colonLines(const std::string& text)
{
    std::map<std::string, std::string> values;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        size_t colon = line.find(':');
        if (colon == std::string::npos) {
            continue;
        }
        auto trim = [](std::string s) {
            // For a blank string the first search gives npos and everything is erased. The second
            // search then gives npos too, and npos + 1 wraps to 0, so the result is simply empty.
            s.erase(0, s.find_first_not_of(" \t"));
            s.erase(s.find_last_not_of(" \t") + 1);
            return s;
        };
        values[trim(line.substr(0, colon))] = trim(line.substr(colon + 1));
    }
    return values;
}

template <typename T> std::string joined(const std::vector<T>& values)
{
    std::ostringstream os;
    for (size_t i = 0; i < values.size(); ++i) {
        // The unary plus promotes bytes to int; without it a uint8_t would be printed as a
        // character. {1, 2, 0, 1} gives "1 2 0 1".
        os << (i ? " " : "") << +values[i];
    }
    return os.str();
}

}

TEST(KVDNGOracles, TiffdumpSeesTheSameDirectoriesAndValues)
{
    if (!kvdngHaveProgram("tiffdump")) {
        GTEST_SKIP() << "tiffdump (libtiff-tools) is not installed";
    }
    QTemporaryDir dir;
    // Matches one entry line of the dump. The tag is either a number followed by its hex form or a
    // name followed by the number, hence two groups for one code. In "ImageWidth (256) LONG (4)
    // 1<4112>" group 2 is the code 256, and then come type 4, count 1 and the values.
    const std::regex entry(R"(^(?:(\d+) \(0x[0-9a-f]+\)|\S+ \((\d+)\)) \S+ \((\d+)\) (\d+)<(.*)>$)");
    for (const Fixture& f : fixtures()) {
        SCOPED_TRACE(f.name);
        Written w = writeFixture(dir, f);
        cd_parseTiff parser;
        KVDNGCapturedLines quiet;
        ASSERT_EQ(parser.configure(w.bytes.data(), w.bytes.size()), 0);
        // The first directory is dumped without an option. If the parser has set mainIFD, that
        // directory is asked for by its byte offset in the file, which is the distance of its
        // pointer from the start of the buffer.
        std::vector<std::pair<std::string, cd_parseTiff::IFD*>> directories = {{"", parser.ifd0}};
        if (parser.mainIFD) {
            directories.push_back({" -o " + std::to_string(parser.mainIFD - w.bytes.data()), parser.mainIFD});
        }
        for (const auto& [option, ifd] : directories) {
            std::string dump = kvdngRun("tiffdump" + option + " '" + w.path + "'");
            std::istringstream in(dump);
            std::string line;
            int entries = 0;
            while (std::getline(in, line)) {
                std::smatch m;
                if (!std::regex_match(line, m, entry)) {
                    continue;
                }
                // Counted so that an entry line the expression fails to match shows up at the end
                // as a missing entry.
                ++entries;
                int code = std::stoi(m[1].matched ? m[1].str() : m[2].str());
                int type = std::stoi(m[3]);
                uint32_t count = uint32_t(std::stoul(m[4]));
                // A TIFF entry starts with its code, followed by the type at byte 2 and the count
                // at byte 4.
                const char* raw = parser.searchIFD(code, ifd);
                ASSERT_NE(raw, nullptr) << line;
                EXPECT_EQ(parser.getSHORT(raw + 2), type) << line;
                EXPECT_EQ(parser.getLONG(raw + 4), count) << line;
                // Values in our reading, against tiffdump's first values.
                cd_parseTiff::IFD* savedMain = parser.mainIFD;
                // getTag is given a code but no directory, so mainIFD is pointed at the directory
                // under test for the reading and put back after the entry.
                parser.mainIFD = ifd;
                std::string ours;
                if (type == TIFF_ASCII) {
                    parser.getTag(tiffTagCodes(code), &ours);
                    // tiffdump shows the closing NUL as \0, which our string leaves out.
                    EXPECT_EQ(m[5].str(), ours + "\\0") << line;
                } else if (type == TIFF_BYTE || type == TIFF_SHORT || type == TIFF_LONG) {
                    std::vector<uint32_t> values;
                    parser.getTag(tiffTagCodes(code), &values);
                    std::istringstream theirs(m[5].str());
                    std::string token;
                    size_t i = 0;
                    // A long list is cut off with "...", which ends the loop. The check after it
                    // wants 24 values in that case and all of them for a shorter list, so a list
                    // that stops early is noticed.
                    while (theirs >> token && token != "...") {
                        ASSERT_LT(i, values.size()) << line;
                        uint32_t v = uint32_t(std::stoul(token, nullptr, token.rfind("0x", 0) == 0 ? 16 : 10));
                        EXPECT_EQ(v, values[i]) << line << " value " << i;
                        ++i;
                    }
                    EXPECT_EQ(i, std::min<size_t>(values.size(), 24)) << line;
                } else if (type == TIFF_RATIONAL || type == TIFF_SRATIONAL) {
                    std::vector<double> values;
                    parser.getTag(tiffTagCodes(code), &values);
                    std::istringstream theirs(m[5].str());
                    double v;
                    size_t i = 0;
                    while (theirs >> v) {
                        ASSERT_LT(i, values.size()) << line;
                        // The dump prints rounded decimals, so the tolerance is 0.001 up to a
                        // magnitude of 1 and relative above it: for 23.976 it is about 0.024.
                        EXPECT_NEAR(v, values[i], 1e-3 * std::max(1.0, std::fabs(v))) << line;
                        ++i;
                    }
                    EXPECT_EQ(i, values.size()) << line;
                }
                parser.mainIFD = savedMain;
            }
            // A directory begins with the number of its entries as a SHORT, which has to equal the
            // number of lines matched.
            EXPECT_EQ(entries, int(parser.getSHORT(ifd))) << option;
        }
    }
}

TEST(KVDNGOracles, ExiftoolReadsTheSameDNGTags)
{
    if (!kvdngHaveProgram("exiftool")) {
        GTEST_SKIP() << "exiftool (libimage-exiftool-perl) is not installed";
    }
    QTemporaryDir dir;
    for (const Fixture& f : fixtures()) {
        SCOPED_TRACE(f.name);
        Written w = writeFixture(dir, f);
        // With -n exiftool prints plain numbers in place of readable text, and with -s it uses the
        // tag names as keys, so values can be compared with ours as strings.
        std::map<std::string, std::string> theirs = colonLines(kvdngRun("exiftool -n -s -DNG:all -EXIF:all '" + w.path + "'"));
        const cd_DNGTags& t = w.tags;
        EXPECT_EQ(theirs["BitsPerSample"], std::to_string(t.bitsPerSample));
        // A stream prints 256.0 as 256, where std::to_string would give 256.000000 and never
        // match.
        std::ostringstream black;
        black << t.blackLevel[0];
        // A level of 0 may stand for a tag that is absent from the file, which exiftool would not
        // list.
        if (t.blackLevel[0] != 0) {
            EXPECT_EQ(theirs["BlackLevel"], black.str());
        }
        EXPECT_EQ(theirs["WhiteLevel"], joined(t.whiteLevel));
        // count comes before the subscript, since operator[] on the map would add an empty entry
        // for a missing name.
        if (theirs.count("ActiveArea")) {
            EXPECT_EQ(theirs["ActiveArea"], joined(t.activeArea));
        } else {
            // Without the tag the active area is the whole stored image, {0, 0, 100, 200} for the
            // 14-bit file.
            EXPECT_EQ(t.activeArea, (std::vector<uint32_t>{0, 0, t.imageHeight, t.imageWidth}));
        }
        if (theirs.count("DefaultCropSize")) {
            EXPECT_EQ(theirs["DefaultCropSize"], joined(t.defaultCropSize));
        }
        EXPECT_EQ(theirs["CFAPattern2"], joined(t.CFAPattern));
        if (t.timeCodes.size() >= 8) {
            char codes[64];
            // The expected text is the eight bytes in hex joined by dots, such as
            // 12.34.56.10.00.00.00.00 for the first fixture.
            std::snprintf(codes, sizeof codes, "%02x.%02x.%02x.%02x.%02x.%02x.%02x.%02x", t.timeCodes[0], t.timeCodes[1],
                          t.timeCodes[2], t.timeCodes[3], t.timeCodes[4], t.timeCodes[5], t.timeCodes[6], t.timeCodes[7]);
            EXPECT_EQ(theirs["TimeCodes"], codes);
        }
        if (t.hasFrameRate) {
            // Compared as numbers, because 24000/1001 has no finite decimal form and the printed
            // text is rounded.
            EXPECT_NEAR(std::stod(theirs["FrameRate"]), double(t.frameRate.n) / t.frameRate.d, 1e-6);
        }
    }
}

TEST(KVDNGOracles, DcrawAndLibRawSeeTheSameImage)
{
    const bool dcraw = kvdngHaveProgram("dcraw");
    const bool libraw = kvdngHaveProgram("raw-identify");
    // One of the two programs is enough to run the test; the half of the missing one is left out.
    if (!dcraw && !libraw) {
        GTEST_SKIP() << "neither dcraw nor raw-identify (libraw-bin) is installed";
    }
    if (!dcraw) {
        std::cerr << "dcraw is not installed: only LibRaw is compared\n";
    }
    if (!libraw) {
        std::cerr << "raw-identify (libraw-bin) is not installed: only dcraw is compared\n";
    }
    QTemporaryDir dir;
    for (const Fixture& f : fixtures()) {
        SCOPED_TRACE(f.name);
        Written w = writeFixture(dir, f);
        const cd_DNGTags& t = w.tags;
        const std::string fullSize = std::to_string(t.imageWidth) + " x " + std::to_string(t.imageHeight);
        const std::string pattern = cfaLetters(t.CFAPattern);
        if (dcraw) {
            std::map<std::string, std::string> info = colonLines(kvdngRun("dcraw -i -v '" + w.path + "'"));
            EXPECT_EQ(info["Full size"], fullSize);
            // dcraw prints the two rows of the pattern with a slash between them, so RGGB becomes
            // RG/GB.
            EXPECT_EQ(info["Filter pattern"], pattern.substr(0, 2) + "/" + pattern.substr(2, 2))
                << "the pattern is relative to the active area's origin";
            // The order of the redirections matters: stderr, which carries the levels, is sent to
            // the captured output first, and then stdout with the image is thrown away. The other
            // way round both would be lost.
            std::string levels = kvdngRun("dcraw -v -d -c '" + w.path + "' 2>&1 >/dev/null");
            EXPECT_NE(levels.find("darkness " + std::to_string(int(t.blackLevel[0])) + ", saturation " +
                                  std::to_string(t.whiteLevel[0])),
                      std::string::npos)
                << levels;

            // dcraw -D writes the active area's raw samples from its origin on.
            std::string pgm = kvdngRun("dcraw -D -4 -t 0 -c '" + w.path + "'");
            // A maximum of 65535 means that the PGM holds two bytes for each sample.
            std::string header = "P5\n" + std::to_string(t.inputCols) + " " + std::to_string(t.inputRows) + "\n65535\n";
            ASSERT_EQ(pgm.substr(0, header.size()), header);
            // This also bounds the loop below, which steps through samples without testing for the
            // end. For 2160 x 4096 samples, 17694720 bytes must follow the header.
            ASSERT_EQ(pgm.size(), header.size() + 2u * uint64_t(t.inputRows) * uint64_t(t.inputCols));
            cd_locateRows locator;
            cd_ScanLineAccess rows;
            DynamicMetadata metadata;
            cd_DNGTags clip = t;
            // The file serves as its own clip here, so locateRows has no mismatch to refuse.
            locator.configure(clip);
            KVDNGCapturedLines quiet;
            locator.locateRows(w.bytes.data(), w.bytes.size(), rows, metadata);
            const auto* samples = reinterpret_cast<const uint8_t*>(pgm.data() + header.size());
            uint64_t mismatches = 0;
            for (int32_t r = 0; r < t.inputRows; ++r) {
                // Our rows are those of the stored image while dcraw's start at the active area,
                // so the origin is added: its first sample in the first fixture is stored row 8,
                // column 16.
                const char* row = rows.getRow(uint32_t(t.activeAreaTop + r));
                for (int32_t c = 0; c < t.inputCols; ++c) {
                    // PGM puts the high byte first, whatever the byte order of the DNG.
                    uint32_t theirs = uint32_t(samples[0] << 8 | samples[1]);
                    samples += 2;
                    uint32_t ours = sampleOf(row, uint32_t(t.activeAreaLeft + c), t.bitsPerSample, t.byteOrder == 0x4D4D);
                    // The increment is reached only when the samples differ, so each mismatch is
                    // counted, but no more than five are reported singly.
                    if (theirs != ours && mismatches++ < 5) {
                        ADD_FAILURE() << "row " << r << " column " << c << ": dcraw " << theirs << ", ours " << ours;
                    }
                }
            }
            EXPECT_EQ(mismatches, 0u);
        }
        if (libraw) {
            std::map<std::string, std::string> info = colonLines(kvdngRun("raw-identify -v '" + w.path + "'"));
            EXPECT_EQ(info["Full size"], fullSize);
            // raw-identify may leave this line out, which counts as a black level of 0.
            EXPECT_EQ(info.count("black") ? info["black"] : "0", std::to_string(int(t.blackLevel[0])));
            // LibRaw relates the pattern to the stored image's origin and, at an odd origin, shifts
            // the pattern and trims a row and a column; DNG relates it to the active area (as
            // dcraw does): pattern and image size are compared where the two agree, at an even
            // origin.
            if (t.activeAreaTop % 2 == 0 && t.activeAreaLeft % 2 == 0) {
                EXPECT_EQ(info["Image size"], std::to_string(t.inputCols) + " x " + std::to_string(t.inputRows));
                // Only the first four letters, one 2 x 2 cell, are compared.
                EXPECT_EQ(info["Filter pattern"].substr(0, 4), pattern);
            }
        }
    }
}

TEST(KVDNGOracles, TifffileWritesFilesOurReaderReads)
{
    int status = 0;
    // The import is tried first and judged by its exit status, so a missing module skips the test.
    // From there on a failing script counts as an error.
    kvdngRun("/usr/bin/python3 -c 'import tifffile, numpy' 2>/dev/null", &status);
    if (status != 0) {
        GTEST_SKIP() << "python3-tifffile is not installed";
    }
    QTemporaryDir dir;
    struct Case
    {
        const char* name;
        const char* byteorder;
        int bits;
        int rowsPerStrip;
        int width, height;
    };
    // 36 rows in strips of 5 make eight strips, the last with a single row. The other cases have a
    // strip per row or one strip for the image.
    const std::vector<Case> cases = {{"little-endian 16-bit", "<", 16, 5, 64, 36},
                                     {"big-endian 16-bit", ">", 16, 1, 64, 36},
                                     {"little-endian 8-bit one strip", "<", 8, 36, 64, 36},
                                     {"big-endian 16-bit one strip", ">", 16, 36, 130, 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Distinct for the four cases, for example tf_16<5 and tf_16>36. The < and > in it make
        // the quotes around the path necessary in the shell command.
        const std::string base =
            dir.path().toStdString() + "/tf_" + std::to_string(c.bits) + c.byteorder[0] + std::to_string(c.rowsPerStrip);
        std::ostringstream script;
        // The script stores the pattern (7n + 3) modulo 251 or 4093, which stays inside 8 or 12
        // bits: 3, 10, 17 and so on. The extra tags set an active area that leaves out 2 rows at
        // the top and bottom and 4 columns at each side. The same samples go to a .raw file as
        // little-endian 16-bit words, whatever the depth and byte order of the DNG, so the
        // comparison has a single format to read.
        script << "import numpy, tifffile\n"
               << "h, w = " << c.height << ", " << c.width << "\n"
               << "dtype = numpy.uint" << c.bits << "\n"
               << "data = ((numpy.arange(h * w).reshape(h, w) * 7 + 3) % " << (c.bits == 8 ? 251 : 4093) << ").astype(dtype)\n"
               << "tifffile.imwrite('" << base << ".dng', data, photometric=32803, byteorder='" << c.byteorder
               << "', rowsperstrip=" << c.rowsPerStrip << ", subfiletype=0, extratags=[\n"
               << "  (33421, 'H', 2, (2, 2), True), (33422, 'B', 4, (1, 2, 0, 1), True),\n"
               << "  (50706, 'B', 4, (1, 4, 0, 0), True), (50829, 'I', 4, (2, 4, h - 2, w - 4), True),\n"
               << "  (50714, 'H', 1, (64,), True), (50717, 'H', 1, (4095,), True), (50778, 'H', 1, (21,), True),\n"
               << "  (50721, '2i', 9, (32406, 10000, -15372, 10000, -4986, 10000, -9689, 10000, 18758, 10000,\n"
               << "    415, 10000, 557, 10000, -2040, 10000, 10570, 10000), True),\n"
               << "  (51043, 'B', 8, (0x12, 0x34, 0x56, 0x10, 0, 0, 0, 0), True), (51044, '2i', 1, (25, 1), True)])\n"
               << "data.astype('<u2').tofile('" << base << ".raw')\n";
        std::ofstream(base + ".py") << script.str();
        kvdngRun("/usr/bin/python3 '" + base + ".py'", &status);
        ASSERT_EQ(status, 0);
        std::ifstream file(base + ".dng", std::ios::binary);
        // The extra brackets around the first iterator keep this from being parsed as a function
        // declaration.
        std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        std::ifstream rawFile(base + ".raw", std::ios::binary);
        std::vector<char> raw((std::istreambuf_iterator<char>(rawFile)), std::istreambuf_iterator<char>());

        cd_DNGTags tags;
        cd_getDNGParams params;
        KVDNGCapturedLines quiet;
        ASSERT_EQ(
            params.getParamsForImageData(reinterpret_cast<const unsigned char*>(bytes.data()), long(bytes.size()), tags), 0);
        EXPECT_EQ(tags.imageWidth, uint32_t(c.width));
        EXPECT_EQ(tags.bitsPerSample, c.bits);
        EXPECT_EQ(tags.CFAPattern, (std::vector<uint8_t>{1, 2, 0, 1}));
        // The tag comes back as written, also for the 8-bit file, whose samples cannot reach 4095.
        EXPECT_EQ(tags.whiteLevel, (std::vector<uint32_t>{4095}));
        EXPECT_EQ(tags.blackLevel, (std::vector<float>{64}));
        // The active area runs from row 2 to h - 2, so four rows fall away.
        EXPECT_EQ(tags.inputRows, c.height - 4);
        EXPECT_EQ(tags.frameRate.n, 25);
        cd_locateRows locator;
        locator.configure(tags);
        cd_ScanLineAccess rows;
        DynamicMetadata metadata;
        ASSERT_EQ(locator.locateRows(bytes.data(), bytes.size(), rows, metadata), 0);
        // The bytes 12 34 56 10 keep their order in big-endian files too; read with the lowest
        // byte first they are 0x10563412.
        EXPECT_EQ(metadata.timeCode.timeAndFlags, 0x10563412u);
        const auto* expected = reinterpret_cast<const uint8_t*>(raw.data());
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < c.width; ++x) {
                // The whole stored image is compared and not just the active area, so y and x are
                // used without an offset.
                uint32_t want = uint32_t(expected[2 * (y * c.width + x)] | expected[2 * (y * c.width + x) + 1] << 8);
                ASSERT_EQ(sampleOf(rows.getRow(uint32_t(y)), uint32_t(x), c.bits, c.byteorder[0] == '>'), want)
                    << "row " << y << " column " << x;
            }
        }
    }
}
