// The video resource selection step over a library built in the test: one row per clip, the
// chosen media file, search and filter, the volume menu, unmounts and the status line.
#include "app/wizards/KXResourceSelectionPlaceholder.h"
#include "app/wizards/KXVideoResourceSelectionWizardStep.h"
#include "app/wizards/tests/KXCopyWizardTestSupport.h"
#include "model/KXDestinationPath.h"
#include "model/KXManagedObjectContextJobs.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoResource.h"
#include "model/KXVideoVersion.h"
#include "model/KXVolume.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/core/KPNotificationCenter.h"
#include "platform/store/predicates/KPPredicate.h"
#include "platform/ui/KPArrayController.h"
#include "shared/library/KXVolumeController.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <gtest/gtest.h>

namespace {

// Clips whose files lie on "SHUTTLE A" and "SHUTTLE B" (mounted) and "SHUTTLE C" (offline).
class KXResourceSelectionStepTest : public ::testing::Test
{
protected:
    // The order of appends fixes the indices that clip() takes: 0 is SHUTTLE A, 1 is SHUTTLE B, 2
    // is SHUTTLE C. The mounted volumes come from a path inserted for their folder, while the
    // offline one is filled in by hand. A fatal assertion here keeps the test body from running,
    // so tests may use the volumes and the step unchecked.
    void SetUp() override
    {
        for (const char* shuttle : {"SHUTTLE A", "SHUTTLE B"}) {
            auto path = XMManagedObjectContext::insertNewPathWithFilePath(
                library.library.context.get(), library.shuttleFolder(QString::fromLatin1(shuttle)));
            ASSERT_TRUE(path && path->volumeInfo());
            volumes.append(path->volumeInfo());
        }
        auto offline = library.library.insert<KXVolume>(QStringLiteral("Volume"));
        offline->setLabel(QStringLiteral("SHUTTLE C"));
        offline->setMountPath(library.base + QStringLiteral("/media/SHUTTLE C"));
        offline->setIsOffline(true);
        volumes.append(offline);
        step = KXVideoResourceSelectionWizardStep::create();
        ASSERT_TRUE(step);
        step->setStatusMessageSuffix(QStringLiteral("in bin"));
    }

    // A clip with one file per volume index (0 A, 1 B, 2 C) under "/Backup/"; files on mounted
    // volumes are written unless missing.
    KXVideoVersionRef clip(const QString& name, const QList<int>& onVolumes, bool missing = false)
    {
        // Every file of a clip has the same relative path and differs only by volume. For example,
        // clip("A001C002", {2, 0}) gives two resources at "/Backup/A001C002.mov", on SHUTTLE C and
        // SHUTTLE A, and writes a file only for the second.
        auto owner = library.library.insert<KXVideoClip>(QStringLiteral("VideoClip"));
        owner->setName(name);
        for (int index : onVolumes) {
            auto resource = library.library.insert<KXVideoResource>(QStringLiteral("VideoResource"));
            resource->setResourceType(1);
            resource->setVolume(volumes[index]);
            resource->setRelativePath(QStringLiteral("/Backup/") + name + QStringLiteral(".mov"));
            resource->setOwner(owner);
            // Index 2 is the offline volume, so nothing is ever written there. Opening for writing
            // creates an empty file but no folders, so "Backup" must already exist under the mount
            // path. The check is an EXPECT because ASSERT macros need a function returning void.
            if (index < 2 && !missing) {
                QFile file(volumes[index]->mountPath() + resource->relativePath());
                EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            }
        }
        auto version = library.library.insert<KXVideoVersion>(QStringLiteral("VideoVersion"));
        version->setCaption(name + QStringLiteral(" v1"));
        version->setVideoClip(owner);
        return version;
    }

    QStringList outputNames() const
    {
        // Names keep the order of the step's output, so comparisons in the tests check order as
        // well as membership.
        QStringList names;
        for (const QVariant& value : step->output().value(KXVideoResourceSelectionWizardStep::videoVersionsKey).toList())
            names.append(kpObjectFromValue<KXVideoVersion>(value)->videoClip()->name());
        return names;
    }
    std::shared_ptr<KXResourceSelectionPlaceholder> row(const QString& name) const
    {
        for (const auto& candidate : step->rows())
            if (std::dynamic_pointer_cast<KXVideoVersion>(candidate->version())->videoClip()->name() == name)
                return candidate;
        return nullptr;
    }
    // The volume of a row's chosen file.
    QString chosenLabel(const QString& name) const
    {
        // The row is dereferenced unchecked, so the name must belong to a clip that has one; row()
        // returns null for others.
        const auto found = row(name);
        // value() yields a null pointer for an index outside the list, so a row with no chosen
        // file gives an empty label instead of a crash.
        const auto file = std::dynamic_pointer_cast<KXVideoResource>(
            found->fileResources().value(qsizetype(found->selectedResourceIndex())));
        return file ? file->volume()->label() : QString();
    }

    // Members are destroyed in reverse order, so the fixture lets go of the step and the volumes
    // before the library goes.
    KXCopyWizardLibrary library;
    QList<KXVolumeRef> volumes;
    std::shared_ptr<KXVideoResourceSelectionWizardStep> step;
};

} // namespace

TEST_F(KXResourceSelectionStepTest, OneRowPerClipForTheLaterVersionWithTheOnlineFileChosen)
{
    // clip() already makes a "v1" version; the second one is added to the same clip by hand, so
    // three versions passed in must collapse to two rows.
    const KXVideoVersionRef first = clip(QStringLiteral("A001C001"), {0});
    auto later = library.library.insert<KXVideoVersion>(QStringLiteral("VideoVersion"));
    later->setCaption(QStringLiteral("A001C001 v2"));
    later->setVideoClip(first->videoClip());
    // Its file on the offline volume sorts first by identifier ("/Backup/A…" on both).
    const KXVideoVersionRef split = clip(QStringLiteral("A001C002"), {2, 0});
    step->setVideoVersions({first, later, split});
    ASSERT_EQ(step->rows().size(), 2);
    EXPECT_EQ(row(QStringLiteral("A001C001"))->version(), later);
    EXPECT_EQ(chosenLabel(QStringLiteral("A001C002")), QStringLiteral("SHUTTLE A"));
    // An empty selection marks both rows, rather than none.
    step->enableVideoVersions({});
    EXPECT_EQ(outputNames(), (QStringList{QStringLiteral("A001C001"), QStringLiteral("A001C002")}));
    const QVariantList resources = step->output().value(KXVideoResourceSelectionWizardStep::videoResourcesKey).toList();
    ASSERT_EQ(resources.size(), 2);
    // Resources follow the order of the versions, so index 1 belongs to A001C002: its file on
    // SHUTTLE A is handed on although the one on SHUTTLE C was inserted first.
    EXPECT_EQ(kpObjectFromValue<KXVideoResource>(resources[1])->volume()->label(), QStringLiteral("SHUTTLE A"));
    EXPECT_TRUE(step->canProceedToNextStep());
    // With a selection only its clips start marked.
    step->enableVideoVersions({split});
    EXPECT_EQ(outputNames(), QStringList{QStringLiteral("A001C002")});
}

TEST_F(KXResourceSelectionStepTest, SearchAndFilterMustBothMatchAndAHiddenRowLeavesTheOutput)
{
    step->setFilterPredicate(
        KPPredicate::predicateWithFormat(QStringLiteral("version.videoClip.name LIKE[cd] %@"), {QStringLiteral("A*")}));
    step->setVideoVersions({clip(QStringLiteral("A001C001"), {0}), clip(QStringLiteral("A001C002"), {0}),
                            clip(QStringLiteral("B001C001"), {0})});
    step->enableVideoVersions({});
    EXPECT_EQ(outputNames(), (QStringList{QStringLiteral("A001C001"), QStringLiteral("A001C002")}));
    // The lower-case search text has to find "A001C002", so matching ignores case.
    step->setSearchString(QStringLiteral("c002"));
    EXPECT_EQ(outputNames(), QStringList{QStringLiteral("A001C002")});
    // B001C001 matches the search, never the filter.
    step->setSearchString(QStringLiteral("C001"));
    EXPECT_EQ(outputNames(), QStringList{QStringLiteral("A001C001")});
    step->setSearchString(QStringLiteral("nothing"));
    EXPECT_TRUE(outputNames().isEmpty());
    EXPECT_FALSE(step->canProceedToNextStep());
    EXPECT_EQ(step->statusMessageLabel()->text(), QStringLiteral("No versions in bin"));
    step->setSearchString(QString());
    // Clearing the search brings both rows back into the output without another
    // enableVideoVersions() call: hiding a row doesn't lose its mark.
    EXPECT_EQ(outputNames(), (QStringList{QStringLiteral("A001C001"), QStringLiteral("A001C002")}));
    // The filter still hides B001C001, but the total counts it, hence 2 of 3.
    EXPECT_EQ(step->statusMessageLabel()->text(), QStringLiteral("2 of 3 versions in bin"));
}

TEST_F(KXResourceSelectionStepTest, TheVolumeMenuAndAnUnmountChangeOnlyTheRowsWithFilesThere)
{
    // The three clips cover each case for SHUTTLE B: a file there and elsewhere, no file there,
    // and a file only there.
    step->setVideoVersions({clip(QStringLiteral("A001C001"), {0, 1}), clip(QStringLiteral("A001C002"), {0}),
                            clip(QStringLiteral("A001C003"), {1})});
    step->enableVideoVersions({});
    QStringList labels;
    for (const KXVolumeRef& volume : step->volumeInfos())
        labels.append(volume->label());
    // SHUTTLE C is absent because no clip here has a file on it. The assertion is fatal since the
    // indices below rely on this order.
    ASSERT_EQ(labels, (QStringList{QStringLiteral("SHUTTLE A"), QStringLiteral("SHUTTLE B")}));
    // The pop-up has one item more than there are volumes. SHUTTLE B is therefore item 2 in the
    // pop-up but 1 for changeVolumeSelection(), which counts as volumeInfos() does.
    EXPECT_EQ(step->volumeSelectionPopUpButton()->count(), 3);
    step->changeVolumeSelection(1);
    EXPECT_EQ(chosenLabel(QStringLiteral("A001C001")), QStringLiteral("SHUTTLE B"));
    EXPECT_EQ(chosenLabel(QStringLiteral("A001C002")), QStringLiteral("SHUTTLE A"));

    // What the volume controller does on the workspace's unmount.
    library.unmount(QStringLiteral("SHUTTLE B"));
    // The volume must be marked offline before the notification is posted, so that whoever handles
    // it already finds the new state.
    volumes[1]->setIsOffline(true);
    KPNotificationCenter::defaultCenter().post(KXMountedVolumesChangedNotification);
    // A001C001 falls back to its other file, while A001C003 has none left and drops out of the
    // output.
    EXPECT_EQ(chosenLabel(QStringLiteral("A001C001")), QStringLiteral("SHUTTLE A"));
    EXPECT_FALSE(row(QStringLiteral("A001C003"))->isSelectable());
    EXPECT_EQ(row(QStringLiteral("A001C003"))->enabled(), 0);
    EXPECT_EQ(outputNames(), (QStringList{QStringLiteral("A001C001"), QStringLiteral("A001C002")}));
    EXPECT_EQ(step->volumeSelectionPopUpButton()->itemText(2), QStringLiteral("SHUTTLE B (Offline)"));
}

TEST_F(KXResourceSelectionStepTest, StatusLinesAndThePopUpItemsOfFilesThatCannotBeRead)
{
    EXPECT_EQ(step->statusMessageLabel()->text(), QStringLiteral("No versions in bin"));
    QList<KXVersionRef> versions;
    // Gives A001C001 to A001C003, then B001C004 and B001C005, so a filter on "A" keeps 3 of 5.
    for (int i = 1; i <= 5; ++i)
        versions.append(clip(QString::fromLatin1(i <= 3 ? "A001C00" : "B001C00") + QString::number(i), {0}));
    step->setFilterPredicate(
        KPPredicate::predicateWithFormat(QStringLiteral("version.videoClip.name BEGINSWITH %@"), {QStringLiteral("A")}));
    step->setVideoVersions(versions);
    EXPECT_EQ(step->statusMessageLabel()->text(), QStringLiteral("3 of 5 versions in bin"));
    EXPECT_FALSE(step->statusMessageLabel()->isHidden());

    // Neither file can be read, for different reasons: one lies on the offline volume, the other
    // belongs on mounted SHUTTLE A but was never written.
    const KXVideoVersionRef gone = clip(QStringLiteral("C001C001"), {2, 0}, true);
    // The earlier filter wants names beginning with "A" and would hide C001C001.
    step->setFilterPredicate(nullptr);
    step->setCanSelectOfflineResources(true);
    step->setVideoVersions({gone});
    // With its single version shown and nothing filtered out, the step hides the label.
    EXPECT_TRUE(step->statusMessageLabel()->isHidden());
    const QList<KXResourceMenuItem> items = step->menuItemsForRow(*step->rows().first());
    ASSERT_EQ(items.size(), 2);
    // Items come in the order SHUTTLE C, SHUTTLE A. Only the ending of the title is checked, and
    // the full title is printed on failure.
    EXPECT_TRUE(items[0].title.endsWith(QStringLiteral(" (Offline)"))) << qPrintable(items[0].title);
    EXPECT_TRUE(items[1].title.endsWith(QStringLiteral(" (Missing)"))) << qPrintable(items[1].title);
    // With offline resources allowed, a missing file can still be picked.
    EXPECT_TRUE(items[1].enabled);
    EXPECT_EQ(items[1].toolTip, QStringLiteral("/Backup/C001C001.mov (Missing)"));
}
