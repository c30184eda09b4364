/*
 * Builds a sample library for report tests and supplies helpers to run a generator and external
 * programs. The constructor fills the shared test context with two volumes, a project holding
 * clips, sidecars and residuals in one bin, and a finished copy job, then saves once and keeps the
 * outcome for the test to check. Files on the raid volume also exist on disk in a temporary
 * folder. Generator runs are driven by pumping the Qt event loop until a recording delegate has
 * been called.
 */
#include "reports/tests/KXReportFixture.h"

#include "model/KXActivityJob.h"
#include "model/KXCopyJob.h"
#include "model/KXCopyTask.h"
#include "model/KXFolder.h"
#include "model/KXHashInfo.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXResidual.h"
#include "model/KXSidecar.h"
#include "model/KXUserInfo.h"
#include "model/KXVersion.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoResource.h"
#include "model/KXVolume.h"
#include "model/KXWorkState.h"
#include "platform/core/KPError.h"
#include "platform/core/KPFolders.h"
#include "platform/core/KPMainThread.h"
#include "reports/tests/KXReportTestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

namespace {

// The cast gives null if the entity's object is not a T, and callers use the result at once, so
// entity name and type must match.
template <typename T> std::shared_ptr<T> kxInsert(const KDManagedObjectContextRef& context, const char* entity)
{
    return std::dynamic_pointer_cast<T>(context->insertNewObjectForEntityForName(QString::fromLatin1(entity)));
}

// Creates the resource record and, where the volume's mount folder exists, a real file of the same
// size. The relative path is appended to the mount path without a separator, so callers begin it
// with a slash.
KXVideoResourceRef kxFile(const KDManagedObjectContextRef& context, const KXVolumeRef& volume, const QString& relativePath,
                          qint64 bytes, const KXResourceOwnerRef& owner)
{
    const auto file = kxInsert<KXVideoResource>(context, "VideoResource");
    file->setRelativePath(relativePath);
    file->setFileSize(bytes);
    file->setVolume(volume);
    file->setOwner(owner);
    if (!volume->mountPath().isEmpty() && QDir(volume->mountPath()).exists()) {
        const QString path = volume->mountPath() + relativePath;
        // QFile does not create missing folders, so the parent path has to exist before opening.
        QDir().mkpath(QFileInfo(path).path());
        QFile data(path);
        if (data.open(QIODevice::WriteOnly))
            data.write(QByteArray(bytes, 'k'));
    }
    return file;
}

} // namespace

KXReportFixture::KXReportFixture(const QString& projectName, const QStringList& clipNames, const QString& comment)
{
    const KDManagedObjectContextRef context = KXReportTestModelManager::mainContext();
    mountPath = KPFolders::makeTemporaryFolder(QStringLiteral("raid"));
    raid = kxInsert<KXVolume>(context, "Volume");
    raid->setLabel(QStringLiteral("RAID"));
    // The project name is part of both volume identifiers, so fixtures with different project
    // names get different volumes in the shared context.
    raid->setDiskUuid(QStringLiteral("UUID-RAID-") + projectName);
    raid->setMountPath(mountPath);
    raid->setTotalCapacity(4000000000000);
    raid->setFreeCapacity(1500000000000);
    card = kxInsert<KXVolume>(context, "Volume");
    card->setLabel(QStringLiteral("A001"));
    card->setDiskUuid(QStringLiteral("UUID-CARD-") + projectName);
    card->setMountPath(QStringLiteral("/media/card/A001"));
    card->setIsOffline(true);

    project = XMManagedObjectContext::insertNewProjectWithName(context.get(), projectName);
    day = XMManagedObjectContext::insertNewFolderWithParent(context.get(), project, QStringLiteral("Day 1"));
    bin = XMManagedObjectContext::insertNewMediaBinWithParent(context.get(), day, QStringLiteral("A"));
    // For a project named "P" this is "/P/Day 1/A001/".
    const QString folder = QStringLiteral("/%1/Day 1/A001/").arg(projectName);
    for (int i = 0; i < 10; ++i) {
        const auto clip = kxInsert<KXVideoClip>(context, "VideoClip");
        // Clips beyond the end of clipNames get a padded number: i = 0 gives A001C001 and i = 9
        // gives A001C010. The movie files below use the numbered form whatever the clip is called.
        clip->setName(clipNames.value(i, QStringLiteral("A001C%1").arg(i + 1, 3, 10, QLatin1Char('0'))));
        clip->setCodec(QStringLiteral("ProRes 4444"));
        clip->setDuration(250 * (i + 1));
        clip->setFps(25.0);
        const auto info = kxInsert<KXUserInfo>(context, "UserInfo");
        info->setFlag(i < 2);
        // Labels run from 0 to 7 and clips 8 and 9 start again at 0 and 1. Ratings run from 0 to
        // 5, so clips 6 to 9 get 0 to 3.
        info->setLabel(i % 8);
        info->setRating(i % 6);
        info->setComment(comment);
        clip->setUserInfo(info);
        // The index is padded on the left to 32 and 40 characters, so each clip has its own pair:
        // clip 3 gets 31 times "a" and then "3".
        clip->addHashInfosObject(XMManagedObjectContext::insertNewHashInfoWithMD5Hash(
            context.get(), QStringLiteral("%1").arg(i, 32, 10, QLatin1Char('a')),
            QStringLiteral("%1").arg(i, 40, 10, QLatin1Char('b'))));
        // Sizes grow from 1000 to 10000 bytes, 55000 in total. Files are appended in step with
        // clips, so both lists share an index.
        raidFiles.append(kxFile(context, raid, folder + QStringLiteral("A001C%1.mov").arg(i + 1, 3, 10, QLatin1Char('0')),
                                1000 * (i + 1), clip));
        XMManagedObjectContext::insertNewVersionWithResourceOwner(context.get(), clip, bin->mediaBinInfo());
        clips.append(clip);
    }
    for (int i = 0; i < 2; ++i) {
        const auto sidecar = kxInsert<KXSidecar>(context, "Sidecar");
        sidecar->setName(QStringLiteral("A001C00%1.xml").arg(i + 1));
        // The returned file is not added to raidFiles, which would otherwise stop matching clips
        // by position.
        kxFile(context, raid, folder + sidecar->name(), 100, sidecar);
        XMManagedObjectContext::insertNewVersionWithResourceOwner(context.get(), sidecar, bin->mediaBinInfo());
        const auto residual = kxInsert<KXResidual>(context, "Residual");
        residual->setName(QStringLiteral("notes%1.txt").arg(i + 1));
        kxFile(context, raid, QStringLiteral("/%1/Day 1/Documents/notes%2.txt").arg(projectName).arg(i + 1), 100, residual);
        XMManagedObjectContext::insertNewVersionWithResourceOwner(context.get(), residual, bin->mediaBinInfo());
    }
    // Clip 0 came from the card by a finished copy task.
    const auto source = kxFile(context, card, QStringLiteral("/CLIPS/A001C001.mov"), 1000, clips.first());
    const auto job = kxInsert<KXCopyJob>(context, "CopyJob");
    const auto task = kxInsert<KXCopyTask>(context, "CopyTask");
    task->setSourceResource(source);
    task->setStateIdentifier(KXWorkState::finishedSuccessfullyWorkState()->identifier());
    task->setJob(job);
    // Taken once, so task and job share exactly the same 60 second span.
    const QDateTime finished = QDateTime::currentDateTimeUtc();
    task->setStartDate(finished.addSecs(-60));
    task->setFinishDate(finished);
    job->setStateIdentifier(KXWorkState::finishedSuccessfullyWorkState()->identifier());
    job->setStartDate(finished.addSecs(-60));
    job->setFinishDate(finished);
    // Closes the chain from the card file through the task to the raid file.
    raidFiles.first()->setDestinationOfCopyTask(task);
    KPError error;
    saved = context->save(&error);
    if (!saved) {
        saveError = error.localizedDescription();
        // One save can fail for several reasons; each nested error adds a line to the message.
        for (const QVariant& detail : error.userInfoValue(KPDetailedErrorsKey).toList())
            saveError += QLatin1Char('\n') + detail.value<KPError>().description();
    }
}

void KXRecordingFinish::reportGeneratorDidFinishWithSave(KXReportGenerator*, bool saved)
{
    // Stays false once a single call has arrived on another thread.
    onMainThread = onMainThread && KPMainThread::isMainThread();
    results.append(saved);
}

// Returns whether the delegate was called at all, not whether the report was saved; that is in
// finish.results. The generator is handed the address of finish, so finish must outlive any late
// call.
bool kxRunGenerator(const std::shared_ptr<KXReportGenerator>& generator, KXRecordingFinish& finish, int seconds)
{
    generator->setDidFinishDelegate(&finish);
    generator->generate();
    QDeadlineTimer deadline(seconds * 1000);
    // Skipped if generate() has already reported before returning.
    while (finish.results.isEmpty() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    // Late extra calls and the session's clearing.
    QDeadlineTimer settle(300);
    // This also runs after a timeout, so a result arriving within these 300 ms still makes the
    // function return true.
    while (!settle.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return !finish.results.isEmpty();
}

// Runs a program and returns its standard output only. The optional exitCode receives -1 if the
// process crashed.
QByteArray kxTool(const QString& program, const QStringList& arguments, int* exitCode, const QByteArray& input)
{
    QProcess process;
    process.start(program, arguments);
    if (!input.isEmpty()) {
        process.write(input);
        // Closing the channel signals end of input, which a program reading until the end waits
        // for.
        process.closeWriteChannel();
    }
    process.waitForFinished(120000);
    if (exitCode)
        *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return process.readAllStandardOutput();
}

bool kxHasTool(const QString& program)
{
    // Searches the executable path without starting the program; an empty result means it was not
    // found.
    return !QStandardPaths::findExecutable(program).isEmpty();
}
