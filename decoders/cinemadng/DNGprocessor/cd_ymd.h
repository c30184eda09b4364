#pragma once

#include <ostream>
#include <string>

// A Gregorian date as SMPTE 309M binary groups carry it, with its Modified Julian Date (day 0 is
// 1858-11-17).
class cd_ymd
{
public:
    // Today in the process's local time zone.
    cd_ymd();
    cd_ymd(unsigned int year, unsigned int month, unsigned int day);
    // The date of a Modified Julian Date (at most 999999).
    explicit cd_ymd(unsigned int mjd);

    static unsigned int daysInYear(unsigned int year);
    // The month's length in this date's year; month 1 to 12.
    unsigned int daysInMonth(unsigned int month) const;
    // Valid and within 1859 to 2098.
    bool goodDateQ() const;
    // YYYY-MM-DD.
    std::string str() const;
    unsigned int mjd() const;

    unsigned int year = 0;
    unsigned int month = 0;
    unsigned int day = 0;
};

std::ostream& operator<<(std::ostream& os, const cd_ymd& date);
