/*
 * Registers three gallery pages that show the simulator window with no driver behind it. A page's
 * factory builds its own simulator, feeds it through delegate calls or display notifications, and
 * hands back the window. The notifications go through the default centre, so they are open to any
 * simulator alive at the time, not just the one being prepared.
 */
#include "drivers/tangent/ui/KXTangentWaveGallery.h"

#include "drivers/tangent/ui/KXTangentWaveSimulator.h"

#include "platform/core/KPNotificationCenter.h"
#include "platform/ui/KPGallery.h"

#include <QCoreApplication>
#include <QWidget>

namespace {

// The window of a simulator over no driver; the simulator goes with its window.
QWidget* simulatorWindow(const std::function<void(KXTangentWaveSimulator&)>& prepare)
{
    // With a null driver the simulator takes no delegate role and touches no hardware. Ownership
    // is shared so that the callback below can keep the controller alive as long as its window.
    auto simulator = std::make_shared<KXTangentWaveSimulator>(nullptr);
    prepare(*simulator);
    // Preparing first is fine: the simulator keeps log and display text in its own strings, and
    // windowDidLoad copies them into the fields.
    QWidget* window = simulator->window();
    if (!window)
        return nullptr;
    // The controller goes once its window is gone (after the window's own destruction).
    QObject::connect(window, &QObject::destroyed, qApp, [simulator] {
        // The empty lambda works by its capture alone: it holds a reference until a later turn of
        // the event loop, when the window's destructor has finished.
        QMetaObject::invokeMethod(
            qApp, [simulator] {}, Qt::QueuedConnection);
    });
    return window;
}

// Reaches only simulators already constructed, because the constructor registers the observation.
// Callers therefore post from within prepare.
void post(const QVariantMap& info)
{
    KPNotificationCenter::defaultCenter().post(KXTangentWaveStubDisplayCommand, nullptr, info);
}

// What testDisplay: writes in its first mode, as display notifications.
void postLeftAlignedPattern()
{
    // A text such as "display: 2 line:4" has 17 characters; with overwrite set, the other 15
    // columns become blank.
    for (int display = 1; display <= 3; ++display)
        for (int line = 1; line <= 5; ++line)
            post({{QStringLiteral("displayID"), display},
                  {QStringLiteral("command"), QStringLiteral("setDisplay")},
                  {QStringLiteral("line"), line},
                  {QStringLiteral("overwrite"), true},
                  {QStringLiteral("alignment"), 0},
                  {QStringLiteral("stringValue"), QStringLiteral("display: %1 line:%2").arg(display).arg(line)}});
}

} // namespace

void kxRegisterTangentWaveGalleryPages(KPGallery& gallery)
{
    gallery.addPage({QStringLiteral("tangent.simulator.empty"), QSize(900, 420),
                     QStringLiteral("the simulator just opened: blank displays, an empty log"),
                     [] { return simulatorWindow([](KXTangentWaveSimulator&) {}); }});
    gallery.addPage({QStringLiteral("tangent.simulator.log"), QSize(900, 420),
                     QStringLiteral("a log of a press, a release, a dial turn and a ball movement"), [] {
                         // Calls the delegate methods directly, as a driver would. The log puts
                         // the seconds since the previous event before each entry, so the first
                         // one reads 0.000.
                         return simulatorWindow([](KXTangentWaveSimulator& s) {
                             s.waveButtonPressed(3);
                             s.waveButtonReleased(3);
                             s.waveDialChanged(7, -1);
                             s.waveBallChanged(2, 0, 5);
                         });
                     }});
    gallery.addPage({QStringLiteral("tangent.simulator.patterns"), QSize(900, 420),
                     QStringLiteral("displays 1 and 2 show the left-aligned test pattern, display 3 the alphabet"), [] {
                         return simulatorWindow([](KXTangentWaveSimulator&) {
                             postLeftAlignedPattern();
                             // Display 3 already holds the pattern, so these posts must come
                             // second. 26 letters and 6 digits fill the 32 columns exactly.
                             for (int line = 1; line <= 5; ++line)
                                 post({{QStringLiteral("displayID"), 3},
                                       {QStringLiteral("command"), QStringLiteral("setDisplay")},
                                       {QStringLiteral("line"), line},
                                       {QStringLiteral("overwrite"), true},
                                       {QStringLiteral("alignment"), 0},
                                       {QStringLiteral("stringValue"), QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ123456")}});
                         });
                     }});
}
