/*
 * Runs the file-manager, workspace and volume-path functions on real folders and compares the
 * resulting trees and error codes. The fixture gives each of its tests a fresh temporary root, and
 * small helpers write files, read them back and flatten a folder into a list. Moving between file
 * systems is tested twice, once with the fallback forced and once with a real tmpfs mounted in a
 * child process. The last test replaces the process-wide volume sources and has to restore them.
 */
#include "platform/core/KPException.h"
#include "platform/core/KPFolders.h"
#include "extensions/foundation/KUErrorInitializers.h"
#include "extensions/files/KUFileManagerBasics.h"
#include "extensions/files/KUFileManagerExtension.h"
#include "extensions/files/KUFileManagerVDF.h"
#include "extensions/files/KUFileOperations.h"
#include "extensions/files/KUStringVolumePaths.h"
#include "extensions/files/KUWorkspaceFileTypes.h"
#include "platform/core/KPVolume.h"
#include "platform/core/tests/main/KorvaneTestChild.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace KFM = KUFileManagerExtension;

namespace {

// Creates missing parent folders and replaces existing content. The ASSERT leaves only this helper
// when opening fails; the calling test goes on with the failure recorded.
void write(const QString& path, const QByteArray& bytes = "data")
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// The "<missing>" marker keeps an unreadable file distinct from an empty one in a comparison.
QByteArray read(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Lists everything below the root as relative paths, folders with a trailing slash and followed by
// their contents, such as "A001/" and then "A001/clip_0001.dpx". Two trees are equal when their
// lists are, though file contents are not compared.
QStringList tree(const QString& root)
{
    QStringList list;
    // QDir leaves out hidden entries and dangling links unless the Hidden and System flags are
    // given.
    const QFileInfoList entries = QDir(root).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
    for (const QFileInfo& info : entries) {
        list.append(info.fileName() + (info.isDir() ? QStringLiteral("/") : QString()));
        // Links to folders are listed but not entered, so a link pointing back up cannot cause
        // endless recursion.
        if (info.isDir() && !info.isSymLink())
            for (const QString& sub : tree(info.filePath()))
                list.append(info.fileName() + QLatin1Char('/') + sub);
    }
    return list;
}

// Owns a temporary root that exists only for one test; at() turns a relative name into a path
// below it.
class Folder : public ::testing::Test
{
protected:
    void SetUp() override { root = KPFolders::makeTemporaryFolder(QStringLiteral("fm")); }
    void TearDown() override
    {
        // The forced fallback is shared by the whole process, so it is reset here even when a test
        // stops early; otherwise later moves would take that route as well.
        KUFileOperations::setCrossDeviceFallbackForced(false);
        QDir(root).removeRecursively();
    }
    QString at(const char* sub) const { return root + QLatin1Char('/') + QString::fromUtf8(sub); }
    // Lays out nested, hidden and plain files and an empty folder, so that a transfer losing any
    // of these kinds shows up in the tree comparison. The destination starts out empty.
    void makeSource()
    {
        write(at("src/A001/clip_0001.dpx"), "frame1");
        write(at("src/A001/clip_0002.dpx"), "frame2");
        write(at("src/.hidden"), "h");
        write(at("src/readme.txt"), "r");
        QDir().mkpath(at("src/empty"));
        QDir().mkpath(at("dst"));
    }
    QString root;
};

} // namespace

TEST_F(Folder, CopyAndMoveTransferEverythingAndAMoveLeavesTheEmptySource)
{
    makeSource();
    const QStringList expected = tree(at("src"));
    KPError error;
    ASSERT_TRUE(KFM::copyContentsOfDirectoryAtPath(at("src"), at("dst"), &error));
    EXPECT_EQ(tree(at("dst")), expected);
    EXPECT_EQ(tree(at("src")), expected);
    EXPECT_EQ(read(at("dst/A001/clip_0002.dpx")), "frame2");

    // The destination is not created on demand, and the refused move must leave the source whole,
    // because the next move still has to deliver the full expected tree.
    ASSERT_TRUE(KFM::moveContentsOfDirectoryAtPath(at("src"), at("moved"), &error) == false);
    EXPECT_EQ(error.code(), 3); // the destination must exist
    QDir().mkpath(at("moved"));
    ASSERT_TRUE(KFM::moveContentsOfDirectoryAtPath(at("src"), at("moved"), &error));
    EXPECT_EQ(tree(at("moved")), expected);
    // Only the contents move; the source folder itself stays.
    EXPECT_TRUE(QFileInfo(at("src")).isDir());
    EXPECT_TRUE(tree(at("src")).isEmpty());
}

TEST_F(Folder, TransferWithoutOverwriteStopsAtAnExistingFile)
{
    makeSource();
    write(at("dst/readme.txt"), "older");
    KPError error;
    EXPECT_FALSE(KFM::copyContentsOfDirectoryAtPath(at("src"), at("dst"), &error));
    EXPECT_EQ(error.domain(), KVErrorDomainKorvaneExtensions);
    EXPECT_EQ(error.code(), 1);
    // The reason names the single item that stopped the transfer, not the two folders passed in,
    // and the cause is kept as the underlying error.
    EXPECT_EQ(error.localizedFailureReason(), QStringLiteral("Could not move item from path %1 to path %2")
                                                  .arg(at("src/readme.txt"), at("dst/readme.txt")));
    EXPECT_FALSE(error.underlyingError().isNull());
    EXPECT_EQ(read(at("dst/readme.txt")), "older");
    // Overwriting replaces the file; nothing half-written is left beside it.
    ASSERT_TRUE(KFM::copyContentsOfDirectoryAtPathOverwriting(at("src"), at("dst"), true, &error));
    EXPECT_EQ(read(at("dst/readme.txt")), "r");
    EXPECT_EQ(tree(at("dst")), tree(at("src")));
}

TEST_F(Folder, ADestinationInsideTheSourceIsNotWalkedInto)
{
    makeSource();
    // The destination is itself an entry of the source; if it were copied too, inner/inner would
    // appear and could go on nesting.
    QDir().mkpath(at("src/inner"));
    KPError error;
    ASSERT_TRUE(KFM::copyContentsOfDirectoryAtPath(at("src"), at("src/inner"), &error));
    EXPECT_EQ(read(at("src/inner/A001/clip_0001.dpx")), "frame1");
    EXPECT_FALSE(QFileInfo::exists(at("src/inner/inner")));
}

TEST_F(Folder, MoveAcrossFileSystemsThroughTheFallback)
{
    makeSource();
    const QStringList expected = tree(at("src"));
    // Makes moves take the copy route used between file systems, so it can be tested inside one
    // temporary folder without mounting anything.
    KUFileOperations::setCrossDeviceFallbackForced(true);
    KPError error;
    ASSERT_TRUE(KFM::moveContentsOfDirectoryAtPath(at("src"), at("dst"), &error));
    EXPECT_EQ(tree(at("dst")), expected);
    EXPECT_EQ(read(at("dst/A001/clip_0001.dpx")), "frame1");
    EXPECT_TRUE(tree(at("src")).isEmpty());
    // A failing copy leaves the source where it was.
    write(at("src2/a.mov"), "movie");
    write(at("dst2/a.mov"), "other");
    // The existing target makes the copy fail. The source may be removed only after a complete
    // copy, so both files must keep their content.
    EXPECT_FALSE(KUFileOperations::moveItem(at("src2/a.mov"), at("dst2/a.mov"), &error));
    EXPECT_EQ(read(at("src2/a.mov")), "movie");
    EXPECT_EQ(read(at("dst2/a.mov")), "other");
}

// Runs in a process of its own, as it changes the mount namespace. Exit code 77 means that
// mounting is not permitted, 3 that the mount table reads wrongly, 1 that the move failed and 2
// that the moved data or the emptied source is not as expected.
KORVANE_TEST_CHILD(moveOntoTmpfs)
{
    const QString source = arguments.value(0), target = arguments.value(1);
    // A private mount namespace keeps the tmpfs from reaching the rest of the machine; without
    // MS_PRIVATE on the whole tree, the mount could propagate back through shared mounts.
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return 77;
    // The answer is dropped on purpose: a change noticed up to here must not be mistaken for the
    // tmpfs mounted next.
    KPVolume::mountTableChanged();
    if (::mount("tmpfs", QFile::encodeName(target).constData(), "tmpfs", 0, "size=8m") != 0)
        return 77;
    // The mount table's change is seen through poll; a tmpfs outside the media folders is no volume.
    if (!KPVolume::mountTableChanged() || KPVolume::mountForPath(target).value_or(KPMountEntry()).fsType != "tmpfs" ||
        KPVolume::mountedVolumePaths().contains(target))
        return 3;
    KPError error;
    if (!KFM::moveContentsOfDirectoryAtPath(source, target, &error))
        return 1;
    if (read(target + QStringLiteral("/A001/clip_0002.dpx")) != "frame2" || !tree(source).isEmpty())
        return 2;
    return 0;
}

TEST_F(Folder, MoveAcrossFileSystemsOntoASecondMount)
{
    makeSource();
    const KorvaneChildResult result = korvaneRunTestChild(QStringLiteral("moveOntoTmpfs"), {at("src"), at("dst")});
    // A machine without the needed privileges skips the test instead of failing it; the
    // forced-fallback test still covers the copy route there.
    if (result.exitCode == 77)
        GTEST_SKIP() << "this machine forbids mounting a tmpfs";
    EXPECT_EQ(result.exitCode, 0) << result.output.constData();
}

TEST_F(Folder, EmptyingAndTheFolderCheck)
{
    makeSource();
    KPError error;
    ASSERT_TRUE(KFM::removeContentsOfDirectoryAtPath(at("src"), &error));
    EXPECT_TRUE(tree(at("src")).isEmpty());
    EXPECT_TRUE(QFileInfo(at("src")).isDir());
    EXPECT_FALSE(KFM::removeContentsOfDirectoryAtPath(at("missing"), &error));
    EXPECT_EQ(error.code(), 2);
    // With the extra flag set, a missing destination gives code 2, the same as emptying a missing
    // folder, and not the 3 that the plain transfer gives.
    EXPECT_FALSE(KFM::copyContentsOfDirectoryAtPath(at("src"), at("missing"), true, &error));
    EXPECT_EQ(error.code(), 2);
    // An empty path counts as a caller's mistake and throws, whereas a path that merely does not
    // exist is reported through the error.
    EXPECT_THROW(KFM::removeContentsOfDirectoryAtPath(QString(), &error), KPException);

    write(at("file"));
    EXPECT_FALSE(KFM::sanityCheckDirectoryPath(at("file"), &error));
    EXPECT_EQ(error.code(), 4);
    EXPECT_EQ(error.localizedFailureReason(), QStringLiteral("Path %1 is not a folder").arg(at("file")));
    // Code 3 stands for a missing folder and 4 for something that is not a folder. No system call
    // failed here, so there is no underlying error.
    EXPECT_FALSE(KFM::sanityCheckDirectoryPath(at("nothing"), &error));
    EXPECT_EQ(error.code(), 3);
    EXPECT_TRUE(error.underlyingError().isNull());
}

TEST_F(Folder, PruningByAgeKeepsItemsWithoutACreationDate)
{
    write(at("logs/old.log"));
    write(at("logs/recent.log"));
    write(at("logs/undated.log"));
    QDir().mkpath(at("logs/oldfolder/sub"));
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Supplies the creation dates in place of the file system's, which a test cannot set. Undated
    // items, here undated.log, get no value and must survive.
    auto created = [&](const QString& path) -> std::optional<QDateTime> {
        if (path.endsWith(QLatin1String("old.log")) || path.endsWith(QLatin1String("oldfolder")))
            return now.addSecs(-48 * 3600);
        if (path.endsWith(QLatin1String("recent.log")))
            return now.addSecs(-47 * 3600);
        return std::nullopt;
    };
    KPError error;
    // With a limit of 1, an item 48 hours old goes and one 47 hours old stays, so the cut lies
    // near two full days rather than at 24 hours. The old folder goes together with its subfolder.
    KFM::removeFilesInDirectoryAtURL(at("logs"), 1, &error, now, created);
    EXPECT_EQ(tree(at("logs")), (QStringList{"recent.log", "undated.log"}));
    EXPECT_THROW(KFM::removeFilesInDirectoryAtURL(at("logs"), 0, &error), KPException);
    EXPECT_THROW(KFM::removeFilesInDirectoryAtURL(QString(), 1, &error), KPException);
    // With the machine's own dates nothing just written is old.
    KFM::removeFilesInDirectoryAtURL(at("logs"), 1, &error);
    // The two files left were written moments ago, so they stay whether or not the file system
    // records creation dates.
    EXPECT_EQ(tree(at("logs")).size(), 2);
}

TEST_F(Folder, RecreatingEmptyFolders)
{
    QDir().mkpath(at("card/DCIM/100/empty"));
    write(at("card/DCIM/100/a.jpg"));
    write(at("card/MISC/.DS_Store"));
    QDir().mkpath(at("card/Ignored/x"));
    // Matches one item by its bare name and the other by a folder path with a trailing slash; both
    // must take effect for the expected lists below, so the predicate is asked with both forms.
    auto ignore = [](const QString& s) { return s == QLatin1String(".DS_Store") || s.endsWith(QLatin1String("/Ignored/")); };
    QStringList empty;
    KFM::addEmptyFoldersAtPath(at("card"), ignore, empty, true);
    // The order in which folders are found is not part of the contract, so the list is sorted
    // before comparing.
    std::sort(empty.begin(), empty.end());
    // MISC counts as empty because its only file is ignored. DCIM and 100 are not listed, since
    // they hold something, and Ignored is skipped with all it contains.
    EXPECT_EQ(empty, (QStringList{at("card/DCIM/100/empty"), at("card/MISC")}));
    KPError error;
    QDir().mkpath(at("dest"));
    ASSERT_TRUE(KFM::recreateEmptyFoldersFromPath(at("card"), ignore, at("dest"), true, &error));
    // Only two paths were reported empty, yet the parents DCIM and DCIM/100 are created on the way
    // to the deeper one.
    EXPECT_EQ(tree(at("dest")), (QStringList{"DCIM/", "DCIM/100/", "DCIM/100/empty/", "MISC/"}));
    // This variant takes no predicate, so the Ignored folder is recreated as well.
    ASSERT_TRUE(KFM::recreateFoldersFromPath(at("card"), at("all"), true, &error));
    EXPECT_TRUE(QFileInfo(at("all/Ignored/x")).isDir());
}

TEST_F(Folder, NumberedNamesAndCopyingWithOverride)
{
    // The folder does not exist yet, which starts the numbering at 0.
    EXPECT_EQ(KFM::nextNumberedFilePathWithPrefix(QStringLiteral("clip"), QStringLiteral(".mov"), at("n")),
              at("n/clip0.mov"));
    write(at("n/clip3.mov"));
    write(at("n/CLIP10.mov"));
    write(at("n/other99.mov"));
    // The next number follows the highest one in use, without filling gaps: 3 and 10 give 11.
    // CLIP10 counts although its case differs, and other99 does not, as its prefix is another.
    EXPECT_EQ(KFM::nextNumberedFilePathWithPrefix(QStringLiteral("clip"), QStringLiteral(".mov"), at("n")),
              at("n/clip11.mov"));
    write(at("f"));
    // A plain file in the folder's place behaves like an empty folder: numbering starts at 0.
    EXPECT_EQ(KFM::nextNumberedFilePathWithPrefix(QStringLiteral("take"), QStringLiteral(".mov"), at("f")),
              at("f/take0.mov"));

    write(at("style.css"), "new");
    write(at("out/style.css"), "old");
    EXPECT_TRUE(KFM::copyItemAtPath(at("style.css"), at("out/style.css"), true));
    EXPECT_EQ(read(at("out/style.css")), "new");
    QDir().mkpath(at("out/folder"));
    // Overwriting applies to files only; an existing folder is never replaced by a file, even with
    // the flag set.
    EXPECT_FALSE(KFM::copyItemAtPath(at("style.css"), at("out/folder"), true));
    EXPECT_FALSE(KFM::copyItemAtPath(at("style.css"), at("out/style.css"), false));
    EXPECT_FALSE(KFM::copyItemAtPath(at("none"), at("out/none"), true));
}

TEST_F(Folder, ListingsBasicsAndSortedContents)
{
    makeSource();
    ASSERT_EQ(::symlink(QFile::encodeName(at("src/A001")).constData(), QFile::encodeName(at("src/link")).constData()), 0);
    ASSERT_EQ(::symlink("/nonexistent/target", QFile::encodeName(at("src/dangling")).constData()), 0);
    const auto files = KUFileManagerVDF::directoryFilesAtPathVDF(at("src"));
    ASSERT_TRUE(files);
    QStringList folders;
    for (const VDFFile& f : *files)
        if (f.isDirectory())
            folders.append(QFileInfo(f.path()).fileName());
    std::sort(folders.begin(), folders.end());
    EXPECT_EQ(folders, (QStringList{"A001", "empty"})); // a link to a folder counts as a file
    // The six are A001, empty, .hidden, readme.txt and the two links, so the listing neither
    // descends into folders nor drops a dangling link.
    EXPECT_EQ(files->size(), 6);
    EXPECT_TRUE(VDFFile(QStringLiteral("/a"), true).description().endsWith(QLatin1String(" - path: /a is Directory: 1")));
    // The names cover files and links but no folders; hidden ones are included with this flag.
    QStringList names = KUFileManagerVDF::directoryContentsAtPathVDF(at("src"), true);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (QStringList{".hidden", "dangling", "link", "readme.txt"}));
    EXPECT_FALSE(KUFileManagerVDF::directoryFilesAtPathVDF(at("missing")));
    EXPECT_TRUE(KUFileManagerVDF::directoryContentsAtPathVDF(at("missing")).isEmpty());
    EXPECT_EQ(KUFileManagerVDF::filesizeVDF(at("src/A001/clip_0001.dpx")), 6u);
    // A missing file gives 0 just as an empty one would, so the size alone cannot tell whether a
    // file exists.
    EXPECT_EQ(KUFileManagerVDF::filesizeVDF(at("missing")), 0u);

    EXPECT_TRUE(KUFileManagerBasics::fileOrSymbolicLinkExistsAtPath(at("src/dangling")));
    // The folder check follows links: a dangling one is no folder, while the link to A001 is.
    EXPECT_FALSE(KUFileManagerBasics::directoryExistsAtPath(at("src/dangling")));
    EXPECT_TRUE(KUFileManagerBasics::directoryExistsAtPath(at("src/link")));
    EXPECT_EQ(KUFileManagerBasics::existingPathPrefixOfPath(at("src/missing/x")), at("src"));
    EXPECT_THROW(KUFileManagerBasics::existingPathPrefixOfPath(QString()), KPException);
    KPError error;
    // With the third argument false, a file in the way is left alone and the call still reports
    // success, so success alone does not prove that a folder exists. With it true, the file is
    // replaced by a folder.
    EXPECT_TRUE(KUFileManagerBasics::createDirectoryAtPath(at("src/readme.txt"), true, false, {}, &error));
    EXPECT_TRUE(QFileInfo(at("src/readme.txt")).isFile());
    EXPECT_TRUE(KUFileManagerBasics::createDirectoryAtPath(at("src/readme.txt"), true, true, {}, &error));
    EXPECT_TRUE(QFileInfo(at("src/readme.txt")).isDir());

    const auto byName = KFM::contentsOfDirectoryAtPath(at("src"), KUURLNameKey, &error);
    ASSERT_TRUE(byName);
    QStringList sortedNames;
    for (const QString& p : *byName)
        sortedNames.append(QFileInfo(p).fileName());
    // This listing leaves out .hidden, and readme.txt is a folder by now through the replacement
    // above.
    EXPECT_EQ(sortedNames, (QStringList{"A001", "dangling", "empty", "link", "readme.txt"}));
    EXPECT_FALSE(KFM::contentsOfDirectoryAtPath(at("missing"), KUURLNameKey, &error));
    EXPECT_THROW(KFM::contentsOfDirectoryAtPath(at("src"), QStringLiteral("size"), &error), KPException);
    // The level is a fraction of the whole, above 0 and up to 1, so the 0 returned for a missing
    // path stays distinct from it here.
    const float level = KFM::fillLevelOfFileSystemAtPath(at("src"), &error);
    EXPECT_GT(level, 0.0f);
    EXPECT_LE(level, 1.0f);
    EXPECT_EQ(KFM::fillLevelOfFileSystemAtPath(at("missing"), &error), 0.0f);
}

TEST(KUWorkspace, FileTypeListsAndFileSystems)
{
    EXPECT_EQ(KUWorkspaceFileTypes::imageFileTypes().size(), 31);
    const QStringList sequence = KUWorkspaceFileTypes::sequenceFileTypes();
    EXPECT_EQ(sequence.size(), 34);
    // Images fill positions 0 to 30, so the tail from 31 shows that the three lists are joined in
    // order.
    EXPECT_EQ(sequence.mid(31), (QStringList{"dpx", "cin", "ari"}));
    EXPECT_EQ(KUWorkspaceFileTypes::movieFileTypes(), (QStringList{"mov", "avi", "mp4", "mxf", "r3d"}));
    KPError error;
    EXPECT_TRUE(KUWorkspaceFileSystem::fileSystemTypeAtPath(QStringLiteral("/"), &error));
    EXPECT_FALSE(KUWorkspaceFileSystem::fileSystemTypeAtPath(QStringLiteral("/nonexistent/x"), &error));
    EXPECT_EQ(error.code(), -1);
    EXPECT_EQ(error.localizedFailureReason(), QStringLiteral("Could not aquire file system"));
}

TEST(KUStringVolumePaths, CardsAreTakenByWholeComponents)
{
    KPVolumeSources sources;
    // Replaces the system's mount table with fixed text in the mountinfo format, where a space is
    // written as octal \040: "Card\0401" reads as "Card 1".
    sources.mountTable = [] {
        return QByteArray("1 0 8:1 / / rw - ext4 /dev/sda1 rw\n"
                          "2 1 8:17 / /media/dit/Card rw - vfat /dev/sdb1 rw\n"
                          "3 1 8:33 / /media/dit/Card\\0401 rw - vfat /dev/sdc1 rw\n");
    };
    // No facts are given for any device, so the result rests on the mount table alone.
    sources.deviceFacts = [](quint32, quint32) { return std::optional<KPVolumeDeviceFacts>(); };
    KPVolume::setSources(sources);
    // Card precedes "Card 1" in the table and is a prefix of it as text; only comparison by
    // component picks the right one.
    EXPECT_EQ(KUStringVolumePaths::volumePath(QStringLiteral("/media/dit/Card 1/x")), QStringLiteral("/media/dit/Card 1"));
    EXPECT_EQ(KUStringVolumePaths::volumePath(QStringLiteral("/media/dit/Card/./a/../b")), QStringLiteral("/media/dit/Card"));
    EXPECT_EQ(KUStringVolumePaths::stringByStrippingVolumesFromPath(QStringLiteral("/media/dit/Card/DCIM/a.jpg")),
              QStringLiteral("/DCIM/a.jpg"));
    EXPECT_EQ(KUStringVolumePaths::stringByStrippingVolumesFromPath(QStringLiteral("/media/dit/Card")), QStringLiteral("/"));
    // The root's volume path "/" is one character long, so stripping it takes just the leading
    // slash and leaves a relative path.
    EXPECT_EQ(KUStringVolumePaths::stringByStrippingVolumesFromPath(QStringLiteral("/home/x")), QStringLiteral("home/x"));
    // The sources are shared by the process; left in place, they would feed the made-up mounts to
    // later tests.
    KPVolume::resetSources();
}
