/*
 * Carries a signal from its handler, where little is allowed, to the event loop through a pipe.
 * The handler records the first signal and writes one byte; a notifier on the read end wakes the
 * loop, which passes each byte to the stored function. The pipe and the function must exist before
 * the handlers are installed, since a signal may arrive at once.
 */
#include "platform/core/KPTerminationSignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {
int gKPTerminationPipe[2] = {-1, -1};
volatile std::sig_atomic_t gKPTerminationReceived = 0;
std::function<void(int)>* gKPTerminationHandler = nullptr;

void kpTerminationSignalHandler(int signal)
{
    // The interrupted code may be about to read errno, which write() can change.
    const int saved = errno;
    if (gKPTerminationReceived == 0)
        gKPTerminationReceived = signal;
    const unsigned char byte = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t written = ::write(gKPTerminationPipe[1], &byte, 1);
    errno = saved;
}
} // namespace

bool KPTerminationSignals::start(std::function<void(int signal)> handler)
{
    if (!gKPTerminationHandler)
        gKPTerminationHandler = new std::function<void(int)>; // lives until the process ends
    *gKPTerminationHandler = std::move(handler);
    // With the pipe already there, only the function is replaced; a second notifier would compete
    // for the same bytes.
    if (gKPTerminationPipe[0] >= 0)
        return true;
    // Non-blocking on both ends: a full pipe cannot hang the signal handler, and the read loop
    // stops once the pipe is empty.
    if (::pipe2(gKPTerminationPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    auto* notifier = new QSocketNotifier(gKPTerminationPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, [] {
        unsigned char byte = 0;
        while (::read(gKPTerminationPipe[0], &byte, 1) == 1)
            if (*gKPTerminationHandler)
                (*gKPTerminationHandler)(byte);
    });
    struct sigaction action = {};
    action.sa_handler = kpTerminationSignalHandler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    bool installed = true;
    for (const int signal : {SIGINT, SIGTERM}) {
        // A signal ignored when the program started (nohup, a shell's background job) stays ignored.
        struct sigaction current = {};
        if (::sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN)
            continue;
        // The call stands before "&& installed" so that SIGTERM is still set up when SIGINT
        // failed.
        installed = ::sigaction(signal, &action, nullptr) == 0 && installed;
    }
    return installed;
}

int KPTerminationSignals::received()
{
    return gKPTerminationReceived;
}

const char* KPTerminationSignals::name(int signal)
{
    // One buffer per thread: the text for an unnamed signal lasts until the same thread asks for
    // another.
    static thread_local char text[24];
    if (signal == SIGINT)
        return "SIGINT";
    if (signal == SIGTERM)
        return "SIGTERM";
    std::snprintf(text, sizeof text, "signal %d", signal);
    return text;
}
