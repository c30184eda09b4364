// The offload file selection step against hand-written baselines in the same run: the camera-
// import benchmark's card of 10,000 files, scanned once by the real scanner for the generic device
// and its reports replayed by a scripted scanner into a step shown offscreen, against a delegate
// that keeps the same top-level list, sets the same check states and shows the same tree once the
// scan ends in the step's outline model and columns, in a view of the outline's size and column
// widths (main-thread time: the thread's CPU time, so that waits for a core on a loaded machine
// count on neither side); the same for a card of 8,000 top-level rows (2,000 clips with an XML
// each and 6,000 documents), shown only; and markAll: over that card's 10,000 rows with partial
// ingest, against a bare outline step on the same rows.
#include "bench/KorvaneBenchCameraCard.h"
#include "bench/KorvaneBenchGoal.h"

#include "app/ingest/KXMediaFileSelectionTreeModel.h"
#include "app/ingest/KXOffloadMediaFileSelectionWizardStep.h"
#include "inputdevice/KIDInputDevice.h"
#include "inputdevice/KIDInputDeviceManager.h"
#include "mediafiles/XBClip.h"
#include "mediafiles/XBFile.h"
#include "mediafiles/XBPlaceholder.h"
#include "platform/core/KPFolders.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/ui/KPArrayController.h"
#include "platform/ui/KPPresenter.h"
#include "platform/ui/KPTreeController.h"
#include "shared/media/KXFilePattern.h"

#include <QApplication>
#include <QEventLoop>
#include <QSet>
#include <QTreeView>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

constexpr int kSelectionBenchClips = 2000;
constexpr int kSelectionBenchDocuments = 6000;
constexpr int kSelectionBenchRounds = 5;
const QString kSelectionBenchCard = QStringLiteral("/media/bench/CARD");
const QString kSelectionBenchDevice = QStringLiteral("com.korvane.importPlugin.generic");

// Reports nothing itself: the benchmark replays the card into its delegate.
class KXSelectionBenchScanner : public KIDPlaceholderImportFileScanner
{
public:
    void startScanning() override { running = true; }
    void stopScanning() override {}
    bool scanning() const override { return running; }
    QStringList ignoredFolders() const override { return {}; }
    QStringList ignoredFiles() const override { return {}; }
    bool running = false;
};

// A scan as its delegate hears it, report by report.
struct KXSelectionBenchReport
{
    enum Kind { Clip, UpdatedClip, Residual, Sidecar } kind;
    std::shared_ptr<XBFilePlaceholder> placeholder;
};

struct KXSelectionBenchCard
{
    QString root;
    std::vector<KXSelectionBenchReport> reports;
    int files = 0;
};

// The synthetic card: every clip, then every document.
KXSelectionBenchCard selectionBenchCard()
{
    KXSelectionBenchCard card;
    card.root = kSelectionBenchCard;
    card.files = kSelectionBenchClips * 2 + kSelectionBenchDocuments;
    for (int i = 0; i < kSelectionBenchClips; ++i) {
        const QString name = QStringLiteral("A001C%1").arg(i, 4, 10, QLatin1Char('0'));
        auto clip = std::make_shared<XBClipPlaceholder>();
        clip->setRepresentedObject(kpObjectValue(XBFile::fileWithPath<XBClip>(kSelectionBenchCard + '/' + name + ".mov")));
        clip->setPath(kSelectionBenchCard + '/' + name + ".mov");
        clip->setRelativePath(name + ".mov");
        clip->setInputDeviceIdentifier(kSelectionBenchDevice);
        auto xml = std::make_shared<XBFilePlaceholder>();
        xml->setRepresentedObject(
            kpObjectValue(XBFile::fileWithPath<XBSidecarFile>(kSelectionBenchCard + '/' + name + ".xml")));
        xml->setPath(kSelectionBenchCard + '/' + name + ".xml");
        xml->setRelativePath(name + ".xml");
        xml->setInputDeviceIdentifier(kSelectionBenchDevice);
        clip->addObjectToChildren(xml);
        card.reports.push_back({KXSelectionBenchReport::Clip, clip});
    }
    for (int i = 0; i < kSelectionBenchDocuments; ++i) {
        const QString path = kSelectionBenchCard + QStringLiteral("/DOCS/%1.txt").arg(i, 5, 10, QLatin1Char('0'));
        auto document = std::make_shared<XBFilePlaceholder>();
        document->setRepresentedObject(kpObjectValue(XBFile::fileWithPath<XBFile>(path)));
        document->setPath(path);
        document->setRelativePath(path.mid(kSelectionBenchCard.size() + 1));
        document->setInputDeviceIdentifier(kSelectionBenchDevice);
        card.reports.push_back({KXSelectionBenchReport::Residual, document});
    }
    return card;
}

// Hears a real scan and keeps its reports.
struct KXSelectionBenchRecorder : KIDPlaceholderImportFileScannerDelegate
{
    std::vector<KXSelectionBenchReport>* reports = nullptr;
    QEventLoop* loop = nullptr;
    bool finished = false;
    void fileScannerDidFindClipPlaceholder(KIDPlaceholderImportFileScanner*,
                                           const std::shared_ptr<XBClipPlaceholder>& placeholder) override
    {
        reports->push_back({KXSelectionBenchReport::Clip, placeholder});
    }
    void fileScannerDidUpdateClipPlaceholder(KIDPlaceholderImportFileScanner*,
                                             const std::shared_ptr<XBClipPlaceholder>& placeholder) override
    {
        reports->push_back({KXSelectionBenchReport::UpdatedClip, placeholder});
    }
    void fileScannerDidFindResidualPlaceholder(KIDPlaceholderImportFileScanner*,
                                               const std::shared_ptr<XBFilePlaceholder>& placeholder) override
    {
        reports->push_back({KXSelectionBenchReport::Residual, placeholder});
    }
    void fileScannerDidFindSidecarPlaceholder(KIDPlaceholderImportFileScanner*,
                                              const std::shared_ptr<XBFilePlaceholder>& placeholder) override
    {
        reports->push_back({KXSelectionBenchReport::Sidecar, placeholder});
    }
    void fileScannerDidFinish(KIDPlaceholderImportFileScanner*) override
    {
        finished = true;
        loop->quit();
    }
    void fileScannerDidAbort(KIDPlaceholderImportFileScanner*) override { loop->quit(); }
};

// The camera-import card written to a temporary folder and scanned by the real scanner with the
// generic device's layout and the step's file patterns; no reports when the scan fails.
KXSelectionBenchCard selectionBenchCameraCard()
{
    KXSelectionBenchCard card;
    card.root = KPFolders::makeTemporaryFolder(QStringLiteral("file-selection-bench"));
    card.files = korvaneBenchCameraCard(card.root);
    auto scanner = std::make_shared<KIDPlaceholderImportFileScanner>();
    KXFilePatternPredicateFactory::initialize();
    scanner->setIgnorePredicate(
        KXFilePatternPredicateFactory::predicateForDefaultsKey(QStringLiteral("fileIgnorePatterns")));
    scanner->setSinglePredicate(
        KXFilePatternPredicateFactory::predicateForDefaultsKey(QStringLiteral("fileSinglePatterns")));
    scanner->setSequencePredicate(
        KXFilePatternPredicateFactory::predicateForDefaultsKey(QStringLiteral("fileSequencePatterns")));
    scanner->setInputDeviceFileScannerItems({KIDInputDeviceManager::sharedManager()->genericInputDevice()->scannerItem()});
    scanner->setRootFolder(card.root);
    QEventLoop loop;
    KXSelectionBenchRecorder recorder;
    recorder.reports = &card.reports;
    recorder.loop = &loop;
    scanner->setDelegate(&recorder);
    scanner->startScanning();
    loop.exec();
    scanner->setDelegate(nullptr);
    if (!recorder.finished)
        card.reports.clear();
    return card;
}

std::shared_ptr<KXOffloadMediaFileSelectionWizardStep> selectionBenchStep(std::shared_ptr<KXSelectionBenchScanner>& scanner,
                                                                          const KXSelectionBenchCard& card)
{
    scanner = std::make_shared<KXSelectionBenchScanner>();
    KXMediaFileSelectionWizardStep::setFileScannerFactory([scanner] { return scanner; });
    auto step = KXOffloadMediaFileSelectionWizardStep::create(KIDInputDeviceManager::sharedManager()->genericInputDevice());
    KXMediaFileSelectionWizardStep::setFileScannerFactory({});
    step->setScanDirectory(card.root);
    step->view()->resize(800, 500);
    step->view()->show();
    // Shown and painted empty before the scan, as the hand-kept tree is: the timed work is the
    // scan's, not the first painting of the step's other controls.
    QCoreApplication::processEvents();
    return step;
}

// Turns the event loop until the tree view has painted its rows once (a view lays out and paints
// after a timer of its own, which one turn may not reach).
class KXSelectionBenchPaintWatch : public QObject
{
public:
    explicit KXSelectionBenchPaintWatch(QAbstractItemView* view) : mViewport(view->viewport())
    {
        mViewport->installEventFilter(this);
    }
    ~KXSelectionBenchPaintWatch() override { mViewport->removeEventFilter(this); }
    void waitForPaint()
    {
        for (int turn = 0; turn < 100 && !mPainted; ++turn)
            QCoreApplication::processEvents();
    }
    bool eventFilter(QObject*, QEvent* event) override
    {
        mPainted = mPainted || event->type() == QEvent::Paint;
        return false;
    }

private:
    QWidget* mViewport;
    bool mPainted = false;
};

void selectionBenchReplay(KXOffloadMediaFileSelectionWizardStep& step, KXSelectionBenchScanner& scanner,
                          const KXSelectionBenchCard& card)
{
    KXSelectionBenchPaintWatch painted(step.outlineView());
    step.becomeActive();
    for (const KXSelectionBenchReport& report : card.reports) {
        switch (report.kind) {
        case KXSelectionBenchReport::Clip:
            step.fileScannerDidFindClipPlaceholder(&scanner, std::static_pointer_cast<XBClipPlaceholder>(report.placeholder));
            break;
        case KXSelectionBenchReport::UpdatedClip:
            step.fileScannerDidUpdateClipPlaceholder(&scanner,
                                                     std::static_pointer_cast<XBClipPlaceholder>(report.placeholder));
            break;
        case KXSelectionBenchReport::Residual:
            step.fileScannerDidFindResidualPlaceholder(&scanner, report.placeholder);
            break;
        case KXSelectionBenchReport::Sidecar:
            step.fileScannerDidFindSidecarPlaceholder(&scanner, report.placeholder);
            break;
        }
    }
    scanner.running = false;
    step.fileScannerDidFinish(&scanner);
    QCoreApplication::processEvents();
    painted.waitForPaint();
    (void)step.output();
}

// The size and column widths of the step's outline once shown, which the hand-kept tree takes.
struct KXSelectionBenchOutlineShape
{
    QSize size;
    QList<int> widths;
};

// The same top-level list (a clip takes its children off the top level, a sidecar is listed
// when its clip is not), check states and shown tree, kept by hand: the step's outline model with
// its columns, in a tree view of the outline's size and column widths, shown and painted empty
// before the scan.
struct KXSelectionBenchHandTree
{
    explicit KXSelectionBenchHandTree(const KXSelectionBenchOutlineShape& shape)
    {
        tree.setChildrenKeyPath(QStringLiteral("children"));
        tree.setLeafKeyPath(QStringLiteral("isLeaf"));
        tree.setSortDescriptors({KPSortDescriptor(QStringLiteral("relativePath"))});
        view.setModel(new KXMediaFileSelectionTreeModel(tree, &view));
        view.resize(shape.size);
        for (int column = 0; column < shape.widths.size(); ++column)
            view.setColumnWidth(column, shape.widths[column]);
        view.show();
        QCoreApplication::processEvents();
    }
    KPTreeController tree;
    QTreeView view;
};

void selectionBenchHandReplay(KXSelectionBenchHandTree& hand, const KXSelectionBenchCard& card)
{
    KPTreeController& tree = hand.tree;
    KXSelectionBenchPaintWatch painted(&hand.view);
    QList<XBPlaceholder*> order;
    QSet<const XBPlaceholder*> top;
    const auto check = [](XBPlaceholder& row) {
        const auto* clip = dynamic_cast<const XBClipPlaceholder*>(&row);
        const bool locked = clip && !clip->clip();
        row.setIsSelectable(!locked && !row.parent());
        row.setEnabled(locked ? 0 : 1);
        for (const XBPlaceholderRef& child : row.children()) {
            child->setIsSelectable(false);
            child->setEnabled(1);
        }
    };
    const auto list = [&](XBPlaceholder& row) {
        if (!top.contains(&row)) {
            top.insert(&row);
            order.append(&row);
        }
    };
    for (const KXSelectionBenchReport& report : card.reports) {
        XBPlaceholder& row = *report.placeholder;
        if (report.kind == KXSelectionBenchReport::Clip || report.kind == KXSelectionBenchReport::UpdatedClip)
            for (const XBPlaceholderRef& child : row.children())
                top.remove(child.get());
        if (report.kind != KXSelectionBenchReport::UpdatedClip &&
            (report.kind != KXSelectionBenchReport::Sidecar || !row.parent() || !top.contains(row.parent().get())))
            list(row);
        check(row);
    }
    QVariantList content;
    content.reserve(order.size());
    for (XBPlaceholder* row : order)
        if (top.contains(row))
            content.append(kpObjectValue(row->shared_from_this()));
    tree.setContent(content);
    QCoreApplication::processEvents();
    painted.waitForPaint();
}

// The calling thread's CPU time, in seconds.
double selectionBenchThreadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// The least main-thread time of the rounds and the least wall time, in seconds.
struct KXSelectionBenchTimes
{
    double thread = 1e9;
    double wall = 1e9;
};

template <typename Work> void selectionBenchTime(KXSelectionBenchTimes& times, Work&& work)
{
    const double before = selectionBenchThreadSeconds();
    times.wall = std::min(times.wall, korvaneBenchFastest(1, work));
    times.thread = std::min(times.thread, selectionBenchThreadSeconds() - before);
}

// The step's outline as the step shows it before a scan.
KXSelectionBenchOutlineShape selectionBenchOutlineShape(const KXSelectionBenchCard& card)
{
    std::shared_ptr<KXSelectionBenchScanner> scanner;
    const auto step = selectionBenchStep(scanner, card);
    KXSelectionBenchOutlineShape shape;
    QTreeView* outline = step->outlineView();
    shape.size = outline->size();
    for (int column = 0; column < outline->model()->columnCount(); ++column)
        shape.widths.append(outline->columnWidth(column));
    return shape;
}

KXSelectionBenchTimes selectionBenchScan(bool handWritten, const KXSelectionBenchCard& card)
{
    KXSelectionBenchTimes times;
    const KXSelectionBenchOutlineShape shape = handWritten ? selectionBenchOutlineShape(card) : KXSelectionBenchOutlineShape();
    for (int round = 0; round < kSelectionBenchRounds; ++round) {
        if (handWritten) {
            // Made and dropped outside the time, as the step is.
            auto hand = std::make_unique<KXSelectionBenchHandTree>(shape);
            selectionBenchTime(times, [&] { selectionBenchHandReplay(*hand, card); });
            continue;
        }
        std::shared_ptr<KXSelectionBenchScanner> scanner;
        auto step = selectionBenchStep(scanner, card);
        selectionBenchTime(times, [&] { selectionBenchReplay(*step, *scanner, card); });
    }
    return times;
}

double selectionBenchMarking(bool bare, const KXSelectionBenchCard& card)
{
    std::shared_ptr<KXSelectionBenchScanner> scanner;
    std::shared_ptr<KXOffloadMediaFileSelectionWizardStep> offload;
    std::shared_ptr<KXOutlineWizardStepController> outline;
    if (bare) {
        outline = std::make_shared<KXOutlineWizardStepController>();
        QList<XBPlaceholderRef> rows;
        for (const KXSelectionBenchReport& report : card.reports)
            rows.append(report.placeholder);
        outline->setPlaceholders(rows);
        for (const XBPlaceholderRef& row : rows)
            outline->observeMarkedStateOfPlaceholder(row);
    } else {
        offload = selectionBenchStep(scanner, card);
        selectionBenchReplay(*offload, *scanner, card);
        outline = offload;
    }
    double fastest = 1e9;
    for (int round = 0; round < kSelectionBenchRounds; ++round) {
        outline->unmarkAll();
        QCoreApplication::processEvents();
        fastest = std::min(fastest, korvaneBenchFastest(1, [&] {
                               outline->markAll();
                               QCoreApplication::processEvents();
                           }));
    }
    return fastest;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    KPPresenter::install(std::make_unique<KPScriptedPresenter>());
    KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
    defaults.setBool(true, QStringLiteral("dontWarnNoC300Codec"));
    defaults.setBool(false, QStringLiteral("allowPartialIngest"));
    const KXSelectionBenchCard camera = selectionBenchCameraCard();
    const KXSelectionBenchCard card = selectionBenchCard();
    if (camera.reports.empty()) {
        std::printf("the camera-import card could not be scanned\n");
        return 1;
    }

    bool holds = true;
    for (const KXSelectionBenchCard* scanned : {&camera, &card}) {
        const KXSelectionBenchTimes hand = selectionBenchScan(true, *scanned);
        const KXSelectionBenchTimes scan = selectionBenchScan(false, *scanned);
        std::printf("a scan of %d files (%zu reports) replayed into the offload step: main thread %.3f ms (wall %.3f ms), "
                    "hand-kept tree %.3f ms (wall %.3f ms)\n",
                    scanned->files, scanned->reports.size(), scan.thread * 1e3, scan.wall * 1e3, hand.thread * 1e3,
                    hand.wall * 1e3);
        if (scanned == &camera)
            holds = korvaneBenchGoal("scan replay / hand-kept tree", scan.thread / hand.thread, "<=", 1.5, "x") && holds;
        else
            std::printf("the same for 8,000 top-level rows: %.2fx (shown only)\n", scan.thread / hand.thread);
    }
    QDir(camera.root).removeRecursively();

    defaults.setBool(true, QStringLiteral("allowPartialIngest"));
    const double bareMarking = selectionBenchMarking(true, card);
    const double marking = selectionBenchMarking(false, card);
    std::printf("markAll over %d rows with partial ingest: %.3f ms, bare outline step %.3f ms\n",
                kSelectionBenchClips + kSelectionBenchDocuments, marking * 1e3, bareMarking * 1e3);
    holds = korvaneBenchGoal("markAll / bare outline step", marking / bareMarking, "<=", 2.0, "x") && holds;
    defaults.removeObjectForKey(QStringLiteral("allowPartialIngest"));
    return holds ? 0 : 1;
}
