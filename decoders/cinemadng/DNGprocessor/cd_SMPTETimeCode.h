#pragma once

#include "decoders/cinemadng/DNGprocessor/cd_ymd.h"

#include <cstdint>
#include <ostream>
#include <string>

// One 8-byte entry of the CinemaDNG TimeCodes tag: SMPTE 12M time digits and flags, with the
// SMPTE 309M date and time-zone extension in bytes 4 to 7.
struct smpte_timeCode
{
    uint8_t bytes[8] = {0, 0, 0, 0, 0, 0, 0, 0};
};

// The offsets of the 64 SMPTE 309M time-zone codes; codes without a fixed offset are empty.
extern const std::string smpte309_timeZone_strings[64];

class cd_timeCode
{
public:
    cd_timeCode(const smpte_timeCode* record, float rate);
    // The caller guarantees 8 bytes.
    cd_timeCode(const unsigned char* record, float rate);
    // Builds a record from a frame count; at 29.97 and 59.94 the count is taken as drop-frame
    // (SMPTE 12M). A non-zero date switch stamps today's date and the local time zone.
    cd_timeCode(int frameCount, float rate, int withDate);

    void decodeFrameRate();
    void decode();
    // The record's first problem, "ERROR: "/"WARNING: " and a message, or empty.
    std::string validate();
    std::string str();
    std::string strExt();
    smpte_timeCode smpte() const { return code; }
    smpte_timeCode next() const { return code; }

    smpte_timeCode code;
    float frameRate = 0;
    bool rate25Family = false;
    bool fieldRate = false;
    bool dropFrameRate = false;
    int32_t intFrameRate = 0;
    int32_t hours = 0;
    int32_t minutes = 0;
    int32_t seconds = 0;
    int32_t frames = 0;
    int32_t bgf = 0;
    int32_t field = 0;
    bool clockTime = false;
    bool charSet8Bit = false;
    bool hasDate = false;
    cd_ymd date;

private:
    bool dropFrameFlag() const { return (code.bytes[0] & 0x40) != 0; }
    int timeZoneCode() const { return code.bytes[7] & 0x3f; }
    void putFlags();
};

std::ostream& operator<<(std::ostream& os, cd_timeCode& tc);

// The SMPTE 309M code of the process's local time zone, 0 when the table has no entry for it.
int cd_localTimeZoneCode();
