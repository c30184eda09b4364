/*
 * Lists the removable volumes and turns a click into an offload or an unmount. The item decides
 * first, as anything that is not a volume counts as the placeholder; for a volume the column
 * decides.
 */
#include "app/browser/KXMainActionOffload.h"

#include "app/browser/KXMainActionIcons.h"
#include "app/browser/KXMainActionServices.h"
#include "logging/KLUsageLogger.h"
#include "model/KXVolume.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/ui/KPApplication.h"
#include "shared/library/KXVolumeController.h"

KP_REGISTER_CLASS(KXMainActionOffload, KXMainAction);

QVariantList KXMainActionOffload::tableViewItems()
{
    QVariantList items;
    for (const KPObjectRef& volume : KXMainActionServices::volumeController().mountedRemovableVolumes())
        items.append(kpObjectValue(volume));
    return items;
}

void KXMainActionOffload::tableViewClickedOnItem(const QVariant& item, int row, int column)
{
    if (row < 0 || column < 0)
        return;
    const KXVolumeRef volume = kpObjectFromValue<KXVolume>(item);
    // This test comes before the column test, so a click anywhere on the placeholder row, its
    // eject column included, sends "offload:".
    if (!volume) {
        KPApplication::shared().sendAction(QStringLiteral("offload:"), nullptr, commandSender());
        return;
    }
    if (column < 2) {
        KXMainActionServices::startOffloadWizardWithFilePath(volume->mountPath());
        KLUsageLogger::sharedUsageLogger().logUsageForKey(QStringLiteral("offload.volume"));
        return;
    }
    // The volume controller tells the operator when the volume cannot be unmounted.
    KXMainActionServices::volumeController().unmountVolume(volume, {});
    KLUsageLogger::sharedUsageLogger().logUsageForKey(QStringLiteral("unmountVolume"));
}

void KXMainActionOffload::willDisplayCell(KXMainActionCell& cell, int row)
{
    KXMainAction::willDisplayCell(cell, row);
    if (cell.columnIdentifier != QLatin1String("unmount"))
        return;
    // The base class fills the cell first and these values then replace its own. Row 0 is the
    // placeholder, which has nothing to eject.
    cell.enabled = row != 0;
    cell.image = row != 0 ? KXMainActionIcons::imageNamed(QStringLiteral("eject_white.png")) : QImage();
}
