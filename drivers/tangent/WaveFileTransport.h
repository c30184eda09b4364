#pragma once

#include "drivers/tangent/WaveFakeTransport.h"

class QSocketNotifier;

// The fake transport fed from a folder: lines of the FIFO "input" ("attach", "detach", or one
// input report as hex) drive it, and every output report is appended to "output" as a hex line.
// Lets a test drive the started program without a panel.
class WaveFileTransport : public WaveFakeTransport
{
    Q_OBJECT
public:
    static inline const QString kPanel = QStringLiteral("test");

    explicit WaveFileTransport(const QString& folder, QObject* parent = nullptr);
    ~WaveFileTransport() override;

    void start() override;

private:
    void readInput();
    void handleLine(const QByteArray& line);

    QString mFolder;
    int mFd = -1;
    QSocketNotifier* mNotifier = nullptr;
    QByteArray mPending;
};
