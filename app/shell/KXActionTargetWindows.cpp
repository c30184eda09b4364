#include "app/shell/KXActionTargetWindows.h"

#include "app/playback/KXDisplaySettingsController.h"
#include "app/shell/KXXandorackPreferencesWindowController.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/ui/KPPresenter.h"
#include "utilities/files/KUPathUtility.h"

#include <QWidget>

KP_REGISTER_CLASS(KXActionTargetWindows, KXXandorackActionTarget);

KXActionTargetWindows::KXActionTargetWindows()
{
    setSelectors({QStringLiteral("showDisplaySettingsPanel:"), QStringLiteral("showPreferencesDialog:"),
                  QStringLiteral("showLibraryWindow:"), QStringLiteral("showLibraryInFinder:")});
    // Nothing while the player is hidden, though the item stays enabled.
    setActionHandler(QStringLiteral("showDisplaySettingsPanel:"), [](QObject*) {
        if (isPlayerShown())
            KXDisplaySettingsController::sharedController().setDisplaySettingsHUD();
    });
    setActionHandler(QStringLiteral("showPreferencesDialog:"),
                     [](QObject*) { KXXandorackPreferencesWindowController::sharedController().showWindow(); });
    setActionHandler(QStringLiteral("showLibraryWindow:"), [](QObject*) {
        if (QWidget* window = mainWindow()) {
            window->show();
            window->raise();
            window->activateWindow();
        }
    });
    setActionHandler(QStringLiteral("showLibraryInFinder:"), [](QObject*) {
        KPPresenter::shared().revealInFileManager({KUPathUtility::applicationSupportFolder()});
    });
    setValid(true);
}

std::optional<bool> KXActionTargetWindows::validateMenuItem(const KPValidatedItem& item)
{
    if (item.action == QLatin1String("showLibraryWindow:"))
        return true;
    return KXXandorackActionTarget::validateMenuItem(item);
}
