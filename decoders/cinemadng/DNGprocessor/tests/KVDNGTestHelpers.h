#pragma once

#include "decoders/cinemadng/DNGprocessor/cd_diagnostics.h"

#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// Collects the reader's diagnostic lines while it lives.
class KVDNGCapturedLines
{
public:
    KVDNGCapturedLines() : previous(cd_setDiagnosticSink(&KVDNGCapturedLines::collect)) { captured().clear(); }
    ~KVDNGCapturedLines() { cd_setDiagnosticSink(previous); }

    const std::vector<std::string>& lines() const { return captured(); }
    std::string joined() const
    {
        std::string all;
        for (const std::string& line : captured()) {
            all += line + "\n";
        }
        return all;
    }

private:
    static std::vector<std::string>& captured()
    {
        static std::vector<std::string> store;
        return store;
    }
    static void collect(const std::string& line) { captured().push_back(line); }

    cd_diagnosticSink previous;
};

// The text a reader's refusal carries, or empty when the call returns.
template <typename F> std::string kvdngThrownText(F&& call)
{
    try {
        call();
    } catch (const char* text) {
        return text;
    }
    return std::string();
}

// Runs a shell command and returns its standard output; the exit status goes to *status.
inline std::string kvdngRun(const std::string& command, int* status = nullptr)
{
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        if (status) {
            *status = -1;
        }
        return out;
    }
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        out.append(buffer, got);
    }
    int rc = pclose(pipe);
    if (status) {
        *status = rc;
    }
    return out;
}

inline bool kvdngHaveProgram(const std::string& name)
{
    int status = 0;
    kvdngRun("command -v " + name + " >/dev/null 2>&1", &status);
    return status == 0;
}
