// The offload wizard against baselines in the same run: the preview of a synthetic scan of 2,000
// clips (500 of them image sequences) with 2,000 sidecars, started by the step to the
// destinations while the main loop turns, against the same registration operations run on a
// queue without the wizard, with the longest main-thread stall meanwhile against the preview's
// time; and 100 title refreshes of the review step over a scan with 10,000 sidecars against one
// computation of its summary.
#include "bench/KorvaneBenchGoal.h"

#include "app/ingest/KXOffloadMediaFileSelectionWizardStep.h"
#include "app/wizards/KXDestinationPathSelectionWizardStep.h"
#include "app/wizards/KXOffloadMediaWizard.h"
#include "app/wizards/KXWizardPanelController.h"
#include "datastore/KDManagedObjectContext.h"
#include "datastore/KDModelManager.h"
#include "inputdevice/KIDImportItems.h"
#include "jobs/common/KXJobsModelAccess.h"
#include "jobs/registration/KXRegisterClipsOperation.h"
#include "mediafiles/XBFile.h"
#include "mediafiles/XBHeaderInfo.h"
#include "mediafiles/XBMovieClip.h"
#include "mediafiles/XBSequenceClip.h"
#include "platform/core/KPOperationQueue.h"
#include "model/KXFolder.h"
#include "model/KXManagedObjectContextInserts.h"
#include "platform/core/KPFolders.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/store/KPManagedObjectModel.h"
#include "platform/ui/KPPresenter.h"
#include "shared/library/KXSelectionController.h"
#include "shared/media/KXFilePattern.h"
#include "shared/media/KXModalOperationFactory.h"
#include "utilities/operations/KUSingleThreadOperationQueue.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <cstdio>

namespace {

constexpr int kOffloadBenchMovies = 1500;
constexpr int kOffloadBenchSequences = 500;
constexpr int kOffloadBenchFrames = 4;
constexpr int kOffloadBenchSidecarsPerClip = 5; // for the title refreshes: 10,000 in all
constexpr int kOffloadBenchRefreshes = 100;
constexpr int kOffloadBenchPreviewRounds = 5;
constexpr int kOffloadBenchTitleRounds = 5;
const QString kOffloadBenchGeneric = QStringLiteral("com.korvane.importPlugin.generic");

// A movie whose header names its reel after the file, so that nothing reads its bytes.
class KXOffloadBenchMovie : public XBMovieClip
{
public:
    qint32 duration() const override { return 48; }

protected:
    void createHeaderInfo() override
    {
        setHeaderInfo(
            XBHeaderInfo::headerInfoWithDictionary({{QStringLiteral("reelName"), QFileInfo(path()).completeBaseName()}}));
    }
};

void offloadBenchWrite(const QString& path)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(QByteArray(256, 'k'));
}

// The card on disk: movies and sequences, each clip with one sidecar of its own; and for the
// title refreshes the same clips with five sidecars each.
struct KXOffloadBenchCard
{
    explicit KXOffloadBenchCard(const QString& folder) : root(folder + QStringLiteral("/A001R1"))
    {
        QDir().mkpath(root + QStringLiteral("/CLIPS"));
        QDir().mkpath(root + QStringLiteral("/META"));
        QList<std::shared_ptr<XBClip>> clips;
        QStringList names;
        for (int i = 0; i < kOffloadBenchMovies; ++i) {
            const QString name = QStringLiteral("A001C%1").arg(i + 1, 4, 10, QLatin1Char('0'));
            const QString path = root + QStringLiteral("/CLIPS/") + name + QStringLiteral(".mov");
            offloadBenchWrite(path);
            auto movie = XBFile::fileWithPath<KXOffloadBenchMovie>(path);
            movie->setImportPluginIdentifier(kOffloadBenchGeneric);
            clips.append(movie);
            names.append(name);
        }
        for (int s = 0; s < kOffloadBenchSequences; ++s) {
            const QString name = QStringLiteral("B001C%1").arg(s + 1, 4, 10, QLatin1Char('0'));
            const QString folder = root + QStringLiteral("/SEQ/") + name;
            QDir().mkpath(folder);
            for (int f = 0; f < kOffloadBenchFrames; ++f)
                offloadBenchWrite(folder + QStringLiteral("/%1_%2.dpx").arg(name).arg(f, 7, 10, QLatin1Char('0')));
            auto sequence = XBSequenceClip::clipWithFolder(folder);
            if (sequence && !sequence->headerInfo())
                sequence->setHeaderInfo(XBHeaderInfo::headerInfoWithDictionary({{QStringLiteral("reelName"), name}}));
            if (sequence)
                sequence->setImportPluginIdentifier(kOffloadBenchGeneric);
            clips.append(sequence);
            names.append(name);
        }
        for (qsizetype i = 0; i < clips.size(); ++i) {
            if (!clips[i])
                continue;
            const QString sidecar = root + QStringLiteral("/CLIPS/") + names[i] + QStringLiteral(".xml");
            offloadBenchWrite(sidecar);
            auto item = std::make_shared<KIDClipImportItem>();
            item->setClip(clips[i]);
            item->setSidecarFiles({XBFile::fileWithPath<XBSidecarFile>(sidecar)});
            previewItems.append(item);
            QList<std::shared_ptr<XBSidecarFile>> many;
            for (int k = 0; k < kOffloadBenchSidecarsPerClip; ++k) {
                const QString path = root + QStringLiteral("/META/%1_%2.xml").arg(names[i]).arg(k);
                offloadBenchWrite(path);
                many.append(XBFile::fileWithPath<XBSidecarFile>(path));
            }
            auto titled = std::make_shared<KIDClipImportItem>();
            titled->setClip(clips[i]);
            titled->setSidecarFiles(many);
            titleItems.append(titled);
        }
    }

    QString root;
    QList<KIDClipImportItemRef> previewItems;
    QList<KIDClipImportItemRef> titleItems;
};

// A library with a project selected, its scratch context, and the wizard prepared on the card
// (its panel not shown, step 0 scanning nothing: its output is the benchmark's).
struct KXOffloadBenchLibrary
{
    explicit KXOffloadBenchLibrary(const QString& folder)
    {
        const QStringList models = KPManagedObjectModel::installedModelFilePaths();
        manager = std::make_unique<KDModelManager>(QDir(folder).filePath(QStringLiteral("Library.kxdb")),
                                                   models.isEmpty() ? QString() : models.last());
        KXJobsModelAccess::setModelManager(manager.get());
        context = manager->registerNewManagedObjectContextWithName(QStringLiteral("managedObjectContext"));
        scratch = manager->registerNewUnsaveableManagedObjectContextWithName(
            QStringLiteral("managedObjectContextForDummyCopyItems"));
        project = XMManagedObjectContext::insertNewProjectWithName(context.get(), QStringLiteral("Feature"));
        context->save();
        selection = std::make_shared<KXSelectionController>(context);
        selection->initSingleton();
        selection->setCurrentProject(project);
    }
    ~KXOffloadBenchLibrary()
    {
        selection.reset();
        KXJobsModelAccess::setModelManager(nullptr);
    }

    std::shared_ptr<KXOffloadMediaWizard> wizard(const QString& card, const QList<KIDClipImportItemRef>& items) const
    {
        auto made = KXOffloadMediaWizard::create(selection);
        if (!made || !made->prepareWizard())
            return nullptr;
        made->setScanDirectory(card);
        // Step 0 without a folder never scans (also when Back makes it active).
        made->mediaFileWizardStepController()->setScanDirectory(QString());
        made->setDummyCopyItemsContext(scratch);
        QVariantList values;
        for (const KIDClipImportItemRef& item : items)
            values.append(kpObjectValue(item));
        made->mediaFileWizardStepController()->setOutput({{KXMediaFileSelectionWizardStep::clipImportItemsKey, values}});
        return made;
    }

    std::unique_ptr<KDModelManager> manager;
    KDManagedObjectContextRef context;
    KDManagedObjectContextRef scratch;
    KXFolderRef project;
    std::shared_ptr<KXSelectionController> selection;
};

struct KXOffloadBenchPreview
{
    double seconds = 0;      // from the step to the items handed over
    double longestStall = 0; // the longest time the main loop did not turn meanwhile
    double stepReturn = 0;   // the step's own call
    qsizetype items = 0;
};

// Next on the review step, then the loop turned (a 1 ms timer noting every turn) until the
// destination step has its preview items.
KXOffloadBenchPreview offloadBenchPreview(KXOffloadMediaWizard& wizard)
{
    KXWizardPanelController& panel = *wizard.wizardPanelController();
    KXDestinationPathSelectionWizardStep& step = *wizard.clipsCopyWizardStepController();
    // Back on the review step the last preview is rolled back in the background; the operator
    // takes longer to return than that.
    if (panel.currentStepIndex() != 0)
        panel.previousStep();
    KXOffloadMediaWizard::previewQueue().waitUntilAllOperationsAreFinished();
    QCoreApplication::processEvents();
    KXOffloadBenchPreview run;
    QElapsedTimer clock;
    qint64 last = 0;
    auto note = [&] {
        const qint64 now = clock.nsecsElapsed();
        run.longestStall = std::max(run.longestStall, double(now - last) * 1e-9);
        last = now;
    };
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, note);
    clock.start();
    ticker.start();
    panel.nextStep();
    run.stepReturn = double(clock.nsecsElapsed()) * 1e-9;
    while (!step.canEditDestinationPath())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    run.seconds = double(clock.nsecsElapsed()) * 1e-9;
    // The turn that handed the items over ends here.
    note();
    ticker.stop();
    run.items = step.providedCopyItems().size();
    return run;
}

// The same registrations without the wizard: a factory with the wizard's settings over the same
// items, its operations on a queue, waited for; the scratch context rolled back before and after.
double offloadBenchBaseline(const KXOffloadBenchLibrary& library, const QString& card,
                            const QList<KIDClipImportItemRef>& items, qsizetype* versions)
{
    library.scratch->lock();
    library.scratch->rollback();
    library.scratch->unlock();
    QElapsedTimer clock;
    clock.start();
    auto factory = std::make_shared<KXModalOperationFactory>();
    factory->setManagedObjectContext(library.scratch);
    factory->setCameraRollFolder(library.project->cameraRollFolder());
    factory->setCameraRollName(QStringLiteral("12/17/26, 2:00 PM A001R1"));
    factory->setClipImportItems(items);
    factory->setResidualImportItems({});
    factory->setFileIgnorePredicate(
        KXFilePatternPredicateFactory::predicateForDefaultsKey(QStringLiteral("fileIgnorePatterns")));
    factory->setProjectFolder(library.project);
    factory->setMediaBinName(QStringLiteral("A001R1"));
    factory->setAbsoluteScanDirectory(card);
    factory->setTheCopyOptions(KXOffloadMediaWizard::generalCopyOptions());
    factory->setShouldCopyVersionsToMediaBin(true);
    {
        KUSingleThreadOperationQueue queue;
        queue.addOperations(factory->dummyVersionOperations(), true);
    }
    const double seconds = double(clock.nsecsElapsed()) * 1e-9;
    if (const auto clips = factory->registerClipsOperation())
        *versions = clips->versionIDs().size();
    // The wizard's preview starts from a context its own last one left, rolled back.
    library.scratch->lock();
    library.scratch->rollback();
    library.scratch->unlock();
    return seconds;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    KPPresenter::install(std::make_unique<KPScriptedPresenter>());
    const QString folder = KPFolders::makeTemporaryFolder(QStringLiteral("offload-wizard-bench"));
    bool holds = true;
    {
        const KXOffloadBenchCard card(folder);
        const KXOffloadBenchLibrary library(folder);
        const std::shared_ptr<KXOffloadMediaWizard> wizard = library.wizard(card.root, card.previewItems);
        if (!wizard) {
            std::printf("the wizard could not be prepared\n");
            return 1;
        }

        double baseline = 1e9;
        KXOffloadBenchPreview fastest;
        fastest.seconds = 1e9;
        double worstStallRatio = 0;
        qsizetype versions = 0;
        for (int round = 0; round < kOffloadBenchPreviewRounds; ++round) {
            baseline = std::min(baseline, offloadBenchBaseline(library, card.root, card.previewItems, &versions));
            const KXOffloadBenchPreview run = offloadBenchPreview(*wizard);
            worstStallRatio = std::max(worstStallRatio, run.longestStall / run.seconds);
            if (run.seconds < fastest.seconds)
                fastest = run;
        }
        std::printf("preview of %lld clips (%d sequences), %lld sidecars: %.1f ms to the items (%lld), step returned "
                    "in %.1f ms, longest main-thread stall %.1f ms; the registrations on a queue %.1f ms (%lld versions)\n",
                    qlonglong(card.previewItems.size()), kOffloadBenchSequences, qlonglong(card.previewItems.size()),
                    fastest.seconds * 1e3, qlonglong(fastest.items), fastest.stepReturn * 1e3, fastest.longestStall * 1e3,
                    baseline * 1e3, qlonglong(versions));
        holds = korvaneBenchGoal("longest main-thread stall / preview registration (worst round)", worstStallRatio,
                                 "<=", 0.1, "x") &&
                holds;
        holds =
            korvaneBenchGoal("preview registration / registrations on a queue", fastest.seconds / baseline, "<=", 1.5, "x") &&
            holds;

        // Title refreshes: the review step current, its output just changed.
        const std::shared_ptr<KXOffloadMediaWizard> titled = library.wizard(card.root, card.titleItems);
        KXWizardPanelController& panel = *titled->wizardPanelController();
        QVariantList values;
        for (const KIDClipImportItemRef& item : card.titleItems)
            values.append(kpObjectValue(item));
        const double summary =
            korvaneBenchFastest(kOffloadBenchTitleRounds, [&] { KXOffloadMediaWizard::fileSummary(card.titleItems, {}); });
        const double refreshes = korvaneBenchFastest(kOffloadBenchTitleRounds, [&] {
            titled->mediaFileWizardStepController()->setOutput({});
            titled->mediaFileWizardStepController()->setOutput({{KXMediaFileSelectionWizardStep::clipImportItemsKey, values}});
            for (int i = 0; i < kOffloadBenchRefreshes; ++i)
                panel.updateTitles();
        });
        std::printf("%d title refreshes over %lld sidecars: %.2f ms, one summary %.2f ms (\"%s\")\n", kOffloadBenchRefreshes,
                    qlonglong(card.titleItems.size()) * kOffloadBenchSidecarsPerClip, refreshes * 1e3, summary * 1e3,
                    qPrintable(panel.subTitle()));
        holds = korvaneBenchGoal("100 title refreshes / one summary", refreshes / summary, "<=", 1.2, "x") && holds;
    }
    QDir(folder).removeRecursively();
    return holds ? 0 : 1;
}
