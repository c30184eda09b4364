// The list steps' marking and the progress sheet against hand-written baselines in the same run:
// markAll: over 10,000 placeholders whose "enabled" the step observes (as the concrete steps do)
// against a loop that sets the same values with the same observers attached; 100,000 progress
// posts from a worker thread while the sheet follows (the main loop turning) against the same
// posts to an observer that only stores the values under a mutex.
#include "bench/KorvaneBenchGoal.h"

#include "app/wizards/KXTableWizardStepController.h"
#include "app/wizards/KXWizardProgressPanelController.h"
#include "jobs/registration/KXRegisterResourceOwnerOperation.h"
#include "mediafiles/XBPlaceholder.h"
#include "platform/core/KPNotificationCenter.h"
#include "platform/ui/KPPresenter.h"

#include <QApplication>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <thread>

namespace {

constexpr int kWizardBenchPlaceholders = 10000;
constexpr int kWizardBenchPosts = 100000;
constexpr int kWizardBenchRounds = 7;

// Returns the fastest of seven rounds in seconds. Both variants build the same step, rows and
// observations; handWritten only chooses which loop is timed, so the ratio of two calls shows what
// markAll costs beyond the bare setter calls.
double wizardBenchMarking(bool handWritten)
{
    auto step = std::make_shared<KXTableWizardStepController>();
    QList<XBPlaceholderRef> rows;
    rows.reserve(kWizardBenchPlaceholders);
    for (int i = 0; i < kWizardBenchPlaceholders; ++i)
        rows.append(XBPlaceholder::placeholderWithRepresentedObject(QStringLiteral("A%1").arg(i)));
    step->setPlaceholders(rows);
    for (const XBPlaceholderRef& row : rows)
        step->observeMarkedStateOfPlaceholder(row);
    double fastest = 1e9;
    for (int round = 0; round < kWizardBenchRounds; ++round) {
        // Untimed: every row goes back to 0 first, so each round marks from the same state instead
        // of setting 1 over 1.
        for (const XBPlaceholderRef& row : rows)
            row->setEnabled(0);
        // The count is 1 because the reset above has to come between two runs; repeating inside
        // the helper would time rows that are already marked.
        fastest = std::min(fastest, korvaneBenchFastest(1, [&] {
                               if (!handWritten) {
                                   step->markAll();
                                   return;
                               }
                               for (const XBPlaceholderRef& row : rows) {
                                   if (row->isSelectable())
                                       row->setEnabled(1);
                               }
                           }));
    }
    return fastest;
}

// The worker's posting time while the main loop turns.
double wizardBenchPosting()
{
    // Ends the main thread's loop below. The plain double needs no lock: the worker writes it
    // before it ends, and it is read only after the join.
    std::atomic<bool> done{false};
    double seconds = 0;
    std::thread worker([&] {
        // Built once outside the timing, so the measured loop holds the posts and not the making
        // of the map.
        const QVariantMap userInfo{{KXModalOperationProgressKey, 0.5},
                                   {KXModalOperationMessageKey, QStringLiteral("Adding 5 of 10 clips to library…")}};
        seconds = korvaneBenchFastest(1, [&] {
            for (int i = 0; i < kWizardBenchPosts; ++i)
                KPNotificationCenter::defaultCenter().post(KXModalOperationStepFinished, nullptr, userInfo);
        });
        done = true;
    });
    // The main thread keeps turning while the worker posts, so that work the posts queue for it
    // runs during the measurement and competes with the worker.
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    worker.join();
    // Handles what the last posts left queued while the caller's observer or sheet still exists;
    // this is no longer timed.
    QCoreApplication::processEvents();
    return seconds;
}

double wizardBenchProgress(bool handWritten)
{
    double fastest = 1e9;
    for (int round = 0; round < kWizardBenchRounds; ++round) {
        if (handWritten) {
            std::mutex mutex;
            QVariantMap stored;
            // Declared after the mutex and the map it captures by reference, so it is destroyed
            // before them.
            KPNotificationObservation observer(KXModalOperationStepFinished, nullptr, [&](const KPNotification& n) {
                std::lock_guard<std::mutex> lock(mutex);
                stored = n.userInfo;
            });
            fastest = std::min(fastest, wizardBenchPosting());
        } else {
            // Held until the end of the round, so the sheet's controller lives through all the
            // posts; every round gets a new one.
            auto progress = KXWizardProgressPanelController::create();
            fastest = std::min(fastest, wizardBenchPosting());
        }
    }
    return fastest;
}

} // namespace

int main(int argc, char** argv)
{
    // Must come before QApplication, which picks its platform plugin when constructed; with it the
    // benchmark needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    KPPresenter::install(std::make_unique<KPScriptedPresenter>());
    const double handMarking = wizardBenchMarking(true);
    const double marking = wizardBenchMarking(false);
    std::printf("markAll over %d observed placeholders: %.3f ms, hand-written loop %.3f ms\n", kWizardBenchPlaceholders,
                marking * 1e3, handMarking * 1e3);
    bool holds = korvaneBenchGoal("markAll / hand-written loop", marking / handMarking, "<=", 2.0, "x");
    const double handPosting = wizardBenchProgress(true);
    const double posting = wizardBenchProgress(false);
    std::printf("%d progress posts from a worker: %.3f ms while the sheet follows, %.3f ms to a storing observer\n",
                kWizardBenchPosts, posting * 1e3, handPosting * 1e3);
    // The goal call stands left of &&, so it is evaluated even when the marking goal has already
    // failed.
    holds = korvaneBenchGoal("progress posts / storing observer", posting / handPosting, "<=", 1.5, "x") && holds;
    return holds ? 0 : 1;
}
