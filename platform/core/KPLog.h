#pragma once

#include "platform/core/KPFormat.h"

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <ctime>

// The platform's console-log call: writes "yyyy-MM-dd HH:mm:ss.SSS program[pid:tid] message" as
// one line to the process's original standard error, and the message to the system log at the
// warning level with the program's bundle identifier as facility.
void kpLog(const QString& message);

template <typename... Args> void kpLogFormat(const QString& format, const Args&... args)
{
    kpLog(kpFormat(format, args...));
}

// The descriptor that means standard error to the platform's own writers: 2, or the saved
// original stream once standard error has been redirected (so that what they write is not fed
// back into the redirection).
int kpStandardErrorDescriptor();
void kpSetStandardErrorDescriptor(int descriptor);
// Writes all bytes to kpStandardErrorDescriptor(), retrying interrupted and short writes.
void kpWriteStandardError(const char* data, std::size_t size);
inline void kpWriteStandardError(const QByteArray& data)
{
    kpWriteStandardError(data.constData(), data.size());
}

// Local-time text of a moment through a strftime format in the C locale, formatted once per
// second and reused within it: cheap enough for every log line. Keep one per thread.
class KPCachedTimeFormat
{
public:
    explicit KPCachedTimeFormat(const char* strftimeFormat) : mFormat(strftimeFormat) {}
    const QByteArray& text(std::time_t seconds);

private:
    const char* mFormat;
    std::time_t mSeconds = -1;
    bool mValid = false;
    QByteArray mText;
};

// "yyyy-MM-dd HH:mm:ss.SSS" in local time, from a per-thread cache.
QByteArray kpLogTimestamp(qint64 millisecondsSinceEpoch);
qint64 kpCurrentMilliseconds();
