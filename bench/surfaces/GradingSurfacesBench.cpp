// The control-surface manager against hand-written baselines of the same run: Wave dial reports
// through the manager, the page, the proxy and the three value lines queued, against the same
// proxy change made directly with the three lines formatted by hand and queued on the same
// driver; and, while each device write takes 5 ms, the longest main-thread stall of 1,000 such
// reports against the longest of 1,000 direct changes (the smallest of five rounds each).
#include "bench/KorvaneBenchGoal.h"
#include "drivers/tangent/TangentHUBDriver.h"
#include "drivers/tangent/TangentWaveHIDDriver.h"
#include "drivers/tangent/WaveFakeTransport.h"
#include "grading/model/KIDExtendedCDLGradeProxy.h"
#include "grading/surfaces/KXEuphonixDriver.h"
#include "grading/surfaces/KXHardwarePanelManager.h"
#include "grading/surfaces/KXWaveController.h"
#include "platform/core/KPNotificationCenter.h"
#include "shared/media/KXGradeFactory.h"

#include <QCoreApplication>

#include <chrono>
#include <thread>

namespace {

constexpr int kReports = 1000;

QByteArray dialReport(qint8 value)
{
    QByteArray report(25, '\0');
    report[6] = char(value); // dial 1: the saturation knob of the CDL general page
    return report;
}

// What the page writes, done by hand: three "%.2f" fields of ten characters joined by "|".
void directChange(KIDExtendedCDLGradeProxy& proxy, TangentWaveHIDDriver& wave, float delta)
{
    const float value = std::clamp(proxy.saturation() + delta, 0.0f, 2.0f);
    proxy.setSaturation(value);
    const QString blank(10, u' ');
    const QString number = QString::number(double(value), 'f', 2);
    const qsizetype pad = 10 - number.size();
    const QString field = QString(pad / 2, u' ') + number + QString(pad - pad / 2, u' ');
    wave.setStringValue(field + u'|' + blank + u'|' + blank, 1, 2, 0, true);
    wave.setStringValue(blank + u'|' + blank + u'|' + blank, 2, 2, 0, true);
    wave.setStringValue(blank + u'|' + blank + u'|' + blank, 3, 2, 0, true);
}

double seconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    bool ok = true;

    auto* fake = new WaveFakeTransport;
    TangentWaveHIDDriver wave{std::unique_ptr<WaveTransport>(fake)};
    TangentHUBDriver::Options options;
    options.port = 1; // never connected
    TangentHUBDriver hub(options);
    KXHardwarePanelManager manager({&wave, &hub, std::make_shared<KXEuphonixFakeDriver>()});
    auto proxy = std::make_shared<KIDExtendedCDLGradeProxy>();
    auto room = std::make_shared<KXWaveCDLRoom>();
    room->setCurrentGradeProxy(proxy);
    const QString panel = QStringLiteral("bench");
    fake->attach(panel);
    manager.waveController().activateRoom(room);
    const float step = 0.00325f; // one dial unit at the registered sensitivity

    // The report through the manager ends with the grade factory's notification, which makes
    // the page write its values.
    const auto throughManager = [&](qint8 value) {
        fake->feed(panel, dialReport(value));
        KPNotificationCenter::defaultCenter().post(kKXSlotValuesHaveChangedNotification);
    };
    const auto alternate = [](int i) { return qint8(i % 2 == 0 ? 1 : -1); };

    // Each run starts with the writer idle and the fake's record empty; the two alternate.
    const auto settle = [&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        fake->clearWrites();
    };
    double managed = 1e9;
    double direct = 1e9;
    for (int run = 0; run < 20; ++run) {
        managed = std::min(managed, korvaneBenchFastestPrepared(1, settle, [&] {
                               for (int i = 0; i < kReports; ++i)
                                   throughManager(alternate(i));
                           }));
        direct = std::min(direct, korvaneBenchFastestPrepared(1, settle, [&] {
                              for (int i = 0; i < kReports; ++i)
                                  directChange(*proxy, wave, alternate(i) * step);
                          }));
    }
    std::printf("one dial report: %.2f us through the manager, %.2f us direct\n", managed / kReports * 1e6,
                direct / kReports * 1e6);
    ok &= korvaneBenchGoal("Wave dial report through the manager / direct change and lines", managed / direct, "<=", 1.5);

    // With the device slow, neither path may wait for it.
    fake->setWriteDelayMs(5);
    // The longest stall of each round; the round with the smallest one counts, so that a stall
    // the code causes shows in every round and a preemption of the process in none.
    double longestManaged = 1e9;
    double longestDirect = 1e9;
    for (int round = 0; round < 5; ++round) {
        double managedRound = 0;
        double directRound = 0;
        for (int i = 0; i < kReports; ++i) {
            auto start = std::chrono::steady_clock::now();
            throughManager(alternate(i));
            managedRound = std::max(managedRound, seconds(start));
            start = std::chrono::steady_clock::now();
            directChange(*proxy, wave, alternate(i) * step);
            directRound = std::max(directRound, seconds(start));
        }
        longestManaged = std::min(longestManaged, managedRound);
        longestDirect = std::min(longestDirect, directRound);
    }
    std::printf("longest stall: %.1f us through the manager, %.1f us direct\n", longestManaged * 1e6, longestDirect * 1e6);
    ok &= korvaneBenchGoal("longest stall of 1,000 reports with 5 ms writes / longest direct change",
                           longestManaged / longestDirect, "<=", 2.0);
    fake->setWriteDelayMs(0);
    return ok ? 0 : 1;
}
