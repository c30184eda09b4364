#pragma once

#include "datastore/KDXMLGenerateProviders.h"

#include <QSet>
#include <QString>
#include <QVariant>

class KXActivityJob;
class KXActivityTask;

// KXActivityJob(KXAttributesExtension): the size, duration, transferred amount and average speed
// of a job as numbers and texts, computed on each call. The texts are also the keys
// "jobFilesSize", "duration", "transferred", "avgSpeed" and "processed" of the job (and of every
// job kind that does not answer them itself). A copy task counts its source file's bytes, a
// verify task its verified file's, every other task none.
namespace KXActivityJobAttributes {
// The byte counts of one walk over the tasks, for callers that show several texts of a job.
struct ByteCounts
{
    qsizetype tasks = 0;
    quint64 size = 0;   // sizeByteCountValue
    quint64 copied = 0; // copiedFilesKUByteCountValue
};
ByteCounts byteCounts(const KXActivityJob& job);
// transferred and avgSpeed of those counts.
QString transferred(const ByteCounts& counts);
QString avgSpeed(const ByteCounts& counts, double durationTimeInterval);
// "jobFilesSize", "duration", "transferred", "avgSpeed", all texts.
KDXMLAttributeDescriptions additionalAttributes(const KXActivityJob& job);
// Every property of the job's entity: nothing stored is written.
QSet<QString> ignoredProperties(const KXActivityJob& job);
// Finish minus start; from the start until now (KXClock) while running; else 0.
double durationTimeInterval(const KXActivityJob& job);
quint64 sizeByteCountValue(const KXActivityJob& job);
// Invalid when the count is 0.
QVariant sizeByteCountValueOrNil(const KXActivityJob& job);
// Of the copy tasks: a finished one its bytes, a failed one none, an unfinished one its bytes
// by its progress.
quint64 copiedFilesKUByteCountValue(const KXActivityJob& job);
// Null without tasks.
QString jobFilesSize(const KXActivityJob& job);
QString duration(const KXActivityJob& job);
// "copied/all"; null without tasks.
QString transferred(const KXActivityJob& job);
// "size/s" of the copied bytes per second; null unless the duration is above 0.
QString avgSpeed(const KXActivityJob& job);
QString processed(const KXActivityJob& job);
} // namespace KXActivityJobAttributes

// KXActivityTask(KXAttributesExtension), as the job's for one task; also the keys "fileSize",
// "duration", "transferred", "avgSpeed" and "processed" of the task.
namespace KXActivityTaskAttributes {
// "fileSize", "duration", "transferred", "avgSpeed", all texts.
KDXMLAttributeDescriptions additionalAttributes(const KXActivityTask& task);
QSet<QString> ignoredProperties(const KXActivityTask& task);
// Finish minus start when both are set, else 0.
double durationTimeInterval(const KXActivityTask& task);
quint64 sizeByteCountValue(const KXActivityTask& task);
QVariant sizeByteCountValueOrNil(const KXActivityTask& task);
// The task's bytes once it finished successfully, else 0.
quint64 copiedKUByteCountValue(const KXActivityTask& task);
QString duration(const KXActivityTask& task);
QString fileSize(const KXActivityTask& task);
QString transferred(const KXActivityTask& task);
QString avgSpeed(const KXActivityTask& task);
QString processed(const KXActivityTask& task);
} // namespace KXActivityTaskAttributes
