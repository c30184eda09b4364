/*
 * Builds the jobs, tasks, clips and volumes that the activity display tests read, inserting them
 * into the model context of one fixture. The dates are offsets in seconds from kStart, and the
 * clock is held 90 seconds after it, so durations and speeds can be worked out by hand. The basic
 * builders fill one object; copyTask, renderJob and renderTask combine them into objects with
 * known byte and frame counts. State validation and the clock are static settings, changed for as
 * long as a library lives.
 */
#include "shared/library/tests/KXActivityTestLibrary.h"

#include "model/KXActivityJob.h"
#include "model/KXActivityTask.h"
#include "model/KXClock.h"
#include "model/KXCopyTask.h"
#include "model/KXDestinationPath.h"
#include "model/KXFolder.h"
#include "model/KXGeneralCopyOptionsBlob.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXRenderConfiguration.h"
#include "model/KXRenderPreset.h"
#include "model/KXRenderTask.h"
#include "model/KXTimecodeRange.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoResource.h"
#include "model/KXVideoVersion.h"
#include "model/KXVolume.h"
#include "platform/core/KPClassRegistry.h"

namespace {
// The rendering layer's export settings as far as the display reads them.
class KXTestExportSettings : public KPObject
{
    KP_OBJECT(KXTestExportSettings)
public:
    // The flag is a stored key without an accessor, so it is read through valueForKey under this
    // exact name.
    explicit KXTestExportSettings(bool limit = false) { declareStoredKey(QStringLiteral("limitToInOutPoints"), limit); }
};

// Zero is kStart itself; a negative offset gives a null date, the mark of a job or task that has
// not started or finished.
QDateTime kxAt(int offset)
{
    return offset < 0 ? QDateTime() : KXActivityTestLibrary::kStart.addSecs(offset);
}
} // namespace

KP_REGISTER_CLASS(KXTestExportSettings, KPObject);

// Validation goes off first, so the builders can put a new object straight into any state, such as
// finished, without the steps before it.
KXActivityTestLibrary::KXActivityTestLibrary()
{
    KXActivityTask::setStateValidationEnabled(false);
    // A job started at offset 0 without a finish date has thus been running for 1:30 minutes.
    KXClock::setCurrentDateTimeFunction([] { return kStart.addSecs(90); });
    project = XMManagedObjectContext::insertNewProjectWithName(context(), QStringLiteral("Feature"))->projectInfo();
}

// Puts back both static settings. With two libraries alive, the first to go does this for the
// other as well.
KXActivityTestLibrary::~KXActivityTestLibrary()
{
    KXClock::setCurrentDateTimeFunction({});
    KXActivityTask::setStateValidationEnabled(true);
}

// The entity name also becomes the job's name, and all jobs of a library share its one project.
// The creation date is kStart whatever the start offset.
KXActivityJobRef KXActivityTestLibrary::job(const QString& entity, const KXWorkStateRef& state, int startOffset,
                                            int finishOffset)
{
    auto job = fixture.insert<KXActivityJob>(entity);
    job->setName(entity);
    job->setProject(project);
    job->setCreationDate(kStart);
    job->setStartDate(kxAt(startOffset));
    job->setFinishDate(kxAt(finishOffset));
    job->setStateIdentifier(state->identifier());
    return job;
}

// The start date is kStart in any state, so the duration is at the same time the offset of the
// finish date. The creation offset is separate and serves to order tasks by age.
KXActivityTaskRef KXActivityTestLibrary::task(const QString& entity, const KXActivityJobRef& job,
                                              const KXWorkStateRef& state, double progress, int duration, int creationOffset)
{
    auto task = fixture.insert<KXActivityTask>(entity);
    task->setName(QStringLiteral("A001.mov"));
    task->setCreationDate(kxAt(creationOffset));
    task->setStartDate(kStart);
    task->setFinishDate(kxAt(duration));
    task->setStateIdentifier(state->identifier());
    task->setProgress(progress);
    // Setting the job is enough to make the task one of the job's children.
    task->setJob(job);
    return task;
}

KXActivityTaskRef KXActivityTestLibrary::copyTask(const KXActivityJobRef& job, qint64 bytes, const KXWorkStateRef& state,
                                                  double progress, const QString& shortError, int creationOffset, int duration)
{
    // The two offsets change places here: task takes the duration before the creation offset,
    // copyTask the other way round. Both are int, so a mix-up would compile.
    const KXActivityTaskRef copy = task(QStringLiteral("CopyTask"), job, state, progress, duration, creationOffset);
    std::dynamic_pointer_cast<KXCopyTask>(copy)->setSourceResource(resource(bytes));
    if (!shortError.isEmpty()) {
        copy->setShortError(shortError);
        // The error fails the task and dates its finish now: the dates are set again.
        copy->setError(QStringLiteral("error: ") + shortError);
        copy->setFinishDate(kxAt(duration));
        // The state is restored too, so the caller's choice holds whatever setError made of it.
        copy->setStateIdentifier(state->identifier());
    }
    return copy;
}

// Gives the task new options of its own, so that tasks of one job can differ. The task has to be a
// copy task, as the cast yields null for another type.
void KXActivityTestLibrary::skipVerification(const KXActivityTaskRef& copyTask, bool skip)
{
    auto options = fixture.insert<KXGeneralCopyOptionsBlob>(QStringLiteral("GeneralCopyOptionsBlob"));
    options->setShouldSkipVerification(skip);
    std::dynamic_pointer_cast<KXCopyTask>(copyTask)->setGeneralCopyOptions(options);
}

KXVideoResourceRef KXActivityTestLibrary::resource(qint64 bytes)
{
    auto resource = fixture.insert<KXVideoResource>(QStringLiteral("VideoResource"));
    resource->setFileSize(bytes);
    return resource;
}

// In and out points are both inclusive frame numbers; a negative one is left unset. For example,
// 500 frames at 25 fps with 100 and 299 make a clip of 20 seconds whose marked part is 299 - 100 +
// 1 = 200 frames, or 8 seconds.
KXVideoVersionRef KXActivityTestLibrary::clipVersion(qint64 frames, double fps, qint64 in, qint64 out)
{
    auto clip = fixture.insert<KXVideoClip>(QStringLiteral("VideoClip"));
    clip->setDuration(frames);
    clip->setFps(fps);
    auto range = fixture.insert<KXTimecodeRange>(QStringLiteral("TimecodeRange"));
    range->setStartFrame(0);
    // The last frame is inclusive: 500 frames end at 499. A clip of 0 frames ends at -1, one
    // before its start, which makes an empty range.
    range->setEndFrameInclusive(frames - 1);
    range->setFps(fps);
    clip->setTimecodeRange(range);
    auto version = fixture.insert<KXVideoVersion>(QStringLiteral("VideoVersion"));
    version->setVideoClip(clip);
    // Zero counts as set, since the first frame is a valid in point.
    if (in >= 0)
        version->setInPoint(in);
    if (out >= 0)
        version->setOutPointInclusive(out);
    return version;
}

// Makes a preset for each configuration, so changing the settings of one leaves the others alone.
KXRenderConfigurationRef KXActivityTestLibrary::configuration(bool limitToInOutPoints, const QString& presetName)
{
    auto preset = fixture.insert<KXRenderPreset>(QStringLiteral("RenderPreset"));
    preset->setName(presetName);
    preset->setRenderingExportSettings(std::make_shared<KXTestExportSettings>(limitToInOutPoints));
    auto configuration = fixture.insert<KXRenderConfiguration>(QStringLiteral("RenderConfiguration"));
    configuration->setRenderPreset(preset);
    return configuration;
}

// Two tasks with a clip of 1000 frames at 25 fps each: 2000 frames and 80 seconds in total. Job
// and tasks get the same progress, and the finish offset goes to the job alone.
KXActivityJobRef KXActivityTestLibrary::renderJob(const KXWorkStateRef& state, int finishOffset, double progress)
{
    const KXActivityJobRef render = job(QStringLiteral("RenderJob"), state, 0, finishOffset);
    render->setProgress(progress);
    for (int i = 0; i < 2; ++i) {
        const KXActivityTaskRef t = task(QStringLiteral("RenderTask"), render, state, progress);
        std::dynamic_pointer_cast<KXRenderTask>(t)->addSourceVersionsObject(clipVersion(1000, 25, -1, -1));
        std::dynamic_pointer_cast<KXRenderTask>(t)->addRenderConfigurationsObject(configuration(false));
    }
    return render;
}

// A finished state gets full progress and 4 seconds, for the job as for the task; another state
// gets half progress and no finish date. The two configurations render 200 and 500 frames, so a
// finished task makes 700 / 4 = 175 fps.
KXActivityTaskRef KXActivityTestLibrary::renderTask(const KXWorkStateRef& state)
{
    const bool finished = kxWorkStateIsFinished(kxWorkStateKind(state->identifier()));
    const KXActivityTaskRef t =
        task(QStringLiteral("RenderTask"), job(QStringLiteral("RenderJob"), state, 0, finished ? 4 : -1), state,
             finished ? 1.0 : 0.5, finished ? 4 : -1);
    auto render = std::dynamic_pointer_cast<KXRenderTask>(t);
    render->addSourceVersionsObject(clipVersion(500, 25, 100, 299));
    render->addRenderConfigurationsObject(configuration(true, QStringLiteral("Limited")));
    render->addRenderConfigurationsObject(configuration(false, QStringLiteral("Whole")));
    return t;
}

// The mount path is derived from the label, so different labels give different paths. It is a
// stored text; nothing is mounted or created there.
KXVolumeRef KXActivityTestLibrary::volume(const QString& label)
{
    auto volume = fixture.insert<KXVolume>(QStringLiteral("Volume"));
    volume->setLabel(label);
    volume->setMountPath(QStringLiteral("/media/korvane-tests/") + label);
    return volume;
}

// The volume may be null, which leaves a destination with a relative path alone.
KXDestinationPathRef KXActivityTestLibrary::destination(const KXVolumeRef& volume, const QString& relativePath)
{
    auto path = fixture.insert<KXDestinationPath>(QStringLiteral("DestinationPath"));
    path->setVolumeInfo(volume);
    path->setRelativePath(relativePath);
    return path;
}
