#include "app/shell/KXActionTargetVideoVersion.h"

#include "app/browser/KXLibraryActionsController.h"
#include "app/browser/KXMainActionServices.h"
#include "model/KXVideoVersion.h"
#include "platform/core/KPClassRegistry.h"
#include "shared/library/KXSelectionController.h"

KP_REGISTER_CLASS(KXActionTargetVideoVersion, KXXandorackActionTarget);

KXActionTargetVideoVersion::KXActionTargetVideoVersion()
{
    const std::shared_ptr<KXSelectionController> selection = KXMainActionServices::selectionController();
    mActions = std::make_unique<KXLibraryActionsController>(selection);
    mVersionObservation = kpObserve(selection.get(), QStringLiteral("currentVideoVersion"), 0,
                                    [this](const QString&, KPObject* object, const KPKeyValueChange&) {
                                        auto* observed = dynamic_cast<KXSelectionController*>(object);
                                        setValid(observed && observed->currentVideoVersion() != nullptr);
                                    });
    setSelectors({QStringLiteral("revealCurrentVersionInProjectTree:"), QStringLiteral("duplicateSelectedVersions:")});
    setActionHandler(QStringLiteral("revealCurrentVersionInProjectTree:"),
                     [selection, this](QObject*) { mActions->revealVersionInProjectTree(selection->currentVideoVersion()); });
    setActionHandler(QStringLiteral("duplicateSelectedVersions:"), [selection, this](QObject*) {
        const QList<KXVideoVersionRef> versions = selection->selectedVideoVersions().value_or(QList<KXVideoVersionRef>());
        mActions->submitVideoVersionDuplicateOperations(QList<KXVersionRef>(versions.begin(), versions.end()));
    });
}

KXActionTargetVideoVersion::~KXActionTargetVideoVersion()
{
    mVersionObservation.reset();
}
