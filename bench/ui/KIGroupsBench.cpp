// The group controller and the sort selector against the same work written by hand:
// - one drag step over a rack of 30 tiles in 6 groups (an exchange and the repositioning of the
//   other tiles) against the exchange on plain vectors and 30 frame updates of plain widgets;
// - removals and inserts of elements with 10 observers against the same on plain lists with the
//   observers called by hand.
#include "bench/KorvaneBenchGoal.h"
#include "platform/core/KPKeyValueObserving.h"
#include "ui/kit/KIGroupController.h"
#include "ui/kit/KIGroupSortSelector.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QWidget>
#include <cstdio>
#include <vector>

namespace {

constexpr int kGroups = 6;
constexpr int kPerGroup = 5;
constexpr int kObservers = 10;

std::shared_ptr<KIGroupController> rack(std::shared_ptr<KIGroupController> model = std::make_shared<KIGroupController>())
{
    for (int g = 0; g < kGroups; ++g) {
        const KIGroupRef group = KIGroup::group();
        model->addGroup(group);
        for (int j = 0; j < kPerGroup; ++j)
            model->addElement(KIGroupElement::element(QStringLiteral("%1.%2").arg(g).arg(j)), group);
    }
    return model;
}

// Drag steps: the second tile of the third group over the first and back, an exchange each.
double dragSteps(int steps)
{
    const auto model = std::make_shared<KIGroupController>();
    KIGroupSortSelectorController selector(model);
    selector.view()->resize(60, 900);
    selector.view()->show();
    selector.setEnabled(true);
    rack(model);
    // The tiles' first glides end before the steps are timed, as they do long before a drag.
    QElapsedTimer settling;
    settling.start();
    while (settling.elapsed() < 400)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    const KIGroupRef group = model->groups().at(2);
    KIGroupElementSortView* dragged = KIGroupSortSelectorController::sortViewForElement(*group->elements().at(1));
    KIGroupElementSortView* other = KIGroupSortSelectorController::sortViewForElement(*group->elements().at(0));
    const double down = dragged->frame().y();
    const double up = other->frame().y();
    return korvaneBenchFastest(5, [&] {
        for (int i = 0; i < steps; ++i) {
            const float y = float(i % 2 ? down : up);
            selector.elementViewDragsToPosY(dragged, y);
            dragged->setFrameOrigin(QPointF(dragged->frame().x(), y));
        }
    });
}

double handDragSteps(int steps)
{
    QWidget strip;
    strip.resize(60, 900);
    std::vector<QWidget*> tiles;
    for (int i = 0; i < kGroups * kPerGroup; ++i) {
        auto* tile = new QWidget(&strip);
        tile->setGeometry(-10, 0, 68, 42);
        tiles.push_back(tile);
    }
    strip.show();
    std::vector<std::vector<int>> groups(kGroups);
    for (int g = 0; g < kGroups; ++g)
        for (int j = 0; j < kPerGroup; ++j)
            groups[g].push_back(g * kPerGroup + j);
    return korvaneBenchFastest(5, [&] {
        for (int i = 0; i < steps; ++i) {
            // The same exchange: find both, remove both, insert each at the other's place, the
            // lower index first.
            // The second tile of the third group, over the first and back.
            const int draggedTile = 1;
            const int otherTile = 0;
            const auto find = [&](int tile) {
                for (int g = 0; g < kGroups; ++g)
                    for (int j = 0; j < int(groups[g].size()); ++j)
                        if (groups[g][j] == 2 * kPerGroup + tile)
                            return std::pair{g, j};
                return std::pair{-1, -1};
            };
            const auto [draggedGroup, draggedIndex] = find(draggedTile);
            const auto [otherGroup, otherIndex] = find(otherTile);
            const int dragged = groups[draggedGroup][draggedIndex];
            const int other = groups[otherGroup][otherIndex];
            groups[draggedGroup].erase(std::find(groups[draggedGroup].begin(), groups[draggedGroup].end(), dragged));
            groups[otherGroup].erase(std::find(groups[otherGroup].begin(), groups[otherGroup].end(), other));
            if (otherIndex >= draggedIndex) {
                groups[otherGroup].insert(groups[otherGroup].begin() + draggedIndex, other);
                groups[otherGroup].insert(groups[otherGroup].begin() + otherIndex, dragged);
            } else {
                groups[otherGroup].insert(groups[otherGroup].begin() + otherIndex, dragged);
                groups[otherGroup].insert(groups[otherGroup].begin() + draggedIndex, other);
            }
            int n = 0;
            for (int g = 0; g < kGroups; ++g)
                for (int j = 0; j < kPerGroup; ++j, ++n) {
                    const float y = KIGroupSortSelectorGeometry::tileY(900, kGroups, g, j, kPerGroup);
                    if (groups[g][j] != 2 * kPerGroup + draggedTile)
                        tiles[groups[g][j]]->setGeometry(-10, 900 - int(y) - 42, 68, 42);
                }
            // The dragged tile follows the mouse: the thirtieth frame.
            const float dragY = KIGroupSortSelectorGeometry::tileY(900, kGroups, 2, i % 2 ? 1 : 0, kPerGroup);
            tiles[2 * kPerGroup + draggedTile]->setGeometry(-10, 900 - int(dragY) - 42, 68, 42);
        }
    });
}

// Each round moves every element to the front of the next group: a removal and an insert.
double modelChanges(int rounds)
{
    const auto model = rack();
    int heard = 0;
    std::vector<KPKeyValueObservation> observers;
    for (int i = 0; i < kObservers; ++i)
        observers.push_back(kpObserve(model.get(), KIArrangedElementsKey, 0,
                                      [&heard](const QString&, KPObject*, const KPKeyValueChange&) { ++heard; }));
    const double seconds = korvaneBenchFastest(5, [&] {
        for (int r = 0; r < rounds; ++r) {
            const QList<KIGroupElementRef> elements = model->arrangedElements();
            for (qsizetype e = 0; e < elements.size(); ++e) {
                const KIGroupRef next = model->groups().at((e / kPerGroup + 1) % kGroups);
                model->removeElement(elements[e]);
                model->insertElement(elements[e], next, 0);
            }
        }
    });
    if (heard == 0)
        std::puts("no observer heard a change");
    return seconds;
}

struct HandElement
{
    int id;
};

double handModelChanges(int rounds)
{
    std::vector<std::shared_ptr<HandElement>> all;
    QList<QList<std::shared_ptr<HandElement>>> groups(kGroups);
    for (int g = 0; g < kGroups; ++g)
        for (int j = 0; j < kPerGroup; ++j) {
            all.push_back(std::make_shared<HandElement>(HandElement{g * kPerGroup + j}));
            groups[g].append(all.back());
        }
    int heard = 0;
    // The callbacks take what an observer is told: the key path, the object and the change.
    KPObject announcer;
    std::vector<KPKeyValueObservation::Callback> observers;
    for (int i = 0; i < kObservers; ++i)
        observers.emplace_back([&heard](const QString&, KPObject*, const KPKeyValueChange&) { ++heard; });
    const auto announce = [&] {
        const KPKeyValueChange change;
        for (const auto& observer : observers)
            observer(KIArrangedElementsKey, &announcer, change);
    };
    const double seconds = korvaneBenchFastest(5, [&] {
        for (int r = 0; r < rounds; ++r) {
            QList<std::shared_ptr<HandElement>> elements;
            for (const auto& group : groups)
                elements += group;
            for (qsizetype e = 0; e < elements.size(); ++e) {
                for (auto& group : groups)
                    if (group.contains(elements[e])) {
                        group.removeAll(elements[e]);
                        break;
                    }
                announce();
                groups[(e / kPerGroup + 1) % kGroups].insert(0, elements[e]);
                announce();
            }
        }
    });
    if (heard == 0)
        std::puts("no observer heard a change");
    return seconds;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);

    // KORVANE_GROUPS_BENCH_PART=drag or model runs one part (for profiling).
    const QByteArray part = qgetenv("KORVANE_GROUPS_BENCH_PART");
    bool ok = true;
    if (part.isEmpty() || part == "drag") {
        constexpr int kSteps = 20000;
        const double drag = dragSteps(kSteps);
        const double handDrag = handDragSteps(kSteps);
        std::printf("%d drag steps over 30 tiles: %.2f ms, by hand %.2f ms\n", kSteps, drag * 1e3, handDrag * 1e3);
        ok = korvaneBenchGoal("drag step / plain exchange and 30 frame updates", drag / handDrag, "<=", 2.0);
    }
    if (part.isEmpty() || part == "model") {

        constexpr int kRounds = 400;
        const double changes = modelChanges(kRounds);
        const double handChanges = handModelChanges(kRounds);
        std::printf("%d removals and inserts with %d observers: %.2f ms, by hand %.2f ms\n", kRounds * 60, kObservers,
                    changes * 1e3, handChanges * 1e3);
        ok = korvaneBenchGoal("group-controller changes / plain lists and hand calls", changes / handChanges, "<=", 1.5) && ok;
    }
    return ok ? 0 : 1;
}
