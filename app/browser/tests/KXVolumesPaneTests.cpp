// The volumes pane (list forms, tab bar, online filter, collection items, lights) and the
// volume detail views (general information with its pie, media files and reveal).

#include "app/browser/CapacityPieChartView.h"
#include "app/browser/KXCenterTab.h"
#include "app/browser/KXEmptyViewPlaceholderController.h"
#include "app/browser/KXEmptyViewPlaceholderView.h"
#include "app/browser/KXGradientSelectionTableView.h"
#include "app/browser/KXLibraryActionsController.h"
#include "app/browser/KXMainActionServices.h"
#include "app/browser/KXVolumeGeneralInfoViewController.h"
#include "app/browser/KXVolumeVideoResourcesTableView.h"
#include "app/browser/KXVolumeVideoResourcesViewController.h"
#include "app/browser/KXVolumesController.h"
#include "app/browser/KXVolumesMasterDetailViewController.h"
#include "app/browser/KXVolumesMasterViews.h"
#include "app/browser/KXVolumesOnlineStatusTransformers.h"
#include "app/browser/tests/KXVolumesTestLibrary.h"
#include "datastore/KDManagedObjectContext.h"
#include "model/KXFolder.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXMediaBinInfo.h"
#include "model/KXVersion.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoResource.h"
#include "model/KXVolume.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/ui/KPArrayController.h"
#include "shared/library/KXSelectionController.h"
#include "shared/library/KXVolumeController.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QLabel>
#include <QListView>
#include <QPixmap>
#include <QPushButton>
#include <QSignalSpy>
#include <QSplitter>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Records the versions it is asked to reveal.
class KXRecordingLibraryActions : public KXLibraryActionsController
{
public:
    // The list belongs to the test and must outlive this object, which only keeps a pointer to it.
    explicit KXRecordingLibraryActions(QList<KXVersionRef>* revealed) : mRevealed(revealed) {}
    // The method is const, but it may append because the list is reached through a pointer and is
    // not part of this object.
    void revealVersionInProjectTree(const KXVersionRef& version) const override { mRevealed->append(version); }

private:
    QList<KXVersionRef>* mRevealed;
};

// Volumes "Card A" and "Card B" online, "Shuttle" offline, the volumes list started over them.
struct KXVolumesPaneTest : public ::testing::Test
{
    KXVolumesPaneTest()
    {
        // The defaults are shared by the whole process, so a filter or tab stored by an earlier
        // test would otherwise decide how the pane starts.
        for (const QString& key : {KXVolumesViewOnlineFilter, KXVolumesMasterDetailViewController::MasterTabKey})
            KPUserDefaults::standardUserDefaults().removeObjectForKey(key);
        cardA = library.insertVolume(QStringLiteral("Card A"), QStringLiteral("card-a"));
        cardB = library.insertVolume(QStringLiteral("Card B"), QStringLiteral("card-b"));
        shuttle = library.insertVolume(QStringLiteral("Shuttle"), QStringLiteral("shuttle"), true);
        project = library.insertProject(QStringLiteral("Alpha"));
        library.library.context->save();
        // Must exist before startList, which puts its plain pointer into the overrides.
        volumeController = std::make_unique<KXVolumeController>(library.library.context);
        startList();
    }
    ~KXVolumesPaneTest() override
    {
        // Runs before the members are destroyed, so the services stop pointing at the volume
        // controllers while those still exist. The icon provider is static and may hold references
        // to a test's local variables, so it is cleared too.
        KXMainActionServices::setOverrides(previous);
        KXVolumesCollectionViewItem::setIconProvider({});
    }
    void startList()
    {
        // May be called again to imitate a restart: the old list controller is replaced and the
        // overrides are set anew, since they hold a plain pointer to it.
        volumes = std::make_shared<KXVolumesController>(library.library.context, library.selection);
        volumes->initSingleton();
        KXMainActionServices::Overrides overrides;
        overrides.selectionController = library.selection;
        overrides.volumeController = volumeController.get();
        overrides.volumesController = volumes.get();
        const auto before = KXMainActionServices::setOverrides(overrides);
        // Only the first call sees the overrides that were there before the fixture. A second call
        // gets back the fixture's own, with a pointer to the replaced list controller, and
        // restoring those would be wrong.
        if (!hasPrevious) {
            previous = before;
            hasPrevious = true;
        }
    }
    QString checkedScope() const
    {
        // Gives an empty string when no button is checked, so a comparison fails instead of
        // crashing.
        QAbstractButton* button = pane->scopeBar()->checkedButton();
        return button ? button->objectName() : QString();
    }
    void chooseScope(const QString& identifier)
    {
        // Clicks the button as a user would, so the pane's own handling runs. An identifier that
        // no button has does nothing.
        for (QAbstractButton* button : pane->scopeBar()->buttons())
            if (button->objectName() == identifier)
                button->click();
    }
    QWidget* shownMaster() const
    {
        // Gives null unless the master area has exactly one direct child. A test that compares the
        // result therefore also checks that the form shown before was taken out.
        const QList<QWidget*> children = pane->masterView()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
        return children.size() == 1 ? children.first() : nullptr;
    }

    KXVolumesTestLibrary library;
    KXMainActionServices::Overrides previous;
    bool hasPrevious = false;
    KXVolumeRef cardA, cardB, shuttle;
    KXFolderRef project;
    std::unique_ptr<KXVolumeController> volumeController;
    std::shared_ptr<KXVolumesController> volumes;
    std::unique_ptr<KXVolumesMasterDetailViewController> pane;
};

} // namespace

TEST_F(KXVolumesPaneTest, TheFirstStartShowsAllInTheCollectionAndTheChosenFilterSurvivesARestart)
{
    // The fixture has removed the stored filter and tab, so this shows the pane's own defaults:
    // All, and the collection.
    pane = std::make_unique<KXVolumesMasterDetailViewController>();
    EXPECT_EQ(checkedScope(), QStringLiteral("All"));
    EXPECT_EQ(shownMaster(), pane->collectionViewController()->view());
    EXPECT_EQ(kxArrangedLabels(*volumes->arrayController()).size(), 3);
    EXPECT_EQ(pane->splitView()->widget(0)->minimumWidth(), 150);
    EXPECT_EQ(pane->splitView()->widget(1)->minimumWidth(), 165);

    chooseScope(QStringLiteral("Offline"));
    EXPECT_EQ(kxArrangedLabels(*volumes->arrayController()), QStringList{QStringLiteral("Shuttle")});
    EXPECT_EQ(KPUserDefaults::standardUserDefaults().stringForKey(KXVolumesViewOnlineFilter), QStringLiteral("Offline"));
    chooseScope(QStringLiteral("Online"));
    EXPECT_EQ(kxArrangedLabels(*volumes->arrayController()),
              (QStringList{QStringLiteral("Card A"), QStringLiteral("Card B")}));
    // Goes back to Offline so that the value to be restored differs from the default and from the
    // choice just before it.
    chooseScope(QStringLiteral("Offline"));

    // The pane goes before the list it shows is replaced. Both are then new, so the stored
    // defaults are what carries Offline across.
    pane.reset();
    startList();
    pane = std::make_unique<KXVolumesMasterDetailViewController>();
    EXPECT_EQ(checkedScope(), QStringLiteral("Offline"));
}

TEST_F(KXVolumesPaneTest, OnlyTheTableAndTheCollectionCanBeChosenOneAtATime)
{
    pane = std::make_unique<KXVolumesMasterDetailViewController>();
    // The bar needs a size and must be shown, so that its item rectangles are where the simulated
    // clicks land.
    pane->view()->resize(600, 400);
    pane->view()->show();
    KPTabBar& bar = *pane->tabBar();
    ASSERT_EQ(bar.count(), 4);
    EXPECT_EQ(bar.item(0).toolTip, QStringLiteral("Statistics"));
    // The collection at index 2 is selected from the start, so a click that is ignored leaves 2
    // selected.
    for (int index : {0, 3}) {
        QTest::mouseClick(&bar, Qt::LeftButton, {}, bar.itemRect(index).center());
        EXPECT_EQ(bar.selectedIndex(), 2) << "item " << index << " is disabled";
    }
    QTest::mouseClick(&bar, Qt::LeftButton, {}, bar.itemRect(1).center());
    EXPECT_EQ(shownMaster(), pane->tableViewController()->view());
    EXPECT_EQ(pane->masterTab().selectedName(), QStringLiteral("Table View"));
    QTest::mouseClick(&bar, Qt::LeftButton, {}, bar.itemRect(2).center());
    EXPECT_EQ(shownMaster(), pane->collectionViewController()->view());

    // A stored element that this pane cannot show gives the collection.
    KPUserDefaults::standardUserDefaults().setString(QStringLiteral("mainBrowser_tabBar_player"),
                                                     KXVolumesMasterDetailViewController::MasterTabKey);
    // The new pane is built before the assignment destroys the old one, so it reads the stored
    // value set just above while the first pane still exists.
    pane = std::make_unique<KXVolumesMasterDetailViewController>();
    EXPECT_EQ(shownMaster(), pane->collectionViewController()->view());
}

TEST_F(KXVolumesPaneTest, AnEmptyListShowsThePlaceholderOverBothForms)
{
    pane = std::make_unique<KXVolumesMasterDetailViewController>();
    EXPECT_FALSE(pane->collectionViewController()->emptyPlaceholderController()->isShowingPlaceholder());
    // Empties the array controller directly; the volumes stay in the library. Both forms watch the
    // same array, so both must react, including the table that is not shown at this point.
    volumes->arrayController()->setContent({});
    for (KXEmptyViewPlaceholderController* placeholder : {pane->tableViewController()->emptyPlaceholderController(),
                                                          pane->collectionViewController()->emptyPlaceholderController()}) {
        ASSERT_TRUE(placeholder);
        EXPECT_TRUE(placeholder->isShowingPlaceholder());
        EXPECT_FALSE(placeholder->placeholderView()->image().isNull()) << "noVolumePlaceholder";
    }
}

TEST_F(KXVolumesPaneTest, AReusedCollectionItemShowsTheNewVolumesIcon)
{
    int fetched = 0;
    // Counts its calls and captures local variables by reference. The fixture's destructor clears
    // it, so it does not stay installed for later tests.
    KXVolumesCollectionViewItem::setIconProvider([&](const KXVolumeRef& volume) {
        ++fetched;
        QPixmap pixmap(8, 8);
        pixmap.fill(volume == cardA ? Qt::red : Qt::blue);
        return QIcon(pixmap);
    });
    KXVolumesCollectionViewItem item;
    // Reads one pixel in the middle of the icon; the pixmaps have a single colour, so one pixel
    // identifies the volume.
    const auto colour = [&] { return item.volumeIcon().pixmap(8, 8).toImage().pixelColor(4, 4); };
    item.setRepresentedObject(kpObjectValue(cardA));
    EXPECT_EQ(colour(), QColor(Qt::red));
    EXPECT_EQ(colour(), QColor(Qt::red));
    // The icon was read twice after one assignment, so a count of 1 shows that the second read did
    // not fetch again.
    EXPECT_EQ(fetched, 1) << "held until the volume changes";
    item.setRepresentedObject(kpObjectValue(cardB));
    EXPECT_EQ(colour(), QColor(Qt::blue));
    // An object that is not a volume leaves the icon as it was but empties the title, so the two
    // are not cleared together.
    item.setRepresentedObject(QStringLiteral("not a volume"));
    EXPECT_EQ(colour(), QColor(Qt::blue)) << "kept for an object that is no volume";
    EXPECT_EQ(item.title(), QString());
}

TEST_F(KXVolumesPaneTest, TheLightsReadTheirFlags)
{
    const auto offline = KXOnlineStatusToImageValueTransformer::offlineImage().value<QPixmap>().toImage();
    const auto online = KXOnlineStatusToImageValueTransformer::onlineImage().value<QPixmap>().toImage();
    // If both images were alike, each comparison below would pass whatever the transformers
    // returned.
    ASSERT_NE(offline, online);
    const auto plain = KUValueTransformer::valueTransformerForName(QStringLiteral("KXOnlineValueTransformer"));
    const auto negated =
        KUValueTransformer::valueTransformerForName(QStringLiteral("KXOnlineStatusNegatedToImageValueTransformer"));
    ASSERT_TRUE(plain && negated);
    const struct
    {
        QVariant value;
        bool plainOnline, negatedOnline;
    } cases[] = {
        {QVariant(), false, false},
        {QVariant(false), true, false},
        {QVariant(true), false, true},
        {QVariant(0), true, false},
        {QVariant(QStringLiteral("yes")), false, false},
    };
    // The flag means offline: false gives the online light in the plain form, and true gives it in
    // the negated form. The number 0 counts as false. A missing value or a string gives the
    // offline light in both forms, so negating does not turn an unknown state into online.
    for (const auto& c : cases) {
        EXPECT_EQ(plain->transformedValue(c.value).value<QPixmap>().toImage(), c.plainOnline ? online : offline)
            << c.value.toString().toStdString();
        EXPECT_EQ(negated->transformedValue(c.value).value<QPixmap>().toImage(), c.negatedOnline ? online : offline)
            << c.value.toString().toStdString();
    }
}

TEST_F(KXVolumesPaneTest, TheTableShowsEachVolumesConnectionLightAndFollowsIt)
{
    pane = std::make_unique<KXVolumesMasterDetailViewController>();
    QAbstractItemModel* model = pane->tableViewController()->tableView()->model();
    const int light = KXVolumesTableViewController::LightColumn;
    const auto online = KXOnlineStatusToImageValueTransformer::onlineImage().value<QPixmap>().toImage();
    const auto offline = KXOnlineStatusToImageValueTransformer::offlineImage().value<QPixmap>().toImage();
    // Finds the row by its label in the column after the light, so the checks do not depend on the
    // sort order. An unknown label records a failure and gives an empty image, and the test goes
    // on.
    const auto lightOf = [&](const QString& label) {
        for (int row = 0; row < model->rowCount(); ++row)
            if (model->index(row, light + 1).data().toString() == label)
                return model->index(row, light).data(Qt::DecorationRole).value<QPixmap>().toImage();
        ADD_FAILURE() << "no row " << label.toStdString();
        return QImage();
    };
    ASSERT_EQ(model->rowCount(), 3);
    EXPECT_EQ(lightOf(QStringLiteral("Card A")), online);
    EXPECT_EQ(lightOf(QStringLiteral("Card B")), online);
    EXPECT_EQ(lightOf(QStringLiteral("Shuttle")), offline);
    EXPECT_FALSE(model->index(0, light).data().isValid()) << "the light has no text";
    EXPECT_EQ(model->headerData(light + 1, Qt::Horizontal).toString(), QStringLiteral("Name"));

    // The spy has to be in place before the flag changes. No events are run between the change and
    // the check, so the model must report it during the setter call.
    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
    shuttle->setIsOffline(false);
    EXPECT_FALSE(changed.isEmpty()) << "the row is drawn again";
    EXPECT_EQ(lightOf(QStringLiteral("Shuttle")), online);
}

TEST_F(KXVolumesPaneTest, ThePieShowsFreeThenUsedAndGreysOutOfflineVolumes)
{
    CapacityPieChartView pie;
    // The first factor is 64-bit because the product, 100,000,000,000, does not fit a 32-bit int.
    // With 25 of 100 free, the slices are 0.25 and 0.75, free first.
    pie.setTotalBytes(qint64(100) * 1000 * 1000 * 1000);
    pie.setFreeBytes(qint64(25) * 1000 * 1000 * 1000);
    PieChartSegments segments = pie.segments();
    ASSERT_EQ(segments.size(), 2);
    EXPECT_FLOAT_EQ(segments[0]->value(), 0.25);
    EXPECT_EQ(segments[0]->color(), CapacityPieChartView::freeColor(true));
    EXPECT_FLOAT_EQ(segments[1]->value(), 0.75);
    EXPECT_EQ(segments[1]->color(), CapacityPieChartView::usedColor(true));
    // A total of zero leaves no share to work out, so the pie is a single slice of 1.0 instead of
    // two.
    pie.setTotalBytes(qint64(0));
    ASSERT_EQ(pie.segments().size(), 1);
    EXPECT_DOUBLE_EQ(pie.segments()[0]->value(), 1.0);

    cardA->setTotalCapacity(qint64(100) * 1000 * 1000 * 1000);
    cardA->setFreeCapacity(qint64(25) * 1000 * 1000 * 1000);
    // 50 of 200 is also a quarter free, so the slice sizes match those of Card A and it is the
    // colours and the enabled state that differ.
    shuttle->setTotalCapacity(qint64(200) * 1000 * 1000 * 1000);
    shuttle->setFreeCapacity(qint64(50) * 1000 * 1000 * 1000);
    KXVolumeGeneralInfoViewController info;
    info.awakeFromNib();
    const auto textColour = [&](QLabel* label) { return label->palette().color(QPalette::WindowText); };
    // Moves from offline to online and back, so the enabled look must be both set and taken away
    // again by a change of selection. The slices keep their sizes while the volume is offline;
    // only the colours change.
    volumes->arrayController()->setSelectedObjects({kpObjectValue(shuttle)});
    EXPECT_EQ(info.volume(), shuttle);
    EXPECT_FALSE(info.pieChartView()->isChartEnabled());
    EXPECT_EQ(info.pieChartView()->segments()[1]->color(), CapacityPieChartView::usedColor(false));
    EXPECT_FLOAT_EQ(info.pieChartView()->segments()[0]->value(), 0.25) << "the last known capacity";
    EXPECT_NE(textColour(info.capacityString()), QColor(Qt::white));
    EXPECT_FALSE(info.unmountButton()->isEnabled());

    volumes->arrayController()->setSelectedObjects({kpObjectValue(cardA)});
    EXPECT_TRUE(info.pieChartView()->isChartEnabled());
    EXPECT_EQ(info.pieChartView()->segments()[0]->color(), CapacityPieChartView::freeColor(true));
    EXPECT_EQ(textColour(info.capacityString()), QColor(Qt::white));
    EXPECT_EQ(textColour(info.freeSpaceString()), QColor(Qt::white));
    EXPECT_TRUE(info.unmountButton()->isEnabled());
    volumes->arrayController()->setSelectedObjects({kpObjectValue(shuttle)});
    EXPECT_FALSE(info.unmountButton()->isEnabled()) << "offline";
}

TEST_F(KXVolumesPaneTest, WithoutASelectionThePieIsAFullDisabledSliceAndUnmountWaitsForItsAnswer)
{
    KXVolumeGeneralInfoViewController info;
    info.awakeFromNib();
    // Without content there can be no selection, and the view must follow although it was awake
    // before the change.
    volumes->arrayController()->setContent({});
    EXPECT_FALSE(info.volume());
    // With 0 of 4993 free, the used share is 4993 / 4993, one full slice, and the total is never
    // zero.
    EXPECT_EQ(info.pieChartView()->totalBytes().toLongLong(), 4993);
    EXPECT_EQ(info.pieChartView()->freeBytes().toLongLong(), 0);
    EXPECT_FALSE(info.pieChartView()->isChartEnabled());
    EXPECT_FALSE(info.unmountButton()->isEnabled());

    // Fills the list again after it was emptied; otherwise there would be no Card B to select.
    volumes->updateVolumes();
    volumes->arrayController()->setSelectedObjects({kpObjectValue(cardB)});
    ASSERT_EQ(info.volume(), cardB);
    ASSERT_TRUE(info.unmountButton()->isEnabled());
    // A relative mount path is refused without asking the system; its answer enables again.
    info.unmountButton()->click();
    // Runs the event loop while it waits, for at most five seconds, so an answer that arrives as
    // an event can be handled.
    EXPECT_TRUE(QTest::qWaitFor([&] { return info.unmountButton()->isEnabled(); }, 5000));
}

TEST_F(KXVolumesPaneTest, MediaFilesRevealTheirClipInItsCameraRoll)
{
    KDManagedObjectContext* c = library.library.context.get();
    // The clip gets two versions, one in an ordinary bin and one in a camera roll of the same
    // project. The bin's version is made first, so a reveal that simply took the first version
    // would give the wrong one.
    const KXFolderRef roll = XMManagedObjectContext::insertNewCameraRollWithParent(
        c, KXVolumesTestLibrary::childOfType(project, KXFolderTypeCameraRollRoot), QStringLiteral("A001"));
    const KXFolderRef bin = XMManagedObjectContext::insertNewMediaBinWithParent(c, project, QStringLiteral("Selects"));
    library.insertClip(bin, cardA);
    const KXVersionRef inBin = bin->versions().first();
    // Uses the owner of the bin's version, so both versions belong to the same clip.
    const KXVersionRef inRoll =
        XMManagedObjectContext::insertNewVersionWithResourceOwner(c, inBin->owner(), roll->mediaBinInfo());
    library.select(project);

    QList<KXVersionRef> revealed;
    // The list and the target are declared before the view controller, so they are destroyed after
    // it. The controller's view becomes a child of the target, and the recording actions write
    // into the list.
    QWidget target;
    KXVolumeVideoResourcesViewController files;
    files.setLibraryActionsController(std::make_unique<KXRecordingLibraryActions>(&revealed));
    files.setTargetView(&target);
    files.awakeFromNib();
    // The placeholder and the number of child widgets are noted between the two awakes; the second
    // call must add nothing to the target and replace nothing in it.
    const KXEmptyViewPlaceholderController* placeholder = files.placeholderController();
    const qsizetype children = target.findChildren<QWidget*>().size();
    files.awakeFromNib();
    EXPECT_EQ(files.view()->parentWidget(), &target);
    EXPECT_EQ(files.placeholderController(), placeholder) << "one placeholder after two awakes";
    EXPECT_EQ(target.findChildren<QWidget*>().size(), children);

    volumes->arrayController()->setSelectedObjects({kpObjectValue(cardA)});
    ASSERT_EQ(files.videoResourcesArrayController().arrangedObjects().size(), 1);
    EXPECT_FALSE(files.placeholderController()->isShowingPlaceholder());
    // One row is listed, so -1 and 1 lie just outside on either side and must be ignored. Row 0
    // then reveals the camera roll's version, not the bin's.
    files.reveal(-1);
    files.reveal(1);
    EXPECT_TRUE(revealed.isEmpty());
    files.reveal(0);
    EXPECT_EQ(revealed, QList<KXVersionRef>{inRoll});

    // The clip was put on Card A alone, so Card B has no media files and the placeholder comes
    // back with its text.
    volumes->arrayController()->setSelectedObjects({kpObjectValue(cardB)});
    EXPECT_TRUE(files.placeholderController()->isShowingPlaceholder());
    EXPECT_EQ(files.placeholderController()->placeholderView()->subText(), QStringLiteral("No resources"));
}
