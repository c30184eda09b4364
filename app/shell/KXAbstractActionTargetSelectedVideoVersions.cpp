/*
 * Keeps a target's validity in step with the selection controller's "selectedVideoVersions",
 * whatever pane the browser shows: the initial delivery and each change run checkValidity(), which
 * reads the list afresh.
 */
#include "app/shell/KXAbstractActionTargetSelectedVideoVersions.h"

#include "app/browser/KXMainActionServices.h"
#include "platform/core/KPClassRegistry.h"
#include "shared/library/KXSelectionController.h"

KP_REGISTER_ABSTRACT_CLASS(KXAbstractActionTargetSelectedVideoVersions, KXXandorackActionTarget);

KXAbstractActionTargetSelectedVideoVersions::KXAbstractActionTargetSelectedVideoVersions()
{
    // The initial delivery can run checkValidity() before this member is assigned, so that method
    // must not rely on it.
    mSelectionObservation = kpObserve(KXMainActionServices::selectionController().get(),
                                      QStringLiteral("selectedVideoVersions"), KPKeyValueObservingOptionInitial,
                                      [this](const QString&, KPObject*, const KPKeyValueChange&) { checkValidity(); });
}

KXAbstractActionTargetSelectedVideoVersions::~KXAbstractActionTargetSelectedVideoVersions()
{
    mSelectionObservation.reset();
}

void KXAbstractActionTargetSelectedVideoVersions::checkValidity()
{
    const std::optional<QList<KXVideoVersionRef>> selected =
        KXMainActionServices::selectionController()->selectedVideoVersions();
    // An unset optional counts like an empty list: invalid.
    setValid(selected && !selected->isEmpty());
}
