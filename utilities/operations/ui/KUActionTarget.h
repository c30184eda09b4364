#pragma once

#include "platform/ui/KPApplication.h"
#include "platform/ui/KPResponder.h"

#include <QMap>
#include <QStringList>
#include <optional>

inline const QString kValid = QStringLiteral("valid");
// Posted whenever a target's validity or a watched outside property changed; its object is the
// posting target's selectors (a const QStringList*, valid during delivery).
inline const QString KUActionTargetStateCouldHaveBeenChangedNotification =
    KPActionTargetStateCouldHaveBeenChangedNotification;

// The base of the application's command objects at the end of the action chain: it answers the
// actions named in its selectors only while it is valid, and announces every change that may
// change that. Main thread only; a watched property changed on another thread posts there.
class KUActionTarget : public KPResponder
{
    KP_OBJECT(KUActionTarget)

public:
    // Outside properties whose changes may change what the target can do: key path to the
    // object it is observed on.
    using ControlValidationObservers = QMap<QString, KPObjectRef>;

    KUActionTarget();
    ~KUActionTarget() override;

    bool isValid() const { return mValid; }
    // An equal value does nothing; a change is announced under "valid".
    void setValid(bool valid);
    QStringList selectors() const { return mSelectors; }
    void setSelectors(const QStringList& selectors);

    std::optional<ControlValidationObservers> invokeControlValidationObservers() const { return mObservers; }
    // Ends the observations of the previous dictionary before those of the new one start.
    void setInvokeControlValidationObservers(std::optional<ControlValidationObservers> observers);
    void establishControlValidation();
    void removeControlValidationKVO();
    bool isListeningForKeyPath(const QString& keyPath, const KPObject* object) const;

    bool respondsToAction(const QString& action) const override;
    QStringList knownActions() const override;
    // False while a text field of the key window is being edited, true otherwise.
    std::optional<bool> validateMenuItem(const KPValidatedItem& item) override;

    void observeValueForKeyPath(const QString& keyPath, KPObject* object, const KPKeyValueChange& change) override;
    bool automaticallyNotifiesObserversForKey(const QString& key) const override;
    QVariant valueForKey(const QString& key) const override;

private:
    bool mValid = false;
    QStringList mSelectors;
    std::optional<ControlValidationObservers> mObservers;
};
