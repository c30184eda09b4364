#include "app/playback/KXDisplaySettingsController.h"

#include <QWidget>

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
    }
    return mPanel;
}

bool KXDisplaySettingsController::isPanelVisible() const
{
    return mPanel && mPanel->isVisible();
}

void KXDisplaySettingsController::setDisplaySettingsHUD(QObject*)
{
    if (isPanelVisible())
        mPanel->hide();
    else
        panel()->show();
}
