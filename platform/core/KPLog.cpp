/*
 * Builds one console line per message and sends it to standard error, then hands the bare message
 * to the system log. kpLog() takes the time from kpCurrentMilliseconds(), has kpLogTimestamp()
 * turn it into text through a per-thread cache, and writes through the descriptor held in
 * gStandardError. That descriptor can be swapped at run time by any thread, hence the atomic.
 */
#include "platform/core/KPLog.h"

#include "platform/core/KPBundle.h"
#include "platform/core/KPFormat.h"
#include "platform/core/KPSystemLog.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <locale.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

std::atomic<int> gStandardError{STDERR_FILENO};

} // namespace

int kpStandardErrorDescriptor()
{
    return gStandardError.load(std::memory_order_acquire);
}

void kpSetStandardErrorDescriptor(int descriptor)
{
    gStandardError.store(descriptor, std::memory_order_release);
}

void kpWriteStandardError(const char* data, std::size_t size)
{
    const int fd = kpStandardErrorDescriptor();
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            // A signal that arrives before anything is written leaves data and size as they were,
            // so the same write is repeated. Any other error drops the rest of the text.
            if (errno == EINTR) continue;
            return;
        }
        data += written;
        size -= std::size_t(written);
    }
}

const QByteArray& KPCachedTimeFormat::text(std::time_t seconds)
{
    // mValid is needed beside mSeconds because its start value, -1, is also a real moment: the
    // second before the epoch.
    if (!mValid || seconds != mSeconds) {
        struct tm parts;
        char buffer[128];
        std::size_t length = 0;
        // If the time cannot be converted, or its text does not fit the buffer, length is 0 and
        // the cached text is empty.
        if (localtime_r(&seconds, &parts))
            length = strftime_l(buffer, sizeof buffer, mFormat, &parts, kpCLocale());
        mText = QByteArray(buffer, qsizetype(length));
        mSeconds = seconds;
        mValid = true;
    }
    return mText;
}

qint64 kpCurrentMilliseconds()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

QByteArray kpLogTimestamp(qint64 millisecondsSinceEpoch)
{
    // One cache per thread, because KPCachedTimeFormat changes its members without a lock.
    thread_local KPCachedTimeFormat format("%Y-%m-%d %H:%M:%S");
    qint64 seconds = millisecondsSinceEpoch / 1000;
    qint64 milliseconds = millisecondsSinceEpoch % 1000;
    // Division truncates towards zero, so moments before the epoch need a borrow: -1 ms gives
    // second 0 and remainder -1, which becomes second -1 and 999 ms.
    if (milliseconds < 0) {
        milliseconds += 1000;
        seconds -= 1;
    }
    // A copy, so that the milliseconds are not appended to the cached text.
    QByteArray out = format.text(std::time_t(seconds));
    const char digits[4] = {'.', char('0' + milliseconds / 100), char('0' + milliseconds / 10 % 10),
                            char('0' + milliseconds % 10)};
    out.append(digits, 4);
    return out;
}

void kpLog(const QString& message)
{
    static const QByteArray program = KPBundle::executableName().toUtf8();
    QByteArray line = kpLogTimestamp(kpCurrentMilliseconds());
    line += ' ' + program + '[' + QByteArray::number(qint64(getpid())) + ':' +
            QByteArray::number(qint64(syscall(SYS_gettid))) + "] ";
    line += message.toUtf8();
    if (!line.endsWith('\n')) line += '\n';
    kpWriteStandardError(line);

    KPSystemLog::Entry entry;
    entry.priority = KPSystemLog::Warning;
    entry.facility = KPBundle::mainBundle().bundleIdentifier();
    entry.message = message;
    KPSystemLog::send(entry);
}
