#pragma once

#include "app/wizards/KXWizardDelegate.h"
#include "platform/core/KPObject.h"

#include <QStringList>
#include <memory>

class KPPredicate;

// The base of the application's wizards: the delegate of a wizard engine that knows which camera
// formats it handles and offers only versions of clips of those formats.
class KXWizard : public KPObject, public KXWizardDelegate
{
    KP_OBJECT(KXWizard)

public:
    KXWizard();
    ~KXWizard() override;

    // Over rows with the key path "version": the clip's import plug-in identifier matches one of
    // suitableInputDeviceIdentifiers (like[cd], "*" and "?" as wildcards), an OR of one
    // comparison per identifier. With no identifier it matches nothing.
    std::shared_ptr<const KPPredicate> videoVersionFilterPredicate() const;
    // Every device the camera-import layer knows; subclasses narrow it.
    virtual QStringList suitableInputDeviceIdentifiers() const;
};
