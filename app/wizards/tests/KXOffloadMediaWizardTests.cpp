// The offload wizard: its texts, usage keys, refusals, Codex rule, the hidden options step and
// the destination folder, over the copy wizards' library with a scripted presenter.
#include "app/ingest/KXOffloadMediaFileSelectionWizardStep.h"
#include "app/wizards/KXDestinationPathSelectionWizardStep.h"
#include "app/wizards/KXInputDeviceOptionsWizardStep.h"
#include "app/wizards/KXMediaBinSelectionWizardStep.h"
#include "app/wizards/KXOffloadMediaWizard.h"
#include "app/wizards/KXWizardPanelController.h"
#include "app/wizards/tests/KXCopyWizardTestSupport.h"
#include "app/wizards/tests/KXWizardTestSupport.h"
#include "datastore/KDManagedObjectContext.h"
#include "inputdevice/KIDImportItems.h"
#include "jobs/common/KXCopyItem.h"
#include "model/KXVideoVersion.h"
#include "platform/core/KPKeyValueCoding.h"
#include "jobs/engine/dispatch/KXOperationManager.h"
#include "platform/core/KPOperation.h"
#include "platform/core/KPOperationQueue.h"
#include "inputdevice/KIDInputDevice.h"
#include "inputdevice/KIDInputDeviceManager.h"
#include "mediafiles/XBClip.h"
#include "mediafiles/XBFile.h"
#include "model/KXFolder.h"
#include "model/KXManagedObjectContextInserts.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPException.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/core/KPVolume.h"
#include "utilities/files/KUStatInfo.h"
#include "platform/ui/KPLayouts.h"
#include "platform/ui/KPPresenter.h"
#include "shared/library/KXSelectionController.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace {

// A clip of a known size, frame count and rate.
class KXOffloadFakeClip : public XBClip
{
public:
    // Size, length and rate are handed in, so a summary over clips of 500,000,000 bytes can be
    // tested without writing such files. The length is in frames: 720 at a rate of 24 is 30
    // seconds.
    KXOffloadFakeClip(quint64 size, qint32 frames, float fps) : mSize(size), mFrames(frames), mFps(fps) {}
    quint64 clipSize() const override { return mSize; }
    qint32 duration() const override { return mFrames; }
    QVariant fps() const override { return mFps; }

private:
    quint64 mSize;
    qint32 mFrames;
    float mFps;
};

// The sidecars are shared pointers, so a test can give the very same sidecar to two clips, as the
// summary test does to see that it is counted once.
std::shared_ptr<KIDClipImportItem> kxOffloadClipItem(quint64 size, qint32 frames, float fps,
                                                     const QList<std::shared_ptr<XBSidecarFile>>& sidecars = {})
{
    auto item = std::make_shared<KIDClipImportItem>();
    item->setClip(std::make_shared<KXOffloadFakeClip>(size, frames, fps));
    item->setSidecarFiles(sidecars);
    return item;
}

// The sidecar is told only its path, so a size in a summary has to come from the file on disk,
// which is why real bytes are written. The local QFile is closed when the function returns, so
// they are all there before the caller uses the sidecar.
std::shared_ptr<XBSidecarFile> kxOffloadSidecar(const QString& path, qint64 bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(QByteArray(bytes, 'x'));
    auto sidecar = std::make_shared<XBSidecarFile>();
    sidecar->setPath(path);
    return sidecar;
}

// Made like the sidecars, with a real file of the wanted size, since the item is given a path and
// no byte count.
std::shared_ptr<KIDFileImportItem> kxOffloadDocument(const QString& path, qint64 bytes)
{
    QFile onDisk(path);
    if (onDisk.open(QIODevice::WriteOnly))
        onDisk.write(QByteArray(bytes, 'd'));
    auto file = std::make_shared<XBFile>();
    file->setPath(path);
    auto item = std::make_shared<KIDFileImportItem>();
    item->setFile(file);
    return item;
}

// Each test starts with a registered card and a project with two destinations, one on each
// shuttle. Tests put the wizard they open into the shared member, so that the teardown can close
// its panel even after an assertion ended the test early.
class KXOffloadMediaWizardTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(library.registerCard({{QStringLiteral("A001C001.mov"), 1000}}));
        for (const char* shuttle : {"SHUTTLE A", "SHUTTLE B"})
            ASSERT_TRUE(
                library.addIngestDestination(QString::fromLatin1(shuttle), QStringLiteral("$sourceFolderName%u%$/")));
    }
    void TearDown() override
    {
        // The member may be null, as in the tests where the offload is refused, and a wizard may
        // never have made its panel, so every link is tested before the panel is hidden.
        if (wizard && wizard->wizardPanelController() && wizard->wizardPanelController()->panel() &&
            wizard->wizardPanelController()->panel()->isVisible())
            wizard->wizardPanelController()->hidePanel();
        // Waits for the count of open wizards to fall to 0, because that count is shared by the
        // whole process and later tests wait on it as well.
        kxWizardWaitFor([] { return KXWizardViewController::openWizardCount() == 0; }, 5000);
    }

    // Declared before the wizard and so destroyed after it: the wizard works on the library's
    // selection and must not outlive it.
    KXCopyWizardLibrary library;
    std::shared_ptr<KXOffloadMediaWizard> wizard;
};

} // namespace

TEST(KXOffloadMediaWizardTexts, TheFileSummaryCountsClipsSidecarsOnceAndDocuments)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // 1,500,000,000 bytes in all: 3 clips, two sidecars (one shared by two clips), a document.
    const auto xml = kxOffloadSidecar(folder.filePath(QStringLiteral("a.xml")), 600);
    const auto thumb = kxOffloadSidecar(folder.filePath(QStringLiteral("b.jpg")), 400);
    // The first two clips share a.xml through one pointer. Counted for each clip it would make 3
    // sidecars and 7 files instead of 2 and 6.
    const QList<std::shared_ptr<KIDClipImportItem>> clips{kxOffloadClipItem(500000000, 720, 24, {xml}),
                                                          kxOffloadClipItem(500000000, 720, 24, {xml, thumb}),
                                                          kxOffloadClipItem(499998000, 720, 24)};
    // The clips add up to 1,499,998,000 bytes, the sidecars to 1,000, and the document brings
    // another 1,000, which makes exactly 1.5 GB in decimal units. The length is 3 x 720 = 2,160
    // frames, at 24 a second 90 seconds, written 1:30.
    EXPECT_EQ(KXOffloadMediaWizard::fileSummary(clips, {kxOffloadDocument(folder.filePath(QStringLiteral("notes.txt")), 1000)}),
              QStringLiteral("6 files, 1.5 GB - 3 clips (1:30 min), 2 sidecars, 1 document"));

    // Checks the singular forms for one file and one clip, and that kinds with no item are still
    // listed with a 0. The texts for the size and the length are left open, as only the pieces
    // around them are compared.
    const QString one = KXOffloadMediaWizard::fileSummary({kxOffloadClipItem(1000, 48, 24)}, {});
    EXPECT_TRUE(one.startsWith(QStringLiteral("1 file, "))) << one.toStdString();
    EXPECT_TRUE(one.contains(QStringLiteral(" - 1 clip ("))) << one.toStdString();
    EXPECT_TRUE(one.endsWith(QStringLiteral(", 0 sidecars, 0 documents"))) << one.toStdString();
}

TEST(KXOffloadMediaWizardTexts, UsageKeysFollowTheClipAndDestinationBuckets)
{
    const QString generic = KXOffloadMediaWizard::genericPluginIdentifier;
    const QString device = QStringLiteral("offload.device.") + generic;
    struct Case
    {
        qsizetype clips;
        qsizetype destinations;
        QStringList keys;
    };
    // The rows stand on the edges of the buckets: 5 and 6, 10 and 11, 50 and 51 clips, and 4 and 5
    // destinations, where the exact number gives way to "5+". Without clips the device key is
    // replaced by "offload.noClips", and without destinations "offload.skipCopy" is added. The
    // lists are compared whole, so the order of the keys counts too.
    const QList<Case> cases{
        {0, 0, {"offload.noClips", "offload.clips.count.0", "offload.skipCopy", "offload.destinationPaths.count.0"}},
        {1, 1, {device, "offload.clips.count.1-5", "offload.destinationPaths.count.1"}},
        {5, 4, {device, "offload.clips.count.1-5", "offload.destinationPaths.count.4"}},
        {6, 5, {device, "offload.clips.count.6-10", "offload.destinationPaths.count.5+"}},
        {10, 2, {device, "offload.clips.count.6-10", "offload.destinationPaths.count.2"}},
        {11, 2, {device, "offload.clips.count.11-15", "offload.destinationPaths.count.2"}},
        {50, 2, {device, "offload.clips.count.31-50", "offload.destinationPaths.count.2"}},
        {51, 2, {device, "offload.clips.count.51+", "offload.destinationPaths.count.2"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KXOffloadMediaWizard::usageKeys(generic, c.clips, c.destinations), c.keys)
            << c.clips << " clips, " << c.destinations << " destinations";
}

TEST(KXOffloadMediaWizardTexts, TheCodexWarningAppliesToFuseMountsNamedCodexvfsUnlessSuppressed)
{
    struct Case
    {
        const char* mount;
        const char* type;
        bool suppressed;
        bool applies;
    };
    // Three things must hold together: the mount's last folder is "codexvfs", the type is "fuse"
    // with or without a subtype, and the warning is not suppressed. Each of the last three rows
    // breaks just one of them and expects false.
    const Case cases[] = {
        {"/media/dit/codexvfs", "fuse.codexvfs", false, true}, {"/media/dit/codexvfs", "fuse", false, true},
        {"/media/dit/codexvfs", "fuse.codexvfs", true, false}, {"/media/dit/codexvfs", "ext4", false, false},
        {"/media/dit/CARD", "fuse.codexvfs", false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KXOffloadMediaWizard::codexWarningApplies(QString::fromLatin1(c.mount), QString::fromLatin1(c.type),
                                                            c.suppressed),
                  c.applies)
            << c.mount << " " << c.type;
}

TEST_F(KXOffloadMediaWizardTest, WithoutAProjectTheAlertFollowsTheFirstTwoStepsAndNoPanelShows)
{
    // Creating the wizard still works without a project; the refusal comes when it is started. By
    // then the review and options steps exist, while the destination step has not been made.
    library.selection->setCurrentProject(nullptr);
    // The answer is handed to the scripted presenter before the wizard asks, since the alert comes
    // up inside the start call.
    library.presenter->answerAlert(QStringLiteral("Please select a project for offload!"), KPAlertFirstButtonReturn);
    wizard = KXOffloadMediaWizard::create(library.selection);
    ASSERT_TRUE(wizard);
    wizard->startWizardWithFilePath(library.card);
    ASSERT_TRUE(wizard->wizardPanelController());
    EXPECT_EQ(wizard->wizardPanelController()->steps().size(), 2u);
    EXPECT_TRUE(wizard->mediaFileWizardStepController());
    EXPECT_TRUE(wizard->importOptionsWizardStepController());
    EXPECT_FALSE(wizard->clipsCopyWizardStepController());
    // The panel may be missing or merely hidden; both count as not shown.
    EXPECT_FALSE(wizard->wizardPanelController()->panel() && wizard->wizardPanelController()->panel()->isVisible());
    ASSERT_EQ(library.presenter->calls().size(), 1);
    EXPECT_EQ(library.presenter->calls().first().alert.messageText, QStringLiteral("Please select a project for offload!"));
}

TEST_F(KXOffloadMediaWizardTest, TwoVolumesLabelledAlikeRefuseTheOffload)
{
    // Two cards named "NO NAME" mounted beside the root.
    const QString first = library.base + QStringLiteral("/media/NO NAME");
    const QString second = library.base + QStringLiteral("/media/NO NAME1");
    QDir().mkpath(first);
    QDir().mkpath(second);
    // The table has the layout of Linux's mountinfo: mount and parent number, major:minor device,
    // root, mount point, options, then after the dash the type, the source and its options. Fields
    // are split at spaces, so a space in a path is written \040; a bare one would cut "NO NAME" in
    // two.
    const QByteArray table = "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n2 1 8:49 / " + first.toUtf8().replace(" ", "\\040") +
                             " rw - vfat /dev/sdd1 rw\n3 1 8:65 / " + second.toUtf8().replace(" ", "\\040") +
                             " rw - vfat /dev/sde1 rw\n";
    KPVolumeSources sources;
    sources.mountTable = [table] { return table; };
    // The device numbers tie the table to these facts: minor 1 is the root, 49 and 65 are the two
    // cards. The cards share the label "NO NAME" but have different UUIDs, so only the label can
    // be what the refusal goes by.
    sources.deviceFacts = [](quint32, quint32 minor) -> std::optional<KPVolumeDeviceFacts> {
        if (minor == 1)
            return KPVolumeDeviceFacts{"system", "u-root", "ext4", "ata", false, "sda"};
        return KPVolumeDeviceFacts{"NO NAME", minor == 49 ? "D-UUID" : "E-UUID", "vfat", "usb",
                                   true,      minor == 49 ? "sdd" : "sde"};
    };
    sources.statistics = [](const QString&) -> std::optional<KPVolumeStatistics> {
        return KPVolumeStatistics{4096, 100000000, 50000000, 50000000};
    };
    KPVolume::setSources(sources);
    // Reset after the new sources are in place, so that a list kept from earlier mounts does not
    // answer for them.
    KUStatInfo::resetListForTesting();
    library.presenter->answerAlert(QStringLiteral("Volumes with duplicate identifier mounted!"), KPAlertFirstButtonReturn);
    // Here the refusal comes from create itself, which gives null after one alert, so there is no
    // wizard to start or to close.
    EXPECT_FALSE(KXOffloadMediaWizard::create(library.selection));
    ASSERT_EQ(library.presenter->calls().size(), 1);
    EXPECT_TRUE(library.presenter->calls().first().alert.informativeText.contains(QStringLiteral("\"NO NAME\"")));
}

TEST_F(KXOffloadMediaWizardTest, AnOperationWaitingOnTheMainQueueRefusesTheOffload)
{
    KPOperationQueue& queue = KXOperationManager::sharedManager().mainOperationQueue();
    // Suspended before the operation is added, otherwise it could run and be gone before the
    // wizard looks at the queue.
    queue.setSuspended(true);
    queue.addOperation(std::make_shared<KPOperation>());
    // One answer for each of the two attempts below: the direct create and the one through the
    // class registry. The number of calls is checked afterwards.
    for (int i = 0; i < 2; ++i)
        library.presenter->answerAlert(QStringLiteral("Can't offload while thumbnails are being generated"),
                                       KPAlertFirstButtonReturn);
    EXPECT_FALSE(KXOffloadMediaWizard::create(library.selection));
    // A command makes the wizard by its class name: the same refusal.
    EXPECT_FALSE(KPClassRegistry::shared().createInstance(QStringLiteral("KXOffloadMediaWizard")));
    // Cancelled while nothing can start, then resumed, and the count awaited down to 0. The queue
    // is shared by the whole process, so an operation left on it would have the create at the end
    // refused, and those of later tests too.
    queue.cancelAllOperations();
    queue.setSuspended(false);
    kxWizardWaitFor([&] { return queue.operationCount() == 0; }, 5000);
    ASSERT_EQ(library.presenter->calls().size(), 2);
    EXPECT_EQ(library.presenter->calls().first().alert.informativeText, QStringLiteral("Please try again later"));
    // The refusal goes by the queue as it is at that moment: once the queue is empty, the same
    // call succeeds.
    EXPECT_TRUE(KXOffloadMediaWizard::create(library.selection));
}

TEST_F(KXOffloadMediaWizardTest, ACancelledOpenPanelShowsNoPanel)
{
    KPPanelResult cancelled;
    cancelled.response = KPModalResponseCancel;
    library.presenter->answerOpenPanel(cancelled);
    wizard = KXOffloadMediaWizard::create(library.selection);
    ASSERT_TRUE(wizard);
    wizard->startWizard();
    // The call is waited for, so the test holds whether the open panel comes up within startWizard
    // or later from the event loop. The count is asserted next, because the wait alone ends
    // quietly after its limit.
    kxWizardWaitFor([&] { return library.presenter->calls().size() == 1; }, 2000);
    ASSERT_EQ(library.presenter->calls().size(), 1);
    EXPECT_EQ(library.presenter->calls().first().openOptions.title, QStringLiteral("Choose Folder for File Import"));
    EXPECT_FALSE(library.presenter->calls().first().openOptions.canChooseFiles);
    EXPECT_FALSE(wizard->wizardPanelController()->panel() && wizard->wizardPanelController()->panel()->isVisible());
}

// Started by a command that keeps nothing of it (File › Offload…), the wizard lives on through
// its open panel and shows its own panel on the folder chosen.
TEST_F(KXOffloadMediaWizardTest, AWizardNobodyHoldsLivesThroughItsOpenPanel)
{
    KPPanelResult chosen;
    chosen.response = KPModalResponseOK;
    chosen.paths = {library.base + QStringLiteral("/cards")};
    library.presenter->answerOpenPanel(chosen);
    std::weak_ptr<KXOffloadMediaWizard> weak;
    {
        // The only strong pointer of this test ends with the braces, before the wizard's panel has
        // been seen. From there on the wizard has to be kept alive by its own pending open panel.
        auto started = KXOffloadMediaWizard::create(library.selection);
        ASSERT_TRUE(started);
        weak = started;
        started->startWizard();
    }
    EXPECT_TRUE(kxWizardWaitFor(
        [&] {
            // Locked anew on each look and let go again, so the waiting itself does not keep the
            // wizard alive and hide a wizard that died.
            const auto alive = weak.lock();
            return alive && alive->wizardPanelController() && alive->wizardPanelController()->panel() &&
                   alive->wizardPanelController()->panel()->isVisible();
        },
        10000));
    // Taken into the fixture's member, so that the teardown finds the visible panel and closes it.
    wizard = weak.lock();
    ASSERT_TRUE(wizard);
    EXPECT_EQ(wizard->scanDirectory(), chosen.paths.first());
}

TEST_F(KXOffloadMediaWizardTest, StepOneIsPassedOverYetHoldsTheDeviceAndTheClipItems)
{
    wizard = KXOffloadMediaWizard::create(library.selection);
    ASSERT_TRUE(wizard && wizard->prepareWizard());
    KXWizardPanelController& panel = *wizard->wizardPanelController();
    ASSERT_EQ(panel.steps().size(), 3u);
    // The index is passed by reference and the wizard may change it: asked for step 1 it answers
    // 2, asked for 0 it leaves 0. The return value is true both times, so a caller has to read the
    // index back and not rely on the one it asked for.
    quint64 index = 1;
    EXPECT_TRUE(wizard->wizardShouldStepToIndex(panel, index));
    EXPECT_EQ(index, 2u);
    index = 0;
    EXPECT_TRUE(wizard->wizardShouldStepToIndex(panel, index));
    EXPECT_EQ(index, 0u);

    // Titles of the three steps, and the destination step's count and skipped texts.
    EXPECT_EQ(wizard->wizardTitleForStep(panel, panel.steps()[0].get()), QStringLiteral("Review files to offload"));
    EXPECT_EQ(wizard->wizardTitleForStep(panel, panel.steps()[1].get()), QStringLiteral("Choose import options"));
    KXDestinationPathSelectionWizardStep* copy = wizard->clipsCopyWizardStepController().get();
    EXPECT_EQ(wizard->wizardTitleForStep(panel, copy), QStringLiteral("Choose copy destinations"));
    EXPECT_EQ(wizard->wizardSkipButtonTitleForStep(panel, copy), QStringLiteral("Skip Copy Step"));
    EXPECT_EQ(copy->finishButtonTitle(), QStringLiteral("Backup Files"));
    // Skipping changes no step but only what the texts say, so the title and subtitle are asked
    // for again after the flag is set.
    copy->setSkip(true);
    EXPECT_EQ(wizard->wizardTitleForStep(panel, copy), QStringLiteral("Skipping Copy"));
    EXPECT_EQ(wizard->wizardSubTitleForStep(panel, copy),
              QStringLiteral("Will register the files without performing a backup"));
}

TEST_F(KXOffloadMediaWizardTest, TheDestinationFolderIsThePlainFolderAboveABinOrTheProject)
{
    wizard = KXOffloadMediaWizard::create(library.selection);
    ASSERT_TRUE(wizard && wizard->prepareWizard());
    // Neither the library's roll nor a null folder has a plain folder of its own to offer, so the
    // project is the answer to both.
    wizard->setFolder(library.roll);
    EXPECT_EQ(wizard->destinationFolder(), library.project);
    wizard->setFolder(nullptr);
    EXPECT_EQ(wizard->destinationFolder(), library.project);
    KDManagedObjectContext* context = library.library.context.get();
    // The bin is put two levels down, project, then "Day 1", then "A001R1", so that the nearest
    // plain folder and the project are different folders. A search that climbed too far would
    // return the project and fail.
    const KXFolderRef day =
        XMManagedObjectContext::insertNewFolderWithParent(context, library.project, QStringLiteral("Day 1"));
    ASSERT_TRUE(day);
    const KXFolderRef bin = XMManagedObjectContext::insertNewMediaBinWithParent(context, day, QStringLiteral("A001R1"));
    ASSERT_TRUE(bin);
    wizard->setFolder(bin);
    EXPECT_EQ(wizard->destinationFolder(), day);
}

TEST_F(KXOffloadMediaWizardTest, CameraRollNamesTakeTheClocksMoment)
{
    // The clock is replaced for the whole class and not for one wizard, so it is given back right
    // after the name is made and before the name is looked at.
    KXOffloadMediaWizard::setCurrentDateForTesting([] { return QDateTime(QDate(2026, 3, 4), QTime(9, 5)); });
    wizard = KXOffloadMediaWizard::create(library.selection);
    ASSERT_TRUE(wizard);
    const QString name = wizard->cameraRollNameWithName(QStringLiteral("A001R1"));
    KXOffloadMediaWizard::setCurrentDateForTesting(nullptr);
    EXPECT_TRUE(name.endsWith(QStringLiteral(" A001R1"))) << name.toStdString();
    // Only the year's last two digits are looked for, which leaves the order and separators of the
    // date and time open.
    EXPECT_TRUE(name.contains(QStringLiteral("26"))) << name.toStdString();
    // This second name is made with the real clock. That it differs shows that the first one came
    // from the test's moment, and that the replacement is no longer in force.
    EXPECT_NE(name, wizard->cameraRollNameWithName(QStringLiteral("A001R1")));
}

TEST(KXInputDeviceOptionsWizardStepTest, OutputGivesOneCommandPerItemAndAMissingViewRaises)
{
    const std::shared_ptr<KXInputDeviceOptionsWizardStep> step = KXInputDeviceOptionsWizardStep::create();
    // Without a device and items the output is an empty map, not an error.
    EXPECT_TRUE(step->output().isEmpty());
    const auto device = KIDInputDeviceManager::sharedManager()->genericInputDevice();
    ASSERT_TRUE(device);
    step->setInputDevice(device);
    const auto first = step->inputDeviceOptionsViewController();
    ASSERT_TRUE(first);
    // Setting a device builds a new options view controller even when it is the same device as
    // before, so a pointer to the earlier one must not be kept as the current one.
    step->setInputDevice(device);
    EXPECT_NE(step->inputDeviceOptionsViewController(), first);

    // Two items give two import commands and two copy commands. The map is built when it is read,
    // so after the items change it has to be fetched again, as the step below with one item shows.
    step->setImportItems({kxOffloadClipItem(1, 24, 24), kxOffloadClipItem(2, 24, 24)});
    QVariantMap output = step->output();
    EXPECT_EQ(output.value(KXInputDeviceOptionsWizardStep::importCommandsKey).toList().size(), 2);
    EXPECT_EQ(output.value(KXInputDeviceOptionsWizardStep::copyCommandsKey).toList().size(), 2);
    // Every read hands the current items over.
    step->setImportItems({kxOffloadClipItem(1, 24, 24)});
    output = step->output();
    EXPECT_EQ(output.value(KXInputDeviceOptionsWizardStep::importCommandsKey).toList().size(), 1);

    // The real builder is kept aside and one that returns null takes its place, which makes the
    // view fail to load. Layouts are registered for the whole process, so the builder is put back
    // at the end, after both the normal and the caught path.
    const KPLayouts::Builder builder = KPLayouts::builder(QStringLiteral("KXInputDeviceOptionsWizardStep"));
    KPLayouts::registerLayout(QStringLiteral("KXInputDeviceOptionsWizardStep"), [](KPResponder&) { return nullptr; });
    try {
        KXInputDeviceOptionsWizardStep::create();
        // Reached only when create returned without raising, which would mean that the missing
        // view went unnoticed.
        ADD_FAILURE() << "no exception";
    } catch (const KPException& exception) {
        EXPECT_EQ(exception.reason(), QStringLiteral("Could not load nib"));
    }
    KPLayouts::registerLayout(QStringLiteral("KXInputDeviceOptionsWizardStep"), builder);
}

TEST(KXInputDeviceOptionsWizardStepTest, ANeverEnteredStepStoresThePresetWhenItsControllerGoes)
{
    const auto device = KIDInputDeviceManager::sharedManager()->genericInputDevice();
    ASSERT_TRUE(device);
    const QString key = device->identifier() + QStringLiteral(".importPreset");
    // A preset stored by an earlier run would satisfy the last check on its own, so the key is
    // removed first.
    KPUserDefaults::standardUserDefaults().removeObjectForKey(key);
    {
        // The braces end the step's life. Setting the device must not store anything yet; the
        // value appears only once the step is gone, together with the options view controller it
        // owns.
        const std::shared_ptr<KXInputDeviceOptionsWizardStep> step = KXInputDeviceOptionsWizardStep::create();
        step->setInputDevice(device);
        EXPECT_FALSE(KPUserDefaults::standardUserDefaults().objectForKey(key).isValid());
    }
    EXPECT_TRUE(KPUserDefaults::standardUserDefaults().objectForKey(key).isValid());
}

TEST(KXMediaBinSelectionWizardStepTest, KeepsTheProjectFolderAndGivesNullWithoutItsView)
{
    const auto step = KXMediaBinSelectionWizardStep::create(nullptr);
    ASSERT_TRUE(step);
    EXPECT_TRUE(step->view());
    EXPECT_FALSE(step->projectRootFolder());
    // The same exchange of the layout as in the options step's test, but with another outcome:
    // this step's create returns null where the other one raises. Callers of the two have to
    // handle a missing view differently.
    const KPLayouts::Builder builder = KPLayouts::builder(QStringLiteral("KXLibraryDestinationSelectionView"));
    KPLayouts::registerLayout(QStringLiteral("KXLibraryDestinationSelectionView"), [](KPResponder&) { return nullptr; });
    EXPECT_FALSE(KXMediaBinSelectionWizardStep::create(nullptr));
    KPLayouts::registerLayout(QStringLiteral("KXLibraryDestinationSelectionView"), builder);
}

TEST(KXOffloadMediaWizardRegistry, TheClassIsCreatedByName)
{
    // The cast is to the starting interface rather than to the class, since that is what a caller
    // knowing only the name can use. While an operation waits on the main queue this very call
    // gives null, so the test also depends on other tests leaving that queue empty.
    EXPECT_TRUE(std::dynamic_pointer_cast<KXOffloadWizardStarting>(
        KPClassRegistry::shared().createInstance(QStringLiteral("KXOffloadMediaWizard"))));
}

TEST_F(KXOffloadMediaWizardTest, StartingOnAFolderShowsTheReviewStepScanningIt)
{
    wizard = KXOffloadMediaWizard::create(library.selection);
    ASSERT_TRUE(wizard);
    wizard->startWizardWithFilePath(library.card);
    KXWizardPanelController* panel = wizard->wizardPanelController().get();
    ASSERT_TRUE(panel && panel->panel());
    EXPECT_TRUE(panel->panel()->isVisible());
    // The folder goes from the wizard on to its first step, and both have to report the same one.
    EXPECT_EQ(wizard->scanDirectory(), library.card);
    EXPECT_EQ(wizard->mediaFileWizardStepController()->scanDirectory(), library.card);
    EXPECT_EQ(panel->currentStepController(), wizard->mediaFileWizardStepController().get());
    EXPECT_EQ(panel->title(), QStringLiteral("Review files to offload"));
    // With a project, no twin volume labels and an empty queue, a start on an ordinary folder asks
    // nothing at all.
    EXPECT_TRUE(library.presenter->calls().isEmpty());
}

namespace {

// Step 0's output with the clip items.
QVariantMap kxOffloadReviewOutput(const QList<KIDClipImportItemRef>& items)
{
    QVariantList values;
    // Each item is wrapped as an object value, the form in which the step's output map carries it.
    // No document items are put in.
    for (const KIDClipImportItemRef& item : items)
        values.append(kpObjectValue(item));
    return {{KXMediaFileSelectionWizardStep::clipImportItemsKey, values}};
}

// The wizard on step 0 with the clip items as its output, its preview registering into a
// scratch context of the test library.
struct KXOffloadPreviewFixture
{
    // A scratch context of its own unless one is given.
    explicit KXOffloadPreviewFixture(KXCopyWizardLibrary& library, KDManagedObjectContextRef given = nullptr)
        : scratch(given ? given
                        : library.library.manager->registerNewUnsaveableManagedObjectContextWithName(
                              QStringLiteral("offloadPreviewScratch")))
    {
        wizard = KXOffloadMediaWizard::create(library.selection);
        if (!wizard || !scratch)
            return;
        // The scratch context is set before the steps are prepared and before any step change, so
        // the first preview already registers there and not into a context of the wizard's own.
        wizard->setDummyCopyItemsContext(scratch);
        // Step 0 without a folder never scans (also when Back makes it active): its output is
        // the test's.
        if (wizard->prepareWizard()) {
            // The wizard keeps the card as its folder while step 0 is given an empty one. The
            // order matters if the wizard hands its folder on to the step: the empty path has to
            // come last.
            wizard->setScanDirectory(library.card);
            wizard->mediaFileWizardStepController()->setScanDirectory(QString());
        }
    }
    void setClipItems(const QList<KIDClipImportItemRef>& items)
    {
        wizard->mediaFileWizardStepController()->setOutput(kxOffloadReviewOutput(items));
    }
    KXWizardPanelController& panel() const { return *wizard->wizardPanelController(); }
    KXDestinationPathSelectionWizardStep& copyStep() const { return *wizard->clipsCopyWizardStepController(); }
    // The clip versions the scratch context holds.
    qsizetype scratchVersionCount() const
    {
        // The preview works on this context from another thread, so it is locked while its objects
        // are walked, and the guard unlocks it on return. Inserted objects are those not yet
        // saved, so what a rollback removed is no longer counted.
        scratch->lock();
        KDContextUnlockOnExit unlock{*scratch};
        qsizetype count = 0;
        for (const KPManagedObjectRef& object : scratch->insertedObjects())
            count += std::dynamic_pointer_cast<KXVideoVersion>(object) ? 1 : 0;
        return count;
    }

    // Declared before the wizard, so it is set first and outlives the wizard that registers into
    // it.
    KDManagedObjectContextRef scratch;
    std::shared_ptr<KXOffloadMediaWizard> wizard;
};

bool kxOffloadEditButtonEnabled(KXDestinationPathSelectionWizardStep& step)
{
    auto* edit = step.destinationPathView()->findChild<QPushButton*>(QStringLiteral("editDestinationButton"));
    return edit && edit->isEnabled();
}

} // namespace

TEST_F(KXOffloadMediaWizardTest, ThePreviewRegistersOffTheMainThreadWhileTheDestinationStepShows)
{
    KXOffloadPreviewFixture preview(library);
    ASSERT_TRUE(preview.wizard && preview.scratch);
    // Shared with the fixture's member, so that the teardown hides this wizard's panel.
    wizard = preview.wizard;
    const auto items = library.cardClipItems({{QStringLiteral("A001C010.mov"), 2000}, {QStringLiteral("A001C011.mov"), 2000}});
    ASSERT_TRUE(items);
    preview.setClipItems(*items);

    // The scratch context held here: a preview that the main thread waited for would never end.
    preview.scratch->lock();
    // The step has to show at once although its preview cannot proceed, with editing switched off
    // both in the step and on its button until the copy items arrive.
    preview.panel().nextStep();
    EXPECT_EQ(preview.panel().currentStepController(), &preview.copyStep());
    EXPECT_FALSE(preview.copyStep().canEditDestinationPath());
    EXPECT_FALSE(kxOffloadEditButtonEnabled(preview.copyStep()));
    // The event loop turns while the preview waits for the context.
    EXPECT_TRUE(kxWizardWaitFor([&] { return wizard->isPreviewing(); }, 5000));
    QCoreApplication::processEvents();
    EXPECT_TRUE(wizard->isPreviewing());
    EXPECT_TRUE(preview.copyStep().providedCopyItems().isEmpty());
    // Called directly, past the disabled button: the step itself has to refuse too, and no editor
    // may open while there are no copy items.
    preview.copyStep().editDestinationPath();
    EXPECT_FALSE(preview.copyStep().editorWizard());
    preview.scratch->unlock();

    ASSERT_TRUE(kxWizardWaitFor([&] { return preview.copyStep().canEditDestinationPath(); }, 30000));
    EXPECT_TRUE(kxOffloadEditButtonEnabled(preview.copyStep()));
    EXPECT_FALSE(wizard->isPreviewing());
    const QList<KXCopyItemRef> copies = preview.copyStep().providedCopyItems();
    ASSERT_EQ(copies.size(), 2);
    for (const KXCopyItemRef& copy : copies) {
        ASSERT_TRUE(copy->version());
        // The versions belong to the scratch context, so making the preview adds nothing to the
        // library's own context.
        EXPECT_EQ(copy->version()->managedObjectContext(), preview.scratch.get());
        EXPECT_TRUE(copy->videoResource());
        EXPECT_EQ(copy->sourceFolderName(), QStringLiteral("A001"));
        EXPECT_EQ(copy->destinationFolderName(), library.project->name());
        EXPECT_EQ(copy->fallbackCopyItems().size(), 2);
    }

    // Asked directly, the items come later, on the main thread.
    bool called = false;
    bool onMainThread = false;
    // The result is handed over by callback and the return value only says that the work was
    // begun. The two flags are captured by reference, so the test must not leave before the
    // callback has come.
    ASSERT_TRUE(wizard->createDummyCopyItems([&](const QList<KXCopyItemRef>& made) {
        called = true;
        onMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
        EXPECT_EQ(made.size(), 2);
    }));
    // Still false, because the callback is to run on the main thread, and this test occupies it
    // until the wait below lets events through.
    EXPECT_FALSE(called);
    ASSERT_TRUE(kxWizardWaitFor([&] { return called; }, 30000));
    EXPECT_TRUE(onMainThread);
    // The earlier preview was rolled back first.
    EXPECT_EQ(preview.scratchVersionCount(), 2);
}

TEST_F(KXOffloadMediaWizardTest, GoingBackOrClosingWhileThePreviewRunsHandsNothingStaleOver)
{
    KXOffloadPreviewFixture preview(library);
    ASSERT_TRUE(preview.wizard && preview.scratch);
    wizard = preview.wizard;
    const auto two = library.cardClipItems({{QStringLiteral("A001C010.mov"), 2000}, {QStringLiteral("A001C011.mov"), 2000}});
    const auto one = library.cardClipItems({{QStringLiteral("A001C012.mov"), 2000}});
    ASSERT_TRUE(two && one);
    preview.setClipItems(*two);

    // Back while the first preview waits; then forward with one clip: only that preview's
    // result arrives, registered after the first one ended and was rolled back.
    preview.scratch->lock();
    // The context is locked, so the first preview is sure to be still waiting when the wizard goes
    // back; without the lock it might already have ended.
    preview.panel().nextStep();
    ASSERT_TRUE(kxWizardWaitFor([&] { return wizard->isPreviewing(); }, 5000));
    preview.panel().previousStep();
    EXPECT_EQ(preview.panel().currentStepController(), wizard->mediaFileWizardStepController().get());
    // Going back ends the wizard's previewing state at once, even though the work itself is still
    // stuck on the lock. The state speaks of what the wizard waits for, not of what runs in the
    // background.
    EXPECT_FALSE(wizard->isPreviewing());
    preview.setClipItems(*one);
    preview.panel().nextStep();
    // Unlocked only now, with the abandoned preview and its successor both under way, so that the
    // two have to sort out their order.
    preview.scratch->unlock();
    ASSERT_TRUE(kxWizardWaitFor([&] { return preview.copyStep().canEditDestinationPath(); }, 30000));
    // The abandoned preview would have delivered 2 items. One item, and one version in the context
    // instead of 3, show that its result was dropped and its objects rolled back.
    EXPECT_EQ(preview.copyStep().providedCopyItems().size(), 1);
    EXPECT_EQ(preview.scratchVersionCount(), 1);

    // Closed while a preview waits, the wizard let go: the late result reaches nobody.
    preview.setClipItems(*two);
    // Goes back before the context is locked, so that stepping forward again starts a new preview,
    // which then stays stuck.
    preview.panel().previousStep();
    preview.scratch->lock();
    preview.panel().nextStep();
    ASSERT_TRUE(kxWizardWaitFor([&] { return wizard->isPreviewing(); }, 5000));
    preview.panel().hidePanel();
    EXPECT_FALSE(wizard->isPreviewing());
    ASSERT_TRUE(kxWizardWaitFor([] { return KXWizardViewController::openWizardCount() == 0; }, 5000));
    // Both strong pointers, the fixture's and the test's own, are given up, and the weak one must
    // then be empty. The preview still waiting therefore must not keep the wizard alive.
    const std::weak_ptr<KXOffloadMediaWizard> gone = wizard;
    preview.wizard.reset();
    wizard.reset();
    EXPECT_TRUE(gone.expired());
    // The lock is released only after the wizard is gone, so the preview ends with nobody left to
    // receive its result.
    preview.scratch->unlock();

    // A later wizard's preview into the same context follows the abandoned one, rolled back.
    KXOffloadPreviewFixture later(library, preview.scratch);
    ASSERT_TRUE(later.wizard);
    wizard = later.wizard;
    later.setClipItems(*one);
    later.panel().nextStep();
    ASSERT_TRUE(kxWizardWaitFor([&] { return later.copyStep().canEditDestinationPath(); }, 30000));
    EXPECT_EQ(later.copyStep().providedCopyItems().size(), 1);
    // The abandoned preview registered two clips into this same context. A count of 1 and not 3
    // shows that they were rolled back before the later wizard's clip was registered.
    EXPECT_EQ(later.scratchVersionCount(), 1);
}

TEST(KXOffloadMediaWizardCodex, TheWarningFlowFollowsTheMountItsTypeAndTheSuppression)
{
    struct Case
    {
        const char* type;
        bool suppressed;
        int answer; // 0: no alert expected
        bool panelShows;
    };
    // The first two rows differ only in the answer: the second button, Cancel, keeps the panel
    // away, and the first opens it. The suppressed warning and the ext4 mount bring no alert, and
    // the panel shows directly.
    const Case cases[] = {
        {"fuse.codexvfs", false, KPAlertSecondButtonReturn, false},
        {"fuse.codexvfs", false, KPAlertFirstButtonReturn, true},
        {"fuse.codexvfs", true, 0, true},
        {"ext4", false, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + (c.suppressed ? " suppressed" : ""));
        // A new library for every case, so the presenter's list of calls starts empty and the
        // count below belongs to this case alone.
        KXCopyWizardLibrary library;
        ASSERT_TRUE(library.registerCard({}));
        // The card lies on a mount named "codexvfs" of the case's type.
        const QString mount = library.base + QStringLiteral("/media/codexvfs");
        const QString card = mount + QStringLiteral("/A001R1");
        QDir().mkpath(card);
        const QByteArray table =
            "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n2 1 0:50 / " + mount.toUtf8() + " rw - " + c.type + " codexvfs rw\n";
        KPVolumeSources sources;
        sources.mountTable = [table] { return table; };
        // Only the root has device facts. The mount under test, device 0:50, gets none, as a FUSE
        // file system has no block device behind it, so the warning has to go by the mount's path
        // and type.
        sources.deviceFacts = [](quint32, quint32 minor) -> std::optional<KPVolumeDeviceFacts> {
            if (minor == 1)
                return KPVolumeDeviceFacts{"system", "u-root", "ext4", "ata", false, "sda"};
            return std::nullopt;
        };
        sources.statistics = [](const QString&) -> std::optional<KPVolumeStatistics> {
            return KPVolumeStatistics{4096, 100000000, 50000000, 50000000};
        };
        KPVolume::setSources(sources);
        KUStatInfo::resetListForTesting();
        KPUserDefaults::standardUserDefaults().setBool(c.suppressed, QStringLiteral("doNotWarnCodexOffloadWaitingTime"));
        // The log hook writes into this list by reference, and the list lives for one case only,
        // so the hook is taken away again before the case ends.
        QStringList logged;
        KXOffloadMediaWizard::setSystemLogForTesting(
            [&logged](const KPSystemLog::Entry& entry) { logged.append(entry.message); });
        // An answer is queued only where an alert is due, so in the other cases an unexpected
        // alert would find none prepared and also raise the number of calls.
        if (c.answer)
            library.presenter->answerAlert(QStringLiteral("Offloading from Codex VFS"), c.answer);

        auto wizard = KXOffloadMediaWizard::create(library.selection);
        ASSERT_TRUE(wizard);
        wizard->startWizardWithFilePath(card);
        QCoreApplication::processEvents();
        KXOffloadMediaWizard::setSystemLogForTesting(nullptr);
        // Removed again, as the defaults are shared by the whole process and a suppression left
        // behind would silence the warning elsewhere.
        KPUserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("doNotWarnCodexOffloadWaitingTime"));

        ASSERT_EQ(library.presenter->calls().size(), c.answer ? 1 : 0);
        if (c.answer) {
            const KPAlert& alert = library.presenter->calls().first().alert;
            EXPECT_EQ(alert.messageText, QStringLiteral("Offloading from Codex VFS"));
            EXPECT_EQ(alert.buttons, QStringList({QStringLiteral("Open Offload Wizard"), QStringLiteral("Cancel")}));
            EXPECT_TRUE(alert.informativeText.startsWith(QStringLiteral("After attaching a Capture Drive")));
            // Compared letter for letter, with the mount's type at the end. The entry is expected
            // whichever button was pressed, so it is written on cancelling as well.
            EXPECT_EQ(logged, QStringList{QStringLiteral("offloading form Codex: fuse.codexvfs")});
        } else {
            EXPECT_TRUE(logged.isEmpty());
        }
        // After a cancel the panel may never have been made, so a null window counts as not
        // showing.
        QWidget* window = wizard->wizardPanelController()->panel();
        EXPECT_EQ(window && window->isVisible(), c.panelShows);
        // Closed here and awaited below, so that the next case begins with no wizard open.
        if (window && window->isVisible())
            wizard->wizardPanelController()->hidePanel();
        EXPECT_TRUE(kxWizardWaitFor([] { return KXWizardViewController::openWizardCount() == 0; }, 5000));
    }
}

TEST_F(KXOffloadMediaWizardTest, TheReviewSubtitleFollowsStepZerosOutputAtOnce)
{
    wizard = KXOffloadMediaWizard::create(library.selection);
    ASSERT_TRUE(wizard && wizard->prepareWizard());
    KXWizardPanelController& panel = *wizard->wizardPanelController();
    KXOffloadMediaFileSelectionWizardStep& review = *wizard->mediaFileWizardStepController();
    // The two lists differ in number, size and length: one clip of 1,000 bytes and 48 frames
    // against two clips with 3,000 bytes and 144 frames together. Their summaries therefore cannot
    // be equal, and a subtitle left over from the first list is noticed.
    const QList<KIDClipImportItemRef> one{kxOffloadClipItem(1000, 48, 24)};
    const QList<KIDClipImportItemRef> two{kxOffloadClipItem(1000, 48, 24), kxOffloadClipItem(2000, 96, 24)};
    review.setOutput(kxOffloadReviewOutput(one));
    panel.updateTitles();
    EXPECT_EQ(panel.subTitle(), KXOffloadMediaWizard::fileSummary(one, {}));
    // The panel refreshes on the change itself: it shows the new summary, not the cached one.
    review.setOutput(kxOffloadReviewOutput(two));
    EXPECT_EQ(panel.subTitle(), KXOffloadMediaWizard::fileSummary(two, {}));
    // An explicit refresh afterwards must not bring the older text back.
    panel.updateTitles();
    EXPECT_EQ(panel.subTitle(), KXOffloadMediaWizard::fileSummary(two, {}));
}
