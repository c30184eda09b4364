// A sequential value applied by the simple edit panel to 1,000 selected versions (transactions,
// undo registration, a notification per change) against a hand-written loop that sets the same
// captions on the same versions in one transaction; rounds alternate, the fastest of each counts.
#include "bench/KorvaneBenchGoal.h"
#include "bench/info/KXInfoBenchHome.h"

#include "app/info/KXEditPanelKinds.h"
#include "datastore/KDManagedObject.h"
#include "datastore/KDManagedObjectContext.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoVersion.h"
#include "model/tests/KXModelTestSupport.h"
#include "platform/core/KPKeyValueCoding.h"

#include <QApplication>
#include <QLineEdit>
#include <QTemporaryDir>
#include <cstdio>

namespace {

// Builds versions with one clip each, then lets the panel and the loop take turns writing numbered
// captions to them. objects and versions hold the same versions in the same order, so the number
// in a caption is the position in the list plus one. After each panel run the last caption is
// checked, and after the final round the loop's is too. A mismatch ends the program with its own
// exit code, while the measured ratio is only reported.
constexpr int kBenchVersions = 1000;
constexpr int kBenchRounds = 7;

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    // The environment has to be in place before QApplication and the library are created.
    kxInfoBenchHome(home);
    QApplication app(argc, argv);
    KXLibraryFixture library;
    QVariantList objects;
    QList<KXVideoVersionRef> versions;
    for (int i = 0; i < kBenchVersions; ++i) {
        auto clip = library.insert<KXVideoClip>(QStringLiteral("VideoClip"));
        auto version = library.insert<KXVideoVersion>(QStringLiteral("VideoVersion"));
        version->setVideoClip(clip);
        versions.append(version);
        objects.append(kpObjectValue(version));
    }
    // Saves the inserts now, so the timed edits don't start with them pending.
    library.context->save();
    auto panel = std::make_shared<KXSimpleEditPanelController>();
    if (!panel->loadWindow())
        return 1;
    panel->setPanelTitle(QStringLiteral("Edit Take"));
    panel->setEditedObjects(objects);
    panel->setPrimaryEditedObject(objects.first());
    panel->setEditedKeyPath(QStringLiteral("caption"));

    int round = 0;
    // Starts above any real timing, so the first round always replaces it.
    double panelFastest = 1e9;
    double loopFastest = 1e9;
    for (int r = 0; r < kBenchRounds; ++r) {
        // The round number makes each text new, so every round really changes the captions.
        const QString value = QStringLiteral("Take%1_").arg(++round);
        panelFastest = std::min(panelFastest, korvaneBenchFastest(1, [&] {
                                    panel->resetController();
                                    panel->setNextStringValue(value);
                                    // Counting starts at 0001, so the 1,000th version ends in
                                    // 1000, as in Take1_1000. The check below has that number
                                    // written out and must follow kBenchVersions.
                                    panel->sequentialSuffixTextField()->setText(QStringLiteral("0001"));
                                    panel->apply();
                                }));
        if (versions.last()->caption() != value + QStringLiteral("1000"))
            return 3;
        // Drops the panel's undo actions outside the timing, so they don't pile up over the
        // rounds.
        KDUndoManager::sharedManager()->removeAllActions();
        const QString other = QStringLiteral("Loop%1_").arg(round);
        loopFastest = std::min(loopFastest, korvaneBenchFastest(1, [&] {
                                   KDManagedObjectContext* context = library.context.get();
                                   const auto transaction = context->beginTransactionWithName(QString());
                                   // Pads to four digits like the panel's suffix: index 0 gives
                                   // 0001 and index 999 gives 1000.
                                   for (int i = 0; i < kBenchVersions; ++i)
                                       kpSetValueForKeyPath(objects.at(i),
                                                            other + QStringLiteral("%1").arg(i + 1, 4, 10, QLatin1Char('0')),
                                                            QStringLiteral("caption"));
                                   context->endTransaction(transaction);
                               }));
    }
    // Only the last round's text is still there to check, Loop7_1000 with seven rounds.
    if (versions.last()->caption() != QStringLiteral("Loop%1_1000").arg(round))
        return 2;
    std::printf("panel apply %.4f s, hand-written loop %.4f s (%d versions, fastest of %d)\n", panelFastest, loopFastest,
                kBenchVersions, kBenchRounds);
    korvaneBenchGoal("sequential apply to 1,000 versions against the loop", panelFastest / loopFastest, "<=", 3.0, "x");
    return 0;
}
