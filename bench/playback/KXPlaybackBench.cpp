// The player controller over a bin of 500 clip versions, against the factory and the timeline alone
// in the same run: a new listing (a rebuild) against making the same timeline with the timeline
// factory, and the player's share of a selection change against setting the timeline's selected
// item indexes directly; printed, the rebuilds a selection change made (expected 0).
#include "app/playback/KXPlaybackViewController.h"
#include "bench/KorvaneBenchGoal.h"
#include "datastore/KDManagedObjectContext.h"
#include "model/KXFolder.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoVersion.h"
#include "platform/core/KPIndexSet.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/rendering/KRTimeline.h"
#include "shared/library/KXModelManager.h"
#include "shared/library/KXSelectionController.h"
#include "shared/media/KXTimelineFactory.h"
#include "shared/shell/KXPlaybackView.h"

#include <QApplication>
#include <QDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {
// The listing must come out at exactly this size or the run stops, and the even and odd selections
// hold half of it each.
constexpr int kPlaybackVersions = 500;
// Each figure kept is the fastest of these seven rounds, so one slow round does not spoil a ratio.
constexpr int kPlaybackRounds = 7;

// Turns the selection into the list form the timeline takes. It runs inside the timed factory and
// direct cases, so its cost is part of both baselines.
QList<int> playbackBenchIndexes(const KPIndexSet& set)
{
    QList<int> indexes;
    for (qsizetype index : set)
        indexes.append(int(index));
    return indexes;
}
} // namespace

int main(int argc, char** argv)
{
    // The library and the user defaults go to a folder of the run, never the user's.
    QByteArray home = QDir::tempPath().toUtf8() + "/korvane-playback-bench-XXXXXX";
    // mkdtemp creates the folder and writes its real name over the X characters in home, so home
    // can be used as a path only after this call.
    if (!mkdtemp(home.data()))
        return 1;
    // Set before the application object and the shared model manager exist, so that paths taken
    // from these variables already lead into the run's folder.
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
        setenv(name, home.constData(), 1);
    // A platform chosen by the caller is kept; without one the bench runs with no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    // Written before the shared player is first asked for below, so the player finds this default
    // already in place.
    KPUserDefaults::standardUserDefaults().setBool(true, QStringLiteral("visualControlsPanelIsHidden"));

    const std::shared_ptr<KXModelManager> manager = KXModelManager::sharedModelManager();
    KDManagedObjectContext* main = manager ? manager->managedObjectContext().get() : nullptr;
    if (!main) {
        std::printf("no library\n");
        return 1;
    }
    const KXFolderRef project = XMManagedObjectContext::insertNewProjectWithName(main, QStringLiteral("P"));
    const KXFolderRef bin = XMManagedObjectContext::insertNewMediaBinWithParent(main, project, QStringLiteral("Bin"));
    // Gets no versions. It only serves as the folder to switch to at the very end, away from the
    // measured bin.
    const KXFolderRef other = XMManagedObjectContext::insertNewMediaBinWithParent(main, project, QStringLiteral("Other"));
    for (int i = 0; i < kPlaybackVersions; ++i) {
        const auto clip =
            std::dynamic_pointer_cast<KXVideoClip>(main->insertNewObjectForEntityForName(QStringLiteral("VideoClip")));
        // The number is padded to three digits: 7 gives A001C007.
        clip->setName(QStringLiteral("A001C%1").arg(i, 3, 10, QLatin1Char('0')));
        clip->setPixelWidth(1920);
        clip->setPixelHeight(1080);
        clip->setDuration(100 + i);
        clip->setFps(25.0);
        XMManagedObjectContext::insertNewVersionWithResourceOwner(main, clip, bin->mediaBinInfo());
    }
    if (!main->save()) {
        std::printf("library not saved\n");
        return 1;
    }
    const std::shared_ptr<KXSelectionController> selection = KXSelectionController::sharedController();
    selection->setCurrentFolder(bin);
    // No value counts as an empty listing, which the size check below then turns into a failed
    // run.
    const QList<KXVideoVersionRef> listing = selection->videoVersions().value_or(QList<KXVideoVersionRef>());
    if (listing.size() != kPlaybackVersions) {
        std::printf("the bin lists %lld versions\n", qlonglong(listing.size()));
        return 1;
    }
    KPIndexSet evens, odds;
    // Evens get 0, 2, ... 498 and odds 1, 3, ... 499, so the two sets share no index and going
    // from one to the other replaces the whole selection.
    for (int i = 0; i < kPlaybackVersions; ++i)
        (i % 2 ? odds : evens).addIndex(i);
    selection->setSelectedVideoVersionIndexes(evens);

    KXPlaybackViewController& player = KXPlaybackViewController::sharedController();
    player.setSelectionController(selection);
    // The view is loaded before it is sized, and the player is made active last, once it has a
    // selection controller and a view.
    player.loadView();
    player.playbackView()->resize(640, 360);
    player.viewWillBecomeActive(QVariant());

    // Rounds alternate between the two, so that a busy machine weighs on both alike.
    double rebuild = 1e9, factory = 1e9, followed = 1e9, hidden = 1e9, direct = 1e9;
    int rebuildsBySelection = 0;
    for (int round = 0; round < kPlaybackRounds; ++round) {
        rebuild = std::min(rebuild, korvaneBenchFastest(1, [&] { player.reloadPlaybackView(); }));
        // Makes the same listing with the same even selection as the reload above. Both rely on
        // the selection standing at evens when a round starts: it is set before the loop and
        // restored in each round.
        factory = std::min(factory, korvaneBenchFastest(1, [&] {
                               const auto line = KXTimelineFactory::playbackTimelineWithVersions(listing);
                               line->setSelectedItemsIndexes(playbackBenchIndexes(evens));
                           }));
        // The player's share of a selection change: with the player shown, less the same change
        // with it hidden (the selection controller's own work).
        const int installs = player.timelineInstallCount();
        // One step selects evens and the other odds, so that the timed change is a real one and
        // not a selection that already stands.
        followed = std::min(followed, korvaneBenchFastestPrepared(
                                          1, [&] { selection->setSelectedVideoVersionIndexes(evens); },
                                          [&] { selection->setSelectedVideoVersionIndexes(odds); }));
        // The reload of this round came before the count was read, so only timelines installed
        // during the selection changes are added here.
        rebuildsBySelection += player.timelineInstallCount() - installs;
        player.viewWillBecomeInactive(QVariant());
        hidden = std::min(hidden, korvaneBenchFastestPrepared(
                                      1, [&] { selection->setSelectedVideoVersionIndexes(evens); },
                                      [&] { selection->setSelectedVideoVersionIndexes(odds); }));
        // Put back while the player is still inactive, so the next round reloads with the even
        // selection again.
        selection->setSelectedVideoVersionIndexes(evens);
        player.viewWillBecomeActive(QVariant());
        // Fetched in each round after the player is active again, so the indexes are set on the
        // timeline it holds now.
        const auto line = player.timeline();
        direct = std::min(direct, korvaneBenchFastestPrepared(
                                      1, [&] { line->setSelectedItemsIndexes(playbackBenchIndexes(evens)); },
                                      [&] { line->setSelectedItemsIndexes(playbackBenchIndexes(odds)); }));
        // Brings the timeline back in line with the selection controller, which stands at evens.
        line->setSelectedItemsIndexes(playbackBenchIndexes(evens));
    }
    // The two minima may come from different rounds, so noise can make the difference negative:
    // 0.40 ms shown and 0.42 ms hidden give a share of 0.
    const double share = std::max(followed - hidden, 0.0);
    std::printf("%d versions: rebuild %.2f ms, factory alone %.2f ms; selection change shown %.3f ms, hidden %.3f "
                "ms (the player's share %.3f ms), the timeline's selected indexes set directly %.3f ms; rebuilds made "
                "by selection changes %d\n",
                kPlaybackVersions, rebuild * 1e3, factory * 1e3, followed * 1e3, hidden * 1e3, share * 1e3, direct * 1e3,
                rebuildsBySelection);
    bool ok = korvaneBenchGoal("listing rebuild / timeline factory alone", rebuild / factory, "<=", 1.5);
    // The goal call stands before "&& ok" so that it runs even when an earlier goal was missed.
    // The floor of 1e-9 s keeps a zero time from dividing.
    ok = korvaneBenchGoal("selection change (player's share) / selected indexes set directly",
                          share / std::max(direct, 1e-9), "<=", 1.5) &&
         ok;
    // The count is summed over the seven rounds, and a single rebuild is enough to miss this goal.
    ok = korvaneBenchGoal("rebuilds made by selection changes", rebuildsBySelection, "<=", 0) && ok;
    // The shared player lets go of its timeline and the selection controller first, so the folder
    // switch that follows happens with the player detached.
    player.viewWillBecomeInactive(QVariant());
    player.setTimeline(nullptr);
    player.setSelectionController(nullptr);
    selection->setCurrentFolder(other);
    return ok ? 0 : 1;
}
