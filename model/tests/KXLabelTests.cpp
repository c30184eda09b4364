/*
 * Checks the shared label controller against the user defaults behind it: a string stored under a
 * label key becomes that label's name, and listeners are notified. The tests work on one
 * controller and one defaults store, so the tests that rename a label restore the default names
 * before they end. A helper counts the notifications and notes the thread they arrive on. The
 * colour test only reads the table.
 */
#include "model/KXLabelController.h"
#include "platform/core/KPNotificationCenter.h"
#include "platform/core/KPUserDefaults.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <gtest/gtest.h>
#include <thread>

namespace {

// The callback captures this, so the object must stay where it was built for as long as it
// listens. onMainThread turns false at the first notification delivered on another thread and
// stays false.
struct KXLabelNotifications
{
    KXLabelNotifications()
        : observation(KXLabelsDidChangeNotification, nullptr, [this](const KPNotification&) {
              ++count;
              onMainThread = onMainThread && QThread::currentThread() == QCoreApplication::instance()->thread();
          })
    {
    }
    int count = 0;
    bool onMainThread = true;
    // Declared last, so the two fields above have their values before the callback can run, and
    // the observation is destroyed before they are.
    KPNotificationObservation observation;
};

} // namespace

TEST(KXLabelController, DefaultsRenamesAndRestore)
{
    KXLabelController& labels = KXLabelController::sharedController();
    labels.restoreDefaults();
    EXPECT_EQ(labels.labelValues(), KXLabelController::defaultLabelNames());
    EXPECT_EQ(labels.labelValues(),
              (QStringList{"No Label", "Best Take", "Average Take", "Moderate Take", "B Roll", "Alternate Shots",
                           "Interviews", QStringLiteral("Korvanionös")}));
    EXPECT_EQ(labels.labelKeys().first(), QStringLiteral("label0"));
    EXPECT_EQ(labels.labelKeys().last(), QStringLiteral("label7"));
    EXPECT_EQ(&KXLabelController::sharedController(), &labels);

    KXLabelNotifications heard;
    KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
    defaults.setString(QStringLiteral("Hero Take"), QStringLiteral("label3"));
    EXPECT_EQ(heard.count, 1);
    EXPECT_EQ(labels.labelValueAtIndex(3), QStringLiteral("Hero Take")); // current at once on the main thread
    // A key that is no label key must not be announced: the count stays at 1.
    defaults.setInteger(5, QStringLiteral("someUnrelatedSetting"));
    EXPECT_EQ(heard.count, 1);
    labels.restoreDefaults();
    EXPECT_EQ(heard.count, 2);
    EXPECT_EQ(labels.labelValueAtIndex(3), QStringLiteral("Moderate Take"));
    // The valid indexes are 0 to 7. The nearest ones outside, 8 and -1, give an empty name instead
    // of failing.
    EXPECT_EQ(labels.labelValueAtIndex(8), QString());
    EXPECT_EQ(labels.labelValueAtIndex(-1), QString());
}

// A rename on a worker changes the names on the main thread, and is announced there.
TEST(KXLabelController, WorkerRenameReachesTheMainThread)
{
    KXLabelController& labels = KXLabelController::sharedController();
    KXLabelNotifications heard;
    std::thread worker([] { KPUserDefaults::standardUserDefaults().setString(QStringLiteral("Pickups"), QStringLiteral("label4")); });
    worker.join();
    // The write is finished once the worker is joined, but its announcement still waits for this
    // thread's event loop, which has not run yet.
    EXPECT_EQ(heard.count, 0);
    QElapsedTimer timer;
    timer.start();
    // Delivery needs processEvents. The limit of 10 seconds turns a lost notification into a
    // failed check instead of an endless wait.
    while (heard.count == 0 && timer.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(heard.count, 1);
    EXPECT_TRUE(heard.onMainThread);
    EXPECT_EQ(labels.labelValueAtIndex(4), QStringLiteral("Pickups"));
    labels.restoreDefaults();
    EXPECT_EQ(labels.labelValueAtIndex(4), QStringLiteral("B Roll"));
}

TEST(KXLabelController, ColoursAsTabled)
{
    const QHash<QString, KPColor> colors = KXLabelController::sharedController().labelColors();
    ASSERT_EQ(colors.size(), 8);
    // The first label has an entry in the table too, with alpha 0, so a lookup finds it like the
    // other seven.
    EXPECT_EQ(colors.value(QStringLiteral("label0")), KPColor::calibratedRGB(0, 0, 0, 0));
    EXPECT_EQ(colors.value(QStringLiteral("label1")), KPColor::calibratedRGB(0.918f, 0.284f, 0.214f, 1.0f));
    EXPECT_EQ(colors.value(QStringLiteral("label3")), KXLabelColors::yellowLabelColor());
    EXPECT_EQ(KXLabelColors::yellowLabelColor(), KPColor::calibratedRGB(0.957f, 0.924f, 0.263f, 1.0f));
    EXPECT_EQ(colors.value(QStringLiteral("label7")), KPColor::calibratedRGB(0.585f, 0.585f, 0.585f, 1.0f));
}
