#pragma once

#include "model/KXEntityValues.h"
#include "model/KXModelForward.h"
#include "model/KXWorkState.h"
#include "model/generated/KXActivityTaskProperties.h"

#include <mutex>

// The library entity "ActivityTask".
class KXActivityTask : public KXActivityTaskProperties, public KXWorkStateHolder
{
    KP_OBJECT(KXActivityTask)
public:
    QString stateIdentifier() const override;
    void setStateIdentifier(const QString& value);
    QDateTime startDate() const;
    void setStartDate(const QDateTime& value);
    QDateTime finishDate() const;
    void setFinishDate(const QDateTime& value);

    // KXActivityTask(KXWorkState): the state of stateIdentifier (null for an unknown one);
    // setState ignores null and stores only a different identifier.
    void setState(const KXWorkStateRef& state);
    // The store's validation of "stateIdentifier" (a failed task needs an error).
    bool validateStateIdentifier(const QVariant& value, KPError* outError) const;
    // Benchmarks compare saves with and without the state validation; on by default.
    static void setStateValidationEnabled(bool enabled);
    static bool stateValidationEnabled();

    // NO here; the kinds that can run again answer for themselves.
    virtual bool isRestartable() const { return false; }
    bool isFailedAndRestartable() const { return isRestartable() && isFailed(); }
    // A newer task was made from this one.
    bool isRestarted() const;
    // Tasks keep no read flag: always unset.
    std::optional<bool> readFlag() const { return std::nullopt; }
    // The transient speed of the running tool (not stored).
    QVariant currentSpeed() const;
    void setCurrentSpeed(const QVariant& speed);

    // KXActivityTask(XMThumbnail): the names of the status images.
    QString activityStatusIconName() const;
    QString tinyActivityStatusIconName() const;

    // Observes its own error from waking to faulting: a set error fails the task now.
    void initialize() override;
    void willTurnIntoFault() override;
    void observeValueForKeyPath(const QString& keyPath, KPObject* object, const KPKeyValueChange& change) override;
    bool validateValueForKey(QVariant& value, const QString& key, KPError* outError) override;
    QVariant valueForKey(const QString& key) const override;
    QStringList keyPathsForValuesAffectingValueForKey(const QString& key) const override;

private:
    mutable std::mutex mSpeedMutex;
    QVariant mCurrentSpeed;
    bool mObservingError = false;
};
