#pragma once

#include "jobs/engine/tools/KXTaskController.h"

#include <QDateTime>
#include <chrono>
#include <functional>
#include <QHash>
#include <QStringList>

class KPScanner;

// Status keys of the copy and verify results, published at the end of a run.
inline const QString KXTaskStatusInfoCopySuccesfulDestinationFilePaths =
    QStringLiteral("KXTaskStatusInfoCopySuccesfulDestinationFilePaths");
inline const QString KXTaskStatusInfoVerifyMD5Hashes = QStringLiteral("KXTaskStatusInfoVerifyMD5Hashes");
inline const QString KXTaskStatusInfoVerifySHA1Hashes = QStringLiteral("KXTaskStatusInfoVerifySHA1Hashes");
// The tool's own error text: its "ERROR: " lines without the prefix and the "(NNNi)" code,
// joined by "; ". Present only when the tool printed one.
inline const QString KXTaskStatusInfoLastToolError = QStringLiteral("KXTaskStatusInfoLastToolError");

inline const QString kErrorPrefix = QStringLiteral("ERROR: ");
inline const QString kInfoPrefix = QStringLiteral("INFO: ");

// The parser of kvncopy's and kvnverify's output: activity, progress and speed while the tool
// runs, the finished paths and hash values at the end. Abstract: the copy and verify controllers
// supply the launch path, the arguments and the progress divisor.
class KXKvnTaskController : public KXTaskController
{
public:
    // Speeds are measured on the monotonic clock.
    using MeasureTime = std::chrono::steady_clock::time_point;
    using Clock = std::function<MeasureTime()>;

private:
    KP_OBJECT(KXKvnTaskController)

public:
    explicit KXKvnTaskController(KXTaskRef task);

    // Lines the controller reads from their bytes (parseLineBytes) never become a text; every
    // other line is decoded and goes through taskWrapperReceivedLine.
    void taskWrapperReceivedLineBytes(KXTaskWrapper* wrapper, QByteArrayView line) override;
    void taskWrapperReceivedLine(KXTaskWrapper* wrapper, const QString& line) override;
    void taskWrapperFinishedProcess(KXTaskWrapper* wrapper) override;
    // "kvnfiletool exited with error code %i." of the domain "NSGenericException".
    KPError errorForExitCode(int exitCode) const override;

    // Parses one line as the wrapper delivers it.
    void parseLine(const QString& line);
    // The frequent lines in their one plain form, parsed from their bytes with the result
    // parseLine would give; false (nothing done) for every other line.
    virtual bool parseLineBytes(QByteArrayView line);

    virtual bool foundError(KPScanner& scanner);
    virtual bool receivedInfo(KPScanner& scanner);
    bool finishedCopy(KPScanner& scanner);
    bool finishedVerification(KPScanner& scanner);
    bool receivedHashValue(KPScanner& scanner);
    void updateProgressWithVerifyFilePath(const QString& path, quint64 bytes, quint64 ofBytes);
    virtual float verifyProgressDividor() const;

    QString hashMode() const { return mHashMode; }
    const QStringList& successfullyFinishedFilePaths() const { return mSuccessfullyFinishedFilePaths; }
    const QStringList& mD5Hashes() const { return mMD5Hashes; }
    const QStringList& sHA1Hashes() const { return mSHA1Hashes; }
    const QStringList& toolErrorLines() const { return mToolErrorLines; }
    bool shouldSkipVerification() const { return mShouldSkipVerification; }
    void setShouldSkipVerification(bool skip) { mShouldSkipVerification = skip; }
    // Tests set the clock that speeds are measured on; the steady clock otherwise.
    void setClock(Clock clock) { mClock = std::move(clock); }

protected:
    MeasureTime now() const { return mClock ? mClock() : std::chrono::steady_clock::now(); }

private:
    bool finishedFile(KPScanner& scanner, const QString& what);

    QString mHashMode;
    QStringList mSuccessfullyFinishedFilePaths;
    QStringList mMD5Hashes;
    QStringList mSHA1Hashes;
    QHash<QString, quint64> mLastVerifiedBytes;
    QHash<QString, MeasureTime> mLastVerifySpeedMeasureDates;
    QHash<QString, float> mLastVerifySpeedMeasures;
    bool mShouldSkipVerification = false;
    QStringList mToolErrorLines;
    Clock mClock;
};
