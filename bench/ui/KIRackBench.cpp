// The panel rack under a reset: 12 panels in 3 slots reset and 12 new ones added. Counts the
// animations against the views that move and the moves of views that stand still, and times an
// animation frame of the rack against moving the same views by hand along the same paths.
#include "bench/KorvaneBenchGoal.h"
#include "platform/core/KPClock.h"
#include "platform/ui/KPAnimationClock.h"
#include "ui/colour/KIRackViewController.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <algorithm>
#include <cstdio>
#include <map>

namespace {

constexpr int kPanels = 12;
constexpr int kSlotCount = 3;
constexpr int kRackRounds = 20;

// A clock that moves only when told: one frame of the animation clock at a time.
class RackBenchClock final : public KPClock
{
public:
    double now() const override { return mNow; }
    // The first two arguments are ignored: a callback runs once in every frame(), whatever
    // interval was asked for, until its ticket is cancelled.
    Ticket schedule(double, bool, Callback callback) override
    {
        const Ticket ticket = newTicket();
        mCallbacks[ticket] = std::move(callback);
        return ticket;
    }
    void cancel(Ticket ticket) override { mCallbacks.erase(ticket); }
    void frame()
    {
        // Time moves before the callbacks run, so they read the new frame's time from now().
        mNow += KPAnimationClock::kFrameInterval;
        // Callbacks may schedule or cancel while they run, which would upset a loop over the live
        // map. The copy is walked instead: a ticket cancelled earlier in the same frame is skipped
        // by the count() test, and a newly scheduled one waits for the next frame.
        const auto callbacks = mCallbacks;
        for (const auto& [ticket, callback] : callbacks)
            if (mCallbacks.count(ticket))
                callback();
    }
    // The loops in main() run until this is true, so they end only once the last ticket has been
    // cancelled.
    bool idle() const { return mCallbacks.empty(); }

private:
    double mNow = 0;
    std::map<Ticket, Callback> mCallbacks;
};

// Counts the moves and resizes of the widgets it watches.
class RackBenchMoveCounter : public QObject
{
public:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Move || event->type() == QEvent::Resize)
            ++count;
        // Returning false passes the event on, so watching a widget does not change how it
        // behaves.
        return false;
    }
    int count = 0;
};

QList<KIRackPanelViewControllerRef> rackBenchPanels(int round)
{
    QList<KIRackPanelViewControllerRef> panels;
    for (int i = 0; i < kPanels; ++i) {
        // The round is part of the identifier, so the new panels never share one with the previous
        // round's, which are still being animated when these are added.
        auto panel = std::make_shared<KIRackPanelViewController>(QStringLiteral("com.bench.%1.%2").arg(round).arg(i));
        panel->setColor(QColor::fromHsv(i * 30, 160, 200));
        // Called for its effect alone, so whatever the first call does is over before the panel
        // reaches the rack and the timed frames.
        panel->view();
        panels << panel;
    }
    return panels;
}

void rackBenchAdd(KIRackViewController& rack, const QList<KIRackPanelViewControllerRef>& panels)
{
    // Deals the panels out in turn: 0, 3, 6 and 9 go to slot 0, so each of the three slots gets
    // four.
    for (int i = 0; i < panels.size(); ++i)
        rack.addPanelViewController(panels[i], i % kSlotCount);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    RackBenchClock clock;
    // Installed before the rack exists, so that its animations are driven by frame() and not by
    // real time.
    KPClock::install(&clock);

    KIRackViewController rack(kSlotCount, false);
    rack.view()->show();
    QList<KIRackPanelViewControllerRef> current = rackBenchPanels(0);
    rackBenchAdd(rack, current);
    // Runs the opening animations to their end, so the rack is at rest for the check that follows.
    while (!clock.idle())
        clock.frame();

    // A settled rack brought in line again moves nothing.
    RackBenchMoveCounter still;
    for (const KIRackPanelViewControllerRef& panel : current)
        panel->view()->installEventFilter(&still);
    rack.updatePanelViews();
    rack.repositionPanelViews();
    // The filters come off before the rounds start; otherwise the intended moves of these panels
    // would be counted as well.
    for (const KIRackPanelViewControllerRef& panel : current)
        panel->view()->removeEventFilter(&still);

    double rackFrames = 1e9, handFrames = 1e9;
    int animations = 0, movedViews = 0, frames = 0;
    for (int round = 1; round <= kRackRounds; ++round) {
        const QList<KIRackPanelViewControllerRef> previous = current;
        current = rackBenchPanels(round);
        // The old panels are sent out first and the new ones added right after, so both sets move
        // in the same frames. The list "previous" keeps the old controllers alive meanwhile.
        rack.resetAllSlots();
        rackBenchAdd(rack, current);
        // Read before the first frame, while every animation just started is still listening.
        animations = KPAnimationClock::shared().listenerCount();
        movedViews = 0;
        QList<QWidget*> views;
        QList<QPointF> from, to;
        // Both ends of each path are copied now, because the animations will have run out by the
        // time the hand-written loop needs them. Views without an animation are left out, so
        // movedViews counts just those in motion.
        for (const auto& list : {previous, current}) {
            for (const KIRackPanelViewControllerRef& panel : list) {
                if (const KPAnimation::Ref move = rack.animationForView(panel->view())) {
                    ++movedViews;
                    views << panel->view();
                    from << move->fromValue().toPointF();
                    to << move->toValue().toPointF();
                }
            }
        }
        frames = 0;
        // Timed in a single pass, because the animations can run out only once per round; the
        // fastest of the 20 rounds is kept instead. The frames counted here set the length of the
        // loop by hand.
        rackFrames = std::min(rackFrames, korvaneBenchFastest(1, [&] {
                                  while (!clock.idle()) {
                                      clock.frame();
                                      ++frames;
                                  }
                              }));
        // The same paths by hand: every view moved to its interpolated point each frame.
        const double height = rack.slotTargetView()->height();
        handFrames = std::min(handFrames, korvaneBenchFastest(1, [&] {
                                  for (int f = 1; f <= frames; ++f) {
                                      // With 20 frames the first gives t = 0.05 and the last
                                      // exactly 1, so each view ends on its target.
                                      const double t = std::min(1.0, double(f) / double(frames));
                                      for (qsizetype i = 0; i < views.size(); ++i) {
                                          const QPointF p = from[i] + (to[i] - from[i]) * t;
                                          // The animated points count y upwards from the bottom
                                          // edge, while QWidget::move() counts down from the top.
                                          // In a rack 600 high, a view 40 high at y = 100 goes to
                                          // 600 - 100 - 40 = 460.
                                          views[i]->move(int(std::lround(p.x())),
                                                         int(std::lround(height - p.y() - views[i]->height())));
                                      }
                                  }
                              }));
        // The old views can go only now, since the loop by hand was still moving them through the
        // list above.
        for (const KIRackPanelViewControllerRef& panel : previous)
            delete panel->view();
    }
    // The lower bound of 1 avoids dividing by zero if no frame ran.
    const double perFrameRack = rackFrames / std::max(frames, 1);
    const double perFrameHand = handFrames / std::max(frames, 1);
    std::printf("reset of %d panels and %d added: %d animations for %d moved views; %d frames: %.1f us a frame (by hand "
                "%.1f us); moves of standing views: %d\n",
                kPanels, kPanels, animations, movedViews, frames, perFrameRack * 1e6, perFrameHand * 1e6, still.count);
    // One animation per moving view gives 1.0, for example 24 for 24; a second animation on any
    // view would push it over the goal.
    bool ok = korvaneBenchGoal("rack animations / moved views", double(animations) / std::max(movedViews, 1), "<=", 1.0);
    // The call stands to the left of &&, so this goal is evaluated even if the one before it
    // failed.
    ok = korvaneBenchGoal("moves of views that stand still", still.count, "<=", 0) && ok;
    ok = korvaneBenchGoal("rack frame / moving by hand", perFrameRack / perFrameHand, "<=", 1.5) && ok;
    // The clock is a local of main(), so it is uninstalled before it goes out of scope.
    KPClock::install(nullptr);
    return ok ? 0 : 1;
}
