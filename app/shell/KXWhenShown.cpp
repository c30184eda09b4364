#include "app/shell/KXWhenShown.h"

#include <QEvent>
#include <QWidget>

namespace {
bool kxIsOnScreen(const QWidget* view)
{
    return view->isVisible() && !view->size().isEmpty();
}

// Watches its view's show and resize events until the view is on screen.
class KXFirstOnScreenFilter : public QObject
{
public:
    KXFirstOnScreenFilter(QWidget* view, std::function<void()> work) : QObject(view), mView(view), mWork(std::move(work))
    {
        view->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if ((event->type() == QEvent::Show || event->type() == QEvent::Resize) && kxIsOnScreen(mView)) {
            mView->removeEventFilter(this);
            const std::function<void()> work = std::move(mWork);
            deleteLater();
            work();
        }
        return false;
    }

private:
    QWidget* mView;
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
