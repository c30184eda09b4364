#include "app/shell/KXActionTargetViews.h"

#include "app/playback/KXPlaybackViewController.h"
#include "app/shell/KXMainTabController.h"
#include "platform/core/KPClassRegistry.h"
#include "shared/shell/KXPlaybackViewProtocol.h"

KP_REGISTER_CLASS(KXActionTargetViews, KXXandorackActionTarget);

namespace {
constexpr int kxActivityMainView = 5;
}

const QStringList& KXActionTargetViews::forwardedTabActions()
{
    static const QStringList actions = {QStringLiteral("showDataWranglerSummary:"),
                                        QStringLiteral("showImageTechnicianSummary:"),
                                        QStringLiteral("showClipInfo:"),
                                        QStringLiteral("showHeaderInfo:"),
                                        QStringLiteral("showUserInfo:"),
                                        QStringLiteral("showFileInfo:"),
                                        QStringLiteral("showSummaryView:"),
                                        QStringLiteral("showTableView:"),
                                        QStringLiteral("showCollectionView:"),
                                        QStringLiteral("showPlaybackView:"),
                                        QStringLiteral("showWorkView:"),
                                        QStringLiteral("showGlobalVolumes:")};
    return actions;
}

KXActionTargetViews::KXActionTargetViews()
{
    QStringList selectors = {QStringLiteral("toggleLeftSidebar:"), QStringLiteral("toggleRightSidebar:")};
    setActionHandler(selectors[0], [](QObject*) { KXMainTabController::sharedController().toggleDisplayOfLeftSidebar(); });
    setActionHandler(selectors[1], [](QObject*) { KXMainTabController::sharedController().toggleDisplayOfRightSidebar(); });
    for (const QString& action : forwardedTabActions()) {
        selectors.append(action);
        setActionHandler(action, [action](QObject* sender) {
            KXMainTabController::sharedController().actionResponder().tryToPerform(action, sender);
        });
    }
    setSelectors(selectors);
    setActionHandler(QStringLiteral("setPlaybackViewToFullscreen:"), [](QObject*) {
        if (KXPlaybackViewProtocol* shown = player())
            shown->switchPlaybackViewFullscreen();
    });
    setActionHandler(QStringLiteral("showFullscreenTimecodeHUD:"), [](QObject*) {
        if (auto* controller = dynamic_cast<KXPlaybackViewController*>(player()))
            controller->showFullscreenTimecodeHUD();
    });
    setValid(true);
}

std::optional<bool> KXActionTargetViews::validateMenuItem(const KPValidatedItem& item)
{
    if (item.action == QLatin1String("setPlaybackViewToFullscreen:")) {
        const int pane = centreBrowserTabViewIndex();
        if (pane < 1 || pane > 3)
            return false;
    } else if (item.action == QLatin1String("showFullscreenTimecodeHUD:")) {
        KXPlaybackViewProtocol* shown = player();
        if (!shown || !shown->isFullscreen())
            return false;
    } else if (item.action == QLatin1String("showTableView:") || item.action == QLatin1String("showCollectionView:")) {
        if (KXMainTabController::sharedController().mainTabViewIndex() == kxActivityMainView)
            return false;
    }
    return KXXandorackActionTarget::validateMenuItem(item);
}
