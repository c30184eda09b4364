/*
 * Turns a copy task into a kvncopy command line, and that tool's copy-phase output into activity,
 * speed and progress on the task. The constructor reads the type-specific properties once, and
 * arguments() works from those stored values. Each output line is offered first as bytes to
 * parseLineBytes; a line refused there is decoded and reaches receivedInfo through the parser in
 * the base class. Both routes end in updateProgressWithCopyBytes, which gives copying the first
 * half of the progress when a verification follows; the base class fills the second half.
 */
#include "jobs/engine/tools/KXKvnCopyTaskController.h"

#include "jobs/common/internal/KXJobsLog.h"
#include "logging/KULogger.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPFormat.h"
#include "platform/core/KPScanner.h"
#include "platform/ipc/KPXPCConnection.h"

KP_REGISTER_ABSTRACT_CLASS(KXKvnCopyTaskController, KXKvnTaskController);

std::shared_ptr<KXKvnCopyTaskController> KXKvnCopyTaskController::create(const KXTaskRef& task)
{
    if (!task || task->type() != KXKvnCopyTaskType) {
        KU_LOG_FUNCTION(0, "error", KXJobsModuleName,
                        kpFormat(QStringLiteral("KXKvnCopyTaskController got wrong task %@"),
                                 task ? task->description() : QStringLiteral("(null)")));
        return nullptr;
    }
    return std::make_shared<KXKvnCopyTaskController>(task);
}

KXKvnCopyTaskController::KXKvnCopyTaskController(KXTaskRef task) : KXKvnTaskController(std::move(task))
{
    // The parameter hides the accessor of the same name and has already been moved from, so the
    // task must be read through this->task().
    const QVariantMap properties = this->task()->typeSpecificProperties();
    mSourcePath = properties.value(QStringLiteral("sourcePath")).toString();
    mDestinationPaths = properties.value(QStringLiteral("destinationPaths")).toStringList();
    mSequenceFlag = properties.value(QStringLiteral("sequenceFlag")).toBool();
    const QVariant levels = properties.value(QStringLiteral("preservePathLevels"));
    // -1 stands for "not given" and leaves out -p, while 0 is a real level and is passed as "-p
    // 0".
    mPreservePathLevels = levels.isValid() && !levels.isNull() ? levels.toInt() : -1;
    mForceOverwrite = properties.value(QStringLiteral("forceOverwrite")).toBool();
    setShouldSkipVerification(properties.value(QStringLiteral("shouldSkipVerification")).toBool());
    this->task()->setValueForStatusInfoKey(QStringLiteral("copy"), KXTaskStatusInfoActivityKey);
}

QString KXKvnCopyTaskController::launchPath() const
{
    return KPXPC::toolsFolder() + QStringLiteral("/kvncopy");
}

QStringList KXKvnCopyTaskController::arguments() const
{
    QStringList arguments{QStringLiteral("-v")};
    if (mSequenceFlag)
        arguments << QStringLiteral("-s");
    if (mPreservePathLevels >= 0)
        arguments << QStringLiteral("-p") << QString::number(mPreservePathLevels);
    if (mForceOverwrite)
        arguments << QStringLiteral("-f");
    // Exactly one of the three forms is passed: no verification, the "mhl" mode, or the hash mode
    // by its name.
    if (shouldSkipVerification())
        arguments << QStringLiteral("-n");
    else if (hashMode() == QLatin1String("mhl"))
        arguments << QStringLiteral("-o") << QStringLiteral("0");
    else
        arguments << QStringLiteral("-t") << hashMode();
    arguments << mSourcePath << mDestinationPaths;
    return arguments;
}

bool KXKvnCopyTaskController::receivedInfo(KPScanner& scanner)
{
    // The base class goes first and takes the "verified" and "verifying" lines. It may have moved
    // past the info prefix before giving up, hence the rewind that follows.
    if (KXKvnTaskController::receivedInfo(scanner))
        return true;
    scanner.setScanLocation(0);
    if (!scanner.scanString(kInfoPrefix))
        return false;
    if (scanner.scanString(QStringLiteral("copied"))) {
        qint64 bytes = 0, ofBytes = 0;
        if (scanner.scanLongLong(&bytes) && scanner.scanString(QStringLiteral("of")) && scanner.scanLongLong(&ofBytes) &&
            scanner.scanString(QStringLiteral("bytes")) && bytes >= 0 && ofBytes >= 0)
            updateProgressWithCopyBytes(quint64(bytes), quint64(ofBytes));
        // A "copied" line with unreadable or negative numbers is still claimed, just without a
        // progress update, so that the later parsers do not try it.
        return true;
    }
    if (scanner.scanString(QStringLiteral("copying"))) {
        // Starts the speed clock, so that the first "copied" line already has an interval to
        // measure.
        mLastCopySpeedMeasureDate = now();
        return true;
    }
    return false;
}

namespace {
// The plain decimal number at the position (at most 18 digits, so that it cannot overflow),
// the position moved past it; false when there is none.
bool kvnCopyScanDigits(QByteArrayView line, qsizetype& at, quint64& value)
{
    const qsizetype start = at;
    value = 0;
    while (at < line.size() && at - start < 18 && line[at] >= '0' && line[at] <= '9')
        value = value * 10 + quint64(line[at++] - '0');
    // A number of 19 or more digits stops in front of another digit and is refused whole, not cut
    // to its first 18; the line then goes to the text scanner.
    return at > start && (at == line.size() || line[at] < '0' || line[at] > '9');
}

bool kvnCopyScanLiteral(QByteArrayView line, qsizetype& at, QByteArrayView literal)
{
    if (line.size() - at < literal.size() || line.sliced(at, literal.size()) != literal)
        return false;
    at += literal.size();
    return true;
}
} // namespace

bool KXKvnCopyTaskController::parseLineBytes(QByteArrayView line)
{
    // The text scanner's reading of this form: no error prefix, the info prefix, "copied", the
    // two numbers and "bytes" (whatever follows is not looked at).
    qsizetype at = 0;
    quint64 bytes = 0, ofBytes = 0;
    // The task is touched only after the whole form has matched, so a refused line can be parsed
    // again as text without counting twice.
    if (!kvnCopyScanLiteral(line, at, "INFO: copied ") || !kvnCopyScanDigits(line, at, bytes) ||
        !kvnCopyScanLiteral(line, at, " of ") || !kvnCopyScanDigits(line, at, ofBytes) ||
        !kvnCopyScanLiteral(line, at, " bytes"))
        return false;
    updateProgressWithCopyBytes(bytes, ofBytes);
    return true;
}

// Speed is the bytes gained since the last measurement over the time passed, times the number of
// destinations: 100 bytes more in 0.5 s to two destinations gives 400 per second. Progress for 500
// of 1000 bytes is 0.25 with verification and 0.5 without.
void KXKvnCopyTaskController::updateProgressWithCopyBytes(quint64 bytes, quint64 ofBytes)
{
    task()->setValueForStatusInfoKey(QStringLiteral("copy"), KXTaskStatusInfoActivityKey);
    const MeasureTime measured = now();
    const double elapsed =
        mLastCopySpeedMeasureDate ? std::chrono::duration<double>(measured - *mLastCopySpeedMeasureDate).count() : 0.0;
    mLastCopySpeedMeasureDate = measured;
    float speed = 0.0f;
    // A first line without a start time, or one within a millisecond of the last, reports speed 0
    // instead of dividing by almost nothing. The difference is taken in double because an unsigned
    // one would wrap if the count fell.
    if (bytes != 0 && elapsed > 0.001) {
        speed = float((double(bytes) - double(mLastCopiedBytes)) / elapsed);
        mLastCopiedBytes = bytes;
    }
    speed *= float(mDestinationPaths.size());
    float progress = ofBytes == 0 ? 0.0f : float(double(bytes) / double(ofBytes));
    if (!shouldSkipVerification())
        progress *= 0.5f;
    if (progress > 1.0f)
        progress = 1.0f;
    task()->setValueForStatusInfoKey(speed, KXTaskStatusInfoSpeedKey);
    task()->setValueForStatusInfoKey(progress, KXTaskStatusInfoProgressKey);
}

// The base class divides the sum of the per-path verified fractions by this. Two destinations give
// 3, so one finished path puts the progress at 0.5 + 0.5 * 1/3, about 0.67, and three reach 1.0.
float KXKvnCopyTaskController::verifyProgressDividor() const
{
    return float(mDestinationPaths.size() + 1);
}
