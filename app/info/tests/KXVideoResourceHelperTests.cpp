/*
 * Checks how media files are unregistered, moved to the Trash, selected and revealed, and how the
 * information pane and its rack show them. The fixture replaces the presenter with a scripted one:
 * a test queues an answer for each alert by title, runs the helper, then inspects the recorded
 * calls. Real files are written to a temporary volume and the data home is redirected, so moves to
 * the Trash stay inside the test's own folders. Moving to the Trash ends later than the call that
 * starts it, so those tests wait before they check anything.
 */
#include "app/browser/tests/KXVolumesTestLibrary.h"
#include "app/info/KXFileInformationViewController.h"
#include "app/info/KXFileInformationViewItem.h"
#include "app/info/KXMediaRackBox.h"
#include "app/info/KXMediaRackCollectionView.h"
#include "app/info/KXMountIndicator.h"
#include "app/info/KXVideoResourceHelper_Refactor.h"
#include "datastore/KDManagedObjectContext.h"
#include "model/KXFolder.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXVersion.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoResource.h"
#include "model/KXVolume.h"
#include "platform/core/tests/main/KPTestClock.h"
#include "platform/ui/KPPresenter.h"
#include "shared/library/KXSelectionController.h"
#include "shared/library/tests/KXSharedTestSupport.h"

#include <QApplication>
#include <QDir>
#include <unistd.h>
#include <QFile>
#include <QKeyEvent>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// A library with a volume over a temporary folder, a bin, the scripted presenter and the data
// home (with its Trash) in a folder of the test.
struct KXResourceHelperTest : public ::testing::Test
{
    // The old value is read in the initializer, before the body overwrites the variable; the
    // destructor needs it to undo the change for later tests.
    KXResourceHelperTest() : previousDataHome(qgetenv("XDG_DATA_HOME"))
    {
        qputenv("XDG_DATA_HOME", dataHome.path().toUtf8());
        auto scripted = std::make_unique<KPScriptedPresenter>();
        // Only a plain pointer is kept, because the install call takes ownership. It is usable
        // until the destructor installs null.
        presenter = scripted.get();
        // Messages from the handler are collected here, and the tests that queue answers check at
        // their end that the list is empty.
        presenter->setFailureHandler([this](const QString& message) { unexpected.append(message); });
        KPPresenter::install(std::move(scripted));
        volume = library.insertVolume(QStringLiteral("Media"), media.path());
        project = library.insertProject(QStringLiteral("Feature"), {volume});
    }
    ~KXResourceHelperTest() override
    {
        // Done while the members still exist, as the installed presenter's handler writes to one
        // of them.
        KPPresenter::install(nullptr);
        qputenv("XDG_DATA_HOME", previousDataHome);
    }
    KDManagedObjectContext* context() const { return library.library.context.get(); }

    // Creates the clip with the given number of versions and leaves the fixture's bin pointing at
    // the clip's own bin. The select helper uses that bin, so select a clip's resources before
    // making the next clip.
    KXVideoClipRef clip(const QString& name, int versions)
    {
        auto clip = library.library.insert<KXVideoClip>(QStringLiteral("VideoClip"));
        clip->setName(name);
        // A bin of its own, which the selection takes up afresh.
        bin = XMManagedObjectContext::insertNewMediaBinWithParent(context(), project, name);
        for (int i = 0; i < versions; ++i)
            XMManagedObjectContext::insertNewVersionWithResourceOwner(context(), clip, bin->mediaBinInfo());
        return clip;
    }
    // A movie file of the clip, written on the volume.
    KXVideoResourceRef movie(const KXVideoClipRef& owner, const QString& name)
    {
        auto resource = kxInsertResource(context(), owner, name);
        resource->setResourceType(1);
        // The volume must be set before the files are written, since it supplies the folder in
        // which the resource's paths lie.
        resource->setVolume(volume);
        writeFiles(resource);
        return resource;
    }
    // Writes one small file for each path of the resource, so a movie gets one and a sequence gets
    // one per frame. Folders such as "open" or "locked" are created on the way.
    static void writeFiles(const KXVideoResourceRef& resource)
    {
        for (const QUrl& url : resource->allFilePathURLs()) {
            QDir().mkpath(QFileInfo(url.toLocalFile()).path());
            QFile file(url.toLocalFile());
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("frame");
        }
    }
    // Makes the resources' clip current, then selects the resources.
    void select(const QList<KXVideoResourceRef>& resources)
    {
        library.select(bin);
        // Needs a resource in the list and a version on its clip, as both are taken with front().
        library.selection->setSelectedVersions(QList<KXVersionRef>{resources.front()->owner()->versions().front()});
        library.selection->setSelectedVideoResources(resources);
        // Confirms the selection took effect; otherwise the helper would run on something else and
        // the later checks would mislead.
        ASSERT_EQ(library.selection->selectedVideoResources(), std::optional(resources));
    }
    QStringList alertTitles() const
    {
        QStringList titles;
        for (const auto& call : presenter->calls())
            if (call.kind == QLatin1String("alert"))
                titles.append(call.text);
        return titles;
    }
    // The text of the most recent presenter call, or an empty string before the first one.
    QString lastInformativeText() const
    {
        return presenter->calls().isEmpty() ? QString() : presenter->calls().back().alert.informativeText;
    }
    // Runs the events until the Trash's completion has ended the operation.
    void waitForTrash(const std::function<bool()>& done) { EXPECT_TRUE(QTest::qWaitFor(done, 10000)); }

    QByteArray previousDataHome;
    // Both folders are declared before the library, so they are removed from disk only after the
    // library has been destroyed.
    QTemporaryDir dataHome;
    QTemporaryDir media;
    KXVolumesTestLibrary library;
    KXVolumeRef volume;
    KXFolderRef project;
    KXFolderRef bin;
    KPScriptedPresenter* presenter = nullptr;
    QStringList unexpected;
};

} // namespace

// Runs one question-and-answer script per case. Files that leave their clip with others need only
// the general question; taking the last file adds or substitutes a question about the clip.
TEST_F(KXResourceHelperTest, UnregisterAsksByTheFilesAndTheClipsTheyLeave)
{
    struct Case
    {
        const char* name;
        int versions;
        int files;    // of the clip
        int selected; // the clip's first files
        QList<std::pair<const char*, int>> answers;
        int remaining; // resources of the clip afterwards
        const char* perClipText;
    };
    // Buttons are numbered upwards from the first, so the second one, which declines, is one
    // higher.
    const int yes = KPAlertFirstButtonReturn, no = KPAlertFirstButtonReturn + 1;
    // In "two files" both of the clip's files go, so the general question is followed by the one
    // about the clip. In "cancel" the general question is declined, so the second is never asked
    // and both resources stay. The one-version and three-version cases check the singular and the
    // plural of the text.
    const Case cases[] = {
        {"one of two", 1, 2, 1, {{"Unregister media files", yes}}, 1, nullptr},
        {"only file, one version", 1, 1, 1, {{"Unregistering last media file for clip", yes}}, 0, "and 1 version from"},
        {"only file, three versions", 3, 1, 1, {{"Unregistering last media file for clip", yes}}, 0, "and 3 versions from"},
        {"two files", 1, 2, 2, {{"Unregister 2 media files", yes}, {"Unregistering last media file for clip", yes}}, 0, nullptr},
        {"cancel", 1, 2, 2, {{"Unregister 2 media files", no}}, 2, nullptr},
        {"don't unregister", 1, 1, 1, {{"Unregistering last media file for clip", no}}, 1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The name holds "%1" and "100%" on purpose: if it were used as a format string, the text
        // compared below would come out changed.
        auto owner = clip(QStringLiteral("A%1 100% ") + QLatin1String(c.name), c.versions);
        QList<KXVideoResourceRef> resources;
        QStringList paths;
        for (int i = 0; i < c.files; ++i) {
            resources.append(movie(owner, QStringLiteral("%1/%2.mov").arg(QLatin1String(c.name)).arg(i)));
            paths.append(resources.back()->absoluteFilePath());
        }
        // All answers are queued before the helper runs, because it asks its questions within the
        // call.
        for (const auto& [title, answer] : c.answers)
            presenter->answerAlert(QString::fromLatin1(title), answer);
        // The presenter keeps its calls across the cases, so only the growth since this point
        // belongs to the current one.
        const int before = int(presenter->calls().size());
        select(resources.mid(0, c.selected));
        KXVideoResourceHelper_Refactor::unregisterSelectedVideoResources(library.selection);
        EXPECT_FALSE(presenter->hasUnusedAnswers());
        EXPECT_EQ(int(presenter->calls().size()) - before, int(c.answers.size()));
        if (c.perClipText) {
            EXPECT_TRUE(lastInformativeText().contains(QString::fromLatin1(c.perClipText)))
                << lastInformativeText().toStdString();
            // The clip name is shown as it is, never read as a format.
            EXPECT_TRUE(lastInformativeText().contains(QStringLiteral("clip A%1 100% ") + QLatin1String(c.name) +
                                                       QStringLiteral(" will")))
                << lastInformativeText().toStdString();
        }
        int left = 0;
        // A resource counts as gone when it is marked deleted or no longer has a context, which
        // covers the time both before and after the deletion is saved.
        for (const auto& resource : resources)
            left += resource->isDeleted() || !resource->managedObjectContext() ? 0 : 1;
        for (const QString& path : paths)
            EXPECT_TRUE(QFile::exists(path)) << "unregistering touches no file";
        EXPECT_EQ(left, c.remaining);
        // Nothing may stay unsaved, whether the files were unregistered or the user declined.
        EXPECT_FALSE(context()->hasChanges());
    }
    EXPECT_TRUE(unexpected.isEmpty()) << unexpected.join(QLatin1Char('\n')).toStdString();
}

TEST_F(KXResourceHelperTest, DeleteAndUnregisterMovesEveryFrameToTheTrashThenForgetsTheResource)
{
    auto owner = clip(QStringLiteral("Seq"), 1);
    // The name describes a numbered sequence from 0 to 499, which the size check below confirms as
    // 500 files behind a single resource.
    auto sequence = kxInsertResource(context(), owner, QStringLiteral("Seq/F_0-499####.dpx"));
    sequence->setResourceType(0);
    sequence->setVolume(volume);
    writeFiles(sequence);
    // Taken before the deletion, since the resource is gone by the time the frames are checked.
    const QList<QUrl> frames = sequence->allFilePathURLs();
    ASSERT_EQ(frames.size(), 500);
    presenter->answerAlert(QStringLiteral("Deleting and unregistering last media file for clip"), KPAlertFirstButtonReturn);
    select({sequence});
    KXVideoResourceHelper_Refactor::unregisterAndDeleteVideoResources(library.selection);
    // The helper returns before the files have moved; the resource is forgotten only when that is
    // finished, so its disappearance marks the end.
    waitForTrash([&] { return sequence->isDeleted() || !sequence->managedObjectContext(); });

    // The desktop Trash layout keeps the moved files in "files" and one description for each in
    // "info".
    const QString trash = dataHome.path() + QStringLiteral("/Trash");
    EXPECT_EQ(QDir(trash + QStringLiteral("/files")).entryList(QDir::Files).size(), 500);
    // A file's name in the Trash need not be its old one, so frames are matched by the original
    // path in the descriptions.
    QSet<QString> trashedPaths;
    for (const QString& info : QDir(trash + QStringLiteral("/info")).entryList(QDir::Files)) {
        QFile file(trash + QStringLiteral("/info/") + info);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // The path is stored percent-encoded after "Path=", whose five characters are cut off
        // before decoding.
        for (const QByteArray& line : file.readAll().split('\n'))
            if (line.startsWith("Path="))
                trashedPaths.insert(QUrl::fromPercentEncoding(line.mid(5)));
    }
    for (const QUrl& frame : frames) {
        EXPECT_FALSE(QFile::exists(frame.toLocalFile()));
        EXPECT_TRUE(trashedPaths.contains(frame.toLocalFile())) << frame.toLocalFile().toStdString();
    }
    EXPECT_FALSE(context()->hasChanges());
    EXPECT_TRUE(unexpected.isEmpty()) << unexpected.join(QLatin1Char('\n')).toStdString();
}

TEST_F(KXResourceHelperTest, AFileThatCannotMoveKeepsItsResourceAndIsNamed)
{
    auto owner = clip(QStringLiteral("Two"), 1);
    auto movable = movie(owner, QStringLiteral("open/a.mov"));
    auto stuck = movie(owner, QStringLiteral("locked/b.mov"));
    const QString lockedFolder = media.path() + QStringLiteral("/locked");
    const QString stuckPath = stuck->absoluteFilePath();
    // A read-only folder keeps its file; root is not stopped by one, so there the file is gone.
    ASSERT_TRUE(QFile::setPermissions(lockedFolder, QFile::ReadOwner | QFile::ExeOwner));
    const bool root = geteuid() == 0;
    if (root)
        ASSERT_TRUE(QFile::remove(stuckPath));
    // The answers follow the course of the operation: the question for two files, the one for the
    // clip losing its last file, and finally the report of what could not be moved.
    presenter->answerAlert(QStringLiteral("Delete and unregister 2 media files"), KPAlertFirstButtonReturn);
    presenter->answerAlert(QStringLiteral("Deleting and unregistering last media file for clip"), KPAlertFirstButtonReturn);
    presenter->answerAlert(QStringLiteral("These files could not be moved to the Trash:"), KPAlertFirstButtonReturn);
    select({movable, stuck});
    KXVideoResourceHelper_Refactor::unregisterAndDeleteVideoResources(library.selection);
    // The report is the last alert, so an empty answer queue shows that the operation has come to
    // its end.
    waitForTrash([&] { return !presenter->hasUnusedAnswers(); });
    // Write permission is given back so that the temporary folder can be removed with its
    // contents.
    QFile::setPermissions(lockedFolder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    EXPECT_TRUE(movable->isDeleted() || !movable->managedObjectContext());
    EXPECT_FALSE(QFile::exists(media.path() + QStringLiteral("/open/a.mov")));
    // Only the file that moved loses its resource. The other keeps its entry in the same context,
    // even though the user agreed to remove both.
    EXPECT_FALSE(stuck->isDeleted());
    EXPECT_EQ(stuck->managedObjectContext(), context());
    EXPECT_EQ(QFile::exists(stuckPath), !root);
    // The text must equal the one path exactly, so the file that did move is not listed.
    EXPECT_EQ(lastInformativeText(), stuckPath);
    EXPECT_FALSE(context()->hasChanges());
    EXPECT_TRUE(unexpected.isEmpty()) << unexpected.join(QLatin1Char('\n')).toStdString();
}

TEST_F(KXResourceHelperTest, SelectAndRevealByIdentifier)
{
    auto owner = clip(QStringLiteral("R"), 1);
    auto resource = movie(owner, QStringLiteral("r/c.mov"));
    auto other = movie(owner, QStringLiteral("r/d.mov"));
    // Starts from the other file, so that the switch to the wanted one is a visible change.
    select({other});
    KXVideoResourceHelper_Refactor::selectVideoResourceWithObjectID(resource->objectID(), library.selection);
    ASSERT_TRUE(library.selection->selectedVideoResources().has_value());
    EXPECT_EQ(*library.selection->selectedVideoResources(), QList<KXVideoResourceRef>{resource});
    KXVideoResourceHelper_Refactor::revealInFinderVideoResourceWithObjectID(resource->objectID(), library.selection);
    ASSERT_FALSE(presenter->calls().isEmpty());
    EXPECT_EQ(presenter->calls().back().kind, QStringLiteral("reveal"));
    EXPECT_EQ(presenter->calls().back().paths, QStringList{resource->absoluteFilePath()});
    // An identifier that leads nowhere reveals nothing.
    const auto calls = presenter->calls().size();
    // A default identifier matches no resource; the call count must stay the same.
    KXVideoResourceHelper_Refactor::revealInFinderVideoResourceWithObjectID(KPManagedObjectID(), library.selection);
    EXPECT_EQ(presenter->calls().size(), calls);
}

TEST_F(KXResourceHelperTest, TheRackShowsOneBoxPerFileAndTheOfflineStateAFifthOfASecondLater)
{
    auto owner = clip(QStringLiteral("Rack"), 1);
    auto first = movie(owner, QStringLiteral("rack/a.mov"));
    auto gone = movie(owner, QStringLiteral("rack/b.mov"));
    // The file is deleted while its volume is still online, which is what separates "Missing" from
    // "Offline".
    ASSERT_TRUE(QFile::remove(gone->absoluteFilePath()));
    // Only one file is selected, yet the pane must show a box for both files of the clip.
    select({first});

    KXFileInformationViewController pane(library.selection);
    ASSERT_NE(pane.view(), nullptr);
    ASSERT_EQ(pane.items().size(), 2u);
    // Finds the indicator text through the item that represents the resource, so the order of the
    // boxes does not matter. A resource without a box gives an empty string, which fails the
    // comparisons.
    const auto titleOf = [&](const KXVideoResourceRef& resource) {
        for (const auto& item : pane.items())
            if (item->representedObject() == resource)
                return item->view()->mountIndicator()->text();
        return QString();
    };
    EXPECT_EQ(titleOf(first), QStringLiteral("Online"));
    EXPECT_EQ(titleOf(gone), QStringLiteral("Missing"));

    // Time moves only by the advance calls, so the delay can be tested without waiting.
    KPTestClock clock;
    volume->setIsOffline(true);
    // After 0.09 seconds the old title must still stand, and at 0.11 seconds in total the new one
    // must be there, so the delay lies between the two.
    clock.advance(0.09);
    EXPECT_EQ(titleOf(first), QStringLiteral("Online"));
    clock.advance(0.02);
    EXPECT_EQ(titleOf(first), QStringLiteral("Offline"));
    // An offline volume outranks a missing file: the box that said "Missing" changes as well.
    EXPECT_EQ(titleOf(gone), QStringLiteral("Offline"));
}

TEST_F(KXResourceHelperTest, ThePaneOutlivesItsDeletedView)
{
    auto owner = clip(QStringLiteral("Gone"), 1);
    auto file = movie(owner, QStringLiteral("gone/a.mov"));
    select({file});
    // Held by a pointer, so the test can destroy the view first and the pane second.
    auto pane = std::make_unique<KXFileInformationViewController>(library.selection);
    QWidget* view = pane->view();
    ASSERT_EQ(pane->items().size(), 1u);
    // The boxes go with the view; their items and the pane go later without touching them.
    delete view;
    // The item must report a null view once the widget is deleted and not hand out a dangling
    // pointer.
    EXPECT_EQ(pane->items().front()->view(), nullptr);
    // Passes if destroying the pane does not delete or use the view a second time.
    pane.reset();
}

TEST(KXMediaRack, ItemsSpanTheRackAndDeleteKeysDoNothing)
{
    KXMediaRackCollectionView rack;
    rack.resize(600, 500);
    rack.show();
    // Items are 5 pixels narrower than the 600 pixel wide rack and have a height of 204.
    EXPECT_EQ(rack.itemSize(), QSize(595, 204));
    QStandardItemModel model;
    for (int i = 0; i < 3; ++i)
        model.appendRow(new QStandardItem(QStringLiteral("file %1").arg(i)));
    rack.setModel(&model);
    rack.setCurrentIndex(model.index(1, 0));
    for (int key : {Qt::Key_Backspace, Qt::Key_Delete}) {
        // The event is sent directly to the rack. It must be accepted, so that it does not travel
        // on to a parent widget, while the rows and the current row stay as they were.
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(&rack, &press);
        EXPECT_TRUE(press.isAccepted());
        EXPECT_EQ(model.rowCount(), 3);
        EXPECT_EQ(rack.currentIndex().row(), 1);
    }
    // Other keys reach the list.
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QApplication::sendEvent(&rack, &down);
    // The current row goes from 1 to 2, which shows that the rack swallows only certain keys and
    // leaves navigation to the list.
    EXPECT_EQ(rack.currentIndex().row(), 2);

    QKeyEvent alt(QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier);
    QApplication::sendEvent(&rack, &alt);
    // The flag follows the key itself: set by the press and cleared by the release.
    EXPECT_TRUE(rack.alternateKeyFlag());
    QKeyEvent altUp(QEvent::KeyRelease, Qt::Key_Alt, Qt::NoModifier);
    QApplication::sendEvent(&rack, &altUp);
    EXPECT_FALSE(rack.alternateKeyFlag());
}

TEST(KXMediaRack, TheIndicatorDrawsTheImageOfItsTitleOnly)
{
    // Titles are matched exactly, including case, so "online" gets no image, just like the empty
    // title.
    const std::pair<const char*, const char*> cases[] = {
        {"Online", "volumesView_connectionIndicator_online.png"},
        {"Offline", "volumesView_connectionIndicator_offline.png"},
        {"Missing", "volumesView_connectionIndicator_missing.png"},
        {"online", ""},
        {"", ""},
    };
    for (const auto& [title, image] : cases) {
        EXPECT_EQ(KXMountIndicator::imageNameForTitle(QString::fromLatin1(title)), QString::fromLatin1(image)) << title;
        KXMountIndicator indicator;
        indicator.resize(12, 12);
        indicator.setText(QString::fromLatin1(title));
        QImage drawn(12, 12, QImage::Format_ARGB32_Premultiplied);
        // A new QImage has undefined contents, so it is made transparent before the alpha of a
        // pixel can mean anything.
        drawn.fill(Qt::transparent);
        // Empty render flags leave out the window background, which the default flags would paint;
        // only the indicator's own drawing can then cover a pixel.
        indicator.render(&drawn, QPoint(), QRegion(), QWidget::RenderFlags());
        // The centre of the 12 by 12 image must be painted exactly when the case expects an image
        // name that is not empty.
        EXPECT_EQ(drawn.pixelColor(6, 6).alpha() != 0, *image != 0) << title;
    }
}
