#pragma once

#include <string>

// Wall-clock stopwatch: each reading returns the seconds since the previous one.
class cd_timing
{
public:
    cd_timing();
    // The clock in seconds (with microseconds).
    static double current_time();
    // Seconds since the previous reading; takes a new reading.
    float time();
    // As time(), and prints "   Duration = <ms> ms for <label>" to standard output.
    float time(const std::string& label);

private:
    double last;
};
