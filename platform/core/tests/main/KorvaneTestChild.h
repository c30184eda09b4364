#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QStringList>

// Code that a test runs in a second process. The test program, started again with
// KORVANE_TEST_CHILD=<name>, runs that child instead of its tests and exits with its result;
// it keeps the parent's private home, so both see the same files.
using KorvaneTestChildFunction = int (*)(const QStringList& arguments);

struct KorvaneTestChildRegistration
{
    KorvaneTestChildRegistration(const char* name, KorvaneTestChildFunction function);
};

#define KORVANE_TEST_CHILD(name)                                                                             \
    static int korvaneTestChild_##name(const QStringList& arguments);                                        \
    static const KorvaneTestChildRegistration korvaneTestChildRegistration_##name(#name,                     \
                                                                                  korvaneTestChild_##name);  \
    static int korvaneTestChild_##name([[maybe_unused]] const QStringList& arguments)

struct KorvaneChildResult
{
    int exitCode = -1; // -1 when the child did not start or did not end normally
    QByteArray output; // standard output and standard error together
};

// Starts a child and waits for it (a wide limit, then it is killed).
KorvaneChildResult korvaneRunTestChild(const QString& name, const QStringList& arguments = {},
                                       const QProcessEnvironment& extraEnvironment = {});

// Starts a child without waiting: the caller waits for each with korvaneWaitForTestChild.
class QProcess;
QProcess* korvaneStartTestChild(const QString& name, const QStringList& arguments = {},
                                const QProcessEnvironment& extraEnvironment = {});
KorvaneChildResult korvaneWaitForTestChild(QProcess* child);

// True when the C library can switch to the named locale (e.g. "de_DE.UTF-8").
bool korvaneLocaleAvailable(const char* name);
