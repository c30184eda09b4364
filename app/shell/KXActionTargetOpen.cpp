/*
 * Opens the files behind the current selection in their default applications. The action handler
 * collects the selected owners, tries each one in turn while counting two kinds of failure, and
 * afterwards raises at most one alert for each kind, so a large selection doesn't bring one alert
 * per file.
 */
#include "app/shell/KXActionTargetOpen.h"

#include "app/browser/KXMainActionServices.h"
#include "model/KXResourceOwner.h"
#include "model/KXVideoResource.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/desktop/KPWorkspaceOpen.h"
#include "platform/ui/KPPresenter.h"
#include "shared/library/KXSelectionController.h"

KP_REGISTER_CLASS(KXActionTargetOpen, KXAbstractActionTargetSelectedVersions);

namespace {
void kxRunFilesAlert(const QString& message, const QString& format, int count, int total)
{
    KPAlert alert;
    alert.messageText = message;
    // The format needs %1 for the count and %2 for the total, as arg() fills the lowest number
    // first.
    alert.informativeText = format.arg(count).arg(total);
    alert.buttons = {QStringLiteral("Ok")};
    alert.style = KPAlertStyle::Critical;
    KPPresenter::shared().runModalAlert(alert);
}
} // namespace

KXActionTargetOpen::KXActionTargetOpen()
{
    setSelectors({QStringLiteral("openInFinder:")});
    setActionHandler(QStringLiteral("openInFinder:"), [this](QObject*) { openInFinder(); });
}

void KXActionTargetOpen::openInFinder()
{
    const QList<KXResourceOwnerRef> owners = KXMainActionServices::selectionController()->selectedResourceOwners();
    if (owners.isEmpty())
        return;
    int offline = 0;
    int unknown = 0;
    for (const KXResourceOwnerRef& owner : owners) {
        // An empty reference counts as offline, like an owner with no online resource.
        const KXVideoResourceRef resource = owner ? owner->primaryOnlineResource() : nullptr;
        if (!resource)
            ++offline;
        else if (KPWorkspace::openFileWithDefaultApplication(resource->absolutePath()) != KPWorkspace::OpenResult::Opened)
            ++unknown;
    }
    // With five owners, two offline and one without an application, the alerts read 2 of 5 and
    // then 1 of 5.
    const int total = static_cast<int>(owners.size());
    if (offline > 0)
        kxRunFilesAlert(QStringLiteral("Files Offline"),
                        QStringLiteral("%1 of %2 file(s) could not be opened, since they are offline"), offline, total);
    if (unknown > 0)
        kxRunFilesAlert(QStringLiteral("Files Unknown"),
                        QStringLiteral("%1 of %2 file(s) could not be opened, since no suitable application could be found"),
                        unknown, total);
}
