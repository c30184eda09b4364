/*
 * Shows a view controller's view in a frameless top-level window placed against one edge of a
 * rectangle. The window is made at the first show and reused, while the content view is put in at
 * each show and taken out at each close. Closing runs through the window's Hide event, so an
 * outside click and performClose() both end in didClose().
 */
#include "platform/ui/KPPopover.h"

#include "platform/ui/KPViewController.h"

#include <QAbstractButton>
#include <QEvent>
#include <QVBoxLayout>
#include <QWidget>

KPPopover::KPPopover() = default;

KPPopover::~KPPopover()
{
    // Deleting the window deletes its child widgets, so the content view has to be detached first.
    if (mContent && mContent->isViewLoaded() && mContent->view()->parentWidget() == mWindow)
        mContent->view()->setParent(nullptr);
    delete mWindow.data();
}

void KPPopover::setContentViewController(KPViewController* controller)
{
    // The controller is borrowed: the popover doesn't delete it, so it must outlive its use here.
    mContent = controller;
}

void KPPopover::showRelativeToRect(const QRect& rect, QWidget* anchor, Edge edge)
{
    // Behaviour and appearance are read when the window is created, so set them before the first
    // show.
    if (!mWindow) {
        const Qt::WindowFlags flags = mBehavior == Behavior::Transient ? Qt::Popup : Qt::Tool;
        mWindow = new QWidget(nullptr, flags | Qt::FramelessWindowHint);
        mWindow->installEventFilter(this);
        auto* layout = new QVBoxLayout(mWindow);
        layout->setContentsMargins(6, 6, 6, 6);
        if (mAppearance == Appearance::HUD) {
            QPalette palette = mWindow->palette();
            palette.setColor(QPalette::Window, QColor::fromRgbF(0.1f, 0.1f, 0.1f, 0.95f));
            palette.setColor(QPalette::WindowText, Qt::white);
            mWindow->setPalette(palette);
            mWindow->setAutoFillBackground(true);
        }
    }
    if (mContent && mContent->view() && mContent->view()->parentWidget() != mWindow)
        mWindow->layout()->addWidget(mContent->view());
    // The origin below depends on the final size, so the window is fitted to its content first.
    mWindow->adjustSize();
    const QSize size = mWindow->size();
    // Without an anchor, the rectangle is taken as global coordinates.
    const QRect global(anchor ? anchor->mapToGlobal(rect.topLeft()) : rect.topLeft(), rect.size());
    QPoint origin;
    // QRect::bottom() and right() are the last pixels inside, hence the + 1. For a rectangle with
    // top 100 and height 20, Bottom opens at y 120; Top with a 50 high window opens at y 50 and
    // ends at 99.
    switch (edge) {
    case Edge::Bottom:
        origin = QPoint(global.center().x() - size.width() / 2, global.bottom() + 1);
        break;
    case Edge::Top:
        origin = QPoint(global.center().x() - size.width() / 2, global.top() - size.height());
        break;
    case Edge::Left:
        origin = QPoint(global.left() - size.width(), global.center().y() - size.height() / 2);
        break;
    case Edge::Right:
        origin = QPoint(global.right() + 1, global.center().y() - size.height() / 2);
        break;
    }
    mWindow->move(origin);
    // Assistive technologies name the window after its view, or else after what opened it.
    QString name = mContent && mContent->view() ? mContent->view()->accessibleName() : QString();
    if (name.isEmpty() && anchor) {
        name = anchor->accessibleName();
        if (auto* button = qobject_cast<QAbstractButton*>(anchor); name.isEmpty() && button)
            name = button->text();
        if (name.isEmpty())
            name = anchor->toolTip();
    }
    if (!name.isEmpty())
        mWindow->setAccessibleName(name);
    mShown = true;
    mWindow->show();
}

void KPPopover::performClose()
{
    if (mWindow && mWindow->isVisible())
        mWindow->hide();
    else
        didClose();
}

bool KPPopover::isShown() const
{
    return mShown;
}

bool KPPopover::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == mWindow && event->type() == QEvent::Hide)
        didClose();
    return QObject::eventFilter(watched, event);
}

void KPPopover::didClose()
{
    if (!mShown)
        return;
    // Cleared before the delegate is called, so a nested performClose() returns early and doesn't
    // notify twice.
    mShown = false;
    if (mContent && mContent->isViewLoaded() && mContent->view()->parentWidget() == mWindow)
        mContent->view()->setParent(nullptr);
    if (mDelegate)
        mDelegate->popoverDidClose(*this);
}
