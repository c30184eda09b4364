#include "app/shell/KXWhenShown.h"

#include <QEvent>
#include <QPointer>
#include <QWidget>

namespace {
// Visible with some of its area inside each of its parents: a split view moves a collapsed pane
// out of its bounds (keeping a size), and a pane inside it is then visible but off screen.
bool kxIsOnScreen(const QWidget* view)
{
    if (!view->isVisible())
        return false;
    QRect area = view->rect();
    for (const QWidget* child = view; !area.isEmpty() && !child->isWindow() && child->parentWidget();
         child = child->parentWidget())
        area = area.translated(child->pos()) & child->parentWidget()->rect();
    return !area.isEmpty();
}

// Watches its view and the view's parents (a parent's move or resize brings the view on screen
// without an event of its own) until the view is on screen.
class KXFirstOnScreenFilter : public QObject
{
public:
    KXFirstOnScreenFilter(QWidget* view, std::function<void()> work) : QObject(view), mView(view), mWork(std::move(work))
    {
        watch();
    }
    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::ParentChange:
            watch();
            break;
        case QEvent::Show:
        case QEvent::Resize:
        case QEvent::Move:
            if (kxIsOnScreen(mView)) {
                unwatch();
                const std::function<void()> work = std::move(mWork);
                deleteLater();
                work();
            }
            break;
        default:
            break;
        }
        return false;
    }

private:
    void watch()
    {
        unwatch();
        for (QWidget* widget = mView; widget; widget = widget->isWindow() ? nullptr : widget->parentWidget()) {
            widget->installEventFilter(this);
            mWatched.append(widget);
        }
    }
    void unwatch()
    {
        for (const QPointer<QWidget>& widget : std::as_const(mWatched))
            if (widget)
                widget->removeEventFilter(this);
        mWatched.clear();
    }

    QWidget* mView;
    QList<QPointer<QWidget>> mWatched;
    std::function<void()> mWork;
};
} // namespace

void kxWhenFirstOnScreen(QWidget* view, std::function<void()> work)
{
    if (!view || !work)
        return;
    if (kxIsOnScreen(view))
        work();
    else
        new KXFirstOnScreenFilter(view, std::move(work));
}
