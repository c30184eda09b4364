#pragma once

#include <QByteArray>
#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class WaveTransport;

// The writer thread of one panel. Line writes keep their order; a write that rewrites the whole
// line drops the writes of that line still waiting, which it would overwrite anyway.
class WavePanelWriter
{
public:
    // giveUp runs on the writer thread after kFailuresBeforeClosing failed writes in a row.
    WavePanelWriter(WaveTransport* transport, QString panel, std::function<void()> giveUp);
    ~WavePanelWriter();

    static constexpr int kFailuresBeforeClosing = 3;

    void enqueue(int display, int line, bool overwrite, QByteArray bytes);
    // Waits until everything queued was written (tests, shutdown).
    void flush();

private:
    struct Pending
    {
        int display;
        int line;
        bool overwrite;
        QByteArray bytes;
    };
    void run();

    WaveTransport* mTransport;
    const QString mPanel;
    std::function<void()> mGiveUp;
    std::mutex mMutex;
    std::condition_variable mWake;
    std::condition_variable mIdle;
    std::deque<Pending> mQueue;
    bool mBusy = false;
    bool mStop = false;
    int mFailures = 0;
    std::thread mThread;
};
