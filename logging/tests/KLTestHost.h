#pragma once

#include <QByteArray>
#include <QString>

inline constexpr const char* KLTestHostVariable = "KORVANE_LOG_TEST_HOST";
inline constexpr const char* KLTestHostApplicationName = "Xandorack";

struct KLChildRun
{
    int exitCode = -1;
    qint64 pid = 0;
    QByteArray output; // standard output and standard error together
};

// Runs a test child of this program with the given host's appenders; the child shares the
// parent's private home.
KLChildRun kuRunTestChild(const QString& childName, const QString& host);
