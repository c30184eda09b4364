// The ingest graph run for real: a generated card through every node on the main operation
// queue with the real kvncopy, the copy that thumbnails can no longer hold back, and the
// previews in a throw-away context.
#include "datastore/KDManagedObjectContext.h"
#include "datastore/KDModelManager.h"
#include "inputdevice/KIDImportItems.h"
#include "jobs/common/KXGeneralCopyOptions.h"
#include "jobs/common/KXJobsModelAccess.h"
#include "jobs/engine/KXCopyJobOperation.h"
#include "jobs/engine/dispatch/KXOperationManager.h"
#include "jobs/engine/dispatch/KXWorkStateController.h"
#include "jobs/registration/KXAggregateResourceOwnersOperation.h"
#include "jobs/registration/KXJobFactory.h"
#include "jobs/registration/KXRegisterCameraRollOperation.h"
#include "jobs/registration/KXRegisterClipsOperation.h"
#include "jobs/registration/KXRegisterCopyJobsAndTasksOperation.h"
#include "jobs/registration/KXRegisterResidualsOperation.h"
#include "mediafiles/XBDPXSequenceClip.h"
#include "mediafiles/XBFile.h"
#include "mediafiles/XBMovieClip.h"
#include "mediafiles/XBQTMovieHeaderInfo.h"
#include "model/KXActivityJob.h"
#include "model/KXDestinationPath.h"
#include "model/KXFolder.h"
#include "model/KXMediaBinInfo.h"
#include "model/KXVersion.h"
#include "model/KXWorkState.h"
#include "model/tests/KXFixedFolders.h"
#include "platform/core/KPFolders.h"
#include "platform/core/KPOperationQueue.h"
#include "platform/core/tests/main/KorvaneTestWait.h"
#include "platform/store/predicates/KPPredicate.h"
#include "shared/media/KXCreateThumbnailsOperation.h"
#include "shared/media/KXFilePattern.h"
#include "shared/media/KXMediaBinOperations.h"
#include "shared/media/KXModalOperationFactory.h"
#include "shared/media/KXVersionThumbnail.h"
#include "shared/media/tests/KXMediaTestSupport.h"
#include "utilities/files/KUPathUtility.h"
#include "utilities/files/KUStatInfo.h"
#include "utilities/operations/KUSingleThreadOperationQueue.h"
#include "wildcards/KXWildcardProvider.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace {

// Every clip and residual file built by the helpers below carries this identifier.
const QString kKXGenericPlugin = QStringLiteral("com.korvane.importPlugin.generic");

// A generated movie whose QuickTime header information is known: 640 × 360, 24 fps, 48 frames.
class KXCardMovie : public XBMovieClip
{
protected:
    // The header comes from this fixed dictionary, so no metadata is read from the movie. The
    // values have to match what KXCard renders: 640 × 360 at 24 fps for 2 s, which is 48 frames.
    // The reel is the file name without its suffix, so CLIPS/A001C001.mov gives A001C001.
    void createHeaderInfo() override
    {
        setHeaderInfo(XBHeaderInfo::headerInfoWithDictionary<XBQTMovieHeaderInfo>(
            {{QStringLiteral("QTWidth"), 640},
             {QStringLiteral("QTHeight"), 360},
             {QStringLiteral("QTMediaFPS"), 24},
             {QStringLiteral("QTDurationFrames"), 48},
             {QStringLiteral("QTSourceReel"), QFileInfo(path()).completeBaseName()}}));
    }
};

// A card as a camera leaves it: a 2 s ProRes movie, a 24-frame DPX sequence, a JPEG, a text
// file, and the two leftovers the ignore patterns leave out. Made once per process.
struct KXCard
{
    // Absolute, without a trailing slash, because callers append "/CLIPS/..." themselves. Its last
    // component, "Card", is the folder name the tests look for below each destination.
    QString folder;
    // Stays false as soon as one step of making the card fails. Check it through KX_REQUIRE_CARD
    // before relying on the files.
    bool made = false;
    static const KXCard& shared()
    {
        // Built on the first call and then shared by the tests in the process, so a test must
        // leave these files unchanged.
        static const KXCard card;
        return card;
    }
    // The card's files below it, relative, sorted.
    QStringList files() const
    {
        QStringList out;
        // QDir::Hidden is needed for .DS_Store to be listed; the copy test later removes that name
        // from its expected files.
        QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            out.append(QDir(folder).relativeFilePath(it.next()));
        // The iterator gives no fixed order. The sort compares code units, so upper case comes
        // first and STILLS/A001_still.jpg precedes notes.txt. The tests count on that order for
        // the residual files.
        out.sort();
        return out;
    }

private:
    KXCard()
    {
        folder = KPFolders::makeTemporaryFolder(QStringLiteral("card")) + QStringLiteral("/Card");
        const QDir dir(folder);
        for (const char* sub : {"CLIPS", "DPX", "STILLS", "x.kvncopy"})
            dir.mkpath(QString::fromLatin1(sub));
        const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
        // The frame numbers start at 0 and are padded to seven digits, so the sequence runs from
        // A001C002_0000000.dpx to A001C002_0000023.dpx. kxClipItems opens it by that first name.
        // If the movie fails, the second run is skipped.
        made = kxRunTool(ffmpeg, {"-v", "error", "-f", "lavfi", "-i", "testsrc2=s=640x360:r=24", "-t", "2", "-c:v",
                                  "prores_ks", "-profile:v", "2", dir.filePath("CLIPS/A001C001.mov")}) == 0 &&
               kxRunTool(ffmpeg, {"-v", "error", "-f", "lavfi", "-i", "testsrc2=s=640x360:r=24", "-frames:v", "24",
                                  "-start_number", "0", "-pix_fmt", "rgb48le", dir.filePath("DPX/A001C002_%07d.dpx")}) == 0;
        QImage still(800, 450, QImage::Format_RGB32);
        still.fill(QColor(40, 120, 200));
        // With made at the head of the chain, nothing more is written once a tool has failed, and
        // each later failure also leaves it false.
        made = made && still.save(dir.filePath("STILLS/A001_still.jpg"), "JPEG", 90) &&
               kxWriteFile(dir.filePath("notes.txt"), "scene 1, take 3\n") &&
               kxWriteFile(dir.filePath(".DS_Store"), "finder") &&
               kxWriteFile(dir.filePath("x.kvncopy/part"), "partial copy");
    }
};

// A macro because GTEST_SKIP returns from the function it stands in; inside a helper it would
// leave only the helper and the test would go on. The test is then reported as skipped, not
// failed.
#define KX_REQUIRE_CARD()                                                                                                   \
    if (!KXCard::shared().made)                                                                                             \
    GTEST_SKIP() << "ffmpeg could not make the card"

// Returns the movie first and the sequence second. Later checks rely on this order: the versions
// at index 2 and 3 are the movie and the sequence.
QList<KIDClipImportItemRef> kxClipItems(const QString& card)
{
    auto movie = std::make_shared<KIDClipImportItem>();
    auto clip = XBFile::fileWithPath<KXCardMovie>(card + QStringLiteral("/CLIPS/A001C001.mov"));
    clip->setImportPluginIdentifier(kKXGenericPlugin);
    movie->setClip(clip);
    auto sequence = std::make_shared<KIDClipImportItem>();
    // The first frame's path stands for the whole sequence, so 24 files become one clip item and
    // later one version.
    auto frames = XBFile::fileWithPath<XBDPXSequenceClip>(card + QStringLiteral("/DPX/A001C002_0000000.dpx"));
    frames->setImportPluginIdentifier(kKXGenericPlugin);
    sequence->setClip(frames);
    return {movie, sequence};
}

// The card's files outside the clips' folders that the ignore predicate keeps.
QList<KIDFileImportItemRef> kxResidualItems(const QString& card, const KPPredicateRef& ignore)
{
    QList<KIDFileImportItemRef> items;
    // The names come from the shared card while the paths are built on the card argument, so the
    // argument must be the shared card's folder.
    for (const QString& relative : KXCard::shared().files()) {
        const QString path = card + QLatin1Char('/') + relative;
        // The prefixes are tested on the relative path, the ignore predicate on the absolute one.
        // Of the card's 28 files the prefixes drop 25 (one movie, 24 frames) and the predicate
        // drops .DS_Store and x.kvncopy/part, which leaves the JPEG and the text.
        if (relative.startsWith(QLatin1String("CLIPS/")) || relative.startsWith(QLatin1String("DPX/")) ||
            ignore->evaluateWithObject(path))
            continue;
        auto item = std::make_shared<KIDFileImportItem>();
        auto file = XBFile::fileWithPath<XBResidualFileSingle>(path);
        file->setImportPluginIdentifier(kKXGenericPlugin);
        item->setFile(file);
        items.append(item);
    }
    return items;
}

// Fails the way a thumbnail node may: by raising.
class KXRaisingThumbnails : public KXCreateThumbnailsOperation
{
public:
    using KXCreateThumbnailsOperation::KXCreateThumbnailsOperation;
    // Throws before any of the base class's work begins. The test expects the exception to end as
    // a failed operation with an error, not to escape from the queue.
    void start() override { throw std::runtime_error("the renderer went away"); }
};

// Replaces only the creation of the thumbnail node. The other nodes come from the base factory, so
// the test exercises the ordinary graph around one bad node.
class KXRaisingThumbnailsFactory : public KXModalOperationFactory
{
protected:
    std::shared_ptr<KXCreateThumbnailsOperation> newClipThumbnailsOperation(const KPOperationRef& provider) override
    {
        return std::make_shared<KXRaisingThumbnails>(nullptr, provider);
    }
};

// A saved library with a project and two offload destinations, the job engine pointed at it.
struct KXOffloadLibrary
{
    KXOffloadLibrary()
    {
        // This hands out a raw pointer to a manager owned by the library member; the destructor
        // takes it back.
        KXJobsModelAccess::setModelManager(library.manager.get());
        KXWildcardProvider::registerWildcards();
        // The default patterns go in before the predicate is fetched on the next line, so that the
        // predicate is made from them.
        KXFilePatternPredicateFactory::setDefaultPatterns();
        ignore = KXFilePatternPredicateFactory::predicateForDefaultsKey(KXFileIgnorePatternsKey);
        KDManagedObjectContext* main = library.context.get();
        kxInsertFixedFolders(main);
        project = XMManagedObjectContext::insertNewProjectWithName(main, QStringLiteral("Offload"));
        for (const char* name : {"SHUTTLE_A", "SHUTTLE_B"}) {
            const QString folder = QDir(library.folder).filePath(QString::fromLatin1(name));
            QDir().mkpath(folder);
            destinations.append(folder);
            const KPManagedObjectID id = KXJobFactory::offloadDestinationPathIDWithAbsolutePath(folder, main);
            auto path = std::dynamic_pointer_cast<KXDestinationPath>(main->existingObjectWithPermanentID(id));
            // Keeps the path the factory derived and appends the source folder's name and
            // structure. The tests therefore expect CLIPS/A001C001.mov at
            // SHUTTLE_A/Card/CLIPS/A001C001.mov.
            path->setRelativePath(path->relativePath() + QStringLiteral("/$sourceFolderName%u%$/$sourceFolderStructure$/"));
            destinationIDs.append(id);
        }
        // Puts the project and destinations into the library file before a test starts, so the row
        // count a preview test takes first already includes them.
        EXPECT_TRUE(main->save());
        // Posters left by an earlier run could otherwise satisfy the poster checks, or break the
        // one that expects no poster for the text file.
        QDir(KUPathUtility::thumbnailsFolder()).removeRecursively();
    }
    // The body runs before the members are destroyed, so the job engine's pointer is cleared while
    // the manager still exists.
    ~KXOffloadLibrary() { KXJobsModelAccess::setModelManager(nullptr); }

    // The offload inputs of the card: a camera roll, clip and residual items, the copy to a
    // new media bin, the ignore predicate.
    void fill(KXModalOperationFactory& factory, const QString& card, std::optional<QList<KIDClipImportItemRef>> clips) const
    {
        factory.setProjectFolder(project);
        factory.setCameraRollFolder(project->cameraRollFolder());
        factory.setCameraRollName(QStringLiteral("A001"));
        // No value means the card's two clips; an empty list is a real input and means a card
        // without clips. The two must not be merged.
        factory.setClipImportItems(clips ? *clips : kxClipItems(card));
        // The residual items are filtered here with the same predicate that the factory receives
        // below, so both leave out the same files.
        factory.setResidualImportItems(kxResidualItems(card, ignore));
        factory.setDestinationPathIDs(destinationIDs);
        factory.setTheCopyOptions(std::make_shared<KXGeneralCopyOptions>());
        factory.setMediaBinName(QStringLiteral("Dailies"));
        factory.setShouldCopyVersionsToMediaBin(true);
        factory.setFileIgnorePredicate(ignore);
        factory.setAbsoluteScanDirectory(card);
    }

    // Adds the operations to the main operation queue and turns the main loop until they ended
    // and no job is queued or running.
    bool run(const QList<KPOperationRef>& operations) const
    {
        // The false means not waiting. This call runs on the main thread, which has to keep
        // turning its loop for the main queue's operations to proceed.
        KXOperationManager::sharedManager().mainOperationQueue().addOperations(operations, false);
        // Starts out invalid, which marks that no idle moment has been seen yet.
        QElapsedTimer quiet;
        return korvaneSpinUntil(
            [&] {
                bool ended = true;
                // A dropped operation counts as ended. Without that, a graph in which one failure
                // drops its dependents would spin until the time limit.
                for (const KPOperationRef& operation : operations)
                    ended = ended && (operation->isFinished() || operation->isDropped());
                // The graph's last node can end while the job it submitted is still copying, so
                // the job counter and three queues must be empty as well.
                const bool idle = ended && KXWorkStateController::sharedController().queuedAndRunningJobsCount() == 0 &&
                                  KXOperationManager::sharedManager().genericJobOperationQueue().operationCount() == 0 &&
                                  KXOperationManager::sharedManager().mainOperationQueue().operationCount() == 0 &&
                                  KXCopyJobOperation::labelQueue().operationCount() == 0;
                if (!idle) {
                    // A single busy look restarts the wait: after 200 ms of quiet and one new
                    // operation, the count begins again at zero.
                    quiet.invalidate();
                    return false;
                }
                if (!quiet.isValid())
                    quiet.start();
                // Demands more than 300 ms of unbroken quiet, since between two stages all
                // counters can be zero for a moment while follow-up work is about to be queued.
                return quiet.elapsed() > 300;
            },
            240000);
    }

    KPManagedObjectRef object(const KPManagedObjectID& id) const
    {
        return library.context->existingObjectWithPermanentID(id);
    }
    // The result has the length and order of the IDs. An ID that yields no version leaves a null
    // entry, so callers check each one before use.
    QList<KXVersionRef> versions(const KXObjectIDList& ids) const
    {
        QList<KXVersionRef> out;
        for (const KPManagedObjectID& id : ids)
            out.append(std::dynamic_pointer_cast<KXVersion>(object(id)));
        return out;
    }

    // Declared first, so it is destroyed last: the project reference and the object IDs below are
    // released while the context still exists.
    KXLibraryFixture library;
    KPPredicateRef ignore;
    KXFolderRef project;
    // Runs parallel to destinationIDs: index 0 is SHUTTLE_A and index 1 is SHUTTLE_B in both.
    QStringList destinations;
    KXObjectIDList destinationIDs;
};

// Returns an empty string for identical files, otherwise what cmp printed. Comparing the result
// with an empty string makes the test log show the first differing byte or the missing file.
QString kxCmp(const QString& a, const QString& b)
{
    QProcess cmp;
    cmp.start(QStandardPaths::findExecutable(QStringLiteral("cmp")), {a, b});
    cmp.waitForFinished(60000);
    return cmp.exitCode() == 0 ? QString() : QString::fromLocal8Bit(cmp.readAllStandardOutput() + cmp.readAllStandardError());
}

} // namespace

// The factory's accessors give back the very operations that allOperations() put in the graph, so
// after the run the test reads each node's result through them.
TEST(KXModalOperationFactoryRun, OffloadsACardThroughTheWholeGraph)
{
    KX_REQUIRE_CARD();
    const QString card = KXCard::shared().folder;
    KXOffloadLibrary offload;
    KXModalOperationFactory factory;
    offload.fill(factory, card, std::nullopt);
    const QList<KPOperationRef> operations = factory.allOperations();
    ASSERT_EQ(operations.size(), 13);
    ASSERT_TRUE(offload.run(operations));
    for (const KPOperationRef& operation : operations) {
        // The cast is null for an operation that is not a KUOperation, and such a node is only
        // checked for having finished. The message below dereferences it safely, because it is
        // built only when the check fails, which needs a non-null pointer.
        const auto* failing = dynamic_cast<const KUOperation*>(operation.get());
        EXPECT_TRUE(operation->isFinished()) << qPrintable(operation->className());
        EXPECT_FALSE(failing && failing->isFailed())
            << qPrintable(operation->className()) << ": " << qPrintable(failing->error().localizedFailureReason());
    }

    // The camera roll holds the clips and residual files; the bin a copy of every version, in
    // the order the resource-owner join gives them.
    const auto roll = std::dynamic_pointer_cast<KXFolder>(offload.object(factory.registerCameraRollOperation()->folderID()));
    ASSERT_TRUE(roll && roll->mediaBinInfo());
    EXPECT_EQ(roll->name(), QStringLiteral("A001"));
    const KXObjectIDList registered = factory.aggregateRegisterResourceOwnerOperations()->versionIDs();
    ASSERT_EQ(registered.size(), 4); // the JPEG and the text, then the movie and the sequence
    const QList<KXVersionRef> originals = offload.versions(registered);
    const QList<KXVersionRef> copies = offload.versions(factory.copyVersionsToMediaBinOperation()->versionIDs());
    ASSERT_EQ(copies.size(), originals.size());
    // Both lists follow the same order, so index i pairs an original with its copy.
    for (qsizetype i = 0; i < copies.size(); ++i) {
        ASSERT_TRUE(originals[i] && copies[i]);
        EXPECT_EQ(originals[i]->mediaBin(), roll->mediaBinInfo());
        // The copy is a second version of the same owner. Only the media bin differs: the camera
        // roll's for the original, Dailies for the copy.
        EXPECT_EQ(copies[i]->owner(), originals[i]->owner());
        EXPECT_EQ(copies[i]->mediaBin()->folder()->name(), QStringLiteral("Dailies"));
        EXPECT_EQ(copies[i]->mediaBin()->folder()->parent(), offload.project);
    }

    // Posters for the clips (512 pixels wide) and the JPEG, none for the text.
    const QString jpegPoster = KXVersionThumbnail::posterPath(*originals[0]);
    EXPECT_FALSE(QImage(jpegPoster).isNull()) << qPrintable(jpegPoster);
    EXPECT_FALSE(QFileInfo::exists(KXVersionThumbnail::posterPath(*originals[1])));
    // The clips are 640 × 360, so a poster 512 wide is 360 × 512 / 640 = 288 high.
    for (int i : {2, 3})
        EXPECT_EQ(QImage(KXVersionThumbnail::posterPath(*originals[i])).size(), QSize(512, 288)) << i;

    // The offload job finished; every file the patterns keep is copied to both destinations,
    // byte for byte, and the two they ignore are not.
    const auto job =
        std::dynamic_pointer_cast<KXActivityJob>(offload.object(factory.registerCopyJobsAndTasksOperation()->jobID()));
    ASSERT_TRUE(job);
    EXPECT_EQ(job->entity()->name(), QStringLiteral("OffloadJob"));
    EXPECT_EQ(job->state(), KXWorkState::finishedSuccessfullyWorkState()) << qPrintable(job->stateIdentifier());
    for (const QString& destination : offload.destinations) {
        QStringList copied;
        // Hidden files are included so that a .DS_Store copied by mistake would show up in the
        // comparison.
        QDirIterator it(destination + QStringLiteral("/Card"), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            if (const QString file = QDir(destination + QStringLiteral("/Card")).relativeFilePath(it.next());
                !file.startsWith(QLatin1String("ascmhl/"))) // the hash history written beside the copies
                copied.append(file);
        copied.sort();
        // files() builds a new list on each call, so removing the two ignored names leaves the
        // card's own listing alone. 28 files minus 2 gives 26 expected per destination.
        QStringList expected = KXCard::shared().files();
        expected.removeAll(QStringLiteral(".DS_Store"));
        expected.removeAll(QStringLiteral("x.kvncopy/part"));
        // Both lists are sorted the same way; joined into one string, a mismatch prints readably.
        EXPECT_EQ(copied.join(", ").toStdString(), expected.join(", ").toStdString()) << qPrintable(destination);
        for (const QString& file : expected)
            EXPECT_EQ(kxCmp(card + QLatin1Char('/') + file, destination + QStringLiteral("/Card/") + file), QString())
                << qPrintable(file);
    }
    EXPECT_EQ(KXWorkStateController::sharedController().queuedAndRunningJobsCount(), 0u);
}

// Each case makes the thumbnail node fail in a different way and then checks that the copy job was
// still submitted and ran to success.
TEST(KXModalOperationFactoryRun, ThumbnailsThatFailNeverHoldTheCopyBack)
{
    KX_REQUIRE_CARD();
    const QString card = KXCard::shared().folder;
    struct Case
    {
        const char* name;
        bool raising;
        // No value lets fill() use the card's own clips.
        std::optional<QList<KIDClipImportItemRef>> clips;
        // Only the beginning of the failure reason, since the check uses startsWith.
        QString reason;
    };
    // The raising case keeps the normal clips, so the exception is the only thing that can go
    // wrong there. In the first case the residual files still give the job something to copy.
    const Case cases[] = {
        {"a card without clips", false, QList<KIDClipImportItemRef>{},
         "No video versions provided to create thumbnail operation"},
        {"a thumbnail node that raises", true, std::nullopt, "KXCreateThumbnailsOperation raised an exception"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new library for each case. It is destroyed at the end of the pass, after the factory,
        // and clears the global model manager before the next one sets it.
        KXOffloadLibrary offload;
        std::unique_ptr<KXModalOperationFactory> factory =
            c.raising ? std::make_unique<KXRaisingThumbnailsFactory>() : std::make_unique<KXModalOperationFactory>();
        offload.fill(*factory, card, c.clips);
        const QList<KPOperationRef> operations = factory->allOperations();
        // True here means that the operations ended, not that they succeeded; the failed thumbnail
        // node is examined next.
        ASSERT_TRUE(offload.run(operations));
        const auto thumbnails = factory->createClipThumbnailsOperation();
        ASSERT_TRUE(thumbnails);
        EXPECT_TRUE(thumbnails->isFailed());
        EXPECT_TRUE(thumbnails->error().localizedFailureReason().startsWith(c.reason))
            << qPrintable(thumbnails->error().localizedFailureReason());
        // No job provider is passed because the node was already made with the graph. The check
        // that it has finished would not hold for a new one.
        const auto submit = factory->submitOperationWithJobProvider(nullptr);
        EXPECT_TRUE(submit->isFinished());
        EXPECT_FALSE(submit->isFailed());
        const auto job =
            std::dynamic_pointer_cast<KXActivityJob>(offload.object(factory->registerCopyJobsAndTasksOperation()->jobID()));
        ASSERT_TRUE(job);
        EXPECT_EQ(job->state(), KXWorkState::finishedSuccessfullyWorkState()) << qPrintable(job->stateIdentifier());
        // This file is residual, so it is part of the copy in both cases, with or without clips.
        EXPECT_TRUE(QFileInfo::exists(offload.destinations[0] + QStringLiteral("/Card/notes.txt")));
        EXPECT_EQ(KXWorkStateController::sharedController().queuedAndRunningJobsCount(), 0u);
        // No node may stay in the queue waiting for the failed one.
        EXPECT_EQ(KXOperationManager::sharedManager().mainOperationQueue().operationCount(), 0);
    }
}

namespace {

// Every row of every table of the library file, as Python's sqlite3 counts them.
qint64 kxRowCount(const QString& database)
{
    // A separate process opens the file, so it counts what was really written to the library, not
    // objects pending in a context.
    QProcess python;
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import sqlite3, sys\n"
                                 "c = sqlite3.connect(sys.argv[1])\n"
                                 "tables = [t for (t,) in c.execute(\"select name from sqlite_master "
                                 "where type='table'\")]\n"
                                 "print(sum(c.execute('select count(*) from \"%s\"' % t).fetchone()[0] "
                                 "for t in tables))"),
                  database});
    python.waitForFinished(30000);
    bool ok = false;
    const qint64 rows = QString::fromUtf8(python.readAllStandardOutput()).trimmed().toLongLong(&ok);
    EXPECT_TRUE(ok) << python.readAllStandardError().toStdString();
    // -1 marks an unreadable answer and differs from 0, the count of a library without rows.
    return ok ? rows : -1;
}

// The offload library with a preview factory on its throw-away context, rolled back.
struct KXPreview
{
    KXPreview()
    {
        context = offload.library.manager->registerNewUnsaveableManagedObjectContextWithName(
            QStringLiteral("managedObjectContextForDummyCopyTasks"));
        // Discards pending changes, so the preview starts from the saved library alone.
        context->rollback();
        factory.setManagedObjectContext(context);
    }
    // Declared before the context and the factory, which are therefore destroyed while the library
    // still exists.
    KXOffloadLibrary offload;
    KDManagedObjectContextRef context;
    KXModalOperationFactory factory;
};

} // namespace

TEST(KXModalOperationFactoryPreview, ResolvesTheDestinationPathsInTaskOrderAndSavesNothing)
{
    KX_REQUIRE_CARD();
    const QString card = KXCard::shared().folder;
    KXPreview preview;
    preview.offload.fill(preview.factory, card, std::nullopt);
    const qint64 rowsBefore = kxRowCount(preview.offload.library.dataBasePath);
    const std::optional<QStringList> paths = preview.factory.resolvedDestinationPathsByExecutingDummyCopyJobOperations();
    ASSERT_TRUE(paths);
    // Equal counts before and after show that the dummy run added no rows to the library file.
    EXPECT_EQ(kxRowCount(preview.offload.library.dataBasePath), rowsBefore);
    // Per task (the residuals, then the clips, as the join lists them) both destinations.
    QStringList names;
    for (const QString& path : *paths)
        names.append(QFileInfo(path).fileName());
    // Four tasks (JPEG, text, movie, sequence) times two destinations. It must stop the test on
    // failure, as the checks below index up to 6.
    ASSERT_EQ(paths->size(), 8) << qPrintable(paths->join("\n"));
    // Within a task the destinations alternate: even indexes lie in SHUTTLE_A, odd ones in
    // SHUTTLE_B. That is why the names are checked at 0, 2, 4 and 6.
    for (qsizetype i = 0; i < paths->size(); ++i)
        EXPECT_TRUE(paths->at(i).startsWith(preview.offload.destinations[i % 2] + QLatin1Char('/')))
            << qPrintable(paths->at(i));
    EXPECT_EQ(names[0], QStringLiteral("A001_still.jpg"));
    EXPECT_EQ(names[2], QStringLiteral("notes.txt"));
    EXPECT_EQ(names[4], QStringLiteral("A001C001.mov"));
    // Only the folder and the start of the name are checked, which leaves the form of the frame
    // number open.
    EXPECT_TRUE(paths->at(6).contains(QStringLiteral("/DPX/A001C002_"))) << qPrintable(paths->at(6));
    // Nothing of it reached the disk either: no copies, no media bin in the library.
    EXPECT_FALSE(QFileInfo::exists(preview.offload.destinations[0] + QStringLiteral("/Card")));
}

// Tells apart two outcomes that look alike: no value when no copy job could be registered, and an
// empty list when a job exists but has no tasks. Each block has its own library, gone before the
// next one is made.
TEST(KXModalOperationFactoryPreview, EndsWithoutAnswerWhenNoJobCanBeRegistered)
{
    KX_REQUIRE_CARD();
    const QString card = KXCard::shared().folder;
    {
        // Clips without a camera roll: the registration fails, what waits on it is dropped.
        KXPreview preview;
        preview.offload.fill(preview.factory, card, std::nullopt);
        preview.factory.setCameraRollName(QString());
        EXPECT_FALSE(preview.factory.resolvedDestinationPathsByExecutingDummyCopyJobOperations());
        EXPECT_TRUE(preview.factory.registerClipsOperation()->isFailed());
        EXPECT_EQ(preview.factory.registerClipsOperation()->error().localizedFailureReason(),
                  QStringLiteral("Neither a folder or folderProvider provided to register clips operation"));
        // The nodes behind the failed registration never ran, so they are dropped and not failed.
        EXPECT_TRUE(preview.factory.aggregateRegisterResourceOwnerOperations()->isDropped());
        EXPECT_TRUE(preview.factory.registerCopyJobsAndTasksOperation()->isDropped());
    }
    {
        // Nothing to copy: no copy job, no answer.
        KXPreview preview;
        preview.offload.fill(preview.factory, card, std::nullopt);
        // Takes back the destinations set by fill(). Without them the factory makes no copy
        // registration at all, so its accessor gives null below.
        preview.factory.setDestinationPathIDs(std::nullopt);
        EXPECT_FALSE(preview.factory.resolvedDestinationPathsByExecutingDummyCopyJobOperations());
        EXPECT_FALSE(preview.factory.registerCopyJobsAndTasksOperation());
    }
    {
        // A job without copy tasks (a card without files): an empty list.
        KXPreview preview;
        // The destinations stay set, so the job is still registered; with neither clips nor
        // residual files it has no tasks.
        preview.offload.fill(preview.factory, card, QList<KIDClipImportItemRef>{});
        preview.factory.setResidualImportItems(QList<KIDFileImportItemRef>{});
        const std::optional<QStringList> paths = preview.factory.resolvedDestinationPathsByExecutingDummyCopyJobOperations();
        ASSERT_TRUE(paths) << qPrintable(preview.factory.registerCopyJobsAndTasksOperation()->error().localizedFailureReason());
        EXPECT_TRUE(paths->isEmpty()) << qPrintable(paths->join("\n"));
    }
}

TEST(KXModalOperationFactoryPreview, TheVersionOperationsRegisterTheCardsVersionsInTheThrowAwayContext)
{
    KX_REQUIRE_CARD();
    KXPreview preview;
    preview.offload.fill(preview.factory, KXCard::shared().folder, std::nullopt);
    const QList<KPOperationRef> operations = preview.factory.dummyVersionOperations();
    // Compares the operations themselves, which shows that the list holds the same objects the
    // accessors return, in the order camera roll, clips, residuals.
    ASSERT_EQ(operations,
              (QList<KPOperationRef>{preview.factory.registerCameraRollOperation(), preview.factory.registerClipsOperation(),
                                     preview.factory.registerResidualsOperation()}));
    KUSingleThreadOperationQueue queue;
    // The true waits for all three operations, so their version IDs can be read right after this
    // line without turning the main loop.
    queue.addOperations(operations, true);
    const KXObjectIDList clips = preview.factory.registerClipsOperation()->versionIDs();
    const KXObjectIDList residuals = preview.factory.registerResidualsOperation()->versionIDs();
    EXPECT_EQ(clips.size(), 2);
    EXPECT_EQ(residuals.size(), 2);
    // The operations worked on this context from the queue, so this thread locks it for its
    // lookups. The loop uses EXPECT because a failing ASSERT would return and leave the context
    // locked.
    preview.context->lock();
    for (const KPManagedObjectID& id : clips + residuals)
        EXPECT_TRUE(std::dynamic_pointer_cast<KXVersion>(preview.context->existingObjectWithPermanentID(id)));
    preview.context->unlock();
}

// Needs no card: only the path arithmetic is tested, on the volume that holds the library's
// folder.
TEST(KXModalOperationFactoryPreview, AScanDirectoryAtItsVolumesRootIsTheRelativePathSlash)
{
    KXOffloadLibrary offload;
    KPError error;
    const std::optional<QString> mount = KUStatInfo::mountPathForPath(offload.library.folder, &error);
    ASSERT_TRUE(mount) << qPrintable(error.localizedDescription());
    KXModalOperationFactory factory;
    // Set but empty, since the scan path can be checked without a single item.
    factory.setClipImportItems(QList<KIDClipImportItemRef>{});
    factory.setResidualImportItems(QList<KIDFileImportItemRef>{});
    factory.setAbsoluteScanDirectory(*mount);
    // The root relative to itself would leave nothing over, so a plain slash is expected in its
    // place.
    EXPECT_EQ(factory.registerClipsOperation()->relativeScanPath(), QStringLiteral("/"));
    EXPECT_EQ(factory.registerResidualsOperation()->relativeScanPath(), QStringLiteral("/"));
    // Below the root, the path relative to the volume.
    KXModalOperationFactory below;
    below.setClipImportItems(QList<KIDClipImportItemRef>{});
    // The trailing slash is given on purpose: the expected path ends without it. Only the end is
    // compared because what comes before depends on where the temporary folder lies on its volume.
    below.setAbsoluteScanDirectory(offload.library.folder + QStringLiteral("/SHUTTLE_A/"));
    EXPECT_TRUE(below.registerClipsOperation()->relativeScanPath().endsWith(QStringLiteral("/SHUTTLE_A")))
        << qPrintable(below.registerClipsOperation()->relativeScanPath());
}
