// The file selection steps over a scripted scanner: the scan cycle per device, the report
// order, the output, the offload locks and summary, the log, the C300 warning, the cells and
// the preview panel.
#include "app/ingest/KXMediaFileSelectionWizardStep.h"
#include "app/ingest/KXOffloadMediaFileSelectionWizardStep.h"
#include "app/ingest/KXImportStatusValueTransformers.h"
#include "app/ingest/KXMediaFileSelectionRules.h"
#include "app/ingest/XBFilePlaceholderQuickLook.h"
#include "app/ingest/tests/KXFileSelectionTestSupport.h"
#include "app/ingest/tests/KXInputDeviceTestSupport.h"
#include "app/wizards/KXAutoInputDeviceDummy.h"
#include "inputdevice/KIDImportItems.h"
#include "platform/core/KPException.h"
#include "platform/core/tests/main/KPTestClock.h"
#include "platform/store/predicates/KPPredicate.h"
#include "platform/rendering/KRCodecManager.h"
#include "platform/ui/KPArrayController.h"
#include "platform/ui/KPLayouts.h"
#include "platform/ui/KPPresenter.h"
#include "platform/ui/KPTreeController.h"
#include "platform/ui/KPWorkspace.h"
#include "ui/kit/KIMarbleTableSkin.h"
#include "ui/kit/KIPlaceholderViews.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>

namespace {

const QString kCard = QStringLiteral("/cards/A001R1");

// Runs a real step over a scripted scanner. activate() creates the step and starts its scan, the
// test reports rows through mScanner and calls finish(), and settle() then lets the queued updates
// run before anything is read. The helpers turn rows and output into short strings to compare.
class KXFileSelectionStepTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
        // User defaults outlive a test, so the keys these tests change are removed first. Without
        // this a stored sort or a partial ingest switch would leak from one test into the next.
        for (const char* key : {"allowPartialIngest", "allowDuplicatesIngest", "mediaFileSelectionOutline-sorting-key",
                                "mediaFileSelectionOutline-sorting-ascending", "dontWarnNoC300Codec"})
            defaults.removeObjectForKey(QString::fromLatin1(key));
        // The display filters (registered on) are tested on their own.
        for (const char* key :
             {"importHideOneFrameSequences", "hideReferencedFilesOutsideScanDirectory", "hideDuplicates", "offloadClipsOnly"})
            defaults.setBool(false, QString::fromLatin1(key));
        // The counters belong to a shared logger. The tests expect exact counts such as 1, so
        // earlier use must be cleared.
        KLUsageLogger::sharedUsageLogger().resetUsageInformation();
        // The factory stores the scanner in mScanner as well as returning it, so the test drives
        // the very object the step listens to. One scanner serves all scans of a step, which is
        // why starts can reach 3; a new step gets a new scanner with fresh counters.
        KXMediaFileSelectionWizardStep::setFileScannerFactory([this] {
            mScanner = std::make_shared<KXScriptedFileScanner>();
            return mScanner;
        });
        // Pretending the codec is there keeps the C300 alert out of the tests that are not about
        // it.
        KXMediaFileSelectionWizardStep::setC300CodecInstalledForTesting(true);
        auto presenter = std::make_unique<KPScriptedPresenter>();
        // The raw pointer has to be taken before the move, since install() takes over ownership
        // and the test still needs calls() and answerAlert().
        mPresenter = presenter.get();
        KPPresenter::install(std::move(presenter));
    }
    void TearDown() override
    {
        // The step goes first, while the scripted factory, presenter and URL handler are still in
        // place, so nothing it does on destruction reaches the real ones. The factory lambda holds
        // this fixture and must be removed before the fixture ends.
        mStep.reset();
        KXMediaFileSelectionWizardStep::setFileScannerFactory({});
        KXMediaFileSelectionWizardStep::setC300CodecInstalledForTesting(std::nullopt);
        KPPresenter::install(nullptr);
        KPWorkspace::setOpenURLHandler({});
    }

    // An offload step over the card, shown, its automatic scan (or the given device's) started.
    KXOffloadMediaFileSelectionWizardStep& activate(const KIDInputDeviceRef& device = nullptr)
    {
        // A null device selects the automatic entry, which scans for all devices at once. The scan
        // directory must be set before becomeActive(), because becoming active is what starts the
        // scan.
        mStep = KXOffloadMediaFileSelectionWizardStep::create(device);
        mStep->setScanDirectory(kCard);
        mStep->becomeActive();
        settle();
        return *mStep;
    }
    // The step gathers its changes and publishes them on a later turn of the event loop. Most
    // checks therefore follow a call to this, except where a test looks at the state before that
    // turn.
    static void settle() { QCoreApplication::processEvents(); }

    // What every device's scan of the card reports: one clip of the device's own and the
    // document, both under the scanning device's identifier.
    void reportCard(const QStringList& devices)
    {
        // The clip is named after the last part of the identifier, so test.b reports b.mov. The
        // generic device reports no clip. For all three devices that makes five rows, with
        // notes.txt among them three times, once per device.
        for (const QString& device : devices) {
            mScanner->enterFolder(kCard);
            if (device != mGeneric->identifier())
                mScanner->reportClip(kxSelectionClipRow(device, kCard + QStringLiteral("/") + device.section('.', -1) +
                                                                    QStringLiteral(".mov")));
            mScanner->reportResidual(kxSelectionFileRow(device, kCard + QStringLiteral("/notes.txt")));
        }
    }
    void finishCard(const QStringList& devices, const KIDInputDeviceRef& mostCommon = nullptr)
    {
        reportCard(devices);
        // Set before finish(), so that the answer is ready when the step handles the end of the
        // scan.
        mScanner->mostCommon = mostCommon;
        mScanner->finish();
        settle();
    }
    QStringList allDevices() const { return {mA->identifier(), mB->identifier(), mGeneric->identifier()}; }

    // The outline's top-level rows as "device:relativePath:enabled".
    QStringList shownRows() const
    {
        // Reads the tree controller's arranged nodes, so sorting, search and display filters have
        // already been applied. A checked clip of device test.a reads "a:a.mov:1", and a locked
        // generic file "generic:notes.txt:0".
        QStringList rows;
        for (const auto& node : mStep->placeholderTreeController()->arrangedRoot()->childNodes()) {
            const auto row = kpObjectFromValue<XBFilePlaceholder>(node->representedObject());
            rows << QStringLiteral("%1:%2:%3")
                        .arg(row->inputDeviceIdentifier().section('.', -1), row->relativePath())
                        .arg(row->enabled());
        }
        return rows;
    }
    QVariantList outputItems(const QString& key) const { return mStep->output().value(key).toList(); }
    QStringList outputPaths() const
    {
        // Clip items come first and residual items after them, each cut to its file name. The
        // expected lists therefore check the order within each kind, not the order in which clips
        // and files are mixed on screen.
        QStringList paths;
        for (const QVariant& value : outputItems(KXMediaFileSelectionWizardStep::clipImportItemsKey))
            paths << kpObjectFromValue<KIDClipImportItem>(value)->clip()->path().section('/', -1);
        for (const QVariant& value : outputItems(KXMediaFileSelectionWizardStep::residualImportItemsKey))
            paths << kpObjectFromValue<KIDFileImportItem>(value)->file()->path().section('/', -1);
        return paths;
    }
    void setDefault(const char* key, const QVariant& value)
    {
        // Writes the default and then lets the event loop run, so the step has reacted to the new
        // value when the call returns.
        KPUserDefaults::standardUserDefaults().setObject(value, QString::fromLatin1(key));
        settle();
    }
    QString boxText() const { return mStep->progressMessageTextField()->text(); }
    QString overlayText() const
    {
        // The step hands out its outline as a plain QTreeView; the cast reaches the overlay text
        // shown in place of rows.
        return static_cast<KIPlaceholderOverlayOutlineView*>(mStep->outlineView())->placeholderString();
    }

    // The part after the last dot is what reportCard() and shownRows() use, so these identifiers
    // decide the file names and prefixes in the expected lists.
    KIDInputDeviceRef mA = std::make_shared<KXTestInputDevice>(QStringLiteral("test.a"), QStringLiteral("Alpha"));
    KIDInputDeviceRef mB = std::make_shared<KXTestInputDevice>(QStringLiteral("test.b"), QStringLiteral("Beta"));
    KIDInputDeviceRef mGeneric = std::make_shared<KXTestInputDevice>(QStringLiteral("generic"), QStringLiteral("Generic"));
    // Declared after the three devices because its initialiser uses them, and members are
    // initialised in order of declaration. The generic device is passed apart from the ordinary
    // ones.
    KXTestInputDeviceManagerScope mDevices{{mA, mB}, mGeneric};
    // Time moves when a test calls advance(), so a scan of 30.1 seconds costs no waiting.
    KPTestClock mClock;
    std::shared_ptr<KXScriptedFileScanner> mScanner;
    KPScriptedPresenter* mPresenter = nullptr;
    std::shared_ptr<KXOffloadMediaFileSelectionWizardStep> mStep;
};

// The automatic entry scans once for all devices and keeps the rows of each. When the scan ends
// the most common device is selected and its rows are shown; picking another device afterwards
// changes the filter and needs no new scan.
TEST_F(KXFileSelectionStepTest, AnAutomaticScanShowsTheMostCommonDeviceAndOtherDevicesOnlyRefilter)
{
    KXOffloadMediaFileSelectionWizardStep& step = activate();
    EXPECT_EQ(mScanner->starts, 1);
    EXPECT_EQ(step.titleForAutoInputDevice(), QStringLiteral("Searching…"));
    EXPECT_EQ(mScanner->items.size(), 3); // every device and the generic one
    finishCard(allDevices(), mA);
    EXPECT_EQ(shownRows(), QStringList({"a:a.mov:1", "a:notes.txt:1"}));
    EXPECT_EQ(step.inputDevice(), mA);
    EXPECT_TRUE(step.canProceedToNextStep());

    step.inputDevicePopUpButtonController()->setSelectedInputDevice(mB);
    settle();
    EXPECT_EQ(mScanner->starts, 1);
    EXPECT_EQ(shownRows(), QStringList({"b:b.mov:1", "b:notes.txt:1"}));
    // The count is one although the device changed twice: the step's own choice of the most common
    // device is not counted, the choice made through the pop-up is.
    EXPECT_EQ(kxUsageCount(QStringLiteral("offload.changeInputDevice")), 1);
    EXPECT_EQ(step.titleForAutoInputDevice(), QString());
}

// "Searching…" lasts as long as the automatic entry's scan: a card on which no device is the
// most common leaves the line empty once the scan has ended.
TEST_F(KXFileSelectionStepTest, SearchingEndsWithTheAutomaticScanEvenWithoutAMostCommonDevice)
{
    KXOffloadMediaFileSelectionWizardStep& step = activate();
    EXPECT_EQ(step.titleForAutoInputDevice(), QStringLiteral("Searching…"));
    // No most common device is passed here, so nothing but the end of the scan can clear the
    // title.
    finishCard({mGeneric->identifier()});
    EXPECT_FALSE(mScanner->scanning());
    EXPECT_EQ(step.titleForAutoInputDevice(), QString());
}

TEST_F(KXFileSelectionStepTest, ADeviceChosenDuringAScanStopsItAndIsScannedFromAnEmptyList)
{
    KXOffloadMediaFileSelectionWizardStep& step = activate(mA);
    reportCard({mA->identifier()});
    step.inputDevicePopUpButtonController()->setSelectedInputDevice(mB);
    // Stopping takes two steps. The choice asks the scanner to stop, but the second scan has to
    // wait until the abort is reported, so starts is still 1 here.
    EXPECT_EQ(mScanner->stops, 1);
    EXPECT_EQ(mScanner->starts, 1);
    ASSERT_TRUE(mScanner->deliverAbort());
    settle();
    // The clip and notes of the first device were already listed. They are dropped with the abort,
    // so the scan of the second device begins with an empty list.
    EXPECT_EQ(step.placeholders().size(), 0);
    EXPECT_EQ(mScanner->starts, 2);
    EXPECT_EQ(step.selectedInputDevice(), mB);
    finishCard({mB->identifier()});
    EXPECT_EQ(shownRows(), QStringList({"b:b.mov:1", "b:notes.txt:1"}));
    EXPECT_EQ(kxUsageCount(QStringLiteral("offload.changeInputDevice")), 1);
    // False means that no abort is pending: the second scan ended normally, and the first stop
    // request was used up by its single delivery.
    EXPECT_FALSE(mScanner->deliverAbort());
}

// The step remembers which devices it has scanned. Going back to the first one shows its stored
// rows, and leaving and re-entering the step keeps them, so starts stays at 2 throughout.
TEST_F(KXFileSelectionStepTest, ScannedDevicesAreNotScannedAgainNorOnReturningToTheStep)
{
    KXOffloadMediaFileSelectionWizardStep& step = activate(mA);
    finishCard({mA->identifier()});
    step.inputDevicePopUpButtonController()->setSelectedInputDevice(mB);
    finishCard({mB->identifier()});
    EXPECT_EQ(mScanner->starts, 2);
    step.inputDevicePopUpButtonController()->setSelectedInputDevice(mA);
    settle();
    EXPECT_EQ(mScanner->starts, 2);
    EXPECT_EQ(shownRows(), QStringList({"a:a.mov:1", "a:notes.txt:1"}));

    step.resignActive();
    // The scan had ended before the step was left, so there was nothing to stop.
    EXPECT_EQ(mScanner->stops, 0);
    step.becomeActive();
    settle();
    EXPECT_EQ(mScanner->starts, 2);
    EXPECT_EQ(shownRows(), QStringList({"a:a.mov:1", "a:notes.txt:1"}));
}

// An abort forgets the scanned devices: a device scanned before and chosen mid-scan is scanned
// again instead of showing the emptied list.
TEST_F(KXFileSelectionStepTest, ADeviceScannedBeforeAndChosenMidScanIsScannedAgain)
{
    KXOffloadMediaFileSelectionWizardStep& step = activate(mA);
    finishCard({mA->identifier()});
    step.inputDevicePopUpButtonController()->setSelectedInputDevice(mB);
    ASSERT_TRUE(mScanner->scanning());
    step.inputDevicePopUpButtonController()->setSelectedInputDevice(mA);
    ASSERT_TRUE(mScanner->deliverAbort());
    settle();
    // The three starts are the first device, the second one that was aborted, and the first device
    // again. Had the step still held it as scanned, starts would be 2 and the list would be empty.
    EXPECT_EQ(mScanner->starts, 3);
    finishCard({mA->identifier()});
    EXPECT_EQ(shownRows(), QStringList({"a:a.mov:1", "a:notes.txt:1"}));
    // The array controller must hold two rows and not four: the rows of the first scan went with
    // the abort and are not added to those of the repeat.
    EXPECT_TRUE(step.placeholderArrayController()->arrangedObjects().size() == 2);
}

// All three devices report rows, but without a most common device just the generic one is listed.
// Its row is unchecked and locked, so there is nothing to continue with.
TEST_F(KXFileSelectionStepTest, AnAutomaticScanThatRecognisesNothingListsTheGenericRowsLocked)
{
    KXOffloadMediaFileSelectionWizardStep& step = activate();
    finishCard(allDevices(), nullptr);
    EXPECT_EQ(shownRows(), QStringList({"generic:notes.txt:0"}));
    const auto row = kpObjectFromValue<XBPlaceholder>(step.placeholderArrayController()->arrangedObjects().first());
    EXPECT_FALSE(row->isSelectable());
    EXPECT_FALSE(step.canProceedToNextStep());
}

TEST_F(KXFileSelectionStepTest, AnEmptyFolderGivesNothingAndResidualsAloneMayContinue)
{
    KXOffloadMediaFileSelectionWizardStep& step = activate(mA);
    mScanner->finish();
    settle();
    // Once the scan is over, the overlay changes from "Scanning…" to this text when there are no
    // rows.
    EXPECT_EQ(overlayText(), QStringLiteral("No clips found"));
    EXPECT_TRUE(step.output().isEmpty());
    EXPECT_FALSE(step.canProceedToNextStep());

    // The first step ends here, so the reference to it must not be used afterwards; the rest of
    // the test works with the second one.
    mStep.reset();
    KXOffloadMediaFileSelectionWizardStep& second = activate(mA);
    mScanner->reportResidual(kxSelectionFileRow(mA->identifier(), kCard + QStringLiteral("/notes.txt")));
    mScanner->finish();
    settle();
    // A residual file without any clip is enough to give output, and with it Continue is allowed.
    EXPECT_EQ(outputPaths(), QStringList({"notes.txt"}));
    EXPECT_TRUE(second.canProceedToNextStep());
}

// A clip is already listed, yet Continue stays refused because the list may still grow. The box
// names the folder entered last, in the normal colour, and the progress indicator shows until the
// scan ends.
TEST_F(KXFileSelectionStepTest, WhileScanningContinueIsRefusedAndTheBoxSaysWhere)
{
    KXOffloadMediaFileSelectionWizardStep& step = activate(mA);
    mScanner->enterFolder(kCard + QStringLiteral("/CLIPS"));
    mScanner->reportClip(kxSelectionClipRow(mA->identifier(), kCard + QStringLiteral("/CLIPS/a.mov")));
    settle();
    EXPECT_FALSE(step.canProceedToNextStep());
    EXPECT_EQ(overlayText(), QStringLiteral("Scanning…"));
    EXPECT_EQ(boxText(), QStringLiteral("Scanning folder /cards/A001R1/CLIPS"));
    EXPECT_EQ(step.progressMessageBoxColor(), QColor::fromRgbF(0.92f, 0.953f, 0.952f));
    // isHidden() reports the widget's own flag. isVisible() would be false in any case, because
    // the step's window is never shown in this test.
    EXPECT_FALSE(step.progressIndicator()->isHidden());
    mScanner->finish();
    settle();
    EXPECT_TRUE(step.canProceedToNextStep());
    EXPECT_TRUE(step.progressIndicator()->isHidden());
}

// Covers three orders in which a clip and its sidecar can arrive. In each, the sidecar must end up
// under its clip and not also as a row of its own, or it would be listed and copied twice.
TEST_F(KXFileSelectionStepTest, SidecarsStayNestedWhateverTheReportOrder)
{
    KXOffloadMediaFileSelectionWizardStep& step = activate(mA);
    const QString id = mA->identifier();
    // A sidecar reported after its clip stays nested.
    auto first = kxSelectionClipRow(id, kCard + QStringLiteral("/a.mov"));
    auto firstXml = kxSelectionFileRow(id, kCard + QStringLiteral("/a.xml"), true);
    first->addObjectToChildren(firstXml);
    mScanner->reportClip(first);
    // The row already has a parent when it is reported, so the report must not add it to the top
    // level.
    mScanner->reportSidecar(firstXml);
    // A free sidecar leaves the top level when its clip is reported, or updated.
    auto secondXml = kxSelectionFileRow(id, kCard + QStringLiteral("/b.xml"), true);
    // At this point b.xml has no clip and stands at the top level. Reporting b.mov, which already
    // holds it as a child, takes it away from there.
    mScanner->reportSidecar(secondXml);
    auto second = kxSelectionClipRow(id, kCard + QStringLiteral("/b.mov"));
    second->addObjectToChildren(secondXml);
    mScanner->reportClip(second);
    auto thirdXml = kxSelectionFileRow(id, kCard + QStringLiteral("/c.xml"), true);
    mScanner->reportSidecar(thirdXml);
    auto third = kxSelectionClipRow(id, kCard + QStringLiteral("/c.mov"));
    mScanner->reportClip(third);
    // The four rows are a.mov, b.mov, c.mov and the still free c.xml; a.xml and b.xml are nested
    // by now.
    EXPECT_EQ(step.placeholders().size(), 4);
    third->addObjectToChildren(thirdXml);
    // c.xml was attached after its clip had been reported, so this update is what tells the step
    // to take it off the top level, leaving three rows.
    mScanner->reportUpdate(third);
    mScanner->finish();
    settle();
    EXPECT_EQ(shownRows(), QStringList({"a:a.mov:1", "a:b.mov:1", "a:c.mov:1"}));
    const auto items = outputItems(KXMediaFileSelectionWizardStep::clipImportItemsKey);
    ASSERT_EQ(items.size(), 3);
    // The list is sorted by relative path, so the third item is c.mov.
    const auto sidecars = kpObjectFromValue<KIDClipImportItem>(items[2])->sidecarFiles();
    ASSERT_EQ(sidecars.size(), 1);
    EXPECT_EQ(sidecars.first()->path(), kCard + QStringLiteral("/c.xml"));
}

// Builds a list with clips, an implied clip, a folder in the card and one beside it, and then
// changes the boxes, search, filters and sort in turn. The output depends on the list, its sort
// and, with partial ingest, the boxes; what the outline hides is still ingested.
TEST_F(KXFileSelectionStepTest, TheOutputFollowsTheListAndTheRulesNotTheView)
{
    KXOffloadMediaFileSelectionWizardStep& step = activate(mA);
    const QString id = mA->identifier();
    // b.mov is reported before a.mov on purpose: the output has them the other way round, which
    // shows that it follows the sort and not the order of the reports.
    mScanner->reportClip(kxSelectionClipRow(id, kCard + QStringLiteral("/b.mov")));
    mScanner->reportClip(kxSelectionClipRow(id, kCard + QStringLiteral("/a.mov")));
    auto implied = kxSelectionClipRow(id, kCard + QStringLiteral("/missing.mov"), false);
    implied->addObjectToChildren(kxSelectionFileRow(id, kCard + QStringLiteral("/missing.xml"), true));
    mScanner->reportClip(implied);
    auto inside = kxSelectionFileRow(id, kCard + QStringLiteral("/DOCS"));
    inside->addObjectToChildren(kxSelectionFileRow(id, kCard + QStringLiteral("/DOCS/1.txt")));
    inside->addObjectToChildren(kxSelectionFileRow(id, kCard + QStringLiteral("/DOCS/2.txt")));
    mScanner->reportResidual(inside);
    // A sibling folder whose name only begins with the card's is outside it.
    auto outside = kxSelectionFileRow(id, QStringLiteral("/cards/A001R1b"));
    // The relative path is set by hand to give this row a fixed place in the sort: after DOCS when
    // ascending, before it when descending. Whether it is outside the card is decided by its real
    // path.
    outside->setRelativePath(QStringLiteral("outside"));
    outside->addObjectToChildren(kxSelectionFileRow(id, QStringLiteral("/cards/A001R1b/x.txt")));
    mScanner->reportResidual(outside);
    mScanner->finish();
    settle();
    // missing.mov and its sidecar are absent because there is no media. DOCS follows its two
    // children, and of the outside folder just the child x.txt is taken.
    const QStringList all{"a.mov", "b.mov", "1.txt", "2.txt", "DOCS", "x.txt"};
    EXPECT_EQ(outputPaths(), all);

    // Without partial ingest the boxes do not matter; with it, unchecked rows are left out.
    std::shared_ptr<XBFilePlaceholder> b;
    for (const QVariant& value : step.placeholderArrayController()->arrangedObjects())
        if (auto row = kpObjectFromValue<XBFilePlaceholder>(value); row->path().endsWith(QStringLiteral("/b.mov")))
            b = row;
    ASSERT_TRUE(b);
    b->setEnabled(0);
    settle();
    EXPECT_EQ(outputPaths(), all);
    setDefault("allowPartialIngest", true);
    // The box is cleared again after the switch, so the next check holds whether or not changing
    // the rules has restored the row's check.
    b->setEnabled(0);
    settle();
    EXPECT_EQ(outputPaths(), QStringList({"a.mov", "1.txt", "2.txt", "DOCS", "x.txt"}));
    setDefault("allowPartialIngest", false);
    EXPECT_EQ(outputPaths(), all);

    // The search and the display filters leave the output alone; another sort reorders it.
    step.setSearchString(QStringLiteral("a.mov"));
    settle();
    EXPECT_EQ(shownRows().size(), 1);
    EXPECT_EQ(outputPaths(), all);
    step.setSearchString(QString());
    setDefault("offloadClipsOnly", true);
    // The three rows are a.mov, b.mov and missing.mov: an implied clip counts as a clip for this
    // filter. The residual files vanish from the outline but stay in the output.
    EXPECT_EQ(shownRows().size(), 3);
    EXPECT_EQ(outputPaths(), all);
    setDefault("offloadClipsOnly", false);
    step.sortByColumn(QStringLiteral("relativePath"), false);
    settle();
    // Descending order swaps the clips and puts the outside folder before DOCS. The children of
    // DOCS keep their own order, 1.txt before 2.txt, and the folder still follows them.
    EXPECT_EQ(outputPaths(), QStringList({"b.mov", "a.mov", "x.txt", "1.txt", "2.txt", "DOCS"}));
}

// Output is worked out when it is read but announced once per turn of the event loop. A reader in
// the same turn thus gets current items, while observers are not called for every one of many
// reports.
TEST_F(KXFileSelectionStepTest, OutputChangesOncePerTurnAndIsCurrentWhenRead)
{
    KXOffloadMediaFileSelectionWizardStep& step = activate(mA);
    int changes = 0;
    // The observation is kept in a variable so that it stays in force for the whole test.
    KPKeyValueObservation observation = kpObserve(&step, KXWizardStepController::outputKey, 0,
                                                  [&](const QString&, KPObject*, const KPKeyValueChange&) { ++changes; });
    for (int i = 0; i < 5; ++i)
        mScanner->reportClip(kxSelectionClipRow(mA->identifier(), kCard + QStringLiteral("/%1.mov").arg(i)));
    mScanner->finish();
    // A read computes the output after the last report and announces nothing; reads until the
    // next change share its items; the turn announces the change once.
    const int beforeRead = changes;
    const QVariantList items = outputItems(KXMediaFileSelectionWizardStep::clipImportItemsKey);
    EXPECT_EQ(items.size(), 5);
    EXPECT_EQ(changes, beforeRead);
    // Compares the item objects themselves. A second read returns the same ones, so the output was
    // kept and not built again.
    EXPECT_EQ(kpObjectFromValue(outputItems(KXMediaFileSelectionWizardStep::clipImportItemsKey).first()),
              kpObjectFromValue(items.first()));
    settle();
    // The second turn would reveal a late, repeated notice; the difference checked next must still
    // be one.
    settle();
    EXPECT_EQ(changes - beforeRead, 1);

    // With partial ingest, a box unticked after the read is left out at the next read.
    setDefault("allowPartialIngest", true);
    // Any notice caused by the switch has to be out before the count is taken, or it would be
    // added to the one for the cleared box.
    settle();
    const int beforeUntick = changes;
    step.placeholders().first()->setEnabled(0);
    // Read before the event loop turns: the kept output must already count as outdated, so four of
    // the five clips remain.
    EXPECT_EQ(outputItems(KXMediaFileSelectionWizardStep::clipImportItemsKey).size(), 4);
    settle();
    EXPECT_EQ(changes - beforeUntick, 1);
}

TEST_F(KXFileSelectionStepTest, ScanTimesAreCountedAndTheSortIsStored)
{
    const struct
    {
        double seconds;
        const char* key;
    } cases[] = {{5.0, "offload.scanTime.0-5"},
                 {10.0, "offload.scanTime.6-10"},
                 {30.0, "offload.scanTime.26-30"},
                 {30.1, "offload.scanTime.31+"}};
    for (const auto& test : cases) {
        // Each time gets its own step. The scan starts in activate(), the clock then moves, and
        // finish() ends the scan, so the time advanced is the measured duration.
        activate(mA);
        mClock.advance(test.seconds);
        mScanner->finish();
        // The counters are not reset between the cases. One is still right, because each case
        // falls into a different bucket; a second time in the same bucket would need another
        // expected count.
        EXPECT_EQ(kxUsageCount(QString::fromLatin1(test.key)), 1) << test.seconds;
        mStep.reset();
    }

    KXOffloadMediaFileSelectionWizardStep& step = activate(mA);
    // With no stored sort the list is ordered by relative path, ascending.
    EXPECT_EQ(step.placeholderTreeController()->sortDescriptors().first().key(), QStringLiteral("relativePath"));
    EXPECT_TRUE(step.placeholderTreeController()->sortDescriptors().first().ascending());
    step.sortByColumn(QStringLiteral("humanReadableFileSize"), false);
    KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
    // The column shows a formatted size, but the stored key is fileSize, so the order follows the
    // number. Sorting the text would put "10 KB" before "9 KB".
    EXPECT_EQ(defaults.stringForKey(KXMediaFileSelectionWizardStep::sortingKeyDefault), QStringLiteral("fileSize"));
    // The first step is dropped so that the next one can know the sort from the stored defaults
    // alone, both the key and the descending direction.
    mStep.reset();
    KXOffloadMediaFileSelectionWizardStep& again = activate(mA);
    EXPECT_EQ(again.placeholderArrayController()->sortDescriptors().first().key(), QStringLiteral("fileSize"));
    EXPECT_FALSE(again.placeholderArrayController()->sortDescriptors().first().ascending());
}

// Reads the outline's model directly: column 0 holds the check box, column 1 the references icon
// and column 2 the status image. The four top-level rows sort as a.mov, b.mov, c.txt and d.mov,
// and the nested row is a.xml.
TEST_F(KXFileSelectionStepTest, CellsShowTheCheckBoxesReferencesAndStatusImages)
{
    KXOffloadMediaFileSelectionWizardStep& step = activate(mA);
    const QString id = mA->identifier();
    auto clip = kxSelectionClipRow(id, kCard + QStringLiteral("/a.mov"));
    clip->addObjectToChildren(kxSelectionFileRow(id, kCard + QStringLiteral("/a.xml"), true));
    // This clip has no media but has a sidecar, so two status images would fit. The table expects
    // the missing image, which therefore wins over the ok one.
    auto implied = kxSelectionClipRow(id, kCard + QStringLiteral("/b.mov"), false);
    implied->addObjectToChildren(kxSelectionFileRow(id, kCard + QStringLiteral("/b.xml"), true));
    mScanner->reportClip(clip);
    mScanner->reportClip(implied);
    mScanner->reportResidual(kxSelectionFileRow(id, kCard + QStringLiteral("/c.txt")));
    mScanner->reportClip(kxSelectionClipRow(id, kCard + QStringLiteral("/d.mov"), true, 0.5f));
    mScanner->finish();
    settle();
    QAbstractItemModel* model = step.outlineView()->model();
    const auto image = [](const char* name) { return kxFileSelectionImageNamed(QString::fromLatin1(name)); };
    const struct
    {
        int row;
        int parentRow; // -1: top level
        bool referencesIcon;
        QImage status;
    } cases[] = {{0, -1, false, image("file_import_ok.png")},
                 {0, 0, true, QImage()},
                 {1, -1, false, image("file_import_missing.png")},
                 {2, -1, false, QImage()},
                 {3, -1, false, image("file_import_duplicate.png")}};
    for (const bool partial : {false, true}) {
        setDefault("allowPartialIngest", partial);
        for (const auto& test : cases) {
            const QModelIndex parent = test.parentRow < 0 ? QModelIndex() : model->index(test.parentRow, 0);
            const QModelIndex check = model->index(test.row, 0, parent);
            // The check state is valid just for top-level rows while partial ingest is on. An
            // invalid value makes the view draw no box, so neither nested rows nor a full ingest
            // offer one.
            EXPECT_EQ(model->data(check, Qt::CheckStateRole).isValid(), partial && test.parentRow < 0) << test.row;
            EXPECT_EQ(!model->data(model->index(test.row, 1, parent), Qt::DecorationRole).isNull(), test.referencesIcon);
            // Where there is no image the cell's value converts to a null QImage, which equals the
            // empty one in the table.
            EXPECT_EQ(model->data(model->index(test.row, 2, parent), Qt::DecorationRole).value<QImage>(), test.status)
                << test.row << " " << test.parentRow;
        }
        // Without partial ingest the check column is narrowed to one pixel and not removed, so the
        // numbers of the other columns stay the same.
        EXPECT_EQ(step.outlineView()->columnWidth(0), partial ? 20 : 1);
    }
}

// The outline lays out every row at the first row's height: rows with and without a status
// image, nested rows too, share one height that holds the image, whichever row comes first.
TEST_F(KXFileSelectionStepTest, RowsWithAndWithoutStatusImagesShareOneHeightThatHoldsTheImage)
{
    // Runs both orders: a.txt before b.mov, where the first row has no image, and a.mov before
    // c.txt, where it has one. Only the first order would reveal a height taken from a row without
    // an image.
    for (const bool imageFirst : {false, true}) {
        KXOffloadMediaFileSelectionWizardStep& step = activate(mA);
        const QString id = mA->identifier();
        auto clip = kxSelectionClipRow(id, kCard + (imageFirst ? QStringLiteral("/a.mov") : QStringLiteral("/b.mov")));
        clip->addObjectToChildren(kxSelectionFileRow(id, kCard + QStringLiteral("/x.xml"), true));
        mScanner->reportClip(clip);
        mScanner->reportResidual(
            kxSelectionFileRow(id, kCard + (imageFirst ? QStringLiteral("/c.txt") : QStringLiteral("/a.txt"))));
        mScanner->finish();
        settle();
        QTreeView* outline = step.outlineView();
        QAbstractItemModel* model = outline->model();
        const int clipRow = imageFirst ? 0 : 1;
        // A nested row has no rectangle while its parent is collapsed, so the clip must be
        // expanded before its child can be measured.
        outline->expand(model->index(clipRow, 0));
        const int image = kxFileSelectionImageNamed(QStringLiteral("file_import_ok.png")).height();
        // The clip must really carry an image; without one, equal heights would prove nothing.
        ASSERT_FALSE(model->data(model->index(clipRow, 2), Qt::DecorationRole).isNull());
        const int height = outline->visualRect(model->index(clipRow, 2)).height();
        EXPECT_GE(height, image) << imageFirst;
        // There are two top-level rows, so 1 - clipRow is the other one: row 1 when the clip is in
        // row 0, and the reverse.
        EXPECT_EQ(outline->visualRect(model->index(1 - clipRow, 2)).height(), height) << imageFirst;
        EXPECT_EQ(outline->visualRect(model->index(0, 3, model->index(clipRow, 0))).height(), height) << imageFirst;
        mStep.reset();
    }
}

// The marble header draws nothing over the check, icon and status columns (an empty title
// would draw "Title", shortened to "Ti"), and the column titles over the others.
TEST_F(KXFileSelectionStepTest, TheCheckIconAndStatusHeadersAreBlank)
{
    KXOffloadMediaFileSelectionWizardStep& step = activate(mA);
    const auto* header = dynamic_cast<KIMarbleHeaderView*>(step.outlineView()->header());
    ASSERT_TRUE(header);
    for (int column = 0; column < 3; ++column) {
        ASSERT_TRUE(header->cell(column));
        // The title is trimmed before the test because a blank title may consist of spaces; a
        // truly empty one would be replaced by the default text.
        EXPECT_TRUE(header->cell(column)->shortenedTitle(header->sectionSize(column)).trimmed().isEmpty()) << column;
    }
    EXPECT_EQ(header->cell(3)->title(), QStringLiteral("Name"));
}

// Plays the duplicate rules through the whole step: the first clip has the given probability and
// the second has none. At 0.5 the first row keeps its check, and at 0.95 it loses it unless
// duplicates are allowed.
TEST_F(KXFileSelectionStepTest, DuplicatesLockRowsAndContinueUntilAllowed)
{
    const struct
    {
        float probability;
        bool duplicates;
        bool partial;
        bool checked;
        bool selectable;
        bool canContinue;
        const char* text;
        // The colour depends on whether duplicates are allowed and not on whether Continue is.
        // With partial ingest on, Continue is open while the box keeps the colour for refused
        // duplicates.
        QColor colour;
    } cases[] = {
        {0.5f, false, false, true, true, false, "Found 1 duplicate file.", QColor::fromRgbF(0.947f, 0.701f, 0.707f)},
        {0.95f, false, false, false, false, false, "Found 1 duplicate file.", QColor::fromRgbF(0.947f, 0.701f, 0.707f)},
        {0.5f, true, false, true, true, true, "Found 1 duplicate file.", QColor::fromHsvF(0.12f, 0.9f, 1.0f)},
        {0.95f, true, false, true, true, true, "Found 1 duplicate file.", QColor::fromHsvF(0.12f, 0.9f, 1.0f)},
        {0.5f, false, true, true, true, true, "Found 1 duplicate file.", QColor::fromRgbF(0.947f, 0.701f, 0.707f)},
        {0.95f, false, true, false, false, true, "Found 1 duplicate file.", QColor::fromRgbF(0.947f, 0.701f, 0.707f)},
    };
    for (const auto& test : cases) {
        // Both switches are set before the step exists, so they already apply when the first row
        // is reported.
        setDefault("allowDuplicatesIngest", test.duplicates);
        setDefault("allowPartialIngest", test.partial);
        KXOffloadMediaFileSelectionWizardStep& step = activate(mA);
        mScanner->reportClip(kxSelectionClipRow(mA->identifier(), kCard + QStringLiteral("/a.mov"), true, test.probability));
        // This clip is no duplicate. It leaves something to ingest when the first row is locked,
        // which is why the last case, 0.95 with partial ingest, can continue.
        mScanner->reportClip(kxSelectionClipRow(mA->identifier(), kCard + QStringLiteral("/b.mov")));
        mScanner->finish();
        settle();
        // The rows are sorted by path, so the first is a.mov, the one with the probability under
        // test.
        const auto row = kpObjectFromValue<XBPlaceholder>(step.placeholderArrayController()->arrangedObjects().first());
        const QString label = QStringLiteral("%1 %2 %3").arg(test.probability).arg(test.duplicates).arg(test.partial);
        EXPECT_EQ(row->enabled() == 1, test.checked) << label.toStdString();
        EXPECT_EQ(row->isSelectable(), test.selectable) << label.toStdString();
        EXPECT_EQ(step.canProceedToNextStep(), test.canContinue) << label.toStdString();
        EXPECT_EQ(boxText(), QString::fromLatin1(test.text)) << label.toStdString();
        EXPECT_EQ(step.progressMessageBoxColor(), test.colour) << label.toStdString();
        mStep.reset();
    }
}

// Here the switches change while the list is on screen. The existing row is unlocked and the
// column resized without another scan, and the clip variable is the same object that the step
// lists.
TEST_F(KXFileSelectionStepTest, AllowingDuplicatesUnlocksAndPartialIngestWidensTheColumn)
{
    KXOffloadMediaFileSelectionWizardStep& step = activate(mA);
    const QString id = mA->identifier();
    auto clip = kxSelectionClipRow(id, kCard + QStringLiteral("/a.mov"), true, 0.95f);
    clip->addObjectToChildren(kxSelectionFileRow(id, kCard + QStringLiteral("/a.xml"), true));
    mScanner->reportClip(clip);
    mScanner->finish();
    settle();
    EXPECT_EQ(clip->enabled(), 0);
    EXPECT_FALSE(clip->isSelectable());
    EXPECT_EQ(step.outlineView()->columnWidth(0), 1);

    setDefault("allowDuplicatesIngest", true);
    EXPECT_EQ(clip->enabled(), 1);
    // The probability is still 0.95, so the row remains a duplicate; what has gone is the lock,
    // and the box turns from refusal to the warning colour.
    EXPECT_TRUE(clip->isSelectable());
    EXPECT_EQ(step.progressMessageBoxColor(), QColor::fromHsvF(0.12f, 0.9f, 1.0f));
    // Nested rows are never selectable.
    EXPECT_FALSE(clip->children().first()->isSelectable());

    setDefault("allowPartialIngest", true);
    EXPECT_EQ(step.outlineView()->columnWidth(0), 20);
    clip->setEnabled(0);
    settle();
    // The one clip is unchecked and partial ingest is on, so nothing is left to output. Its
    // sidecar goes with it and does not become a residual.
    EXPECT_TRUE(outputPaths().isEmpty());
    setDefault("allowPartialIngest", false);
    EXPECT_EQ(step.outlineView()->columnWidth(0), 1);
    // With partial ingest off again the clip is back in the output, though the test never ticks
    // its box.
    EXPECT_EQ(outputPaths(), QStringList({"a.mov"}));
}

TEST_F(KXFileSelectionStepTest, SummaryTextsNameWhatIsMissingDuplicatedAndIgnored)
{
    // Reports clips without media, named missing0.mov, missing1.mov and so on, so that they remain
    // separate rows.
    const auto missing = [this](int count) {
        for (int i = 0; i < count; ++i)
            mScanner->reportClip(kxSelectionClipRow(mA->identifier(), kCard + QStringLiteral("/missing%1.mov").arg(i), false));
    };
    const struct
    {
        // A function and not a ready list, because it must run after activate(): each activation
        // makes a new scanner, and the reports have to go to that one.
        std::function<void()> report;
        bool allowDuplicates;
        QStringList folders;
        QStringList files;
        const char* text;
        bool logButton;
    } cases[] = {
        {[&] {
             missing(2);
             mScanner->reportClip(kxSelectionClipRow(mA->identifier(), kCard + QStringLiteral("/a.mov")));
         },
         false,
         {kCard + QStringLiteral("/.Trashes")},
         {kCard + QStringLiteral("/._a"), kCard + QStringLiteral("/._b"), kCard + QStringLiteral("/._c")},
         "Missing 2 implied files / Skipped 1 ignored folder / Skipped 3 ignored files.",
         true},
        {[&] {
             missing(1);
             mScanner->reportClip(kxSelectionClipRow(mA->identifier(), kCard + QStringLiteral("/a.mov")));
         },
         false,
         {},
         {},
         "Missing 1 implied file.",
         false},
        {[] {}, false, {}, {}, "Ingesting NO clips.", false},
        {[&] {
             missing(2);
             mScanner->reportClip(kxSelectionClipRow(mA->identifier(), kCard + QStringLiteral("/a.mov"), true, 0.5f));
         },
         false,
         {},
         {},
         "Found 1 duplicate file.",
         false},
        {[&] {
             missing(2);
             mScanner->reportClip(kxSelectionClipRow(mA->identifier(), kCard + QStringLiteral("/a.mov"), true, 0.5f));
         },
         true,
         {},
         {},
         "Missing 2 implied files / Found 1 duplicate file.",
         false},
    };
    for (const auto& test : cases) {
        setDefault("allowDuplicatesIngest", test.allowDuplicates);
        activate(mA);
        test.report();
        // The ignored paths are set before finish(), since the summary is made when the scan has
        // ended.
        mScanner->folders = test.folders;
        mScanner->files = test.files;
        mScanner->finish();
        settle();
        EXPECT_EQ(boxText(), QString::fromLatin1(test.text));
        // Asks for the hidden flag of the button itself, as the window is not shown here. The
        // button is expected in the one case that has ignored paths.
        EXPECT_EQ(!mStep->detailedLogButton()->isHidden(), test.logButton) << test.text;
        mStep.reset();
    }
}

// Turns on one display switch at a time over five rows and compares the output with a copy taken
// beforehand. A hidden row is still ingested, so the filters must never reach the output.
TEST_F(KXFileSelectionStepTest, DisplaySwitchesHideRowsFromTheOutlineOnly)
{
    KXOffloadMediaFileSelectionWizardStep& step = activate(mA);
    const QString id = mA->identifier();
    auto frame = kxSelectionClipRow(id, kCard + QStringLiteral("/still.dpx"));
    frame->setIsSequence(true);
    // The flag and the count together make this a one-frame sequence; the switch looks for
    // sequences of a single file, not for image files as such.
    frame->setFileCount(1);
    mScanner->reportClip(frame);
    mScanner->reportClip(kxSelectionClipRow(id, kCard + QStringLiteral("/dup.mov"), true, 0.95f));
    mScanner->reportClip(kxSelectionClipRow(id, kCard + QStringLiteral("/a.mov")));
    mScanner->reportResidual(kxSelectionFileRow(id, kCard + QStringLiteral("/notes.txt")));
    // This file lies outside the card, so it is the one the switch for referenced files hides. It
    // is also no clip, which matters for the count below.
    mScanner->reportResidual(kxSelectionFileRow(id, QStringLiteral("/elsewhere/ref.wav")));
    mScanner->finish();
    settle();
    const QStringList outputBefore = outputPaths();
    const struct
    {
        const char* key;
        const char* hidden;
    } cases[] = {{"importHideOneFrameSequences", "still.dpx"},
                 {"hideReferencedFilesOutsideScanDirectory", "ref.wav"},
                 {"hideDuplicates", "dup.mov"},
                 {"offloadClipsOnly", "notes.txt"}};
    for (const auto& test : cases) {
        setDefault(test.key, true);
        QStringList shown = shownRows();
        // Each switch hides one of the five rows and leaves four, except offloadClipsOnly, which
        // hides both notes.txt and ref.wav and leaves three.
        EXPECT_EQ(shown.size(), test.key == QLatin1String("offloadClipsOnly") ? 3 : 4) << test.key;
        EXPECT_FALSE(shown.join(' ').contains(QString::fromLatin1(test.hidden))) << test.key;
        EXPECT_EQ(outputPaths(), outputBefore);
        // Switched off again so that the next case sees its own filter alone; otherwise the counts
        // would add up.
        setDefault(test.key, false);
    }
    EXPECT_EQ(shownRows().size(), 5);
    // Allowing duplicates unlocks the row, which then shows.
    setDefault("hideDuplicates", true);
    setDefault("allowDuplicatesIngest", true);
    // hideDuplicates is on, yet all five rows show: dup.mov at 0.95 is no longer locked once
    // duplicates are allowed, so the filter lets it through.
    EXPECT_EQ(shownRows().size(), 5);
    Q_UNUSED(step);
}

TEST_F(KXFileSelectionStepTest, TheLogListsIgnoredPathsRelativeToTheCard)
{
    KXOffloadMediaFileSelectionWizardStep& step = activate(mA);
    mScanner->folders = {kCard + QStringLiteral("/.Spotlight-V100"), kCard + QStringLiteral("/LOCKED")};
    // Reasons are looked up by full path, while the log prints the short one. LOCKED gets its
    // reason in brackets, and .Spotlight-V100, which has none, is printed alone.
    mScanner->reasons = {{kCard + QStringLiteral("/LOCKED"), QStringLiteral("cannot be entered: Permission denied")}};
    mScanner->files = {QStringLiteral("/elsewhere/._x")};
    mScanner->finish();
    settle();
    EXPECT_EQ(step.detailedLogText(),
              QStringLiteral("Scanned path: /cards/A001R1\n\n** Folders ignored:\n    .Spotlight-V100\n    LOCKED (cannot "
                             "be entered: Permission denied)\n\n** Files "
                             "ignored:\n    /elsewhere/._x\n\n\n** Note:\nYou can adjust which files and folders are "
                             "ignored in the \"Ingest\" preferences.\nIn addition to the preferences the following files "
                             "are always ignored:\n  - Mac OS X resource fork files (starting with ._)\n  - md5 and sha1 "
                             "files created by Xandorack\n"));
    EXPECT_FALSE(step.detailedLogButton()->isHidden());
    // The step's own helper follows the same rule of whole path components, so a path in the
    // sibling folder comes back unchanged.
    EXPECT_EQ(step.scanDirectoryRelativePathFromPath(QStringLiteral("/cards/A001R1b/x")),
              QStringLiteral("/cards/A001R1b/x"));
}

// Scans the C300 device three times without its codec. The first alert is answered with the help
// button, the second with the other button and the box ticked, and the third scan must pass
// without an alert.
TEST_F(KXFileSelectionStepTest, TheC300WarningFollowsEachScanUntilSuppressed)
{
    const KIDInputDeviceRef c300 = std::make_shared<KXTestInputDevice>(QStringLiteral("canon.c300"), QStringLiteral("C300"));
    KXMediaFileSelectionWizardStep::setC300CodecInstalledForTesting(false);
    QList<QUrl> opened;
    // Catches the help page so that no browser opens. Returning true tells the workspace that the
    // address was handled.
    KPWorkspace::setOpenURLHandler([&](const QUrl& url) {
        opened.append(url);
        return true;
    });
    // The answer has to be prepared before the scan ends, because that is when the alert comes up
    // and asks for it.
    mPresenter->answerAlert(QStringLiteral("No C300 Playback Codec installed"), KPAlertFirstButtonReturn);
    activate(c300);
    mScanner->finish();
    settle();
    ASSERT_EQ(mPresenter->calls().size(), 1);
    const KPAlert& alert = mPresenter->calls().first().alert;
    EXPECT_EQ(alert.buttons, QStringList({"Read how to enable Playback", "Continue without Playback"}));
    EXPECT_TRUE(alert.informativeText.startsWith(QStringLiteral("Xandorack needs additional software")));
    EXPECT_TRUE(alert.informativeText.endsWith(
        QStringLiteral(" • Option 3: Use without playback of C300 clips, copy is not affected.")));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first(), KXMediaFileSelectionWizardStep::c300PlaybackHelpURL());
    EXPECT_TRUE(opened.first().toString().endsWith(QStringLiteral("share/korvane/help/c300-playback.html")));
    mStep.reset();

    // Ticking the box ends the warnings.
    mPresenter->answerAlert(QStringLiteral("No C300 Playback Codec installed"), KPAlertFirstButtonReturn + 1,
                            [](QWidget* accessory) { static_cast<QCheckBox*>(accessory)->setChecked(true); });
    activate(c300);
    mScanner->finish();
    settle();
    // Two alerts by now: answering the first with the help button did not suppress the second.
    EXPECT_EQ(mPresenter->calls().size(), 2);
    mStep.reset();
    activate(c300);
    mScanner->finish();
    settle();
    EXPECT_EQ(mPresenter->calls().size(), 2);
    // Still one page: continuing without playback opens nothing, and the third scan raised no
    // alert.
    EXPECT_EQ(opened.size(), 1);
}

// Asks the real codec checks instead of the test override. The suppression flag is false and the
// C300 is selected, so only an installed codec can keep the warning away, and the result depends
// on the FFmpeg of the machine.
TEST(KXFileSelectionCodecs, DebiansFFmpegAnswersTheC300CodecsInstalled)
{
    EXPECT_FALSE(KXMediaFileSelectionRules::c300WarningApplies(QStringLiteral("com.korvane.importPlugin.canon.c300"),
                                                               QString(), KRCodecManager::isAppleXDCAMCodecInstalled(),
                                                               KRCodecManager::isCanonXDCAMCodecInstalled(), false));
}

TEST_F(KXFileSelectionStepTest, ThePreviewPanelShowsTheSelectedRows)
{
    KXOffloadMediaFileSelectionWizardStep& step = activate(mA);
    // Forty rows are more than a view 500 pixels high can show, so the last one lies out of sight.
    // The numbers are padded to two digits, 00 to 39, so that sorting by name equals sorting by
    // number.
    for (int i = 0; i < 40; ++i)
        mScanner->reportClip(kxSelectionClipRow(mA->identifier(), kCard + QStringLiteral("/%1.mov").arg(i, 2, 10, QChar('0'))));
    mScanner->finish();
    settle();
    QWidget* view = step.view();
    view->resize(600, 500);
    view->show();
    // Row rectangles on screen are needed below, and they are reliable once the window has really
    // been exposed.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view));
    QTreeView* outline = step.outlineView();
    ASSERT_TRUE(outline);
    step.placeholderTreeController()->setSelectionIndexPaths({{0}, {1}});
    KPPreviewPanel& panel = KPPreviewPanel::sharedPreviewPanel();
    step.showQuickLookPanel();
    EXPECT_TRUE(panel.isVisible());
    EXPECT_EQ(panel.dataSource(), &step);
    EXPECT_EQ(panel.maxSize(), QSize(300, 400));
    // The panel's items are the selected rows and not the whole list, so there are two. The size
    // is asserted because the next lines take items 0 and 1.
    ASSERT_EQ(step.numberOfPreviewItemsInPreviewPanel(panel), 2);
    EXPECT_EQ(previewItemURL(*step.previewItemAtIndex(1)), QUrl::fromLocalFile(kCard + QStringLiteral("/01.mov")));
    EXPECT_EQ(previewItemTitle(*step.previewItemAtIndex(0)), kCard + QStringLiteral("/00.mov"));
    // A row in view gives the rectangle on screen that belongs to it; the last row further down
    // gives an empty one.
    EXPECT_FALSE(step.previewPanelSourceFrameOnScreenForPreviewItem(step.previewItemAtIndex(0)).isEmpty());

    outline->setCurrentIndex(outline->model()->index(0, 3));
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    // A key press in the panel is passed on to the outline, so the current row moves from 0 to 1
    // while the panel is open. True tells the panel that the event was used.
    EXPECT_TRUE(step.previewPanelHandleEvent(&down));
    EXPECT_EQ(outline->currentIndex().row(), 1);
    QEvent other(QEvent::MouseButtonPress);
    // A mouse press is not taken over, and false leaves it to the panel.
    EXPECT_FALSE(step.previewPanelHandleEvent(&other));

    auto last = kpObjectFromValue<XBFilePlaceholder>(step.placeholderArrayController()->arrangedObjects().last());
    // The last row is scrolled out of view, so there is no place on screen to name and the
    // rectangle is empty.
    EXPECT_TRUE(step.previewPanelSourceFrameOnScreenForPreviewItem(last).isEmpty());
    // The same call closes a panel that is open, so it works as a toggle.
    step.showQuickLookPanel();
    EXPECT_FALSE(panel.isVisible());
}

TEST_F(KXFileSelectionStepTest, AMissingLayoutRaises)
{
    // Layouts are registered for the whole program. The real builder is kept here and put back at
    // the end, or later tests could not create a step.
    const KPLayouts::Builder builder = KPLayouts::builder(QStringLiteral("KXMediaFileSelectionView"));
    KPLayouts::registerLayout(QStringLiteral("KXMediaFileSelectionView"), [](KPResponder&) { return nullptr; });
    try {
        // The view is loaded inside create(), so a builder that returns null is noticed there and
        // not when the step is first shown.
        KXOffloadMediaFileSelectionWizardStep::create();
        ADD_FAILURE() << "no exception";
    } catch (const KPException& exception) {
        EXPECT_EQ(exception.reason(), QStringLiteral("Could not load nib"));
    }
    // Placed after the try block so that it runs both when the expected exception was caught and
    // when none was thrown.
    KPLayouts::registerLayout(QStringLiteral("KXMediaFileSelectionView"), builder);
}

} // namespace
