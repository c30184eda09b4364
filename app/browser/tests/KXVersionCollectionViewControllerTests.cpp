/*
 * Drives the version collection controller and its grid through a test library that supplies
 * clips, selection and recording hooks. Drops are sent to the collection model with Qt's row and
 * parent conventions, and the tests then read what the library recorded: which versions received a
 * grade, which drags were passed on, which thumbnails were requested. The remaining tests change
 * the sort order, the dragged selection, the mounted volumes or the layout settings and compare
 * what the controller does with them.
 */
#include "app/browser/KXEmptyViewPlaceholderController.h"
#include "app/browser/KXVersionCollectionViewController.h"
#include "app/browser/KXVersionStacksController.h"
#include "app/browser/tests/KXVersionsGridTestLibrary.h"
#include "model/KXFolder.h"
#include "model/KXGrade.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoVersion.h"
#include "platform/core/KPNotificationCenter.h"
#include "platform/ui/KPArrayController.h"
#include "shared/library/KXDragNDrop.h"
#include "shared/library/KXSelectionController.h"
#include "shared/library/KXVolumeController.h"
#include "shared/library/ui/KXDragNDropPasteboard.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QMimeData>
#include <gtest/gtest.h>

namespace {

class KXCollectionControllerFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        lib.controller();
        model = lib.grid().collectionModel();
    }
    void TearDown() override
    {
        // Override cursors form a stack for the whole application, and validating a drop can push
        // one; whatever a test leaves is popped so that the next starts without any.
        while (QGuiApplication::overrideCursor())
            QGuiApplication::restoreOverrideCursor();
    }
    std::unique_ptr<QMimeData> gradeDrag(const QList<KXGradeRef>& grades) const
    {
        return lib.dragOf(QList<KPManagedObjectRef>(grades.cbegin(), grades.cend()), KXGradesDragType);
    }
    std::unique_ptr<QMimeData> versionDrag(const QList<KXVideoVersionRef>& versions) const
    {
        return lib.dragOf(QList<KPManagedObjectRef>(versions.cbegin(), versions.cend()), KXVersionsDragType);
    }
    // A drop on the item at row (between items when between is set), through the model.
    bool canDrop(const QMimeData* data, int row, bool between = false)
    {
        // Qt describes a drop between items by a row with an empty parent, and a drop on an item
        // by row -1 with that item as parent. A folded stack sits at row 0, so clip version n is
        // at row n + 1.
        return between ? model->canDropMimeData(data, Qt::MoveAction, row, 0, {})
                       : model->canDropMimeData(data, Qt::MoveAction, -1, 0, model->index(row, 0));
    }
    bool drop(const QMimeData* data, int row, bool between = false)
    {
        return between ? model->dropMimeData(data, Qt::MoveAction, row, 0, {})
                       : model->dropMimeData(data, Qt::MoveAction, -1, 0, model->index(row, 0));
    }
    QString sortTitle() { return lib.controller().sortPopUpBtn()->currentText(); }

    KXVersionsGridLibrary lib;
    KXVersionCollectionModel* model = nullptr;
};

} // namespace

TEST_F(KXCollectionControllerFixture, SortBarFollowsAndSetsTheSortOrder)
{
    QComboBox* sort = lib.controller().sortPopUpBtn();
    QComboBox* order = lib.controller().sortPopUpBtnOrdering();
    ASSERT_EQ(sort->count(), 8); // "creationDate" is no regular key
    EXPECT_EQ(sortTitle(), QStringLiteral("<Other>"));
    EXPECT_EQ(sort->currentData().toString(), QStringLiteral("creationDate"));
    EXPECT_EQ(order->currentText(), QStringLiteral("Ascending"));

    // The box has seven regular entries; a key outside them adds "<Other>" as an eighth, and a
    // regular key such as owner.name takes it away again.
    lib.selection->sortVersionsWithSortDescriptors({KPSortDescriptor(QStringLiteral("owner.name"), false)});
    EXPECT_EQ(sort->count(), 7);
    EXPECT_EQ(sortTitle(), QStringLiteral("Name"));
    EXPECT_EQ(order->currentText(), QStringLiteral("Descending"));

    // An empty order keeps the last title instead of falling back to another entry.
    lib.selection->setVersionSortDescriptors({});
    EXPECT_EQ(sortTitle(), QStringLiteral("Name"));

    sort->setCurrentIndex(4); // rating
    order->setCurrentIndex(order->findText(QStringLiteral("Descending")));
    // Stands in for the user's choice; both boxes must be set before it, since key and direction
    // are applied together.
    lib.controller().popUpClicked();
    const QList<KPSortDescriptor> descriptors = lib.selection->versionSortDescriptors();
    ASSERT_FALSE(descriptors.isEmpty());
    EXPECT_EQ(descriptors.first().key(), QStringLiteral("owner.userInfo.rating"));
    EXPECT_FALSE(descriptors.first().ascending());
    EXPECT_EQ(sortTitle(), QStringLiteral("Rating"));
}

TEST_F(KXCollectionControllerFixture, GradeDrops)
{
    auto one = gradeDrag({lib.grade});
    // Between items: refused.
    EXPECT_FALSE(canDrop(one.get(), 2, true));
    EXPECT_FALSE(drop(one.get(), 2, true));
    // Two grades: refused.
    auto two = gradeDrag({lib.grade, lib.otherGrade});
    EXPECT_FALSE(canDrop(two.get(), 2));
    EXPECT_FALSE(drop(two.get(), 2));
    EXPECT_TRUE(lib.duplicatedOnto.isEmpty());

    // On an item of a multiple selection: every selected version, only when all accept.
    lib.select({lib.c[0], lib.c[1], lib.c[2]});
    // Row 2 is c1, part of the selection, so the drop stands for c0, c1 and c2. One refusal by c2
    // blocks all three, and nothing may be duplicated halfway.
    lib.refusesGrades.insert(lib.c[2].get());
    EXPECT_FALSE(canDrop(one.get(), 2));
    EXPECT_FALSE(drop(one.get(), 2));
    EXPECT_TRUE(lib.duplicatedOnto.isEmpty());
    lib.refusesGrades.clear();
    EXPECT_TRUE(canDrop(one.get(), 2));
    EXPECT_TRUE(drop(one.get(), 2));
    EXPECT_EQ(lib.duplicatedOnto, (QList<const KXVideoVersion*>{lib.c[0].get(), lib.c[1].get(), lib.c[2].get()}));
    // Three versions share a single thumbnail operation instead of starting one each.
    ASSERT_EQ(lib.thumbnailOperations.size(), 1);
    EXPECT_EQ(lib.thumbnailOperations[0],
              (QList<KPManagedObjectID>{lib.c[0]->objectID(), lib.c[1]->objectID(), lib.c[2]->objectID()}));

    // On an item outside the selection: that version only, even when a selected one refuses.
    lib.duplicatedOnto.clear();
    // c0 is selected and refuses, but row 5 is c4, outside the selection, so neither c0's refusal
    // nor the selection matters.
    lib.refusesGrades.insert(lib.c[0].get());
    EXPECT_TRUE(drop(one.get(), 5)); // c4
    EXPECT_EQ(lib.duplicatedOnto, QList<const KXVideoVersion*>{lib.c[4].get()});
    ASSERT_EQ(lib.thumbnailOperations.size(), 2);
    EXPECT_EQ(lib.thumbnailOperations[1], QList<KPManagedObjectID>{lib.c[4]->objectID()});
    // Out of the items: refused.
    EXPECT_FALSE(canDrop(one.get(), 40));
}

TEST_F(KXCollectionControllerFixture, VersionDropsNeedAltAndAMediaBin)
{
    auto versions = versionDrag({lib.c[0], lib.c[1]});
    model->setDropSourceOperationMask(17);
    // Without Alt never accepted, on an item or between.
    EXPECT_FALSE(canDrop(versions.get(), 2));
    EXPECT_FALSE(drop(versions.get(), 2, true));
    model->setDropModifiers(Qt::AltModifier);
    EXPECT_TRUE(canDrop(versions.get(), 2)); // moved between items
    EXPECT_TRUE(drop(versions.get(), 2));
    ASSERT_EQ(lib.versionDrags.size(), 1);
    // The drop on item 2 was passed on as an insertion at row 2, with the source's operation mask
    // unchanged.
    EXPECT_EQ(lib.versionDrags[0], std::make_pair(2, 17u));
    lib.dragAnswer = false;
    // The drop returns the answer given to the drag; a false answer still counts as a second
    // recorded call, unlike the refusal without Alt, which never got that far.
    EXPECT_FALSE(drop(versions.get(), 3, true));
    EXPECT_EQ(lib.versionDrags.size(), 2);
    // The validation's cursor replaces the top of the stack; leaving the grid restores it once.
    EXPECT_TRUE(QGuiApplication::overrideCursor());
    lib.grid().draggingExited();
    EXPECT_FALSE(QGuiApplication::overrideCursor());
    // Onto another kind of folder: refused.
    lib.dragAnswer = true;
    lib.selection->setCurrentFolder(lib.folder);
    EXPECT_FALSE(canDrop(versions.get(), -1, true));
    EXPECT_EQ(lib.versionDrags.size(), 2);
}

TEST_F(KXCollectionControllerFixture, DragOutCarriesTheClipSelectionAndItsGrades)
{
    // Only c1 is given a grade, so three versions but a single grade are expected in the drag.
    lib.c[1]->setVersionGrade(lib.grade);
    lib.select({lib.c[0], lib.c[1], lib.c[3]});
    std::unique_ptr<QMimeData> data(model->mimeData({model->index(6, 0)})); // c5, not selected
    ASSERT_TRUE(data);
    KDManagedObjectContext* context = lib.library.context.get();
    const auto versions = KXDragNDrop::resolveManagedObjectsForType(context, KXVersionsDragType, data.get());
    const auto grades = KXDragNDrop::resolveManagedObjectsForType(context, KXGradesDragType, data.get());
    ASSERT_TRUE(versions && grades);
    // The dragged item c5 is absent: the library's selection decides what is carried, not the
    // index given to mimeData.
    EXPECT_EQ(*versions, (QList<KPManagedObjectRef>{lib.c[0], lib.c[1], lib.c[3]}));
    EXPECT_EQ(*grades, QList<KPManagedObjectRef>{lib.c[1]->grade()});
}

TEST_F(KXCollectionControllerFixture, MissingFileRefreshSkipsThePlayerAndTheStatistics)
{
    int reloads = 0;
    // A refresh is seen through the change of this key on the first clip; the handler takes any
    // arguments and only counts.
    auto observation =
        kpObserve(lib.clips[0].get(), QStringLiteral("numberOfMissingResources"), 0, [&](auto&&...) { ++reloads; });
    struct Case
    {
        bool playerShown;
        int tab;
        int reloads;
    };
    // With the player hidden, tabs 1 and 2 refresh once and tab 0 does not; with the player shown,
    // tab 2 does not refresh either.
    for (const Case& c : {Case{false, 2, 1}, Case{true, 2, 0}, Case{false, 0, 0}, Case{false, 1, 1}}) {
        lib.playerShown = c.playerShown;
        lib.centerTab = c.tab;
        reloads = 0;
        KPNotificationCenter::defaultCenter().post(KXMountedVolumesChangedNotification, nullptr);
        EXPECT_EQ(reloads, c.reloads) << c.playerShown << " " << c.tab;
    }
}

TEST_F(KXCollectionControllerFixture, LayoutSettingsAndThePlaceholder)
{
    KXVersionCollectionViewController& controller = lib.controller();
    EXPECT_FALSE(controller.horizontal());
    EXPECT_TRUE(lib.grid().isWrapping());
    int announcements = 0;
    auto observation = kpObserve(&controller, QStringLiteral("horizontal"), 0, [&](auto&&...) { ++announcements; });
    controller.setHorizontal(true);
    // Setting the same value again must not announce a change, so the count stays at 1.
    controller.setHorizontal(true);
    EXPECT_EQ(announcements, 1);
    EXPECT_FALSE(lib.grid().isWrapping());
    EXPECT_EQ(lib.grid().maximumNumberOfRows(), 1);
    EXPECT_EQ(lib.grid().backgroundColors(), controller.savedAlternateColors());
    controller.setAlternateColors(true);
    EXPECT_NE(lib.grid().backgroundColors(), controller.savedAlternateColors());
    controller.setAlternateColors(false);
    EXPECT_EQ(lib.grid().backgroundColors(), controller.savedAlternateColors());

    lib.showGrid();
    ASSERT_TRUE(controller.emptyPlaceholderController());
    EXPECT_FALSE(controller.emptyPlaceholderController()->isShowingPlaceholder());
    lib.selection->setCurrentFolder(lib.folder); // a folder without versions of its own
    EXPECT_TRUE(controller.emptyPlaceholderController()->isShowingPlaceholder());
}
