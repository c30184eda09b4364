/*
 * Holds the current sink in an atomic function pointer that is never null, so it can be swapped
 * while other threads write lines.
 */
#include "decoders/cinemadng/DNGprocessor/cd_diagnostics.h"

#include <atomic>
#include <iostream>

namespace {

void standardErrorSink(const std::string& line)
{
    std::cerr << line << std::endl;
}

std::atomic<cd_diagnosticSink> currentSink{standardErrorSink};

}

cd_diagnosticSink cd_setDiagnosticSink(cd_diagnosticSink sink)
{
    return currentSink.exchange(sink ? sink : standardErrorSink);
}

void cd_writeDiagnosticLine(const std::string& line)
{
    currentSink.load()(line);
}
