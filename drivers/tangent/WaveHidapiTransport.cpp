/*
 * Opens the matching panels through hidapi and keeps one Panel with a reader thread for each in
 * mPanels. Arrivals go from the udev notifier to scan(), removals to removePanel(); reports go
 * from the reader through a queued call to deliverInput() on the owner's thread. Two locks are
 * used: mMutex for the map, and each Panel's own mutex for writing to and closing its device.
 * Neither is held while a reader is joined.
 */
#include "drivers/tangent/WaveHidapiTransport.h"

#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QPointer>
#include <QSocketNotifier>

#include <hidapi/hidapi.h>
#include <libudev.h>

#include <atomic>
#include <cstdio>
#include <thread>

// Shared between the map and a writeReport() in progress, so a write that has already looked the
// panel up finds a null device after a removal, not freed memory.
struct WaveHidapiTransport::Panel
{
    std::mutex mutex; // hid_write and hid_close
    hid_device* device = nullptr;
    std::atomic<bool> stop{false};
    std::thread reader;
};

WaveHidapiTransport::WaveHidapiTransport(QObject* parent) : WaveTransport(parent) {}

WaveHidapiTransport::~WaveHidapiTransport()
{
    // Taking the whole map first lets the joins below run without mMutex, and a later lookup finds
    // no panel.
    std::map<QString, std::shared_ptr<Panel>> panels;
    {
        std::lock_guard lock(mMutex);
        panels.swap(mPanels);
    }
    for (auto& [path, panel] : panels) {
        panel->stop = true;
        if (panel->reader.joinable())
            panel->reader.join();
        std::lock_guard lock(panel->mutex);
        hid_close(panel->device);
        panel->device = nullptr;
    }
    if (mMonitor)
        udev_monitor_unref(mMonitor);
    if (mUdev)
        udev_unref(mUdev);
    if (mHidReady)
        hid_exit();
}

QByteArray WaveHidapiTransport::reportDescriptor(const QString& devnode)
{
    // For "/dev/hidraw3" this reads /sys/class/hidraw/hidraw3/device/report_descriptor.
    QFile file(QStringLiteral("/sys/class/hidraw/%1/device/report_descriptor").arg(QFileInfo(devnode).fileName()));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

void WaveHidapiTransport::start()
{
    mHidReady = hid_init() == 0;
    if (!mHidReady)
        return; // no panel will ever be found
    mUdev = udev_new();
    if (mUdev) {
        mMonitor = udev_monitor_new_from_netlink(mUdev, "udev");
        // The monitor must be receiving before scan() runs below, or a panel plugged in between
        // the two would go unnoticed. If the monitor cannot be set up, panels present at start are
        // still found.
        if (mMonitor && udev_monitor_filter_add_match_subsystem_devtype(mMonitor, "hidraw", nullptr) == 0 &&
            udev_monitor_enable_receiving(mMonitor) == 0) {
            mNotifier = new QSocketNotifier(udev_monitor_get_fd(mMonitor), QSocketNotifier::Read, this);
            connect(mNotifier, &QSocketNotifier::activated, this, [this] { udevEvent(); });
        }
    }
    scan();
}

void WaveHidapiTransport::udevEvent()
{
    udev_device* device = udev_monitor_receive_device(mMonitor);
    if (!device)
        return;
    const QString action = QString::fromUtf8(udev_device_get_action(device));
    const char* node = udev_device_get_devnode(device);
    const QString devnode = node ? QString::fromUtf8(node) : QString();
    // The action and node strings belong to the device, so they are copied into QStrings before
    // this releases it.
    udev_device_unref(device);
    // An action other than "remove" leads to a full scan. Panels already open are skipped there,
    // and one closed by closePanel() is opened again.
    if (action == QLatin1String("remove"))
        removePanel(devnode, true);
    else
        scan();
}

void WaveHidapiTransport::scan()
{
    hid_device_info* list = hid_enumerate(kVendorID, kProductID);
    for (hid_device_info* info = list; info; info = info->next) {
        const QString path = QString::fromUtf8(info->path);
        {
            std::lock_guard lock(mMutex);
            if (mPanels.contains(path))
                continue;
        }
        hid_device* device = hid_open_path(info->path);
        if (!device)
            continue; // skipped, as a panel without access (see the udev rule)
        const QByteArray descriptor = reportDescriptor(path);
        if (!descriptor.isEmpty()) {
            std::printf("Bluetooth HID descriptor: ");
            // The cast through quint8 prevents sign extension: where char is signed, 0x85 would
            // otherwise print as 0xffffff85.
            for (const char byte : descriptor)
                std::printf("0x%x, ", static_cast<unsigned>(static_cast<quint8>(byte)));
            std::printf("\n");
            std::fflush(stdout);
        }
        auto panel = std::make_shared<Panel>();
        panel->device = device;
        QPointer<WaveHidapiTransport> self(this);
        // The thread gets a plain pointer and no share of the Panel, so it must be joined before
        // the last shared_ptr goes, as removePanel() and the destructor do.
        panel->reader = std::thread([self, path, panel = panel.get()] {
            unsigned char buffer[256];
            while (!panel->stop) {
                const int n = hid_read_timeout(panel->device, buffer, sizeof buffer, 250);
                if (n < 0)
                    break; // gone; the udev removal follows
                if (n == 0)
                    continue;
                // A deep copy, since the next read overwrites the buffer while the queued call is
                // still waiting.
                const QByteArray report(reinterpret_cast<const char*>(buffer), n);
                QMetaObject::invokeMethod(
                    self.data(),
                    [self, path, report] {
                        if (self)
                            self->deliverInput(path, report);
                    },
                    Qt::QueuedConnection);
            }
        });
        {
            // Entered in the map before panelAttached is emitted, so that a receiver can write to
            // the panel at once.
            std::lock_guard lock(mMutex);
            mPanels[path] = panel;
        }
        emit panelAttached(path);
    }
    hid_free_enumeration(list);
}

bool WaveHidapiTransport::writeReport(const QString& path, const QByteArray& bytes)
{
    std::shared_ptr<Panel> panel;
    {
        std::lock_guard lock(mMutex);
        const auto it = mPanels.find(path);
        if (it == mPanels.end())
            return false;
        panel = it->second;
    }
    std::lock_guard lock(panel->mutex);
    if (!panel->device)
        return false;
    // The report's own first byte, 0, is hidapi's report number.
    return hid_write(panel->device, reinterpret_cast<const unsigned char*>(bytes.constData()), bytes.size()) == bytes.size();
}

void WaveHidapiTransport::closePanel(const QString& path)
{
    removePanel(path, false);
}

void WaveHidapiTransport::removePanel(const QString& path, bool announce)
{
    std::shared_ptr<Panel> panel;
    {
        std::lock_guard lock(mMutex);
        const auto it = mPanels.find(path);
        if (it == mPanels.end())
            return;
        panel = it->second;
        // Erasing under the lock lets only one caller join and close a panel. A udev removal that
        // follows closePanel() finds no entry and announces nothing.
        mPanels.erase(it);
    }
    // The reader uses the device without the Panel's mutex, so it has to end before hid_close().
    // The join takes about 250 ms at most, the read timeout.
    panel->stop = true;
    if (panel->reader.joinable())
        panel->reader.join();
    {
        std::lock_guard lock(panel->mutex);
        hid_close(panel->device);
        panel->device = nullptr;
    }
    if (announce)
        emit panelRemoved(path);
}
