/*
 * Measures wall-clock time with gettimeofday; a reading replaces the stored one, so successive
 * readings add up without gaps.
 */
#include "decoders/cinemadng/DNGprocessor/cd_timing.h"

#include <iomanip>
#include <iostream>
#include <sys/time.h>

cd_timing::cd_timing() : last(current_time()) {}

double cd_timing::current_time()
{
    timeval tv{};
    gettimeofday(&tv, nullptr);
    return double(tv.tv_sec) + double(tv.tv_usec) / 1e6;
}

float cd_timing::time()
{
    // Subtracted as doubles: near 1.7e9 seconds a float moves in steps of 128.
    double now = current_time();
    float elapsed = float(now - last);
    last = now;
    return elapsed;
}

float cd_timing::time(const std::string& label)
{
    float seconds = time();
    std::cout << "   Duration = " << std::setw(8) << 1000.0f * seconds << " ms for " << label << std::endl;
    return seconds;
}
