// The offload file selection step against hand-written baselines in the same run: a card of
// 10,000 files (2,000 clips with an XML each and 6,000 documents) replayed by a scripted scanner
// into a step shown offscreen, against a delegate that keeps the same top-level list, sets the
// same check states and shows the same tree once the scan ends; and markAll: over the 10,000 rows
// with partial ingest, against a bare outline step on the same rows.
#include "bench/KorvaneBenchGoal.h"

#include "app/ingest/KXOffloadMediaFileSelectionWizardStep.h"
#include "app/wizards/KXPlaceholderItemModels.h"
#include "inputdevice/KIDInputDeviceManager.h"
#include "mediafiles/XBClip.h"
#include "mediafiles/XBFile.h"
#include "mediafiles/XBPlaceholder.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/ui/KPArrayController.h"
#include "platform/ui/KPPresenter.h"
#include "platform/ui/KPTreeController.h"

#include <QApplication>
#include <QTreeView>
#include <cstdio>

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

struct KXSelectionBenchCard
{
    QList<std::shared_ptr<XBClipPlaceholder>> clips;
    QList<std::shared_ptr<XBFilePlaceholder>> documents;
};

KXSelectionBenchCard selectionBenchCard()
{
    KXSelectionBenchCard card;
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
        card.clips.append(clip);
    }
    for (int i = 0; i < kSelectionBenchDocuments; ++i) {
        const QString path = kSelectionBenchCard + QStringLiteral("/DOCS/%1.txt").arg(i, 5, 10, QLatin1Char('0'));
        auto document = std::make_shared<XBFilePlaceholder>();
        document->setRepresentedObject(kpObjectValue(XBFile::fileWithPath<XBFile>(path)));
        document->setPath(path);
        document->setRelativePath(path.mid(kSelectionBenchCard.size() + 1));
        document->setInputDeviceIdentifier(kSelectionBenchDevice);
        card.documents.append(document);
    }
    return card;
}

std::shared_ptr<KXOffloadMediaFileSelectionWizardStep> selectionBenchStep(std::shared_ptr<KXSelectionBenchScanner>& scanner)
{
    scanner = std::make_shared<KXSelectionBenchScanner>();
    KXMediaFileSelectionWizardStep::setFileScannerFactory([scanner] { return scanner; });
    auto step = KXOffloadMediaFileSelectionWizardStep::create(KIDInputDeviceManager::sharedManager()->genericInputDevice());
    KXMediaFileSelectionWizardStep::setFileScannerFactory({});
    step->setScanDirectory(kSelectionBenchCard);
    step->view()->resize(800, 500);
    step->view()->show();
    return step;
}

void selectionBenchReplay(KXOffloadMediaFileSelectionWizardStep& step, KXSelectionBenchScanner& scanner,
                          const KXSelectionBenchCard& card)
{
    step.becomeActive();
    for (const auto& clip : card.clips)
        step.fileScannerDidFindClipPlaceholder(&scanner, clip);
    for (const auto& document : card.documents)
        step.fileScannerDidFindResidualPlaceholder(&scanner, document);
    scanner.running = false;
    step.fileScannerDidFinish(&scanner);
    QCoreApplication::processEvents();
    (void)step.output();
}

// The same list, check states and shown tree, kept by hand.
void selectionBenchHandReplay(const KXSelectionBenchCard& card)
{
    KPTreeController tree;
    tree.setChildrenKeyPath(QStringLiteral("children"));
    tree.setLeafKeyPath(QStringLiteral("isLeaf"));
    tree.setSortDescriptors({KPSortDescriptor(QStringLiteral("relativePath"))});
    QTreeView view;
    view.setModel(new KXPlaceholderTreeModel(
        tree, {{QStringLiteral(" "), KXPlaceholderCheckKeyPath}, {QStringLiteral("Name"), QStringLiteral("relativePath")}},
        &view));
    view.resize(800, 500);
    view.show();
    QVariantList top;
    const auto check = [](XBPlaceholder& row, bool nested) {
        row.setIsSelectable(!nested);
        row.setEnabled(1);
    };
    for (const auto& clip : card.clips) {
        check(*clip, false);
        for (const XBPlaceholderRef& child : clip->children())
            check(*child, true);
        top.append(kpObjectValue(clip));
    }
    for (const auto& document : card.documents) {
        check(*document, false);
        top.append(kpObjectValue(document));
    }
    tree.setContent(top);
    QCoreApplication::processEvents();
}

double selectionBenchScan(bool handWritten, const KXSelectionBenchCard& card)
{
    double fastest = 1e9;
    for (int round = 0; round < kSelectionBenchRounds; ++round) {
        if (handWritten) {
            fastest = std::min(fastest, korvaneBenchFastest(1, [&] { selectionBenchHandReplay(card); }));
            continue;
        }
        std::shared_ptr<KXSelectionBenchScanner> scanner;
        auto step = selectionBenchStep(scanner);
        fastest = std::min(fastest, korvaneBenchFastest(1, [&] { selectionBenchReplay(*step, *scanner, card); }));
    }
    return fastest;
}

double selectionBenchMarking(bool bare, const KXSelectionBenchCard& card)
{
    std::shared_ptr<KXSelectionBenchScanner> scanner;
    std::shared_ptr<KXOffloadMediaFileSelectionWizardStep> offload;
    std::shared_ptr<KXOutlineWizardStepController> outline;
    if (bare) {
        outline = std::make_shared<KXOutlineWizardStepController>();
        QList<XBPlaceholderRef> rows;
        for (const auto& clip : card.clips)
            rows.append(clip);
        for (const auto& document : card.documents)
            rows.append(document);
        outline->setPlaceholders(rows);
        for (const XBPlaceholderRef& row : rows)
            outline->observeMarkedStateOfPlaceholder(row);
    } else {
        offload = selectionBenchStep(scanner);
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
    const KXSelectionBenchCard card = selectionBenchCard();

    const double handScan = selectionBenchScan(true, card);
    const double scan = selectionBenchScan(false, card);
    std::printf("a scan of %d files replayed into the offload step: %.3f ms, hand-kept tree %.3f ms\n",
                kSelectionBenchClips * 2 + kSelectionBenchDocuments, scan * 1e3, handScan * 1e3);
    bool holds = korvaneBenchGoal("scan replay / hand-kept tree", scan / handScan, "<=", 1.5, "x");

    defaults.setBool(true, QStringLiteral("allowPartialIngest"));
    const double bareMarking = selectionBenchMarking(true, card);
    const double marking = selectionBenchMarking(false, card);
    std::printf("markAll over %d rows with partial ingest: %.3f ms, bare outline step %.3f ms\n",
                kSelectionBenchClips + kSelectionBenchDocuments, marking * 1e3, bareMarking * 1e3);
    holds = korvaneBenchGoal("markAll / bare outline step", marking / bareMarking, "<=", 2.0, "x") && holds;
    defaults.removeObjectForKey(QStringLiteral("allowPartialIngest"));
    return holds ? 0 : 1;
}
