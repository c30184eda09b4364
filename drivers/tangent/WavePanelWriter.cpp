/*
 * Drains a queue of line writes on its own thread. enqueue() adds under mMutex and wakes run(),
 * which takes one entry and calls the transport unlocked, so callers do not wait for the device.
 * mBusy marks the entry that has left the queue but is not yet written, so flush() waits for it
 * too.
 */
#include "drivers/tangent/WavePanelWriter.h"

#include "drivers/tangent/WaveTransport.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

WavePanelWriter::WavePanelWriter(WaveTransport* transport, QString panel, std::function<void()> giveUp)
    : mTransport(transport), mPanel(std::move(panel)), mGiveUp(std::move(giveUp)), mThread([this] { run(); })
{
}

// Drops what is still queued but waits for a write in progress; call flush() first if the rest
// must reach the panel.
WavePanelWriter::~WavePanelWriter()
{
    {
        std::lock_guard lock(mMutex);
        mStop = true;
        mQueue.clear();
    }
    mWake.notify_all();
    mThread.join();
}

void WavePanelWriter::enqueue(int display, int line, bool overwrite, QByteArray bytes)
{
    {
        std::lock_guard lock(mMutex);
        if (overwrite) {
            std::erase_if(mQueue, [&](const Pending& p) { return p.display == display && p.line == line; });
        }
        mQueue.push_back({display, line, overwrite, std::move(bytes)});
    }
    mWake.notify_one();
}

void WavePanelWriter::flush()
{
    std::unique_lock lock(mMutex);
    mIdle.wait(lock, [this] { return mStop || (mQueue.empty() && !mBusy); });
}

void WavePanelWriter::run()
{
    // The panel takes a moment after it is opened before it shows what it is sent.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::unique_lock lock(mMutex);
    for (;;) {
        mWake.wait(lock, [this] { return mStop || !mQueue.empty(); });
        if (mStop)
            break;
        Pending next = std::move(mQueue.front());
        mQueue.pop_front();
        mBusy = true;
        lock.unlock();
        const bool written = mTransport->writeReport(mPanel, next.bytes);
        lock.lock();
        mBusy = false;
        if (written) {
            mFailures = 0;
        } else if (++mFailures == 1) {
            std::fprintf(stderr, "ERROR: TangentWaveHIDDriver: writing to panel %s failed\n", qPrintable(mPanel));
        }
        // Equality makes this run once per row of failures. mMutex is held during the call, so
        // mGiveUp must not call enqueue() or flush() or destroy the writer.
        if (mFailures == kFailuresBeforeClosing && mGiveUp) {
            mQueue.clear();
            mGiveUp();
        }
        if (mQueue.empty())
            mIdle.notify_all();
    }
    mIdle.notify_all();
}
