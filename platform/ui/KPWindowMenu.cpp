/*
 * Rebuilds the list of windows each time the menu is about to show, keeping the Close item and the
 * separator made in the constructor. Close and its enabled state go by the application's key
 * window at that moment, not by one remembered. Exclusion is a dynamic property on the window
 * itself, so the menu keeps no list of excluded windows.
 */
#include "platform/ui/KPWindowMenu.h"

#include "platform/ui/KPApplication.h"

#include <QApplication>
#include <QPointer>

namespace {
const char* const kKPExcludedFromWindowsMenu = "kpExcludedFromWindowsMenu";
} // namespace

KPWindowMenu::KPWindowMenu(QWidget* parent) : QMenu(QStringLiteral("Window"), parent)
{
    setObjectName(QStringLiteral("windowMenu"));
    mClose = addAction(QStringLiteral("Close"));
    mClose->setObjectName(QStringLiteral("closeWindowItem"));
    mClose->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
    // Whichever window is key, as long as the menu's window is not blocked by a modal one.
    mClose->setShortcutContext(Qt::ApplicationShortcut);
    connect(mClose, &QAction::triggered, this, [] {
        if (QWidget* window = KPApplication::shared().keyWindow())
            window->close();
    });
    mSeparator = addSeparator();
    connect(this, &QMenu::aboutToShow, this, &KPWindowMenu::updateItems);
    // The item's state follows the key window, not only the menu's opening.
    connect(qApp, &QApplication::focusChanged, this,
            [this](QWidget*, QWidget*) { mClose->setEnabled(KPApplication::shared().keyWindow() != nullptr); });
}

void KPWindowMenu::setExcludedFromWindowsMenu(QWidget* window, bool excluded)
{
    if (window)
        window->setProperty(kKPExcludedFromWindowsMenu, excluded);
}

bool KPWindowMenu::isExcludedFromWindowsMenu(const QWidget* window)
{
    // A window never marked gives an invalid QVariant, which reads as false.
    return window && window->property(kKPExcludedFromWindowsMenu).toBool();
}

QList<QWidget*> KPWindowMenu::listedWindows()
{
    QList<QWidget*> windows;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        const Qt::WindowType type = widget->windowType();
        // Menus and popups are top-level widgets to Qt too, hence the test of the type.
        const bool transient = type == Qt::Popup || type == Qt::ToolTip || type == Qt::SplashScreen || type == Qt::Desktop ||
                               qobject_cast<QMenu*>(widget);
        if (!transient && widget->isVisible() && !widget->windowTitle().isEmpty() && !isExcludedFromWindowsMenu(widget))
            windows.append(widget);
    }
    return windows;
}

void KPWindowMenu::updateItems()
{
    mClose->setEnabled(KPApplication::shared().keyWindow() != nullptr);
    // actions() returns a list of its own, so deleting an item, which also takes it out of the
    // menu, does not disturb the loop.
    for (QAction* item : actions())
        if (item != mClose && item != mSeparator)
            delete item;
    for (QWidget* window : listedWindows()) {
        QAction* item = addAction(window->windowTitle());
        item->setCheckable(true);
        item->setChecked(window->isActiveWindow());
        // The window may be destroyed while its item still exists, which the QPointer shows as
        // null.
        QPointer<QWidget> target = window;
        connect(item, &QAction::triggered, item, [target] {
            if (!target)
                return;
            // raise() alone does not restore a minimized window.
            if (target->isMinimized())
                target->showNormal();
            target->raise();
            target->activateWindow();
        });
    }
    // Two actions are Close and the separator, so no window was listed; the placeholder goes with
    // the next rebuild.
    if (actions().size() == 2)
        addAction(QStringLiteral("No Windows"))->setEnabled(false);
}
