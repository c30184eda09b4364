// kvndng2exr: converts a folder of CinemaDNG frames into ACES OpenEXR frames, one file each.

#include "decoders/cinemadng/DNGprocessor/cd_CommandLineOptions.h"
#include "decoders/cinemadng/DNGprocessor/cd_DNGProcessor.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

// The text holds %d and %0Nd as plain words, so it must not be used as a format string. usageError
// passes it through %s and the help option uses fputs.
const char usage[] =
    "usage: kvndng2exr [-v] [-s SKIP] [-m MAX] [-j THREADS] [-t TEMPLATE] [-l LOOKFILE] [--overwrite] IN_FOLDER OUT_FOLDER\n"
    "  -v            per-stage statistics after the report\n"
    "  -s SKIP       files skipped after each converted file (default 0)\n"
    "  -m MAX        largest number of frames converted\n"
    "  -j THREADS    frames converted at once (default: the CPU count, at most 8)\n"
    "  -t TEMPLATE   output file name with one %d or %0Nd (default frame%06d); .exr is appended\n"
    "  -l LOOKFILE   DNG file whose tags govern the clip (default: the first frame)\n"
    "  --overwrite   replace output files that exist\n";

// Returns 2 so that callers can leave main with it directly; a failed conversion gives 1 instead.
int usageError(const char* text)
{
    std::fprintf(stderr, "kvndng2exr: %s\n%s", text, usage);
    return 2;
}

// The whole text must be a number: "3x" stops before the end, and an empty or too large one sets
// an error. "-1" parses and then fails against the lowest value. In that last case value has
// already been overwritten, so callers must give up when this returns false.
bool parseCount(const char* text, int32_t lowest, int32_t& value)
{
    const char* end = text + std::strlen(text);
    const auto [p, ec] = std::from_chars(text, end, value);
    return ec == std::errc() && p == end && value >= lowest;
}

} // namespace

int main(int argc, char** argv)
{
    cd_CommandLineOptions options;
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    // sysconf gives -1 when the count is unknown, which the clamp turns into 1 thread; 16 CPUs
    // give 8. A later -j replaces this value and is not held to 8.
    options.Threads = int32_t(std::clamp(online, 1L, 8L));
    std::string positional[2];
    int positionals = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto value = [&](const char* option) -> const char* {
            if (i + 1 >= argc) {
                return nullptr;
            }
            (void)option;
            // Moves the loop's own index, so the value is not read again as an argument. It is
            // taken even if it starts with a dash.
            return argv[++i];
        };
        if (arg == "-v") {
            options.VerboseMode = true;
        } else if (arg == "--overwrite") {
            options.Overwrite = true;
        } else if (arg == "-h" || arg == "--help") {
            std::fputs(usage, stdout);
            return 0;
        } else if (arg == "-s" || arg == "-m" || arg == "-j" || arg == "-t" || arg == "-l") {
            const char* v = value(arg.c_str());
            if (!v) {
                return usageError(("option " + arg + " needs a value").c_str());
            }
            if (arg == "-s" && !parseCount(v, 0, options.SkipFrames)) {
                return usageError("SKIP must be a whole number, 0 or more");
            }
            if (arg == "-m" && !parseCount(v, 1, options.MaxDuration)) {
                return usageError("MAX must be a whole number, 1 or more");
            }
            if (arg == "-j" && !parseCount(v, 1, options.Threads)) {
                return usageError("THREADS must be a whole number, 1 or more");
            }
            if (arg == "-t") {
                options.OutputFilenameTemplate = v;
            }
            if (arg == "-l") {
                options.LookFilename = v;
            }
        } else if (arg == "--") {
            // After -- a folder name may start with a dash. This loop uses up the remaining
            // arguments, so the outer one ends too.
            for (++i; i < argc; ++i) {
                if (positionals == 2) {
                    return usageError("too many arguments");
                }
                positional[positionals++] = argv[i];
            }
        } else if (arg.size() > 1 && arg[0] == '-') {
            // A lone dash is one character long and does not get here; it counts as a folder name.
            return usageError(("unknown option " + arg).c_str());
        } else {
            if (positionals == 2) {
                return usageError("too many arguments");
            }
            positional[positionals++] = arg;
        }
    }
    if (positionals != 2 || positional[0].empty() || positional[1].empty()) {
        return usageError("IN_FOLDER and OUT_FOLDER are needed");
    }
    options.InputFolder = positional[0];
    options.OutputFolder = positional[1];
    try {
        // Folds every non-zero result into 1, which keeps 2 for usage errors.
        return cd_DNGProcessor::DNGProcessor(options) == 0 ? 0 : 1;
    } catch (const char* text) {
        std::fprintf(stderr, "ERROR: %s\n", text);
        return 1;
    }
}
