#pragma once

#include <sstream>
#include <string>

// Every diagnostic line of the reader goes through one sink, standard error by default; a test
// replaces it to see the lines without capturing file descriptor 2.
using cd_diagnosticSink = void (*)(const std::string& line);

// Installs a sink (nullptr restores standard error) and returns the previous one.
cd_diagnosticSink cd_setDiagnosticSink(cd_diagnosticSink sink);
// Hands one line, without its line end, to the current sink.
void cd_writeDiagnosticLine(const std::string& line);

// Collects one line with stream formatting and writes it when it goes out of scope.
class cd_diagnosticLine
{
public:
    cd_diagnosticLine() = default;
    cd_diagnosticLine(const cd_diagnosticLine&) = delete;
    cd_diagnosticLine& operator=(const cd_diagnosticLine&) = delete;
    ~cd_diagnosticLine() { cd_writeDiagnosticLine(stream.str()); }

    template <typename T> cd_diagnosticLine& operator<<(const T& value)
    {
        stream << value;
        return *this;
    }
    cd_diagnosticLine& operator<<(std::ostream& (*manipulator)(std::ostream&))
    {
        stream << manipulator;
        return *this;
    }
    std::ostream& os() { return stream; }

private:
    std::ostringstream stream;
};
