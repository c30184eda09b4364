/*
 * Parses the output of the kvn file tools line by line into task status. A line is offered as
 * bytes first; if that is refused, it is decoded and parseLine() tries it as an error, as progress
 * information and then as a result. Activity, speed and progress are published as the lines come
 * in, while finished paths, hash values and error texts are collected and published when the
 * process ends. Verification is tracked per path, because the progress adds up the shares of
 * several paths.
 */
#include "jobs/engine/tools/KXKvnTaskController.h"

#include "platform/core/KPFileNames.h"

#include "extensions/strings/KUScannerExtensions.h"
#include "jobs/common/internal/KXJobsLog.h"
#include "logging/KULogger.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPFormat.h"
#include "platform/core/KPScanner.h"

#include <QRegularExpression>

KP_REGISTER_ABSTRACT_CLASS(KXKvnTaskController, KXTaskController);

namespace {
// A text that is not expected in any output: scanning up to it takes everything to the end of the
// line.
const QString kKvnNotFindableMarker = QStringLiteral("___kvn_NOT_FINDABLE_STRING___");

QString kvnTrimmed(const QString& text)
{
    return text.trimmed();
}

// The rest of the line after the scan position, trimmed.
QString kvnRemainingTrimmed(const KPScanner& scanner)
{
    return kvnTrimmed(KUScannerExtensions::remainingString(scanner).value_or(QString()));
}
} // namespace

KXKvnTaskController::KXKvnTaskController(KXTaskRef task) : KXTaskController(std::move(task))
{
    // Read here so that the constructor and arguments() of a subclass can already use hashMode().
    // The parameter has been moved from, hence this->task().
    mHashMode = this->task()->valueForTypeSpecificPropertiesKey(QStringLiteral("hashMode")).toString();
    this->task()->setValueForStatusInfoKey(0.0f, KXTaskStatusInfoSpeedKey);
}

void KXKvnTaskController::taskWrapperReceivedLineBytes(KXTaskWrapper* wrapper, QByteArrayView line)
{
    // A line takes exactly one of the two routes. An override of parseLineBytes must therefore
    // change nothing when it returns false, or the line would take effect twice.
    if (!parseLineBytes(line))
        taskWrapperReceivedLine(wrapper, KPFileNames::decode(line)); // paths keep their bytes
}

bool KXKvnTaskController::parseLineBytes(QByteArrayView)
{
    return false;
}

void KXKvnTaskController::taskWrapperReceivedLine(KXTaskWrapper*, const QString& line)
{
    parseLine(line);
}

// A failed attempt can leave the scanner in the middle of the line, so it is rewound before each
// next one. What counts as finished depends on the mode: with verification skipped it is the end
// of the copy, otherwise only the end of a verification, and the lines for a completed copy are
// ignored.
void KXKvnTaskController::parseLine(const QString& line)
{
    KPScanner scanner(line);
    if (foundError(scanner))
        return;
    scanner.setScanLocation(0);
    if (receivedInfo(scanner))
        return;
    scanner.setScanLocation(0);
    if (mShouldSkipVerification) {
        finishedCopy(scanner);
        return;
    }
    if (finishedVerification(scanner))
        return;
    scanner.setScanLocation(0);
    receivedHashValue(scanner);
}

bool KXKvnTaskController::foundError(KPScanner& scanner)
{
    if (!scanner.scanString(kErrorPrefix))
        return false;
    QString rest;
    scanner.scanUpToString(kKvnNotFindableMarker, &rest);
    rest = kvnTrimmed(rest);
    // An error line without text is logged and claimed, but adds nothing to the collected errors.
    if (rest.isEmpty()) {
        KU_LOG_ERROR(KXJobsModuleName, QStringLiteral("kvnfiletool unknown error"));
        return true;
    }
    KU_LOG_ERROR(KXJobsModuleName, kpFormat(QStringLiteral("kvnfiletool logged error: %@"), rest));
    // The tool's code at the end, "(212i)", is the exit code the run reports anyway.
    static const QRegularExpression code(QStringLiteral("\\s*\\(-?\\d+i\\)$"));
    rest.remove(code);
    // "disk full (212i)" is kept as "disk full". A line that held only the code is empty by now
    // and is not collected.
    if (!rest.isEmpty())
        mToolErrorLines.append(rest);
    return true;
}

bool KXKvnTaskController::receivedInfo(KPScanner& scanner)
{
    if (!scanner.scanString(kInfoPrefix))
        return false;
    if (scanner.scanString(QStringLiteral("verified"))) {
        qint64 bytes = 0, ofBytes = 0;
        scanner.scanLongLong(&bytes);
        scanner.scanString(QStringLiteral("of"));
        scanner.scanLongLong(&ofBytes);
        scanner.scanString(QStringLiteral("bytes"));
        scanner.scanString(QStringLiteral("of path"));
        const QString path = kvnRemainingTrimmed(scanner);
        // Without a path there is nothing to book the bytes under. Negative counts become 0 first,
        // since the cast to quint64 would turn -1 into a huge number.
        if (!path.isEmpty())
            updateProgressWithVerifyFilePath(path, quint64(std::max<qint64>(bytes, 0)), quint64(std::max<qint64>(ofBytes, 0)));
        return true;
    }
    if (scanner.scanString(QStringLiteral("verifying"))) {
        QString path = kvnRemainingTrimmed(scanner);
        // kvnverify ends its line with "..."; the verified-bytes lines name the bare path.
        if (path.endsWith(QLatin1String("...")))
            path.chop(3);
        // Starts the speed clock of this path. The key has to equal the path in the later
        // "verified" lines, or their first interval cannot be measured.
        if (!path.isEmpty())
            mLastVerifySpeedMeasureDates.insert(path, now());
        return true;
    }
    return false;
}

// Takes the path from the parentheses of a success line whose opening words the caller has already
// scanned. It returns true even when no path is found, because the line was recognised and no
// other parser should try it.
bool KXKvnTaskController::finishedFile(KPScanner& scanner, const QString& what)
{
    QString path;
    scanner.scanUpToString(QStringLiteral("("));
    if (scanner.string().indexOf(u'(', scanner.scanLocation()) >= 0)
        KUScannerExtensions::scanPathInParenthesesIntoString(scanner, &path);
    if (path.isEmpty()) {
        KU_LOG_ERROR(KXJobsModuleName,
                     kpFormat(QStringLiteral("kvnfiletool parse error: can't find succesfully %@ file path"), what));
        return true;
    }
    // A path reported twice is kept once, at its first position.
    if (!mSuccessfullyFinishedFilePaths.contains(path))
        mSuccessfullyFinishedFilePaths.append(path);
    return true;
}

bool KXKvnTaskController::finishedCopy(KPScanner& scanner)
{
    if (!scanner.scanString(QStringLiteral("Copy completed successfully")))
        return false;
    return finishedFile(scanner, QStringLiteral("copied"));
}

bool KXKvnTaskController::finishedVerification(KPScanner& scanner)
{
    if (!scanner.scanString(QStringLiteral("Verify of file")) &&
        !scanner.scanString(QStringLiteral("Checksum generation of file")) &&
        !scanner.scanString(QStringLiteral("verify of destination file")))
        return false;
    return finishedFile(scanner, QStringLiteral("verified"));
}

bool KXKvnTaskController::receivedHashValue(KPScanner& scanner)
{
    QStringList* list = nullptr;
    if (scanner.scanString(QStringLiteral("hash SHA1:")))
        list = &mSHA1Hashes;
    else if (scanner.scanString(QStringLiteral("hash MD5:")))
        list = &mMD5Hashes;
    else
        return false;
    // The value runs up to the first space: "hash MD5:9e10 /a" appends "9e10". The path is not
    // kept, so the order in the list is the order of the output.
    QString value;
    if (scanner.scanUpToString(QStringLiteral(" "), &value) && !value.isEmpty())
        list->append(value);
    return true;
}

// Updates one path and publishes totals over all paths. With a divisor of 3, one path at 1000 of
// 1000 bytes and another at 500 give a sum of 1.5 and a progress of 0.5 + 0.5 * 1.5 / 3 = 0.75.
// The lower half belongs to the copy phase.
void KXKvnTaskController::updateProgressWithVerifyFilePath(const QString& path, quint64 bytes, quint64 ofBytes)
{
    task()->setValueForStatusInfoKey(QStringLiteral("verify"), KXTaskStatusInfoActivityKey);
    const MeasureTime measured = now();
    const auto dateIt = mLastVerifySpeedMeasureDates.constFind(path);
    // A path without a start time has an interval of 0, so this line reports speed 0 for it and
    // starts its clock.
    const double elapsed =
        dateIt == mLastVerifySpeedMeasureDates.constEnd() ? 0.0 : std::chrono::duration<double>(measured - *dateIt).count();
    mLastVerifySpeedMeasureDates.insert(path, measured);
    const quint64 last = mLastVerifiedBytes.value(path, 0);
    float speed = 0.0f;
    if (bytes != 0 && elapsed > 0.001) {
        speed = float(double(bytes) - double(last)) / float(elapsed);
        mLastVerifiedBytes.insert(path, bytes);
    }
    mLastVerifySpeedMeasures.insert(path, speed);
    float totalSpeed = 0.0f;
    for (float value : std::as_const(mLastVerifySpeedMeasures))
        totalSpeed += value;
    float fractionSum = 0.0f;
    for (quint64 value : std::as_const(mLastVerifiedBytes))
        fractionSum += ofBytes == 0 ? 0.0f : float(value) / float(ofBytes);
    // Done after the sum, so the last speed of a finished path counts once more and then no
    // longer. Its byte count stays, because its share of the progress must not disappear.
    if (bytes >= ofBytes)
        mLastVerifySpeedMeasures.remove(path);
    const float divisor = verifyProgressDividor();
    // A divisor of 0, the default of this class, holds the progress at 0.5 instead of dividing by
    // zero.
    float progress = divisor > 0.0f ? 0.5f + 0.5f * (fractionSum / divisor) : 0.5f;
    if (progress > 1.0f)
        progress = 1.0f;
    task()->setValueForStatusInfoKey(totalSpeed, KXTaskStatusInfoSpeedKey);
    task()->setValueForStatusInfoKey(progress, KXTaskStatusInfoProgressKey);
}

float KXKvnTaskController::verifyProgressDividor() const
{
    return 0.0f;
}

void KXKvnTaskController::taskWrapperFinishedProcess(KXTaskWrapper* wrapper)
{
    // All results go on the task before the base class handles the end of the process. The three
    // lists are set even when they are empty.
    task()->setValueForStatusInfoKey(mSuccessfullyFinishedFilePaths, KXTaskStatusInfoCopySuccesfulDestinationFilePaths);
    task()->setValueForStatusInfoKey(mMD5Hashes, KXTaskStatusInfoVerifyMD5Hashes);
    task()->setValueForStatusInfoKey(mSHA1Hashes, KXTaskStatusInfoVerifySHA1Hashes);
    if (!mToolErrorLines.isEmpty())
        task()->setValueForStatusInfoKey(mToolErrorLines.join(QStringLiteral("; ")), KXTaskStatusInfoLastToolError);
    KXTaskController::taskWrapperFinishedProcess(wrapper);
}

KPError KXKvnTaskController::errorForExitCode(int exitCode) const
{
    if (exitCode == 0)
        return KXTaskController::errorForExitCode(exitCode);
    return KPError(QStringLiteral("NSGenericException"), exitCode,
                   {{KPLocalizedDescriptionKey, kpFormat(QStringLiteral("kvnfiletool exited with error code %i."), exitCode)}});
}
