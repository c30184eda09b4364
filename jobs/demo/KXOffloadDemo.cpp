// korvane-offload-demo: offloads a generated sample card through the ingest operation graph and
// the job engine with the real kvncopy to two destination folders in the MHL hash mode, prints
// per clip what the library recorded (its copies, poster and media-bin copies) and each
// destination's MHL folder, then verifies the copies with a verify job and prints its result
// per clip.
//
//   korvane-offload-demo [--help] [DESTINATION_FOLDER...]
//
// Everything (library, card, destinations, thumbnails and settings under home/) stays in a new
// folder under $TMPDIR (else /tmp), whose path is printed first and last. Exit status 0 only when every copy task was copied and
// verified, every destination has an MHL history and the verify job passed every copy; 2 for
// wrong arguments; 128 plus the signal's number after SIGINT or SIGTERM, which abort the jobs
// through the job engine, remove their copy bundles and release the library.

#include "datastore/KDManagedObjectContext.h"
#include "datastore/KDModelManager.h"
#include "inputdevice/KIDImportItems.h"
#include "jobs/common/KXCopyOptionFactory.h"
#include "jobs/common/KXGeneralCopyOptions.h"
#include "jobs/engine/KXInterruptedJobs.h"
#include "jobs/engine/KXJobExtensions.h"
#include "jobs/engine/KXOffloadJobOperation.h"
#include "jobs/engine/KXSubmitJobOperation.h"
#include "jobs/engine/dispatch/KXOperationManager.h"
#include "jobs/engine/dispatch/KXWorkDispatcher.h"
#include "jobs/engine/dispatch/KXWorkStateController.h"
#include "jobs/engine/tools/KXMHLFileCreateTaskController.h"
#include "jobs/engine/tools/KXTask.h"
#include "jobs/registration/KXJobFactory.h"
#include "jobs/registration/KXRegisterCopyJobsAndTasksOperation.h"
#include "mediafiles/XBEnumerations.h"
#include "mediafiles/XBHeaderInfo.h"
#include "mediafiles/XBDPXSequenceClip.h"
#include "mediafiles/XBFile.h"
#include "mediafiles/XBMovieClip.h"
#include "mediafiles/XBQTMovieHeaderInfo.h"
#include "mediafiles/XBSequenceClip.h"
#include "model/KXActivityJob.h"
#include "model/KXCopyTask.h"
#include "model/KXDestinationPath.h"
#include "model/KXFolder.h"
#include "model/KXGeneralCopyOptionsBlob.h"
#include "model/KXHashInfo.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXManagedObjectContextJobs.h"
#include "model/KXManagedObjectContextLookups.h"
#include "model/KXMediaBinInfo.h"
#include "model/KXOffloadJob.h"
#include "model/KXProjectInfo.h"
#include "model/KXResourceOwner.h"
#include "model/KXVerifyTask.h"
#include "model/KXVersion.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoResource.h"
#include "model/KXVideoVersion.h"
#include "model/KXWorkState.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPOperationQueue.h"
#include "platform/core/KPPathString.h"
#include "platform/core/KPTerminationSignals.h"
#include "platform/ipc/KPTask.h"
#include "platform/store/KPFetchRequest.h"
#include "platform/store/KPManagedObjectModel.h"
#include "platform/store/KPPersistentStoreCoordinator.h"
#include "platform/store/predicates/KPPredicate.h"
#include "shared/media/KXFilePattern.h"
#include "shared/media/KXModalOperationFactory.h"
#include "shared/media/KXVersionThumbnail.h"
#include "wildcards/KXWildcardProvider.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QStandardPaths>
#include <QRandomGenerator>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <variant>

namespace {
std::shared_ptr<KDModelManager>& kxOffloadDemoManagerSlot()
{
    static std::shared_ptr<KDModelManager> manager;
    return manager;
}

std::shared_ptr<KPObject> kxOffloadDemoManager()
{
    return kxOffloadDemoManagerSlot();
}
} // namespace

// The demo's library manager, declared for the role "com.korvane.data.modelManager" in its
// bundle information.
KP_REGISTER_SINGLETON_CLASS(KXOffloadDemoModelManager, KDModelManager, kxOffloadDemoManager);

namespace {
const QString kKXOffloadDemoPattern = QStringLiteral("$sourceFolderName%u%$/$sourceFolderStructure$/");

void kxOffloadDemoPrint(const QString& line)
{
    std::fputs(line.toLocal8Bit().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

bool kxOffloadDemoWriteRandomFile(const QString& path, qint64 size)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    for (qint64 written = 0; written < size && !KPTerminationSignals::received();) {
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(chunk.data()), chunk.size() / 4);
        const qint64 n = std::min<qint64>(chunk.size(), size - written);
        if (file.write(chunk.constData(), n) != n)
            return false;
        written += n;
    }
    return true;
}

// Runs ffmpeg with the arguments (no shell); false when it is missing or fails.
bool kxOffloadDemoFfmpeg(const QStringList& arguments)
{
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (ffmpeg.isEmpty()) {
        kxOffloadDemoPrint(QStringLiteral("ffmpeg is not installed: it makes the card's real clips"));
        return false;
    }
    KPTask task(ffmpeg, QStringList{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y")} + arguments);
    KPError error;
    if (!task.launch(&error)) {
        kxOffloadDemoPrint(QStringLiteral("ffmpeg could not start: %1").arg(error.localizedDescription()));
        return false;
    }
    QByteArray line;
    KPTask::Stream stream;
    while (task.readLine(&line, &stream))
        kxOffloadDemoPrint(QStringLiteral("ffmpeg: %1").arg(QString::fromLocal8Bit(line)));
    return task.waitUntilExit() == 0;
}

// The sample card: two movie-like files of random bytes on both sides of the small-task limit, a
// 300-frame DPX-like sequence of random bytes and an empty folder, beside two real clips that
// ffmpeg makes (a 2 s ProRes movie and a 24-frame DPX sequence, 640 × 360), a JPEG still and a
// ".DS_Store" that the ignore patterns leave out.
bool kxOffloadDemoMakeCard(const QString& card)
{
    bool ok = kxOffloadDemoWriteRandomFile(card + QStringLiteral("/CLIPS/A001C001.mov"), 4999999) &&
              kxOffloadDemoWriteRandomFile(card + QStringLiteral("/CLIPS/A001C002.mov"), 5000000);
    for (int frame = 0; ok && frame < 300 && !KPTerminationSignals::received(); ++frame)
        ok = kxOffloadDemoWriteRandomFile(card + QStringLiteral("/DPX/A001C003_%1.dpx").arg(frame, 7, 10, QLatin1Char('0')),
                                          64 * 1024);
    ok = ok && !KPTerminationSignals::received() && QDir().mkpath(card + QStringLiteral("/EMPTY")) &&
         QDir().mkpath(card + QStringLiteral("/DPX_B")) && QDir().mkpath(card + QStringLiteral("/STILLS"));
    ok = ok && kxOffloadDemoFfmpeg({"-f", "lavfi", "-i", "testsrc2=s=640x360:r=24", "-t", "2", "-c:v", "prores_ks",
                                    "-profile:v", "2", card + QStringLiteral("/CLIPS/A001C004.mov")});
    ok = ok && !KPTerminationSignals::received() &&
         kxOffloadDemoFfmpeg({"-f", "lavfi", "-i", "testsrc2=s=640x360:r=24", "-frames:v", "24", "-start_number", "0",
                              "-pix_fmt", "rgb48le", card + QStringLiteral("/DPX_B/A001C005_%07d.dpx")});
    QImage still(800, 450, QImage::Format_RGB32);
    still.fill(QColor(40, 120, 200));
    ok = ok && still.save(card + QStringLiteral("/STILLS/A001_still.jpg"), "JPEG", 90);
    QFile finder(card + QStringLiteral("/.DS_Store"));
    ok = ok && finder.open(QIODevice::WriteOnly) && finder.write("Finder's view settings") > 0;
    return ok && !KPTerminationSignals::received();
}

// A movie whose header information names its reel.
class KXOffloadDemoMovie : public XBMovieClip
{
protected:
    void createHeaderInfo() override
    {
        setHeaderInfo(XBHeaderInfo::headerInfoWithDictionary(
            {{QStringLiteral("reelName"), QFileInfo(path()).completeBaseName()}}));
    }
};

// The generated ProRes movie, whose QuickTime header information is known.
class KXOffloadDemoProResMovie : public XBMovieClip
{
protected:
    void createHeaderInfo() override
    {
        setHeaderInfo(XBHeaderInfo::headerInfoWithDictionary<XBQTMovieHeaderInfo>(
            {{QStringLiteral("QTWidth"), 640},
             {QStringLiteral("QTHeight"), 360},
             {QStringLiteral("QTMediaFPS"), 24},
             {QStringLiteral("QTDurationFrames"), 48},
             // prores_ks with profile 2 writes the standard 4:2:2 profile, "apcn".
             {QStringLiteral("QTCodec4Char"), QStringLiteral("apcn")},
             {QStringLiteral("QTCodecName"), QStringLiteral("Apple ProRes 422")},
             {QStringLiteral("QTSourceReel"), QFileInfo(path()).completeBaseName()}}));
    }
};

struct KXOffloadDemoChain
{
    std::shared_ptr<KXModalOperationFactory> factory;
    QList<KPOperationRef> operations;
    std::shared_ptr<KXRegisterCopyJobsAndTasksOperation> job;
};

const QString kKXOffloadDemoGenericPlugin = QStringLiteral("com.korvane.importPlugin.generic");

// The offload as the ingest operation graph builds it: a project with two offload destinations,
// then the graph's camera roll, clips (one movie clip per movie file, each frame folder as one
// sequence clip), the residual files the default ignore patterns keep, their thumbnails, their
// copies in the media bin "Dailies", the copy options (MHL) and the offload job with its copy
// tasks and its submission. None when the project or a destination cannot be made.
std::optional<KXOffloadDemoChain> kxOffloadDemoRegister(KDManagedObjectContext* main, const QString& card,
                                                        const QStringList& destinations)
{
    const KXFolderRef project = XMManagedObjectContext::insertNewProjectWithName(main, QStringLiteral("Offload Demo"));
    KXFolderRef cameraRolls;
    for (const KXFolderRef& child : project ? project->children() : QList<KXFolderRef>())
        if (child->isCameraRollRootFolder())
            cameraRolls = child;
    if (!cameraRolls || !project->projectInfo())
        return std::nullopt;
    KXObjectIDList destinationIDs;
    for (const QString& folder : destinations) {
        const KPManagedObjectID id = KXJobFactory::offloadDestinationPathIDWithAbsolutePath(QDir(folder).absolutePath(), main);
        auto destination = id.isNull() ? nullptr : std::dynamic_pointer_cast<KXDestinationPath>(main->existingObjectWithPermanentID(id));
        if (!destination)
            return std::nullopt;
        destination->setRelativePath(kpStringByAppendingPathComponent(destination->relativePath(), kKXOffloadDemoPattern) +
                                     QLatin1Char('/'));
        destinationIDs.append(id);
    }
    if (!main->save())
        return std::nullopt;

    QList<KIDClipImportItemRef> items;
    const auto addClip = [&](const std::shared_ptr<XBClip>& clip) {
        if (!clip)
            return;
        clip->setImportPluginIdentifier(kKXOffloadDemoGenericPlugin);
        auto item = std::make_shared<KIDClipImportItem>();
        item->setClip(clip);
        items.append(item);
    };
    for (const QString& name : {QStringLiteral("A001C001.mov"), QStringLiteral("A001C002.mov")})
        addClip(XBFile::fileWithPath<KXOffloadDemoMovie>(card + QStringLiteral("/CLIPS/") + name));
    auto sequence = XBSequenceClip::clipWithFolder(card + QStringLiteral("/DPX"));
    if (sequence && !sequence->headerInfo())
        sequence->setHeaderInfo(XBHeaderInfo::headerInfoWithDictionary({{QStringLiteral("reelName"), QStringLiteral("A001")}}));
    addClip(sequence);
    addClip(XBFile::fileWithPath<KXOffloadDemoProResMovie>(card + QStringLiteral("/CLIPS/A001C004.mov")));
    addClip(XBFile::fileWithPath<XBDPXSequenceClip>(card + QStringLiteral("/DPX_B/A001C005_0000000.dpx")));

    // The files outside the clips' folders that the ignore patterns keep are residual files.
    const KPPredicateRef ignore = KXFilePatternPredicateFactory::predicateForDefaultsKey(KXFileIgnorePatternsKey);
    QStringList residualPaths;
    QDirIterator files(card, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        const QString folder = QDir(card).relativeFilePath(QFileInfo(path).path());
        if (folder != QLatin1String("CLIPS") && folder != QLatin1String("DPX") && folder != QLatin1String("DPX_B") &&
            !ignore->evaluateWithObject(path))
            residualPaths.append(path);
    }
    residualPaths.sort();
    QList<KIDFileImportItemRef> residuals;
    for (const QString& path : residualPaths) {
        auto file = XBFile::fileWithPath<XBResidualFileSingle>(path);
        file->setImportPluginIdentifier(kKXOffloadDemoGenericPlugin);
        auto item = std::make_shared<KIDFileImportItem>();
        item->setFile(file);
        residuals.append(item);
    }

    auto options = std::make_shared<KXGeneralCopyOptions>();
    options->hashMode()->setSelectedElement(XBEnumHashModeMHL());
    KXOffloadDemoChain chain;
    chain.factory = std::make_shared<KXModalOperationFactory>();
    KXModalOperationFactory& factory = *chain.factory;
    factory.setProjectFolder(project);
    factory.setCameraRollFolder(cameraRolls);
    factory.setCameraRollName(QStringLiteral("A001"));
    factory.setClipImportItems(items);
    factory.setResidualImportItems(residuals);
    factory.setDestinationPathIDs(destinationIDs);
    factory.setTheCopyOptions(options);
    factory.setMediaBinName(QStringLiteral("Dailies"));
    factory.setShouldCopyVersionsToMediaBin(true);
    factory.setFileIgnorePredicate(ignore);
    // The scan starts at the card folder, so that its folders below it are kept.
    factory.setAbsoluteScanDirectory(card);
    chain.operations = factory.allOperations();
    chain.job = factory.registerCopyJobsAndTasksOperation();
    if (!chain.job)
        return std::nullopt;
    return chain;
}

// The clips, then the residual files, of the library, each with the word that names its kind.
QList<std::pair<QString, KXResourceOwnerRef>> kxOffloadDemoOwners(KDManagedObjectContext* context)
{
    QList<std::pair<QString, KXResourceOwnerRef>> owners;
    for (const auto& [entity, word] : {std::pair{QStringLiteral("VideoClip"), QStringLiteral("clip")},
                                       std::pair{QStringLiteral("Residual"), QStringLiteral("file")}})
        for (const KPManagedObjectRef& object : context->executeFetchRequest(KPFetchRequest(entity)))
            if (auto owner = std::dynamic_pointer_cast<KXResourceOwner>(object))
                owners.append({word, owner});
    return owners;
}

// The poster of the owner's camera-roll version: "512 x 288", or "no poster" (a clip of random
// bytes has no picture; that is no failure).
QString kxOffloadDemoPosterText(const KXResourceOwner& owner)
{
    const KXVersionRef original = owner.originalVersion();
    const QImage poster(original ? KXVersionThumbnail::posterPath(*original) : QString());
    return poster.isNull() ? QStringLiteral("no poster")
                           : QStringLiteral("poster %1 x %2").arg(poster.width()).arg(poster.height());
}

// Per clip and residual file, read back in a fresh context: name, each copy task's state,
// "verified" or its error, its destination paths, the stored SHA-1, its poster and its copies in
// the media bin. True when every task was copied.
bool kxOffloadDemoReport(KDModelManager& manager)
{
    auto context = manager.registerNewBackgroundManagedObjectContextWithName(QStringLiteral("offloadDemoReport"));
    context->lock();
    bool allVerified = true;
    const QList<KPManagedObjectRef> tasks = context->executeFetchRequest(KPFetchRequest(QStringLiteral("CopyTask")));
    for (const auto& [word, clip] : kxOffloadDemoOwners(context.get())) {
        kxOffloadDemoPrint(QStringLiteral("%1 %2").arg(word, clip->name()));
        for (const KPManagedObjectRef& taskObject : tasks) {
            auto task = std::dynamic_pointer_cast<KXCopyTask>(taskObject);
            if (!task || !task->version() || task->version()->owner() != clip)
                continue;
            const KXWorkStateRef state = task->state();
            const bool verified = state == KXWorkState::finishedSuccessfullyWorkState() &&
                                  task->destinationVideoResources().size() == task->resolvedDestinationPaths().size();
            allVerified = allVerified && verified;
            kxOffloadDemoPrint(QStringLiteral("  task %1: %2, %3")
                                   .arg(task->uid(), state ? state->identifier() : QStringLiteral("no state"),
                                        verified ? QStringLiteral("verified")
                                                 : (task->error().isEmpty() ? QStringLiteral("not copied") : task->error())));
            for (const KXDestinationPathRef& path : task->resolvedDestinationPaths())
                kxOffloadDemoPrint(QStringLiteral("    destination %1").arg(path->absolutePath()));
        }
        QList<KXHashInfoRef> hashes = clip->hashInfos();
        std::sort(hashes.begin(), hashes.end(), [](const KXHashInfoRef& a, const KXHashInfoRef& b) {
            return a->sequenceIndex().value_or(0) < b->sequenceIndex().value_or(0);
        });
        if (hashes.isEmpty())
            kxOffloadDemoPrint(QStringLiteral("  SHA-1 none"));
        else if (hashes.size() == 1)
            kxOffloadDemoPrint(QStringLiteral("  SHA-1 %1").arg(hashes.first()->sha1()));
        else
            kxOffloadDemoPrint(QStringLiteral("  SHA-1 of %1 frames: first %2, last %3")
                                   .arg(hashes.size())
                                   .arg(hashes.first()->sha1(), hashes.last()->sha1()));
        const KXVersionRef original = clip->originalVersion();
        qsizetype binCopies = 0;
        for (const KXVersionRef& version : clip->versions())
            binCopies += version && version != original && version->mediaBin() && version->mediaBin()->folder() &&
                         version->mediaBin()->folder()->name() == QLatin1String("Dailies");
        kxOffloadDemoPrint(QStringLiteral("  %1, media-bin copies %2").arg(kxOffloadDemoPosterText(*clip)).arg(binCopies));
    }
    context->unlock();
    manager.deregisterManagedObjectContext(context);
    return allVerified && !tasks.isEmpty();
}

// Each destination's MHL folders (those holding an "ascmhl" history) with their manifests.
bool kxOffloadDemoReportMHL(const QStringList& destinations)
{
    bool every = true;
    for (const QString& destination : destinations) {
        QStringList folders;
        QDirIterator it(destination, {QStringLiteral("ascmhl")}, QDir::Dirs | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            folders.append(QFileInfo(it.next()).path());
        every = every && !folders.isEmpty();
        if (folders.isEmpty())
            kxOffloadDemoPrint(QStringLiteral("destination %1: no MHL folder").arg(destination));
        for (const QString& folder : folders)
            kxOffloadDemoPrint(QStringLiteral("destination %1: MHL folder %2 (%3)")
                                   .arg(destination, folder,
                                        QDir(folder + QStringLiteral("/ascmhl")).entryList({QStringLiteral("*.mhl")}).join(", ")));
    }
    return every;
}

// A verify job of every destination resource the offload recorded, saved and scheduled.
std::optional<KPManagedObjectID> kxOffloadDemoRegisterVerify(KDManagedObjectContext* context)
{
    auto transaction = context->beginTransactionWithName(QStringLiteral("verifyRegistration"));
    auto job = std::dynamic_pointer_cast<KXActivityJob>(context->insertNewObjectForEntityForName(QStringLiteral("VerifyJob")));
    job->setUid(CreateUUID());
    job->setName(QStringLiteral("Verify of the offload"));
    job->setCreationDate(QDateTime::currentDateTime());
    job->setState(KXWorkState::scheduledWorkState());
    for (const KPManagedObjectRef& object : context->executeFetchRequest(KPFetchRequest(QStringLiteral("CopyTask"))))
        if (auto copy = std::dynamic_pointer_cast<KXCopyTask>(object))
            for (const KXVideoResourceRef& resource : copy->destinationVideoResources()) {
                auto task = std::dynamic_pointer_cast<KXVerifyTask>(
                    context->insertNewObjectForEntityForName(QStringLiteral("VerifyTask")));
                task->setUid(CreateUUID());
                task->setCreationDate(QDateTime::currentDateTime());
                task->setState(KXWorkState::scheduledWorkState());
                task->setVerifyResource(resource);
                job->addChildrenObject(task);
            }
    context->endTransaction(transaction);
    if (job->children().isEmpty() || !context->save())
        return std::nullopt;
    return job->objectID();
}

// Per clip and residual file, the verify job's result for each of its copies. True when every
// copy passed.
bool kxOffloadDemoReportVerify(KDModelManager& manager)
{
    auto context = manager.registerNewBackgroundManagedObjectContextWithName(QStringLiteral("offloadDemoVerifyReport"));
    context->lock();
    bool allPassed = true;
    const QList<KPManagedObjectRef> tasks = context->executeFetchRequest(KPFetchRequest(QStringLiteral("VerifyTask")));
    for (const auto& [word, clip] : kxOffloadDemoOwners(context.get())) {
        kxOffloadDemoPrint(QStringLiteral("verify of %1 %2").arg(word, clip->name()));
        for (const KPManagedObjectRef& taskObject : tasks) {
            auto task = std::dynamic_pointer_cast<KXVerifyTask>(taskObject);
            const KXVideoResourceRef resource = task ? task->verifyResource() : nullptr;
            if (!resource || resource->owner() != clip)
                continue;
            const bool passed = task->state() == KXWorkState::finishedSuccessfullyWorkState();
            allPassed = allPassed && passed;
            kxOffloadDemoPrint(QStringLiteral("  %1: %2").arg(resource->absolutePath(),
                                                               passed ? QStringLiteral("passed") : task->error()));
        }
    }
    context->unlock();
    manager.deregisterManagedObjectContext(context);
    return allPassed && !tasks.isEmpty();
}

// The run's state that an interruption acts on.
struct KXOffloadDemoRun
{
    KDManagedObjectContextRef main;
    QList<KPOperationRef> operations; // those of the current phase
    int interrupted = 0;              // the signal that asked to end
};

// Main loop, once per run: no further registration step or job starts, and every job that is
// queued or running is aborted through the job engine (its tools stop, its unfinished tasks
// become "Aborted").
void kxOffloadDemoInterrupt(KXOffloadDemoRun& run, int signal)
{
    if (run.interrupted)
        return;
    run.interrupted = signal;
    for (const KPOperationRef& operation : run.operations)
        if (!operation->isFinished())
            operation->cancel();
    if (!run.main)
        return;
    run.main->lock();
    const QList<KXActivityJobRef> jobs =
        XMManagedObjectContext::queuedOrRunningActivityJobs(run.main.get()).value_or(QList<KXActivityJobRef>());
    for (const KXActivityJobRef& job : jobs)
        KXJobExtensions::abort(*job);
    run.main->unlock();
}

// Queues the operations (the last one submits the job) on the main operation queue, one at a
// time off the main thread as the wizards run them, and turns the main loop until they have
// ended and no job is queued or running.
void kxOffloadDemoRunUntilIdle(QCoreApplication& application, KXOffloadDemoRun& run, const QList<KPOperationRef>& operations)
{
    KXWorkStateController& workState = KXWorkStateController::sharedController();
    run.operations = operations;
    if (!run.interrupted)
        KXOperationManager::sharedManager().mainOperationQueue().addOperations(operations, false);
    QElapsedTimer quiet;
    QElapsedTimer sinceInterruption;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (run.interrupted && !sinceInterruption.isValid())
            sinceInterruption.start();
        bool operationsDone = true;
        for (const KPOperationRef& operation : operations)
            operationsDone = operationsDone && (operation->isFinished() || operation->isDropped() ||
                                                (run.interrupted && !operation->isExecuting()));
        const bool idle = operationsDone && workState.queuedAndRunningJobsCount() == 0 &&
                          KXOperationManager::sharedManager().genericJobOperationQueue().operationCount() == 0 &&
                          KXCopyJobOperation::labelQueue().operationCount() == 0;
        // An abort that does not end within a minute is left to the next open of the library.
        if (!idle && !(sinceInterruption.isValid() && sinceInterruption.elapsed() > 60000)) {
            quiet.invalidate();
            return;
        }
        if (!quiet.isValid())
            quiet.start();
        else if (quiet.elapsed() > 300) // the main thread's queued records run first
            application.quit();
    });
    poll.start(100);
    application.exec();
    KXWorkDispatcher::sharedDispatcher().updateTaskTimerFired();
}

// After an interruption: the copy bundles of every copy task that did not finish are removed
// (the engine made them; what they hold was never verified), the library is saved and closed,
// and one line tells what was interrupted and where the copies are. Returns the exit status.
int kxOffloadDemoEndInterrupted(KDModelManager& manager, const KXOffloadDemoRun& run, const QString& phase,
                                const QStringList& destinations)
{
    int complete = 0;
    int aborted = 0;
    QStringList leftovers;
    run.main->lock();
    for (const KPManagedObjectRef& object : run.main->executeFetchRequest(KPFetchRequest(QStringLiteral("CopyTask")))) {
        auto task = std::dynamic_pointer_cast<KXCopyTask>(object);
        if (!task)
            continue;
        if (task->state() == KXWorkState::finishedSuccessfullyWorkState()) {
            ++complete;
            continue;
        }
        ++aborted;
        KPError error;
        if (!KXCopyJobOperation::removeCopyBundlesForCopyTask(task, &error))
            leftovers.append(QStringLiteral("%1 (%2)").arg(task->uid(), error.localizedDescription()));
    }
    run.main->unlock();
    KPError saveError;
    const bool saved = manager.flushAllContexts(&saveError);
    if (const KPPersistentStoreCoordinatorRef coordinator = manager.persistentStoreCoordinator())
        if (KPPersistentStore* store = coordinator->persistentStore())
            coordinator->removePersistentStore(store);
    QString line = QStringLiteral("interrupted by %1 during the %2: %3 copy task(s) complete, %4 aborted; the copies are in %5; "
                                  "the library is %6")
                       .arg(QString::fromLatin1(KPTerminationSignals::name(run.interrupted)), phase)
                       .arg(complete)
                       .arg(aborted)
                       .arg(destinations.join(QStringLiteral(", ")), manager.dataBasePath());
    if (!saved)
        line += QStringLiteral(" (not saved: %1)").arg(saveError.localizedDescription());
    if (!leftovers.isEmpty())
        line += QStringLiteral("; copy bundles not removed: %1").arg(leftovers.join(QStringLiteral(", ")));
    kxOffloadDemoPrint(line);
    return 128 + run.interrupted;
}

QString kxOffloadDemoMakeFolder()
{
    QString base = qEnvironmentVariable("TMPDIR");
    if (base.isEmpty() || !QFileInfo(base).isDir())
        base = QStringLiteral("/tmp");
    QByteArray pattern = QFile::encodeName(base + QStringLiteral("/korvane-offload-demo-XXXXXX"));
    if (!::mkdtemp(pattern.data()))
        return QString();
    return QFile::decodeName(pattern);
}

// Thumbnails, settings and caches go to a home inside the working folder, never the user's own:
// XDG_* point there unless a test has set a private home already (KORVANE_TEST_HOME).
void kxOffloadDemoUsePrivateHome(const QString& folder)
{
    if (qEnvironmentVariableIsSet("KORVANE_TEST_HOME"))
        return;
    const std::pair<const char*, const char*> folders[] = {{"XDG_CONFIG_HOME", "/home/config"},
                                                           {"XDG_DATA_HOME", "/home/data"},
                                                           {"XDG_STATE_HOME", "/home/state"},
                                                           {"XDG_CACHE_HOME", "/home/cache"}};
    for (const auto& [name, sub] : folders) {
        const QString path = folder + QLatin1String(sub);
        QDir().mkpath(path);
        qputenv(name, QFile::encodeName(path));
    }
}

const char kKXOffloadDemoUsage[] = "usage: korvane-offload-demo [--help] [DESTINATION_FOLDER...]\n";

// The destination folders of the arguments, or the exit status for arguments that are no such
// folders (an empty one, one that starts with "-", the same folder twice) and for "--help".
std::variant<QStringList, int> kxOffloadDemoArguments(int argc, char** argv)
{
    QStringList destinations;
    QStringList cleaned;
    for (int i = 1; i < argc; ++i) {
        const QString argument = QFile::decodeName(argv[i]);
        QString refusal;
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
            std::fputs(kKXOffloadDemoUsage, stdout);
            std::fputs("Offloads a generated sample card to the destination folders (two new ones in its working\n"
                       "folder when none is given), verifies the copies and prints what the library recorded.\n"
                       "A folder whose name starts with \"-\" is given as ./NAME.\n",
                       stdout);
            return 0;
        }
        const QString clean = QDir::cleanPath(QDir(argument).absolutePath());
        if (argument.isEmpty())
            refusal = QStringLiteral("an empty argument names no destination folder");
        else if (argument.startsWith(QLatin1Char('-')))
            refusal = QStringLiteral("unknown option \"%1\"").arg(argument);
        else if (cleaned.contains(clean))
            refusal = QStringLiteral("the destination folder \"%1\" is given twice").arg(argument);
        if (!refusal.isEmpty()) {
            std::fprintf(stderr, "korvane-offload-demo: %s\n%s", refusal.toLocal8Bit().constData(), kKXOffloadDemoUsage);
            return 2;
        }
        destinations.append(argument);
        cleaned.append(clean);
    }
    return destinations;
}
} // namespace

int main(int argc, char** argv)
{
    const std::variant<QStringList, int> arguments = kxOffloadDemoArguments(argc, argv);
    if (const int* status = std::get_if<int>(&arguments))
        return *status;
    QCoreApplication application(argc, argv);
    KXOffloadDemoRun run;
    KPTerminationSignals::start([&run](int signal) { kxOffloadDemoInterrupt(run, signal); });
    const QString folder = kxOffloadDemoMakeFolder();
    if (folder.isEmpty()) {
        std::fprintf(stderr, "korvane-offload-demo: could not make a temporary folder\n");
        return 2;
    }
    kxOffloadDemoUsePrivateHome(folder);
    kxOffloadDemoPrint(QStringLiteral("working folder %1").arg(folder));
    KXMHLFileCreateTaskController::removeStaleInputFiles();
    QStringList destinations = std::get<QStringList>(arguments);
    if (destinations.isEmpty())
        destinations = {folder + QStringLiteral("/SHUTTLE_A"), folder + QStringLiteral("/SHUTTLE_B")};
    for (const QString& destination : destinations)
        QDir().mkpath(destination); // a folder that cannot be made fails its tasks, reported below
    const QString card = folder + QStringLiteral("/CARD/Card");
    int status = 1;
    if (!kxOffloadDemoMakeCard(card)) {
        if (KPTerminationSignals::received()) {
            kxOffloadDemoPrint(QStringLiteral("interrupted by %1 while writing the sample card: nothing was copied; the folder is %2")
                                   .arg(QString::fromLatin1(KPTerminationSignals::name(KPTerminationSignals::received())), folder));
            return 128 + KPTerminationSignals::received();
        }
        kxOffloadDemoPrint(QStringLiteral("could not write the sample card"));
    } else {
        const QStringList models = KPManagedObjectModel::installedModelFilePaths();
        kxOffloadDemoManagerSlot() = std::make_shared<KDModelManager>(folder + QStringLiteral("/Library.kxdb"),
                                                                      models.isEmpty() ? QString() : models.last());
        KDModelManager& manager = *kxOffloadDemoManagerSlot();
        run.main = manager.registerNewManagedObjectContextWithName(QStringLiteral("managedObjectContext"));
        KDManagedObjectContext* main = run.main.get();
        const KXInterruptedJobsReport recovered = KXInterruptedJobs::abortInterruptedJobs(main);
        if (!recovered.isEmpty())
            kxOffloadDemoPrint(recovered.text());
        KXWildcardProvider::registerWildcards();
        const std::optional<KXOffloadDemoChain> chain = kxOffloadDemoRegister(main, card, destinations);
        if (!chain) {
            kxOffloadDemoPrint(QStringLiteral("the registration of the offload failed"));
        } else {
            kxOffloadDemoRunUntilIdle(application, run, chain->operations);
            main->save();
            if (run.interrupted || KPTerminationSignals::received()) {
                run.interrupted = run.interrupted ? run.interrupted : KPTerminationSignals::received();
                return kxOffloadDemoEndInterrupted(manager, run, QStringLiteral("offload"), destinations);
            }
            // The jobs ended failed with the reason; what they did stays unsaved in memory.
            if (const KPError unsaved = main->unsavableStoreError(); !unsaved.isNull()) {
                std::fprintf(stderr, "ERROR: could not save the library %s: %s\n",
                             qPrintable(folder + QStringLiteral("/Library.kxdb")), qPrintable(unsaved.localizedDescription()));
                kxOffloadDemoPrint(QStringLiteral("the offload failed"));
                kxOffloadDemoPrint(folder);
                return 1;
            }
            if (chain->job->jobID().isNull())
                kxOffloadDemoPrint(QStringLiteral("the registration of the offload failed: %1")
                                       .arg(chain->job->error().localizedFailureReason()));
            const bool copied = kxOffloadDemoReport(manager);
            const bool histories = kxOffloadDemoReportMHL(destinations);
            const std::optional<KPManagedObjectID> verifyID = kxOffloadDemoRegisterVerify(main);
            bool passed = false;
            if (!verifyID) {
                kxOffloadDemoPrint(QStringLiteral("the registration of the verify job failed"));
            } else {
                kxOffloadDemoRunUntilIdle(application, run, {std::make_shared<KXSubmitJobOperation>(*verifyID)});
                main->save();
                if (run.interrupted || KPTerminationSignals::received()) {
                    run.interrupted = run.interrupted ? run.interrupted : KPTerminationSignals::received();
                    return kxOffloadDemoEndInterrupted(manager, run, QStringLiteral("verify of the copies"), destinations);
                }
                passed = kxOffloadDemoReportVerify(manager);
            }
            status = copied && histories && passed ? 0 : 1;
        }
    }
    kxOffloadDemoPrint(status == 0 ? QStringLiteral("every clip verified") : QStringLiteral("the offload failed"));
    kxOffloadDemoPrint(folder);
    return status;
}
