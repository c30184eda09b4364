/*
 * Converts between a frame count, the packed 8-byte SMPTE record and printable text. The two
 * record constructors only store the bytes and the rate; digits and flags keep their defaults
 * until decode() unpacks them, which validate() and str() do first, and strExt() through str().
 * The count constructor goes the other way and fills members and bytes together. Both directions
 * start with decodeFrameRate(), because the record does not hold the rate, yet the rate decides
 * where the flag bits sit.
 */
#include "decoders/cinemadng/DNGprocessor/cd_SMPTETimeCode.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

// The position in the table is the code itself, so entries must not move. The low six bits of byte
// 7 index it, and 64 entries cover every value they can take.
const std::string smpte309_timeZone_strings[64] = {
    "+00:00", "-01:00", "-02:00", "-03:00", "-04:00", "-05:00", "-06:00", "-07:00", "-08:00", "-09:00", "-00:30",
    "-01:30", "-02:30", "-03:30", "-04:30", "-05:30", "-10:00", "-11:00", "-12:00", "+13:00", "+12:00", "+11:00",
    "+10:00", "+09:00", "+08:00", "+07:00", "-06:30", "-07:30", "-08:30", "-09:30", "-10:30", "-11:30", "+06:00",
    "+05:00", "+04:00", "+03:00", "+02:00", "+01:00", "",       "",       "",       "",       "+11:30", "+10:30",
    "+09:30", "+08:30", "+07:30", "+06:30", "",       "",       "+12:45", "",       "",       "",       "",
    "",       "",       "",       "+05:30", "+04:30", "+03:30", "+02:30", "+01:30", "+00:30",
};

namespace {

int bit(uint8_t byte, int n)
{
    return (byte >> n) & 1;
}

std::string twoDigits(int value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%02d", value);
    return text;
}

// Packs the last two decimal digits with the units in the low nibble, so 29 becomes 0x29. The tens
// are cut to tensBits, which keeps them out of the flag bits that share the byte.
uint8_t bcd(int value, int tensBits)
{
    int units = value % 10;
    int tens = (value / 10) % 10;
    tens &= (1 << tensBits) - 1;
    return uint8_t(units | (tens << 4));
}

}

int cd_localTimeZoneCode()
{
    std::time_t now = std::time(nullptr);
    std::tm local{};
    std::tm utc{};
    localtime_r(&now, &local);
    gmtime_r(&now, &utc);
    std::time_t l = std::mktime(&local);
    std::time_t u = std::mktime(&utc);
    long offset = long(l - u) / 60;
    long magnitude = std::labs(offset);
    char text[32];
    // An offset of 330 minutes gives "+05:30", which the loop finds at code 58. The text is never
    // empty, so the empty entries cannot match.
    std::snprintf(text, sizeof text, "%c%02ld:%02ld", offset > 0 ? '+' : '-', (magnitude / 60) % 24, magnitude % 60);
    for (int i = 0; i < 64; ++i) {
        if (smpte309_timeZone_strings[i] == text) {
            return i;
        }
    }
    // A zero offset also ends here: it is formatted as "-00:00", which the table lacks, and code 0
    // stands for "+00:00".
    return 0;
}

cd_timeCode::cd_timeCode(const smpte_timeCode* record, float rate) : code(*record), frameRate(rate) {}

cd_timeCode::cd_timeCode(const unsigned char* record, float rate) : frameRate(rate)
{
    std::memcpy(code.bytes, record, 8);
}

cd_timeCode::cd_timeCode(int n, float rate, int withDate) : frameRate(rate)
{
    decodeFrameRate();
    clockTime = false;
    charSet8Bit = false;
    hasDate = withDate != 0;
    int r = intFrameRate;
    // Rates below 0.5 and negative counts have no time code: they give 00:00:00:00.
    if (r < 1 || n < 0) {
        r = 1;
        n = 0;
    }
    long long count = n;
    if (dropFrameRate) {
        // SMPTE 12M drop frame: d frame numbers are skipped at the start of every minute except
        // every tenth (d = 2 at 29.97, 4 at 59.94, where the frame digits count pairs).
        long long d = r / 15;
        long long perMinute = 60LL * r - d;
        long long perTenMinutes = 600LL * r - 9 * d;
        long long tens = count / perTenMinutes;
        long long rest = count % perTenMinutes;
        count += 9 * d * tens;
        // The first minute of each ten drops nothing, and the shift by d makes the step fall on
        // the minute's edge. At 29.97 (r = 30, d = 2, perMinute = 1798) count 1799 stays
        // 00:00:59;29, while 1800 gains 2 and becomes 00:01:00;02. Count 17982 is one full block,
        // gains 18 and becomes 00:10:00;00.
        if (rest > d) {
            count += d * ((rest - d) / perMinute);
        }
    }
    hours = int32_t((count / r / 60 / 60) % 24);
    minutes = int32_t((count / r / 60) % 60);
    seconds = int32_t((count / r) % 60);
    frames = int32_t(count % r);
    // The frame digits have room for tens up to 3 only, so above 30 frames per second they count
    // pairs and the field bit tells the halves apart: 59 becomes frame 29, field 1.
    if (fieldRate) {
        field = frames % 2;
        frames /= 2;
    } else {
        field = 0;
    }
    code.bytes[0] = bcd(frames, 2);
    code.bytes[1] = bcd(seconds, 3);
    code.bytes[2] = bcd(minutes, 3);
    code.bytes[3] = bcd(hours, 2);
    if (dropFrameRate) {
        code.bytes[0] |= 0x40;
    }
    bgf = 0;
    if (hasDate) {
        bgf = 4;
        // The day number goes in as six decimal digits, lowest pair first: 60123 is stored as
        // 0x23, 0x01, 0x06. Bit 7 of byte 7 tells decode() to read it as a day number.
        unsigned int day = date.mjd();
        code.bytes[4] = uint8_t((day % 10) | ((day / 10 % 10) << 4));
        code.bytes[5] = uint8_t((day / 100 % 10) | ((day / 1000 % 10) << 4));
        code.bytes[6] = uint8_t((day / 10000 % 10) | ((day / 100000 % 10) << 4));
        code.bytes[7] = uint8_t(0x80 | cd_localTimeZoneCode());
    }
    // Has to come after the digits, since the assignments above overwrite whole bytes.
    putFlags();
}

// Must mirror the bit positions that decode() reads. In the 25 family the field bit moves from
// byte 1 to byte 3, and two of the three group bits move with it.
void cd_timeCode::putFlags()
{
    int b0 = bgf & 1, b1 = (bgf >> 1) & 1, b2 = (bgf >> 2) & 1;
    if (rate25Family) {
        code.bytes[1] = uint8_t((code.bytes[1] & 0x7f) | (b0 << 7));
        code.bytes[2] = uint8_t((code.bytes[2] & 0x7f) | (b2 << 7));
        code.bytes[3] = uint8_t((code.bytes[3] & 0x3f) | (field << 6) | (b1 << 7));
    } else {
        code.bytes[1] = uint8_t((code.bytes[1] & 0x7f) | (field << 7));
        code.bytes[2] = uint8_t((code.bytes[2] & 0x7f) | (b0 << 7));
        code.bytes[3] = uint8_t((code.bytes[3] & 0x3f) | (b2 << 6) | (b1 << 7));
    }
}

void cd_timeCode::decodeFrameRate()
{
    intFrameRate = int32_t(std::lround(frameRate));
    rate25Family = frameRate == 25.0f || frameRate == 50.0f;
    fieldRate = frameRate > 30.0f;
    double rate = frameRate;
    double half = double(frameRate / 2.0f);
    // Testing half the rate as well catches 59.94. This describes the rate alone; whether a record
    // is marked as drop-frame is bit 6 of its byte 0.
    dropFrameRate = (29.96 <= rate && rate <= 29.98) || (29.96 <= half && half <= 29.98);
}

void cd_timeCode::decode()
{
    decodeFrameRate();
    const uint8_t* b = code.bytes;
    if (rate25Family) {
        bgf = 4 * bit(b[2], 7) + 2 * bit(b[3], 7) + bit(b[1], 7);
        field = bit(b[3], 6);
    } else {
        bgf = 4 * bit(b[3], 6) + 2 * bit(b[3], 7) + bit(b[2], 7);
        field = bit(b[1], 7);
    }
    clockTime = bgf == 2 || bgf == 6 || bgf == 7;
    charSet8Bit = bgf == 1;
    hasDate = bgf == 4 || bgf == 6;
    // The masks strip the flags from the tens, but a units nibble can still be above 9: 0x3f reads
    // as 45. Nothing is rejected here; validate() does the range checks.
    frames = 10 * ((b[0] >> 4) & 0x3) + (b[0] & 0xf);
    seconds = 10 * ((b[1] >> 4) & 0x7) + (b[1] & 0xf);
    minutes = 10 * ((b[2] >> 4) & 0x7) + (b[2] & 0xf);
    hours = 10 * ((b[3] >> 4) & 0x3) + (b[3] & 0xf);
    if (hasDate) {
        auto digits = [](uint8_t byte) { return unsigned(10 * (byte >> 4) + (byte & 0xf)); };
        if (b[7] & 0x80) {
            date = cd_ymd(digits(b[4]) + 100 * digits(b[5]) + 10000 * digits(b[6]));
        } else {
            unsigned int yy = digits(b[4]);
            // Two-digit years turn over at 70: 69 is read as 2069 and 70 as 1970.
            unsigned int year = (b[4] >> 4) < 7 ? 2000 + yy : 1900 + yy;
            date = cd_ymd(year, digits(b[5]), digits(b[6]));
        }
    }
}

std::string cd_timeCode::validate()
{
    decode();
    if (bgf == 3) {
        return "ERROR: BGF = 3 is not allowed, reserved";
    }
    // The limit of 29 holds at higher rates too, where frames counts pairs.
    if (hours > 23 || minutes > 59 || seconds > 59 || frames > 29) {
        return "WARNING: Time code out of range ";
    }
    if (hasDate && !date.goodDateQ()) {
        return "WARNING: Date out of range";
    }
    if (dropFrameFlag() && !dropFrameRate) {
        return "WARNING: Drop-frame not allowed for this rate";
    }
    if (field != 0 && !fieldRate) {
        return "WARNING: Field flag not allowed for this rate";
    }
    if (hasDate && smpte309_timeZone_strings[timeZoneCode()].empty()) {
        return "WARNING: Unknown Time Zone code";
    }
    if (!charSet8Bit && !hasDate && (code.bytes[4] | code.bytes[5] | code.bytes[6] | code.bytes[7]) != 0) {
        return "WARNING: BG has undefined non-zero value";
    }
    return std::string();
}

std::string cd_timeCode::str()
{
    decode();
    std::string text = twoDigits(hours) + ":" + twoDigits(minutes) + ":" + twoDigits(seconds);
    text += dropFrameFlag() ? ";" : ":";
    text += twoDigits(frames);
    // A set field bit is shown at any rate, a clear one only where the rate uses fields. At 59.94,
    // count 3599 prints as 00:00:59;29.1 and count 3600 as 00:01:00;02.0.
    if (field == 1) {
        text += ".1";
    } else if (field == 0 && fieldRate) {
        text += ".0";
    }
    return text;
}

std::string cd_timeCode::strExt()
{
    // Must run first: its decode() sets the hasDate, charSet8Bit and clockTime that choose the
    // parts below.
    std::string shortText = str();
    std::string text;
    if (hasDate) {
        text = date.str();
    } else if (charSet8Bit) {
        text.assign(reinterpret_cast<const char*>(code.bytes + 4), 4);
    }
    text += clockTime ? "T" : " ";
    text += shortText;
    if (hasDate) {
        text += smpte309_timeZone_strings[timeZoneCode()];
    }
    return text;
}

std::ostream& operator<<(std::ostream& os, cd_timeCode& tc)
{
    return os << tc.strExt();
}
