/*
 * Checks destination paths and the insert functions that build jobs and tasks around them. The
 * path tests cover the default wildcard pattern, the difference between missing and offline, and
 * the stored form of the attributed display path, which a separate Python process reads straight
 * from the library file. The job tests insert one object after another into a single context,
 * check the derived names and links, and finish with a save, so that a required value left unset
 * by an insert function makes the test fail. Volumes and folders are created under the fixture's
 * own directory where the file system matters.
 */
#include "extensions/foundation/KUObjectGraphAccessors.h"
#include "model/KXActivityJob.h"
#include "model/KXArchive.h"
#include "model/KXArchiveTask.h"
#include "model/KXChecksumJob.h"
#include "model/KXCopyJob.h"
#include "model/KXDestinationPath.h"
#include "model/KXFolder.h"
#include "model/KXManagedObjectContextJobs.h"
#include "model/KXOffloadJob.h"
#include "model/KXProjectInfo.h"
#include "model/KXRelinkJob.h"
#include "model/KXRelinkTask.h"
#include "model/KXRestoreTask.h"
#include "model/KXVerifyJob.h"
#include "model/KXVerifyTask.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoResource.h"
#include "model/KXVolume.h"
#include "model/tests/KXModelTestSupport.h"
#include "platform/core/KPAttributedString.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

using namespace XMManagedObjectContext;

// The default pattern is the given relative path, a slash and the two wildcard tokens. With an
// empty path the joining slash is dropped too, so the pattern does not begin at the root by
// accident.
TEST(KXDestinationPaths, DefaultWildcards)
{
    EXPECT_EQ(KXDestinationPath::defaultWildcardPathForRelativePath(QStringLiteral("Shoot")),
              QStringLiteral("Shoot/$sourceFolderName%u%$/$sourceFolderStructure$/"));
    EXPECT_EQ(KXDestinationPath::defaultWildcardPathForRelativePath(QString()),
              QStringLiteral("$sourceFolderName%u%$/$sourceFolderStructure$/"));
    // Pairs of input and expected result. A pattern made of wildcards alone becomes "/" and not an
    // empty text. In "A///B" the first two slashes merge into one and the third is kept, which
    // gives "A//B".
    const std::pair<const char*, const char*> stripped[] = {
        {"Shoot/$sourceFolderName%u%$/$sourceFolderStructure$/", "Shoot/"},
        {"$sourceFolderName%u%$/$sourceFolderStructure$/", "/"},
        {"/Day1/$sourceFolderName%u%$/$sourceFolderStructure$", "/Day1/"},
        {"A///B", "A//B"},                          // one pass, left to right
        {"Shoot/$reelName$/", "Shoot/$reelName$/"}, // other tokens stay
    };
    for (const auto& [path, expected] : stripped)
        EXPECT_EQ(KXDestinationPath::stringByRemovingDefaultWildcards(QString::fromUtf8(path)), QString::fromUtf8(expected)) << path;
}

TEST(KXDestinationPaths, ExistenceAndOnlineState)
{
    KXLibraryFixture library;
    const QString mount = QDir(library.folder).filePath(QStringLiteral("CARD"));
    // Makes CARD and Shoot in one call; CARD plays the part of the mounted volume.
    ASSERT_TRUE(QDir().mkpath(mount + QStringLiteral("/Shoot")));
    ASSERT_TRUE(QFile::link(mount + QStringLiteral("/Shoot"), mount + QStringLiteral("/Linked")));
    auto volume = library.insert<KXVolume>(QStringLiteral("Volume"));
    volume->setLabel(QStringLiteral("CARD"));
    volume->setMountPath(mount);
    // Online has to be set explicitly here, since the answers below depend on it.
    volume->setIsOffline(false);
    auto path = [&](const QString& relative) {
        return insertNewResolvedDestinationPathWithVolume(library.context.get(), volume, relative);
    };
    KXDestinationPathRef pattern = path(KXDestinationPath::defaultWildcardPathForRelativePath(QStringLiteral("/Shoot")));
    // Compared as an optional, so a flag that was never set would fail as well as one that is
    // true.
    EXPECT_EQ(pattern->enabled(), std::optional<bool>(false));
    // The wildcards go but the slash after the folder stays.
    EXPECT_EQ(pattern->absolutePathWithoutDefaultWildcards(), mount + QStringLiteral("/Shoot/"));
    EXPECT_EQ(pattern->volumeName(), QStringLiteral("CARD"));
    // Existence is judged without the default wildcards: no folder on disk carries the tokens in
    // its name, only Shoot exists.
    EXPECT_TRUE(pattern->existsInFilesystem());
    EXPECT_TRUE(pattern->isOnlineAndNotMissing());
    EXPECT_FALSE(pattern->isMissing());
    EXPECT_TRUE(path(QStringLiteral("/Linked"))->existsInFilesystem()); // a final link is followed
    KXDestinationPathRef missing = path(QStringLiteral("/Day2"));
    // The volume is online and the folder is not there, which is what missing means.
    EXPECT_TRUE(missing->isMissing());
    EXPECT_FALSE(missing->isOnlineAndNotMissing());
    volume->setIsOffline(true);
    // Nothing can be said about a folder on an offline volume, so it stops being missing. It does
    // not count as present either, which is why the combined question below is still answered with
    // false.
    EXPECT_FALSE(missing->isMissing());
    EXPECT_FALSE(missing->isOnline());
    EXPECT_FALSE(missing->isOnlineAndNotMissing());

    // A path without a volume has no absolute path at all, yet it counts as online. It therefore
    // ends up as missing and not as offline.
    KXDestinationPathRef loose = library.insert<KXDestinationPath>(QStringLiteral("DestinationPath"));
    loose->setRelativePath(QStringLiteral("/Shoot"));
    EXPECT_TRUE(loose->absolutePath().isNull());
    EXPECT_TRUE(loose->volumeName().isNull());
    EXPECT_TRUE(loose->isOnline());
    EXPECT_FALSE(loose->existsInFilesystem());
    EXPECT_TRUE(loose->isMissing());
}

// The display path is kept in the library file as the property list of attributed strings.
TEST(KXDestinationPaths, AttributedPathIsStoredAsItsPropertyList)
{
    // Tries the two imports first. A Python that cannot be started also gives a result other than
    // 0, so that case skips the test as well.
    if (QProcess::execute(QStringLiteral("python3"), {QStringLiteral("-c"), QStringLiteral("import sqlite3, plistlib")}) != 0)
        GTEST_SKIP() << "python3 with sqlite3 and plistlib is not available";
    KXLibraryFixture library;
    KXDestinationPathRef path = library.insert<KXDestinationPath>(QStringLiteral("DestinationPath"));
    const KPAttributedString display = KXDestinationPath::defaultAttributedPathForRelativePath(QStringLiteral("Shoot"));
    path->setAttributedRelativePath(QVariant::fromValue(display));
    // Kept as plain text because the object belongs to the context that is about to be replaced;
    // both lookups below go by it.
    const QString uid = path->uid();
    library.reopen();

    // Prints the text, then one line per run with location, length, font name and font size. If no
    // row matches, fetchone returns None, the unpacking raises, and the exit code is no longer 0.
    const QString script = QStringLiteral(
        "import sqlite3, plistlib, sys\n"
        "db = sqlite3.connect(sys.argv[1])\n"
        "(blob,) = db.execute('SELECT ZATTRIBUTEDRELATIVEPATH FROM ZDESTINATIONPATH WHERE ZUID = ?', (sys.argv[2],)).fetchone()\n"
        "v = plistlib.loads(blob)\n"
        "print(v['string'])\n"
        "for r in v['runs']: print(r['location'], r['length'], r['fontName'], r['fontSize'])\n");
    QProcess python;
    // With -c the first entry of sys.argv is "-c" itself, so the database path arrives as argv[1]
    // and the uid as argv[2].
    python.start(QStringLiteral("python3"), {QStringLiteral("-c"), script, library.dataBasePath, uid});
    ASSERT_TRUE(python.waitForFinished(30000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    // "Shoot" fills positions 0 to 4. The second run starts at 5 and has 32 characters: 3 spaces
    // plus the 29 of the bracketed text.
    EXPECT_EQ(QString::fromUtf8(python.readAllStandardOutput()),
              QStringLiteral("Shoot   (Preserving Folder Structure)\n0 5 LucidaGrande 12.0\n5 32 LucidaGrande 10.0\n"));

    KPManagedObjectRef again = KUObjectGraphAccessors::anyObjectForEntityNamed(library.context.get(), QStringLiteral("DestinationPath"),
                                                                               QStringLiteral("uid"), uid);
    ASSERT_TRUE(again);
    const QVariant stored = again->valueForKey(QStringLiteral("attributedRelativePath"));
    // The value must come back as an attributed string and not as the raw bytes of the property
    // list.
    ASSERT_EQ(stored.metaType(), QMetaType::fromType<KPAttributedString>());
    EXPECT_EQ(stored.value<KPAttributedString>(), display);

    // A plain text becomes an attributed string without attributes; a value of another kind
    // fails the save instead of being written.
    path = std::dynamic_pointer_cast<KXDestinationPath>(again);
    path->setAttributedRelativePath(QStringLiteral("Day 2"));
    // The conversion is visible before any save, so readers of the property never meet the plain
    // text.
    EXPECT_EQ(path->attributedRelativePath().value<KPAttributedString>(), KPAttributedString(QStringLiteral("Day 2")));
    EXPECT_TRUE(library.context->save());
    path->setAttributedRelativePath(QVariantMap{{QStringLiteral("runs"), 3}});
    KPError error;
    EXPECT_FALSE(library.context->save(&error));
    // The setter takes the map without complaint; the refusal comes from validation during the
    // save and carries that code.
    EXPECT_EQ(error.code(), KPManagedObjectValidationError);
}

TEST(KXJobInserts, NamesLinksAndTheDefaultState)
{
    KXLibraryFixture library;
    KDManagedObjectContext* c = library.context.get();
    auto volume = library.insert<KXVolume>(QStringLiteral("Volume"));
    volume->setLabel(QStringLiteral("A001_C002"));
    volume->setMountPath(QStringLiteral("/media/dit/A001_C002"));
    // An empty relative path stands for the volume itself.
    KXDestinationPathRef root = insertNewResolvedDestinationPathWithVolume(c, volume, QStringLiteral(""));
    KXDestinationPathRef clips = insertNewResolvedDestinationPathWithVolume(c, volume, QStringLiteral("/PRIVATE/CLIPS"));
    KXDestinationPathRef target = insertNewResolvedDestinationPathWithVolume(c, volume, QStringLiteral("/Backup"));
    auto folder = library.insert<KXFolder>(QStringLiteral("Folder"));
    folder->setName(QStringLiteral("Day 1"));
    auto resource = library.insert<KXVideoResource>(QStringLiteral("VideoResource"));
    resource->setRelativePath(QStringLiteral("/PRIVATE/CLIPS/A001C002.mxf"));
    auto archive = insertNewArchiveWithIdentifier(c, QStringLiteral("arch-1"));
    archive->setRelativePath(QStringLiteral("/Day 1/A001C002.mxf"));

    KXOffloadJobRef offloadRoot = insertNewOffloadJobWithSourcePath(c, root, {target});
    // A source at the top of a volume has no last path component to use, so the job gets the
    // volume's name. Label and last part of the mount path are equal here, so this check does not
    // tell the two apart.
    EXPECT_EQ(offloadRoot->name(), QStringLiteral("A001_C002"));
    EXPECT_EQ(offloadRoot->destinationPaths(), QList<KXDestinationPathRef>{target});
    // For a deeper source the last component counts: "/PRIVATE/CLIPS" gives "CLIPS". An empty list
    // of destinations is accepted.
    EXPECT_EQ(insertNewOffloadJobWithSourcePath(c, clips, {})->name(), QStringLiteral("CLIPS"));
    EXPECT_EQ(insertNewChecksumJobWithSourceDestinationPath(c, clips)->name(), QStringLiteral("CLIPS"));
    KXCopyJobRef copy = insertNewCopyJobWithSourceFolder(c, folder, {target});
    EXPECT_EQ(copy->name(), QStringLiteral("Day 1"));
    EXPECT_EQ(copy->sourceFolder(), folder);
    EXPECT_EQ(insertNewVerifyJobWithName(c, QStringLiteral("Verify"), folder)->sourceFolder(), folder);
    // A task is named after the file, the last component of the resource's relative path.
    EXPECT_EQ(insertNewArchiveTaskWithVideoResource(c, resource, nullptr)->name(), QStringLiteral("A001C002.mxf"));
    KXRestoreTaskRef restore = insertNewRestoreTaskWithArchive(c, archive, target);
    EXPECT_EQ(restore->name(), QStringLiteral("A001C002.mxf"));
    EXPECT_EQ(restore->destinationPath(), target);
    // A task without a resource can still be inserted; its name is null, not merely empty.
    EXPECT_TRUE(insertNewVerifyTaskWithVideoResource(c, nullptr)->name().isNull());
    // Plain jobs and tasks too: every one of them saves without a state being set.
    insertNewActivityJobWithName(c, QStringLiteral("Archive"));
    insertNewActivityTaskWithName(c, QStringLiteral("init"));
    KPError error;
    // One save validates everything inserted above, and the error text tells which object was
    // refused.
    EXPECT_TRUE(c->save(&error)) << error.description().toStdString();
}

TEST(KXJobInserts, PathsOnAVolumeTheLibraryDoesNotKnow)
{
    KXLibraryFixture library;
    KDManagedObjectContext* c = library.context.get();
    const QString day = QDir(library.folder).filePath(QStringLiteral("Day1"));
    // The folder has to exist, because the volume is worked out from a real location.
    ASSERT_TRUE(QDir().mkpath(day));
    auto project = library.insert<KXFolder>(QStringLiteral("Folder"));
    auto info = library.insert<KXProjectInfo>(QStringLiteral("ProjectInfo"));
    project->setProjectInfo(info);

    KXDestinationPathRef path = insertNewPathWithFilePath(c, day);
    // Asserted before use, since the function returns a reference that may be empty.
    ASSERT_TRUE(path);
    ASSERT_TRUE(path->volumeInfo()); // created for the path
    EXPECT_EQ(path->enabled(), std::optional<bool>(false));
    // Volume and relative part together must lead back to the folder that was passed in.
    EXPECT_EQ(path->absolutePath(), day);
    // A destination still to be made lies on the volume of its existing part.
    KXDestinationPathRef ingest = insertNewIngestDestinationPathWithFilePath(c, day + QStringLiteral("/Renders"), project);
    ASSERT_TRUE(ingest);
    // Both refer to the same volume object; a second insert on a known volume must not create
    // another one.
    EXPECT_EQ(ingest->volumeInfo(), path->volumeInfo());
    // Ingest and offload paths are linked to the project info through separate relationships, so a
    // path of one kind has to be read through the matching accessor.
    EXPECT_EQ(ingest->ingestProjectInfo(), info);
    EXPECT_EQ(insertNewOffloadDestinationPathWithFilePath(c, day, project)->offloadProjectInfo(), info);

    auto clip = library.insert<KXVideoClip>(QStringLiteral("VideoClip"));
    auto resource = library.insert<KXVideoResource>(QStringLiteral("VideoResource"));
    resource->setRelativePath(QStringLiteral("/A001.mov"));
    // The owner is set before the task is inserted, because the task takes its resource owner from
    // the resource.
    resource->setOwner(clip);
    KXRelinkTaskRef relink = insertNewRelinkTaskWithVideoResource(c, resource, day, project, true);
    EXPECT_EQ(relink->name(), QStringLiteral("A001.mov"));
    EXPECT_EQ(relink->resourceOwner(), clip);
    ASSERT_TRUE(relink->verifyPath());
    // The folder text given to the insert function was turned into a destination path object of
    // its own.
    EXPECT_EQ(relink->verifyPath()->absolutePath(), day);
    EXPECT_EQ(relink->verifyPath()->enabled(), std::optional<bool>(false));
    EXPECT_EQ(relink->replaceMissing(), std::optional<bool>(true));
    KXRelinkJobRef relinkJob = insertNewRelinkJobWithName(c, QStringLiteral("Relink"), day, project, project);
    ASSERT_TRUE(relinkJob->sourcePath());
    // The job does the same with its source folder.
    EXPECT_EQ(relinkJob->sourcePath()->absolutePath(), day);
    KPError error;
    // Also covers the volumes and paths that the insert functions created on the side.
    EXPECT_TRUE(c->save(&error)) << error.description().toStdString();
}
