// The preview command: the files of the selected owners (one frame of a sequence), the panel's
// keys and its refresh on selection changes, and the usage counters.
#include "app/browser/KXMainActionServices.h"
#include "app/browser/tests/KXVolumesTestLibrary.h"
#include "app/shell/KXActionTargetQuickLook.h"
#include "datastore/KDManagedObjectContext.h"
#include "logging/KLUsageLogger.h"
#include "model/KXFolder.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXResidual.h"
#include "model/KXSidecar.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoResource.h"
#include "model/KXVolume.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/ui/KPApplication.h"
#include "platform/ui/KPPreviewPanel.h"
#include "shared/library/KXSelectionController.h"
#include "shared/media/KXThumbnailDefaults.h"
#include "utilities/files/KUFileSequence.h"
#include "utilities/operations/ui/KUActionDispatch.h"

#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// A bin on a volume in a temporary folder: a clip of a 101-frame sequence, a movie clip, a
// residual and a sidecar file, each with its files on disk; the preview target over it with
// the arrow keys and beeps recorded.
struct KXQuickLookCommand : public ::testing::Test
{
    KXQuickLookCommand()
    {
        // The volume is rooted in the temporary folder, so a relative path such as /B001.mov
        // resolves to a file there.
        volume = library.insertVolume(QStringLiteral("Card"), folder.path());
        volume->setPlaybackPriority(1);
        const KXFolderRef project = library.insertProject(QStringLiteral("Feature"), {volume});
        // The bin has to exist before the first insertOwner call, which puts each new version into
        // it.
        bin = XMManagedObjectContext::insertNewMediaBinWithParent(library.library.context.get(), project, QStringLiteral("A"));
        // Frames 0000 to 0100, so position 0.5 falls exactly on frame 50.
        sequence = insertOwner<KXVideoClip>(QStringLiteral("VideoClip"), sequenceFiles(101), 0);
        movie = insertOwner<KXVideoClip>(QStringLiteral("VideoClip"), {QStringLiteral("/B001.mov")}, 1);
        residual = insertOwner<KXResidual>(QStringLiteral("Residual"), {QStringLiteral("/notes.txt")}, 1);
        sidecar = insertOwner<KXSidecar>(QStringLiteral("Sidecar"), {QStringLiteral("/A001.xml")}, 1);
        library.select(bin);
        // The overrides in force before are kept so that the destructor can put them back.
        previous = KXMainActionServices::setOverrides({library.selection, nullptr, nullptr, {}});
        // The forwarder and the beep are static hooks that capture this fixture, so they must be
        // cleared before it is destroyed.
        KXActionTargetQuickLook::setEventForwarder([this](QKeyEvent* event) { forwarded.append(event->key()); });
        KXActionTargetQuickLook::setBeep([this] { ++beeps; });
        // Drops a value set by an earlier test, so that previews start from the registered default
        // position.
        KPUserDefaults::standardUserDefaults().removeObjectForKey(KXDefaultsThumbnailFrameIndex);
        // Behind the application, where the panel looks for its controller.
        target = std::make_shared<KXActionTargetQuickLook>();
        dispatch.setAllResponders({target});
        dispatch.updateResponders();
        // The application is given a plain pointer to a member, which must be unlinked before the
        // fixture goes away.
        KPApplication::shared().setNextResponder(&dispatch);
    }
    // Undoes the setup in an order that leaves nothing pointing at a destroyed object: the panel
    // closes while its target still exists, the application lets go of the dispatch, the dispatch
    // lets go of the target, and only then are the target and the static hooks released.
    ~KXQuickLookCommand() override
    {
        KPPreviewPanel::sharedPreviewPanel().orderOut();
        KPApplication::shared().setNextResponder(nullptr);
        dispatch.setAllResponders({});
        target.reset();
        KXActionTargetQuickLook::setEventForwarder(nullptr);
        KXActionTargetQuickLook::setBeep(nullptr);
        KXMainActionServices::setOverrides(previous);
    }
    // Frame numbers are padded to four digits, so frame 7 becomes /A001/A001_0007.dpx.
    static QStringList sequenceFiles(int count)
    {
        QStringList files;
        for (int frame = 0; frame < count; ++frame)
            files << QStringLiteral("/A001/A001_%1.dpx").arg(frame, 4, 10, QLatin1Char('0'));
        return files;
    }
    // An owner with one version in the bin and one resource: a sequence (type 0) of the files or
    // the single file (type 1), written into the volume's folder.
    template <typename T> std::shared_ptr<T> insertOwner(const QString& entity, const QStringList& files, qint64 type)
    {
        // Runs for each owner, including single files. mkpath also succeeds when the folder is
        // already there.
        QDir().mkpath(folder.path() + QStringLiteral("/A001"));
        for (const QString& file : files) {
            // Opening for writing creates an empty file. That is enough, as these tests compare
            // paths and not contents.
            QFile out(folder.path() + file);
            EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        }
        auto owner = library.library.insert<T>(entity);
        owner->setName(entity);
        XMManagedObjectContext::insertNewVersionWithResourceOwner(library.library.context.get(), owner, bin->mediaBinInfo());
        auto resource = library.library.insert<KXVideoResource>(QStringLiteral("VideoResource"));
        // A sequence is one path holding its first and last frame and a # for each digit: 101
        // files give /A001/A001_0-100####.dpx.
        resource->setRelativePath(type == 0 ? QStringLiteral("/A001/A001_0-%1####.dpx").arg(files.size() - 1) : files.first());
        resource->setResourceType(type);
        resource->setOwner(owner);
        resource->setVolume(volume);
        return owner;
    }
    // Takes each owner's first version, the only one insertOwner makes. All listed versions are
    // selected before the wanted ones, so the selection passes through the full list even if the
    // same owners were already selected. A visible panel may therefore refresh more than once for
    // one call.
    void selectOwners(const QList<KXResourceOwnerRef>& owners)
    {
        QList<KXVersionRef> versions;
        for (const KXResourceOwnerRef& owner : owners)
            versions.append(owner->versions().first());
        library.selection->setSelectedVersions(library.selection->versions().value_or(QList<KXVersionRef>()));
        library.selection->setSelectedVersions(versions);
    }
    QUrl fileURL(const QString& relative) const { return QUrl::fromLocalFile(folder.path() + relative); }
    // Finds the counter whose key ends in a dot and the given name, whatever prefix stands before
    // it, and gives 0 when there is none yet. The logger is shared, so callers compare differences
    // and not absolute values.
    static int usage(const QString& key)
    {
        for (const QVariant& row : KLUsageLogger::sharedUsageLogger().updaterProfileData()) {
            const QVariantMap map = row.toMap();
            if (map.value(QStringLiteral("key")).toString().endsWith(QLatin1Char('.') + key))
                return map.value(QStringLiteral("value")).toInt();
        }
        return 0;
    }
    // Hands the key straight to the panel without the event queue, and returns whether it was
    // handled.
    static bool sendKey(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QKeyEvent event(QEvent::KeyPress, key, modifiers);
        return KPPreviewPanel::sharedPreviewPanel().handleKeyEvent(&event);
    }

    // Declared first and so destroyed last: the files outlive the library that refers to them.
    QTemporaryDir folder;
    KXVolumesTestLibrary library;
    KXVolumeRef volume;
    KXFolderRef bin;
    KXVideoClipRef sequence, movie;
    KXResidualRef residual;
    std::shared_ptr<KXSidecar> sidecar;
    KXMainActionServices::Overrides previous;
    std::shared_ptr<KXActionTargetQuickLook> target;
    KUActionDispatch dispatch;
    QList<int> forwarded;
    int beeps = 0;
};

TEST_F(KXQuickLookCommand, ASequenceShowsTheFrameAtTheThumbnailPosition)
{
    // No files are written for this resource, so the path must come from the sequence's
    // description alone.
    auto resource = library.library.insert<KXVideoResource>(QStringLiteral("VideoResource"));
    resource->setVolume(volume);
    resource->setResourceType(0);
    // The frame is position * (files - 1), rounded down: 0.5 * 99 = 49.5 gives 49, while 0.5 * 100
    // gives 50. A position above 1 stops at the last frame, so 2.0 with 100 files gives 99.
    const struct
    {
        int files;
        double position;
        int frame;
    } cases[] = {{101, 0.5, 50}, {100, 0.5, 49}, {1, 0.5, 0}, {100, 1.0, 99}, {100, 0.0, 0}, {100, 2.0, 99}};
    for (const auto& c : cases) {
        // Cleared before the path changes, so that the resource does not pair a new path with the
        // previous case's sequence.
        resource->setFileSequence(nullptr);
        resource->setRelativePath(QStringLiteral("/S/S_0-%1####.dpx").arg(c.files - 1));
        resource->setFileSequence(KUFileSequence::sequenceWithIdentifier(resource->relativePath()));
        EXPECT_EQ(KXActionTargetQuickLook::previewPathOfResource(resource, c.position),
                  folder.path() + QStringLiteral("/S/S_%1.dpx").arg(c.frame, 4, 10, QLatin1Char('0')))
            << c.files << " files at " << c.position;
    }
    EXPECT_TRUE(KXActionTargetQuickLook::previewPathOfResource(nullptr, 0.5).isEmpty());

    // The registered default previews the middle frame, the user's 1.0 the last; a movie its file.
    selectOwners({sequence, movie});
    target->previewInQuickLook();
    // One item for each owner, in the order of the selection: the 101 frames count as a single
    // item.
    EXPECT_EQ(target->items(),
              QList<QUrl>({fileURL(QStringLiteral("/A001/A001_0050.dpx")), fileURL(QStringLiteral("/B001.mov"))}));
    KPPreviewPanel& panel = KPPreviewPanel::sharedPreviewPanel();
    EXPECT_TRUE(panel.isVisible());
    // Nothing here sets the data source. The panel found the target through the responder chain
    // behind the application.
    EXPECT_EQ(panel.dataSource(), target.get());
    EXPECT_EQ(target->numberOfPreviewItemsInPreviewPanel(panel), 2);
    // The test refreshes by hand after changing the position: 1.0 * 100 gives frame 100, the last
    // file.
    KPUserDefaults::standardUserDefaults().setDouble(1.0, KXDefaultsThumbnailFrameIndex);
    target->refreshItems();
    EXPECT_EQ(target->items().first(), fileURL(QStringLiteral("/A001/A001_0100.dpx")));
}

TEST_F(KXQuickLookCommand, KeysOfTheOpenPanel)
{
    selectOwners({movie});
    target->previewInQuickLook();
    KPPreviewPanel& panel = KPPreviewPanel::sharedPreviewPanel();
    ASSERT_TRUE(panel.isVisible());
    ASSERT_EQ(panel.delegate(), target.get());
    for (int key : {Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down})
        EXPECT_TRUE(sendKey(key)) << key;
    EXPECT_EQ(forwarded, QList<int>({Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down})) << "to the centre browser";
    EXPECT_TRUE(sendKey(Qt::Key_A));
    EXPECT_EQ(beeps, 1) << "a letter beeps";
    EXPECT_TRUE(panel.isVisible()) << "and leaves the panel open";
    EXPECT_TRUE(sendKey(Qt::Key_P, Qt::ShiftModifier)) << "without Ctrl: a beep";
    EXPECT_EQ(beeps, 2);
    EXPECT_TRUE(panel.isVisible());

    // Taken as a baseline, because the count may already include hides from earlier tests.
    const int hides = usage(QStringLiteral("quicklook.hidePanel"));
    EXPECT_TRUE(sendKey(Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier));
    EXPECT_FALSE(panel.isVisible());
    EXPECT_EQ(usage(QStringLiteral("quicklook.hidePanel")), hides + 1);
    EXPECT_TRUE(sendKey(Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier)) << "hidden: handled, nothing done";
    EXPECT_EQ(usage(QStringLiteral("quicklook.hidePanel")), hides + 1);

    // Goes straight to the target and not through the panel, so the false result is the target's
    // own answer.
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier);
    EXPECT_FALSE(target->previewPanelHandleEvent(panel, &release)) << "not a key press";
    EXPECT_EQ(beeps, 2);
}

TEST_F(KXQuickLookCommand, AHiddenPanelIsNotRebuiltOnSelectionChanges)
{
    selectOwners({movie});
    KPPreviewPanel& panel = KPPreviewPanel::sharedPreviewPanel();
    // The command toggles: the first call shows the panel and the second hides it again.
    target->previewInQuickLook();
    target->previewInQuickLook();
    ASSERT_FALSE(panel.isVisible());
    // Read after the panel is hidden, so any later increase would come from the selection change.
    const int reloads = panel.reloadCount(), builds = panel.previewBuildCount();
    selectOwners({sequence});
    // The items stay those of the last showing until the command is used again.
    EXPECT_EQ(target->items(), QList<QUrl>({fileURL(QStringLiteral("/B001.mov"))}));
    EXPECT_EQ(panel.reloadCount(), reloads);
    EXPECT_EQ(panel.previewBuildCount(), builds);

    target->previewInQuickLook();
    EXPECT_EQ(target->items(), QList<QUrl>({fileURL(QStringLiteral("/A001/A001_0050.dpx"))})) << "rebuilt before showing";
    selectOwners({movie});
    EXPECT_EQ(target->items(), QList<QUrl>({fileURL(QStringLiteral("/B001.mov"))})) << "a visible panel follows";
    // Checked as an increase and not an exact number, since selectOwners sets the selection twice.
    EXPECT_GT(panel.reloadCount(), reloads);
}

TEST_F(KXQuickLookCommand, EveryRefreshCountsTheOwnersKinds)
{
    selectOwners({movie, residual, sidecar});
    const QStringList keys{QStringLiteral("quicklook.clip"), QStringLiteral("quicklook.residual"),
                           QStringLiteral("quicklook.sidecar"), QStringLiteral("quicklook.single"),
                           QStringLiteral("quicklook.showPanel")};
    QList<int> before;
    for (const QString& key : keys)
        before << usage(key);
    target->previewInQuickLook();
    target->refreshItems();
    // Two refreshes, one from the command and one direct, each count one clip, one residual and
    // one sidecar, and three single files: 2, 2, 2 and 2 * 3 = 6. The panel is shown once, as
    // refreshItems does not show it. The order is that of the keys above.
    const QList<int> expected{2, 2, 2, 6, 1};
    for (int i = 0; i < keys.size(); ++i)
        EXPECT_EQ(usage(keys[i]) - before[i], expected[i]) << keys[i].toStdString();
    EXPECT_EQ(target->items().size(), 3);
}

} // namespace
