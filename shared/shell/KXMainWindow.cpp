/*
 * Passes the window's moves, resizes and closing on to the registered panel controllers, and adds
 * switches for held-back drawing and activation. The controllers are plain pointers, so the two
 * sides have to part explicitly: the destructor calls forgetAppWindow on each one, and a
 * controller that goes first has to be removed from the list.
 */
#include "shared/shell/KXMainWindow.h"

#include "shared/shell/KXHUDWindow.h"
#include "shared/shell/KXHUDWindowController.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QMoveEvent>
#include <QResizeEvent>

KXMainWindow::KXMainWindow(QWidget* parent) : KPTitleBandWindow(parent) {}

KXMainWindow::~KXMainWindow()
{
    mResizingDelegate = nullptr;
    for (KXHUDWindowController* child : std::as_const(mChildren))
        child->forgetAppWindow(this);
}

void KXMainWindow::addChildWindowController(KXHUDWindowController* controller)
{
    if (controller && !mChildren.contains(controller))
        mChildren.append(controller);
}

void KXMainWindow::removeChildWindowController(KXHUDWindowController* controller)
{
    mChildren.removeAll(controller);
}

void KXMainWindow::disableUpdatesUntilFlush()
{
    // Calls do not nest: after two of them a single flush turns updates on again.
    if (mNeedsEnableUpdate)
        return;
    setScreenUpdatesSuspended(true);
    mNeedsEnableUpdate = true;
}

void KXMainWindow::flushWindow()
{
    update();
    if (!mNeedsEnableUpdate)
        return;
    mNeedsEnableUpdate = false;
    // With the default switch Qt repaints the window when updates are enabled again, so changes
    // made in the meantime appear together.
    setScreenUpdatesSuspended(false);
}

void KXMainWindow::setKeyWindowSupression(bool suppress)
{
    mKeyWindowSupression = suppress;
    // This covers showing the window; becomeKeyWindow checks the flag for explicit activation.
    setAttribute(Qt::WA_ShowWithoutActivating, suppress);
}

void KXMainWindow::becomeKeyWindow()
{
    if (mKeyWindowSupression)
        return;
    activateWindow();
}

void KXMainWindow::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    // A move from (100, 50) to (110, 45) gives (10, -5).
    mCurrentDifference = QPointF(event->pos() - event->oldPos());
    const auto children = mChildren; // a controller may leave meanwhile
    for (KXHUDWindowController* child : children)
        if (mChildren.contains(child))
            child->mainWindowMovedWithDifference(mCurrentDifference);
}

void KXMainWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const auto children = mChildren;
    for (KXHUDWindowController* child : children)
        if (mChildren.contains(child))
            child->mainWindowResizesWithDifference(mCurrentDifference);
}

void KXMainWindow::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
    const auto children = mChildren;
    for (KXHUDWindowController* child : children)
        if (KXHUDWindow* panel = child->playbackViewHUD())
            panel->orderOut();
}

void KXMainWindow::keyPressEvent(QKeyEvent* event)
{
    // Menu shortcuts have had the key already (Qt's shortcut map); one handler at most runs.
    for (const KeyEquivalentHandler& handler : std::as_const(mKeyHandlers)) {
        if (handler(*event)) {
            event->accept();
            return;
        }
    }
    QWidget::keyPressEvent(event);
}
