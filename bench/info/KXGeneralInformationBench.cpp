// Making another version current under the general information pane (the observations, the one
// coalesced reload of the nine sections, the first paint offscreen) against a hand-written refill
// of the same rows into a bare QStandardItemModel in a plain QTreeView, painted the same way;
// rounds alternate, the fastest counts.
#include "bench/KorvaneBenchGoal.h"
#include "bench/info/KXInfoBenchHome.h"

#include "app/info/KXGeneralInformationViewController.h"
#include "app/info/KXInfoExtensions.h"
#include "datastore/KDManagedObjectContext.h"
#include "model/KXCameraInfo.h"
#include "model/KXProductionInfo.h"
#include "model/KXTimecodeRange.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoVersion.h"
#include "model/tests/KXModelTestSupport.h"
#include "platform/core/KPKeyValueCoding.h"
#include "shared/library/KXSelectionController.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTreeView>
#include <cstdio>

namespace {
// Switches the selection controller through eight versions, two for each of four clips, and times
// how long the pane takes to show each one. The same version is then written into a bare model,
// whose keys and key paths are asked from the pane so that both sides show the same rows. Both
// widgets paint into one shared image. The pane's reload counter guards the measurement: anything
// but one reload per switch ends the program.
constexpr int kGeneralBenchClips = 4;
constexpr int kGeneralBenchRounds = 40;
const QSize kGeneralBenchSize(320, 640);

void kxGeneralBenchPaint(QWidget& widget, QImage& image)
{
    // Rendering into an image paints the widget without showing it. The fill covers the last
    // frame, so both sides start from the same background.
    image.fill(Qt::black);
    QPainter painter(&image);
    widget.render(&painter);
}

// The rows of the pane by hand: the same sections, labels and values.
void kxGeneralBenchRefill(QStandardItemModel& model, QTreeView& tree, const KXGeneralInformationViewController& pane,
                          const KXVideoVersionRef& version)
{
    // clear() also resets the column count and makes the tree forget its expanded rows, so both
    // are set again on every refill.
    model.clear();
    model.setColumnCount(3);
    const QVariant target = QVariant::fromValue(std::static_pointer_cast<KPObject>(version));
    for (int row = 0; row < 9; ++row) {
        auto* title = new QStandardItem(QString::number(row));
        model.appendRow({title, new QStandardItem, new QStandardItem});
        const QStringList* keys = pane.sectionKeysAtRootRow(row);
        // A row without keys keeps its title but gets no children and is not expanded.
        if (!keys)
            continue;
        for (const QString& key : *keys) {
            QVariant value;
            // A key path that throws leaves value invalid, which prints as an empty string, so the
            // row still appears.
            try {
                value = kpValueForKeyPath(target, pane.videoVersionKeyPathForItem(key));
            } catch (...) {
            }
            title->appendRow(
                {new QStandardItem(key + QLatin1Char(':')), new QStandardItem(value.toString()), new QStandardItem});
        }
        // These three sections stay collapsed, so their rows are filled in but not painted.
        // Expanding comes after the children have been added.
        if (row != 5 && row != 6 && row != 7)
            tree.expand(model.index(row, 0));
    }
}
} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    kxInfoBenchHome(home);
    QApplication app(argc, argv);
    KXVideoClipExtension::install();
    KXLibraryFixture library;
    KDManagedObjectContext* c = library.context.get();
    const KXFolderRef bin = kxInfoBenchBin(c);
    QList<KXVersionRef> versions;
    for (int i = 0; i < kGeneralBenchClips; ++i) {
        auto clip = library.insert<KXVideoClip>(QStringLiteral("VideoClip"));
        clip->setName(QStringLiteral("A001C%1").arg(i, 3, 10, QLatin1Char('0')));
        clip->setScene(QString::number(10 + i));
        clip->setFps(25);
        clip->setDuration(1000 + i);
        clip->setPixelWidth(3840);
        clip->setPixelHeight(2160);
        clip->setAsa(800);
        clip->setFStop(2.8);
        auto range = library.insert<KXTimecodeRange>(QStringLiteral("TimecodeRange"));
        // Each range holds 1000 frames with both ends counted, and ranges don't overlap: clip 0
        // has 90000 to 90999 and clip 1 has 92000 to 92999.
        range->setStartFrame(90000 + 2000 * i);
        range->setEndFrameInclusive(90999 + 2000 * i);
        range->setFps(25);
        range->setReelName(QStringLiteral("A001"));
        clip->setTimecodeRange(range);
        auto production = library.insert<KXProductionInfo>(QStringLiteral("ProductionInfo"));
        production->setDirector(QStringLiteral("M. Halvorsen"));
        clip->setProductionInfo(production);
        auto camera = library.insert<KXCameraInfo>(QStringLiteral("CameraInfo"));
        camera->setManufacturer(QStringLiteral("Arri"));
        clip->setCameraInfo(camera);
        // Both versions of a clip sit next to each other in the list, so the rounds alternate
        // between a switch within one clip and a switch to another clip.
        for (int v = 0; v < 2; ++v)
            versions.append(XMManagedObjectContext::insertNewVersionWithResourceOwner(c, clip, bin->mediaBinInfo()));
    }
    c->save();
    auto selection = std::make_shared<KXSelectionController>(library.context);
    selection->initSingleton();
    // The folder comes first, then the selected versions from it, then the current one among them.
    selection->setCurrentFolder(bin);
    selection->setSelectedVersions(versions);
    selection->setCurrentVersion(versions.first());

    KXGeneralInformationViewController pane(selection);
    QWidget* view = pane.view();
    view->resize(kGeneralBenchSize);
    QStandardItemModel model;
    QTreeView tree;
    tree.setModel(&model);
    tree.setHeaderHidden(true);
    tree.resize(kGeneralBenchSize);
    QImage image(kGeneralBenchSize, QImage::Format_ARGB32_Premultiplied);
    // One untimed paint each, then the pending events, so first-time layout and notifications left
    // from the setup fall outside the rounds.
    kxGeneralBenchPaint(*view, image);
    kxGeneralBenchPaint(tree, image);
    QCoreApplication::processEvents();

    double paneFastest = 1e9;
    double refillFastest = 1e9;
    // Starts at 1 because the first version is already current, and selecting it again would be no
    // change. 40 rounds go through the eight versions five times.
    int next = 1;
    for (int r = 0; r < kGeneralBenchRounds; ++r) {
        const KXVideoVersionRef version = std::dynamic_pointer_cast<KXVideoVersion>(versions[next % versions.size()]);
        const int reloads = pane.reloadCount();
        paneFastest = std::min(paneFastest, korvaneBenchFastest(1, [&] {
                                   selection->setCurrentVersion(version);
                                   // The reload is posted rather than run inside
                                   // setCurrentVersion, so the events must be delivered before
                                   // painting; otherwise the old version would be painted and the
                                   // reload left out of the time.
                                   QCoreApplication::sendPostedEvents();
                                   QCoreApplication::processEvents();
                                   kxGeneralBenchPaint(*view, image);
                               }));
        // No reload would mean the switch went unnoticed, and two or more that the notifications
        // were not merged. Either way the time would not describe a single reload.
        if (pane.reloadCount() != reloads + 1)
            return 3;
        refillFastest = std::min(refillFastest, korvaneBenchFastest(1, [&] {
                                     kxGeneralBenchRefill(model, tree, pane, version);
                                     kxGeneralBenchPaint(tree, image);
                                 }));
        // Advances only after the refill, so both sides of a round show the same version.
        ++next;
    }
    std::printf("pane %.5f s, refill %.5f s (%d versions, fastest of %d)\n", paneFastest, refillFastest,
                int(versions.size()), kGeneralBenchRounds);
    // The ratio is reported here but doesn't change the exit code.
    korvaneBenchGoal("another current version under the general information against a refill", paneFastest / refillFastest,
                     "<=", 2, "x");
    return 0;
}
