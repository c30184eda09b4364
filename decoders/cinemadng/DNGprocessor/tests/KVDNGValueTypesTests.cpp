/*
 * Checks the small value types by comparing what their stream operators print. The rational cases
 * go through a table of deferred constructions, so that a result and a thrown text can be compared
 * in the same way. The remaining checks cover conversion back to float and the exact wording of
 * the printed structures, including their default values.
 */
#include "decoders/cinemadng/DNGprocessor/cd_genericStructs.h"
#include "decoders/cinemadng/DNGprocessor/tests/KVDNGTestHelpers.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

template <typename T> std::string printed(const T& value)
{
    std::ostringstream os;
    os << value;
    return os.str();
}

}

TEST(KVDNGValueTypes, RationalsFollowTheConstructorRules)
{
    struct Case
    {
        const char* name;
        // Construction is deferred to a callable because it may throw, and it has to do so inside
        // the loop's try block.
        std::function<std::string()> make;
        std::string expected;
    };
    // Unsigned parts too large for a signed one are halved together: 3000000000/6 becomes
    // 1500000000/3. Halving drops the lowest bit, so 1/4294967295 ends as 0/1, and 2147483648/1
    // throws because its denominator becomes 0. A float scales to the largest part that fits: for
    // 24.0 the denominator is 2147483647 / 24 = 89478485 and the numerator 24 times that,
    // 2147483640. NaN fails any comparison and so meets the same range message as 2^31.
    const std::vector<Case> cases = {
        {"signed 0/0", [] { return printed(srational(0, 0)); }, "0/1"},
        {"unsigned 0/0", [] { return printed(urational(0u, 0u)); }, "0/1"},
        {"signed 5/0", [] { return printed(srational(5, 0)); }, "throws d != 0"},
        {"unsigned 5/0", [] { return printed(urational(5u, 0u)); }, "throws d != 0"},
        {"halving 3000000000/6", [] { return printed(srational(3000000000u, 6u)); }, "1500000000/3"},
        {"halving 4/3000000000", [] { return printed(srational(4u, 3000000000u)); }, "2/1500000000"},
        {"halving 1/4294967295", [] { return printed(srational(1u, 4294967295u)); }, "0/1"},
        {"halving to a zero denominator", [] { return printed(srational(2147483648u, 1u)); }, "throws d != 0"},
        {"unsigned 2147483648", [] { return printed(srational(2147483648u)); }, "throws n1 <= LONG_MAX"},
        {"unsigned 2147483647", [] { return printed(srational(2147483647u)); }, "2147483647/1"},
        {"float 0.5", [] { return printed(srational(0.5f)); }, "1073741823/2147483647"},
        {"float 24.0", [] { return printed(srational(24.0f)); }, "2147483640/89478485"},
        {"float 2.0", [] { return printed(srational(2.0f)); }, "2147483646/1073741823"},
        {"float 0.0", [] { return printed(srational(0.0f)); }, "0/1"},
        {"float 1e-10", [] { return printed(srational(1e-10f)); }, "0/2147483647"},
        {"float 1.0", [] { return printed(srational(1.0f)); }, "2147483647/2147483647"},
        {"float -1.0", [] { return printed(srational(-1.0f)); }, "-2147483647/2147483647"},
        {"float 2^31", [] { return printed(srational(2147483648.0f)); }, "throws LONG_MIN <= F && F <= LONG_MAX"},
        {"float NaN", [] { return printed(srational(std::nanf(""))); }, "throws LONG_MIN <= F && F <= LONG_MAX"},
        {"unsigned float 0.5", [] { return printed(urational(0.5f)); }, "2147483647/4294967295"},
        {"unsigned float -1", [] { return printed(urational(-1.0f)); }, "throws 0 <= F && F <= ULONG_MAX"},
        {"unsigned from -1/2", [] { return printed(urational(srational(-1, 2))); }, "4294967295/2"},
        {"signed from unsigned", [] { return printed(srational(urational(3000000000u, 6u))); }, "1500000000/3"},
    };
    for (const Case& c : cases) {
        std::string got;
        try {
            // The rational types refuse by throwing a plain C string, so that is the type caught
            // here.
            got = c.make();
        } catch (const char* text) {
            got = std::string("throws ") + text;
        }
        EXPECT_EQ(got, c.expected) << c.name;
    }
    EXPECT_FLOAT_EQ(float(srational(24000, 1001)), 24000.0f / 1001.0f);
    // 2147483640/89478485 is exactly 24, so the cut-off denominator costs nothing here.
    EXPECT_FLOAT_EQ(float(srational(24.0f)), 24.0f);
}

TEST(KVDNGValueTypes, PrintersWriteOneLineEach)
{
    EXPECT_EQ(printed(v2f(0.5f, 0.25f)), "(0.5,0.25)");
    EXPECT_EQ(printed(IOstats()),
              "IOstats< bytesProcessed:0, timeConfigure:0, timeOpen:0, timeDataProcessing:0, timeClose:0 >");
    EXPECT_EQ(printed(keycode(1, 2, 3, 4, 5, 6, 7)),
              "keycode< filmMfcCode:1, filmType:2, prefix:3, count:4, perfOffset:5, perfsPerFrame:6, perfsPerCount:7 >");
    // 10:56:34:12 packed in memory order, printed at 24 frames per second.
    const unsigned char record[8] = {0x12, 0x34, 0x56, 0x10, 0, 0, 0, 0};
    // Copying the record into the words keeps its bytes in memory order on a host of either byte
    // order.
    uint32_t words[2];
    std::memcpy(words, record, 8);
    EXPECT_EQ(printed(timecode(words[0], words[1])), " 10:56:34:12");

    HeaderInfo info;
    EXPECT_EQ(info.framesPerSecond.n, 0);
    EXPECT_EQ(info.framesPerSecond.d, 1);
    std::string text = printed(info);
    // rfind with position 0 can match only at the start, which makes this a prefix check. The
    // fields between the checked pieces are not compared.
    EXPECT_EQ(text.rfind("HeaderInfo< whiteLuminance:0, adoptedNeutral:(0,0), owner:, comments:, capDate:, ", 0), 0u) << text;
    EXPECT_NE(text.find(", framesPerSecond:0/1, orientation:0, artist:, make:, model:, software:, dateTime:, "
                        "copyright:, imagenumber:0 >"),
              std::string::npos)
        << text;
    // One of the two blanks belongs to the separator and the other is the time code's own leading
    // blank.
    EXPECT_NE(text.find(",  00:00:00:00, keycode< filmMfcCode:0"), std::string::npos) << text;
}
