/*
 * Tests the progress strip, with its bars for scheduled, running, successful and failed jobs, from
 * the arithmetic up to the delivery of counts. A static function turns counts and a width into
 * placements, and a strip laid out with the same counts must put its layers where the placements
 * say. The controller tests add time: setters on the controller gather changes and the view gets
 * them together later, so these tests either process events or move a test clock.
 */
#include "app/activity/KXStatusLayer.h"
#include "app/activity/KXStatusProgressView.h"
#include "app/activity/KXStatusProgressViewController.h"
#include "platform/core/tests/main/KPTestClock.h"
#include "platform/ui/KPTextLayer.h"

#include <QAccessible>
#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

namespace {

constexpr double kStatusStripWidth = 400;

// The strip laid out at 400 × 20 for the counts.
struct KXStatusStrip
{
    explicit KXStatusStrip(const KXStatusProgressCounts& counts)
    {
        view.resize(int(kStatusStripWidth), 20);
        view.setScheduledJobsCount(counts.scheduled);
        view.setSuccessfulJobsCount(counts.successful);
        view.setFailedJobsCount(counts.failed);
        view.setRunningJobsCount(counts.running);
        view.setRunningJobProgress(counts.runningProgress);
        // The root layer is sized and laid out by hand, so the bars have their frames without the
        // view being shown.
        view.rootLayer()->setFrame(QRectF(0, 0, kStatusStripWidth, 20));
        view.rootLayer()->layoutSublayers();
    }
    KXStatusProgressView view;
};

TEST(KXStatusProgressBars, CountsGiveTheBarsTheirPlacesAndLabels)
{
    const double w = kStatusStripWidth;
    struct Expected
    {
        // Width may be negative. The successful bar starts 3 after the running bar's end, and with
        // 5 successful alone the running width of -3 cancels that gap: 3 - 3 + 3 = 3. With failed
        // jobs too, the running width is 0 and the successful bar starts at 6.
        double x, width;
        QString label;
        bool shown;
    };
    // Shown bars keep 3 units from both edges and from each other. For 2 failed, 4 successful and
    // 1 running at width 400, the running bar spans 3 to 311, successful 314 to 354 and failed 357
    // to 397.
    const struct
    {
        const char* name;
        // Filled in the order scheduled, failed, successful, running, progress, so {0, 2, 4, 1,
        // 0.5f} means 2 failed and 4 successful.
        KXStatusProgressCounts counts;
        Expected scheduled, running, successful, failed;
    } cases[] = {
        {"nothing",
         {0, 0, 0, 0, 0},
         {3, 0, "0", false},
         {3, w - 6, "", false},
         {w - 3, 0, "0 successful", false},
         {w - 3, 0, "0 failed", false}},
        {"two running", {0, 0, 0, 2, 0.6f}, {3, 0, "0", false}, {3, w - 6, "", true}, {w - 3, 0, "0", false}, {w - 3, 0, "0", false}},
        {"running, successful, failed",
         {0, 2, 4, 1, 0.5f},
         {3, 0, "0", false},
         {3, w - 6 - 0.2 * w - 6, "", true},
         {0.8 * w - 6, 0.1 * w, "4", true},
         {0.9 * w - 3, 0.1 * w, "2", true}},
        {"finished only",
         {0, 2, 4, 0, 0},
         {3, 0, "0", false},
         {3, 0, "", false},
         {6, 0.1 * w - 6, "4", true},
         {0.1 * w + 3, 0.9 * w - 6, "2 failed", true}},
        {"successful alone",
         {0, 0, 5, 0, 0},
         {3, 0, "0", false},
         {3, -3, "", false},
         {3, w - 6, "5 successful", true},
         {w - 3, 0, "0 failed", false}},
        {"scheduled and running",
         {3, 0, 0, 1, 0.01f},
         {3, 0.1 * w, "3", true},
         {0.1 * w + 6, 0.9 * w - 9, "", true},
         {w - 3, 0, "0", false},
         {w - 3, 0, "0", false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const KXStatusProgressView::Placements p = KXStatusProgressView::placementsForCounts(c.counts, w);
        const std::pair<const KXStatusBarPlacement*, const Expected*> bars[] = {
            {&p.scheduled, &c.scheduled}, {&p.running, &c.running}, {&p.successful, &c.successful}, {&p.failed, &c.failed}};
        for (const auto& [placement, expected] : bars) {
            EXPECT_NEAR(placement->x, expected->x, 1e-6);
            EXPECT_NEAR(placement->width, expected->width, 1e-6);
            // The table's empty running label is a filler, so it isn't compared.
            if (placement != &p.running)
                EXPECT_EQ(placement->label, expected->label);
            EXPECT_EQ(placement->shown, expected->shown);
        }

        // The layers' constraints place them where the rules say.
        KXStatusStrip strip(c.counts);
        const std::pair<KXStatusLayer*, const KXStatusBarPlacement*> layers[] = {
            {strip.view.scheduledJobsLayer(), &p.scheduled},
            {strip.view.runningJobLayer(), &p.running},
            {strip.view.successfulJobsLayer(), &p.successful},
            {strip.view.failedJobsLayer(), &p.failed}};
        for (const auto& [layer, placement] : layers) {
            // No frame is compared for a negative width such as the running bar's -3.
            if (placement->width >= 0) {
                EXPECT_NEAR(layer->frame().x(), placement->x, 1e-6) << layer->name().toStdString();
                EXPECT_NEAR(layer->frame().width(), placement->width, 1e-6) << layer->name().toStdString();
            }
            // A bar that isn't shown still takes part in the layout; opacity 0 hides it.
            EXPECT_EQ(layer->opacity(), placement->shown ? 1.0 : 0.0) << layer->name().toStdString();
            EXPECT_EQ(layer->frame().height(), 20.0);
        }
    }
}

TEST(KXStatusProgressBars, TheRunningFillFollowsTheProgressWithinItsLimits)
{
    // Progress is held between 0.03 and 1. The running bar is 394 wide here and its fill loses 2
    // on each side, so 0.3 gives 114.2, 0.01 gives 7.82 and 2.5 gives 390.
    for (const auto& [progress, scale] : {std::pair{0.3f, 0.3f}, std::pair{0.01f, 0.03f}, std::pair{2.5f, 1.0f}}) {
        KXStatusStrip strip({0, 0, 0, 2, progress});
        KXStatusLayer* running = strip.view.runningJobLayer();
        running->layoutSublayers();
        EXPECT_NEAR(running->barLayer()->frame().width(), scale * running->frame().width() - 4, 1e-4) << progress;
        EXPECT_EQ(running->barLayer()->frame().x(), 2.0);
        EXPECT_EQ(running->bezelLayer()->frame(), running->bounds());
    }
    KXStatusStrip full({0, 0, 5, 0, 0});
    KXStatusLayer* successful = full.view.successfulJobsLayer();
    successful->layoutSublayers();
    EXPECT_NEAR(successful->barLayer()->frame().width(), successful->frame().width() - 4, 1e-4) << "drawn full";
    EXPECT_EQ(successful->textLayer()->string(), QStringLiteral("5 successful"));
}

TEST(KXStatusProgressBars, ColoursComeByIdentifierAndMissingOnesAreMagenta)
{
    KXStatusProgressView view;
    EXPECT_EQ(view.runningJobLayer()->barColor(), QColor(Qt::magenta));
    view.setColorForIdentifier(QColor(10, 20, 200), QStringLiteral("running.bar"));
    view.setColorForIdentifier(Qt::white, QStringLiteral("running.text"));
    EXPECT_EQ(view.runningJobLayer()->barColor(), QColor(10, 20, 200));
    EXPECT_EQ(view.runningJobLayer()->textColor(), QColor(Qt::white));
    // Exact comparison works because QColor keeps 16 bits per channel and 0.6 of 65535 is the
    // whole number 39321.
    EXPECT_EQ(view.runningJobLayer()->bezelLayer()->borderColor().alphaF(), 0.6f);
    EXPECT_EQ(view.failedJobsLayer()->barColor(), QColor(Qt::magenta));
}

TEST(KXStatusProgressBars, ThePassesOfCountsReachTheViewTogether)
{
    auto controller = std::make_shared<KXStatusProgressViewController>();
    controller->initSingleton();
    KXStatusProgressView* view = controller->progressView();
    ASSERT_NE(view, nullptr);
    controller->setRunningJobsCount(2);
    controller->setRunningJobProgress(0.4f);
    controller->setSuccessfulJobsCount(3);
    // No events have run since the setters, so the view must still hold its old counts.
    EXPECT_EQ(view->counts().successful, 0u) << "delivered by the mediator, not at each change";
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->counts().successful == 3; }, 5000));
    // Read without another wait, since counts set in one go arrive together.
    EXPECT_EQ(view->counts().running, 2u);
    EXPECT_FLOAT_EQ(view->counts().runningProgress, 0.4f);
    controller->setFailedJobsCount(1);
    controller->setScheduledJobsCount(4);
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->counts().scheduled == 4; }, 5000));
    EXPECT_EQ(view->counts().failed, 1u);
}

TEST(KXStatusProgressBars, ASecondPassWithinTheIntervalArrivesOneIntervalLater)
{
    KPTestClock clock;
    auto controller = std::make_shared<KXStatusProgressViewController>();
    controller->initSingleton();
    KXStatusProgressView* view = controller->progressView();
    ASSERT_NE(view, nullptr);
    controller->setSuccessfulJobsCount(3);
    // Times add up from here: the first change is made at 0 and seen at 0.02; the second is made
    // at 0.05, still absent at 0.07 and 0.13, and present at 0.18. It thus takes more than 0.08
    // and at most 0.13 to arrive.
    clock.advance(0.02);
    EXPECT_EQ(view->counts().successful, 3u) << "the first pass arrives when its transaction ends";
    clock.advance(0.03);
    controller->setFailedJobsCount(1);
    clock.advance(0.02);
    EXPECT_EQ(view->counts().failed, 0u) << "the second pass came at once";
    clock.advance(0.06);
    EXPECT_EQ(view->counts().failed, 0u) << "the second pass came before its interval";
    clock.advance(0.05);
    EXPECT_EQ(view->counts().failed, 1u);
}

} // namespace

// Assistive technologies see no painted text: the strip is a label named by its counts.
TEST(KXStatusProgressBars, TheStripIsALabelNamedByItsCounts)
{
    KXStatusStrip strip({0, 0, 1, 0, 0});
    QAccessibleInterface* label = QAccessible::queryAccessibleInterface(&strip.view);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->role(), QAccessible::StaticText);
    EXPECT_EQ(label->text(QAccessible::Name), QStringLiteral("1 successful"));
    strip.view.setFailedJobsCount(2);
    // The same interface is asked again, so its name has to follow the current counts. Counts of
    // zero are left out of it.
    EXPECT_EQ(label->text(QAccessible::Name), QStringLiteral("1 successful, 2 failed"));
}
