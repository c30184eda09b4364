/*
 * Checks SMPTE time code records and calendar dates against tables of expected bytes and text. The
 * time code tests go both ways: eight-byte records are decoded, printed and validated, and frame
 * counts or today's date are turned into records whose bytes are compared. The calendar tests
 * convert dates to day numbers counted from 1858-11-17 and back, first on fixed values and then
 * against Python's datetime. Tests that depend on the clock or the local zone hold TZ under a
 * guard, because it is state of the whole process.
 */
#include "decoders/cinemadng/DNGprocessor/cd_SMPTETimeCode.h"
#include "decoders/cinemadng/DNGprocessor/cd_ymd.h"
#include "decoders/cinemadng/DNGprocessor/tests/KVDNGTestHelpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <set>
#include <sstream>

namespace {

// Sets TZ for the scope of one test and restores it.
class ZoneGuard
{
public:
    explicit ZoneGuard(const char* zone)
    {
        // The old value is copied before setenv runs, because the pointer from getenv may no
        // longer be valid once the variable changes.
        const char* old = std::getenv("TZ");
        hadOld = old != nullptr;
        if (old) {
            previous = old;
        }
        setenv("TZ", zone, 1);
        // tzset makes the C library read TZ again, so that local time conversions follow the new
        // zone.
        tzset();
    }
    ~ZoneGuard()
    {
        // An empty TZ is not the same as an unset one, so the flag decides here and not the saved
        // text.
        if (hadOld) {
            setenv("TZ", previous.c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }

private:
    bool hadOld = false;
    std::string previous;
};

std::string hexBytes(const smpte_timeCode& code)
{
    // Eight pairs of digits and seven blanks make 23 characters, which fit together with the
    // terminator.
    char text[32];
    std::snprintf(text, sizeof text, "%02X %02X %02X %02X %02X %02X %02X %02X", code.bytes[0], code.bytes[1], code.bytes[2],
                  code.bytes[3], code.bytes[4], code.bytes[5], code.bytes[6], code.bytes[7]);
    return text;
}

}

TEST(KVDNGTimeCode, RecordsDecodePrintAndValidate)
{
    struct Case
    {
        std::vector<unsigned char> bytes;
        float rate;
        // Left empty for a record whose printed text is not compared; the loop then checks only
        // the validation message and the bytes.
        std::string str;
        std::string strExt;
        std::string validate;
    };
    // Built by count, because a string literal of zero bytes would end at the first of them.
    const std::string charsBlank = std::string(4, '\0') + " ";
    // Bytes 0 to 3 hold frames, seconds, minutes and hours with the tens in the high nibble, so 12
    // 34 56 10 reads 10:56:34:12. Bit 6 of the frame byte marks drop-frame and turns the last
    // separator into a semicolon: 45 gives ;05. In the dated rows 13 05 07 is year, month and day,
    // while bit 7 of the last byte selects a day number stored with its lowest pair first: 19 64
    // 05 is 056419, which is 2013-05-07 again.
    const std::vector<Case> cases = {
        {{0x12, 0x34, 0x56, 0x10, 0, 0, 0, 0}, 25.0f, "10:56:34:12", " 10:56:34:12", ""},
        {{0x45, 0x34, 0x56, 0x10, 0, 0, 0, 0}, 29.97f, "10:56:34;05", " 10:56:34;05", ""},
        {{0x45, 0x34, 0x56, 0x10, 0, 0, 0, 0}, 24.0f, "10:56:34;05", " 10:56:34;05", "WARNING: Drop-frame not allowed for this rate"},
        {{0x12, 0xB4, 0x56, 0x10, 0, 0, 0, 0}, 59.94f, "10:56:34:12.1", " 10:56:34:12.1", ""},
        {{0x12, 0x34, 0x56, 0x10, 0, 0, 0, 0}, 59.94f, "10:56:34:12.0", " 10:56:34:12.0", ""},
        {{0x12, 0xB4, 0x56, 0x10, 0, 0, 0, 0},
         30.0f,
         "10:56:34:12.1",
         " 10:56:34:12.1",
         "WARNING: Field flag not allowed for this rate"},
        // In the 25-frame family that bit is BGF bit 0: four characters precede the blank.
        {{0x12, 0xB4, 0x56, 0x10, 'A', 'B', 'C', 'D'}, 25.0f, "10:56:34:12", "ABCD 10:56:34:12", ""},
        {{0x12, 0xB4, 0x56, 0x10, 0, 0, 0, 0}, 25.0f, "10:56:34:12", charsBlank + "10:56:34:12", ""},
        {{0x00, 0x00, 0x80, 0x10, 0x13, 0x05, 0x07, 0x25}, 25.0f, "10:00:00:00", "2013-05-07 10:00:00:00+01:00", ""},
        {{0x00, 0x00, 0x80, 0x90, 0x13, 0x05, 0x07, 0x25}, 25.0f, "10:00:00:00", "2013-05-07T10:00:00:00+01:00", ""},
        {{0x00, 0x00, 0x80, 0x10, 0x19, 0x64, 0x05, 0x80}, 25.0f, "10:00:00:00", "2013-05-07 10:00:00:00+00:00", ""},
        {{0x00, 0x00, 0x80, 0x10, 0x13, 0x05, 0x07, 0x26},
         25.0f,
         "10:00:00:00",
         "2013-05-07 10:00:00:00",
         "WARNING: Unknown Time Zone code"},
        {{0x00, 0x00, 0x00, 0x10, 0x70, 0x01, 0x02, 0x00},
         25.0f,
         "10:00:00:00",
         " 10:00:00:00",
         "WARNING: BG has undefined non-zero value"},
        // Year digits 70 are 1970, 69 are 2069 (other rates: BGF 4 is byte 3 bit 6).
        {{0x00, 0x00, 0x00, 0x50, 0x70, 0x01, 0x02, 0x00}, 24.0f, "10:00:00:00", "1970-01-02 10:00:00:00+00:00", ""},
        {{0x00, 0x00, 0x00, 0x50, 0x69, 0x01, 0x02, 0x00}, 24.0f, "10:00:00:00", "2069-01-02 10:00:00:00+00:00", ""},
        // BGF 3 is an error before any range check.
        {{0x3F, 0x7F, 0xFF, 0xBF, 0, 0, 0, 0}, 24.0f, "", "", "ERROR: BGF = 3 is not allowed, reserved"},
        {{0x27, 0x00, 0x00, 0x00, 0, 0, 0, 0}, 25.0f, "00:00:00:27", " 00:00:00:27", ""},
        {{0x27, 0x00, 0x00, 0x00, 0, 0, 0, 0}, 24.0f, "00:00:00:27", " 00:00:00:27", ""},
        {{0x30, 0x00, 0x00, 0x00, 0, 0, 0, 0}, 25.0f, "00:00:00:30", " 00:00:00:30", "WARNING: Time code out of range "},
        // A nibble above 9 adds its value and is not rejected by itself.
        {{0x0F, 0x00, 0x00, 0x00, 0, 0, 0, 0}, 25.0f, "00:00:00:15", " 00:00:00:15", ""},
        {{0x00, 0x5A, 0x00, 0x00, 0, 0, 0, 0}, 25.0f, "00:00:60:00", " 00:00:60:00", "WARNING: Time code out of range "},
        {{0x00, 0x00, 0x00, 0x50, 0x99, 0x13, 0x01, 0x00},
         24.0f,
         "10:00:00:00",
         "1999-13-01 10:00:00:00+00:00",
         "WARNING: Date out of range"},
    };
    for (const Case& c : cases) {
        cd_timeCode tc(c.bytes.data(), c.rate);
        std::string label = hexBytes(tc.smpte()) + " at " + std::to_string(c.rate);
        if (!c.str.empty()) {
            EXPECT_EQ(tc.str(), c.str) << label;
            EXPECT_EQ(tc.strExt(), c.strExt) << label;
        }
        EXPECT_EQ(tc.validate(), c.validate) << label;
        // next() is expected to hand back the same record, and decoding must leave the eight input
        // bytes as they were.
        EXPECT_EQ(hexBytes(tc.next()), hexBytes(tc.smpte()));
        EXPECT_EQ(std::memcmp(tc.smpte().bytes, c.bytes.data(), 8), 0);
    }
    // Byte 6 is nonzero so that the user bytes hold data to which these flag values give no
    // meaning. For 5 the flags become 80 in byte 2 and 40 in byte 3.
    for (int bgf : {0, 2, 5, 7}) {
        // Other rates: BGF bit 0 is byte 2 bit 7, bit 1 byte 3 bit 7, bit 2 byte 3 bit 6.
        unsigned char record[8] = {
            0, 0, uint8_t((bgf & 1) << 7), uint8_t(((bgf >> 1) & 1) << 7 | ((bgf >> 2) & 1) << 6), 0, 0, 1, 0};
        cd_timeCode tc(record, 24.0f);
        EXPECT_EQ(tc.validate(), "WARNING: BG has undefined non-zero value") << bgf;
    }
}

TEST(KVDNGTimeCode, FrameCountsBuildRecordsAndCountDropFrame)
{
    ZoneGuard zone("UTC");
    struct Case
    {
        int count;
        float rate;
        std::string bytes;
        std::string str;
    };
    // Drop-frame skips labels, not frames: at 29.97 frame 1799 is 00:00:59;29 and frame 1800 is
    // 00:01:00;02. Ten minutes lose nine pairs, 18000 - 18 = 17982, and the tenth minute starts at
    // ;00. At 50 and 59.94 two counts share one label and the remainder is the field: 99 is 49
    // pairs and one over, so 1 second, frame 24, field 1. A full day at 25, 2160000 frames, comes
    // back to zero, and so do a negative count and a rate of 0.2.
    const std::vector<Case> cases = {
        {90000, 25.0f, "00 00 00 01 00 00 00 00", "01:00:00:00"},
        {1799, 29.97f, "69 59 00 00 00 00 00 00", "00:00:59;29"},
        {1800, 29.97f, "42 00 01 00 00 00 00 00", "00:01:00;02"},
        {1801, 29.97f, "43 00 01 00 00 00 00 00", "00:01:00;03"},
        {17982, 29.97f, "40 00 10 00 00 00 00 00", "00:10:00;00"},
        {3600, 59.94f, "42 00 01 00 00 00 00 00", "00:01:00;02.0"},
        {99, 50.0f, "24 01 00 40 00 00 00 00", "00:00:01:24.1"},
        {2160000, 25.0f, "00 00 00 00 00 00 00 00", "00:00:00:00"},
        {-5, 25.0f, "00 00 00 00 00 00 00 00", "00:00:00:00"},
        {100, 0.2f, "00 00 00 00 00 00 00 00", "00:00:00:00"},
    };
    for (const Case& c : cases) {
        cd_timeCode tc(c.count, c.rate, 0);
        EXPECT_EQ(hexBytes(tc.smpte()), c.bytes) << c.count << " at " << c.rate;
        EXPECT_EQ(tc.str(), c.str) << c.count << " at " << c.rate;
        EXPECT_EQ(tc.validate(), "") << c.count << " at " << c.rate;
    }
    // Every frame of an hour at 29.97 gets its own label, and none is a skipped one.
    std::set<std::string> labels;
    // Thirty labels a second make 108000 an hour; two are skipped in 54 of the 60 minutes, which
    // leaves 107892 frames.
    for (int n = 0; n < 107892; n += 1) {
        cd_timeCode tc(n, 29.97f, 0);
        std::string text = tc.str();
        if (tc.seconds == 0 && tc.frames < 2 && tc.minutes % 10 != 0) {
            ADD_FAILURE() << n << " is labelled with a skipped frame number " << text;
            // Stopping at the first bad label keeps one mistake from being reported for many
            // frames.
            break;
        }
        labels.insert(text);
    }
    // A repeated label would leave the set smaller than the number of frames counted.
    EXPECT_EQ(labels.size(), 107892u);
}

TEST(KVDNGTimeCode, DateSwitchStampsTodayAndTheLocalZone)
{
    struct Case
    {
        const char* zone;
        // Zone code expected in the low six bits of the last byte. The Berlin row expects +01:00
        // at whatever time of year the test runs.
        int code;
        std::string text;
    };
    // The zone is found as local time minus UTC, both converted back as local time.
    const std::vector<Case> cases = {{"UTC", 0, "+00:00"}, {"Europe/Berlin", 0x25, "+01:00"}, {"Asia/Kathmandu", 0, "+00:00"}};
    for (const Case& c : cases) {
        ZoneGuard zone(c.zone);
        EXPECT_EQ(cd_localTimeZoneCode(), c.code) << c.zone;
        cd_ymd today;
        cd_timeCode tc(90000, 25.0f, 1);
        smpte_timeCode code = tc.smpte();
        EXPECT_EQ(code.bytes[2] & 0x80, 0x80) << "BGF 4 in byte 2 bit 7 at 25";
        // Bit 7 of the last byte marks the date as a day number, as in the decoding table, and the
        // zone code lies beneath it.
        EXPECT_EQ(code.bytes[7] & 0x80, 0x80);
        EXPECT_EQ(code.bytes[7] & 0x3f, c.code);
        EXPECT_EQ(tc.strExt(), today.str() + " 01:00:00:00" + c.text) << c.zone;
        EXPECT_EQ(tc.validate(), "");

        cd_timeCode other(90000, 24.0f, 1);
        EXPECT_EQ(other.smpte().bytes[3] & 0x40, 0x40) << "BGF 4 in byte 3 bit 6 at other rates";
        EXPECT_EQ(other.date.mjd(), today.mjd());
    }
}

TEST(KVDNGCalendar, DatesAndDayNumbers)
{
    EXPECT_EQ(cd_ymd(2000, 1, 1).mjd(), 51544u);
    EXPECT_EQ(cd_ymd(1858, 11, 17).mjd(), 0u);
    EXPECT_EQ(cd_ymd(2013, 5, 7).mjd(), 56419u);
    EXPECT_EQ(cd_ymd(2098, 12, 31).mjd(), 87703u);
    EXPECT_EQ(cd_ymd(0u).str(), "1858-11-17");
    EXPECT_EQ(cd_ymd(51544u).str(), "2000-01-01");
    EXPECT_EQ(cd_ymd(56419u).str(), "2013-05-07");
    // Day numbers stop at 999999, the largest that six digits can hold, so a far greater input
    // gives the same date.
    EXPECT_EQ(cd_ymd(999999u).str(), "4596-10-12");
    EXPECT_EQ(cd_ymd(4000000000u).str(), "4596-10-12");
    // Century years are leap years only when 400 divides them: 2000 has 366 days and 1900 has 365.
    EXPECT_EQ(cd_ymd::daysInYear(1900), 365u);
    EXPECT_EQ(cd_ymd::daysInYear(2013), 365u);
    EXPECT_EQ(cd_ymd::daysInYear(2000), 366u);
    EXPECT_EQ(cd_ymd::daysInYear(2012), 366u);
    EXPECT_EQ(cd_ymd(2000, 1, 1).daysInMonth(2), 29u);
    EXPECT_EQ(cd_ymd(1900, 1, 1).daysInMonth(2), 28u);
    struct Validity
    {
        cd_ymd date;
        bool good;
    };
    // Valid years run from 1859 to 2098, both included, although conversion also works outside
    // them. The other rows try a leap day in and out of a leap year and a month or day of zero.
    const std::vector<Validity> validity = {
        {{1858, 12, 31}, false}, {{1859, 1, 1}, true},  {{2098, 12, 31}, true}, {{2099, 1, 1}, false}, {{2012, 2, 29}, true},
        {{2013, 2, 29}, false},  {{2013, 0, 1}, false}, {{2013, 13, 1}, false}, {{2013, 1, 0}, false},
    };
    for (const Validity& v : validity) {
        EXPECT_EQ(v.date.goodDateQ(), v.good) << v.date.str();
    }
    // Four digits are the minimum width of the year: 99 is padded with zeros and 12345 is printed
    // whole.
    EXPECT_EQ(cd_ymd(99, 1, 2).str(), "0099-01-02");
    EXPECT_EQ(cd_ymd(12345, 1, 2).str(), "12345-01-02");
    std::ostringstream os;
    os << cd_ymd(2013, 5, 7);
    EXPECT_EQ(os.str(), "2013-05-07");

    // Under UTC the local date and the one from gmtime_r are the same, so the default constructor
    // can be compared with the latter. tm counts years from 1900 and months from 0.
    ZoneGuard zone("UTC");
    std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    cd_ymd today;
    EXPECT_EQ(today.year, unsigned(utc.tm_year + 1900));
    EXPECT_EQ(today.month, unsigned(utc.tm_mon + 1));
    EXPECT_EQ(today.day, unsigned(utc.tm_mday));
}

TEST(KVDNGCalendar, DayNumbersAgreeWithPythonOverTheAcceptedYears)
{
    int status = 0;
    // The script sits in single quotes for the shell, so its own strings use double quotes. A \n
    // in these literals is a real line break in the script, while \\n reaches Python as an escape.
    std::string out = kvdngRun("/usr/bin/python3 -c 'import datetime\n"
                               "d = datetime.date(1859, 1, 1)\n"
                               "base = datetime.date(1858, 11, 17)\n"
                               "end = datetime.date(2098, 12, 31)\n"
                               "step = datetime.timedelta(days=1)\n"
                               "out = []\n"
                               "while d <= end:\n"
                               "    out.append(\"%d %d %d %d\" % (d.year, d.month, d.day, (d - base).days))\n"
                               "    d += step\n"
                               "print(\"\\n\".join(out))'",
                               &status);
    if (status != 0 || out.empty()) {
        GTEST_SKIP() << "python3 is not available";
    }
    std::istringstream in(out);
    unsigned int y, m, d, n, days = 0;
    // Each line gives a date and its distance from day 0; the loop ends when no full group of four
    // numbers is left. The assertions end the test at the first mismatch instead of repeating it
    // for thousands of days.
    while (in >> y >> m >> d >> n) {
        cd_ymd date(y, m, d);
        ASSERT_EQ(date.mjd(), n) << date.str();
        cd_ymd back(n);
        ASSERT_EQ(back.str(), date.str()) << n;
        ASSERT_TRUE(date.goodDateQ()) << date.str();
        ++days;
    }
    // 1859-01-01 is day 45.
    EXPECT_EQ(days, 87703u - 45u + 1u);
}
