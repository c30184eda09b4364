#pragma once

#include "platform/core/KPObject.h"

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
