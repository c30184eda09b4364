#pragma once

#include <cstdint>
#include <ostream>
#include <string>

// The value records shared by the reader's stages. A broken constructor requirement throws its
// condition text (a const char*), like every refusal of the reader; file values are range-checked
// before they are constructed, so no file reaches one.

struct IOstats
{
    uint64_t bytesProcessed = 0;
    float timeConfigure = 0;
    float timeOpen = 0;
    float timeDataProcessing = 0;
    float timeClose = 0;
};

struct keycode
{
    keycode() = default;
    keycode(int32_t filmMfcCode, int32_t filmType, int32_t prefix, int32_t count, int32_t perfOffset, int32_t perfsPerFrame,
            int32_t perfsPerCount);

    int32_t filmMfcCode = 0;
    int32_t filmType = 0;
    int32_t prefix = 0;
    int32_t count = 0;
    int32_t perfOffset = 0;
    int32_t perfsPerFrame = 0;
    int32_t perfsPerCount = 0;
};

struct urational;

struct srational
{
    srational() = default;
    srational(int32_t n);
    srational(int32_t n, int32_t d);
    // Requires n <= 2147483647.
    explicit srational(uint32_t n);
    // Halves both once when either exceeds 2147483647.
    srational(uint32_t n, uint32_t d);
    explicit srational(const urational& u);
    explicit srational(float f);
    explicit operator float() const { return float(n) / float(d); }

    int32_t n = 0;
    int32_t d = 1;
};

struct urational
{
    urational() = default;
    explicit urational(uint32_t n);
    urational(uint32_t n, uint32_t d);
    // The bit patterns of the signed numerator and denominator.
    explicit urational(const srational& s);
    explicit urational(float f);
    explicit operator float() const { return float(n) / float(d); }

    uint32_t n = 0;
    uint32_t d = 1;
};

// Packed time code: the 8 bytes of an SMPTE record in memory order, as two words.
struct timecode
{
    timecode() = default;
    timecode(uint32_t timeAndFlags, uint32_t userData) : timeAndFlags(timeAndFlags), userData(userData) {}

    uint32_t timeAndFlags = 0;
    uint32_t userData = 0;
};

struct v2f
{
    v2f() = default;
    v2f(float x, float y) : x(x), y(y) {}

    float x = 0;
    float y = 0;
};

// The attributes of an output image; the OpenEXR writer writes those that are set.
struct HeaderInfo
{
    float whiteLuminance = 0;
    v2f adoptedNeutral;
    std::string owner;
    std::string comments;
    std::string capDate;
    float utcOffset = 0;
    float longitude = 0;
    float latitude = 0;
    float altitude = 0;
    float focus = 0;
    float expTime = 0;
    float aperture = 0;
    float isoSpeed = 0;
    timecode timeCode;
    keycode keyCode;
    srational framesPerSecond{0.0f};
    int32_t orientation = 0;
    std::string artist;
    std::string make;
    std::string model;
    std::string software;
    std::string dateTime;
    std::string copyright;
    int32_t imagenumber = 0;
};

std::ostream& operator<<(std::ostream& os, const IOstats& v);
std::ostream& operator<<(std::ostream& os, const keycode& v);
std::ostream& operator<<(std::ostream& os, const srational& v);
std::ostream& operator<<(std::ostream& os, const urational& v);
std::ostream& operator<<(std::ostream& os, const v2f& v);
std::ostream& operator<<(std::ostream& os, const timecode& v);
std::ostream& operator<<(std::ostream& os, const HeaderInfo& v);
