#pragma once

#include <cstdint>
#include <ostream>
#include <string>

// The options of the DNG-to-OpenEXR conversion; the parameter reader takes the look file and the
// verbose switch from it. Folders end with "/": paths are formed by plain concatenation.
struct cd_CommandLineOptions
{
    bool VerboseMode = false;
    int32_t PreferredWidth = -1;
    int32_t SkipFrames = 0;
    int32_t Threads = 8;
    int32_t MaxDuration = 999999;
    std::string OutputFormat = "openexr";
    std::string InputFolder;
    std::string OutputFolder;
    std::string LookFilename;
    std::string OutputFilenameTemplate = "frame%06d";
    int32_t BenchmarkRuns = 0;
    // Replace output files that exist (each by rename); without it an existing file is refused.
    bool Overwrite = false;
};

// The record's textual form; sets the stream's boolalpha flag.
std::ostream& operator<<(std::ostream& os, const cd_CommandLineOptions& o);
