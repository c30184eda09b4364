#pragma once

// The entry point of a program that holds the benchmarks of one bench/ folder
// (cmake/KorvaneBenchmarks.cmake). Each benchmark's main() is compiled under a name of its own,
// and the program runs one of them: the one named by the file it was started as (bin/<Name> is a
// hard link to the program), else the one named by its first argument (taken off the arguments),
// else the one named by $KORVANE_BENCHMARK, which the second form sets so that a benchmark that
// starts its own program as a child reaches itself again.

#include "platform/core/KPBundle.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

struct KorvaneBenchEntry
{
    const char* name;
    int (*run)(int, char**);
};

inline int korvaneBenchCall(int (*main)(), int, char**)
{
    return main();
}

inline int korvaneBenchCall(int (*main)(int, char**), int argc, char** argv)
{
    return main(argc, argv);
}

template <int N> int korvaneBenchDispatch(const KorvaneBenchEntry (&entries)[N], const char* version, int argc, char** argv)
{
    const auto find = [&](const char* name) -> const KorvaneBenchEntry* {
        for (const KorvaneBenchEntry& entry : entries)
            if (name && std::strcmp(entry.name, name) == 0)
                return &entry;
        return nullptr;
    };
    const char* slash = argc > 0 ? std::strrchr(argv[0], '/') : nullptr;
    const char* called = argc > 0 ? (slash ? slash + 1 : argv[0]) : nullptr;
    const KorvaneBenchEntry* entry = find(called);
    if (!entry && argc > 1 && (entry = find(argv[1]))) {
        setenv("KORVANE_BENCHMARK", entry->name, 1);
        for (int i = 1; i < argc; ++i)
            argv[i] = argv[i + 1];
        --argc;
    }
    if (!entry)
        entry = find(std::getenv("KORVANE_BENCHMARK"));
    if (!entry) {
        std::fprintf(stderr, "usage: %s BENCHMARK [arguments...], or bin/BENCHMARK [arguments...]; benchmarks:\n",
                     called ? called : "benchmarks");
        for (const KorvaneBenchEntry& candidate : entries)
            std::fprintf(stderr, "  %s\n", candidate.name);
        return 2;
    }
    // The benchmark's own bundle, as when it was a program of its own.
    const std::string identifier = std::string("com.korvane.bench.") + entry->name;
    const KPBundleRegistration bundle(entry->name, identifier.c_str(), version, "", true);
    return entry->run(argc, argv);
}
