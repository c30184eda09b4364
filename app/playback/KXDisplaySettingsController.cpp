/*
 * Keeps one tool window for the player's display settings and a user default that remembers
 * whether it was hidden. The window is made when first asked for and made again if something has
 * deleted it. Showing and hiding return at once when the window is already in the wanted state;
 * otherwise they store the flag through a change notification for panelIsHidden and then change
 * the window.
 */
#include "app/playback/KXDisplaySettingsController.h"

#include "platform/core/KPUserDefaults.h"

#include <QWidget>

namespace {
const QString kKXPanelIsHidden = QStringLiteral("visualControlsPanelIsHidden");
}

KXDisplaySettingsController& KXDisplaySettingsController::sharedController()
{
    static auto* controller = new KXDisplaySettingsController(SingletonTag{});
    return *controller;
}

KXDisplaySettingsController::~KXDisplaySettingsController()
{
    delete mPanel.data();
}

QWidget* KXDisplaySettingsController::panel()
{
    if (!mPanel) {
        mPanel = new QWidget(nullptr, Qt::Tool);
        mPanel->setObjectName(QStringLiteral("displaySettingsPanel"));
        mPanel->setWindowTitle(QStringLiteral("Display Settings"));
        mPanel->resize(260, 320);
        // Shown with the player, never taking the keys from the main window.
        mPanel->setAttribute(Qt::WA_ShowWithoutActivating);
    }
    return mPanel;
}

bool KXDisplaySettingsController::isPanelVisible() const
{
    return mPanel && mPanel->isVisible();
}

void KXDisplaySettingsController::setDisplaySettingsHUD(QObject* sender)
{
    if (isPanelVisible())
        hideDisplaySettingsPanel(sender);
    else
        showDisplaySettingsPanel(sender);
}

bool KXDisplaySettingsController::panelIsHidden() const
{
    return KPUserDefaults::standardUserDefaults().boolForKey(kKXPanelIsHidden);
}

void KXDisplaySettingsController::setPanelIsHidden(bool hidden)
{
    changeValueForKey(QStringLiteral("panelIsHidden"),
                      [&] { KPUserDefaults::standardUserDefaults().setBool(hidden, kKXPanelIsHidden); });
}

void KXDisplaySettingsController::showDisplaySettingsPanel(QObject*)
{
    if (isPanelVisible())
        return;
    setPanelIsHidden(false);
    panel()->show();
    mPanel->raise();
}

void KXDisplaySettingsController::hideDisplaySettingsPanel(QObject*)
{
    if (!isPanelVisible())
        return;
    setPanelIsHidden(true);
    mPanel->hide();
}

void KXDisplaySettingsController::justOrderOutDisplaySettingsPanel()
{
    // hideDisplaySettingsPanel stores true when it hides a visible panel, so the flag is read
    // before and written back after. With the panel showing and false stored, the value goes from
    // false to true to false.
    const bool hidden = panelIsHidden();
    hideDisplaySettingsPanel();
    setPanelIsHidden(hidden);
}
