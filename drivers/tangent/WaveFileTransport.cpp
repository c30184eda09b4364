/*
 * Turns lines read from a FIFO into panel events. start() creates and opens the FIFO and lets a
 * socket notifier call readInput() from the event loop; readInput() gathers bytes in mPending and
 * passes each complete line to handleLine(), which attaches, detaches or feeds the one panel
 * kPanel. Nothing is read unless the owner's event loop runs.
 */
#include "drivers/tangent/WaveFileTransport.h"

#include <QDir>
#include <QSocketNotifier>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

WaveFileTransport::WaveFileTransport(const QString& folder, QObject* parent) : WaveFakeTransport(parent), mFolder(folder)
{
    setOutputFile(QDir(folder).filePath(QStringLiteral("output")));
}

WaveFileTransport::~WaveFileTransport()
{
    if (mFd >= 0)
        ::close(mFd);
}

void WaveFileTransport::start()
{
    const QByteArray path = QFile::encodeName(QDir(mFolder).filePath(QStringLiteral("input")));
    // A FIFO left there already is reused, so a writer may create it before the program starts.
    if (::mkfifo(path.constData(), 0600) != 0 && errno != EEXIST) {
        std::fprintf(stderr, "TangentWaveHIDDriver: cannot make the test FIFO %s\n", path.constData());
        return;
    }
    // Opened for reading and writing, so that the FIFO never reports its end when a writer goes.
    mFd = ::open(path.constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (mFd < 0) {
        std::fprintf(stderr, "TangentWaveHIDDriver: cannot open the test FIFO %s\n", path.constData());
        return;
    }
    mNotifier = new QSocketNotifier(mFd, QSocketNotifier::Read, this);
    connect(mNotifier, &QSocketNotifier::activated, this, [this] { readInput(); });
}

void WaveFileTransport::readInput()
{
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(mFd, buffer, sizeof buffer);
        if (n <= 0)
            break;
        mPending.append(buffer, n);
    }
    qsizetype end;
    // An unfinished line stays in mPending: "att" in one read and "ach" with a newline in the next
    // still give one "attach".
    while ((end = mPending.indexOf('\n')) >= 0) {
        const QByteArray line = mPending.left(end).trimmed();
        mPending.remove(0, end + 1);
        handleLine(line);
    }
}

void WaveFileTransport::handleLine(const QByteArray& line)
{
    if (line.isEmpty())
        return;
    if (line == "attach") {
        attach(kPanel);
    } else if (line == "detach") {
        detach(kPanel);
    } else {
        // fromHex() skips characters that are not hex digits, so the result is empty only when the
        // line holds no hex digit.
        const QByteArray report = QByteArray::fromHex(line);
        if (report.isEmpty())
            std::fprintf(stderr, "TangentWaveHIDDriver: unreadable test input line ignored\n");
        else
            feed(kPanel, report);
    }
}
