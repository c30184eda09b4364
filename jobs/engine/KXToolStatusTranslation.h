#pragma once

#include <QString>
#include <QVariantMap>
#include <functional>

class KXJobOperation;
class KXLocalTaskOperation;

// The key of a run's status that names the one file whose check failed (a frame of an image
// sequence); a failure text ends with ": " and the path.
inline const QString KXTaskStatusInfoFailedFilePath = QStringLiteral("KXTaskStatusInfoFailedFilePath");

// The translation of a tool run's status into task status shared by the archive, restore,
// verify and relink jobs: progress, speed and activity are copied; a run's first final status
// marks its task ended (under the job's record of ended children) and either fails it with the
// row's texts or takes the job's success step; the dictionary goes to the work dispatcher and
// the job finishes once every child has ended.
class KXToolStatusTranslation
{
public:
    enum class Row
    {
        Archive,
        Restore,
        Verify,
        Relink
    };
    // The job's success step for a run (task UUID, the run's status information).
    using SuccessStep = std::function<void(const QString& uuid, const QVariantMap& statusInfo)>;

    // A success step that records the run and answers the failure text of a recording that
    // failed (empty when it succeeded): the task then ends failed with that text and the short
    // text "Library error".
    using RecordingStep = std::function<QString(const QString& uuid, const QVariantMap& statusInfo)>;

    KXToolStatusTranslation(Row row, SuccessStep successStep);
    KXToolStatusTranslation(Row row, RecordingStep recordingStep);

    Row row() const { return mRow; }
    // The run type whose success takes the success step: "KvnTapeArchiveTask" (archive),
    // "KvnTapeRestoreTask" (restore); empty for verify and relink, whose every run takes it.
    QString successRunType() const;
    // The failure texts of an exit code: KXActivityTaskStatusError ("%@ (%@)" with the row's
    // text and the code) and, for verify and relink, KXActivityTaskStatusShortError. The tool's
    // own error line (KXTaskStatusInfoLastToolError) is appended for kvnverify runs, and for
    // kvnarchive's code 58, whose table text speaks of slices but which also reports a restored
    // file whose digest differs.
    QVariantMap failureEntries(qint64 exitCode, const QString& toolErrorText = QString()) const;

    // Translates one status of the run uuid of the given type for the job, on the calling
    // thread, and answers the dictionary handed to the dispatcher.
    QVariantMap translate(KXJobOperation& job, const QString& uuid, const QString& runType,
                          const QVariantMap& statusInfo) const;
    // The delegate call of a local task operation: translated on the calling thread, or, for
    // the relink row, queued on the job's progress-processing queue (one at a time, in order).
    void receiveStatusInfo(KXJobOperation& job, KXLocalTaskOperation* operation, const QVariantMap& statusInfo) const;

private:
    Row mRow;
    SuccessStep mSuccessStep;
    RecordingStep mRecordingStep;
};
