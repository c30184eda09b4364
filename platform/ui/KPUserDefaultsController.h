#pragma once

#include "platform/core/KPNotificationCenter.h"
#include "platform/core/KPObject.h"

#include <memory>

class KPUserDefaults;
class QCheckBox;
class QString;
class QWidget;

// A check box over a boolean key of the standard user defaults, named after the key: checked as
// the key is, and every toggle written back.
QCheckBox* kpUserDefaultsCheckBox(const QString& title, const QString& key, QWidget* parent);

// The controller that bindings reach the user defaults through: "values.<key>" reads and writes
// the key of its defaults, and every change of the defaults (from here or elsewhere in the
// process) is announced for the keys observed.
class KPUserDefaultsController : public KPObject
{
    KP_OBJECT(KPUserDefaultsController)

public:
    // Over the standard user defaults.
    static KPUserDefaultsController& sharedUserDefaultsController();
    // Over other defaults, which must outlive the controller.
    explicit KPUserDefaultsController(KPUserDefaults& defaults);
    ~KPUserDefaultsController() override;

    KPUserDefaults& defaults() const { return mDefaults; }
    // The object behind "values"; its keys are the defaults' keys.
    KPObjectRef values() const { return mValues; }

    QVariant valueForKey(const QString& key) const override;

private:
    KPUserDefaults& mDefaults;
    KPObjectRef mValues;
    KPNotificationObservation mChanges;
};
