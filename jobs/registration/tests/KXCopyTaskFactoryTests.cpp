/*
 * Runs the copy task factory on a small library and checks the tasks, resolved destination paths
 * and folder restore paths it leaves. The fixture builds and saves a card's clips, sidecars and
 * residuals; run() stores the copy options as a blob and hands the whole selection to the factory,
 * while storedRows() counts rows in the library file from outside. The tests cover path
 * resolution, the choice of sidecars, failed calls, restore folders, colliding paths and spanned
 * clips. The plug-in manager and the insert refusal are static state that outlives a fixture, so
 * both are reset after each test.
 */
#include "inputdevice/KIDInputDeviceManager.h"
#include "jobs/common/KXCopyOptionFactory.h"
#include "jobs/common/KXGeneralCopyOptions.h"
#include "jobs/common/internal/KXEnumWildcardHandling.h"
#include "jobs/registration/KXCopyTaskFactory.h"
#include "jobs/registration/KXTaskFactory.h"
#include "jobs/registration/KXJobsContextInserts.h"
#include "model/KXCopyJob.h"
#include "model/KXCopyTask.h"
#include "model/KXDestinationPath.h"
#include "model/KXGeneralCopyOptionsBlob.h"
#include "model/KXResidual.h"
#include "model/KXSidecar.h"
#include "model/KXVersion.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoResource.h"
#include "model/KXVideoVersion.h"
#include "model/KXVolume.h"
#include "model/tests/KXModelTestSupport.h"
#include "platform/core/KPException.h"
#include "platform/core/KPPathString.h"
#include "platform/store/KPManagedObjectModel.h"
#include "platform/store/KPPersistentStoreCoordinator.h"
#include "wildcards/tests/KXWildcardsTestSupport.h"

#include "platform/core/tests/main/KorvaneTestPrinters.h"

#include <QProcess>
#include <gtest/gtest.h>

namespace {

// The fake camera-import plug-in "test.plugin": its command copies every sidecar file it is
// given (those on the clip's volume) along with the clip.
class KXTestPluginCopyCommand : public KIDInputDeviceCopyCommand
{
public:
    // The clip's own file comes first and its sidecars follow. The expected lists below show the
    // same order, with meta.xml directly behind A001C001.mov.
    QList<KXVideoResourceRef> sourceResources() const override
    {
        return QList<KXVideoResourceRef>{clipVideoResource()} + sidecarVideoResources();
    }
};

class KXTestPluginManager : public KIDInputDeviceManager
{
public:
    // Any other identifier gets null, as does the one of clip B001C003, so that the factory also
    // meets a clip whose plug-in offers no command.
    KIDInputDeviceCopyCommandRef inputDeviceCopyCommandWithIdentifier(const QString& identifier) const override
    {
        return identifier == QLatin1String("test.plugin") ? std::make_shared<KXTestPluginCopyCommand>() : nullptr;
    }
};

// A card with clips A001C001 and A001C002 (scene 12, plug-in "test.plugin") sharing the
// multi-clip sidecar meta.xml (also copied to a backup disk), clip B001C003 (scene 13, a plug-in
// without copy command) with its companion sidecar, the residual notes.txt in "A001" and
// readme.txt in the sibling "A00"; two destinations on two disks, the second naming each file by
// its scene ("/" at the end: the file's own name follows).
class KXCopyTaskFactoryTest : public ::testing::Test
{
protected:
    // The save at the end puts the fixture's objects into the library file, so the row counts
    // start from two destination paths and no copy task.
    void SetUp() override
    {
        kxRegisterTestWildcardCategories();
        KIDInputDeviceManager::setSharedManager(std::make_shared<KXTestPluginManager>());
        card = volume("CARD");
        backup = volume("BACKUP");
        raid = volume("RAID");
        shuttle = volume("SHUTTLE");
        clipA = clip("A001C001", "12", "/A001/CLIPS/A001C001.mov", "test.plugin");
        clipB = clip("A001C002", "12", "/A001/CLIPS/A001C002.mov", "test.plugin");
        clipC = clip("B001C003", "13", "/B001/CLIPS/B001C003.mov", "com.korvane.importPlugin.plain");
        auto shared = owner<KXSidecar>("Sidecar", "meta.xml", card, "/A001/meta.xml");
        // This sidecar belongs to both clips of scene 12 and has two resources, one on the card
        // and one on the backup disk. It can therefore show both a file copied twice and a file
        // taken from the wrong volume.
        shared.owner->setReferenceMultipleClips(true);
        shared.owner->setVideoClips({clipA.owner, clipB.owner});
        backupCopy = resource(shared.owner, backup, "/A001/meta.xml");
        sharedSidecar = shared;
        companion = owner<KXSidecar>("Sidecar", "B001C003.xml", card, "/B001/CLIPS/B001C003.xml");
        companion.owner->setCompanionSidecar(true);
        companion.owner->setReferenceMultipleClips(false);
        companion.owner->setVideoClips({clipC.owner});
        notes = owner<KXResidual>("Residual", "notes.txt", card, "/A001/notes.txt");
        // As text, "A00" is the beginning of "A001". A comparison of folders by leading characters
        // would give readme.txt the scene of the clips in A001; notes.txt really lies there and
        // does inherit scene 12.
        readme = owner<KXResidual>("Residual", "readme.txt", card, "/A00/readme.txt");
        folderDestination = destination(raid, "Shoot/$sourceFolderName%u%$/$sourceFolderStructure$/");
        sceneDestination = destination(shuttle, "Day$scene$/");
        job = library.insert<KXCopyJob>("CopyJob");
        ASSERT_TRUE(library.context->save());
    }
    // Runs after a failed assertion too, so a refusal set by one test cannot make the inserts of
    // the next one fail.
    void TearDown() override
    {
        KIDInputDeviceManager::setSharedManager(nullptr);
        KXCopyTaskFactory::setCopyTaskInsertRefusal(nullptr);
    }

    // An owner with the one version and the one resource made for it. Further resources of the
    // same owner, such as the backup copy of meta.xml, are kept separately.
    template <typename T> struct Owned
    {
        std::shared_ptr<T> owner;
        KXVersionRef version;
        KXVideoResourceRef resource;
    };
    KXVolumeRef volume(const QString& label)
    {
        auto v = library.insert<KXVolume>("Volume");
        v->setLabel(label);
        v->setMountPath("/media/" + label);
        return v;
    }
    // The scan path is the root of the volume, so all folders of the path count as folder
    // structure until a test sets another one. No file is created on disk; the 1000 bytes are
    // simply the size a task is expected to report.
    KXVideoResourceRef resource(const KXResourceOwnerRef& owner, const KXVolumeRef& v, const QString& path)
    {
        auto r = library.insert<KXVideoResource>("VideoResource");
        r->setVolume(v);
        r->setRelativePath(path);
        r->setRelativeScanPath("/");
        r->setResourceType(1);
        r->setFileSize(1000);
        r->setOwner(owner);
        return r;
    }
    // The version's entity follows from T while the owner's entity comes from the argument, so the
    // two have to agree: a clip gets a VideoVersion, a sidecar or residual a plain Version.
    template <typename T> Owned<T> owner(const QString& entity, const QString& name, const KXVolumeRef& v, const QString& path)
    {
        Owned<T> o;
        o.owner = library.insert<T>(entity);
        o.owner->setName(name);
        o.version = std::dynamic_pointer_cast<KXVersion>(library.context->insertNewObjectForEntityForName(
            std::is_same_v<T, KXVideoClip> ? QStringLiteral("VideoVersion") : QStringLiteral("Version")));
        o.version->setOwner(o.owner);
        o.resource = resource(o.owner, v, path);
        return o;
    }
    Owned<KXVideoClip> clip(const QString& name, const QString& scene, const QString& path, const QString& plugin)
    {
        Owned<KXVideoClip> c = owner<KXVideoClip>("VideoClip", name, card, path);
        c.owner->setScene(scene);
        c.owner->setImportPluginIdentifier(plugin);
        return c;
    }
    KXDestinationPathRef destination(const KXVolumeRef& v, const QString& pattern)
    {
        auto d = library.insert<KXDestinationPath>("DestinationPath");
        d->setVolumeInfo(v);
        d->setRelativePath(pattern);
        return d;
    }

    // The factory over the whole selection (clips first) with the wildcard handling.
    std::optional<QList<KPManagedObjectID>> run(const KUEnumElementRef& handling)
    {
        KXGeneralCopyOptions options;
        options.wildcardHandling()->setSelectedElement(handling);
        // The factory takes its options by identifier, so they have to exist as an object first.
        // This transaction is ended before the factory starts, so that one left open afterwards
        // can only come from the factory.
        auto transaction = library.context->beginTransactionWithName("blob");
        const auto blob = KXCopyOptionFactory::sharedFactory().blobFromGeneralCopyOptions(options, library.context.get());
        library.context->endTransaction(transaction);
        QList<KPManagedObjectID> resources, versions;
        // Eight resources stand against seven versions, because the backup copy is a second
        // resource of the shared sidecar and has no version of its own.
        for (const KXVideoResourceRef& r : {clipA.resource, clipB.resource, clipC.resource, sharedSidecar.resource,
                                            backupCopy, companion.resource, notes.resource, readme.resource})
            resources.append(r->objectID());
        for (const KXVersionRef& v : {clipA.version, clipB.version, clipC.version, sharedSidecar.version,
                                      companion.version, notes.version, readme.version})
            versions.append(v->objectID());
        return KXTaskFactory::copyTasksIDsWithDestinationPathIDs(
            {folderDestination->objectID(), sceneDestination->objectID()}, "CARD01", "Shuttle", resources, versions,
            blob->objectID(), job->objectID(), library.context.get());
    }
    // The rows of an entity in the library file, counted by the sqlite3 program.
    int storedRows(const QString& entity)
    {
        // Only saved objects are counted, because another program reads the file; a test saves
        // before it counts.
        const QString table = library.context->persistentStoreCoordinator()->managedObjectModel()->entityNamed(entity)->tableName();
        QProcess sqlite;
        sqlite.start("sqlite3", {"-readonly", library.dataBasePath,
                                 QStringLiteral("SELECT COUNT(*) FROM %1 WHERE Z_ENT = (SELECT Z_ENT FROM Z_PRIMARYKEY "
                                                "WHERE Z_NAME = '%2');")
                                     .arg(table, entity)});
        // A missing program, a timeout and a failed query all give -1, which no real count can
        // equal, so the comparison fails instead of passing by accident.
        if (!sqlite.waitForFinished(20000) || sqlite.exitCode() != 0)
            return -1;
        return sqlite.readAllStandardOutput().trimmed().toInt();
    }

    // Declared first and therefore destroyed last: the object references below are released while
    // the library still exists.
    KXLibraryFixture library;
    KXVolumeRef card, backup, raid, shuttle;
    Owned<KXVideoClip> clipA, clipB, clipC;
    Owned<KXSidecar> sharedSidecar, companion;
    Owned<KXResidual> notes, readme;
    KXVideoResourceRef backupCopy;
    KXDestinationPathRef folderDestination, sceneDestination;
    KXCopyJobRef job;
};

// One expected task: its name, its path at the folder destination behind the unresolved prefix,
// its whole path at the scene destination, and whether that second path is marked as holding a
// placeholder for a missing value.
struct KXCopyTaskExpectation
{
    const char* file;
    const char* folderPath;
    const char* scenePath;
    bool scenePlaceholder;
};

} // namespace

// Both handlings run one after the other on the same job, so the second run finds the restore
// paths of the first still in place.
TEST_F(KXCopyTaskFactoryTest, ResolvesEveryFileForEveryDestination)
{
    // The token with %u% is not replaced at this stage: it is expected as plain text in front of
    // each path of the folder destination.
    const QString unique = "Shoot/$sourceFolderName%u%$/";
    // In both cases meta.xml lands in the CLIPS folder although it lies one level higher on the
    // card, because it travels with A001C001.mov. The handlings differ only for the residuals at
    // the scene destination: notes.txt becomes Day12/notes.txt with inherited metadata, and
    // Day/$sourceFolderName%u%$/A001/notes.txt when the structure is preserved.
    const struct
    {
        const char* name;
        KUEnumElementRef handling;
        QList<KXCopyTaskExpectation> files;
        // Restore folders expected at the scene destination. Its pattern has no folder structure
        // of its own, so one arises only where the handling puts the structure in place of the
        // scene.
        QStringList sceneRestoreFolders;
    } cases[] = {
        {"inherit metadata",
         KXEnumWildcardHandlingInheritMetadata(),
         {{"A001C001.mov", "A001/CLIPS/A001C001.mov", "Day12/A001C001.mov", false},
          {"meta.xml", "A001/CLIPS/meta.xml", "Day12/meta.xml", false},
          {"A001C002.mov", "A001/CLIPS/A001C002.mov", "Day12/A001C002.mov", false},
          {"B001C003.mov", "B001/CLIPS/B001C003.mov", "Day13/B001C003.mov", false},
          {"B001C003.xml", "B001/CLIPS/B001C003.xml", "Day13/B001C003.xml", false},
          {"notes.txt", "A001/notes.txt", "Day12/notes.txt", false},
          {"readme.txt", "A00/readme.txt", "DayNo Scene/readme.txt", true}},
         {}},
        {"preserve folder structure",
         KXEnumWildcardHandlingPreserveStructure(),
         {{"A001C001.mov", "A001/CLIPS/A001C001.mov", "Day12/A001C001.mov", false},
          {"meta.xml", "A001/CLIPS/meta.xml", "Day12/meta.xml", false},
          {"A001C002.mov", "A001/CLIPS/A001C002.mov", "Day12/A001C002.mov", false},
          {"B001C003.mov", "B001/CLIPS/B001C003.mov", "Day13/B001C003.mov", false},
          {"B001C003.xml", "B001/CLIPS/B001C003.xml", "Day13/B001C003.xml", false},
          {"notes.txt", "A001/notes.txt", "Day/$sourceFolderName%u%$/A001/notes.txt", false},
          {"readme.txt", "A00/readme.txt", "Day/$sourceFolderName%u%$/A00/readme.txt", false}},
         {"Day/$sourceFolderName%u%$/"}},
    };
    for (const auto& c : cases) {
        const qsizetype restoreBefore = job->folderRestorePaths().size();
        const auto ids = run(c.handling);
        ASSERT_TRUE(ids) << c.name;
        ASSERT_EQ(ids->size(), c.files.size()) << c.name;
        // Tasks are matched with the table by position, so this loop checks their order as well as
        // their content.
        for (qsizetype i = 0; i < ids->size(); ++i) {
            const KXCopyTaskExpectation& e = c.files.at(i);
            const auto task = std::dynamic_pointer_cast<KXCopyTask>(library.context->existingObjectWithID(ids->at(i)));
            ASSERT_TRUE(task) << c.name << " " << e.file;
            EXPECT_FALSE(ids->at(i).isTemporaryID());
            EXPECT_EQ(task->name(), QString::fromLatin1(e.file)) << c.name;
            EXPECT_EQ(task->destinationPaths().size(), 2) << c.name;
            const QList<KXDestinationPathRef> resolved = task->resolvedDestinationPaths();
            ASSERT_EQ(resolved.size(), 2) << c.name << " " << e.file;
            // The two paths are told apart by the destination they come from, not by their place
            // in the list.
            for (const KXDestinationPathRef& path : resolved) {
                EXPECT_EQ(path->enabled(), false);
                if (path->originPath() == folderDestination) {
                    EXPECT_EQ(path->relativePath(), unique + e.folderPath) << c.name << " " << e.file;
                    EXPECT_EQ(path->volumeInfo(), raid);
                    EXPECT_FALSE(path->containsNullPlaceholder().has_value()) << c.name << " " << e.file;
                } else {
                    EXPECT_EQ(path->originPath(), sceneDestination);
                    EXPECT_EQ(path->relativePath(), QString::fromLatin1(e.scenePath)) << c.name << " " << e.file;
                    EXPECT_EQ(path->volumeInfo(), shuttle);
                    // An unset flag counts as false here. Only readme.txt with inherited metadata
                    // sets it: it finds no scene, so the pattern gives "DayNo Scene/readme.txt".
                    EXPECT_EQ(path->containsNullPlaceholder().value_or(false), e.scenePlaceholder) << c.name << " " << e.file;
                }
            }
        }
        // The shared sidecar is copied once, from the card, named by the first clip's version.
        const auto sidecarTask = std::dynamic_pointer_cast<KXCopyTask>(library.context->existingObjectWithID(ids->at(1)));
        // The backup copy was in the selection as well, so this comparison shows which of the
        // sidecar's two resources was chosen.
        EXPECT_EQ(sidecarTask->sourceResource(), sharedSidecar.resource);
        EXPECT_EQ(sidecarTask->version(), clipA.version);
        EXPECT_EQ(sidecarTask->size(), 1000);

        // One restore folder per destination and folder text.
        QStringList folderRestore, sceneRestore;
        const QList<KXDestinationPathRef> restores = job->folderRestorePaths();
        for (const KXDestinationPathRef& path : restores) {
            (path->originPath() == folderDestination ? folderRestore : sceneRestore).append(path->relativePath());
        }
        // The files share a single restore folder at the folder destination, so the first case
        // adds 1 path and the second 1 + 1 = 2. Counting the difference leaves out what the
        // earlier run added.
        EXPECT_EQ(restores.size() - restoreBefore, 1 + c.sceneRestoreFolders.size()) << c.name;
        EXPECT_TRUE(folderRestore.contains(unique)) << c.name;
        for (const QString& folder : c.sceneRestoreFolders)
            EXPECT_TRUE(sceneRestore.contains(folder)) << c.name;
    }
}

// The sidecar's copy on the backup disk must not appear for a clip on the card, and a residual has
// no sidecars at all.
TEST_F(KXCopyTaskFactoryTest, SidecarResourcesStayOnTheClipsVolume)
{
    EXPECT_EQ(KorvaneJobs::sidecarVideoResources(clipA.resource), QList<KXVideoResourceRef>{sharedSidecar.resource});
    EXPECT_EQ(KorvaneJobs::sidecarVideoResources(clipC.resource), QList<KXVideoResourceRef>{companion.resource});
    EXPECT_TRUE(KorvaneJobs::sidecarVideoResources(notes.resource).isEmpty());
    // Without the plug-in a clip is copied alone.
    KIDInputDeviceManager::setSharedManager(nullptr);
    const auto ids = run(KXEnumWildcardHandlingInheritMetadata());
    ASSERT_TRUE(ids);
    const auto second = std::dynamic_pointer_cast<KXCopyTask>(library.context->existingObjectWithID(ids->at(1)));
    // With the plug-in present, index 1 holds meta.xml. Without a command to bring the sidecar
    // along, the second clip moves up to that place.
    EXPECT_EQ(second->name(), "A001C002.mov");
}

// A call can fail by a refused insert, which gives no identifiers, or by an exception. After
// either, no transaction and no lock may remain, and a save must bring no new rows into the file.
TEST_F(KXCopyTaskFactoryTest, AFailedCallLeavesNothingInTheFile)
{
    ASSERT_EQ(storedRows("CopyTask"), 0);
    const int pathsBefore = storedRows("DestinationPath");
    // These are the fixture's two destinations. Resolved paths and restore paths are destination
    // path objects too, so an unchanged count shows that neither kind was left behind.
    ASSERT_EQ(pathsBefore, 2);
    // Index 2 is the third insert, so two tasks already exist when the call fails and there is
    // something to take back. In the task order that is A001C002.mov, which is why the log names
    // the version of clip B.
    KXCopyTaskFactory::setCopyTaskInsertRefusal([](qsizetype index) { return index == 2; });
    auto log = std::make_shared<KXCollectingAppender>();
    log->start();
    EXPECT_FALSE(run(KXEnumWildcardHandlingInheritMetadata()));
    log->stop();
    EXPECT_EQ(log->levelOfMessage(QStringLiteral("Could not insert new copy task for version %1").arg(clipB.version->description())), 0);
    EXPECT_TRUE(library.context->transactions().isEmpty());
    EXPECT_EQ(library.context->lockCount(), 0u);
    // The save is part of the check: anything the failed call had left pending in the context
    // would now be written and counted.
    ASSERT_TRUE(library.context->save());
    EXPECT_EQ(storedRows("CopyTask"), 0);
    EXPECT_EQ(storedRows("DestinationPath"), pathsBefore);
    EXPECT_TRUE(job->folderRestorePaths().isEmpty());

    // A programming error (a version whose resource is not in the selection) raises, and the
    // call still ends its transactions and leaves nothing behind.
    KXCopyTaskFactory::setCopyTaskInsertRefusal(nullptr);
    auto transaction = library.context->beginTransactionWithName("blob");
    const auto blob = KXCopyOptionFactory::sharedFactory().blobFromGeneralCopyOptions(KXGeneralCopyOptions(), library.context.get());
    library.context->endTransaction(transaction);
    // The version of clip B comes without its resource. The factory is called directly because
    // run() always passes the complete selection and could not produce this mismatch.
    EXPECT_THROW(KXCopyTaskFactory::copyTasksIDsWithDestinationPathIDs(
                     {folderDestination->objectID()}, "CARD01", "Shuttle", {clipA.resource->objectID()},
                     {clipA.version->objectID(), clipB.version->objectID()}, blob->objectID(), job->objectID(),
                     library.context.get()),
                 KPException);
    EXPECT_TRUE(library.context->transactions().isEmpty());
    EXPECT_EQ(library.context->lockCount(), 0u);
    ASSERT_TRUE(library.context->save());
    EXPECT_EQ(storedRows("CopyTask"), 0);
    EXPECT_EQ(storedRows("DestinationPath"), pathsBefore);
}

// The expected restore folder is the part of the pattern before the structure token, cut back to
// its last slash: "Shoot/day$sourceFolderStructure$/" gives "Shoot/", and a pattern that begins
// with the token gives "/". A pattern without the token gives none.
TEST_F(KXCopyTaskFactoryTest, FolderRestorePathsFollowTheFolderStructureToken)
{
    const struct
    {
        const char* pattern;
        const char* scanPath;
        const char* resolved;
        const char* restore; // null: none
    } cases[] = {
        {"$sourceFolderStructure$/", "/", "A001/CLIPS/A001C001.mov", "/"},
        {"Shoot/day$sourceFolderStructure$/", "/", "Shoot/dayA001/CLIPS/A001C001.mov", "Shoot/"},
        {"Shoot/$sourceFolderStructure$/", "/A001/CLIPS", "Shoot/A001C001.mov", "Shoot/"}, // an empty structure
        {"Shoot/$fileName$_$scene$", "/", "Shoot/A001C001_12", nullptr},                  // the whole path
    };
    auto transaction = library.context->beginTransactionWithName("blob");
    const auto blob = KXCopyOptionFactory::sharedFactory().blobFromGeneralCopyOptions(KXGeneralCopyOptions(), library.context.get());
    library.context->endTransaction(transaction);
    KIDInputDeviceManager::setSharedManager(nullptr); // the clip alone
    for (const auto& c : cases) {
        folderDestination->setRelativePath(c.pattern);
        // The structure is what lies between the scan path and the file. From "/" the clip yields
        // A001/CLIPS; from "/A001/CLIPS" nothing is left, and the file lands directly in Shoot/.
        clipA.resource->setRelativeScanPath(c.scanPath);
        // The job keeps the restore paths of earlier cases, and "Shoot/" is expected in two of
        // them. New paths are therefore found by comparing objects with this snapshot, not by
        // their text.
        const QList<KXDestinationPathRef> restoresBefore = job->folderRestorePaths();
        const auto ids = KXCopyTaskFactory::copyTasksIDsWithDestinationPathIDs(
            {folderDestination->objectID()}, "CARD01", "Shuttle", {clipA.resource->objectID()},
            {clipA.version->objectID()}, blob->objectID(), job->objectID(), library.context.get());
        ASSERT_TRUE(ids && ids->size() == 1) << c.pattern;
        const auto task = std::dynamic_pointer_cast<KXCopyTask>(library.context->existingObjectWithID(ids->first()));
        ASSERT_EQ(task->resolvedDestinationPaths().size(), 1);
        EXPECT_EQ(task->resolvedDestinationPaths().first()->relativePath(), QString::fromLatin1(c.resolved)) << c.pattern;
        QList<KXDestinationPathRef> restores;
        for (const KXDestinationPathRef& path : job->folderRestorePaths())
            if (!restoresBefore.contains(path))
                restores.append(path);
        // The pattern of this case has no slash at the end, so it gives the whole path and no file
        // name follows: "Shoot/A001C001_12" has no extension.
        if (!c.restore) {
            EXPECT_TRUE(restores.isEmpty()) << c.pattern;
            continue;
        }
        ASSERT_EQ(restores.size(), 1) << c.pattern;
        EXPECT_EQ(restores.first()->relativePath(), QString::fromLatin1(c.restore)) << c.pattern;
        EXPECT_EQ(restores.first()->originPath(), folderDestination);
    }
}

// Two kinds of collision are tried: two files that resolve to one path, and one file sent twice to
// the same destination. Either must fail the whole call with a reason and leave no rows, not even
// for the file that came first.
TEST_F(KXCopyTaskFactoryTest, FilesThatWouldShareOneDestinationPathFailTheCallAndLeaveNothing)
{
    auto transaction = library.context->beginTransactionWithName("blob");
    const auto blob = KXCopyOptionFactory::sharedFactory().blobFromGeneralCopyOptions(KXGeneralCopyOptions(), library.context.get());
    library.context->endTransaction(transaction);
    KIDInputDeviceManager::setSharedManager(nullptr); // the clips alone
    const int pathsBefore = storedRows("DestinationPath");
    const struct
    {
        const char* pattern;
        bool twice; // the destination given twice
        // Compared word for word: the two source files, the shared target with its mount path, and
        // the pattern as it was entered, with its tokens unresolved.
        const char* reason;
    } cases[] = {
        // No value of its own for each file: both clips of scene 12 land on "Day12".
        {"Day$scene$", false,
         "The files /media/CARD/A001/CLIPS/A001C001.mov and /media/CARD/A001/CLIPS/A001C002.mov would both be copied "
         "to /media/SHUTTLE/Day12: the destination pattern \"Day$scene$\" gives each file no path of its own"},
        {"Day$scene$/", true,
         "The files /media/CARD/A001/CLIPS/A001C001.mov and /media/CARD/A001/CLIPS/A001C001.mov would both be copied "
         "to /media/SHUTTLE/Day12/A001C001.mov: the destination pattern \"Day$scene$/\" gives each file no path of "
         "its own"},
    };
    for (const auto& c : cases) {
        sceneDestination->setRelativePath(c.pattern);
        QList<KPManagedObjectID> destinations{sceneDestination->objectID()};
        // Listing the destination twice makes A001C001.mov collide with itself, so the reason
        // names the same source on both sides even though the pattern does separate the two clips.
        if (c.twice)
            destinations.append(sceneDestination->objectID());
        // Declared anew for each case, so a text left over from the previous one cannot satisfy
        // the comparison.
        QString reason;
        const auto ids = KXTaskFactory::copyTasksIDsWithDestinationPathIDs(
            destinations, "CARD01", "Shuttle", {clipA.resource->objectID(), clipB.resource->objectID()},
            {clipA.version->objectID(), clipB.version->objectID()}, blob->objectID(), job->objectID(),
            library.context.get(), &reason);
        EXPECT_FALSE(ids) << c.pattern;
        EXPECT_EQ(reason, QString::fromUtf8(c.reason));
        ASSERT_TRUE(library.context->save());
        EXPECT_EQ(storedRows("CopyTask"), 0);
        EXPECT_EQ(storedRows("DestinationPath"), pathsBefore);
    }
    // With a value of its own for each file the same clips register.
    sceneDestination->setRelativePath("Day$scene$/");
    // Compared with the first failing case only the slash at the end is new. It appends the file
    // names, so the targets become Day12/A001C001.mov and Day12/A001C002.mov, and the earlier
    // failures do not stand in the way.
    const auto ids = KXTaskFactory::copyTasksIDsWithDestinationPathIDs(
        {sceneDestination->objectID()}, "CARD01", "Shuttle", {clipA.resource->objectID(), clipB.resource->objectID()},
        {clipA.version->objectID(), clipB.version->objectID()}, blob->objectID(), job->objectID(), library.context.get());
    ASSERT_TRUE(ids);
    EXPECT_EQ(ids->size(), 2);
}

// A clip spanned over several files (C300 stream files) copies every file of the card with it;
// its copies on other volumes stay where they are.
TEST_F(KXCopyTaskFactoryTest, ASpannedClipCopiesEverySpanOfItsVolume)
{
    // The clip gets three resources: two spans on the card and a backup copy of the first. That
    // copy has the same relative path as its original, so only the volume tells them apart.
    Owned<KXVideoClip> spanned = owner<KXVideoClip>("VideoClip", "AA000101", card, "/C300/AA000101.MXF");
    const KXVideoResourceRef second = resource(spanned.owner, card, "/C300/AA000102.MXF");
    resource(spanned.owner, backup, "/C300/AA000101.MXF");
    // The command is used directly, without a plug-in or the shared manager, so the result is that
    // of the base class alone.
    KIDInputDeviceCopyCommand command;
    command.setClipVideoResource(spanned.resource);
    // The order matters: the resource that was set comes first, then the other span. The
    // parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(command.sourceResources(), (QList<KXVideoResourceRef>{spanned.resource, second}));

    // A clip of one file copies that file.
    command.setClipVideoResource(clipC.resource);
    // The same command object is used again, so this also shows that nothing of the spanned clip
    // is kept once another resource is set.
    EXPECT_EQ(command.sourceResources(), QList<KXVideoResourceRef>{clipC.resource});
}
