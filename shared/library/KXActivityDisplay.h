#pragma once

#include "model/KXModelForward.h"

#include <QList>
#include <QString>
#include <optional>

// The display texts, numbers and flags of the activity views' job and task rows
// (KXActivityJob(KXWorkDisplay), KXActivityTask(KXDisplay) and their kinds' refinements), each
// computed on every call from the stored values and the report values of KorvaneReports. Every
// function is also a key of its class, registered with the keys it depends on, so that
// bindings reach it by name; images are given here by their names (the interface library
// turns them into images and cell contents). A null text stands for nothing.
namespace KXJobDisplay {
// "Duration: …" or "Elapsed: … | Remaining: …", then "Transferred: …" and "Avg.Speed: …",
// joined by " | "; a render job's has "Exported length: …" in place of the transfer part.
QString transferInformationString(const KXActivityJob& job);
// The name of the small image of the job this one restarted (null for none).
QString statusOfRestartedFromJobImageName(const KXActivityJob& job);
// The name of the job's project folder.
QString correspondingProject(const KXActivityJob& job);
// "Complete", the short error, the speed, or nothing, by the state.
QString beautifiedStateString(const KXActivityJob& job);
// The state image beside that text: finished, failed, running; null otherwise.
QString stateImageName(const KXActivityJob& job);
// Of a failed job: the short error (detailed: the error) of its first failed task by creation
// date that has one, else "Failed"; null for a job that did not fail.
QString shortErrorMessage(const KXActivityJob& job);
QString detailedErrorMessage(const KXActivityJob& job);
// The remaining seconds while running and estimated.
std::optional<double> remainingTimeForDisplay(const KXActivityJob& job);
// The speed of the running tasks while the job runs ("12.5 MB/s"; a render job "24.0 FPS").
QString speedStringForDisplay(const KXActivityJob& job);
QString workTypeText(const KXActivityJob& job);
// "tb_copy", "job_offload", "job_transcode"; null for the other kinds.
QString workTypeImageName(const KXActivityJob& job);
// The row's height in lines: 1, or one per destination (copy, offload) or configuration (render).
qint64 numberOfLines(const KXActivityJob& job);
// The sum of the tasks' clip durations.
double clipDurationInSeconds(const KXActivityJob& job);
// The job kind's progress text: transferred bytes, file sizes or frames.
QString processed(const KXActivityJob& job);

// Render jobs: the frames of their render tasks.
quint64 numberOfFrames(const KXRenderJob& job);
quint64 numberOfRenderedFrames(const KXRenderJob& job);
// "%.1f FPS" of the rendered frames over the duration, "0 FPS" when either is 0.
QString avgSpeed(const KXRenderJob& job);
} // namespace KXJobDisplay

// One destination line of a copy task: the file name of a destination on a volume, the
// relative path alone of one without (its volume was deleted).
struct KXCopyDestinationLine
{
    QString text;
    KXDestinationPathRef path;
    bool onVolume = false;
};

namespace KXTaskDisplay {
// "Duration: …", "Transferred: …" and "Avg.Speed: …/s" joined by " | ".
QString transferInformationString(const KXActivityTask& task);
QString correspondingProject(const KXActivityTask& task);
QString beautifiedStateString(const KXActivityTask& task);
QString stateImageName(const KXActivityTask& task);
// While running: the copy speed of the current speed (a render task "%.1f FPS").
QString speedStringForDisplay(const KXActivityTask& task);
// A copy task's clip duration, a render task's longest; nothing for other tasks.
std::optional<double> clipDurationInSeconds(const KXActivityTask& task);
// The text of the work-type cell ("Copy", "Verify", "Scan", …; the image is always
// "file_import_ok"); null when the row shows none.
QString workTypeText(const KXActivityTask& task);
// At least 1; a copy task's number of destination lines.
qint64 numberOfLines(const KXActivityTask& task);
QString processed(const KXActivityTask& task);

// Copy tasks.
QList<KXDestinationPathRef> destinationPathsSortedAlphabetically(const KXCopyTask& task);
// The distinct destination lines in the order of their texts; none when the one line left is
// the source file's own name.
QList<KXCopyDestinationLine> destinationLines(const KXCopyTask& task);

// Render tasks: frames over every clip version and configuration.
quint64 numberOfFrames(const KXRenderTask& task);
// numberOfFrames once finished successfully, else 0.
quint64 numberOfRenderedFrames(const KXRenderTask& task);
QString avgSpeed(const KXRenderTask& task);
} // namespace KXTaskDisplay

namespace KXRenderPresetDisplay {
// The value under "limitToInOutPoints" of the preset's rendering export settings; NO without
// settings or without that key.
bool limitToInOutPoints(const KXRenderPreset& preset);
} // namespace KXRenderPresetDisplay
