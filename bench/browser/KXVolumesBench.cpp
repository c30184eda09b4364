// The volumes list re-arranged on a mount notification: 2,000 library volumes with a search
// text and the online filter set, against a hand-written filter and stable sort of the same
// objects with the same case and diacritic folding, measured in the same run.
#include "app/browser/KXVolumesController.h"
#include "bench/KorvaneBenchGoal.h"

#include "datastore/KDManagedObjectContext.h"
#include "datastore/KDModelManager.h"
#include "model/KXVolume.h"
#include "platform/core/KPFolders.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/core/KPNotificationCenter.h"
#include "platform/store/KPFetchRequest.h"
#include "platform/store/KPManagedObjectModel.h"
#include "platform/store/predicates/KPPredicate.h"
#include "platform/ui/KPArrayController.h"
#include "shared/library/KXSelectionController.h"
#include "shared/library/KXVolumeController.h"

#include <QApplication>
#include <QDir>
#include <algorithm>
#include <cstdio>

namespace {
constexpr int kVolumesBenchVolumes = 2000;
constexpr int kVolumesBenchRounds = 20;
constexpr int kVolumesBenchRuns = 15;
const QString kVolumesBenchText = QStringLiteral("shuttle 1");

void volumesBenchFill(KDManagedObjectContext* context)
{
    for (int i = 0; i < kVolumesBenchVolumes; ++i) {
        auto volume =
            std::dynamic_pointer_cast<KXVolume>(context->insertNewObjectForEntityForName(QStringLiteral("Volume")));
        // Labels in no order, some with accents and capitals; a third offline.
        const int n = (i * 7919) % kVolumesBenchVolumes;
        volume->setLabel(n % 5 == 0 ? QStringLiteral("Shuttlé %1").arg(n) : QStringLiteral("card_%1").arg(n));
        volume->setMountPath(n % 3 == 0 ? QStringLiteral("/media/dit/SHUTTLE %1").arg(n)
                                        : QStringLiteral("/media/dit/card_%1").arg(n));
        volume->setDiskUuid(QStringLiteral("uuid-%1").arg(i));
        volume->setIsOffline(i % 3 == 0);
    }
    context->save();
}

// What the list shows, written out by hand.
QList<KXVolumeRef> volumesBenchByHand(const QList<KXVolumeRef>& volumes)
{
    const unsigned folding = KPCaseInsensitivePredicateOption | KPDiacriticInsensitivePredicateOption;
    const QString text = kpFoldedString(kVolumesBenchText, folding);
    QList<KXVolumeRef> kept;
    for (const KXVolumeRef& volume : volumes) {
        if (volume->isOffline().value_or(false))
            continue;
        if (kpFoldedString(volume->label(), folding).contains(text) ||
            kpFoldedString(volume->mountPath(), folding).startsWith(text))
            kept.append(volume);
    }
    std::stable_sort(kept.begin(), kept.end(),
                     [](const KXVolumeRef& a, const KXVolumeRef& b) { return a->label() < b->label(); });
    return kept;
}
} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    const QString folder = KPFolders::makeTemporaryFolder(QStringLiteral("volumes-bench"));
    KDModelManager manager(QDir(folder).filePath(QStringLiteral("Library.kxdb")),
                           KPManagedObjectModel::installedModelFilePaths().last());
    const KDManagedObjectContextRef context = manager.registerNewManagedObjectContextWithName(QStringLiteral("main"));
    volumesBenchFill(context.get());

    // No current folder: the list holds the library's volumes, read afresh on every mount change.
    auto selection = std::make_shared<KXSelectionController>(context);
    selection->initSingleton();
    KXVolumesController controller(context, selection);
    controller.initSingleton();
    controller.updateVolumesOnlineFilterWithIdentifier(QStringLiteral("Online"));
    controller.updateVolumesSearchText(kVolumesBenchText);

    QList<KXVolumeRef> volumes;
    for (const KPManagedObjectRef& object : context->executeFetchRequest(KPFetchRequest(QStringLiteral("Volume"))))
        volumes.append(std::dynamic_pointer_cast<KXVolume>(object));
    const QList<KXVolumeRef> expected = volumesBenchByHand(volumes);
    const QVariantList listed = controller.arrayController()->arrangedObjects();
    bool same = listed.size() == expected.size();
    for (qsizetype i = 0; same && i < listed.size(); ++i)
        same = kpObjectFromValue(listed[i]) == expected[i];
    std::printf("volumes listed: %lld of %d (hand-written list %s)\n", qlonglong(listed.size()), kVolumesBenchVolumes,
                same ? "equal" : "DIFFERENT");

    qsizetype sink = 0;
    // The two sides alternate round by round, the fastest round of each kept, so that a burst of
    // load on the shared machine falls on both rather than on one.
    double byHand = 1e9, list = 1e9;
    for (int run = 0; run < kVolumesBenchRuns * kVolumesBenchRounds; ++run) {
        byHand = std::min(byHand, korvaneBenchFastest(1, [&] { sink += volumesBenchByHand(volumes).size(); }));
        list = std::min(list, korvaneBenchFastest(1, [&] {
                            KPNotificationCenter::defaultCenter().post(KXMountedVolumesChangedNotification);
                            sink += controller.arrayController()->arrangedObjects().size();
                        }));
    }
    byHand *= kVolumesBenchRounds;
    list *= kVolumesBenchRounds;
    // Where the time goes: the fetch of the library's volumes and the arranging alone.
    const double fetchOnly = korvaneBenchFastest(5, [&] {
        for (int i = 0; i < kVolumesBenchRounds; ++i)
            sink += context->executeFetchRequest(KPFetchRequest(QStringLiteral("Volume"))).size();
    });
    QVariantList values;
    for (const KXVolumeRef& volume : volumes)
        values.append(kpObjectValue(volume));
    const double arrangeOnly = korvaneBenchFastest(5, [&] {
        for (int i = 0; i < kVolumesBenchRounds; ++i)
            sink += controller.arrayController()->arrangeObjects(values).size();
    });
    std::printf("per round: hand-written %.2f ms, on a mount notification %.2f ms (its fetch %.2f ms, its filter and "
                "sort %.2f ms) (%lld)\n",
                byHand * 1000 / kVolumesBenchRounds, list * 1000 / kVolumesBenchRounds,
                fetchOnly * 1000 / kVolumesBenchRounds, arrangeOnly * 1000 / kVolumesBenchRounds, qlonglong(sink % 7));
    const bool ok = korvaneBenchGoal("2,000 volumes re-arranged on a mount notification / hand-written filter and sort",
                                     list / byHand, "<=", 2.0, "x");
    return ok && same ? 0 : 1;
}
