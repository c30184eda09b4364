#pragma once

#include <QProcess>
#include <QStringList>

inline constexpr const char* KLTestHostVariable = "KORVANE_LOG_TEST_HOST";
inline constexpr const char* KLTestChildVariable = "KORVANE_LOG_TEST_CHILD";
inline constexpr const char* KLTestHostApplicationName = "Xandorack";

struct KLChildRun
{
    int exitCode = -1;
    qint64 pid = 0;
    QByteArray standardOutput;
    QByteArray standardError;
};

// Runs this test program again with one test and the given host and child mode; the child
// shares the parent's private home.
KLChildRun kuRunTestChild(const QString& testName, const QString& host, const QString& mode);
// True in a child run of the given mode.
bool kuIsTestChild(const QString& mode);
