/*
 * Stacks child widgets vertically and restacks them when one changes size. addSubview() installs
 * this view as the child's event filter, and the filter calls autoresizeSubviews() unless a
 * restack is already running.
 */
#include "app/activity/KXAutoResizingView.h"

#include "extensions/appkit/KUViewLayoutExtensions.h"

#include <QEvent>

KXAutoResizingView::KXAutoResizingView(QWidget* parent) : QWidget(parent) {}

KXAutoResizingView::~KXAutoResizingView()
{
    // The children outlive this destructor body, so they are detached from the filter before the
    // base class deletes them.
    for (QObject* child : children())
        child->removeEventFilter(this);
}

void KXAutoResizingView::addSubview(QWidget* view)
{
    if (!view)
        return;
    view->setParent(this);
    view->show();
    view->installEventFilter(this);
}

void KXAutoResizingView::autoresizeSubviews()
{
    // The moves below are frame changes too: they must not restack again.
    mRestacking = true;
    kuLayoutSubviews(this, 1, true);
    // QRect::bottom() is the last row inside, hence the 1: a child at y 0 with height 20 gives 20.
    // Child windows are left out.
    int bottom = 0;
    for (QObject* child : children()) {
        if (auto* widget = qobject_cast<QWidget*>(child); widget && !widget->isWindow())
            bottom = std::max(bottom, widget->geometry().bottom() + 1);
    }
    if (bottom > height())
        resize(width(), bottom);
    mRestacking = false;
}

bool KXAutoResizingView::eventFilter(QObject* watched, QEvent* event)
{
    if (!mRestacking && event->type() == QEvent::Resize && watched->parent() == this)
        autoresizeSubviews();
    return QWidget::eventFilter(watched, event);
}
