/*
 * Checks KXDeletion against a small library built fresh for each test or table row: what the
 * operator is asked, what goes away and what must stay. The confirmed calls raise alerts that
 * KXAlertsScope records, and its scripted answers take the operator's place. The tests therefore
 * set the answers before the call, then compare the recorded alerts and count the entities left in
 * the context. Further tests call the direct deletions and look at last versions of clips, cached
 * images on disk and the user defaults kept per folder.
 */
#include "datastore/KDManagedObjectContext.h"
#include "model/KXActivityJob.h"
#include "model/KXActivityTask.h"
#include "model/KXCopyTask.h"
#include "model/KXFolder.h"
#include "model/KXGrade.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXManagedObjectContextVolumes.h"
#include "model/KXProjectInfo.h"
#include "model/KXRenderTask.h"
#include "model/KXVerifyTask.h"
#include "model/KXVersion.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoResource.h"
#include "model/KXVideoVersion.h"
#include "model/KXVolume.h"
#include "model/KXWorkState.h"
#include "model/tests/KXFixedFolders.h"
#include "model/tests/KXModelTestSupport.h"
#include "platform/core/KPException.h"
#include "platform/core/tests/main/KorvaneTestPrinters.h"
#include "platform/core/KPUserDefaults.h"
#include "shared/library/KXDeletion.h"
#include "shared/library/tests/KXSharedTestSupport.h"
#include "shared/media/KXVersionThumbnail.h"
#include "utilities/files/KUPathUtility.h"

#include <QDir>
#include <QFile>
#include <functional>
#include <gtest/gtest.h>

using namespace XMManagedObjectContext;

namespace {

// A project P with a simple folder F (bins B1 and B2 sharing the clips c1 and c2, and a
// sub-folder Sub with the bin B3 of c7), the bins Empty (no version), One (c3) and Three (c4 to
// c6), a camera roll R (r1, r2), a smart folder S and a grade G.
struct KXDeletionLibrary
{
    // Builds the tree and saves it, so that tests start from a context without pending changes. A
    // clip gets one version for each bin it is inserted in, which gives the 11 versions the tests
    // count from: c1 and c2 have two each (4), c3 to c7 one each (5), r1 and r2 one each (2).
    // There are 9 clips in all.
    KXDeletionLibrary()
    {
        KDManagedObjectContext* c = context();
        fixed = kxInsertFixedFolders(c);
        project = insertNewProjectWithName(c, QStringLiteral("P"));
        folder = insertNewFolderWithParent(c, project, QStringLiteral("F"));
        b1 = insertNewMediaBinWithParent(c, folder, QStringLiteral("B1"));
        b2 = insertNewMediaBinWithParent(c, folder, QStringLiteral("B2"));
        sub = insertNewFolderWithParent(c, folder, QStringLiteral("Sub"));
        b3 = insertNewMediaBinWithParent(c, sub, QStringLiteral("B3"));
        empty = insertNewMediaBinWithParent(c, project, QStringLiteral("Empty"));
        one = insertNewMediaBinWithParent(c, project, QStringLiteral("One"));
        three = insertNewMediaBinWithParent(c, project, QStringLiteral("Three"));
        // The roll hangs below the project's own camera roll folder, not below F or a bin, so a
        // project deletion has to follow this branch as well.
        roll = insertNewCameraRollWithParent(c, project->cameraRollFolder(), QStringLiteral("R"));
        // Two bins mean two versions of the same clip: deleting B1 alone leaves c1 and c2 with one
        // version each, which the last-version test relies on.
        c1 = kxInsertClip(c, QStringLiteral("c1"), {b1, b2});
        c2 = kxInsertClip(c, QStringLiteral("c2"), {b1, b2});
        c3 = kxInsertClip(c, QStringLiteral("c3"), {one});
        for (const char* name : {"c4", "c5", "c6"})
            kxInsertClip(c, QString::fromLatin1(name), {three});
        // Two levels below F, so a deletion, a message or a job check that looked at the direct
        // children of F alone would miss this clip.
        c7 = kxInsertClip(c, QStringLiteral("c7"), {b3});
        r1 = kxInsertClip(c, QStringLiteral("r1"), {roll});
        r2 = kxInsertClip(c, QStringLiteral("r2"), {roll});
        smart = insertNewSmartFolderWithTitle(c, QStringLiteral("S"), QStringLiteral("name == 'c1'"), project);
        grade = insertNewGradeWithName(c, QStringLiteral("G"), QStringLiteral("CDLGrade"));
        // The ASSERT macros of googletest can't be used in a constructor, so the result is kept
        // for the test body to check.
        saved = c->save();
    }
    KDManagedObjectContext* context() const { return library.context.get(); }
    // Counts stored and derived kinds alike: "Folder" takes in the bins and rolls, "ActivityJob"
    // the CopyJob objects. There is no predicate, so whatever the fixture inserted beside the
    // named members counts too.
    int count(const QString& entity) const { return int(context()->countForFetchRequest(KPFetchRequest(entity))); }

    // Declared first and so destroyed last: the object references below are released while the
    // fixture still exists.
    KXLibraryFixture library;
    bool saved = false;
    KXFixedFolders fixed;
    KXFolderRef project, folder, b1, b2, sub, b3, empty, one, three, roll, smart;
    KXVideoClipRef c1, c2, c3, c7, r1, r2;
    KXGradeRef grade;
};

// Lets the expected messages write * for the bullet character U+2022. Every asterisk is replaced,
// so a message with a real asterisk can't be expressed this way.
QString kxBullets(const QString& text)
{
    // QString::replace changes the string in place, hence the copy of the const argument.
    return QString(text).replace(QStringLiteral("*"), QStringLiteral("\u2022"));
}

} // namespace

// Runs each row twice, first cancelled and then confirmed, each time on a new library, so that no
// row sees what another one deleted. Titles and messages are compared in full: a change of
// wording, number or line break in KXDeletion has to be repeated in this table.
TEST(KXDeletion, ConfirmedDeletionsAskWithExactTextsAndRemoveWhatTheySay)
{
    const struct
    {
        const char* name;
        // Takes the library as an argument because the table is built before any library exists;
        // the loop passes in each new one.
        std::function<bool(KXDeletionLibrary&)> operation;
        const char* action;
        QString title;
        QString message;
        // For the folder F this is 6: c1 and c2 lose both their versions and c7 its single one, 11
        // - 5 = 6. The message still says 3 versions, since it counts the shared clips once.
        int versionsAfter; // of 11
        // Includes the subtree: F takes B1, B2, Sub and B3 along, which makes 5. A negative value
        // marks the project row, for which the loop checks that no ProjectInfo is left instead of
        // comparing folder counts.
        int foldersGone;
    } cases[] = {
        {"smart folder", [](KXDeletionLibrary& l) { return KXDeletion::confirmedDeleteSmartFolder(l.context(), l.smart); },
         "Unregister", QStringLiteral("Do you really want to delete the smart folder \"S\"?"),
         QStringLiteral("This action can not be undone!"), 11, 1},
        {"bin of three", [](KXDeletionLibrary& l) { return KXDeletion::confirmedDeleteMediaBinFolder(l.context(), l.three); },
         "Unregister", QStringLiteral("Do you really want to unregister the media bin \"Three\"?"),
         kxBullets(
             QStringLiteral("Unregistering the media bin Three will:\n * Unregister 3 versions\n * Delete no files.\n\n"
                            "This action can not be undone!\n")),
         8, 1},
        {"bin of one", [](KXDeletionLibrary& l) { return KXDeletion::confirmedDeleteMediaBinFolder(l.context(), l.one); },
         "Unregister", QStringLiteral("Do you really want to unregister the media bin \"One\"?"),
         kxBullets(QStringLiteral("Unregistering the media bin One will:\n * Unregister 1 version\n * Delete no files.\n\n"
                                  "This action can not be undone!\n")),
         10, 1},
        {"empty bin", [](KXDeletionLibrary& l) { return KXDeletion::confirmedDeleteMediaBinFolder(l.context(), l.empty); },
         "Unregister", QStringLiteral("Do you really want to unregister the media bin \"Empty\"?"),
         kxBullets(
             QStringLiteral("Unregistering the media bin Empty will:\n * Unregister 0 versions\n * Delete no files.\n\n"
                            "This action can not be undone!\n")),
         11, 1},
        // Shared clips count once; the whole subtree counts (c7 in Sub/B3); two direct children.
        {"simple folder", [](KXDeletionLibrary& l) { return KXDeletion::confirmedDeleteSimpleFolder(l.context(), l.folder); },
         "Unregister", QStringLiteral("Do you really want to unregister the folder \"F\"?"),
         kxBullets(
             QStringLiteral("Unregistering the folder F will:\n * Unregister 3 versions in 3 bins\n * Delete no files.\n\n"
                            "This action can not be undone!\n")),
         6, 5},
        {"camera roll", [](KXDeletionLibrary& l) { return KXDeletion::confirmedDeleteCameraRollFolder(l.context(), l.roll); },
         "Unregister", QStringLiteral("Do you really want to unregister the camera roll \"R\"?"),
         kxBullets(
             QStringLiteral("Removing camera roll R will:\n * Unregister 2 clips and 2 versions\n * Delete no files.\n\n"
                            "This action can not be undone!\n")),
         9, 1},
        {"project", [](KXDeletionLibrary& l) { return KXDeletion::confirmedDeleteProjectFolder(l.context(), l.project); },
         "Unregister", QStringLiteral("Do you really want to unregister the project: \"P\"?"),
         kxBullets(
             QStringLiteral("Unregistering P will:\n * Unregister 9 files and 11 versions\n * Remove all associated jobs "
                            "and tasks from history\n * Remove all copy destinations\n * Delete no resources on disk\n\n"
                            "This action can not be undone!\n")),
         0, -1},
        {"grade", [](KXDeletionLibrary& l) { return KXDeletion::confirmedDeleteGrade(l.context(), l.grade); }, "Delete",
         QStringLiteral("Do you really want to delete the grade: \"G\"?"), QStringLiteral("This action can not be undone!"),
         11, 0},
    };
    for (const auto& c : cases) {
        // All rows fail on the same source lines, so the trace adds the row's name to the failure
        // text.
        SCOPED_TRACE(c.name);
        for (const bool confirm : {false, true}) {
            KXDeletionLibrary library;
            // A failed ASSERT leaves the whole test function, so the remaining rows don't run
            // either.
            ASSERT_TRUE(library.saved);
            KXAlertsScope scope;
            scope.alerts->answers = {confirm};
            ASSERT_EQ(library.count(QStringLiteral("Version")), 11);
            // Folders and grades are compared with these counts from before the call, so the test
            // needs no knowledge of how many the fixed folders and the project bring along.
            const int folders = library.count(QStringLiteral("Folder"));
            const int grades = library.count(QStringLiteral("Grade"));
            // The call returns true when the deletion was carried out, so here the result must
            // equal the scripted answer.
            EXPECT_EQ(c.operation(library), confirm);
            // Exactly one alert: neither a cancel nor a success is followed by a second one. The
            // size check also guards the calls[0] accesses below.
            ASSERT_EQ(scope.alerts->calls.size(), 1);
            EXPECT_EQ(scope.alerts->calls[0].kind, QStringLiteral("confirm"));
            EXPECT_EQ(scope.alerts->calls[0].action, QString::fromLatin1(c.action));
            EXPECT_EQ(scope.alerts->calls[0].title, c.title);
            EXPECT_EQ(scope.alerts->calls[0].message, c.message);
            // Cancel changes nothing; a confirmed deletion is saved.
            EXPECT_FALSE(library.context()->hasChanges());
            if (!confirm) {
                EXPECT_EQ(library.count(QStringLiteral("Version")), 11);
                EXPECT_EQ(library.count(QStringLiteral("Folder")), folders);
                continue;
            }
            EXPECT_EQ(library.count(QStringLiteral("Version")), c.versionsAfter);
            if (c.foldersGone >= 0)
                EXPECT_EQ(library.count(QStringLiteral("Folder")), folders - c.foldersGone);
            else
                EXPECT_EQ(library.count(QStringLiteral("ProjectInfo")), 0);
            // The comparison counts as 1 for the grade row, the one row whose action is "Delete",
            // and as 0 for the others, so unregistering folders must leave the number of grades
            // alone.
            EXPECT_EQ(library.count(QStringLiteral("Grade")), grades - (QLatin1String(c.action) == QLatin1String("Delete")));
        }
    }
}

// Each call gets a folder of another kind than it handles. The first four return false in silence,
// the project call returns false with a beep, and the unconfirmed deleteCameraRoll throws.
TEST(KXDeletion, WrongTypesAreRefusedWithoutAsking)
{
    KXDeletionLibrary library;
    KXAlertsScope scope;
    // A yes for each of the five confirmed calls, so a false below can't come from a cancelled
    // question.
    scope.alerts->answers = {true, true, true, true, true};
    EXPECT_FALSE(KXDeletion::confirmedDeleteSmartFolder(library.context(), library.one));
    EXPECT_FALSE(KXDeletion::confirmedDeleteMediaBinFolder(library.context(), library.smart));
    EXPECT_FALSE(KXDeletion::confirmedDeleteSimpleFolder(library.context(), library.roll));
    EXPECT_FALSE(KXDeletion::confirmedDeleteCameraRollFolder(library.context(), library.folder));
    // Has to stand before the project call, whose beep is recorded in the same list.
    EXPECT_TRUE(scope.alerts->calls.isEmpty());
    EXPECT_FALSE(KXDeletion::confirmedDeleteProjectFolder(library.context(), library.folder));
    ASSERT_EQ(scope.alerts->calls.size(), 1);
    EXPECT_EQ(scope.alerts->calls[0].kind, QStringLiteral("beep"));
    EXPECT_THROW(KXDeletion::deleteCameraRoll(library.context(), library.one), KPException);
    EXPECT_FALSE(library.one->isDeleted());
}

// Each row ties a scheduled or started job to the objects to be deleted by a different route: the
// version of a copy, the source versions of a render, a verified file, or the project of the job
// itself. The deletion must be refused with a message before any question is asked.
TEST(KXDeletion, RunningJobsRefuseWhatTheyTouch)
{
    // The lambdas in the table hold both identifiers by reference and run later in the loop, so
    // these strings must live as long as the table.
    const QString scheduled = KXWorkState::scheduledWorkState()->identifier();
    const QString started = KXWorkState::startedWorkState()->identifier();
    const struct
    {
        const char* name;
        // Inserts the job; returns the confirmed deletion to try.
        std::function<std::function<bool()>(KXDeletionLibrary&)> setUp;
        QString title;
        QString message;
    } cases[] = {
        {"queued copy of a roll's clip",
         [&](KXDeletionLibrary& l) {
             auto task = std::dynamic_pointer_cast<KXCopyTask>(
                 kxInsertJob(l.context(), QStringLiteral("CopyJob"), QStringLiteral("CopyTask"), scheduled).second);
             task->setVersion(l.r1->versions().first());
             return std::function<bool()>([&l] { return KXDeletion::confirmedDeleteCameraRollFolder(l.context(), l.roll); });
         },
         QStringLiteral("Can not unregister camera roll"),
         QStringLiteral("The camera roll can't be deleted while jobs affecting the roll are running.")},
        {"running render of a project clip's version",
         [&](KXDeletionLibrary& l) {
             auto task = std::dynamic_pointer_cast<KXRenderTask>(
                 kxInsertJob(l.context(), QStringLiteral("RenderJob"), QStringLiteral("RenderTask"), started).second);
             // c3 lies in the bin One. The job gets no project here, so the project check has to
             // find it through the source versions of its task.
             task->addSourceVersionsObject(std::dynamic_pointer_cast<KXVideoVersion>(l.c3->versions().first()));
             return std::function<bool()>([&l] { return KXDeletion::confirmedDeleteProjectFolder(l.context(), l.project); });
         },
         QStringLiteral("Can not unregister project"),
         QStringLiteral("The project can't be deleted while jobs affecting the project are running.")},
        {"verify of a file of the folder",
         [&](KXDeletionLibrary& l) {
             auto task = std::dynamic_pointer_cast<KXVerifyTask>(
                 kxInsertJob(l.context(), QStringLiteral("VerifyJob"), QStringLiteral("VerifyTask"), started).second);
             // A verify task refers to a file, not to a version, so the check has to get from
             // c1.mov to the clip c1 and from there to the folder F.
             task->setVerifyResource(kxInsertResource(l.context(), l.c1, QStringLiteral("c1.mov")));
             return std::function<bool()>([&l] { return KXDeletion::confirmedDeleteSimpleFolder(l.context(), l.folder); });
         },
         QStringLiteral("Can not unregister folder"),
         QStringLiteral("The folder can't be deleted while jobs affecting the folder are running.")},
        {"copy of a clip two levels down",
         [&](KXDeletionLibrary& l) {
             auto task = std::dynamic_pointer_cast<KXCopyTask>(
                 kxInsertJob(l.context(), QStringLiteral("CopyJob"), QStringLiteral("CopyTask"), scheduled).second);
             // c7 is in Sub/B3, so the check must walk the whole subtree of F.
             task->setVersion(l.c7->versions().first());
             return std::function<bool()>([&l] { return KXDeletion::confirmedDeleteSimpleFolder(l.context(), l.folder); });
         },
         QStringLiteral("Can not unregister folder"),
         QStringLiteral("The folder can't be deleted while jobs affecting the folder are running.")},
        {"queued job of the project without tasks",
         [&](KXDeletionLibrary& l) {
             // Without a task nothing leads from the job to a clip; the project set on the job is
             // the only connection the check can use.
             kxInsertJob(l.context(), QStringLiteral("ActivityJob"), {}, scheduled).first->setProject(l.project->projectInfo());
             return std::function<bool()>([&l] { return KXDeletion::confirmedDeleteProjectFolder(l.context(), l.project); });
         },
         QStringLiteral("Can not unregister project"),
         QStringLiteral("The project can't be deleted while jobs affecting the project are running.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KXDeletionLibrary library;
        // The returned closure refers to this library, so it must be called before the loop pass
        // ends.
        const std::function<bool()> deletion = c.setUp(library);
        KPError error;
        // Saves the job and its links first, so the refusal is tested against a stored job; a
        // failed save prints its error.
        ASSERT_TRUE(library.context()->save(&error)) << error.description().toStdString();
        KXAlertsScope scope;
        // A yes is ready, so the false below must come from the refusal and not from a cancel.
        scope.alerts->answers = {true};
        EXPECT_FALSE(deletion());
        // One informational alert and no "confirm" shows that the jobs are checked before the
        // operator is asked.
        ASSERT_EQ(scope.alerts->calls.size(), 1);
        EXPECT_EQ(scope.alerts->calls[0].kind, QStringLiteral("informational"));
        EXPECT_EQ(scope.alerts->calls[0].title, c.title);
        EXPECT_EQ(scope.alerts->calls[0].message, c.message);
        EXPECT_EQ(library.count(QStringLiteral("Version")), 11);
    }
}

// Covers the time between question and answer. No job stands in the way at first, so the question
// is asked; the jobs must then be checked again after the yes, or the roll would go while a copy
// of its clip is running.
TEST(KXDeletion, JobStartedWhileTheOperatorDecidesRefusesAfterTheAnswer)
{
    KXDeletionLibrary library;
    KXAlertsScope scope;
    scope.alerts->answers = {true};
    // Called while the question is open, before the scripted yes takes effect.
    scope.alerts->duringConfirmation = [&] {
        auto task = std::dynamic_pointer_cast<KXCopyTask>(kxInsertJob(library.context(), QStringLiteral("CopyJob"),
                                                                      QStringLiteral("CopyTask"),
                                                                      KXWorkState::startedWorkState()->identifier())
                                                              .second);
        // The test doesn't save after this link, so the second check can't rely on the test having
        // stored it.
        task->setVersion(library.r2->versions().first());
    };
    EXPECT_FALSE(KXDeletion::confirmedDeleteCameraRollFolder(library.context(), library.roll));
    // The first call is the question, the second the refusal that follows the yes.
    ASSERT_EQ(scope.alerts->calls.size(), 2);
    EXPECT_EQ(scope.alerts->calls[1].title, QStringLiteral("Can not unregister camera roll"));
    EXPECT_FALSE(library.roll->isDeleted());
}

// Finished jobs don't hold up the project as scheduled and started ones do; they are removed
// together with it.
TEST(KXDeletion, UnregisteredProjectLeavesNoneOfItsJobsOrTasks)
{
    KXDeletionLibrary library;
    const QString finished = KXWorkState::finishedSuccessfullyWorkState()->identifier();
    for (int i = 0; i < 2; ++i) {
        // The task gets no version, so its tie to the project is through its job, and it has to go
        // when the job goes.
        auto [job, task] = kxInsertJob(library.context(), QStringLiteral("CopyJob"), QStringLiteral("CopyTask"), finished);
        job->setProject(library.project->projectInfo());
    }
    ASSERT_TRUE(library.context()->save());
    // Makes sure the jobs were there, as the zero counts below would otherwise prove nothing.
    ASSERT_EQ(library.count(QStringLiteral("ActivityJob")), 2);
    KXAlertsScope scope;
    scope.alerts->answers = {true};
    ASSERT_TRUE(KXDeletion::confirmedDeleteProjectFolder(library.context(), library.project));
    EXPECT_EQ(library.count(QStringLiteral("ActivityJob")), 0);
    EXPECT_EQ(library.count(QStringLiteral("ActivityTask")), 0);
    // Clips count as resource owners: all nine must be gone, those in the camera roll included.
    EXPECT_EQ(library.count(QStringLiteral("ResourceOwner")), 0);
}

// No clip may be left without a version. Deleting the single version of a clip directly is refused
// with an exception, whereas deleting a folder takes the clip along once its last version goes.
TEST(KXDeletion, LastVersionOfAClipGoesWithItsClip)
{
    KXDeletionLibrary library;
    EXPECT_THROW(KXDeletion::deleteVideoVersion(library.context(),
                                                std::dynamic_pointer_cast<KXVideoVersion>(library.c3->versions().first())),
                 KPException);
    EXPECT_FALSE(library.c3->isDeleted());
    // B1 holds one of two versions of c1 and c2: only the versions go.
    KXDeletion::deleteFolder(library.context(), library.b1);
    library.context()->save();
    EXPECT_FALSE(library.c1->isDeleted());
    EXPECT_EQ(library.c1->versions().size(), 1);
    // B2 then holds their last versions: the clips go with them.
    KXDeletion::deleteFolder(library.context(), library.b2);
    library.context()->save();
    // After the save a deleted object may no longer report isDeleted but have lost its context
    // instead, so either sign is accepted.
    EXPECT_TRUE(library.c1->isDeleted() || !library.c1->managedObjectContext());
    // c1 and c2 had two versions each: 11 - 4 = 7.
    EXPECT_EQ(library.count(QStringLiteral("Version")), 7);
}

// Cached images are named after the uid with ".jpg" appended, in the icon folder for volumes and
// in the thumbnails folder for clips. A deletion must remove just that file, leave its neighbours,
// and still delete the object when there is no file it may remove.
TEST(KXDeletion, CacheFilesGoWithTheirObjectsOnly)
{
    KXDeletionLibrary library;
    KUPathUtility::createBasicApplicationsPaths();
    QDir().mkpath(KUPathUtility::volumeIconCachesFolder());
    // Creates the file or empties an existing one, and succeeds only if all three bytes were
    // written. The QFile closes itself on return, so the file is complete before the deletion
    // looks for it.
    const auto touch = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write("jpg") == 3;
    };
    // Each call inserts another volume, which stays unsaved; the tests below read isDeleted
    // without a save in between.
    const auto volume = [&](const QString& uid) {
        auto v = std::dynamic_pointer_cast<KXVolume>(
            library.context()->insertNewObjectForEntityForName(QStringLiteral("Volume")));
        v->setUid(uid);
        return v;
    };
    const QString icons = KUPathUtility::volumeIconCachesFolder();
    ASSERT_TRUE(touch(icons + QStringLiteral("/vol-1.jpg")));
    ASSERT_TRUE(touch(icons + QStringLiteral("/other.jpg")));
    // The uid "vol-1" stands for vol-1.jpg, so other.jpg in the same folder must survive.
    KXDeletion::deleteVolume(library.context(), volume(QStringLiteral("vol-1")));
    EXPECT_FALSE(QFile::exists(icons + QStringLiteral("/vol-1.jpg")));
    EXPECT_TRUE(QFile::exists(icons + QStringLiteral("/other.jpg")));
    // A directory at the cache path stays; the volume goes all the same.
    QDir().mkpath(icons + QStringLiteral("/vol-dir.jpg"));
    const KXVolumeRef withDirectory = volume(QStringLiteral("vol-dir"));
    KXDeletion::deleteVolume(library.context(), withDirectory);
    EXPECT_TRUE(QFileInfo(icons + QStringLiteral("/vol-dir.jpg")).isDir());
    EXPECT_TRUE(withDirectory->isDeleted());
    // Stored uids that are no plain names reach no file.
    ASSERT_TRUE(touch(KUPathUtility::applicationSupportFolder() + QStringLiteral("/escape.jpg")));
    // The uid "." with ".jpg" appended gives this very name, and "../escape" gives escape.jpg one
    // level above the icon folder. Both files are put in place so that a uid used as a path
    // without a check would make one of them disappear.
    ASSERT_TRUE(touch(icons + QStringLiteral("/..jpg")));
    // Covers the empty uid, the two directory names, uids with a separator and one with a null
    // character. None may lead to a file, yet each volume must still be deleted.
    for (const QString& uid : {QString(), QStringLiteral("."), QStringLiteral(".."), QStringLiteral("../escape"),
                               QStringLiteral("a/b"), QStringLiteral("a") + QChar(u'\0')}) {
        const KXVolumeRef unsafe = volume(uid);
        KXDeletion::deleteVolume(library.context(), unsafe);
        EXPECT_TRUE(unsafe->isDeleted());
    }
    EXPECT_TRUE(QFile::exists(KUPathUtility::applicationSupportFolder() + QStringLiteral("/escape.jpg")));
    EXPECT_TRUE(QFile::exists(icons + QStringLiteral("/..jpg")));

    // A clip takes its poster along.
    library.c3->setUid(QStringLiteral("clip-3"));
    // Asked for before the deletion, because the path is worked out from a version that goes
    // together with its clip. The name comes from the uid of the clip, not of the version.
    const QString poster = KXVersionThumbnail::posterPath(*library.c3->versions().first());
    EXPECT_EQ(poster, KUPathUtility::thumbnailsFolder() + QStringLiteral("/clip-3.jpg"));
    ASSERT_TRUE(touch(poster));
    KXDeletion::deleteResourceOwner(library.context(), library.c3);
    EXPECT_FALSE(QFile::exists(poster));
    library.c2->setUid(QStringLiteral(".."));
    // An empty path is the answer for a uid that can't serve as a file name, so callers have to
    // expect one.
    EXPECT_TRUE(KXVersionThumbnail::posterPath(*library.c2->versions().first()).isEmpty());

    // A project takes the posters of its clips along, its rolls' too, and no other file.
    library.c7->setUid(QStringLiteral("clip-7"));
    library.r1->setUid(QStringLiteral("roll-1"));
    const QString thumbnails = KUPathUtility::thumbnailsFolder();
    for (const char* name : {"/clip-7.jpg", "/roll-1.jpg", "/stray.jpg"})
        ASSERT_TRUE(touch(thumbnails + QString::fromLatin1(name)));
    // c7 lies deep in the folder tree and r1 in the camera roll, so both branches must be searched
    // for posters. c2 still has the uid "..", so the project also holds a clip without a poster
    // path.
    KXDeletion::deleteProject(library.context(), library.project->projectInfo());
    EXPECT_FALSE(QFile::exists(thumbnails + QStringLiteral("/clip-7.jpg")));
    EXPECT_FALSE(QFile::exists(thumbnails + QStringLiteral("/roll-1.jpg")));
    EXPECT_TRUE(QFile::exists(thumbnails + QStringLiteral("/stray.jpg")));
    EXPECT_TRUE(QFile::exists(KUPathUtility::applicationSupportFolder() + QStringLiteral("/escape.jpg")));
}

// Entries go for the folder and its direct children, no deeper: F, B1 and Sub lose theirs, while
// B3 below Sub and One outside F keep theirs.
TEST(KXDeletion, FolderDefaultsGoWithTheFolderAndItsChildren)
{
    KXDeletionLibrary library;
    // One object shared by the whole process; the test replaces both dictionaries completely, so
    // entries left by other tests don't affect the comparison.
    KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
    const QVariantMap entries{{library.folder->uid(), 1},
                              {library.b1->uid(), 2},
                              {library.sub->uid(), 3},
                              {library.b3->uid(), 4},
                              {library.one->uid(), 5}};
    // The same entries go under both keys, so a cleanup that forgot one of the two would show.
    defaults.setObject(entries, QStringLiteral("SelectedVideos"));
    defaults.setObject(entries, QStringLiteral("PositionOfScrollbars"));
    KXDeletion::deleteUserDefaultsForFolder(library.folder);
    const QVariantMap kept{{library.b3->uid(), 4}, {library.one->uid(), 5}};
    EXPECT_EQ(defaults.dictionaryForKey(QStringLiteral("SelectedVideos")), kept);
    EXPECT_EQ(defaults.dictionaryForKey(QStringLiteral("PositionOfScrollbars")), kept);
    // A null folder is a caller's error and throws instead of being ignored.
    EXPECT_THROW(KXDeletion::deleteUserDefaultsForFolder(nullptr), KPException);
}
