#pragma once

#include "jobs/engine/tools/KXKvnTaskController.h"

#include <optional>

inline const QString KXKvnCopyTaskType = QStringLiteral("KvnCopyTask");

// Runs kvncopy for one copy task: the command line from the type-specific properties, the
// copy-phase lines (bytes copied) on top of the parser.
class KXKvnCopyTaskController : public KXKvnTaskController
{
    KP_OBJECT(KXKvnCopyTaskController)

public:
    // Nothing (and a log line) for a task of another type.
    static std::shared_ptr<KXKvnCopyTaskController> create(const KXTaskRef& task);
    explicit KXKvnCopyTaskController(KXTaskRef task);

    QString launchPath() const override;
    QStringList arguments() const override;
    bool receivedInfo(KPScanner& scanner) override;
    // "INFO: copied N of M bytes" with single spaces and plain digits.
    bool parseLineBytes(QByteArrayView line) override;
    void updateProgressWithCopyBytes(quint64 bytes, quint64 ofBytes);
    float verifyProgressDividor() const override;

    QString sourcePath() const { return mSourcePath; }
    const QStringList& destinationPaths() const { return mDestinationPaths; }
    bool sequenceFlag() const { return mSequenceFlag; }
    qint32 preservePathLevels() const { return mPreservePathLevels; }
    bool forceOverwrite() const { return mForceOverwrite; }

private:
    QString mSourcePath;
    QStringList mDestinationPaths;
    bool mSequenceFlag = false;
    qint32 mPreservePathLevels = -1;
    bool mForceOverwrite = false;
    quint64 mLastCopiedBytes = 0;
    std::optional<MeasureTime> mLastCopySpeedMeasureDate;
};
