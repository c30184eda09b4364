// Validating the whole menu bar after a selection change, against a loop written by hand that
// makes the same lookups directly: each command target's selector set and validity in chain
// order, then the key-window rule, in the same run.
#include "app/browser/KXMainActionServices.h"
#include "app/shell/KXMainMenu.h"
#include "app/shell/KXXandorackActionTarget.h"
#include "bench/KorvaneBenchGoal.h"
#include "bench/shell/KXShellBenchLibrary.h"
#include "platform/ui/KPAction.h"
#include "platform/ui/KPApplication.h"
#include "shared/shell/KXMainBrowserViewProtocol.h"
#include "shared/shell/testing/KXTestPlaybackController.h"
#include "utilities/operations/ui/KUActionDispatch.h"
#include "utilities/operations/ui/KUActionTarget.h"

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QVBoxLayout>

namespace {
constexpr int kMenuBenchClips = 200;
constexpr int kMenuBenchRuns = 20;

// The smallest browser the action targets can be given. It reports tab 1 and ignores a change of
// tab, so the answers that depend on the tab stay the same from run to run.
class KXMenuBenchBrowser : public KPObject, public KXMainBrowserViewProtocol
{
public:
    int tabViewIndex() const override { return 1; }
    void setTabViewIndex(int) override {}
};

// Walks the menu tree depth first. An action with a submenu is followed rather than listed, so
// items holds only the leaves, and a leaf that is not a KPAction is skipped. Each menu is listed
// before its submenus, because validateMenu is later called on them one by one.
void kxMenuBenchCollect(QMenu* menu, QList<QMenu*>& menus, QList<KPAction*>& items)
{
    menus.append(menu);
    for (QAction* action : menu->actions()) {
        if (QMenu* sub = action->menu())
            kxMenuBenchCollect(sub, menus, items);
        else if (auto* item = dynamic_cast<KPAction*>(action))
            items.append(item);
    }
}
} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    KXShellBenchLibrary bench(QStringLiteral("menu-validation-bench"), kMenuBenchClips);
    if (!bench.context())
        return 1;
    const QList<KXVersionRef>& versions = bench.versions;
    const auto& selection = bench.selection;

    KXMenuBenchBrowser browser;
    KXTestPlaybackController player;
    KXMainActionServices::setOverrides({selection, nullptr, nullptr, {}});
    // This provider and the next capture locals of main by reference, so browser and player must
    // outlive them; both are cleared again before main returns.
    KXXandorackActionTarget::setCentreBrowserProvider([&browser] { return &browser; });
    KXXandorackActionTarget::setPlayerProvider([&player] { return &player; });
    // The window below is never shown, so it cannot become the key window by itself; the override
    // fixes the kind that the key-window rule sees.
    KXXandorackActionTarget::setKeyWindowKindOverride(KXKeyWindowKind::MainWindow);
    KUActionDispatch dispatch;
    // This program never enters the event loop, so the launch notification is handed to the
    // dispatch directly, before its responders are listed.
    dispatch.applicationDidFinishLaunching(KPNotification{KPApplicationDidFinishLaunchingNotification});

    QWidget window;
    new QVBoxLayout(&window);
    kxInstallMainMenu(&window);
    QList<QMenu*> menus;
    QList<KPAction*> items;
    if (auto* bar = window.findChild<QMenuBar*>())
        for (QAction* top : bar->actions())
            if (QMenu* menu = top->menu())
                kxMenuBenchCollect(menu, menus, items);
    const QList<std::shared_ptr<KUActionTarget>> targets = dispatch.allResponders();
    std::printf("menu items: %lld in %lld menus, command targets: %lld, clips: %d\n", (long long)items.size(),
                (long long)menus.size(), (long long)targets.size(), kMenuBenchClips);

    int flip = 0;
    // Alternates between clips 2 to 4 (flip even) and clips 0 and 1 (flip odd). The two selections
    // share no clip and differ in size, so every call is a real change. It needs at least five
    // versions.
    const auto changeSelection = [&] { selection->setSelectedVersions(flip++ % 2 ? versions.mid(0, 2) : versions.mid(2, 3)); };
    int enabledByMenus = 0;
    double measured = 1e9;
    for (int run = 0; run < kMenuBenchRuns; ++run) {
        // The change is made outside the timed part, and a new one is needed before each
        // validation. That is why the fastest run is kept by hand with std::min instead of asking
        // korvaneBenchFastest for 20 repeats.
        changeSelection();
        measured = std::min(measured, korvaneBenchFastest(1, [&] {
                                for (QMenu* menu : menus)
                                    KPAction::validateMenu(menu);
                            }));
    }
    // Must be counted before the loop by hand, which overwrites each item's enabled state. Both
    // loops make 20 changes and so end on an odd flip: the two counts are taken for the same
    // selection, clips 0 and 1.
    for (KPAction* item : items)
        enabledByMenus += item->isEnabled();

    // By hand: the first target that answers the action (a listed one only while valid), then
    // the rule; the targets' own item rules (the flag's selection, the player's frame) are left
    // out, so the counts may differ by those items.
    int enabledByHand = 0;
    double baseline = 1e9;
    for (int run = 0; run < kMenuBenchRuns; ++run) {
        changeSelection();
        baseline = std::min(baseline, korvaneBenchFastest(1, [&] {
                                // Reset in every run, so the count printed is that of the last run
                                // and not a sum over all 20.
                                enabledByHand = 0;
                                const KXKeyWindowKind kind = KXXandorackActionTarget::keyWindowKind();
                                for (KPAction* item : items) {
                                    const QString action = item->actionName();
                                    // An item with a target of its own counts as answered and
                                    // skips the chain; for the others the search stops at the
                                    // first target that responds.
                                    bool found = item->target() != nullptr;
                                    for (qsizetype i = 0; !found && i < targets.size(); ++i) {
                                        // A listed action answers while valid; any other by its handler.
                                        found = targets[i]->respondsToAction(action);
                                    }
                                    const bool enabled = found && KXXandorackActionTarget::keyWindowRuleAllows(kind, action);
                                    item->setEnabled(enabled);
                                    enabledByHand += enabled;
                                }
                            }));
    }
    std::printf("enabled items: %d by the menus, %d by hand; validation %.3f ms, by hand %.3f ms\n", enabledByMenus,
                enabledByHand, measured * 1e3, baseline * 1e3);
    korvaneBenchGoal("menu bar validation after a selection change / hand-written lookups", measured / baseline, "<=", 3.0,
                     "x");
    // The overrides are static state that would otherwise keep references to browser and player
    // after main has destroyed them.
    KXXandorackActionTarget::setKeyWindowKindOverride(std::nullopt);
    KXXandorackActionTarget::setPlayerProvider(nullptr);
    KXXandorackActionTarget::setCentreBrowserProvider(nullptr);
    KXMainActionServices::setOverrides({});
    return 0;
}
