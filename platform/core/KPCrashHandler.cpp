/*
 * Writes a text report when the process receives a fatal signal, then lets the signal's default
 * action end it. The work is split in two: prepare gathers the folder, program name, host name and
 * UTC offset into fixed global buffers while the process is healthy, and writeCrashReport later
 * formats from those buffers with small helpers that do not allocate. install calls prepare, then
 * sets the handler on an alternate stack. Without a prior prepare, writeCrashReport does nothing.
 */
#include "platform/core/KPCrashHandler.h"

#include "platform/core/KPBundle.h"
#include "platform/core/KPFolders.h"

#include <QFile>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP};

std::atomic<bool> gPrepared{false};
std::atomic<bool> gInstalled{false};
// Set by the first report and not cleared, so a process writes at most one, and a fault while
// writing does not start another.
std::atomic<bool> gWriting{false};
char gFolder[1024];
char gProgram[256];
char gHost[256];
long gUtcOffsetSeconds = 0;
// Lets the handler run when the normal stack is exhausted, as after runaway recursion. Large local
// buffers in the report code have to fit in it.
char gAltStack[64 * 1024];

size_t textLength(const char* s)
{
    size_t n = 0;
    while (s[n])
        ++n;
    return n;
}

void put(int fd, const char* s)
{
    size_t left = textLength(s);
    while (left > 0) {
        const ssize_t n = ::write(fd, s, left);
        // A signal may interrupt the write before it has written anything; it is then repeated.
        // Other errors abandon the text, and a partial write continues with the rest.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        s += n;
        left -= size_t(n);
    }
}

// Appends a number with at least `width` digits to a buffer; no locale, no allocation.
char* appendNumber(char* out, long long value, int width)
{
    // A 64-bit value has at most 20 digits; width must not exceed the size of this buffer.
    char digits[24];
    int n = 0;
    const bool negative = value < 0;
    // Negating in unsigned arithmetic also works for the smallest long long, whose positive
    // counterpart does not fit the signed type.
    unsigned long long v = negative ? 0ull - (unsigned long long)value : (unsigned long long)value;
    do {
        digits[n++] = char('0' + v % 10);
        v /= 10;
    } while (v);
    while (n < width)
        digits[n++] = '0';
    if (negative)
        *out++ = '-';
    // Digits were collected lowest first, so they are copied out backwards: 7 with width 2 is
    // stored as "7", "0" and comes out as "07". The sign is not counted in the width.
    while (n)
        *out++ = digits[--n];
    *out = '\0';
    // Points at the terminator, so the next append overwrites it and calls can be chained.
    return out;
}

char* appendText(char* out, const char* s)
{
    while (*s)
        *out++ = *s++;
    *out = '\0';
    return out;
}

// Civil date from days since 1970 (Howard Hinnant's algorithm): safe in a signal handler,
// unlike localtime_r.
void civilFromDays(long long z, long long* y, unsigned* m, unsigned* d)
{
    // Moves the origin to 1 March of year 0, so the leap day falls at the end of each counted
    // year. Day 0 becomes 719468: era 4, day 135080 of the era, year 369 of it, day 306 of the
    // year, month index 10. That gives 1 January, and the year 1969 is raised by one to 1970
    // because January and February belong to the next civil year.
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long yy = (long long)yoe + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    *d = doy - (153 * mp + 2) / 5 + 1;
    *m = mp < 10 ? mp + 3 : mp - 9;
    *y = yy + (*m <= 2);
}

// "yyyy-MM-dd-HHmmss" (sep '-', compact time) or "yyyy-MM-dd HH:mm:ss" in local time.
void formatTime(char* out, bool forFileName)
{
    const long long t = (long long)time(nullptr) + gUtcOffsetSeconds;
    long long days = t / 86400;
    long long secs = t % 86400;
    // Division truncates toward zero, so times before 1970 leave a negative remainder. For -3600,
    // days 0 and secs -3600 become day -1 and 82800, which is 23:00 on 31 December 1969.
    if (secs < 0) {
        secs += 86400;
        --days;
    }
    long long y;
    unsigned m, d;
    civilFromDays(days, &y, &m, &d);
    out = appendNumber(out, y, 4);
    out = appendText(out, "-");
    out = appendNumber(out, m, 2);
    out = appendText(out, "-");
    out = appendNumber(out, d, 2);
    out = appendText(out, forFileName ? "-" : " ");
    out = appendNumber(out, secs / 3600, 2);
    if (!forFileName)
        out = appendText(out, ":");
    out = appendNumber(out, (secs / 60) % 60, 2);
    if (!forFileName)
        out = appendText(out, ":");
    appendNumber(out, secs % 60, 2);
}

const char* signalName(int sig)
{
    switch (sig) {
    case SIGSEGV:
        return "SIGSEGV";
    case SIGBUS:
        return "SIGBUS";
    case SIGILL:
        return "SIGILL";
    case SIGFPE:
        return "SIGFPE";
    case SIGABRT:
        return "SIGABRT";
    case SIGTRAP:
        return "SIGTRAP";
    default:
        return "signal";
    }
}

// Copies the executable mappings of /proc/self/maps, one image a line.
void writeBinaryImages(int out)
{
    put(out, "Binary Images:\n");
    const int maps = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (maps < 0) {
        put(out, "\n");
        return;
    }
    char buffer[4096];
    char line[1024];
    // The line state lives outside the read loop because a line may be split between two reads.
    size_t used = 0;
    bool overflow = false;
    for (;;) {
        const ssize_t n = ::read(maps, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        for (ssize_t i = 0; i < n; ++i) {
            const char c = buffer[i];
            if (c != '\n') {
                // Keeps one byte for the terminator. A line that does not fit is dropped whole,
                // not printed cut off.
                if (used + 1 < sizeof line)
                    line[used++] = c;
                else
                    overflow = true;
                continue;
            }
            line[used] = '\0';
            // "start-end perms offset dev inode path": keep executable mappings of files.
            const char* perms = line;
            while (*perms && *perms != ' ')
                ++perms;
            // perms points at the space before the field, so index 3 is the third letter of
            // "r-xp". Checking for the space first stops the test at the terminator when a line
            // has none.
            const bool executable = perms[0] == ' ' && perms[3] == 'x';
            const char* path = line;
            // The fields before the path contain no slash, so the first one starts the path;
            // anonymous mappings and names such as [vdso] have none and are skipped.
            while (*path && *path != '/')
                ++path;
            if (!overflow && executable && *path == '/') {
                put(out, line);
                put(out, "\n");
            }
            used = 0;
            overflow = false;
        }
    }
    ::close(maps);
    put(out, "\n");
}

void handler(int sig, siginfo_t*, void*)
{
    KPCrashHandler::writeCrashReport(sig);
    struct sigaction dfl;
    memset(&dfl, 0, sizeof dfl);
    // The default action must be back before raise, or the handler would be entered again. The
    // signal is blocked while its handler runs, so the raised one takes effect when the handler
    // returns.
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(sig, &dfl, nullptr);
    raise(sig);
}

void copyInto(char* out, size_t size, const QByteArray& text)
{
    // size counts the terminator; longer text is cut to fit.
    const size_t n = std::min(size - 1, size_t(text.size()));
    memcpy(out, text.constData(), n);
    out[n] = '\0';
}

} // namespace

namespace KPCrashHandler {

void prepare()
{
    if (gPrepared.exchange(true))
        return;
    const QString folder = KPFolders::diagnosticReportsDirectory();
    KPFolders::createDirectory(folder, 0700);
    copyInto(gFolder, sizeof gFolder, QFile::encodeName(folder));
    QByteArray program = KPBundle::executableName().toUtf8();
    if (program.isEmpty())
        program = KPBundle::mainBundle().name().toUtf8();
    // The name becomes part of a file name, where a slash would be read as a directory.
    program.replace('/', '_');
    copyInto(gProgram, sizeof gProgram, program);
    char host[256] = {};
    // One byte less than the zeroed buffer is offered, so the name stays terminated even if it is
    // truncated.
    if (gethostname(host, sizeof host - 1) != 0 || !host[0])
        strcpy(host, "localhost");
    if (char* dot = strchr(host, '.'))
        *dot = '\0';
    copyInto(gHost, sizeof gHost, QByteArray(host).replace('/', '_'));
    const time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    // Read here because localtime_r may take locks and load time zone data; formatTime then needs
    // only an addition.
    gUtcOffsetSeconds = local.tm_gmtoff;
    // The first backtrace() loads its unwinder, which must not happen inside a handler.
    void* frames[4];
    backtrace(frames, 4);
}

void install()
{
    prepare();
    if (gInstalled.exchange(true))
        return;
    stack_t ss;
    memset(&ss, 0, sizeof ss);
    ss.ss_sp = gAltStack;
    ss.ss_size = sizeof gAltStack;
    // An alternate stack belongs to the thread that sets it, here the caller of install.
    sigaltstack(&ss, nullptr);
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_sigaction = handler;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&sa.sa_mask);
    for (int sig : kFatalSignals)
        sigaction(sig, &sa, nullptr);
}

void writeCrashReport(int sig)
{
    if (!gPrepared || gWriting.exchange(true))
        return;
    char stamp[32];
    formatTime(stamp, true);
    // Fits the longest parts: 1023 for the folder, 255 each for program and host, 17 for the
    // stamp, plus separators, a suffix up to "-99", the extension and the terminator, 1563 bytes
    // in all.
    char path[1600];
    char* p = appendText(path, gFolder);
    p = appendText(p, "/");
    p = appendText(p, gProgram);
    p = appendText(p, "_");
    p = appendText(p, stamp);
    p = appendText(p, "_");
    p = appendText(p, gHost);
    // Remembered so that each retry overwrites the ending: ".crash", then "-1.crash", "-2.crash"
    // and so on.
    char* extension = p;
    appendText(p, ".crash");
    // O_EXCL makes an existing file fail with EEXIST instead of being overwritten, which the retry
    // loop relies on.
    int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    // A second crash within one second gets a numbered name.
    for (int i = 1; fd < 0 && errno == EEXIST && i < 100; ++i) {
        char* q = appendText(extension, "-");
        q = appendNumber(q, i, 1);
        appendText(q, ".crash");
        fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    }
    if (fd < 0)
        return;
    char line[128];
    put(fd, "Process:         ");
    put(fd, gProgram);
    put(fd, " [");
    appendNumber(line, getpid(), 1);
    put(fd, line);
    put(fd, "]\nDate/Time:       ");
    formatTime(line, false);
    put(fd, line);
    put(fd, "\nException Type:  ");
    put(fd, signalName(sig));
    put(fd, " (signal ");
    appendNumber(line, sig, 1);
    put(fd, line);
    put(fd, ")\n\nThread 0 Crashed:\n");
    void* frames[128];
    const int n = backtrace(frames, 128);
    // Writes straight to the descriptor; backtrace_symbols would allocate its result with malloc,
    // whose state may be damaged at this point.
    backtrace_symbols_fd(frames, n, fd);
    put(fd, "\n");
    // The address ranges let the stack addresses above be matched to their image and its load
    // position.
    writeBinaryImages(fd);
    fsync(fd);
    ::close(fd);
}

} // namespace KPCrashHandler
