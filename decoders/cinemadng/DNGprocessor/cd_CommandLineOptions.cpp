/*
 * Prints an options record as one line of labelled values between angle brackets, without a line
 * break at the end.
 */
#include "decoders/cinemadng/DNGprocessor/cd_CommandLineOptions.h"

std::ostream& operator<<(std::ostream& os, const cd_CommandLineOptions& o)
{
    // Makes VerboseMode print as true or false instead of 1 or 0.
    os << std::boolalpha;
    return os << "CommandLineOptions<"
              << " VerboseMode:" << o.VerboseMode << ", PreferredWidth:" << o.PreferredWidth
              << ", SkipFrames:" << o.SkipFrames << ", MaxDuration:" << o.MaxDuration << ", Threads:" << o.Threads
              << ", OutputFormat:" << o.OutputFormat << ", OutputFilenameTemplate:\"" << o.OutputFilenameTemplate
              << "\", InputFolder:\"" << o.InputFolder << "\", OutputFolder:\"" << o.OutputFolder << "\", LookFilename:\""
              << o.LookFilename << "\", Benchmark Runs:\"" << o.BenchmarkRuns << "\" >";
}
