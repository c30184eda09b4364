// The timeline controller over a library: a 24-fps play through 50 selected clips with the
// navigator, the cue-point label over the player and the timecode panel shown, the player's
// thread reporting every frame, against a hand-written handler that only moves the timeline's
// indicator and sets the timecode label (main-thread CPU time per frame shown, and the
// hand-offs applied per frame shown); then reloadView over 5,000 listed versions against a
// loop that reads the same frame counts and names into the navigator's spans.
#include "bench/ui/KXTimelineControllerBench.h"

#include "bench/KorvaneBenchGoal.h"
#include "datastore/KDManagedObjectContext.h"
#include "model/KXCuePoint.h"
#include "model/KXFolder.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXTimecodeRange.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoVersion.h"
#include "platform/rendering/KRPlayable.h"
#include "platform/rendering/KRTimeline.h"
#include "platform/rendering/KRTimelineItem.h"
#include "shared/library/KXSelectionController.h"
#include "shared/shell/KXMainBrowserViewProtocol.h"
#include "shared/shell/KXMainThreadHandOff.h"
#include "shared/shell/KXPlaybackControls.h"
#include "shared/shell/KXPlaybackHUDs.h"
#include "shared/shell/KXPlaybackView.h"
#include "shared/shell/KXTimelineViewController.h"
#include "shared/shell/YRTimelineGeometry.h"
#include "shared/shell/YRTimelineNavigatorView.h"
#include "shared/shell/YRTimelineView.h"
#include "shared/shell/testing/KXTestPlaybackController.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QSemaphore>
#include <QThread>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <ctime>

using namespace XMManagedObjectContext;

namespace {

// One play shows 50 * 24 = 1,200 frames. The play loop finds the clip of a frame by dividing by
// kPlayClipFrames, so all played clips must keep this one length.
constexpr int kPlayClips = 50;
constexpr int kPlayClipFrames = 24;
constexpr int kListedVersions = 5000;
constexpr int kTimelineRounds = 3;

// Seconds of CPU time used by the calling thread. Time spent blocked on a semaphore and work done
// by other threads are not in it, so a difference of two readings on the main thread is the main
// thread's own work.
double threadCpu()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + 1e-9 * double(now.tv_nsec);
}

// Stands in for the browser window's tabs: it reports the player tab whatever is asked of it,
// because a request to switch tabs is dropped.
struct PlayerTab : KXMainBrowserViewProtocol
{
    int tabViewIndex() const override { return kPlayerTabIndex; }
    void setTabViewIndex(int) override {}
};

// The hand-written handler: each report of the timeline queues one update that moves the
// strip's indicator and sets the timecode label, nothing else.
class HandHandler final : public KPObject
{
public:
    YRTimelineView* strip = nullptr;
    QLabel* label = nullptr;
    QList<KXVideoVersionRef> versions;
    int applied = 0;
    // Both positions are read here, at the report, and captured by value, so the queued update
    // shows the frame of this report even if the playhead has moved on before it runs. The update
    // goes to the application object and so runs on the main thread, where the widgets may be
    // touched. It also captures this, so the handler must outlive the updates it has queued.
    void observeValueForKeyPath(const QString&, KPObject* object, const KPKeyValueChange&) override
    {
        auto* timeline = static_cast<KRTimeline*>(object);
        const std::uint32_t frame = timeline->itemRelativePlayhead();
        const std::uint32_t clip = timeline->selectionRelativeIndexOfItemAtPlayhead();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [this, frame, clip] {
                // Counted in the queued update and not in the report, since play() compares this
                // number before and after the main thread has handled its events.
                ++applied;
                strip->positionPlayheadOnFrameAtIndexPath(YRTimelineIndexPath::indexPathForFrame(frame, clip));
                label->setText(versions.at(qsizetype(clip))->timecodeForFrameIndex(frame));
            },
            Qt::QueuedConnection);
    }
};

// Makes a bin under the project with count clips and one version per clip. With timecode, each
// clip has the same length, a timecode range and a cue point; without it, the clips have neither
// and their lengths vary.
KXFolderRef binWithClips(KDManagedObjectContext* context, const KXFolderRef& project, const QString& name, int count,
                         int frames, bool timecode)
{
    const KXFolderRef bin = insertNewMediaBinWithParent(context, project, name);
    for (int i = 0; i < count; ++i) {
        auto clip =
            std::dynamic_pointer_cast<KXVideoClip>(context->insertNewObjectForEntityForName(QStringLiteral("VideoClip")));
        // Reel and clip both count from 1, with 100 clips to a reel: in the bin named play, i = 23
        // gives A001C024_play_R1AB, and in the bin named list, i = 123 gives A002C024_list_R1AB.
        clip->setName(QStringLiteral("A%1C%2_%3_R1AB")
                          .arg(i / 100 + 1, 3, 10, QLatin1Char('0'))
                          .arg(i % 100 + 1, 3, 10, QLatin1Char('0'))
                          .arg(name));
        // !timecode is 1 or 0 and switches the variation on or off. For the listing the lengths
        // repeat as 24, 36, 48 frames; for the played clips the added term is 0.
        clip->setDuration(frames + i % 3 * 12 * !timecode);
        clip->setFps(24.0);
        if (timecode) {
            auto range = std::dynamic_pointer_cast<KXTimecodeRange>(
                context->insertNewObjectForEntityForName(QStringLiteral("TimecodeRange")));
            range->setStartFrame(86400 + i * 1000);
            // The end is inclusive, hence the - 1: with 24 frames, clip 2 runs from 88400 to
            // 88423. Starts lie 1,000 frames apart, so the ranges of different clips do not
            // overlap.
            range->setEndFrameInclusive(86400 + i * 1000 + frames - 1);
            range->setFps(24.0);
            range->setDropFlag(false);
            clip->setTimecodeRange(range);
            // A cue point in every clip: the label over the player shows and hides once a clip.
            insertNewCuePointWithPosition(context, 8, clip)->setDuration(3);
        }
        insertNewVersionWithResourceOwner(context, clip, bin->mediaBinInfo());
    }
    return bin;
}

} // namespace

// Must run on the main thread with a QApplication in place, since it makes widgets and turns the
// event loop itself. It adds its project and bins to the given context and leaves them there. A
// false result means either a missed goal or a controller that could not be made.
bool kxTimelineControllerBench(const KDManagedObjectContextRef& context)
{
    KDManagedObjectContext* c = context.get();
    const KXFolderRef project = insertNewProjectWithName(c, QStringLiteral("Bench"));
    const KXFolderRef played = binWithClips(c, project, QStringLiteral("play"), kPlayClips, kPlayClipFrames, true);
    const KXFolderRef listed = binWithClips(c, project, QStringLiteral("list"), kListedVersions, 24, false);
    auto selection = std::make_shared<KXSelectionController>(context);
    selection->initSingleton();

    QWidget window;
    window.resize(1280, 800);
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    KXTestPlaybackController player(&window);
    player.playbackView()->setMinimumHeight(600);
    column->addWidget(player.playbackView());
    PlayerTab tab;
    KXTimelineViewController* controller =
        KXTimelineViewController::sharedControllerWithWindow(nullptr, &player, &tab, selection);
    if (!controller || !controller->view()) {
        std::puts("the timeline controller could not be made");
        return false;
    }
    column->addWidget(controller->view());
    KXTimecodeViewController timecode;
    timecode.initWithPlaybackController(&player, false, selection.get());
    column->addWidget(timecode.view());
    window.show();

    // The played clips, all selected, and the player's timeline of them.
    selection->setCurrentFolder(played);
    const QList<KXVideoVersionRef> versions = selection->videoVersions().value_or(QList<KXVideoVersionRef>());
    // Selects every version of the bin, so that the selection has the same clips in the same order
    // as the timeline built below.
    selection->setSelectedVideoVersionIndexes(KPIndexSet::indexSetWithIndexesInRange(0, versions.size()));
    QList<KRTimelineItemRef> items;
    for (const KXVideoVersionRef& version : versions) {
        auto playable = std::make_shared<KRPlayable>();
        playable->playingCateogory = 1;
        playable->frameCount = kPlayClipFrames;
        playable->fps = 24.0;
        // The playable carries its version's identifier, and items are appended in the order of
        // versions. HandHandler relies on that order when it uses the timeline's item index to
        // look up a version.
        playable->URIIdentifier = version->URIIdentifier();
        items.append(std::make_shared<KRTimelineItem>(playable));
    }
    const auto timeline = KRTimeline::timelineWithTimelineItems(items);
    player.setDetachedTimeline(timeline);
    controller->reloadView();
    // Several turns of the event loop, so that work queued by the set-up, and work queued by that
    // work, is done before the first timed frame.
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();

    // The player's thread: one frame's reports, then the main thread shows the frame.
    QSemaphore go, reported;
    // The two semaphores pass one frame back and forth: the main thread stores the frame number,
    // releases go and waits on reported, and the clock thread makes the reports in between. A
    // frame's reports are therefore complete before the main thread starts to measure it, and the
    // clock thread cannot run ahead.
    std::atomic<int> frameToReport{0};
    std::atomic<bool> reportPlayer{true};
    std::atomic<bool> quit{false};
    QThread* clockThread = QThread::create([&] {
        for (;;) {
            go.acquire();
            // Tested after the wait, because the thread spends its idle time in acquire().
            // Stopping it takes the flag and then one more release of go.
            if (quit)
                return;
            timeline->setPlayhead(std::uint32_t(frameToReport.load()));
            if (reportPlayer)
                player.announceChange(QStringLiteral("playhead"));
            reported.release();
        }
    });
    clockThread->start();

    const int frames = int(versions.size()) * kPlayClipFrames;
    int mostPerFrame = 0;
    // One play: main-thread CPU seconds per frame shown; applied() counts the updates applied
    // by each hand-off.
    const auto play = [&](const std::function<QList<int>()>& applied) {
        // Rewinds while the clock thread is waiting on go, then lets the events of the rewind run,
        // so that they are counted in neither the time nor the updates of frame 0.
        timeline->setPlayhead(0);
        selection->setCurrentVideoVersion(versions.first());
        QApplication::processEvents();
        double spent = 0;
        qsizetype current = 0;
        for (int frame = 0; frame < frames; ++frame) {
            frameToReport = frame;
            go.release();
            reported.acquire();
            // The clock starts after the reports are in, so what is measured is the main thread's
            // part: the change of version, if there is one, and the handling of the queued events.
            const double started = threadCpu();
            const QList<int> before = applied();
            // The current version follows the playhead.
            if (const qsizetype clip = frame / kPlayClipFrames; clip != current) {
                // Happens once per clip boundary: frame 23 still belongs to clip 0, and frame 24
                // gives 24 / 24 = 1. The cost of the change is inside the timed part for both
                // contenders.
                current = clip;
                selection->setCurrentVideoVersion(versions.at(clip));
            }
            QApplication::processEvents();
            const QList<int> after = applied();
            // Each counter is compared with itself, not summed with the others: if the controller
            // and the panel each apply one update in a frame, the result is 1, not 2. The maximum
            // is kept over the whole play.
            for (qsizetype i = 0; i < after.size(); ++i)
                mostPerFrame = std::max(mostPerFrame, after[i] - before[i]);
            spent += threadCpu() - started;
        }
        return spent / frames;
    };

    YRTimelineView* strip = controller->timelineView();
    HandHandler hand;
    hand.strip = strip;
    hand.label = timecode.timecodeLabel();
    hand.versions = versions;
    // The starting values are larger than any real time, so the first round replaces them. Times
    // keep the lowest round, to leave out disturbances, while oursMost keeps the highest, so that
    // a single bad frame in any round misses the goal.
    double ours = 1e9, baseline = 1e9;
    int oursMost = 0;
    QString lastLabel;
    for (int round = 0; round < kTimelineRounds; ++round) {
        // The controller and the panel, each through its hand-off.
        reportPlayer = true;
        // The controller is registered for its own play and removed after it, so that the
        // hand-written handler's play does not also pay for this registration.
        timeline->addObserver(controller, QStringLiteral("playhead"));
        mostPerFrame = 0;
        ours =
            std::min(ours, play([&] {
                         return QList<int>{controller->playheadHandOff().appliedCount(), timecode.handOff().appliedCount()};
                     }));
        oursMost = std::max(oursMost, mostPerFrame);
        // Read before the hand-written handler has its turn, since that writes to the same label.
        lastLabel = timecode.timecodeLabel()->text();
        timeline->removeObserver(controller, QStringLiteral("playhead"));
        // The hand-written handler alone.
        reportPlayer = false;
        timeline->addObserver(&hand, QStringLiteral("playhead"));
        baseline = std::min(baseline, play([&] { return QList<int>{hand.applied}; }));
        timeline->removeObserver(&hand, QStringLiteral("playhead"));
    }
    // The order matters: the flag is set before go is released, so the woken thread sees it and
    // returns. The wait must end before the function does, because the thread's lambda refers to
    // local variables.
    quit = true;
    go.release();
    clockThread->wait();
    delete clockThread;

    std::printf("24-fps play through %lld clips (%d frames), navigator, cue-point label and timecode panel shown: "
                "%.1f us per frame, hand-written handler %.1f us; last timecode %s\n",
                (long long)versions.size(), frames, ours * 1e6, baseline * 1e6, qPrintable(lastLabel));
    bool ok = korvaneBenchGoal("play-through main-thread time / hand-written handler", ours / baseline, "<=", 1.5);
    // The call stands to the left of && ok, so this goal is checked even when an earlier one has
    // been missed.
    ok = korvaneBenchGoal("hand-offs applied per frame shown", oursMost, "<=", 1) && ok;

    // reloadView over the long listing (one version selected), against reading the same
    // values into the spans by hand.
    selection->setCurrentFolder(listed);
    const QList<KXVideoVersionRef> listing = selection->videoVersions().value_or(QList<KXVideoVersionRef>());
    YRTimelineNavigatorView* navigator = controller->navigatorView();
    double reload = 1e9, loop = 1e9;
    QList<QRectF> spans;
    QStringList names;
    for (int round = 0; round < kTimelineRounds; ++round) {
        reload = std::min(reload, korvaneBenchFastest(3, [&] { controller->reloadView(); }));
        loop = std::min(loop, korvaneBenchFastest(3, [&] {
                            QList<float> lengths;
                            lengths.reserve(listing.size());
                            names.clear();
                            names.reserve(listing.size());
                            for (const KXVideoVersionRef& version : listing) {
                                const KXVideoClipRef clip = version->videoClip();
                                // A version without a clip still adds a length of 0 and an empty
                                // name, so that index n in both lists stays the n-th listed
                                // version.
                                lengths.append(clip ? float(clip->duration().value_or(0)) : 0.0f);
                                names.append(clip ? clip->name() : QString());
                            }
                            // Laid out at the navigator's own size. The spans and names are kept
                            // outside the lambda, so the results of the loop outlast it.
                            spans = YRTimelineGeometry::segmentLayout(lengths, navigator->width(), navigator->height()).spans;
                        }));
    }
    std::printf("reloadView over %lld listed versions: %.2f ms, hand-written loop %.2f ms (%lld segments)\n",
                (long long)listing.size(), reload * 1e3, loop * 1e3,
                (long long)controller->numberOfSegmentsForTimelineNavigator(*navigator));
    ok = korvaneBenchGoal("reloadView / hand-written loop", reload / loop, "<=", 2.0) && ok;
    // Guards the comparison above: over an empty or partial listing both times would be small and
    // their ratio would say nothing.
    ok = korvaneBenchGoal("segments listed", controller->numberOfSegmentsForTimelineNavigator(*navigator),
                          ">=", kListedVersions) &&
         ok;
    // The controller lets go of the player before the player goes.
    column->removeWidget(controller->view());
    // Adding the view to the layout made the window its parent. It is detached here so that the
    // window does not hold it any longer, and the controller is deleted while the player, the tab
    // and the selection still exist.
    controller->view()->setParent(nullptr);
    delete controller;
    return ok;
}
