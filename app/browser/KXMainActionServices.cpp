/*
 * Gives the main actions one place to reach the shared controllers, the offload wizard and new
 * rows. Each call looks at the replacements first, so a change made through setOverrides takes
 * effect on the next call.
 */
#include "app/browser/KXMainActionServices.h"

#include "app/browser/KXVolumesController.h"
#include "app/shell/KXAppLog.h"
#include "logging/KULogger.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPFormat.h"
#include "platform/core/KPKeyValueCoding.h"
#include "shared/library/KXSelectionController.h"
#include "shared/library/KXVolumeController.h"
#include "shared/shell/KXMainAction.h"

#include <QImage>

namespace {
const QString kxOffloadWizardClassName = QStringLiteral("KXOffloadMediaWizard");

// Being local to the function, the set is built on first use and does not depend on the order in
// which other statics are initialised.
KXMainActionServices::Overrides& kxOverrides()
{
    static KXMainActionServices::Overrides overrides;
    return overrides;
}
} // namespace

std::shared_ptr<KXSelectionController> KXMainActionServices::selectionController()
{
    if (kxOverrides().selectionController)
        return kxOverrides().selectionController;
    return KXSelectionController::sharedController();
}

KXVolumeController& KXMainActionServices::volumeController()
{
    if (kxOverrides().volumeController)
        return *kxOverrides().volumeController;
    return KXVolumeController::sharedController();
}

KXVolumesController& KXMainActionServices::volumesController()
{
    if (kxOverrides().volumesController)
        return *kxOverrides().volumesController;
    return KXVolumesController::sharedController();
}

void KXMainActionServices::startOffloadWizardWithFilePath(const QString& path)
{
    std::shared_ptr<KXOffloadWizardStarting> wizard;
    // A factory that returns null is not followed by a try at the registry. The cast also gives
    // null when the registered class does not derive from KXOffloadWizardStarting, and both cases
    // end in the logged error.
    if (kxOverrides().offloadWizardFactory)
        wizard = kxOverrides().offloadWizardFactory();
    else
        wizard = std::dynamic_pointer_cast<KXOffloadWizardStarting>(
            KPClassRegistry::shared().createInstance(kxOffloadWizardClassName));
    if (!wizard) {
        KU_LOG_FUNCTION(0, "error", KXAppLogModule, kpFormat("Could not create %@", kxOffloadWizardClassName));
        return;
    }
    wizard->startWizardWithFilePath(path);
}

QVariant KXMainActionServices::commandRow(const QString& label, const QImage& icon, const QString& selector)
{
    return kpObjectValue(std::make_shared<KXMainActionsTableViewItem>(label, icon, nullptr, selector));
}

// The whole set is exchanged, not merged: passing one with only volumeController filled in also
// drops an earlier selectionController. Passing the returned set back restores the former state.
KXMainActionServices::Overrides KXMainActionServices::setOverrides(Overrides overrides)
{
    return std::exchange(kxOverrides(), std::move(overrides));
}
