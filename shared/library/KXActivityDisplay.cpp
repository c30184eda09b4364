/*
 * Computes what the activity rows show for jobs and tasks, and publishes those values as named
 * keys on the model classes. While the program starts, one initializer registers a getter per key;
 * a getter casts the object to its class, calls the matching display function and wraps the result
 * in a QVariant. The display functions keep no state: they read the job or task, choose by its
 * dynamic type and its state, and format the result with the small helpers at the top. Job values
 * are mostly built from the job's tasks, either by summing task values or by taking the first
 * suitable task by creation date. A null string or an empty optional travels through the getters
 * as an invalid QVariant, meaning that there is nothing to show.
 */
#include "shared/library/KXActivityDisplay.h"

#include "extensions/strings/KUStringDuration.h"
#include "model/KXActivityJob.h"
#include "model/KXActivityTask.h"
#include "model/KXChecksumJob.h"
#include "model/KXCopyJob.h"
#include "model/KXCopyTask.h"
#include "model/KXDestinationPath.h"
#include "model/KXFolder.h"
#include "model/KXGeneralCopyOptionsBlob.h"
#include "model/KXImageNames.h"
#include "model/KXOffloadJob.h"
#include "model/KXProjectInfo.h"
#include "model/KXRelinkJob.h"
#include "model/KXRelinkTask.h"
#include "model/KXRenderConfiguration.h"
#include "model/KXRenderJob.h"
#include "model/KXRenderPreset.h"
#include "model/KXRenderTask.h"
#include "model/KXVerifyJob.h"
#include "model/KXVerifyTask.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoResource.h"
#include "model/KXVideoVersion.h"
#include "platform/core/KPException.h"
#include "platform/core/KPKeyExtensions.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/core/KPPathString.h"
#include "reports/attributes/KXActivityAttributes.h"
#include "reports/attributes/KXVideoClipAttributes.h"
#include "utilities/text/KUStringFileSize.h"

#include <QMap>
#include <algorithm>
#include <cmath>

namespace {

// The "Remaining" part of a running job's text spells this separator out in its own literal, so a
// change here has to be made there too.
const QString kKXSeparator = QStringLiteral(" | ");

// Puts the separator in only when text already holds something, so callers can append optional
// parts in sequence without knowing which earlier ones were left out. "Duration: 5s" and
// "Transferred: 1 MB" become "Duration: 5s | Transferred: 1 MB", while the same second part on an
// empty text stands alone.
void kxAppendPart(QString& text, const QString& part)
{
    if (!text.isEmpty())
        text += kKXSeparator;
    text += part;
}

QString kxDurationText(double seconds)
{
    return KUStringDuration::humanReadableStringForDuration(float(seconds));
}

// Each link from the job to the project and on to the folder may be missing. A break anywhere,
// including a null job, gives a null string, which kxText later turns into no value.
QString kxProjectFolderName(const KXActivityJob* job)
{
    const KXProjectInfoRef project = job ? job->project() : nullptr;
    const KXFolderRef folder = project ? project->folder() : nullptr;
    return folder ? folder->name() : QString();
}

// Gives the job's tasks, oldest first, to callers that let the earliest suitable task decide.
QList<KXActivityTaskRef> kxTasksByCreationDate(const KXActivityJob& job)
{
    // This is a local list, so removing and sorting leave the job's own children as they are.
    QList<KXActivityTaskRef> tasks = job.children();
    // Nulls have to go before the sort, because the comparison dereferences both of its arguments.
    tasks.removeAll(nullptr);
    // The stable sort keeps tasks with equal creation dates in their order among the children, so
    // the choice of the first one does not vary between calls.
    std::stable_sort(tasks.begin(), tasks.end(), [](const KXActivityTaskRef& a, const KXActivityTaskRef& b) {
        return a->creationDate() < b->creationDate();
    });
    return tasks;
}

// The text of the first failed task by creation date that has one; "Failed" when none has.
QString kxFailedTaskText(const KXActivityJob& job, QString (KXActivityTaskProperties::*text)() const)
{
    // A null result sets a job that has not failed apart from one that failed without any message.
    if (!job.isFailed())
        return {};
    for (const KXActivityTaskRef& task : kxTasksByCreationDate(job))
        if (task->isFailed())
            if (const QString value = (task.get()->*text)(); !value.isEmpty())
                return value;
    return QStringLiteral("Failed");
}

// A state outside the three cases gives a null name, which means no image.
QString kxStateImageName(KXWorkStateKind kind)
{
    switch (kind) {
    case KXWorkStateKind::FinishedSuccessfully:
        return KXActivityImageNameTinyFinished;
    case KXWorkStateKind::FinishedUnsuccessfully:
        return KXActivityImageNameTinyFailed;
    case KXWorkStateKind::Started:
        return KXActivityImageNameTinyRunning;
    default:
        return {};
    }
}

QString kxFrameSpeed(float framesPerSecond)
{
    return QString::asprintf("%.1f FPS", double(framesPerSecond));
}

// The early return avoids a division by zero and writes "0 FPS" without a decimal. Otherwise 240
// frames in 10 seconds give "24.0 FPS".
QString kxFrameRate(quint64 frames, double seconds)
{
    if (frames == 0 || seconds == 0)
        return QStringLiteral("0 FPS");
    return kxFrameSpeed(float(double(frames) / seconds));
}

QString kxFramesProcessed(quint64 rendered, quint64 all)
{
    // The casts match the signed 64-bit type that %lld expects; a variadic call does not convert
    // its arguments to fit the format.
    return QString::asprintf("%lld frames / %lld frames", qlonglong(rendered), qlonglong(all));
}

// Reads the task's current speed as a number, in frames per second for render tasks and bytes per
// second for the others. Whatever does not parse, is not finite or is not positive becomes 0, so
// it cannot spoil a job's sum, and the later conversion to an unsigned integer never meets a
// negative or NaN value.
double kxSpeedOf(const KXActivityTask& task)
{
    bool ok = false;
    const double speed = task.currentSpeed().toDouble(&ok);
    return ok && std::isfinite(speed) && speed > 0 ? speed : 0.0;
}

// The cast drops the fraction of a byte, and it needs a finite value that is not negative, as
// kxSpeedOf provides.
QString kxCopySpeed(double bytesPerSecond)
{
    return KUStringFileSize::humanReadableCopySpeedStringFromBytesPerSecond(quint64(bytesPerSecond));
}

// The clip versions of a render task with the limit flag of each configuration's preset.
template <typename Visit> void kxForEachRender(const KXRenderTask& task, Visit visit)
{
    // Calls visit once for each pair of clip version and configuration, so 2 versions with 3
    // configurations give 6 calls. The frame count and the clip duration of a render task both
    // rest on this pairing.
    const QList<KXRenderConfigurationRef> configurations = task.renderConfigurations();
    // The flags are read once up front, because each one goes through a key lookup on the preset's
    // settings and would otherwise be looked up again for every version.
    QList<bool> limits;
    limits.reserve(configurations.size());
    for (const KXRenderConfigurationRef& configuration : configurations) {
        const KXRenderPresetRef preset = configuration ? configuration->renderPreset() : nullptr;
        // A missing configuration or preset still adds an entry, with the limit off, so it counts
        // as a render of the full clip instead of dropping out.
        limits.append(preset && KXRenderPresetDisplay::limitToInOutPoints(*preset));
    }
    for (const KXVideoVersionRef& version : task.sourceVersions()) {
        if (!version)
            continue;
        const KXVideoClipRef clip = version->videoClip();
        // A version without a clip is left out for all configurations, since visit receives the
        // clip by reference.
        if (!clip)
            continue;
        for (bool limit : limits)
            visit(*version, *clip, limit);
    }
}

// Tests for null and not for empty: a null string becomes an invalid QVariant, while a string that
// is empty but not null stays a string value.
QVariant kxText(const QString& text)
{
    return text.isNull() ? QVariant() : QVariant(text);
}

// The cast is not checked at run time. A getter using it must be registered under the name of T or
// of a class derived from T, otherwise it reads the object as the wrong type.
template <typename T> const T& kxAs(const KPObject& object)
{
    return static_cast<const T&>(object);
}

// The lambda runs while the program's static objects are being initialized, and its registrations
// are the whole purpose; the constant only gives it a place to run. The getters are stored here
// and called later, so no job or task has to exist yet.
[[maybe_unused]] const bool gKXActivityDisplayKeys = [] {
    using KPKeyExtensions::registerKey;
    const QString job = QStringLiteral("KXActivityJob");
    const QString task = QStringLiteral("KXActivityTask");
    const QStringList state = {QStringLiteral("state")};
    // These are the stored values that the job's transfer text is built from, named as its
    // dependencies so that the text is refreshed along with them.
    const QStringList jobTransfer = {QStringLiteral("progress"), QStringLiteral("startDate"), QStringLiteral("finishDate"),
                                     QStringLiteral("isFinished"), QStringLiteral("isFailed")};
    // Turns a plain display function into a getter that takes a generic object and returns a
    // QVariant. Functions returning numbers or optionals do not fit this signature and get lambdas
    // of their own below.
    const auto jobText = [](QString (*function)(const KXActivityJob&)) {
        return [function](const KPObject& o) { return kxText(function(kxAs<KXActivityJob>(o))); };
    };
    const auto taskText = [](QString (*function)(const KXActivityTask&)) {
        return [function](const KPObject& o) { return kxText(function(kxAs<KXActivityTask>(o))); };
    };

    registerKey(job, QStringLiteral("transferInformationString"), jobText(KXJobDisplay::transferInformationString),
                jobTransfer);
    // Jobs are the top level and have no parent value, while the same key on a task gives its job,
    // so both kinds of row can be asked with one name.
    registerKey(job, QStringLiteral("parent"), [](const KPObject&) { return QVariant(); });
    registerKey(job, QStringLiteral("correspondingProject"), jobText(KXJobDisplay::correspondingProject));
    registerKey(job, QStringLiteral("beautifiedStateString"), jobText(KXJobDisplay::beautifiedStateString), state);
    registerKey(job, QStringLiteral("shortErrorMessage"), jobText(KXJobDisplay::shortErrorMessage), state);
    registerKey(job, QStringLiteral("detailedErrorMessage"), jobText(KXJobDisplay::detailedErrorMessage), state);
    // An absent estimate becomes an invalid value and not 0, which would read as a job about to
    // finish.
    registerKey(job, QStringLiteral("remainingTimeForDisplay"),
                [](const KPObject& o) {
                    const std::optional<double> seconds = KXJobDisplay::remainingTimeForDisplay(kxAs<KXActivityJob>(o));
                    return seconds ? QVariant(*seconds) : QVariant();
                },
                {QStringLiteral("remainingTime")});
    registerKey(job, QStringLiteral("speedStringForDisplay"), jobText(KXJobDisplay::speedStringForDisplay), state);
    registerKey(job, QStringLiteral("workTypeText"), jobText(KXJobDisplay::workTypeText));
    registerKey(job, QStringLiteral("numberOfLines"),
                [](const KPObject& o) { return QVariant(qlonglong(KXJobDisplay::numberOfLines(kxAs<KXActivityJob>(o)))); });
    registerKey(job, QStringLiteral("clipDurationInSeconds"),
                [](const KPObject& o) { return QVariant(KXJobDisplay::clipDurationInSeconds(kxAs<KXActivityJob>(o))); });
    // One getter serves the four kinds because KXJobDisplay::processed chooses the wording from
    // the object's dynamic type.
    for (const char* kind : {"KXVerifyJob", "KXRelinkJob", "KXChecksumJob", "KXRenderJob"})
        registerKey(QLatin1String(kind), QStringLiteral("processed"), jobText(KXJobDisplay::processed));
    const QString render = QStringLiteral("KXRenderJob");
    registerKey(render, QStringLiteral("numberOfFrames"),
                [](const KPObject& o) { return QVariant(qulonglong(KXJobDisplay::numberOfFrames(kxAs<KXRenderJob>(o)))); });
    registerKey(render, QStringLiteral("numberOfRenderedFrames"), [](const KPObject& o) {
        return QVariant(qulonglong(KXJobDisplay::numberOfRenderedFrames(kxAs<KXRenderJob>(o))));
    });
    registerKey(render, QStringLiteral("avgSpeed"),
                [](const KPObject& o) { return QVariant(KXJobDisplay::avgSpeed(kxAs<KXRenderJob>(o))); });

    registerKey(task, QStringLiteral("transferInformationString"), taskText(KXTaskDisplay::transferInformationString),
                {QStringLiteral("stateIdentifier")});
    registerKey(task, QStringLiteral("parent"),
                [](const KPObject& o) { return kpObjectValue(kxAs<KXActivityTask>(o).job()); });
    registerKey(task, QStringLiteral("correspondingProject"), taskText(KXTaskDisplay::correspondingProject));
    registerKey(task, QStringLiteral("beautifiedStateString"), taskText(KXTaskDisplay::beautifiedStateString), state);
    // Time is estimated for whole jobs only, so a task answers this key with no value.
    registerKey(task, QStringLiteral("remainingTimeForDisplay"), [](const KPObject&) { return QVariant(); });
    registerKey(task, QStringLiteral("speedStringForDisplay"), taskText(KXTaskDisplay::speedStringForDisplay),
                {QStringLiteral("currentSpeed"), QStringLiteral("state")});
    registerKey(task, QStringLiteral("isRead"), [](const KPObject&) { return QVariant(true); });
    registerKey(task, QStringLiteral("clipDurationInSeconds"), [](const KPObject& o) {
        const std::optional<double> seconds = KXTaskDisplay::clipDurationInSeconds(kxAs<KXActivityTask>(o));
        return seconds ? QVariant(*seconds) : QVariant();
    });
    registerKey(task, QStringLiteral("workTypeText"), taskText(KXTaskDisplay::workTypeText));
    registerKey(task, QStringLiteral("numberOfLines"),
                [](const KPObject& o) { return QVariant(qlonglong(KXTaskDisplay::numberOfLines(kxAs<KXActivityTask>(o)))); });
    for (const char* kind : {"KXVerifyTask", "KXRelinkTask", "KXRenderTask"})
        registerKey(QLatin1String(kind), QStringLiteral("processed"), taskText(KXTaskDisplay::processed));
    // Wraps each path as an object value and keeps the sorted order, so that a binding receives a
    // plain list.
    registerKey(QStringLiteral("KXCopyTask"), QStringLiteral("destinationPathsSortedAlphabetically"), [](const KPObject& o) {
        QVariantList paths;
        for (const KXDestinationPathRef& path : KXTaskDisplay::destinationPathsSortedAlphabetically(kxAs<KXCopyTask>(o)))
            paths.append(kpObjectValue(path));
        return QVariant(paths);
    });
    const QString renderTask = QStringLiteral("KXRenderTask");
    registerKey(renderTask, QStringLiteral("numberOfFrames"),
                [](const KPObject& o) { return QVariant(qulonglong(KXTaskDisplay::numberOfFrames(kxAs<KXRenderTask>(o)))); });
    registerKey(renderTask, QStringLiteral("numberOfRenderedFrames"), [](const KPObject& o) {
        return QVariant(qulonglong(KXTaskDisplay::numberOfRenderedFrames(kxAs<KXRenderTask>(o))));
    });
    registerKey(renderTask, QStringLiteral("avgSpeed"),
                [](const KPObject& o) { return QVariant(KXTaskDisplay::avgSpeed(kxAs<KXRenderTask>(o))); });
    // value(0) gives a null reference when the list is empty, where indexing would be out of
    // range.
    registerKey(renderTask, QStringLiteral("firstSourceVersion"),
                [](const KPObject& o) { return kpObjectValue(kxAs<KXRenderTask>(o).sourceVersions().value(0)); },
                {QStringLiteral("sourceVersions")});
    registerKey(renderTask, QStringLiteral("firstSourceResource"),
                [](const KPObject& o) { return kpObjectValue(kxAs<KXRenderTask>(o).sourceResources().value(0)); },
                {QStringLiteral("sourceResources")});

    registerKey(QStringLiteral("KXRenderPreset"), QStringLiteral("limitToInOutPoints"), [](const KPObject& o) {
        return QVariant(KXRenderPresetDisplay::limitToInOutPoints(kxAs<KXRenderPreset>(o)));
    });
    // The result exists only so that the lambda can initialize the constant.
    return true;
}();

} // namespace

// Jobs.

QString KXJobDisplay::transferInformationString(const KXActivityJob& job)
{
    // Render jobs are handled completely in the first branch, in frames and clip length; the other
    // kinds continue below it with byte counts.
    const double seconds = KXActivityJobAttributes::durationTimeInterval(job);
    // Both dates together mark a closed time span, which is worded as "Duration" and not as
    // "Elapsed".
    const bool bothDates = !job.startDate().isNull() && !job.finishDate().isNull();
    QString text = QStringLiteral("");
    if (const auto* render = dynamic_cast<const KXRenderJob*>(&job)) {
        if (bothDates)
            text = QStringLiteral("Duration: ") + kxDurationText(seconds);
        const QList<KXActivityTaskRef> tasks = render->children();
        // Written as a negated comparison so that NaN is turned away along with zero and negative
        // values; seconds is the divisor of the speed below.
        if (tasks.isEmpty() || !(seconds > 0))
            return text;
        // Each clip version counts once here, with its full length, whatever the number of
        // configurations or the in and out points. The totals can therefore differ from
        // numberOfFrames, which counts every configuration.
        quint64 frames = 0;
        double clipSeconds = 0;
        for (const KXActivityTaskRef& task : tasks) {
            const auto* renderTask = dynamic_cast<const KXRenderTask*>(task.get());
            if (!renderTask)
                continue;
            for (const KXVideoVersionRef& version : renderTask->sourceVersions())
                if (const KXVideoClipRef clip = version ? version->videoClip() : nullptr) {
                    // A missing length counts as 0, and a negative one is raised to 0 first,
                    // because converting it to an unsigned type would wrap to a huge number.
                    frames += quint64(std::max<qint64>(0, clip->duration().value_or(0)));
                    clipSeconds += KXVideoClipAttributes::durationInSeconds(*clip);
                }
        }
        // Progress scales the total to the share done so far, and a missing progress counts as 0.
        // With 1000 frames, a progress of 0.5 and 20 seconds the result is 1000 * 0.5 / 20 = 25.0
        // fps.
        const float fps = float(float(frames) * float(job.progress().value_or(0.0)) / seconds);
        kxAppendPart(text,
                     QStringLiteral("Exported length: ") + KUStringDuration::humanReadableStringForTimeInterval(clipSeconds));
        kxAppendPart(text, QString::asprintf("Avg.Speed: %.1f fps", double(fps)));
        return text;
    }
    if (bothDates) {
        text = QStringLiteral("Duration: ") + kxDurationText(seconds);
    } else if (!job.startDate().isNull() && job.isRunning()) {
        text = QStringLiteral("Elapsed: ") + kxDurationText(seconds);
        // The remaining time is added only when there is a usable estimate; without one the text
        // ends after the elapsed time.
        if (const std::optional<double> remaining = remainingTimeForDisplay(job))
            text += QStringLiteral(" | Remaining: ") + kxDurationText(*remaining);
    }
    const KXActivityJobAttributes::ByteCounts counts = KXActivityJobAttributes::byteCounts(job);
    // Without counted tasks the transfer part is left out, so the text does not claim a transfer
    // of nothing.
    if (counts.tasks > 0)
        kxAppendPart(text, QStringLiteral("Transferred: ") + KXActivityJobAttributes::transferred(counts));
    // The average needs a positive time span to divide by.
    if (seconds > 0)
        kxAppendPart(text, QStringLiteral("Avg.Speed: ") + KXActivityJobAttributes::avgSpeed(counts, seconds));
    return text;
}

QString KXJobDisplay::statusOfRestartedFromJobImageName(const KXActivityJob& job)
{
    const KXActivityJobRef restarted = job.restartedFrom();
    if (restarted) {
        const bool restartedAgain = !restarted->restartedBy().isEmpty();
        if (restarted->isFailed() && !restartedAgain)
            return KXActivityImageNameTinyFailed;
        if (restartedAgain)
            return KXActivityImageNameTinyRestarted;
        if (restarted->isFinished() && !job.isFailed())
            return KXActivityImageNameTinyFinished;
        if (restarted->isFinished() || restarted->isQueued())
            return restarted->isRunning() ? KXActivityImageNameTinyRunning : QString();
    }
    return KXActivityImageNameTinyRunning;
}

QString KXJobDisplay::correspondingProject(const KXActivityJob& job)
{
    return kxProjectFolderName(&job);
}

// A finished job gets a fixed word, a failed one its error and a started one its current speed, so
// a single cell can serve all states. Any other state gives null.
QString KXJobDisplay::beautifiedStateString(const KXActivityJob& job)
{
    switch (job.stateKind()) {
    case KXWorkStateKind::FinishedSuccessfully:
        return QStringLiteral("Complete");
    case KXWorkStateKind::FinishedUnsuccessfully:
        return shortErrorMessage(job);
    case KXWorkStateKind::Started:
        return speedStringForDisplay(job);
    default:
        return {};
    }
}

QString KXJobDisplay::stateImageName(const KXActivityJob& job)
{
    return kxStateImageName(job.stateKind());
}

// Shares its search with detailedErrorMessage; the two differ only in the task getter passed as a
// member pointer. The first failed task with a text in the requested form wins, so the two
// messages can come from different tasks.
QString KXJobDisplay::shortErrorMessage(const KXActivityJob& job)
{
    return kxFailedTaskText(job, &KXActivityTaskProperties::shortError);
}

QString KXJobDisplay::detailedErrorMessage(const KXActivityJob& job)
{
    return kxFailedTaskText(job, &KXActivityTaskProperties::error);
}

std::optional<double> KXJobDisplay::remainingTimeForDisplay(const KXActivityJob& job)
{
    if (!job.isRunning())
        return std::nullopt;
    const double seconds = job.remainingTime();
    // An infinite or NaN estimate is treated as no estimate, because it cannot be written as a
    // time.
    if (!std::isfinite(seconds))
        return std::nullopt;
    return seconds;
}

QString KXJobDisplay::speedStringForDisplay(const KXActivityJob& job)
{
    if (!job.isRunning())
        return {};
    // The job's kind fixes the unit for all its tasks, so frames and bytes are never added
    // together.
    const bool render = dynamic_cast<const KXRenderJob*>(&job) != nullptr;
    double bytes = 0;
    float frames = 0;
    job.visitTasks([&](const KXActivityTask& task, KXWorkStateKind state) {
        // Only started tasks count; a speed left over on a finished or failed task would otherwise
        // inflate the sum.
        if (state != KXWorkStateKind::Started)
            return;
        // Render speeds keep their fraction, so 12.5 and 11.5 give "24.0 FPS". Byte speeds are cut
        // to whole bytes per task before adding, so 10.6 and 20.7 give 30.
        if (render)
            frames += float(kxSpeedOf(task));
        else
            bytes += double(quint64(kxSpeedOf(task)));
    });
    // A running job without a started task still gets a text, for a speed of zero. Null is kept
    // for jobs that are not running.
    return render ? kxFrameSpeed(frames) : kxCopySpeed(bytes);
}

QString KXJobDisplay::workTypeText(const KXActivityJob& job)
{
    if (dynamic_cast<const KXCopyJob*>(&job))
        return QStringLiteral("Copy");
    if (dynamic_cast<const KXOffloadJob*>(&job)) {
        // The copy options of the oldest task decide.
        for (const KXActivityTaskRef& task : kxTasksByCreationDate(job))
            if (const auto* copy = dynamic_cast<const KXCopyTask*>(task.get())) {
                // Missing options or an unset flag count as verified; only an explicit true gives
                // the "unverified" wording.
                const KXGeneralCopyOptionsBlobRef options = copy->generalCopyOptions();
                if (options && options->shouldSkipVerification().value_or(false))
                    return QStringLiteral("Offload (unverified)");
                // Stops at the first copy task even when it does not skip verification, so later
                // tasks cannot change the label.
                break;
            }
        return QStringLiteral("Offload");
    }
    if (dynamic_cast<const KXVerifyJob*>(&job))
        return QStringLiteral("Verify");
    if (dynamic_cast<const KXRelinkJob*>(&job))
        return QStringLiteral("Relink");
    if (dynamic_cast<const KXChecksumJob*>(&job))
        return QStringLiteral("Scan");
    if (dynamic_cast<const KXRenderJob*>(&job))
        return QStringLiteral("Transcode");
    return QStringLiteral("Job");
}

QString KXJobDisplay::workTypeImageName(const KXActivityJob& job)
{
    if (dynamic_cast<const KXCopyJob*>(&job))
        return QStringLiteral("tb_copy");
    if (dynamic_cast<const KXOffloadJob*>(&job))
        return QStringLiteral("job_offload");
    if (dynamic_cast<const KXRenderJob*>(&job))
        return QStringLiteral("job_transcode");
    return {};
}

qint64 KXJobDisplay::numberOfLines(const KXActivityJob& job)
{
    // Kinds without destinations or configurations keep this single line.
    qsizetype lines = 1;
    if (const auto* copy = dynamic_cast<const KXCopyJob*>(&job))
        lines = copy->destinationPaths().size();
    else if (const auto* offload = dynamic_cast<const KXOffloadJob*>(&job))
        lines = offload->destinationPaths().size();
    else if (const auto* render = dynamic_cast<const KXRenderJob*>(&job))
        lines = render->renderConfigurations().size();
    // A row keeps one line of height even without destinations.
    return std::max<qint64>(1, lines);
}

double KXJobDisplay::clipDurationInSeconds(const KXActivityJob& job)
{
    double seconds = 0;
    // A task without a clip duration adds 0. A render task adds the longest of its renders and not
    // their sum, as KXTaskDisplay::clipDurationInSeconds defines it.
    for (const KXActivityTaskRef& task : job.children())
        if (task)
            seconds += KXTaskDisplay::clipDurationInSeconds(*task).value_or(0.0);
    return seconds;
}

// Render jobs count frames; verify, relink and checksum jobs show the size of their files. The
// remaining kinds, copy and offload among them, fall through to the transferred bytes.
QString KXJobDisplay::processed(const KXActivityJob& job)
{
    if (const auto* render = dynamic_cast<const KXRenderJob*>(&job))
        return kxFramesProcessed(numberOfRenderedFrames(*render), numberOfFrames(*render));
    if (dynamic_cast<const KXVerifyJob*>(&job) || dynamic_cast<const KXRelinkJob*>(&job) ||
        dynamic_cast<const KXChecksumJob*>(&job))
        return KXActivityJobAttributes::jobFilesSize(job);
    return KXActivityJobAttributes::transferred(job);
}

quint64 KXJobDisplay::numberOfFrames(const KXRenderJob& job)
{
    // The dynamic_cast gives null for a null child as well as for a task of another kind, so one
    // test skips both.
    quint64 frames = 0;
    for (const KXActivityTaskRef& task : job.children())
        if (const auto* render = dynamic_cast<const KXRenderTask*>(task.get()))
            frames += KXTaskDisplay::numberOfFrames(*render);
    return frames;
}

// A task reports 0 until it has finished successfully, so this count moves forward by whole tasks
// and not by single frames.
quint64 KXJobDisplay::numberOfRenderedFrames(const KXRenderJob& job)
{
    quint64 frames = 0;
    for (const KXActivityTaskRef& task : job.children())
        if (const auto* render = dynamic_cast<const KXRenderTask*>(task.get()))
            frames += KXTaskDisplay::numberOfRenderedFrames(*render);
    return frames;
}

QString KXJobDisplay::avgSpeed(const KXRenderJob& job)
{
    // Uses only the frames of finished tasks, so the result stays "0 FPS" until the first task is
    // done. The average in transferInformationString is scaled by progress instead and already
    // moves before that.
    return kxFrameRate(numberOfRenderedFrames(job), KXActivityJobAttributes::durationTimeInterval(job));
}

// Tasks.

QString KXTaskDisplay::transferInformationString(const KXActivityTask& task)
{
    QString text = QStringLiteral("");
    const double seconds = KXActivityTaskAttributes::durationTimeInterval(task);
    if (!task.startDate().isNull() && !task.finishDate().isNull())
        text = QStringLiteral("Duration: ") + kxDurationText(seconds);
    // Transfer figures are shown only after success; a failed task with both dates keeps just its
    // duration.
    if (task.stateKind() != KXWorkStateKind::FinishedSuccessfully)
        return text;
    // Stays 0 for tasks that are not copies, for a missing source resource and for an unknown
    // size, in which case the text reports zero bytes transferred.
    quint64 bytes = 0;
    if (const auto* copy = dynamic_cast<const KXCopyTask*>(&task))
        if (const KXVideoResourceRef resource = copy->sourceResource())
            bytes = quint64(std::max<qint64>(0, resource->fileSize().value_or(0)));
    kxAppendPart(text, QStringLiteral("Transferred: ") + KUStringFileSize::humanReadableFileSizeStringFromByteCount(bytes));
    // Leaves the average out when there is nothing to measure or no time to divide by. A file of
    // 1000 bytes copied in 4 seconds gives 250 bytes per second.
    if (bytes != 0 && seconds > 0)
        kxAppendPart(text,
                     QStringLiteral("Avg.Speed: ") +
                         KUStringFileSize::humanReadableFileSizeStringFromByteCount(quint64(double(float(bytes)) / seconds)) +
                         QStringLiteral("/s"));
    return text;
}

QString KXTaskDisplay::correspondingProject(const KXActivityTask& task)
{
    // Holding the reference in a local keeps the job alive while the helper works on the raw
    // pointer.
    const KXActivityJobRef job = task.job();
    return kxProjectFolderName(job.get());
}

QString KXTaskDisplay::beautifiedStateString(const KXActivityTask& task)
{
    switch (task.stateKind()) {
    case KXWorkStateKind::FinishedSuccessfully:
        return QStringLiteral("Complete");
    case KXWorkStateKind::FinishedUnsuccessfully: {
        const QString error = task.shortError();
        // A failed task without a message still shows a word, so that its row does not look as if
        // nothing had happened.
        return error.isEmpty() ? QStringLiteral("Failed") : error;
    }
    case KXWorkStateKind::Started:
        return speedStringForDisplay(task);
    default:
        return {};
    }
}

QString KXTaskDisplay::stateImageName(const KXActivityTask& task)
{
    return kxStateImageName(task.stateKind());
}

// The unit follows the task's type: frames for a render task, bytes for every other one. A running
// task with no usable speed shows a speed of zero and not null.
QString KXTaskDisplay::speedStringForDisplay(const KXActivityTask& task)
{
    if (!task.isRunning())
        return {};
    if (dynamic_cast<const KXRenderTask*>(&task))
        return kxFrameSpeed(float(kxSpeedOf(task)));
    return kxCopySpeed(kxSpeedOf(task));
}

std::optional<double> KXTaskDisplay::clipDurationInSeconds(const KXActivityTask& task)
{
    if (const auto* copy = dynamic_cast<const KXCopyTask*>(&task)) {
        const KXVideoResourceRef resource = copy->sourceResource();
        // The clip is found through the owner of the source resource. A resource whose owner is
        // not a video clip has no duration, which is reported as nothing and not as 0.
        const auto clip = resource ? std::dynamic_pointer_cast<KXVideoClip>(resource->owner()) : nullptr;
        if (!clip)
            return std::nullopt;
        return KXVideoClipAttributes::durationInSeconds(*clip);
    }
    if (const auto* render = dynamic_cast<const KXRenderTask*>(&task)) {
        // The longest render counts, not the sum. For a clip of 60 seconds with in and out points
        // 20 seconds apart, one limited and one unlimited configuration give 60; a limited one
        // alone gives 20. Without anything to render the result is 0 and not nothing.
        double longest = 0;
        kxForEachRender(*render, [&](const KXVideoVersion& version, const KXVideoClip& clip, bool limit) {
            longest = std::max(longest, limit ? version.durationInSecondsRespectingInOutPoints()
                                              : KXVideoClipAttributes::durationInSeconds(clip));
        });
        return longest;
    }
    return std::nullopt;
}

QString KXTaskDisplay::workTypeText(const KXActivityTask& task)
{
    if (task.stateKind() == KXWorkStateKind::FinishedSuccessfully)
        return {};
    const QString status = task.status();
    // A failed task that had already made progress keeps its work label, while one that failed
    // before any progress shows none unless its status still names the work.
    const bool failedAfterProgress = task.isFailed() && task.progress().value_or(0.0) > 0;
    const bool verifying = status == QLatin1String("verify") || failedAfterProgress;
    if (dynamic_cast<const KXCopyTask*>(&task)) {
        // The "verify" status is tested first, so a copy that fails during verification reads
        // "Verify". With another status, a failure at a progress of 0.4 reads "Copy".
        if (status == QLatin1String("verify"))
            return QStringLiteral("Verify");
        if (status == QLatin1String("copy") || failedAfterProgress)
            return QStringLiteral("Copy");
        return {};
    }
    if (dynamic_cast<const KXVerifyTask*>(&task)) {
        if (!verifying)
            return {};
        // Scans and verifications use the same task type, so only the kind of the owning job tells
        // the two labels apart. A missing job matches neither cast.
        const KXActivityJobRef job = task.job();
        if (std::dynamic_pointer_cast<KXChecksumJob>(job))
            return QStringLiteral("Scan");
        if (std::dynamic_pointer_cast<KXVerifyJob>(job))
            return QStringLiteral("Verify");
        return QStringLiteral("");
    }
    if (dynamic_cast<const KXRelinkTask*>(&task))
        return verifying ? QStringLiteral("Verify") : QString();
    return {};
}

qint64 KXTaskDisplay::numberOfLines(const KXActivityTask& task)
{
    // destinationLines may come back empty, when the single line would only repeat the task's
    // name; the row still keeps one line of height.
    if (const auto* copy = dynamic_cast<const KXCopyTask*>(&task))
        return std::max<qint64>(1, destinationLines(*copy).size());
    return 1;
}

QString KXTaskDisplay::processed(const KXActivityTask& task)
{
    if (const auto* render = dynamic_cast<const KXRenderTask*>(&task))
        return kxFramesProcessed(numberOfRenderedFrames(*render), numberOfFrames(*render));
    if (dynamic_cast<const KXVerifyTask*>(&task) || dynamic_cast<const KXRelinkTask*>(&task))
        return KXActivityTaskAttributes::fileSize(task);
    return KXActivityTaskAttributes::transferred(task);
}

QList<KXDestinationPathRef> KXTaskDisplay::destinationPathsSortedAlphabetically(const KXCopyTask& task)
{
    QList<KXDestinationPathRef> paths = task.resolvedDestinationPaths();
    // The comparison below dereferences both paths, so null entries must be removed before
    // sorting.
    paths.removeAll(nullptr);
    std::stable_sort(paths.begin(), paths.end(), [](const KXDestinationPathRef& a, const KXDestinationPathRef& b) {
        return a->relativePath() < b->relativePath();
    });
    return paths;
}

QList<KXCopyDestinationLine> KXTaskDisplay::destinationLines(const KXCopyTask& task)
{
    // Keyed by the line's text as the label shows it: the icon, a no-break space and the file name.
    static const QString iconAndSpace = QString(QChar(0xFFFC)) + QChar(0x00A0);
    // Collects one entry per distinct label, so several destinations that would read the same
    // share a line.
    QMap<QString, KXCopyDestinationLine> lines;
    for (const KXDestinationPathRef& path : task.resolvedDestinationPaths()) {
        if (!path)
            continue;
        KXCopyDestinationLine line;
        line.path = path;
        line.onVolume = path->volumeInfo() != nullptr;
        // A destination on a volume is shown by its file name alone; without a volume the relative
        // path is all that is left to tell it by.
        line.text = line.onVolume ? kpLastPathComponent(path->relativePath()) : path->relativePath();
        // The prefix keeps a destination on a volume apart from one without, even when both have
        // the same text.
        const QString key = line.onVolume ? iconAndSpace + line.text : line.text;
        // The first path with a given key wins and is the one its line carries. Copies of clip.mov
        // to two volumes give one line, holding the path of the first.
        if (!lines.contains(key))
            lines.insert(key, line);
    }
    // Applies only to a single line on a volume. A lone destination without a volume stays visible
    // even when its text equals the task's name.
    if (lines.size() == 1 && lines.firstKey().startsWith(iconAndSpace) && lines.first().text == task.name())
        return {};
    // The map is ordered by key, where the icon character sorts after ordinary letters and would
    // push all volume lines to the end. Sorting again by text alone mixes both kinds: a.mov on a
    // volume comes before b.mov without one.
    QList<KXCopyDestinationLine> sorted = lines.values();
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const KXCopyDestinationLine& a, const KXCopyDestinationLine& b) { return a.text < b.text; });
    return sorted;
}

quint64 KXTaskDisplay::numberOfFrames(const KXRenderTask& task)
{
    quint64 frames = 0;
    kxForEachRender(task, [&](const KXVideoVersion& version, const KXVideoClip&, bool limit) {
        // Each configuration adds its own frames, so a version of 100 frames with two unlimited
        // configurations counts 200. A negative count is raised to 0 before the unsigned
        // conversion, which would otherwise wrap.
        frames += quint64(std::max<qint64>(0, version.frameCountByRestrictingToInOutPoints(limit)));
    });
    return frames;
}

quint64 KXTaskDisplay::numberOfRenderedFrames(const KXRenderTask& task)
{
    // All or nothing: a running or failed task counts as 0 frames, however far it got.
    return task.stateKind() == KXWorkStateKind::FinishedSuccessfully ? numberOfFrames(task) : 0;
}

QString KXTaskDisplay::avgSpeed(const KXRenderTask& task)
{
    // Gives "0 FPS" for a task that has not finished successfully, because its rendered frames are
    // then 0.
    return kxFrameRate(numberOfRenderedFrames(task), KXActivityTaskAttributes::durationTimeInterval(task));
}

bool KXRenderPresetDisplay::limitToInOutPoints(const KXRenderPreset& preset)
{
    const KPObjectRef settings = preset.renderingExportSettings();
    if (!settings)
        return false;
    // Only KPException is caught and read as no limit; an exception of another type passes on to
    // the caller.
    try {
        return settings->valueForKey(QStringLiteral("limitToInOutPoints")).toBool();
    } catch (const KPException&) {
        // Settings of a rendering layer that does not know the key yet.
        return false;
    }
}
