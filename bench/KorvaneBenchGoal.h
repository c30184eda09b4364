#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>

// One line per goal, ending in "ok" or "OVER", so that a reader (and a script) sees at a glance
// which goals hold: "<what>: <figure><unit> (goal <relation> <bound><unit>) ok".
// The relation is "<=", "<" or ">=".
inline bool korvaneBenchGoal(const char* what, double figure, const char* relation, double bound,
                             const char* unit = "")
{
    const bool holds = std::strcmp(relation, ">=") == 0 ? figure >= bound
                       : std::strcmp(relation, "<") == 0 ? figure < bound
                                                          : figure <= bound;
    std::printf("%s: %.2f%s (goal %s %.2f%s) %s\n", what, figure, unit, relation, bound, unit, holds ? "ok" : "OVER");
    return holds;
}

// The fastest of several runs of the work, in seconds, each run after a preparation that is not
// timed (bringing back the state the work starts from).
inline double korvaneBenchFastestPrepared(int runs, const std::function<void()>& prepare, const std::function<void()>& work)
{
    double fastest = 1e9;
    for (int i = 0; i < runs; ++i) {
        if (prepare)
            prepare();
        const auto start = std::chrono::steady_clock::now();
        work();
        fastest = std::min(fastest, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return fastest;
}

// The fastest of several runs of the work, in seconds.
inline double korvaneBenchFastest(int runs, const std::function<void()>& work)
{
    return korvaneBenchFastestPrepared(runs, {}, work);
}
