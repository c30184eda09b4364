// The work information area and the activity centre in a real window on a virtual display,
// following one offload of a sample card to two destinations made by the real copy tool.
#include "app/activity/KXMasterActivityViewController.h"
#include "app/activity/KXStatusJobDetailViewController.h"
#include "app/activity/KXStatusJobViewController.h"
#include "app/activity/KXWorkInformationBackgroundView.h"
#include "app/activity/KXWorkInformationViewController.h"
#include "app/activity/KXWorkSelectionController.h"
#include "datastore/KDManagedObjectContext.h"
#include "jobs/common/KXJobsModelAccess.h"
#include "jobs/engine/dispatch/KXWorkStateController.h"
#include "jobs/engine/tests/support/KXCopyJobSupport.h"
#include "model/KXActivityJob.h"
#include "model/KXOffloadJob.h"
#include "model/KXVideoClip.h"
#include "model/KXVolume.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/core/KPMainThread.h"
#include "platform/core/KPNotificationCenter.h"
#include "platform/core/KPValue.h"
#include "platform/core/tests/main/KorvaneTestChild.h"
#include "platform/ui/KPArrayController.h"
#include "platform/ui/KPPresenter.h"
#include "shared/library/KXModelManager.h"
#include "shared/library/KXSelectionController.h"
#include "shared/shell/KXXandorackColorProvider.h"
#include "shared/shell/testing/KXTestMainBrowser.h"
#include "shared/shell/testing/KXTestPlaybackController.h"
#include "ui/kit/KIColorizer.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <cstdio>
#include <gtest/gtest.h>

namespace {

// Flushes after each line because stdout is a pipe when the child runs under the test below: a C
// library buffers a pipe in blocks, and lines still in the buffer would be lost if the process
// were killed or crashed.
void kxEndToEndPrint(const QString& line)
{
    std::printf("%s\n", line.toLocal8Bit().constData());
    std::fflush(stdout);
}

// Counts the checks that failed, printing each.
struct KXEndToEndChecks
{
    int failures = 0;
    // Goes on after a failed check, so one run reports each later check too. The parent test
    // searches the output for the literal "CHECK FAILED", so the wording here and there must stay
    // the same.
    void check(bool holds, const QString& what)
    {
        kxEndToEndPrint(QStringLiteral("%1 %2").arg(holds ? QStringLiteral("CHECK ok") : QStringLiteral("CHECK FAILED"), what));
        if (!holds)
            ++failures;
    }
};

// Creates the missing parent folders first. Returns false when the file can't be opened or fewer
// bytes than asked were written.
bool kxEndToEndWriteRandomFile(const QString& path, qint64 size)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray bytes(int(size), Qt::Uninitialized);
    // fillRange works in whole 32-bit words: for 4999999 bytes it fills 1249999 words, which is
    // 4999996 bytes, and the last three keep what the buffer held. The copy needs arbitrary
    // content, not a known pattern.
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
    return file.write(bytes) == size;
}

// Compares references rather than uids, so the controller has to hold the very object the test
// submitted.
bool kxEndToEndLists(const KPArrayController& controller, const KXActivityJobRef& job)
{
    for (const QVariant& value : controller.content())
        if (kpObjectFromValue<KXActivityJob>(value) == job)
            return true;
    return false;
}

// Looks the colour up at the moment of the check, so the expectation follows the theme in use
// instead of a fixed value. An identifier that yields no colour gives an invalid QColor.
QColor kxEndToEndTheme(const QString& identifier)
{
    return KIColorizer::colorForIdentifier(identifier).value<QColor>();
}

} // namespace

// Arguments: a working folder (card and destinations) and the folder for the pictures. Offloads
// the two movies of a sample card (the offload demo's "CLIPS/A001C001.mov" and "A001C002.mov",
// random bytes on both sides of the small-task limit) to two destinations in the application's
// library, with the activity centre and the work information area in a window; prints a line
// per check and saves "running.png" and "finished.png".
KORVANE_TEST_CHILD(kxWorkInformationEndToEnd)
{
    if (arguments.size() != 2)
        return 2;
    const QString work = arguments[0];
    const QString pictures = arguments[1];
    KPPresenter::install(std::make_unique<KPScriptedPresenter>());
    const std::shared_ptr<KXModelManager> manager = KXModelManager::sharedModelManager();
    // Passes a bare pointer, so the shared pointer above must live until the manager is taken out
    // again at the end.
    KXJobsModelAccess::setModelManager(manager.get());
    const KDManagedObjectContextRef context = manager ? manager->managedObjectContext() : nullptr;
    if (!context)
        return 3;
    KDManagedObjectContext* c = context.get();
    const QString cardFolder = work + QStringLiteral("/CARD");
    // The sizes are one byte apart so that the limit falls exactly between them. If the limit
    // changes, these have to change too, or both movies end up on the same side of it.
    const QList<std::pair<QString, qint64>> movies{{QStringLiteral("A001C001"), 4999999},
                                                   {QStringLiteral("A001C002"), 5000000}};
    const KXVolumeRef card = kxCopyJobInsertVolume(c, QStringLiteral("A001"), cardFolder);
    QList<KXVideoClipRef> clips;
    for (const auto& [name, size] : movies) {
        // Relative to the volume's folder: for A001C001 the file lands in
        // CARD/Card/CLIPS/A001C001.mov under the working folder, and the clip record gets the part
        // that starts at /Card.
        const QString relative = QStringLiteral("/Card/CLIPS/%1.mov").arg(name);
        if (!kxEndToEndWriteRandomFile(cardFolder + relative, size))
            return 4;
        clips.append(kxCopyJobInsertClip(c, card, name, relative, false, size));
    }
    const KXVolumeRef raid = kxCopyJobInsertVolume(c, QStringLiteral("RAID"), work + QStringLiteral("/RAID"));
    const KXVolumeRef shuttle = kxCopyJobInsertVolume(c, QStringLiteral("SHUTTLE"), work + QStringLiteral("/SHUTTLE"));
    const KXOffloadJobRef job = kxCopyJobMakeOffloadJob(
        c, card, QStringLiteral("Card"),
        {{raid, QStringLiteral("/$sourceFolderStructure$/")}, {shuttle, QStringLiteral("/$sourceFolderStructure$/")}}, clips);
    if (!job)
        return 5;

    auto workSelection = std::make_shared<KXWorkSelectionController>(context);
    workSelection->initSingleton();
    // Shared before the centre is first asked for and the area is built. The checks below read the
    // queue and the history from this same instance.
    KXWorkSelectionController::setSharedController(workSelection);
    KXMasterActivityViewController& centre = KXMasterActivityViewController::sharedController();
    KXTestMainBrowser browser;
    KXTestPlaybackController player;
    // Takes the addresses of the browser and the player, which are therefore declared before the
    // area and destroyed after it.
    KXWorkInformationViewController area(
        KXWorkInformationViewController::Services{KXSelectionController::sharedController(), &browser, &player, nullptr});
    QWidget window;
    window.setWindowTitle(QStringLiteral("Work information"));
    auto* layout = new QVBoxLayout(&window);
    // The stretch of 1 gives the activity centre all spare height.
    layout->addWidget(centre.view(), 1);
    layout->addWidget(area.view());
    window.resize(1000, 700);
    window.show();
    centre.awakeFromNib();
    QDir().mkpath(pictures);

    KXEndToEndChecks checks;
    bool runningSeen = false;
    bool runningRecorded = false;
    bool finishedSeen = false;
    // Recorded at the first update that shows the job started, once every observer of that update
    // has run.
    const KPNotificationObservation watch(KXWorkStateControllerDidUpdateNotification, nullptr, [&](const KPNotification&) {
        if (!runningSeen && job->isRunning()) {
            // Set before the block is queued, not inside it: more updates may arrive before the
            // block runs, and each would queue another picture.
            runningSeen = true;
            KPMainThread::perform([&] {
                checks.check(kxEndToEndLists(workSelection->workQueueArrayController(), job),
                             QStringLiteral("the queue lists the job"));
                checks.check(area.backgroundView()->backgroundColor() == kxEndToEndTheme(KXColorKeyJobStatusBackgroundRunning),
                             QStringLiteral("the background has the running colour"));
                checks.check(window.grab().save(pictures + QStringLiteral("/running.png")),
                             QStringLiteral("running.png saved"));
                // Separate from runningSeen because the wait below must not end before the picture
                // of the running state has been taken, even if the job finishes first.
                runningRecorded = true;
            });
        }
        // Neither running nor queued counts as ended, whatever the outcome. Success is checked on
        // its own after the wait.
        if (!finishedSeen && !job->isRunning() && !job->isQueued())
            finishedSeen = true;
    });
    if (!kxCopyJobSubmit(job))
        return 6;
    // Together with the 10 s wait further down this stays under the 240 s the parent allows, so a
    // stuck job is reported by the checks here and not by a killed child.
    QDeadlineTimer deadline(180000);
    // The event loop has to turn while waiting, since the block queued above and the repainting of
    // the window depend on it.
    while (!(finishedSeen && runningRecorded) && !deadline.hasExpired())
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    checks.check(runningRecorded, QStringLiteral("an update showed the job started"));
    checks.check(finishedSeen, QStringLiteral("the job ended"));
    checks.check(job->stateKind() == KXWorkStateKind::FinishedSuccessfully,
                 QStringLiteral("the job succeeded (state %1)").arg(job->stateIdentifier()));
    // The item refresh follows the last update after 0.1 s, the job view after its hand-off.
    KXStatusJobViewController& jobView = *area.jobViewController();
    // Asks for the current controller each time, as the job view may swap it while the loop below
    // waits. Without a controller or an item the line is empty, which simply keeps the loop going.
    const auto thirdLine = [&] {
        KXStatusJobDetailViewController* shown = jobView.currentViewController();
        return shown && shown->representedItem() ? shown->representedItem()->thirdLine() : QString();
    };
    QDeadlineTimer refreshed(10000);
    while (!thirdLine().startsWith(QStringLiteral("Completed ")) && !refreshed.hasExpired())
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    checks.check(thirdLine().startsWith(QStringLiteral("Completed ")), QStringLiteral("third line \"%1\"").arg(thirdLine()));
    checks.check(kxEndToEndLists(workSelection->workHistoryArrayController(), job),
                 QStringLiteral("the history lists the job"));
    checks.check(!job->valueForKey(QStringLiteral("isRead")).toBool(), QStringLiteral("the job is marked unread"));
    checks.check(area.backgroundView()->backgroundColor() == kxEndToEndTheme(KXColorKeyJobStatusBackgroundSucceeded),
                 QStringLiteral("the background has the succeeded colour"));
    checks.check(window.grab().save(pictures + QStringLiteral("/finished.png")), QStringLiteral("finished.png saved"));

    KXWorkStateController& state = KXWorkStateController::sharedController();
    // Exactly one is expected, which holds only in a library without unread jobs from earlier
    // runs; the parent gives the child a home of its own for that.
    checks.check(state.unreadSuccessfulJobsCount() == 1, QStringLiteral("one unread job before the click"));
    QTest::mouseClick(area.backgroundView(), Qt::LeftButton, Qt::NoModifier, area.backgroundView()->rect().center());
    // Lets work that the click posted to the event loop run before the counts are read.
    QApplication::processEvents();
    checks.check(state.unreadSuccessfulJobsCount() == 0 && state.unreadFailedJobsCount() == 0,
                 QStringLiteral("the click leaves no unread job (%1 left)").arg(state.unreadSuccessfulJobsCount()));
    // Both shared pointers are cleared before the locals behind them are destroyed on return.
    KXWorkSelectionController::setSharedController(nullptr);
    KXJobsModelAccess::setModelManager(nullptr);
    return checks.failures == 0 ? 0 : 1;
}

// Starts this same test program again under xvfb-run, because the platform plugin and the
// library's home are settled per process. The result is judged by exit code, printed checks and
// saved pictures.
TEST(KXWorkInformationEndToEnd, AnOffloadShowsRunningThenCompletedOnAVirtualDisplay)
{
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
    if (xvfb.isEmpty())
        GTEST_SKIP() << "xvfb-run is not installed: the end-to-end run needs a virtual display";
    if (!QFileInfo(QStringLiteral(KORVANE_TOOLS_BUILD_DIR "/kvncopy")).isExecutable())
        GTEST_SKIP() << "kvncopy is not built";
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    const QString pictures = QDir::current().filePath(QStringLiteral("work-information-end-to-end"));
    // Pictures left by an earlier run would otherwise satisfy the size check at the end.
    QDir(pictures).removeRecursively();
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Selects the child body by name, so the value must match the name given to the
    // KORVANE_TEST_CHILD macro above.
    environment.insert(QStringLiteral("KORVANE_TEST_CHILD"), QStringLiteral("kxWorkInformationEndToEnd"));
    // Overrides the platform the parent runs with: xvfb-run provides an X server, which needs the
    // xcb plugin.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // A home of its own: the library in this process's home is open (and locked) once an
    // earlier case of the process opened it.
    environment.remove(QStringLiteral("KORVANE_TEST_HOME"));
    child.setProcessEnvironment(environment);
    // Error output joins the printed checks in order, so a failure message below shows both.
    child.setProcessChannelMode(QProcess::MergedChannels);
    // The option -a makes xvfb-run pick a free display number, so runs side by side don't collide.
    // The last two items are the child's own arguments.
    child.start(xvfb, {QStringLiteral("-a"), QCoreApplication::applicationFilePath(), work.path(), pictures});
    ASSERT_TRUE(child.waitForFinished(240000)) << "the run did not end";
    const QString output = QString::fromLocal8Bit(child.readAll());
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    // xvfb-run passes on the exit code of the command it ran, so this is the value returned by the
    // child body.
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_FALSE(output.contains(QStringLiteral("CHECK FAILED"))) << output.toStdString();
    for (const char* picture : {"running.png", "finished.png"})
        EXPECT_TRUE(QFileInfo(pictures + QLatin1Char('/') + QLatin1String(picture)).size() > 0) << picture;
    std::printf("%spictures in %s\n", qPrintable(output), qPrintable(pictures));
}
