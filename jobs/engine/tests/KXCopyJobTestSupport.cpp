/*
 * Builds the world the copy job tests run in: files with reproducible content, a library whose
 * volumes and clips describe these files, and offload jobs made from them. Files and records are
 * written separately, so sizes and relative paths have to agree between the two. A job goes from
 * makeOffloadJob to submitJob or runJob; the latter turns the main loop until operation, job and
 * label queue are done. Queues, dispatcher and environment variables are shared by the process,
 * which is why the destructors drain or unset them.
 */
#include "jobs/engine/tests/KXCopyJobTestSupport.h"

#include "jobs/common/KXCopyOptionFactory.h"
#include "jobs/common/KXGeneralCopyOptions.h"
#include "jobs/engine/KXJobOperationFactory.h"
#include "jobs/engine/KXSubmitJobOperation.h"
#include "jobs/engine/dispatch/KXOperationManager.h"
#include "jobs/engine/dispatch/KXWorkDispatcher.h"
#include "jobs/registration/KXTaskFactory.h"
#include "mediafiles/XBEnumerations.h"
#include "model/KXActivityJob.h"
#include "model/KXActivityTask.h"
#include "model/KXCopyTask.h"
#include "model/KXDestinationPath.h"
#include "model/KXGeneralCopyOptionsBlob.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXManagedObjectContextJobs.h"
#include "model/KXOffloadJob.h"
#include "model/KXUserInfo.h"
#include "model/KXVersion.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoResource.h"
#include "model/KXVideoVersion.h"
#include "model/KXVolume.h"
#include "model/KXWorkState.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/core/KPOperationQueue.h"
#include "platform/store/KPFetchRequest.h"
#include "platform/store/predicates/KPPredicate.h"
#include "wildcards/tests/KXWildcardsTestSupport.h"

#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>

// Writes the file in pieces of 1 MiB and creates missing parent folders. A file that cannot be
// opened is silently left out, so the caller notices it by its later checks.
void kxCopyJobWriteRandomFile(const QString& path, qint64 size, quint32 seed)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return;
    QRandomGenerator generator(seed);
    // The size is a multiple of four, so filling it as 32-bit values leaves no uninitialized byte
    // to be written.
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    for (qint64 written = 0; written < size;) {
        // The last piece is cut to fit: 5,000,000 bytes are four full pieces and 805,696 more. The
        // buffer is still filled completely, so with one seed a shorter file is a prefix of a
        // longer one.
        const qint64 n = std::min<qint64>(chunk.size(), size - written);
        generator.fillRange(reinterpret_cast<quint32*>(chunk.data()), chunk.size() / 4);
        file.write(chunk.constData(), n);
        written += n;
    }
}

QString kxCopyJobOpenSSLDigest(const QString& algorithm, const QString& path)
{
    QProcess openssl;
    // With -r the program prints the digest first, then a space and the file name, so the first
    // field of the output is the result.
    openssl.start(QStringLiteral("openssl"), {QStringLiteral("dgst"), QStringLiteral("-") + algorithm, QStringLiteral("-r"), path});
    if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0)
        return QString();
    return QString::fromLatin1(openssl.readAllStandardOutput()).section(QLatin1Char(' '), 0, 0).trimmed();
}

bool kxCopyJobSameBytes(const QString& first, const QString& second)
{
    // Just exit code 0 counts as equal. Differing files, a missing file and a missing cmp program
    // all give false.
    return QProcess::execute(QStringLiteral("cmp"), {QStringLiteral("-s"), first, second}) == 0;
}

// Undoes what other tests may have put into the shared dispatcher and factory. Call it before a
// job is submitted, since the factory chooses the operation class at that point.
void kxCopyJobUsePlainEngine()
{
    KXWorkDispatcher::sharedDispatcher().setClock({});
    KXWorkDispatcher::sharedDispatcher().setTimerFactory({});
    KXJobOperationFactory::registerJobOperationForJobClass(QStringLiteral("KXOffloadJob"), [](const KXActivityJob& job) {
        return std::make_shared<KXOffloadJobOperation>(job);
    });
}

KXCopyJobFakeMHLTools::KXCopyJobFakeMHLTools(const QString& folder, const QString& script)
    : path(folder + QStringLiteral("/fake-tools"))
{
    QDir().mkpath(path);
    // The variable set below names a single folder for the tools, so the real ones are linked next
    // to the fake. A link that exists already stays as it is.
    for (const char* tool : {"kvncopy", "kvnverify"})
        QFile::link(QStringLiteral(KORVANE_TOOLS_BUILD_DIR "/") + QLatin1String(tool), path + QLatin1Char('/') + QLatin1String(tool));
    QFile file(path + QStringLiteral("/mhl"));
    file.remove();
    file.open(QIODevice::WriteOnly);
    file.write(("#!/bin/sh\n" + script).toUtf8());
    file.close();
    // The script is closed before it is made executable, because Linux refuses to run a file that
    // is still open for writing.
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("KORVANE_TOOLS_DIR", QFile::encodeName(path));
}

KXCopyJobFakeMHLTools::~KXCopyJobFakeMHLTools()
{
    qunsetenv("KORVANE_TOOLS_DIR");
}

namespace {
KXVolumeRef kxCopySceneVolume(KXEngineLibrary& library, const QString& label, const QString& mountPath)
{
    return kxCopyJobInsertVolume(library.context.get(), label, mountPath);
}

KXVideoClipRef kxCopySceneClip(KXEngineLibrary& library, const KXVolumeRef& card, const QString& name,
                               const QString& relativePath, bool sequence, qint64 size)
{
    return kxCopyJobInsertClip(library.context.get(), card, name, relativePath, sequence, size);
}
} // namespace

// Files come first, then the records that describe them. The card volume is mounted at
// <folder>/card and clip paths start with /Card, so together they lead to the files below
// cardRoot. The frame count must be at least 1, because the sequence's name is built from the last
// index.
KXCopyJobScene::KXCopyJobScene(int frameCount, const QStringList& extraMovies)
{
    kxRegisterTestWildcardCategories();
    folder = library.folder;
    cardRoot = QDir(folder).filePath(QStringLiteral("card/Card"));
    // The sizes lie on both sides of the limit between small and large tasks: 4,999,999 bytes
    // still go to the small-task queue, 5,000,000 do not.
    kxCopyJobWriteRandomFile(cardPath(QStringLiteral("CLIPS/A001C001.mov")), 4999999, 1);
    kxCopyJobWriteRandomFile(cardPath(QStringLiteral("CLIPS/A001C002.mov")), 5000000, 2);
    for (int i = 0; i < frameCount; ++i) {
        // The index is padded to four digits, so frame 7 becomes F_0007.dpx. Size and seed also
        // grow with the index, so no two frames are alike and a mixed-up frame is noticed.
        frameFiles.append(cardPath(QStringLiteral("DPX/F_%1.dpx").arg(i, 4, 10, QLatin1Char('0'))));
        kxCopyJobWriteRandomFile(frameFiles.last(), 2048 + i, quint32(100 + i));
    }
    QDir().mkpath(cardPath(QStringLiteral("EMPTY/INNER")));
    QDir().mkpath(cardPath(QStringLiteral("IGNORED")));
    card = kxCopySceneVolume(library, QStringLiteral("CARD"), QDir(folder).filePath(QStringLiteral("card")));
    dest1 = kxCopySceneVolume(library, QStringLiteral("RAID"), destination(1));
    dest2 = kxCopySceneVolume(library, QStringLiteral("SHUTTLE"), destination(2));
    // Label 4 maps to Finder label 2, whose tag is "Green"; the other clips get no label.
    kxCopySceneClip(library, card, QStringLiteral("A001C001"), QStringLiteral("/Card/CLIPS/A001C001.mov"), false, 4999999)
        ->userInfo()
        ->setLabel(4);
    kxCopySceneClip(library, card, QStringLiteral("A001C002"), QStringLiteral("/Card/CLIPS/A001C002.mov"), false, 5000000);
    // Repeats the sizes used for the files above. For 300 frames the sum is 659,250 bytes.
    qint64 frames = 0;
    for (int i = 0; i < frameCount; ++i)
        frames += 2048 + i;
    // The name holds the index range and one # per digit: 300 frames give F_0-299####.dpx.
    kxCopySceneClip(library, card, QStringLiteral("F_"),
                    QStringLiteral("/Card/DPX/F_0-%1####.dpx").arg(frameCount - 1), true, frames);
    clipNames = {QStringLiteral("A001C001"), QStringLiteral("A001C002"), QStringLiteral("F_")};
    for (qsizetype i = 0; i < extraMovies.size(); ++i) {
        const QString relative = QStringLiteral("CLIPS/") + extraMovies[i];
        kxCopyJobWriteRandomFile(cardPath(relative), 1000 + i, quint32(7000 + i));
        kxCopySceneClip(library, card, QFileInfo(extraMovies[i]).completeBaseName(), QStringLiteral("/Card/") + relative,
                        false, 1000 + i);
        clipNames.append(QFileInfo(extraMovies[i]).completeBaseName());
    }
    library.context->save();
}

// The body runs before the members are destroyed, so operations that are still working finish
// while the library exists.
KXCopyJobScene::~KXCopyJobScene()
{
    KXOperationManager::sharedManager().genericJobOperationQueue().waitUntilAllOperationsAreFinished();
    KXCopyJobOperation::labelQueue().waitUntilAllOperationsAreFinished();
    KXWorkDispatcher::sharedDispatcher().updateTaskTimerFired();
}

KXVideoClipRef KXCopyJobScene::clip(const QString& name) const
{
    // Searches all clips and returns the first with this name, or null when there is none.
    for (const KPManagedObjectRef& object : library.context->executeFetchRequest(KPFetchRequest(QStringLiteral("VideoClip"))))
        if (auto clip = std::dynamic_pointer_cast<KXVideoClip>(object); clip && clip->name() == name)
            return clip;
    return nullptr;
}

KXCopyTaskRef KXCopyJobScene::taskOf(const KXActivityJobRef& job, const KXVideoClipRef& clip) const
{
    // A task refers to a version and the version to its clip, so the owner is compared. Children
    // that are no copy tasks or have no version are passed over.
    for (const KXActivityTaskRef& child : job->children())
        if (auto task = std::dynamic_pointer_cast<KXCopyTask>(child); task && task->version() && task->version()->owner() == clip)
            return task;
    return nullptr;
}

KXOffloadJobRef KXCopyJobScene::makeOffloadJob(const QString& pattern,
                                               const std::function<void(KXGeneralCopyOptions&)>& configure,
                                               const QString& secondPattern)
{
    QList<KXCopyJobDestination> destinations;
    for (const KXVolumeRef& volume : {dest1, dest2})
        destinations.append({secondOnFirstVolume ? dest1 : volume,
                             (secondOnFirstVolume && volume == dest2 ? QStringLiteral("/second/") : QStringLiteral("/")) +
                                 (volume == dest2 && !secondPattern.isNull() ? secondPattern : pattern)});
    QList<KXVideoClipRef> clips;
    for (const QString& name : std::as_const(clipNames))
        clips.append(clip(name));
    return kxCopyJobMakeOffloadJob(library.context.get(), card, QStringLiteral("Card"), destinations, clips, configure);
}

KXJobOperationRef KXCopyJobScene::submitJob(const KXActivityJobRef& job)
{
    return kxCopyJobSubmit(job);
}

KXJobOperationRef KXCopyJobScene::runJob(const KXActivityJobRef& job, int timeoutMs)
{
    const KXJobOperationRef operation = submitJob(job);
    if (!operation)
        return nullptr;
    // Labels are written on a queue of their own after copying, so it has to be empty too before a
    // test reads tags. On a timeout the steps below still run, and null is returned.
    const bool done = library.spinUntil(
        [&] {
            return operation->isFinished() && job->isFinished() && KXCopyJobOperation::labelQueue().operationCount() == 0;
        },
        timeoutMs);
    // The main thread's queued records (destinations, the job's end) run before this returns.
    library.spinUntil([] { return false; }, 200);
    KXWorkDispatcher::sharedDispatcher().updateTaskTimerFired();
    return done ? operation : nullptr;
}
