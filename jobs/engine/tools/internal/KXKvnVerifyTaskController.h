#pragma once

#include "jobs/engine/tools/KXKvnTaskController.h"

inline const QString KXKvnVerifyTaskType = QStringLiteral("KvnVerifyTask");
inline const QString KXTaskStatusInfoVerifyTaskMode = QStringLiteral("KXTaskStatusInfoVerifyTaskMode");

// The exit code of a verification that cannot be asked for (mode 1 without a hash value).
inline constexpr int KXKvnVerifyMalformedHashExitCode = 105;

// Runs kvnverify to verify one file against a SHA-1 value (mode 1) or to generate its
// checksums (mode 0).
class KXKvnVerifyTaskController : public KXKvnTaskController
{
    KP_OBJECT(KXKvnVerifyTaskController)

public:
    static std::shared_ptr<KXKvnVerifyTaskController> create(const KXTaskRef& task);
    explicit KXKvnVerifyTaskController(KXTaskRef task);

    QString launchPath() const override;
    QStringList arguments() const override;
    // Refuses a verification without a hash value: the run ends at once with 105.
    bool launchTask() override;
    float verifyProgressDividor() const override;

    qint32 verifyTaskMode() const { return mVerifyTaskMode; }
    QString verifyingResourcePath() const { return mVerifyingResourcePath; }
    QString originalHashValue() const { return mOriginalHashValue; }

private:
    qint32 mVerifyTaskMode = 0;
    QString mVerifyingResourcePath;
    QString mOriginalHashValue;
};
