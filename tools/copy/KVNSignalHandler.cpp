#include "tools/copy/KVNSignalHandler.h"

#include <csignal>
#include <cstring>
#include <execinfo.h>
#include <initializer_list>
#include <unistd.h>

namespace {

void writeText(const char* text)
{
    size_t left = strlen(text);
    while (left > 0) {
        const ssize_t written = write(STDOUT_FILENO, text, left);
        if (written <= 0)
            return;
        text += written;
        left -= static_cast<size_t>(written);
    }
}

void handleSignal(int signal)
{
    const char* name = signal == SIGABRT ? "SIGABRT" : signal == SIGFPE ? "SIGFPE" : signal == SIGSEGV ? "SIGSEGV" : "?";
    writeText("Received signal: ");
    writeText(name);
    void* frames[64];
    const int count = backtrace(frames, 64);
    backtrace_symbols_fd(frames, count, STDOUT_FILENO);
    // Returning would run into the fault again: end with the signal's own action.
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    raise(signal);
}

} // namespace

namespace KVNSignalHandler {

void install()
{
    // backtrace loads its unwinder on first use, which is not safe inside a handler.
    void* frames[1];
    backtrace(frames, 1);
    struct sigaction action = {};
    action.sa_handler = handleSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND | SA_NODEFER;
    for (int signal : {SIGABRT, SIGSEGV, SIGFPE})
        sigaction(signal, &action, nullptr);
}

} // namespace KVNSignalHandler
