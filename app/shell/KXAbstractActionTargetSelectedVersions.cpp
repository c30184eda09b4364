/*
 * Ties the validity of an action target to two observed values, the selected versions and the
 * centre browser's tab index. Callbacks from both end in setValid() on the target. The abstract
 * target owns such a pair of observations and asks for the initial delivery.
 */
#include "app/shell/KXAbstractActionTargetSelectedVersions.h"

#include "app/browser/KXMainActionServices.h"
#include "platform/core/KPClassRegistry.h"
#include "shared/library/KXSelectionController.h"
#include "shared/shell/KXMainBrowserViewProtocol.h"

KP_REGISTER_ABSTRACT_CLASS(KXAbstractActionTargetSelectedVersions, KXXandorackActionTarget);

namespace {
constexpr int kxStatisticsTabIndex = 0;
}

// The target is kept by reference and must outlive this object or at least its reset().
KXSelectedVersionsValidity::KXSelectedVersionsValidity(KUActionTarget& target, bool initialDelivery) : mTarget(target)
{
    const KPKeyValueObservingOptions options = initialDelivery ? KPKeyValueObservingOptionInitial : 0;
    mSelectionObservation =
        kpObserve(KXMainActionServices::selectionController().get(), KXSelectionControllerSelectedVersions, options,
                  [this](const QString&, KPObject*, const KPKeyValueChange&) { checkValidity(); });
    // Observed after the selection so that its initial delivery has the last word: with the
    // statistics pane open, selected versions first make the target valid, then this makes it
    // invalid. Without a browser the selection alone decides.
    if (KPObject* browser = KXXandorackActionTarget::centreBrowser())
        mBrowserObservation = kpObserve(browser, QStringLiteral("tabViewIndex"), options,
                                        [this](const QString&, KPObject* object, const KPKeyValueChange&) {
                                            auto* observed = dynamic_cast<KXMainBrowserViewProtocol*>(object);
                                            if (observed && observed->tabViewIndex() == kxStatisticsTabIndex)
                                                mTarget.setValid(false);
                                            else
                                                checkValidity();
                                        });
}

KXSelectedVersionsValidity::~KXSelectedVersionsValidity()
{
    reset();
}

void KXSelectedVersionsValidity::reset()
{
    mSelectionObservation.reset();
    mBrowserObservation.reset();
}

void KXSelectedVersionsValidity::checkValidity()
{
    const std::optional<QList<KXVersionRef>> selected = KXMainActionServices::selectionController()->selectedVersions();
    // An unset optional and an empty list both make the target invalid.
    mTarget.setValid(selected && !selected->isEmpty());
}

// The initial delivery calls setValid() during construction, when the base is complete but
// overrides in derived classes are not yet reached.
KXAbstractActionTargetSelectedVersions::KXAbstractActionTargetSelectedVersions() : mValidity(*this, true) {}

KXAbstractActionTargetSelectedVersions::~KXAbstractActionTargetSelectedVersions()
{
    // Ends the callbacks while the target is still whole; the member's own destructor resets again
    // afterwards.
    mValidity.reset();
}
