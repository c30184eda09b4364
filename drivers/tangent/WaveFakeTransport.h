#pragma once

#include "drivers/tangent/WaveTransport.h"

#include <QList>

#include <condition_variable>
#include <mutex>

// An in-memory transport: the owner attaches and detaches panels, scripts input reports, and
// reads back what was written. A write can be held on a latch or made to fail. With an output
// file, every write is also appended to it as one hex line.
class WaveFakeTransport : public WaveTransport
{
    Q_OBJECT
public:
    struct Write
    {
        QString panel;
        QByteArray bytes;
    };

    explicit WaveFakeTransport(QObject* parent = nullptr);
    ~WaveFakeTransport() override;

    void start() override {}
    bool writeReport(const QString& panel, const QByteArray& bytes) override;
    void closePanel(const QString& panel) override;

    void attach(const QString& panel);
    void detach(const QString& panel);
    void feed(const QString& panel, const QByteArray& report);

    QList<Write> writes() const;
    void clearWrites();
    // Blocks until count writes were recorded or the timeout passes; true when they were.
    bool waitForWrites(qsizetype count, int timeoutMs = 5000) const;

    // While held, writeReport() waits (after recording nothing) until release().
    void hold();
    void release();
    void setFailing(bool failing);
    // Each write takes this long (benchmarks).
    void setWriteDelayMs(int ms);
    QStringList closedPanels() const;
    void setOutputFile(const QString& path);

private:
    mutable std::mutex mMutex;
    mutable std::condition_variable mChanged;
    QList<Write> mWrites;
    QStringList mClosed;
    QString mOutputFile;
    bool mHeld = false;
    bool mFailing = false;
    int mDelayMs = 0;
};
