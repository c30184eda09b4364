/*
 * Converts between calendar dates and day counts by walking whole years and then whole months from
 * a fixed starting day. Both directions share the month table and the leap-year rule, so a date
 * and its day number stay consistent.
 */
#include "decoders/cinemadng/DNGprocessor/cd_ymd.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace {

const unsigned int monthLengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
const unsigned int mjdStartYear = 1858;
// 17 November 1858 is day 321 of its year.
const unsigned int mjdStartDayOfYear = 321;
const unsigned int mjdLimit = 999999;

}

cd_ymd::cd_ymd()
{
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    year = unsigned(local.tm_year + 1900);
    month = unsigned(local.tm_mon + 1);
    day = unsigned(local.tm_mday);
}

cd_ymd::cd_ymd(unsigned int y, unsigned int m, unsigned int d) : year(y), month(m), day(d) {}

cd_ymd::cd_ymd(unsigned int n)
{
    // The cap bounds the year loop below and keeps the addition from overflowing.
    n = std::min(n, mjdLimit);
    unsigned int d = n + mjdStartDayOfYear;
    year = mjdStartYear;
    // The year has to be settled before the month loop, because daysInMonth reads it for February.
    // Day number 45 gives d = 366, which exceeds the 365 days of 1858 and leaves day 1 of 1859.
    while (d > daysInYear(year)) {
        d -= daysInYear(year);
        ++year;
    }
    month = 1;
    while (d > daysInMonth(month)) {
        d -= daysInMonth(month);
        ++month;
    }
    day = d;
}

unsigned int cd_ymd::daysInYear(unsigned int y)
{
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return leap ? 366 : 365;
}

unsigned int cd_ymd::daysInMonth(unsigned int m) const
{
    // The remainder keeps the index inside the table even for a month outside 1 to 12.
    unsigned int length = monthLengths[(m - 1) % 12];
    if (m == 2 && daysInYear(year) == 366) {
        ++length;
    }
    return length;
}

bool cd_ymd::goodDateQ() const
{
    return year > 1858 && year < 2099 && month > 0 && month < 13 && day > 0 && day <= daysInMonth(month);
}

std::string cd_ymd::str() const
{
    char text[48];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u", year, month, day);
    return text;
}

unsigned int cd_ymd::mjd() const
{
    // This usually wraps below zero, and the unsigned additions that follow bring it back. For
    // 1858-11-17 it is 17 - 321 = -304, and the 304 days from January to October make it 0.
    unsigned int n = day - mjdStartDayOfYear;
    for (unsigned int y = mjdStartYear; y < year; ++y) {
        n += daysInYear(y);
    }
    for (unsigned int m = 1; m < month; ++m) {
        n += daysInMonth(m);
    }
    return n;
}

std::ostream& operator<<(std::ostream& os, const cd_ymd& date)
{
    return os << date.str();
}
