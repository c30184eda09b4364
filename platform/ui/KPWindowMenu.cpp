#include "platform/ui/KPWindowMenu.h"

#include <QApplication>
#include <QPointer>

namespace {
const char* const kKPExcludedFromWindowsMenu = "kpExcludedFromWindowsMenu";
} // namespace

KPWindowMenu::KPWindowMenu(QWidget* parent) : QMenu(QStringLiteral("Window"), parent)
{
    setObjectName(QStringLiteral("windowMenu"));
    connect(this, &QMenu::aboutToShow, this, &KPWindowMenu::updateItems);
}

void KPWindowMenu::setExcludedFromWindowsMenu(QWidget* window, bool excluded)
{
    if (window)
        window->setProperty(kKPExcludedFromWindowsMenu, excluded);
}

bool KPWindowMenu::isExcludedFromWindowsMenu(const QWidget* window)
{
    return window && window->property(kKPExcludedFromWindowsMenu).toBool();
}

QList<QWidget*> KPWindowMenu::listedWindows()
{
    QList<QWidget*> windows;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        const Qt::WindowType type = widget->windowType();
        const bool transient = type == Qt::Popup || type == Qt::ToolTip || type == Qt::SplashScreen || type == Qt::Desktop ||
                               qobject_cast<QMenu*>(widget);
        if (!transient && widget->isVisible() && !widget->windowTitle().isEmpty() && !isExcludedFromWindowsMenu(widget))
            windows.append(widget);
    }
    return windows;
}

void KPWindowMenu::updateItems()
{
    clear();
    for (QWidget* window : listedWindows()) {
        QAction* item = addAction(window->windowTitle());
        item->setCheckable(true);
        item->setChecked(window->isActiveWindow());
        QPointer<QWidget> target = window;
        connect(item, &QAction::triggered, item, [target] {
            if (!target)
                return;
            if (target->isMinimized())
                target->showNormal();
            target->raise();
            target->activateWindow();
        });
    }
    if (actions().isEmpty())
        addAction(QStringLiteral("No Windows"))->setEnabled(false);
}
