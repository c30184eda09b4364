/*
 * Runs a real hub driver into connection error 20 and checks how the panel manager warns about it.
 * A fake hub on loopback and a small shell script bring the driver into that state, and a scripted
 * presenter answers the alert in place of a window. The first block ticks the checkbox of the
 * alert, and the second relies on the preference this stored, so their order matters.
 */
#include "extensions/appkit/KUAlertInitializer.h"
#include "platform/ui/KPPresenter.h"

#include "grading/surfaces/tests/KXSurfaceFixture.h"

#include <QCheckBox>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct PresenterScope
{
    // The installed unique_ptr owns the presenter; this plain pointer only scripts and inspects
    // it, and must not be used once another presenter is installed.
    KPScriptedPresenter* presenter = new KPScriptedPresenter;
    PresenterScope() { KPPresenter::install(std::unique_ptr<KPPresenter>(presenter)); }
    ~PresenterScope() { KPPresenter::install(nullptr); }
};

// A hub driver whose other-daemon check says it runs: error 20 once connected.
struct WarnedHub
{
    // Members are destroyed in reverse order, so the driver goes before the fake hub it talks to
    // and the folder that holds its script.
    QTemporaryDir dir;
    KXFakeHub fakeHub;
    std::unique_ptr<TangentHUBDriver> driver;
    WarnedHub()
    {
        const QString script = dir.filePath(QStringLiteral("resolve.sh"));
        QFile file(script);
        file.open(QIODevice::WriteOnly);
        file.write("#!/bin/sh\nexit 0\n");
        // Closing flushes the script to disk before the driver can run it.
        file.close();
        TangentHUBDriver::Options options;
        options.port = fakeHub.server.serverPort();
        options.resolveCheckScript = script;
        driver = std::make_unique<TangentHUBDriver>(options);
        driver->setupConnection();
    }
};

} // namespace

TEST(KXTangentHUBController, TheWarningComesAfterTheLoopTurnAndCanBeSuppressed)
{
    // A value left by an earlier run would suppress the alert this test waits for.
    KPUserDefaults::standardUserDefaults().removeObjectForKey(KXTangentHUBController::kDontWarnKey);
    PresenterScope scope;
    QString boxTitle;
    scope.presenter->answerAlert(KXTangentHUBController::kWarningMessage, KPAlertFirstButtonReturn, [&](QWidget* box) {
        boxTitle = static_cast<QCheckBox*>(box)->text();
        static_cast<QCheckBox*>(box)->click();
    });
    {
        WarnedHub hub;
        // Here the error exists before the manager does; the second block makes the manager first.
        ASSERT_TRUE(kxWaitFor([&] { return hub.driver->connectionError().code() == 20; }));
        WaveFakeTransport* fake = new WaveFakeTransport;
        TangentWaveHIDDriver wave{std::unique_ptr<WaveTransport>(fake)};
        KXHardwarePanelManager manager({&wave, hub.driver.get(), std::make_shared<KXEuphonixFakeDriver>()});
        EXPECT_TRUE(scope.presenter->calls().isEmpty()) << "no alert while the manager is being made";
        ASSERT_TRUE(kxWaitFor([&] { return !scope.presenter->calls().isEmpty(); }));
        const KPAlert& alert = scope.presenter->calls().first().alert;
        EXPECT_EQ(alert.buttons, QStringList{"OK"});
        EXPECT_EQ(alert.informativeText, KXTangentHUBController::warningInformativeText());
        EXPECT_TRUE(alert.informativeText.contains(QCoreApplication::applicationName()));
        EXPECT_EQ(boxTitle, KUAlertInitializer::kDontShowAgainTitle);
        QCoreApplication::processEvents();
    }
    EXPECT_TRUE(KPUserDefaults::standardUserDefaults().boolForKey(KXTangentHUBController::kDontWarnKey));

    // Suppressed: the same error shows nothing.
    {
        WarnedHub hub;
        WaveFakeTransport* fake = new WaveFakeTransport;
        TangentWaveHIDDriver wave{std::unique_ptr<WaveTransport>(fake)};
        KXHardwarePanelManager manager({&wave, hub.driver.get(), std::make_shared<KXEuphonixFakeDriver>()});
        ASSERT_TRUE(kxWaitFor([&] { return hub.driver->connectionError().code() == 20; }));
        // The condition never holds, so this just turns the event loop for about 100 ms, time
        // enough for a deferred alert to appear.
        kxWaitFor([] { return false; }, 100);
        // The one call is still that of the first block, as both share the presenter.
        EXPECT_EQ(scope.presenter->calls().size(), 1);
    }
    KPUserDefaults::standardUserDefaults().removeObjectForKey(KXTangentHUBController::kDontWarnKey);
}
