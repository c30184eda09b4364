#pragma once

#include <cstdio>
#include <cstring>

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
