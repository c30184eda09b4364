/*
 * Records output reports in memory and lets its owner play the part of the panel. One mutex guards
 * the record and the settings, and one condition variable serves two waits: writeReport() waits
 * for the latch to open, waitForWrites() for the record to grow. attach(), detach() and feed()
 * take no lock and notify from the calling thread, so they belong on the thread that owns the
 * object.
 */
#include "drivers/tangent/WaveFakeTransport.h"

#include <QFile>

#include <chrono>
#include <thread>

WaveFakeTransport::WaveFakeTransport(QObject* parent) : WaveTransport(parent) {}

WaveFakeTransport::~WaveFakeTransport()
{
    release();
}

bool WaveFakeTransport::writeReport(const QString& panel, const QByteArray& bytes)
{
    std::unique_lock lock(mMutex);
    mChanged.wait(lock, [this] { return !mHeld; });
    if (mDelayMs > 0) {
        // The lock is dropped for the sleep, so a slow write does not block hold(), writes() or a
        // write for another panel.
        lock.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(mDelayMs));
        lock.lock();
    }
    // Tested after the latch and the delay, so a failing write takes as long as a good one and
    // leaves no record for waitForWrites() to count.
    if (mFailing)
        return false;
    mWrites.append({panel, bytes});
    if (!mOutputFile.isEmpty()) {
        QFile out(mOutputFile);
        if (out.open(QIODevice::WriteOnly | QIODevice::Append))
            out.write(bytes.toHex() + '\n');
    }
    mChanged.notify_all();
    return true;
}

void WaveFakeTransport::closePanel(const QString& panel)
{
    std::lock_guard lock(mMutex);
    mClosed.append(panel);
}

void WaveFakeTransport::attach(const QString& panel)
{
    emit panelAttached(panel);
}

void WaveFakeTransport::detach(const QString& panel)
{
    emit panelRemoved(panel);
}

void WaveFakeTransport::feed(const QString& panel, const QByteArray& report)
{
    deliverInput(panel, report);
}

QList<WaveFakeTransport::Write> WaveFakeTransport::writes() const
{
    std::lock_guard lock(mMutex);
    return mWrites;
}

void WaveFakeTransport::clearWrites()
{
    std::lock_guard lock(mMutex);
    mWrites.clear();
}

bool WaveFakeTransport::waitForWrites(qsizetype count, int timeoutMs) const
{
    std::unique_lock lock(mMutex);
    return mChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return mWrites.size() >= count; });
}

void WaveFakeTransport::hold()
{
    std::lock_guard lock(mMutex);
    mHeld = true;
}

void WaveFakeTransport::release()
{
    std::lock_guard lock(mMutex);
    mHeld = false;
    mChanged.notify_all();
}

void WaveFakeTransport::setFailing(bool failing)
{
    std::lock_guard lock(mMutex);
    mFailing = failing;
}

void WaveFakeTransport::setWriteDelayMs(int ms)
{
    std::lock_guard lock(mMutex);
    mDelayMs = ms;
}

QStringList WaveFakeTransport::closedPanels() const
{
    std::lock_guard lock(mMutex);
    return mClosed;
}

void WaveFakeTransport::setOutputFile(const QString& path)
{
    std::lock_guard lock(mMutex);
    mOutputFile = path;
}
