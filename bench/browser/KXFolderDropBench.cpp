// Validating 100 drag moves of 1,000 dragged versions over a bin of the current project, against
// one resolution of the 1,000 URIs (with the camera-roll scan it includes) plus 100 checks of the
// drop rule written by hand, in the same run.
#include "app/browser/KXFolderViewControllerDataSource.h"
#include "bench/KorvaneBenchGoal.h"
#include "datastore/KDManagedObjectContext.h"
#include "datastore/KDModelManager.h"
#include "model/KXFolder.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXMediaBinInfo.h"
#include "model/KXVersion.h"
#include "model/KXVideoClip.h"
#include "platform/core/KPFolders.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/store/KPManagedObjectModel.h"
#include "platform/ui/KPDragOperation.h"
#include "platform/ui/KPPasteboard.h"
#include "platform/ui/KPTreeController.h"
#include "shared/library/KXDragNDrop.h"
#include "shared/library/KXSelectionController.h"
#include "shared/library/ui/KXFolderTreeController.h"

#include <QApplication>
#include <QDir>
#include <QMimeData>

namespace {
constexpr int kFolderDropBenchVersions = 1000;
constexpr int kFolderDropBenchMoves = 100;
constexpr int kFolderDropBenchRuns = 5;
} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    const QString folder = KPFolders::makeTemporaryFolder(QStringLiteral("folder-drop-bench"));
    const QStringList models = KPManagedObjectModel::installedModelFilePaths();
    auto manager = std::make_unique<KDModelManager>(QDir(folder).filePath(QStringLiteral("Library.kxdb")),
                                                    models.isEmpty() ? QString() : models.last());
    auto context = manager->registerNewManagedObjectContextWithName(QStringLiteral("managedObjectContext"));
    KDManagedObjectContext* c = context.get();
    const KXFolderRef project = XMManagedObjectContext::insertNewProjectWithName(c, QStringLiteral("P"));
    // Both bins belong to the one project that becomes current below, so a move between them meets
    // the drop rule.
    const KXFolderRef from = XMManagedObjectContext::insertNewMediaBinWithParent(c, project, QStringLiteral("From"));
    const KXFolderRef to = XMManagedObjectContext::insertNewMediaBinWithParent(c, project, QStringLiteral("To"));
    QList<KPManagedObjectRef> versions;
    for (int i = 0; i < kFolderDropBenchVersions; ++i) {
        auto clip = std::dynamic_pointer_cast<KXVideoClip>(c->insertNewObjectForEntityForName(QStringLiteral("VideoClip")));
        versions.append(XMManagedObjectContext::insertNewVersionWithResourceOwner(c, clip, from->mediaBinInfo()));
    }
    // Saved before the archive is made, so that its URIs name objects already in the store.
    c->save();
    auto selection = std::make_shared<KXSelectionController>(context);
    selection->initSingleton();
    selection->setCurrentProject(project);
    KXFolderTreeController tree;
    tree.setProjectFolder(project);
    KXFolderViewControllerDataSource source(selection, tree);

    KPPasteboard pasteboard;
    pasteboard.declareTypes({KXVersionsDragType}, nullptr);
    const QByteArray archive = KXDragNDrop::archiveForManagedObjects(versions);
    pasteboard.setData(archive, KXVersionsDragType);
    // One mime object serves all the moves, as in a real drag, where only the pointer's position
    // changes between two validations.
    const std::unique_ptr<QMimeData> drag(pasteboard.makeMimeData());
    // Looks for the destination's node among the root's direct children, comparing the represented
    // objects; it stays null if none matches.
    KPTreeNode* target = nullptr;
    for (const auto& node : tree.arrangedRoot()->childNodes())
        if (kpObjectFromValue<KXFolder>(node->representedObject()) == to)
            target = node.get();
    std::printf("dragged versions: %d, moves per drag: %d\n", kFolderDropBenchVersions, kFolderDropBenchMoves);

    size_t sink = 0;
    const double baseline = korvaneBenchFastest(kFolderDropBenchRuns, [&] {
        // The context's lock covers the resolution alone; the scan and the rule checks below run
        // without it.
        c->lock();
        const auto resolved = KXDragNDrop::resolveManagedObjects(c, archive);
        c->unlock();
        // The resolution includes telling whether the versions come from a camera roll.
        bool fromCameraRoll = false;
        // A failed resolution is scanned as an empty list. The scan stops at the first version
        // from a camera roll; the versions here lie in an ordinary bin, so it passes over all
        // 1,000, its longest case.
        for (const KPManagedObjectRef& object : resolved.value_or(QList<KPManagedObjectRef>())) {
            const auto version = std::static_pointer_cast<KXVersion>(object);
            const KXFolderRef bin = version->mediaBin() ? version->mediaBin()->folder() : nullptr;
            if (bin && (bin->isCameraRollFolder() || bin->isCameraRollRootFolder())) {
                fromCameraRoll = true;
                break;
            }
        }
        // The conditional spans the whole sum: a resolved archive adds 1,000 plus 0 or 1 for the
        // camera roll, a failed one adds 0.
        sink += resolved ? size_t(resolved->size()) + fromCameraRoll : 0;
        for (int move = 0; move < kFolderDropBenchMoves; ++move) {
            // The rule is worked out afresh for every move, not once before the loop, so the
            // baseline pays for 100 checks. With a move worth 16 they add 1,600 to the sink, 2,600
            // a run with the resolved versions.
            const bool bin = to->isMediaBinFolder() && to->projectFolder() == selection->currentProject();
            sink += bin ? KPDragOperationMove : KPDragOperationNone;
        }
    });
    // Collects the bits of every answer: 16 | 16 stays 16, while a single answer with another bit
    // set would make the value differ from a plain move.
    unsigned answer = 0;
    const double measured = korvaneBenchFastest(kFolderDropBenchRuns, [&] {
        for (int move = 0; move < kFolderDropBenchMoves; ++move)
            answer |= source.validateDrop(drag.get(), target, -1);
        // Closes the drag inside the timed part, so that each run is a drag of its own. The
        // baseline resolves the URIs once a run, and a limit of 1.2 leaves no room for resolving
        // them again at each move.
        source.draggingEnded();
    });
    std::printf("operation answered: %u (move 16)\n", answer);
    const bool ok = korvaneBenchGoal("100 drag moves of 1,000 versions / one resolution and 100 rule checks",
                                     measured / baseline, "<=", 1.2);
    std::printf("(checksum %zu)\n", sink);
    context.reset();
    manager.reset();
    QDir(folder).removeRecursively();
    // Speed alone does not pass: the collected answer must also be a move, so quickly refusing
    // every drop would still fail the run.
    return ok && answer == KPDragOperationMove ? 0 : 1;
}
