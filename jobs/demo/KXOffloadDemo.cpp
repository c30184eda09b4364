// korvane-offload-demo: offloads a generated sample card through the job engine with the real
// kvncopy to two destination folders in the MHL hash mode, prints per clip what the library
// recorded and each destination's MHL folder, then verifies the copies with a verify job and
// prints its result per clip.
//
//   korvane-offload-demo [DESTINATION_FOLDER...]
//
// Everything (library, card, destinations) stays in a new folder under $TMPDIR (else /tmp),
// whose path is printed last. Exit status 0 only when every copy task was copied and verified,
// every destination has an MHL history and the verify job passed every copy.

#include "datastore/KDManagedObjectContext.h"
#include "datastore/KDModelManager.h"
#include "jobs/engine/KXCopyOptionFactory.h"
#include "jobs/engine/KXGeneralCopyOptions.h"
#include "jobs/engine/KXOffloadJobOperation.h"
#include "jobs/engine/KXOperationManager.h"
#include "jobs/engine/KXSubmitJobOperation.h"
#include "jobs/engine/KXTask.h"
#include "jobs/engine/KXWorkDispatcher.h"
#include "jobs/engine/KXWorkStateController.h"
#include "jobs/registration/KXManagedObjectContextClips.h"
#include "jobs/registration/KXTaskFactory.h"
#include "mediafiles/XBEnumerations.h"
#include "mediafiles/XBHeaderInfo.h"
#include "mediafiles/XBMovieClip.h"
#include "mediafiles/XBSequenceClip.h"
#include "model/KXActivityJob.h"
#include "model/KXCopyTask.h"
#include "model/KXDestinationPath.h"
#include "model/KXGeneralCopyOptionsBlob.h"
#include "model/KXHashInfo.h"
#include "model/KXManagedObjectContextJobs.h"
#include "model/KXOffloadJob.h"
#include "model/KXVerifyTask.h"
#include "model/KXVersion.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoResource.h"
#include "model/KXVideoVersion.h"
#include "model/KXWorkState.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPOperationQueue.h"
#include "platform/store/KPFetchRequest.h"
#include "platform/store/KPManagedObjectModel.h"
#include "wildcards/KXTokenParser.h"
#include "wildcards/KXWildcard.h"
#include "wildcards/KXWildcardRegistry.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <memory>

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

// The wildcards the template uses, as the application registers them.
void kxOffloadDemoRegisterWildcards()
{
    auto general = std::make_shared<KXWildcardCategory>();
    general->setName(QStringLiteral("General"));
    general->setWildcards({
        KXWildcard::wildcardWithHumanReadableKey(QStringLiteral("Folder Structure"), QStringLiteral("sourceFolderStructure"),
                                                 QStringLiteral("version.owner.sourceRelativeFolderStructure"), 6),
        KXWildcard::wildcardWithHumanReadableKey(QStringLiteral("Source Folder"), QStringLiteral("sourceFolderName"),
                                                 QStringLiteral("sourceFolderName"), 5),
    });
    KXWildcardRegistry::sharedProvider().registerWildcardCategory(general);
    KXTokenParser::sharedParser();
}

bool kxOffloadDemoWriteRandomFile(const QString& path, qint64 size)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    for (qint64 written = 0; written < size;) {
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(chunk.data()), chunk.size() / 4);
        const qint64 n = std::min<qint64>(chunk.size(), size - written);
        if (file.write(chunk.constData(), n) != n)
            return false;
        written += n;
    }
    return true;
}

// The sample card: two movie-like files on both sides of the small-task limit, a 300-frame
// DPX-like sequence and an empty folder.
bool kxOffloadDemoMakeCard(const QString& card)
{
    bool ok = kxOffloadDemoWriteRandomFile(card + QStringLiteral("/CLIPS/A001C001.mov"), 4999999) &&
              kxOffloadDemoWriteRandomFile(card + QStringLiteral("/CLIPS/A001C002.mov"), 5000000);
    for (int frame = 0; ok && frame < 300; ++frame)
        ok = kxOffloadDemoWriteRandomFile(card + QStringLiteral("/DPX/A001C003_%1.dpx").arg(frame, 7, 10, QLatin1Char('0')),
                                          64 * 1024);
    return ok && QDir().mkpath(card + QStringLiteral("/EMPTY"));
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

// The registration of the offload: one movie clip per movie file and the frames as one sequence
// clip, each with a version, then the offload job with SHA-1 copies to the destinations and its
// copy tasks from the copy task factory. The registration chain takes this function's place.
std::optional<KPManagedObjectID> kxOffloadDemoRegister(KDManagedObjectContext* context, const QString& card,
                                                       const QStringList& destinations)
{
    auto transaction = context->beginTransactionWithName(QStringLiteral("offloadRegistration"));
    QList<KXVideoClipRef> clips;
    for (const QString& name : {QStringLiteral("A001C001.mov"), QStringLiteral("A001C002.mov")})
        if (auto movie = XBFile::fileWithPath<KXOffloadDemoMovie>(card + QStringLiteral("/CLIPS/") + name))
            clips.append(KorvaneJobs::insertNewVideoClipWithMovie(context, *movie));
    if (auto sequence = XBSequenceClip::clipWithFolder(card + QStringLiteral("/DPX"))) {
        if (!sequence->headerInfo())
            sequence->setHeaderInfo(XBHeaderInfo::headerInfoWithDictionary({{QStringLiteral("reelName"), QStringLiteral("A001")}}));
        clips.append(KorvaneJobs::insertNewVideoClipWithSequence(context, *sequence));
    }
    const KXDestinationPathRef source = XMManagedObjectContext::insertNewPathWithFilePath(context, card);
    QList<KXDestinationPathRef> destinationPaths;
    for (const QString& folder : destinations)
        if (auto path = XMManagedObjectContext::insertNewOffloadDestinationPathWithFilePath(
                context, QDir(folder).absolutePath() + QLatin1Char('/') + kKXOffloadDemoPattern, nullptr))
            destinationPaths.append(path);
    if (clips.size() != 3 || clips.contains(nullptr) || !source || destinationPaths.size() != destinations.size()) {
        context->endTransaction(transaction);
        return std::nullopt;
    }
    QList<KPManagedObjectID> resources, versions;
    for (const KXVideoClipRef& clip : clips) {
        auto version = std::dynamic_pointer_cast<KXVideoVersion>(
            context->insertNewObjectForEntityForName(QStringLiteral("VideoVersion")));
        version->setUid(CreateUUID());
        version->setOwner(clip);
        const KXVideoResourceRef resource = clip->videoResources().value(0);
        if (!resource) {
            context->endTransaction(transaction);
            return std::nullopt;
        }
        resource->setRelativeScanPath(source->relativePath()); // the folders below the card are kept
    }
    KXGeneralCopyOptions options;
    options.hashMode()->setSelectedElement(XBEnumHashModeMHL());
    const KXGeneralCopyOptionsBlobRef blob = KXCopyOptionFactory::sharedFactory().blobFromGeneralCopyOptions(options, context);
    const KXOffloadJobRef job = XMManagedObjectContext::insertNewOffloadJobWithSourcePath(context, source, destinationPaths);
    job->setState(KXWorkState::scheduledWorkState());
    context->endTransaction(transaction);
    if (!context->save())
        return std::nullopt;

    for (const KXVideoClipRef& clip : clips) {
        resources.append(clip->videoResources().value(0)->objectID());
        versions.append(clip->versions().value(0)->objectID());
    }
    QList<KPManagedObjectID> destinationIDs;
    for (const KXDestinationPathRef& path : destinationPaths)
        destinationIDs.append(path->objectID());
    transaction = context->beginTransactionWithName(QStringLiteral("copyTasks"));
    const auto tasks = KXTaskFactory::copyTasksIDsWithDestinationPathIDs(
        destinationIDs, QFileInfo(card).fileName(), QString(), resources, versions, blob->objectID(), job->objectID(), context);
    for (const KPManagedObjectID& id : tasks.value_or(QList<KPManagedObjectID>()))
        if (auto task = std::dynamic_pointer_cast<KXActivityTask>(context->existingObjectWithPermanentID(id))) {
            task->setState(KXWorkState::scheduledWorkState());
            job->addChildrenObject(task);
        }
    context->endTransaction(transaction);
    if (!tasks || !context->save())
        return std::nullopt;
    return job->objectID();
}

// Per clip, read back in a fresh context: name, each copy task's state, "verified" or its
// error, its destination paths and the stored SHA-1. True when every task was copied.
bool kxOffloadDemoReport(KDModelManager& manager)
{
    auto context = manager.registerNewBackgroundManagedObjectContextWithName(QStringLiteral("offloadDemoReport"));
    context->lock();
    bool allVerified = true;
    const QList<KPManagedObjectRef> tasks = context->executeFetchRequest(KPFetchRequest(QStringLiteral("CopyTask")));
    for (const KPManagedObjectRef& object : context->executeFetchRequest(KPFetchRequest(QStringLiteral("VideoClip")))) {
        auto clip = std::dynamic_pointer_cast<KXVideoClip>(object);
        if (!clip)
            continue;
        kxOffloadDemoPrint(QStringLiteral("clip %1").arg(clip->name()));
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

// Per clip, the verify job's result for each of its copies. True when every copy passed.
bool kxOffloadDemoReportVerify(KDModelManager& manager)
{
    auto context = manager.registerNewBackgroundManagedObjectContextWithName(QStringLiteral("offloadDemoVerifyReport"));
    context->lock();
    bool allPassed = true;
    const QList<KPManagedObjectRef> tasks = context->executeFetchRequest(KPFetchRequest(QStringLiteral("VerifyTask")));
    for (const KPManagedObjectRef& object : context->executeFetchRequest(KPFetchRequest(QStringLiteral("VideoClip")))) {
        auto clip = std::dynamic_pointer_cast<KXVideoClip>(object);
        if (!clip)
            continue;
        kxOffloadDemoPrint(QStringLiteral("verify of clip %1").arg(clip->name()));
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

// Submits the job and turns the main loop until no job is queued or running.
void kxOffloadDemoRunJob(QCoreApplication& application, const KPManagedObjectID& jobID)
{
    KXWorkStateController& workState = KXWorkStateController::sharedController();
    auto submit = std::make_shared<KXSubmitJobOperation>(jobID);
    KXOperationManager::sharedManager().mainOperationQueue().addOperation(submit);
    QElapsedTimer quiet;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        const bool idle = submit->isFinished() && workState.queuedAndRunningJobsCount() == 0 &&
                          KXOperationManager::sharedManager().genericJobOperationQueue().operationCount() == 0 &&
                          KXCopyJobOperation::labelQueue().operationCount() == 0;
        if (!idle) {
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
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QString folder = kxOffloadDemoMakeFolder();
    if (folder.isEmpty()) {
        std::fprintf(stderr, "korvane-offload-demo: could not make a temporary folder\n");
        return 2;
    }
    QStringList destinations = application.arguments().mid(1);
    if (destinations.isEmpty())
        destinations = {folder + QStringLiteral("/SHUTTLE_A"), folder + QStringLiteral("/SHUTTLE_B")};
    for (const QString& destination : destinations)
        QDir().mkpath(destination); // a folder that cannot be made fails its tasks, reported below
    const QString card = folder + QStringLiteral("/CARD/Card");
    int status = 1;
    if (!kxOffloadDemoMakeCard(card)) {
        kxOffloadDemoPrint(QStringLiteral("could not write the sample card"));
    } else {
        const QStringList models = KPManagedObjectModel::installedModelFilePaths();
        kxOffloadDemoManagerSlot() = std::make_shared<KDModelManager>(folder + QStringLiteral("/Library.kxdb"),
                                                                      models.isEmpty() ? QString() : models.last());
        KDModelManager& manager = *kxOffloadDemoManagerSlot();
        auto main = manager.registerNewManagedObjectContextWithName(QStringLiteral("managedObjectContext"));
        kxOffloadDemoRegisterWildcards();
        const std::optional<KPManagedObjectID> jobID = kxOffloadDemoRegister(main.get(), card, destinations);
        if (!jobID) {
            kxOffloadDemoPrint(QStringLiteral("the registration of the offload failed"));
        } else {
            kxOffloadDemoRunJob(application, *jobID);
            main->save();
            const bool copied = kxOffloadDemoReport(manager);
            const bool histories = kxOffloadDemoReportMHL(destinations);
            const std::optional<KPManagedObjectID> verifyID = kxOffloadDemoRegisterVerify(main.get());
            bool passed = false;
            if (!verifyID) {
                kxOffloadDemoPrint(QStringLiteral("the registration of the verify job failed"));
            } else {
                kxOffloadDemoRunJob(application, *verifyID);
                main->save();
                passed = kxOffloadDemoReportVerify(manager);
            }
            status = copied && histories && passed ? 0 : 1;
        }
    }
    kxOffloadDemoPrint(status == 0 ? QStringLiteral("every clip verified") : QStringLiteral("the offload failed"));
    kxOffloadDemoPrint(folder);
    return status;
}
