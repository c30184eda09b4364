#pragma once

#include "shared/shell/KXHUDWindowController.h"
#include "shared/shell/KXMainAbstractViewController.h"
#include "shared/shell/KXMainWindow.h"
#include "shared/shell/KXPlaybackView.h"
#include "shared/shell/testing/KXTestPlaybackController.h"

#include <QCoreApplication>
#include <memory>

// A main window with the test player's view at a place in it, shown offscreen.
struct KXHUDHost
{
    explicit KXHUDHost(const QRect& playerFrame = QRect(50, 40, 900, 500))
    {
        window.resize(1200, 800);
        player = std::make_unique<KXTestPlaybackController>(&window);
        player->playbackView()->setGeometry(playerFrame);
        window.show();
        QCoreApplication::processEvents();
    }
    KXPlaybackView& view() const { return *player->playbackView(); }
    // A point in the player's coordinates as the window's last pointer place.
    void pointerAt(const QPointF& inPlayer) const
    {
        KPOverlayPanel::setLastPointerPosition(&window, view().mapTo(&window, inPlayer.toPoint()));
    }
    // A content controller whose view has a size.
    static std::unique_ptr<KXMainAbstractViewController> content(const QSize& size)
    {
        auto controller = std::make_unique<KXMainAbstractViewController>();
        auto* view = new QWidget;
        view->resize(size);
        controller->setView(view);
        return controller;
    }
    // The panel's top-left corner in the player's coordinates.
    static QPoint placeInPlayer(const KXHUDWindowController& controller)
    {
        return controller.parentView()->mapFrom(controller.parentView()->window(), controller.playbackViewHUD()->pos());
    }

    KXMainWindow window;
    std::unique_ptr<KXTestPlaybackController> player;
};
