// The ingest chain as the media operations wire it: camera roll, clips, residuals, both
// aggregations, copy options and the offload registration, each in a background context of its
// own (or all on one handed-in scratch context), on a queue of width 1 under the main event loop.
#include "inputdevice/KIDImportItems.h"
#include "inputdevice/KIDInputDevice.h"
#include "inputdevice/KIDInputDeviceManager.h"
#include "inputdevice/KIDOptionsViewControllers.h"
#include "inputdevice/KIDPlaceholderImportFileScanner.h"
#include "mediafiles/XBPlaceholder.h"
#include "platform/core/KPKeyValueCoding.h"
#include "jobs/common/KXGeneralCopyOptions.h"
#include "jobs/engine/KXCopyJobOperation.h"
#include "jobs/engine/KXSubmitJobOperation.h"
#include "jobs/engine/dispatch/KXOperationManager.h"
#include "jobs/engine/dispatch/KXWorkDispatcher.h"
#include "jobs/engine/tests/KXCopyJobTestSupport.h"
#include "jobs/registration/KXAggregateResourceOwnersOperation.h"
#include "jobs/registration/KXJobFactory.h"
#include "jobs/registration/KXRegisterCameraRollOperation.h"
#include "jobs/registration/KXRegisterClipsOperation.h"
#include "jobs/registration/KXRegisterCopyJobsAndTasksOperation.h"
#include "jobs/registration/KXRegisterCopyOptionsOperation.h"
#include "jobs/registration/KXRegisterResidualsOperation.h"
#include "jobs/registration/KXRegisterVerifyJobsAndTasksOperation.h"
#include "jobs/registration/tests/KXRegistrationTestSupport.h"
#include "mediafiles/XBFile.h"
#include "mediafiles/XBHeaderInfo.h"
#include "mediafiles/XBMovieClip.h"
#include "mediafiles/XBSequenceClip.h"
#include "model/KXCopyTask.h"
#include "model/KXDestinationPath.h"
#include "model/KXFolder.h"
#include "model/KXHashInfo.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXMediaBinInfo.h"
#include "model/KXModelErrors.h"
#include "model/KXOffloadJob.h"
#include "model/KXProjectInfo.h"
#include "model/KXSidecar.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoResource.h"
#include "model/KXVideoVersion.h"
#include "model/KXWorkState.h"
#include "model/tests/KXModelTestSupport.h"
#include "platform/core/KPFolders.h"
#include "platform/core/KPNotificationCenter.h"
#include "platform/core/tests/main/KorvaneTestWait.h"
#include "platform/ipc/KPXPCConnection.h"
#include "platform/store/KPFetchRequest.h"
#include "utilities/files/KUStatInfo.h"
#include "wildcards/tests/KXWildcardsTestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <gtest/gtest.h>
#include <mutex>

namespace {

// A movie of 24 frames with a small header.
class KXChainMovie : public XBMovieClip
{
public:
    // A fixed frame count, so the length does not depend on the bytes the test writes into the
    // movie files.
    qint32 duration() const override { return 24; }

protected:
    void createHeaderInfo() override
    {
        // One reel name is enough of a header here. The sequence gets its header the same way in
        // kxChainMakeCard when it has none of its own.
        setHeaderInfo(XBHeaderInfo::headerInfoWithDictionary({{QStringLiteral("reelName"), QStringLiteral("A001")}}));
    }
};

// Records what it was handed; what a real device stamps is the camera-import layer's.
class KXChainRecordingCommand : public KIDImportOptionsCommand
{
public:
    // Each call adds one entry, an empty string when there is no version or no owner, so the
    // list's size still counts the calls. The lock is needed because registrations run off the
    // main thread while the test reads the list from it.
    void stampVideoVersion(const KXVideoVersionRef& version) override
    {
        std::lock_guard lock(mutex);
        stamped.append(version && version->owner() ? version->owner()->name() : QString());
    }
    // Guards stamped and is public so that a test can hold it while reading the list.
    std::mutex mutex;
    QStringList stamped;
};

// A card: movie clips A001C001.mov… in CLIPS (the first two share the multi-clip sidecar
// A001.xml, the third has its companion A001C003.xml), one ten-frame sequence in B001 and three
// residual files.
struct KXChainCard
{
    QString root;
    QStringList moviePaths;
    QList<KIDClipImportItemRef> clips;
    QList<KIDFileImportItemRef> residuals;
    // One command is shared by the clip items of a card, so its list shows the calls for the whole
    // card in the order they came.
    std::shared_ptr<KXChainRecordingCommand> command = std::make_shared<KXChainRecordingCommand>();
};

// The card has one clip item more than the given number of movies, because the sequence is
// appended last: 20 movies give 21 clips. Both sidecar files are written whatever the number, but
// the companion is attached only when there is a third movie.
KXChainCard kxChainMakeCard(const QString& root, int movies)
{
    KXChainCard card;
    card.root = root;
    const QString clips = QDir(root).filePath(QStringLiteral("CLIPS"));
    const QString shared = QDir(clips).filePath(QStringLiteral("A001.xml"));
    const QString companion = QDir(clips).filePath(QStringLiteral("A001C003.xml"));
    kxRegistrationWriteFile(shared, 300);
    kxRegistrationWriteFile(companion, 200);
    // Counting starts at 1 and the number is padded to three digits, so i = 7 gives A001C007.mov,
    // which lies at index 6 of moviePaths.
    for (int i = 1; i <= movies; ++i) {
        const QString path = QDir(clips).filePath(QStringLiteral("A001C%1.mov").arg(i, 3, 10, QLatin1Char('0')));
        // The second argument differs for each movie, 2049 for the first and 2068 for the
        // twentieth.
        kxRegistrationWriteFile(path, 2048 + i);
        card.moviePaths.append(path);
        auto item = std::make_shared<KIDClipImportItem>();
        item->setClip(XBFile::fileWithPath<KXChainMovie>(path));
        // Clips 1 and 2 each ask for the sidecar by the same path. The registration has to turn
        // these two requests into one sidecar linked to both clips, which the first test checks.
        if (i <= 2)
            item->setSidecarFiles({XBFile::fileWithPath<XBSidecarFile>(shared)});
        else if (i == 3)
            item->setSidecarFiles({XBFile::fileWithPath<XBSidecarFile>(companion)});
        item->setImportOptionsCommand(card.command);
        card.clips.append(item);
    }
    const QString frames = QDir(root).filePath(QStringLiteral("B001"));
    // Frames 0 to 9 get seven-digit numbers, B001_0000000.dpx to B001_0000009.dpx, an unbroken run
    // in a folder of its own for clipWithFolder to read.
    for (int frame = 0; frame < 10; ++frame)
        kxRegistrationWriteFile(QDir(frames).filePath(QStringLiteral("B001_%1.dpx").arg(frame, 7, 10, QLatin1Char('0'))), 512);
    auto sequence = XBSequenceClip::clipWithFolder(frames);
    // A header that the sequence already has is kept. The reel name is filled in only when there
    // is none.
    if (sequence && !sequence->headerInfo())
        sequence->setHeaderInfo(XBHeaderInfo::headerInfoWithDictionary({{QStringLiteral("reelName"), QStringLiteral("B001")}}));
    auto sequenceItem = std::make_shared<KIDClipImportItem>();
    sequenceItem->setClip(sequence);
    sequenceItem->setImportOptionsCommand(card.command);
    card.clips.append(sequenceItem);
    // These files lie directly in the card's root, outside the clip folders, and their items get
    // no import options command, so they add nothing to the command's list.
    for (const char* name : {"notes.txt", "readme.txt", "report.pdf"}) {
        const QString path = QDir(root).filePath(QString::fromLatin1(name));
        kxRegistrationWriteFile(path, 100);
        auto item = std::make_shared<KIDFileImportItem>();
        item->setFile(XBFile::fileWithPath<XBResidualFileSingle>(path));
        card.residuals.append(item);
    }
    return card;
}

// Stands in for the job engine's submit operation: reads the registered job's identifier.
class KXChainJobConsumer : public KUOperation
{
public:
    // The constructor adds the dependency itself, so building a consumer is enough to make it wait
    // for the provider. If the provider fails, the consumer is dropped and main does not run,
    // which the failure tests use to see that the chain stopped.
    explicit KXChainJobConsumer(const KPOperationRef& provider) : mProvider(provider) { addDependency(provider); }
    void main() override
    {
        // The link can come back empty, and then jobID stays null, the same value it has when main
        // did not run at all.
        if (const auto provider = mProvider.get())
            jobID = provider->jobID();
    }
    // Written in main without a lock, so it should be read after the chain has been run.
    KPManagedObjectID jobID;

private:
    KXProviderLink<KXJobProvider> mProvider;
};

// Holds shared ownership of the operations, so their results, errors and states can still be read
// once the run is over.
struct KXChain
{
    std::shared_ptr<KXRegisterCameraRollOperation> roll;
    std::shared_ptr<KXRegisterClipsOperation> clips;
    std::shared_ptr<KXRegisterResidualsOperation> residuals;
    std::shared_ptr<KXAggregateResourceOwnersOperation> aggregate;
    std::shared_ptr<KXAggregateResourceOwnersOperation> thumbnails;
    std::shared_ptr<KXRegisterCopyOptionsOperation> copyOptions;
    std::shared_ptr<KXRegisterCopyJobsAndTasksOperation> job;
    std::shared_ptr<KXChainJobConsumer> consumer;
    // Each operation stands after those it depends on: the roll before clips and residuals, these
    // before the aggregations, and the job before its consumer.
    QList<KPOperationRef> operations() const { return {roll, clips, residuals, aggregate, thumbnails, copyOptions, job, consumer}; }
    // These are the five operations that accept a context from outside. The aggregations and the
    // consumer are not among them, so a preview hands its scratch context to these five alone.
    QList<std::shared_ptr<KXRegistrationOperation>> registrations() const { return {roll, clips, residuals, copyOptions, job}; }
};

// The scan path is relative to the volume of the card's files ("/" keeps their whole paths).
KXChain kxChainBuild(const KXChainCard& card, const KPManagedObjectID& parentFolderID, const KXObjectIDList& destinations,
                     const KPManagedObjectID& projectInfoID, const QString& scanPath = QStringLiteral("/"))
{
    // Handing one operation to another as its provider says where the input comes from, and
    // addDependency makes the receiver wait for it. Both are set here for each link; a provider
    // without the dependency could be read before it has a result. The consumer is the exception,
    // as it adds its own.
    KXChain chain;
    chain.roll = std::make_shared<KXRegisterCameraRollOperation>(parentFolderID, QStringLiteral("A001"));
    // The roll is passed instead of a folder ID because the folder does not exist until the roll
    // operation has run.
    chain.clips = std::make_shared<KXRegisterClipsOperation>(card.clips, chain.roll, scanPath);
    chain.clips->addDependency(chain.roll);
    chain.residuals = std::make_shared<KXRegisterResidualsOperation>(card.residuals, chain.roll, scanPath);
    chain.residuals->addDependency(chain.roll);
    // The order of the providers is the order of the joined lists, so the job sees residuals
    // before clips. The thumbnails' aggregation is given them the other way round.
    chain.aggregate = std::make_shared<KXAggregateResourceOwnersOperation>(QList<KPOperationRef>{chain.residuals, chain.clips});
    chain.thumbnails = std::make_shared<KXAggregateResourceOwnersOperation>(QList<KPOperationRef>{chain.clips, chain.residuals});
    // Both aggregations wait for both registrations, whatever the order of their providers.
    for (const auto& aggregation : {chain.aggregate, chain.thumbnails}) {
        aggregation->addDependency(chain.residuals);
        aggregation->addDependency(chain.clips);
    }
    chain.copyOptions = std::make_shared<KXRegisterCopyOptionsOperation>(std::make_shared<KXGeneralCopyOptions>());
    // The aggregation is passed twice because the job takes its versions and its video resources
    // from two separate providers, and here one operation answers for both.
    chain.job = std::make_shared<KXRegisterCopyJobsAndTasksOperation>(destinations, chain.aggregate, chain.aggregate,
                                                                      chain.copyOptions, projectInfoID);
    // Without a scan path or a source folder the job is refused, as the "no source" case further
    // down shows.
    chain.job->setAbsoluteScanPath(card.root);
    chain.job->addDependency(chain.aggregate);
    chain.job->addDependency(chain.copyOptions);
    chain.consumer = std::make_shared<KXChainJobConsumer>(chain.job);
    return chain;
}

// Counts the notifications of the chain's operations, on whatever thread they come.
struct KXChainNotifications
{
    // The addresses are kept to compare senders and are not dereferenced. The chain must outlive
    // this object, or a new object at the same address could be taken for the sender.
    explicit KXChainNotifications(const KXChain& chain) : clips(chain.clips.get()), residuals(chain.residuals.get())
    {
        // Observed without a sender, so steps of any operation arrive here. The callback sorts
        // those of clips and residuals into their lists and ignores the rest.
        step = KPNotificationObservation(KXModalOperationStepFinished, nullptr, [this](const KPNotification& n) {
            std::lock_guard lock(mutex);
            if (n.object == clips)
                clipSteps.append({n.userInfo.value(KXModalOperationProgressKey).toFloat(), n.userInfo.value(KXModalOperationMessageKey).toString()});
            else if (n.object == residuals)
                residualSteps.append({n.userInfo.value(KXModalOperationProgressKey).toFloat(), n.userInfo.value(KXModalOperationMessageKey).toString()});
        });
        // Counts finishes from any sender, not just this chain's, so no other registration may run
        // while the count is being taken.
        finished = KPNotificationObservation(KXModalOperationFinished, nullptr, [this](const KPNotification&) {
            std::lock_guard lock(mutex);
            ++finishedCount;
        });
    }
    const void* clips;
    const void* residuals;
    std::mutex mutex;
    QList<std::pair<float, QString>> clipSteps, residualSteps;
    int finishedCount = 0;
    // Declared last and therefore destroyed first: the observations end while the mutex and the
    // lists that their callbacks use still exist. For the same reason they are assigned in the
    // constructor's body, when the other members are ready.
    KPNotificationObservation step, finished;
};

// Every test gets a fresh folder, card, project and pair of destinations, and works on the library
// through the test model manager's main context. Tests that check for leftovers compare counts
// from before and after a run, so rows already in the library do not matter.
class KXRegistrationChainTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        kxRegisterTestWildcardCategories();
        main = KXRegistrationTestModelManager::mainContext();
        folder = KPFolders::makeTemporaryFolder(QStringLiteral("chain"));
        // The 20 movies and the sequence make 21 clips, and the counts of 21, 23 and 26 in the
        // tests follow from this number.
        card = kxChainMakeCard(QDir(folder).filePath(QStringLiteral("CARD")), 20);
        const KXFolderRef project = XMManagedObjectContext::insertNewProjectWithName(main.get(), QStringLiteral("Feature"));
        // The new project comes with child folders of its own. The one of the camera roll root
        // type becomes the parent of the rolls that the tests register.
        for (const KXFolderRef& child : project->children())
            if (child->folderType() == KXFolderTypeCameraRollRoot)
                cameraRolls = child;
        ASSERT_TRUE(cameraRolls);
        for (const char* name : {"RAID", "SHUTTLE"}) {
            const QString path = QDir(folder).filePath(QString::fromLatin1(name));
            ASSERT_TRUE(QDir().mkpath(path));
            const KPManagedObjectID id = KXJobFactory::offloadDestinationPathIDWithAbsolutePath(path, main.get());
            // The factory returns an ID, so the object is looked up in the main context before its
            // path can be changed. The chain is later given the ID, since its operations work in
            // other contexts.
            const auto destination = std::dynamic_pointer_cast<KXDestinationPath>(main->existingObjectWithPermanentID(id));
            ASSERT_TRUE(destination);
            // The wildcard puts the copies below a folder named after the source. For a card in
            // ALEXA, the copies in RAID begin with ALEXA/, as the last test expects.
            destination->setRelativePath(destination->relativePath() + QStringLiteral("/$sourceFolderName$/"));
            destinations.append(id);
        }
        // Must come before any chain runs: the operations get IDs and look the objects up in
        // contexts of their own, so the project and destinations have to be in the library by
        // then.
        ASSERT_TRUE(main->save());
        cameraRollsID = cameraRolls->objectID();
        projectInfoID = project->projectInfo()->objectID();
    }
    // Takes away the card and the destination folders. What the test saved in the library is not
    // undone here.
    void TearDown() override { QDir(folder).removeRecursively(); }

    // Gives null for a null ID, for an object the main context cannot find and for one of another
    // type. A check that the result is set therefore tests both existence and type.
    template <typename T> std::shared_ptr<T> inMain(const KPManagedObjectID& id)
    {
        return id.isNull() ? nullptr : std::dynamic_pointer_cast<T>(main->existingObjectWithPermanentID(id));
    }

    KDManagedObjectContextRef main;
    QString folder;
    KXChainCard card;
    KXFolderRef cameraRolls;
    KPManagedObjectID cameraRollsID, projectInfoID;
    KXObjectIDList destinations;
};

// Lets a separate process check the database file, so the answer does not depend on the state of
// the contexts in this one. A missing sqlite3 counts as a failure, not as a skip, so the check
// cannot drop out unnoticed.
void kxChainExpectIntegrity(const QString& dataBasePath)
{
    const QString sqlite = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (sqlite.isEmpty()) {
        ADD_FAILURE() << "sqlite3 is not installed (scripts/packages.txt)";
        return;
    }
    QProcess check;
    check.start(sqlite, {dataBasePath, QStringLiteral("PRAGMA integrity_check;")});
    // Allows 30 seconds. When this fails it leaves just this helper, and the calling test goes on.
    ASSERT_TRUE(check.waitForFinished(30000));
    EXPECT_EQ(QString::fromUtf8(check.readAllStandardOutput()).trimmed(), QStringLiteral("ok"));
}

} // namespace

TEST_F(KXRegistrationChainTest, CardBecomesOneScheduledOffloadJobInTheMainContext)
{
    const KXChain chain = kxChainBuild(card, cameraRollsID, destinations, projectInfoID);
    // Created before the run, otherwise the first steps would be missed.
    KXChainNotifications notifications(chain);
    ASSERT_TRUE(kxRegistrationRunChain(chain.operations()));
    for (const KPOperationRef& operation : chain.operations()) {
        EXPECT_TRUE(operation->isFinished()) << qPrintable(operation->description());
        const auto failed = std::dynamic_pointer_cast<KUOperation>(operation);
        // The message reads the error through the pointer, which is fine because it is built only
        // when the check fails, and the check can fail only if the cast succeeded.
        EXPECT_FALSE(failed && failed->isFailed()) << qPrintable(failed->error().localizedFailureReason());
    }

    // The job, read in the main context before anything else runs: the saves were merged.
    ASSERT_FALSE(chain.consumer->jobID.isNull());
    const auto job = inMain<KXOffloadJob>(chain.consumer->jobID);
    ASSERT_TRUE(job);
    EXPECT_EQ(job->stateIdentifier(), QStringLiteral("com.korvane.workState.scheduled"));
    // This compares pointers, so it also relies on the main context giving the same object for the
    // same ID each time.
    EXPECT_EQ(job->project(), inMain<KXProjectInfo>(projectInfoID));
    EXPECT_EQ(job->destinationPaths().size(), 2);
    // 20 movies, the sequence, two sidecars, three residual files: one task each.
    ASSERT_EQ(job->children().size(), 26);
    // The number of tasks alone would not show one file copied twice and another left out.
    // Counting the distinct source resources does.
    QSet<const KXVideoResource*> files;
    for (const KXActivityTaskRef& task : job->children()) {
        const auto copy = std::dynamic_pointer_cast<KXCopyTask>(task);
        ASSERT_TRUE(copy);
        EXPECT_EQ(copy->resolvedDestinationPaths().size(), 2);
        files.insert(copy->sourceResource().get());
    }
    EXPECT_EQ(files.size(), 26) << "one task per file";

    // Step notifications in order, one finish per created context that posts it.
    {
        std::lock_guard lock(notifications.mutex);
        ASSERT_EQ(notifications.clipSteps.size(), 21);
        // The total includes the sequence, hence 21 and not 20. Progress is reported per item as
        // done over total, so the first step carries 1/21 and the last 1.
        EXPECT_EQ(notifications.clipSteps.first().second, QString::fromUtf8("Adding 1 of 21 clips to library\u2026"));
        for (int i = 0; i < 21; ++i)
            EXPECT_FLOAT_EQ(notifications.clipSteps.at(i).first, float(i + 1) / 21.0f);
        EXPECT_EQ(notifications.clipSteps.last().second, QString::fromUtf8("Adding 21 of 21 clips to library\u2026"));
        // Residuals count their steps on their own, from 1 to 3, and do not continue the clips'
        // numbering.
        ASSERT_EQ(notifications.residualSteps.size(), 3);
        EXPECT_EQ(notifications.residualSteps.at(2).second, QString::fromUtf8("Adding 3 of 3 clips to library\u2026"));
        // The chain has five registrations but two finishes are expected. The preview test, where
        // a context is handed in, expects none.
        EXPECT_EQ(notifications.finishedCount, 2);
    }
    EXPECT_FLOAT_EQ(chain.clips->progress(), 1.0f);

    // Joined lists, residuals first; the thumbnails' aggregation keeps the kinds apart.
    EXPECT_EQ(chain.clips->videoVersionIDs().size(), 21);
    // A001.xml, shared by clips 1 and 2, and A001C003.xml make two.
    EXPECT_EQ(chain.clips->sidecarVersionIDs().size(), 2) << "one sidecar for the shared path";
    // The comparison of whole lists covers their order as well as their content.
    EXPECT_EQ(chain.aggregate->versionIDs(), chain.residuals->versionIDs() + chain.clips->versionIDs());
    EXPECT_EQ(chain.aggregate->videoResourceIDs(), chain.residuals->videoResourceIDs() + chain.clips->videoResourceIDs());
    EXPECT_EQ(chain.aggregate->resourceOwnerIDs(), chain.residuals->resourceOwnerIDs() + chain.clips->resourceOwnerIDs());
    // Sidecars come from the clips registration and residual versions from the residuals
    // registration, so each list must equal that of its one source, with nothing of the other kind
    // mixed in.
    EXPECT_EQ(chain.thumbnails->sidecarVersionIDs(), chain.clips->sidecarVersionIDs());
    EXPECT_EQ(chain.thumbnails->residualVersionIDs(), chain.residuals->versionIDs());
    // The shared sidecar follows the first clip: clip 1, its sidecar, clip 2, clip 3, its companion.
    const KXObjectIDList owners = chain.clips->resourceOwnerIDs();
    // 21 clips and 2 sidecars. The positions checked next are 1 for the shared sidecar, 2 for the
    // second clip and 4 for the companion, which follows the third clip at 3.
    ASSERT_EQ(owners.size(), 23);
    EXPECT_EQ(owners.at(1).entityName(), QStringLiteral("Sidecar"));
    EXPECT_EQ(owners.at(2).entityName(), QStringLiteral("VideoClip"));
    EXPECT_EQ(owners.at(4).entityName(), QStringLiteral("Sidecar"));
    const auto shared = inMain<KXResourceOwner>(owners.at(1));
    ASSERT_TRUE(std::dynamic_pointer_cast<KXSidecar>(shared));
    // The second clip added no sidecar of its own to the list, but it must still be linked to the
    // one that the first clip brought in.
    EXPECT_EQ(std::dynamic_pointer_cast<KXSidecar>(shared)->videoClips().size(), 2);

    // The roll holds every version; the resources know where the scan started.
    const auto roll = inMain<KXFolder>(chain.roll->folderID());
    ASSERT_TRUE(roll);
    EXPECT_EQ(roll->folderType(), KXFolderTypeCameraRoll);
    EXPECT_EQ(roll->parent(), cameraRolls);
    const auto clip = inMain<KXVideoClip>(owners.at(0));
    ASSERT_TRUE(clip);
    // This is the default scan path of kxChainBuild, handed through the clips registration to the
    // resource.
    EXPECT_EQ(clip->videoResources().value(0)->relativeScanPath(), QStringLiteral("/"));
    {
        std::lock_guard lock(card.command->mutex);
        // 20 movies and the sequence. Residual items have no command and are not counted.
        EXPECT_EQ(card.command->stamped.size(), 21) << "each clip's version was handed to the import options";
        EXPECT_EQ(card.command->stamped.value(0), QStringLiteral("A001C001"));
    }
    kxChainExpectIntegrity(KXRegistrationTestModelManager::shared()->dataBasePath());
}

// Runs the same chain with one unsaveable context for the five registrations, then checks three
// places: the job must be in the scratch context, the library file must be the same byte for byte,
// and the main context must not know the job.
TEST_F(KXRegistrationChainTest, ScratchContextPreviewLeavesTheLibraryFileAsItWas)
{
    auto readLibrary = [] {
        QFile file(KXRegistrationTestModelManager::shared()->dataBasePath());
        // A file that cannot be opened gives an empty array. The check for a non-empty first
        // reading keeps two failed readings from passing as equal.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QByteArray before = readLibrary();
    ASSERT_FALSE(before.isEmpty());
    // Static, so that running the test again in the same process asks for a context under a new
    // name.
    static int previews = 0;
    const KDManagedObjectContextRef scratch = KXRegistrationTestModelManager::shared()->registerNewUnsaveableManagedObjectContextWithName(
        QStringLiteral("preview %1").arg(++previews));
    ASSERT_TRUE(scratch);
    const KXChain chain = kxChainBuild(card, cameraRollsID, destinations, projectInfoID);
    // Has to happen before the run. A registration without a context handed to it creates its own,
    // and its save would reach the library.
    for (const auto& registration : chain.registrations())
        registration->setContext(scratch);
    KXChainNotifications notifications(chain);
    ASSERT_TRUE(kxRegistrationRunChain(chain.operations()));
    EXPECT_FALSE(chain.job->isFailed()) << qPrintable(chain.job->error().localizedFailureReason());
    // No context was created by the chain, so no finish is posted, yet the clip steps still arrive
    // in full.
    EXPECT_EQ(notifications.finishedCount, 0);
    EXPECT_EQ(notifications.clipSteps.size(), 21);
    // Checked before the test takes the lock itself, so a lock that an operation failed to give
    // back shows up here.
    EXPECT_EQ(scratch->lockCount(), 0u);

    // The test reads the scratch context's objects while holding its lock, because the context was
    // used by operations on other threads.
    scratch->lock();
    const auto job = std::dynamic_pointer_cast<KXOffloadJob>(scratch->existingObjectWithPermanentID(chain.consumer->jobID));
    ASSERT_TRUE(job) << "the job is readable in the scratch context";
    EXPECT_EQ(job->children().size(), 26);
    for (const KXActivityTaskRef& task : job->children())
        EXPECT_EQ(std::dynamic_pointer_cast<KXCopyTask>(task)->resolvedDestinationPaths().size(), 2);
    scratch->unlock();
    EXPECT_EQ(readLibrary(), before) << "the preview wrote to the library";
    // An unchanged file does not rule out that objects were merged into the main context in
    // memory, so this is checked separately.
    EXPECT_FALSE(inMain<KXOffloadJob>(chain.consumer->jobID)) << "nothing of the preview reached the main context";
    KXRegistrationTestModelManager::shared()->deregisterManagedObjectContext(scratch);
}

// The null parent ID is the one thing changed here. The roll finishes without a folder and without
// failing, so clips and residuals do start, find no folder and fail. Only their failure drops what
// depends on them.
TEST_F(KXRegistrationChainTest, NoParentForTheRollStopsTheChainAndEveryWaitReturns)
{
    const KXChain chain = kxChainBuild(card, KPManagedObjectID(), destinations, projectInfoID);
    ASSERT_TRUE(kxRegistrationRunChain(chain.operations())) << "a wait hung";
    EXPECT_TRUE(chain.roll->isFinished());
    EXPECT_FALSE(chain.roll->isFailed()) << "the roll ends quietly";
    EXPECT_TRUE(chain.roll->folderID().isNull());
    // The casts give both entries one type, which a braced list in a range-for needs.
    for (const auto& registration : {std::static_pointer_cast<KUOperation>(chain.clips), std::static_pointer_cast<KUOperation>(chain.residuals)}) {
        EXPECT_TRUE(registration->isFailed());
        EXPECT_EQ(registration->error().domain(), KXErrorDomain);
        EXPECT_EQ(registration->error().code(), 0);
        EXPECT_EQ(registration->error().localizedFailureReason(),
                  QStringLiteral("Neither a folder or folderProvider provided to register clips operation"));
    }
    for (const KPOperationRef& dependant : QList<KPOperationRef>{chain.aggregate, chain.thumbnails, chain.job, chain.consumer}) {
        // A dropped operation counts neither as executing nor as finished, so waiting for
        // isFinished alone would not end for these four.
        EXPECT_FALSE(dependant->isExecuting() || dependant->isFinished()) << "a dependant started";
        EXPECT_TRUE(dependant->isDropped());
    }
    EXPECT_TRUE(chain.job->jobID().isNull());
}

// Cancelling while item k registers ends after it: exactly k clips are handed on and saved.
TEST_F(KXRegistrationChainTest, CancellingDuringAnItemHandsOnAndSavesTheClipsRegisteredSoFar)
{
    constexpr int kCancelAt = 5;
    // Two operations are enough, since the clips registration's own results and the roll's content
    // show what was kept.
    auto roll = std::make_shared<KXRegisterCameraRollOperation>(cameraRollsID, QStringLiteral("A001 cancelled"));
    auto clips = std::make_shared<KXRegisterClipsOperation>(card.clips, roll, QStringLiteral("/"));
    clips->addDependency(roll);
    int steps = 0;
    // Observes the clips operation alone, so the counter is not moved by other senders. On the
    // fifth step the callback cancels the operation that posted it; the fifth clip is kept and the
    // sixth is not begun.
    KPNotificationObservation cancelAt(KXModalOperationStepFinished, clips.get(), [&](const KPNotification&) {
        if (++steps == kCancelAt)
            clips->cancel();
    });
    ASSERT_TRUE(kxRegistrationRunChain({roll, clips}));
    // A cancel is not a failure, and the IDs gathered up to then stay available.
    EXPECT_FALSE(clips->isFailed());
    ASSERT_EQ(clips->videoVersionIDs().size(), kCancelAt);
    // Progress stays where the cancel left it, 5/21 or about 0.24, and does not jump to 1.
    EXPECT_FLOAT_EQ(clips->progress(), float(kCancelAt) / 21.0f);
    const auto folder = inMain<KXFolder>(roll->folderID());
    ASSERT_TRUE(folder);
    // Looks for each ID handed on in the main context. The count over the roll below goes the
    // other way and finds clips that were saved without being handed on.
    int saved = 0;
    for (const KPManagedObjectID& id : clips->videoVersionIDs())
        saved += inMain<KXVideoVersion>(id) ? 1 : 0;
    EXPECT_EQ(saved, kCancelAt);
    int inRoll = 0;
    for (const KXVersionRef& version : folder->mediaBinInfo()->versions())
        inRoll += std::dynamic_pointer_cast<KXVideoVersion>(version) ? 1 : 0;
    EXPECT_EQ(inRoll, kCancelAt) << "the roll holds the clips registered before the cancel, and no more";
}

// A movie file deleted between the scan and the registration is left out with an error entry
// (no half clip is saved); the others register and the job is made without it.
TEST_F(KXRegistrationChainTest, VanishedMovieIsLeftOutWithAnErrorAndTheOthersRegister)
{
    // Index 6 is A001C007.mov. SetUp has already built the clip item, so the registration still
    // receives a clip whose file is gone.
    const QString vanished = card.moviePaths.at(6);
    ASSERT_TRUE(QFile::remove(vanished));
    KPFetchRequest request(QStringLiteral("VideoClip"));
    request.setPredicate(KPPredicate::predicateWithFormat(QStringLiteral("name == %@"), {QStringLiteral("A001C007")}));
    // The library may already hold clips of this name from other runs, so the count is compared
    // with its later value and not with zero.
    const qint64 before = main->countForFetchRequest(request);
    auto appender = std::make_shared<KXCollectingAppender>();
    // Started before the run and stopped after it, so that it collects the messages of this chain.
    appender->start();
    const KXChain chain = kxChainBuild(card, cameraRollsID, destinations, projectInfoID);
    ASSERT_TRUE(kxRegistrationRunChain(chain.operations()));
    appender->stop();
    EXPECT_EQ(appender->levelOfMessage(QStringLiteral("Could not register clip %1: its file is missing").arg(vanished)), 0);
    EXPECT_FALSE(chain.clips->isFailed());
    EXPECT_FALSE(chain.job->isFailed()) << qPrintable(chain.job->error().localizedFailureReason());
    // 21 clips less the missing one. The operation itself does not count as failed.
    EXPECT_EQ(chain.clips->videoVersionIDs().size(), 20);
    const auto job = inMain<KXOffloadJob>(chain.consumer->jobID);
    ASSERT_TRUE(job);
    // One less than the usual 26. The seventh movie has no sidecar, so its own task is the only
    // one to go.
    EXPECT_EQ(job->children().size(), 25);
    EXPECT_EQ(main->countForFetchRequest(request), before) << "nothing of the vanished clip was saved";
}

// Each missing input logs its text and fails the registration before any context is touched; a
// refused job logs the factory's text and fails, without an exception, and leaves nothing.
TEST_F(KXRegistrationChainTest, JobRegistrationFailuresLogFailAndLeaveNothing)
{
    // Providers that answer lists of the one kind each.
    struct Resources : KUOperation, KXVideoResourceProvider
    {
        // An empty list from an existing provider is accepted. Only a missing provider counts as
        // missing input, so the later cases get past this check.
        KXObjectIDList videoResourceIDs() const override { return {}; }
    };
    struct Versions : KUOperation, KXVersionProvider
    {
        KXObjectIDList versionIDs() const override { return {}; }
    };
    auto resources = std::make_shared<Resources>();
    auto versions = std::make_shared<Versions>();
    // Run once for real, because the cases that reach the creation of the job need an existing
    // copy options blob. Both of them share this operation.
    auto options = std::make_shared<KXRegisterCopyOptionsOperation>(std::make_shared<KXGeneralCopyOptions>());
    ASSERT_TRUE(kxRegistrationRunChain({options}));
    ASSERT_FALSE(options->theCopyOptionBlobID().isNull());

    // logged is the message expected in the log and reason the text expected in the error. An
    // empty reason means that the two are the same.
    struct Case
    {
        const char* what;
        std::shared_ptr<KXRegisterCopyJobsAndTasksOperation> operation;
        QString logged;
        QString reason;
    };
    // Returns the operation after setting its path, so that the last case can be written inside
    // the initializer of the array.
    auto withScanPath = [&](std::shared_ptr<KXRegisterCopyJobsAndTasksOperation> operation, const QString& path) {
        operation->setAbsoluteScanPath(path);
        return operation;
    };
    // In this case the two texts differ: the log entry looked for tells of the missing
    // destinations, while the error carries the registration's own summary of its inputs.
    const QString noJob = QStringLiteral("copyJobID is null! absoluteScanPath:%1 sourceFolderID:(null) destinationPathObjectIDs:()").arg(card.root);
    // The first three cases each supply one input more than the one before, so they also fix the
    // order of the checks: resources, versions, copy options. The last two pass these checks and
    // fail when the job is made, one without a source, the other without destinations.
    const Case cases[] = {
        {"no resources", std::make_shared<KXRegisterCopyJobsAndTasksOperation>(destinations, nullptr, nullptr, nullptr, projectInfoID),
         "KXRegisterJobsAndTasksOperation needs dependency to fill nil-valued videoResourceIDs", ""},
        {"no versions", std::make_shared<KXRegisterCopyJobsAndTasksOperation>(destinations, nullptr, resources, nullptr, projectInfoID),
         "KXRegisterJobsAndTasksOperation needs dependency to fill nil-valued versionIDs", ""},
        {"no copy options", std::make_shared<KXRegisterCopyJobsAndTasksOperation>(destinations, versions, resources, nullptr, projectInfoID),
         "KXRegisterJobsAndTasksOperation needs dependency to fill nil-valued generalCopyOptionBlobID", ""},
        {"no source", std::make_shared<KXRegisterCopyJobsAndTasksOperation>(destinations, versions, resources, options, projectInfoID),
         QStringLiteral("copyJobID is null! absoluteScanPath:(null) sourceFolderID:(null) destinationPathObjectIDs:(%1, %2)")
             .arg(destinations.at(0).description(), destinations.at(1).description()),
         ""},
        {"no destinations",
         withScanPath(std::make_shared<KXRegisterCopyJobsAndTasksOperation>(KXObjectIDList(), versions, resources, options, projectInfoID), card.root),
         "could not create offload job, destination path count is null.", noJob},
    };
    KPFetchRequest paths(QStringLiteral("DestinationPath"));
    const qint64 pathsBefore = main->countForFetchRequest(paths);
    KPFetchRequest jobs(QStringLiteral("ActivityJob"));
    const qint64 jobsBefore = main->countForFetchRequest(jobs);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new dependant for each case, to see that a failed registration is not followed by the
        // next operation.
        auto dependant = std::make_shared<KXChainJobConsumer>(c.operation);
        auto appender = std::make_shared<KXCollectingAppender>();
        appender->start();
        ASSERT_TRUE(kxRegistrationRunChain({c.operation, dependant}));
        appender->stop();
        EXPECT_EQ(appender->levelOfMessage(c.logged), 0);
        ASSERT_TRUE(c.operation->isFailed());
        EXPECT_EQ(c.operation->error().domain(), KXErrorDomain) << "failed by the registration, not by an exception";
        EXPECT_EQ(c.operation->error().code(), 0);
        EXPECT_EQ(c.operation->error().localizedFailureReason(), c.reason.isEmpty() ? c.logged : c.reason);
        EXPECT_TRUE(c.operation->jobID().isNull());
        // Checked after each failure, whether it came at an input check or only when the job was
        // refused.
        EXPECT_FALSE(c.operation->context()) << "no context left behind";
        EXPECT_TRUE(dependant->isDropped()) << "the chain stops at the failed registration";
    }
    EXPECT_EQ(main->countForFetchRequest(paths), pathsBefore) << "no source path of a refused offload job stays";
    EXPECT_EQ(main->countForFetchRequest(jobs), jobsBefore);
}

namespace {

// Collects a scan's clip and residual placeholders.
struct KXChainScanDelegate : KIDPlaceholderImportFileScannerDelegate
{
    void fileScannerDidFindClipPlaceholder(KIDPlaceholderImportFileScanner*, const std::shared_ptr<XBClipPlaceholder>& p) override
    {
        clips.append(p);
    }
    void fileScannerDidFindResidualPlaceholder(KIDPlaceholderImportFileScanner*,
                                               const std::shared_ptr<XBFilePlaceholder>& p) override
    {
        residuals.append(p);
    }
    // The end and the abort of a scan both set done, so the waiting loop stops in either case. The
    // number of clips found then tells whether the scan was complete.
    void fileScannerDidFinish(KIDPlaceholderImportFileScanner*) override { done = true; }
    void fileScannerDidAbort(KIDPlaceholderImportFileScanner*) override { done = true; }
    QList<std::shared_ptr<XBClipPlaceholder>> clips;
    QList<std::shared_ptr<XBFilePlaceholder>> residuals;
    bool done = false;
};

} // namespace

// A generated ALEXA card scanned with the ALEXA device, its items built as the offload wizard
// builds them (the options controllers' commands, the placeholders' sidecars), registered and
// offloaded through the job engine with the real copy tool to two destinations: the clips carry
// the device's identifier, the reel's edit list, a sidecar of every clip, gets one copy task and
// lies once in each destination, every copy matches its source and a verify job passes them.
TEST_F(KXRegistrationChainTest, ScannedAlexaCardRegistersWithItsDeviceAndCopiesTheReelListOnce)
{
    // The folder's name matters: $sourceFolderName$ turns it into the first part of the expected
    // paths in the destinations.
    const QString root = QDir(folder).filePath(QStringLiteral("ALEXA"));
    for (int i = 1; i <= 3; ++i)
        kxRegistrationWriteFile(root + QStringLiteral("/A001R1AB/A001C00%1_140101_R1AB.mov").arg(i), 4096 + i);
    // There is one list for the reel, next to its three clips, and the scan is expected to attach
    // it to each of them.
    kxRegistrationWriteFile(root + QStringLiteral("/A001R1AB/A001R1AB.ale"), 300);
    kxRegistrationWriteFile(root + QStringLiteral("/notes.txt"), 10);
    const QString identifier = QStringLiteral("com.korvane.importPlugin.arri.alexa");
    const auto device = KIDInputDeviceManager::sharedManager()->inputDeviceForIdentifier(identifier);
    ASSERT_TRUE(device);
    const auto scanner = std::make_shared<KIDPlaceholderImportFileScanner>();
    KXChainScanDelegate scan;
    scanner->setDelegate(&scan);
    scanner->setInputDeviceFileScannerItems({device->scannerItem()});
    scanner->setRootFolder(root);
    scanner->startScanning();
    // Limits the wait to 60 seconds, so a scan that does not end fails the test and does not block
    // it. The loop processes events because the test runs on the main thread and would otherwise
    // hold up what is queued there.
    QDeadlineTimer deadline(60000);
    while (!scan.done && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(scan.done);
    ASSERT_EQ(scan.clips.size(), 3);

    KXChainCard alexa;
    alexa.root = root;
    for (const auto& placeholder : scan.clips) {
        // The device builds the item, unlike the plain items of kxChainMakeCard. The clips are
        // later expected to carry this device's identifier.
        auto item = device->itemForClip(placeholder->clip());
        QList<std::shared_ptr<XBSidecarFile>> sidecars;
        // Children that do not represent a sidecar file are passed over.
        for (const auto& child : placeholder->children())
            if (auto sidecar = kpObjectFromValue<XBSidecarFile>(child->representedObject()))
                sidecars.append(sidecar);
        item->setSidecarFiles(sidecars);
        alexa.clips.append(item);
    }
    const auto importOptions = device->newImportOptionsController();
    const auto copyOptions = device->newCopyOptionsController();
    // The items must be set before the commands are asked for. The commands are then matched to
    // the items by position, so the order of alexa.clips must not change in between.
    importOptions->setImportItems(alexa.clips);
    copyOptions->setImportItems(alexa.clips);
    const auto importCommands = importOptions->commands();
    const auto copyCommands = copyOptions->commands();
    ASSERT_EQ(importCommands.size(), 3);
    for (qsizetype i = 0; i < alexa.clips.size(); ++i) {
        // The sidecars are set on the command as well as on the item, because the two objects are
        // separate.
        importCommands.at(i)->setSidecarFiles(alexa.clips.at(i)->sidecarFiles());
        alexa.clips.at(i)->setImportOptionsCommand(importCommands.at(i));
        alexa.clips.at(i)->setTheCopyOptionsCommand(copyCommands.at(i));
        // The one sidecar is the reel list, so the registration will meet the same file three
        // times.
        EXPECT_EQ(alexa.clips.at(i)->sidecarFiles().size(), 1);
    }
    for (const auto& placeholder : scan.residuals) {
        auto item = std::make_shared<KIDFileImportItem>();
        item->setFile(placeholder->file());
        alexa.residuals.append(item);
    }
    ASSERT_EQ(alexa.residuals.size(), 1);

    // Resource paths are relative to their volume, and so is the scan path that keeps the card's
    // folders below it in the copies.
    KPError mountError;
    const std::optional<QString> mount = KUStatInfo::mountPathForPath(root, &mountError);
    ASSERT_TRUE(mount) << qPrintable(mountError.localizedDescription());
    // With the card at /data/tmp/ALEXA on a volume mounted at /data this gives /tmp/ALEXA. For the
    // mount "/" the whole path is kept, since cutting one character would take away its leading
    // slash.
    const QString scanPath = *mount == QLatin1String("/") ? root : root.mid(mount->size());
    for (const KPManagedObjectID& id : std::as_const(destinations)) {
        const auto destination = inMain<KXDestinationPath>(id);
        // The path now ends in $sourceFolderName$/$sourceFolderStructure$/, which for a clip
        // becomes ALEXA/A001R1AB/. Like the paths in SetUp, it has to be saved before the chain's
        // own contexts can see it.
        destination->setRelativePath(destination->relativePath() + QStringLiteral("$sourceFolderStructure$/"));
    }
    ASSERT_TRUE(main->save());
    const KXChain chain = kxChainBuild(alexa, cameraRollsID, destinations, projectInfoID, scanPath);
    ASSERT_TRUE(kxRegistrationRunChain(chain.operations()));
    const auto job = inMain<KXOffloadJob>(chain.consumer->jobID);
    ASSERT_TRUE(job);
    // Three clips, the reel's list once, the notes.
    EXPECT_EQ(job->children().size(), 5);
    // Three clips brought the same list, and one version of it is registered.
    EXPECT_EQ(chain.clips->sidecarVersionIDs().size(), 1);
    int clips = 0;
    // The owners include the reel list's sidecar, which the cast to a clip filters out.
    for (const KXObjectIDList::value_type& id : chain.clips->resourceOwnerIDs())
        if (const auto clip = inMain<KXVideoClip>(id)) {
            EXPECT_EQ(clip->importPluginIdentifier(), identifier);
            ++clips;
        }
    EXPECT_EQ(clips, 3);

    // The job runs through the engine with the real copy tool to its end.
    const QString copyTool = QDir(KPXPC::toolsFolder()).filePath(QStringLiteral("kvncopy"));
    // Skips from here on only. The checks of the scan and the registration above have already been
    // made.
    if (!QFileInfo(copyTool).isExecutable())
        GTEST_SKIP() << "the copy tool " << qPrintable(copyTool) << " cannot be run on this machine";
    kxCopyJobUsePlainEngine();
    // Runs the operations and waits until the job they started has ended. The job is fetched
    // through a function because the verify job's ID does not exist until its registration has
    // run. The result is false when the chain does not run, the job is not found or the time is
    // up.
    auto runJob = [&](const QList<KPOperationRef>& operations, const std::function<KXActivityJobRef()>& registered) {
        if (!kxRegistrationRunChain(operations))
            return false;
        const KXActivityJobRef ran = registered();
        const bool ended =
            ran && korvaneSpinUntil(
                       [&] {
                           // The finished state alone is not enough. Both queues must be empty
                           // too, so that no operation is still at work when the results are read.
                           return ran->isFinished() && KXCopyJobOperation::labelQueue().operationCount() == 0 &&
                                  KXOperationManager::sharedManager().genericJobOperationQueue().operationCount() == 0;
                       },
                       120000);
        // The condition is always false, so this simply keeps the event loop going for 200 ms.
        korvaneSpinUntil([] { return false; }, 200); // the main thread's queued records
        // Calls the timer's handler directly, so the test does not have to wait for the timer.
        KXWorkDispatcher::sharedDispatcher().updateTaskTimerFired();
        return ended;
    };
    // The copy job was registered by the chain, so its ID is at hand and the submit operation is
    // enough.
    ASSERT_TRUE(runJob({std::make_shared<KXSubmitJobOperation>(chain.consumer->jobID)}, [&] { return job; }));
    EXPECT_EQ(job->state(), KXWorkState::finishedSuccessfullyWorkState());

    // Every file of the card lies in each destination once, byte for byte: the reel list too,
    // although it is a sidecar of all three clips.
    KXObjectIDList copies;
    for (const KXActivityTaskRef& child : job->children()) {
        const auto task = std::dynamic_pointer_cast<KXCopyTask>(child);
        ASSERT_TRUE(task && task->sourceResource());
        const QString source = task->sourceResource()->absolutePath();
        SCOPED_TRACE(qPrintable(source));
        EXPECT_EQ(task->state(), KXWorkState::finishedSuccessfullyWorkState()) << qPrintable(task->error());
        // One copy for RAID and one for SHUTTLE.
        ASSERT_EQ(task->destinationVideoResources().size(), 2);
        for (const KXVideoResourceRef& copy : task->destinationVideoResources()) {
            // A copy is a further resource of the same owner as its source, not a new clip,
            // sidecar or residual.
            EXPECT_EQ(copy->owner(), task->sourceResource()->owner());
            EXPECT_TRUE(kxCopyJobSameBytes(source, copy->absolutePath())) << qPrintable(copy->absolutePath());
            // Gathers the input of the verify job: five tasks with two copies each give the ten
            // IDs expected below.
            copies.append(copy->objectID());
        }
    }
    // Written in sorted order, because the list found on disk is sorted before the two are
    // compared.
    const QStringList cardFiles{QStringLiteral("ALEXA/A001R1AB/A001C001_140101_R1AB.mov"),
                                QStringLiteral("ALEXA/A001R1AB/A001C002_140101_R1AB.mov"),
                                QStringLiteral("ALEXA/A001R1AB/A001C003_140101_R1AB.mov"),
                                QStringLiteral("ALEXA/A001R1AB/A001R1AB.ale"), QStringLiteral("ALEXA/notes.txt")};
    for (const char* name : {"RAID", "SHUTTLE"}) {
        const QDir destination(QDir(folder).filePath(QString::fromLatin1(name)));
        QStringList found;
        // Hidden files are included, so a leftover partial or temporary file would also make the
        // lists differ.
        QDirIterator it(destination.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            if (const QString path = it.next(); !path.contains(QLatin1String("/ascmhl/")))
                found.append(destination.relativeFilePath(path));
        found.sort();
        EXPECT_EQ(found, cardFiles) << name;
    }

    // The copies' verification: each clip's stored hash is its file's, and a verify job of every
    // copy through the real verify tool passes them all.
    for (const KXObjectIDList::value_type& id : chain.clips->resourceOwnerIDs())
        if (const auto clip = inMain<KXVideoClip>(id)) {
            // The hash stored for each clip is compared with a digest computed separately through
            // OpenSSL, so an error in the engine's own hashing would show.
            ASSERT_EQ(clip->hashInfos().size(), 1) << qPrintable(clip->name());
            EXPECT_EQ(clip->hashInfos().first()->sha1(),
                      kxCopyJobOpenSSLDigest(QStringLiteral("sha1"), clip->videoResources().first()->absolutePath()));
        }
    ASSERT_EQ(copies.size(), 10);
    // The verify job is made from the IDs of the copies and not of the sources, and it is given
    // the camera roll's folder.
    auto verify = std::make_shared<KXRegisterVerifyJobsAndTasksOperation>(copies, projectInfoID, chain.roll->folderID());
    // This operation takes its job from the registration, whose ID is still null at this point.
    // The copy job above could be submitted by its ID.
    auto submitVerify = KXSubmitJobOperation::operationWithJobProviderOperation(verify);
    ASSERT_TRUE(runJob({verify, submitVerify}, [&] { return inMain<KXActivityJob>(verify->jobID()); }));
    const auto verifyJob = inMain<KXActivityJob>(verify->jobID());
    EXPECT_EQ(verifyJob->state(), KXWorkState::finishedSuccessfullyWorkState());
    // One task per copy and not per file: five files in two destinations make ten.
    ASSERT_EQ(verifyJob->children().size(), 10);
    for (const KXActivityTaskRef& task : verifyJob->children())
        EXPECT_EQ(task->state(), KXWorkState::finishedSuccessfullyWorkState()) << qPrintable(task->error());
}
