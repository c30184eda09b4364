// The row texts of a 10,000-task offload job and the frame counts of a 500-task render job,
// read through their keys as the activity views read them, against hand-written loops that sum
// the same stored fields and format the same texts.
#include "bench/library/KXActivityBench.h"

#include "bench/KorvaneBenchGoal.h"

#include "datastore/KDManagedObjectContext.h"
#include "datastore/KDModelManager.h"
#include "extensions/strings/KUStringDuration.h"
#include "model/KXActivityJob.h"
#include "model/KXActivityTask.h"
#include "model/KXClock.h"
#include "model/KXCopyTask.h"
#include "model/KXOffloadJob.h"
#include "model/KXRenderConfiguration.h"
#include "model/KXRenderJob.h"
#include "model/KXRenderPreset.h"
#include "model/KXRenderTask.h"
#include "model/KXTimecodeRange.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoResource.h"
#include "model/KXVideoVersion.h"
#include "model/KXWorkState.h"
#include "platform/store/KPManagedObjectModel.h"
#include "shared/library/KXActivityDisplay.h"
#include "utilities/text/KUStringFileSize.h"

#include <QDir>
#include <cstdio>

namespace {

// Builds two jobs in a fresh managed object context, then gets the same results from each in two
// ways: by a direct walk over the tasks, and by asking the job for its keys. The results must be
// equal and the keys may take at most twice the time of the walk. Both ways read the elapsed time
// from KXClock, which is pinned for the whole bench, so the texts can be compared character by
// character. The builders run outside the timed calls, and the walks rely on the task types that
// the builders insert.
constexpr int kActivityBenchCopyTasks = 10000;
constexpr int kActivityBenchRenderTasks = 500;
// The pinned clock stands 600 seconds after this start, which fixes the elapsed time and the
// average speeds of both jobs.
const QDateTime kActivityBenchStart = QDateTime(QDate(2026, 3, 1), QTime(10, 0), Qt::UTC);

// The rendering layer's export settings as far as the display reads them.
class KXActivityBenchExportSettings : public KPObject
{
    KP_OBJECT(KXActivityBenchExportSettings)
public:
    // The hand-written render walk reads this key by name through valueForKey, so the spelling
    // here and there must stay the same.
    explicit KXActivityBenchExportSettings(bool limit) { declareStoredKey(QStringLiteral("limitToInOutPoints"), limit); }
};

template <typename T> std::shared_ptr<T> activityBenchInsert(KDManagedObjectContext* c, const QString& entity)
{
    // The cast gives null when the entity's object is not a T. The builders use the result
    // unchecked, so the entity name and T must be changed together.
    return std::dynamic_pointer_cast<T>(c->insertNewObjectForEntityForName(entity));
}

// A running offload: a third of its tasks finished, a third copying at half their progress with
// a speed, a third waiting.
KXOffloadJobRef activityBenchOffload(KDManagedObjectContext* c)
{
    auto job = activityBenchInsert<KXOffloadJob>(c, QStringLiteral("OffloadJob"));
    job->setStartDate(kActivityBenchStart);
    job->setStateIdentifier(KXWorkState::startedWorkState()->identifier());
    job->setProgress(0.5);
    const QString states[] = {KXWorkState::finishedSuccessfullyWorkState()->identifier(),
                              KXWorkState::startedWorkState()->identifier(), KXWorkState::scheduledWorkState()->identifier()};
    for (int i = 0; i < kActivityBenchCopyTasks; ++i) {
        auto task = activityBenchInsert<KXCopyTask>(c, QStringLiteral("CopyTask"));
        auto resource = activityBenchInsert<KXVideoResource>(c, QStringLiteral("VideoResource"));
        // Sizes rise by one byte per task, from 1,000,000 to 1,009,999, and add up to
        // 10,049,995,000 bytes, so a skipped or doubled task changes the sum.
        resource->setFileSize(1000000 + i);
        task->setSourceResource(resource);
        task->setStateIdentifier(states[i % 3]);
        // State and progress follow the same remainder: of the 10,000 tasks, 3,334 are finished at
        // 1.0, 3,333 run at 0.5 and 3,333 wait at 0.0.
        task->setProgress(i % 3 == 0 ? 1.0 : i % 3 == 1 ? 0.5 : 0.0);
        if (i % 3 == 1)
            task->setCurrentSpeed(50000000);
        task->setJob(job);
    }
    return job;
}

// The four texts from the stored fields in one walk over the tasks.
QStringList activityBenchHandOffloadTexts(const KXOffloadJob& job)
{
    quint64 size = 0;
    quint64 copied = 0;
    double speed = 0;
    qsizetype tasks = 0;
    for (const KXActivityTaskRef& task : job.children()) {
        // The unchecked cast holds because activityBenchOffload gives the job copy tasks only.
        const auto* copy = static_cast<const KXCopyTask*>(task.get());
        const KXVideoResourceRef resource = copy->sourceResource();
        const quint64 bytes = resource ? quint64(resource->fileSize().value_or(0)) : 0;
        ++tasks;
        size += bytes;
        const KXWorkStateKind kind = task->stateKind();
        // A finished task counts in full whatever its progress says, and a failed one adds
        // nothing. The others go through float and are cut to whole bytes at each task: 1,000,000
        // plus half of 1,000,001 gives 1,500,000. Above 16,777,216 a float can no longer hold
        // every whole number, so even a waiting task can round the sum. Summing in double or in
        // another order could change the text and break the comparison.
        if (kind == KXWorkStateKind::FinishedSuccessfully)
            copied += bytes;
        else if (kind != KXWorkStateKind::FinishedUnsuccessfully)
            copied = quint64(float(copied) + float(bytes) * float(task->progress().value_or(0.0)));
        // Only running tasks add speed, here 3,333 times 50,000,000 bytes per second.
        if (kind == KXWorkStateKind::Started)
            speed += task->currentSpeed().toDouble();
    }
    const double seconds = double(job.startDate().msecsTo(KXClock::currentDateTimeUtc())) / 1000.0;
    const QString transferred = KUStringFileSize::humanReadableFileSizeStringFromByteCount(copied) + QLatin1Char('/') +
                                KUStringFileSize::humanReadableFileSizeStringFromByteCount(size);
    const QString speedText = KUStringFileSize::humanReadableCopySpeedStringFromBytesPerSecond(quint64(speed));
    // The remaining time is taken from the job itself, so this part of the text checks the
    // formatting and not the estimate.
    const QString information =
        QStringLiteral("Elapsed: ") + KUStringDuration::humanReadableStringForDuration(float(seconds)) +
        QStringLiteral(" | Remaining: ") + KUStringDuration::humanReadableStringForDuration(float(job.remainingTime())) +
        QStringLiteral(" | Transferred: ") + transferred + QStringLiteral(" | Avg.Speed: ") +
        KUStringFileSize::humanReadableFileSizeStringFromByteCount(quint64(double(copied) / seconds)) + QStringLiteral("/s");
    // The order is that of the keys in activityBenchOffloadTexts. The speed text stands twice
    // because a running job is expected to show it both as its state and as its speed.
    return {information, speedText, speedText, tasks ? transferred : QString()};
}

QStringList activityBenchOffloadTexts(const KXOffloadJob& job)
{
    QStringList texts;
    for (const char* key : {"transferInformationString", "beautifiedStateString", "speedStringForDisplay", "processed"})
        texts.append(job.valueForKey(QLatin1String(key)).toString());
    return texts;
}

// A running render job over 500 tasks, each of one clip version in two configurations, one of
// them limited to the in and out points.
KXRenderJobRef activityBenchRender(KDManagedObjectContext* c, QList<KPObjectRef>& keep)
{
    auto job = activityBenchInsert<KXRenderJob>(c, QStringLiteral("RenderJob"));
    job->setStartDate(kActivityBenchStart);
    job->setStateIdentifier(KXWorkState::startedWorkState()->identifier());
    job->setProgress(0.5);
    QList<KXRenderConfigurationRef> configurations;
    for (bool limit : {true, false}) {
        auto preset = activityBenchInsert<KXRenderPreset>(c, QStringLiteral("RenderPreset"));
        auto settings = std::make_shared<KXActivityBenchExportSettings>(limit);
        preset->setRenderingExportSettings(settings);
        // The caller's list holds a reference to the settings, so they outlive this function
        // whether or not the preset keeps them.
        keep.append(settings);
        auto configuration = activityBenchInsert<KXRenderConfiguration>(c, QStringLiteral("RenderConfiguration"));
        configuration->setRenderPreset(preset);
        job->addRenderConfigurationsObject(configuration);
        configurations.append(configuration);
    }
    for (int i = 0; i < kActivityBenchRenderTasks; ++i) {
        auto clip = activityBenchInsert<KXVideoClip>(c, QStringLiteral("VideoClip"));
        clip->setDuration(1000 + i);
        clip->setFps(25);
        auto range = activityBenchInsert<KXTimecodeRange>(c, QStringLiteral("TimecodeRange"));
        range->setStartFrame(0);
        // The end frame is inclusive, so frames 0 to 999 + i make 1000 + i frames, the same as the
        // clip's duration.
        range->setEndFrameInclusive(999 + i);
        clip->setTimecodeRange(range);
        auto version = activityBenchInsert<KXVideoVersion>(c, QStringLiteral("VideoVersion"));
        version->setVideoClip(clip);
        version->setInPoint(10);
        // In point 10 and inclusive out point 500 span 491 frames. The shortest clip has 1,000, so
        // the limited and the unlimited configuration differ for every task.
        version->setOutPointInclusive(500);
        auto task = activityBenchInsert<KXRenderTask>(c, QStringLiteral("RenderTask"));
        task->setStateIdentifier(KXWorkState::startedWorkState()->identifier());
        task->addSourceVersionsObject(version);
        task->setRenderConfigurations(configurations);
        task->setJob(job);
    }
    return job;
}

// The frames and the exported length over the same versions and configurations.
std::pair<quint64, QString> activityBenchHandRender(const KXRenderJob& job)
{
    quint64 frames = 0;
    quint64 clipFrames = 0;
    double seconds = 0;
    for (const KXActivityTaskRef& task : job.children()) {
        const auto* render = static_cast<const KXRenderTask*>(task.get());
        const QList<KXRenderConfigurationRef> configurations = render->renderConfigurations();
        for (const KXVideoVersionRef& version : render->sourceVersions()) {
            const KXVideoClipRef clip = version->videoClip();
            // Frames are counted once for each pair of version and configuration, while the clip's
            // frames and seconds below are added once for each version.
            for (const KXRenderConfigurationRef& configuration : configurations)
                frames += quint64(
                    version->frameCountByRestrictingToInOutPoints(configuration->renderPreset()
                                                                      ->renderingExportSettings()
                                                                      ->valueForKey(QStringLiteral("limitToInOutPoints"))
                                                                      .toBool()));
            clipFrames += quint64(clip->duration().value_or(0));
            // The division is done in float and widened afterwards; a clip of 1,000 frames at 25
            // fps adds 40 seconds. Without a frame rate, 24 is used.
            seconds += double(float(clip->duration().value_or(0)) / float(clip->fps().value_or(24)));
        }
    }
    const double duration = double(job.startDate().msecsTo(KXClock::currentDateTimeUtc())) / 1000.0;
    // The clips hold 624,750 frames in all; at progress 0.5 over 600 seconds that gives 520.6 fps.
    const QString text =
        QStringLiteral("Exported length: ") + KUStringDuration::humanReadableStringForTimeInterval(seconds) +
        QString::asprintf(" | Avg.Speed: %.1f fps", double(float(clipFrames) * float(job.progress().value_or(0)) / duration));
    return {frames, text};
}

std::pair<quint64, QString> activityBenchRenderValues(const KXRenderJob& job)
{
    return {job.valueForKey(QStringLiteral("numberOfFrames")).toULongLong(),
            job.valueForKey(QStringLiteral("transferInformationString")).toString()};
}

} // namespace

bool kxActivityBench(const QString& folder)
{
    bool ok = true;
    // The builders set task states directly on new objects, so validation is off while they run.
    // This switch and the clock are static settings, and both are put back before the return.
    KXActivityTask::setStateValidationEnabled(false);
    KXClock::setCurrentDateTimeFunction([] { return kActivityBenchStart.addSecs(600); });
    KDModelManager manager(QDir(folder).filePath(QStringLiteral("Activity.kxdb")),
                           KPManagedObjectModel::installedModelFilePaths().last());
    const KDManagedObjectContextRef context = manager.registerNewManagedObjectContextWithName(QStringLiteral("main"));
    KDManagedObjectContext* c = context.get();
    {
        const KXOffloadJobRef job = activityBenchOffload(c);
        QStringList hand;
        QStringList texts;
        // The job is already built, so only the reading is timed. The variable keeps the last
        // run's texts for the comparison.
        const double handTime = korvaneBenchFastest(7, [&] { hand = activityBenchHandOffloadTexts(*job); });
        const double textsTime = korvaneBenchFastest(7, [&] { texts = activityBenchOffloadTexts(*job); });
        std::printf("offload row of %d tasks: hand %.2f ms, keys %.2f ms%s\n  %s\n", kActivityBenchCopyTasks, handTime * 1e3,
                    textsTime * 1e3, texts == hand ? "" : " (texts differ)", qPrintable(texts.join(QStringLiteral(" || "))));
        // The &= form still evaluates the goal after a mismatch, so the ratio is measured in
        // either case.
        ok &= texts == hand;
        ok &= korvaneBenchGoal("offload row texts / hand-written loop", textsTime / handTime, "<=", 2.0, "x");
    }
    {
        // Declared before the job, the list is destroyed after it, and the settings stay alive as
        // long as the job reference does.
        QList<KPObjectRef> keep;
        const KXRenderJobRef job = activityBenchRender(c, keep);
        std::pair<quint64, QString> hand;
        std::pair<quint64, QString> values;
        const double handTime = korvaneBenchFastest(7, [&] { hand = activityBenchHandRender(*job); });
        const double valuesTime = korvaneBenchFastest(7, [&] { values = activityBenchRenderValues(*job); });
        std::printf("render job of %d tasks: hand %.2f ms, keys %.2f ms, %llu frames%s\n", kActivityBenchRenderTasks,
                    handTime * 1e3, valuesTime * 1e3, static_cast<unsigned long long>(values.first),
                    values == hand ? "" : " (values differ)");
        ok &= values == hand;
        ok &= korvaneBenchGoal("render frames and text / bare loop", valuesTime / handTime, "<=", 2.0, "x");
    }
    KXClock::setCurrentDateTimeFunction({});
    KXActivityTask::setStateValidationEnabled(true);
    return ok;
}
