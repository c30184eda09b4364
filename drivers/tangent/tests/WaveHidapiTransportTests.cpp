/*
 * Runs the Wave driver over its hidapi transport against a virtual HID device made through Linux
 * uhid. What the driver writes comes back as output events gathered by poll(), and what input()
 * writes travels through the kernel to the driver's delegate. Both ends live in this one thread,
 * so waitFor must turn the Qt event loop and drain the device in the same loop.
 */
#include "drivers/tangent/TangentWaveHIDDriver.h"
#include "drivers/tangent/WaveHidapiTransport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <functional>
#include <linux/uhid.h>
#include <unistd.h>

namespace {

// A vendor-defined device with 64-byte input and output reports and no report numbers.
const unsigned char kDescriptor[] = {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08,
                                     0x95, 0x40, 0x09, 0x01, 0x81, 0x02, 0x95, 0x40, 0x09, 0x01, 0x91, 0x02, 0xC0};

// Owns the uhid descriptor, with -1 standing for no device. input() and poll() need a create()
// that succeeded.
struct VirtualWave
{
    int fd = -1;
    QList<QByteArray> outputs;

    bool create()
    {
        // Non-blocking, so that the read loop in poll() ends when no event is queued instead of
        // hanging the test.
        fd = ::open("/dev/uhid", O_RDWR | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0)
            return false;
        uhid_event ev{};
        ev.type = UHID_CREATE2;
        std::strcpy(reinterpret_cast<char*>(ev.u.create2.name), "Korvane test Wave");
        std::memcpy(ev.u.create2.rd_data, kDescriptor, sizeof kDescriptor);
        ev.u.create2.rd_size = sizeof kDescriptor;
        ev.u.create2.bus = 0x03; // USB
        ev.u.create2.vendor = WaveTransport::kVendorID;
        ev.u.create2.product = WaveTransport::kProductID;
        return ::write(fd, &ev, sizeof ev) == ssize_t(sizeof ev);
    }
    void input(const QByteArray& report)
    {
        uhid_event ev{};
        ev.type = UHID_INPUT2;
        // The size sent is 64 whatever the report's length: a shorter one is padded by the zeroed
        // event, a longer one is cut.
        ev.u.input2.size = 64;
        std::memcpy(ev.u.input2.data, report.constData(), std::min<qsizetype>(report.size(), 64));
        (void)!::write(fd, &ev, sizeof ev);
    }
    void poll()
    {
        uhid_event ev{};
        // One read gives one event. Other kinds are read and dropped, to get at the output events
        // queued behind them.
        while (::read(fd, &ev, sizeof ev) > 0) {
            if (ev.type == UHID_OUTPUT)
                outputs.append(QByteArray(reinterpret_cast<const char*>(ev.u.output.data), ev.u.output.size));
        }
    }
    void destroy()
    {
        uhid_event ev{};
        ev.type = UHID_DESTROY;
        (void)!::write(fd, &ev, sizeof ev);
        ::close(fd);
        // Keeps the destructor from destroying the device a second time after an explicit call.
        fd = -1;
    }
    ~VirtualWave()
    {
        if (fd >= 0)
            destroy();
    }
};

bool waitFor(VirtualWave& wave, const std::function<bool()>& done, int ms = 5000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        wave.poll();
    }
    // Asks once more, so a condition met by the last round before the time limit still counts.
    return done();
}

struct Presses : TangentWaveHIDDriverDelegate
{
    QList<int> buttons;
    void waveButtonPressed(int button) override { buttons.append(button); }
};

} // namespace

// The kernel path: a virtual panel through /dev/uhid, found through udev by the hidapi transport.
TEST(WaveHidapiTransport, VirtualPanelThroughTheKernel)
{
    if (::access("/dev/uhid", R_OK | W_OK) != 0 || ::geteuid() != 0)
        GTEST_SKIP() << "needs /dev/uhid and root to make a virtual HID device";
    if (::access("/run/udev/control", F_OK) != 0)
        GTEST_SKIP() << "needs a running udev daemon for the device's arrival and removal";
    TangentWaveHIDDriver driver{std::make_unique<WaveHidapiTransport>()};
    Presses presses;
    driver.setDelegate(&presses);
    VirtualWave wave;
    ASSERT_TRUE(wave.create());
    ASSERT_TRUE(waitFor(wave, [&] { return driver.hasConnection(); }));
    ASSERT_TRUE(waitFor(wave, [&] { return wave.outputs.size() >= 13; }));
    EXPECT_EQ(wave.outputs.front(), WaveCodec::encodeLine(1, 1, 0, true, std::nullopt).bytes);

    QByteArray report(64, '\0');
    // 0x04 is bit 2 of byte 0, which is button 3. The zeros elsewhere mean no dial or ball
    // movement.
    report[0] = 0x04;
    wave.input(report);
    EXPECT_TRUE(waitFor(wave, [&] { return presses.buttons == QList<int>{3}; }));

    wave.destroy();
    EXPECT_TRUE(waitFor(wave, [&] { return !driver.hasConnection(); }));
    // presses is declared after driver and so destroyed before it; the driver must not keep its
    // address.
    driver.setDelegate(nullptr);
}

TEST(WaveHidapiTransport, StartsAndStopsWithoutAPanel)
{
    {
        // The inner scope ends the driver before the last check, so stopping without a panel is
        // exercised too.
        TangentWaveHIDDriver driver{std::make_unique<WaveHidapiTransport>()};
        QCoreApplication::processEvents();
        // Fails only if the write is accepted while nothing is connected, so the test also holds
        // on a machine with a real panel.
        EXPECT_FALSE(driver.setStringValue(QStringLiteral("x"), 1, 1, 0, true) && !driver.hasConnection());
    }
    EXPECT_TRUE(WaveHidapiTransport::reportDescriptor(QStringLiteral("/dev/hidraw-none")).isEmpty());
}
