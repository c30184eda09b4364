#pragma once

#include "platform/core/KPObject.h"

#include <QDateTime>
#include <QString>
#include <memory>
#include <mutex>

class KXWorkState;
using KXWorkStateRef = std::shared_ptr<KXWorkState>;

// The work state of a job or task: a shared, immutable value found again by its stored
// identifier through the process-wide registry. States are compared by identity.
class KXWorkState : public KPObject
{
    KP_OBJECT(KXWorkState)
public:
    // Registers the new state under its identifier, replacing an earlier one of that identifier.
    static KXWorkStateRef initWithIdentifier(const QString& identifier, const QString& humanReadableName);
    // The state registered under the identifier; null for an unknown or null identifier.
    static KXWorkStateRef workStateWithIdentifier(const QString& identifier);

    static KXWorkStateRef unscheduledWorkState();
    static KXWorkStateRef scheduledWorkState();
    static KXWorkStateRef startedWorkState();
    static KXWorkStateRef finishedSuccessfullyWorkState();
    static KXWorkStateRef finishedUnsuccessfullyWorkState();

    QString identifier() const;
    void setIdentifier(const QString& identifier);
    QString humanReadableName() const;
    void setHumanReadableName(const QString& name);

    KXWorkState(const QString& identifier, const QString& humanReadableName)
        : mIdentifier(identifier), mHumanReadableName(humanReadableName)
    {
    }

private:
    mutable std::mutex mMutex; // the two properties are atomic
    QString mIdentifier;
    QString mHumanReadableName;
};

class KPError;

// Which of the shared states an identifier names. The shared states are never replaced, so
// this compares the texts where the predicates compare the states by identity.
enum class KXWorkStateKind { None, Unscheduled, Scheduled, Started, Paused, FinishedSuccessfully, FinishedUnsuccessfully, Other };
KXWorkStateKind kxWorkStateKind(const QString& identifier);
inline bool kxWorkStateIsFinished(KXWorkStateKind k)
{
    return k == KXWorkStateKind::FinishedSuccessfully || k == KXWorkStateKind::FinishedUnsuccessfully;
}
inline bool kxWorkStateIsStarted(KXWorkStateKind k) { return k == KXWorkStateKind::Started || kxWorkStateIsFinished(k); }

// The state predicates of jobs and tasks (KXActivityJob(KXWorkState), KXActivityTask(KXWorkState))
// over the stored identifier of the class that holds it.
class KXWorkStateHolder
{
public:
    virtual ~KXWorkStateHolder() = default;
    virtual QString stateIdentifier() const = 0;
    // The registered state of the identifier; null for an unknown one.
    KXWorkStateRef state() const { return KXWorkState::workStateWithIdentifier(stateIdentifier()); }
    KXWorkStateKind stateKind() const { return kxWorkStateKind(stateIdentifier()); }
    bool isFinished() const { return kxWorkStateIsFinished(stateKind()); }
    bool isFailed() const { return stateKind() == KXWorkStateKind::FinishedUnsuccessfully; }
    bool isStarted() const { return kxWorkStateIsStarted(stateKind()); }
    bool isRunning() const { return stateKind() == KXWorkStateKind::Started; }
    bool isQueued() const { return stateKind() == KXWorkStateKind::Scheduled; }
    bool isNotFinished() const { return !isFinished(); }
    // The value of one of the keys above ("state", "isFinished", …); invalid for other keys.
    QVariant workStateValueForKey(const QString& key) const;
    // What those keys and the status icons change with; empty for other keys.
    static QStringList workStateKeyPathsAffectingKey(const QString& key);
};

// A status icon name: the restarted name first, then (a null name skips the test) the started,
// failed and finished names, else the last.
QString kxStatusIconName(KXWorkStateKind kind, bool restarted, const char* restartedName, const char* startedName,
                         const char* failedName, const char* finishedName, const char* otherName);

// The validation of a stored identifier against the dates and the error (jobs never need an
// error); false with a "KXErrorDomain" error of code 11 when the rule refuses it.
bool kxValidateStateIdentifier(const QString& identifier, const QDateTime& startDate, const QDateTime& finishDate,
                               bool needsError, bool hasError, KPError* error);

// The keys of a task status dictionary; each one's text is its own name.
inline const QString KXActivityTaskStatusUUID = QStringLiteral("KXActivityTaskStatusUUID");
inline const QString KXActivityTaskStatusIsStarted = QStringLiteral("KXActivityTaskStatusIsStarted");
inline const QString KXActivityTaskStatusStartDate = QStringLiteral("KXActivityTaskStatusStartDate");
inline const QString KXActivityTaskStatusProgress = QStringLiteral("KXActivityTaskStatusProgress");
inline const QString KXActivityTaskStatusSpeed = QStringLiteral("KXActivityTaskStatusSpeed");
inline const QString KXActivityTaskStatusStatus = QStringLiteral("KXActivityTaskStatusStatus");
inline const QString KXActivityTaskStatusIsFinished = QStringLiteral("KXActivityTaskStatusIsFinished");
inline const QString KXActivityTaskStatusFinishDate = QStringLiteral("KXActivityTaskStatusFinishDate");
inline const QString KXActivityTaskStatusIsFailed = QStringLiteral("KXActivityTaskStatusIsFailed");
inline const QString KXActivityTaskStatusError = QStringLiteral("KXActivityTaskStatusError");
inline const QString KXActivityTaskStatusShortError = QStringLiteral("KXActivityTaskStatusShortError");
inline const QString KXActivityTaskStatusSize = QStringLiteral("KXActivityTaskStatusSize");
