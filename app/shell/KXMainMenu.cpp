#include "app/shell/KXMainMenu.h"

#include "app/shell/KXAboutPanelController.h"
#include "app/shell/KXDebugMenuController.h"
#include "app/shell/KXMainTabController.h"
#include "platform/ui/KPAction.h"
#include "platform/ui/KPTitleBandWindow.h"
#include "platform/ui/KPWindowMenu.h"

#include <QLayout>
#include <QMenu>
#include <QMenuBar>

namespace {
KPAction* kxItem(QMenu* menu, const QString& title, const QString& action, const QKeySequence& shortcut = {})
{
    auto* item = new KPAction(title, action, menu);
    item->setShortcut(shortcut);
    menu->addAction(item);
    return item;
}
} // namespace

QMenu* kxInstallMainMenu(QWidget* window)
{
    auto* bar = new QMenuBar(window);
    bar->setObjectName(QStringLiteral("mainMenu"));
    QMenu* application = bar->addMenu(QStringLiteral("Xandorack"));
    QAction* about = application->addAction(QStringLiteral("About Xandorack"));
    about->setMenuRole(QAction::AboutRole);
    QObject::connect(about, &QAction::triggered, about, [] {
        if (KXAboutPanelController* panel = KXAboutPanelController::sharedController())
            panel->showWindow();
    });
    application->addSeparator();
    kxItem(application, QStringLiteral("Preferences…"), QStringLiteral("showPreferencesDialog:"),
           QKeySequence(Qt::CTRL | Qt::Key_Comma));
    application->addSeparator();
    KPAction* quit = kxItem(application, QStringLiteral("Quit"), QStringLiteral("terminate:"), QKeySequence::Quit);
    quit->setShortcutContext(Qt::ApplicationShortcut);
    quit->setMenuRole(QAction::QuitRole);

    QMenu* view = bar->addMenu(QStringLiteral("View"));
    QMenu* zoom = view->addMenu(QStringLiteral("Zoom"));
    zoom->setObjectName(QStringLiteral("zoomLevelMenu"));
    KPAction::installValidation(zoom);
    const std::pair<const char*, int> levels[] = {{"Fit", -1},    {"25 %", 25},   {"50 %", 50},
                                                  {"100 %", 100}, {"200 %", 200}, {"400 %", 400}};
    for (const auto& [title, tag] : levels) {
        KPAction* item = kxItem(zoom, QString::fromUtf8(title), QStringLiteral("setNewPlaybackZoomLevel:"));
        item->setTag(tag);
        item->setCheckable(true);
    }
    view->addSeparator();
    QAction* left = view->addAction(QStringLiteral("Toggle Left Sidebar"));
    QObject::connect(left, &QAction::triggered, left,
                     [] { KXMainTabController::sharedController().toggleDisplayOfLeftSidebar(); });
    QAction* right = view->addAction(QStringLiteral("Toggle Right Sidebar"));
    QObject::connect(right, &QAction::triggered, right,
                     [] { KXMainTabController::sharedController().toggleDisplayOfRightSidebar(); });

    QMenu* versions = bar->addMenu(QStringLiteral("Versions"));
    kxItem(versions, QStringLiteral("Fold Stacks"), QStringLiteral("foldSelectedStacks:"));
    kxItem(versions, QStringLiteral("Unfold Stacks"), QStringLiteral("unfoldSelectedStacks:"));

    bar->addMenu(new KPWindowMenu(bar));

    QMenu* help = bar->addMenu(QStringLiteral("Help"));
    kxItem(help, QStringLiteral("Quick Start Guide"), QStringLiteral("openQuickStartGuide:"));
    kxItem(help, QStringLiteral("Online Help"), QStringLiteral("openOnlineHelp:"));
    // The developer's menu, in builds that have it.
    KXDebugMenuController::installInMenuBar(bar);
    // Above the title band of a window that has one.
    if (auto* banded = dynamic_cast<KPTitleBandWindow*>(window))
        banded->setMenuBar(bar);
    else if (window->layout())
        window->layout()->setMenuBar(bar);
    // The menus' shortcuts work wherever the window is.
    window->addActions({quit});
    return zoom;
}
