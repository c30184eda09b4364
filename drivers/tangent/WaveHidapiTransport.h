#pragma once

#include "drivers/tangent/WaveTransport.h"

#include <map>
#include <memory>
#include <mutex>

class QSocketNotifier;
struct udev;
struct udev_monitor;

// Wave panels through hidapi's hidraw backend: panels already attached are opened at start,
// arrivals and removals come from a udev monitor on the "hidraw" subsystem on the main loop.
// Each open panel has a reader thread (hid_read_timeout of 250 ms, so closing never waits long)
// that hands its reports to the main thread.
class WaveHidapiTransport : public WaveTransport
{
    Q_OBJECT
public:
    explicit WaveHidapiTransport(QObject* parent = nullptr);
    ~WaveHidapiTransport() override;

    void start() override;
    bool writeReport(const QString& panel, const QByteArray& bytes) override;
    void closePanel(const QString& panel) override;

    // The report descriptor of a hidraw node ("/dev/hidrawN") as sysfs shows it.
    static QByteArray reportDescriptor(const QString& devnode);

private:
    struct Panel;
    void scan();
    void udevEvent();
    void removePanel(const QString& panel, bool announce);

    udev* mUdev = nullptr;
    udev_monitor* mMonitor = nullptr;
    QSocketNotifier* mNotifier = nullptr;
    std::mutex mMutex; // guards mPanels against the writer threads
    std::map<QString, std::shared_ptr<Panel>> mPanels;
    bool mHidReady = false;
};
