/*
 * Turns a tab change into a chain of slides, one for each tab passed. selectTabViewItem() starts
 * the first slide; when it finishes, slideDidEnd() selects the tab reached and starts the next
 * slide, until mCurrentIndex equals mFinalIndex. While mSlide is set, a request moves the goal of
 * the chain instead of starting another. The widget's own selection changes after a slide, so the
 * old page stays the current one while both move.
 */
#include "ui/kit/KITabView.h"

#include <QMouseEvent>
#include <QTabBar>

// Hears the end of each slide for the tab view.
class KITabView::SlideDelegate : public KPAnimationDelegate
{
public:
    explicit SlideDelegate(KITabView& view) : mView(view) {}
    void animationDidStop(KPAnimation& animation, bool finished) override { mView.slideDidStop(animation, finished); }

private:
    KITabView& mView;
};

KITabView::KITabView(QWidget* parent) : QTabWidget(parent), mSlideDelegate(std::make_unique<SlideDelegate>(*this))
{
    // A press on the bar has to be caught before QTabBar handles it, since that would change the
    // page at once without a slide.
    tabBar()->installEventFilter(this);
}

KITabView::~KITabView()
{
    if (mSlide) {
        // The delegate goes first, so that stop() does not report back to a view being destroyed.
        mSlide->setDelegate(nullptr);
        mSlide->stop();
    }
}

void KITabView::selectTabViewItem(int index)
{
    if (index < 0 || index >= count())
        return;
    if (mSlide) {
        // Retargeted: the running slide ends and the next ones head for the new tab.
        mFinalIndex = quint64(index);
        return;
    }
    const int selected = currentIndex();
    if (index == selected)
        return;
    mCurrentIndex = quint64(selected);
    mFinalIndex = quint64(index);
    mDirectionRight = selected < index;
    const int next = mDirectionRight ? selected + 1 : selected - 1;
    mCurrentIndex = quint64(next);
    mFastMode = next != index;
    animateBetweenTabs(selected, next);
}

void KITabView::animateBetweenTabs(int from, int to)
{
    QWidget* a = widget(from);
    QWidget* b = widget(to);
    if (!a || !b)
        return;
    const QRect frame = a->geometry();
    const int shift = mDirectionRight ? frame.width() : -frame.width();
    const QRect incoming = frame.translated(shift, 0);
    const QRect outgoing = frame.translated(-shift, 0);
    // The new page joins the old one above the stack's current page.
    b->setGeometry(incoming);
    b->show();
    b->raise();
    mOutgoing = a;
    mOutgoingFrame = frame;
    mSlide = KPViewAnimation::viewAnimation(
        {{a, frame, outgoing, KPViewAnimation::Effect::None}, {b, incoming, frame, KPViewAnimation::Effect::None}});
    mSlide->setDuration(mFastMode ? kFastSlideDuration : kSlideDuration);
    mSlide->setDelegate(mSlideDelegate.get());
    mSlide->start();
}

void KITabView::slideDidStop(KPAnimation& animation, bool finished)
{
    if (mSlide.get() != &animation)
        return;
    mSlide->setDelegate(nullptr);
    // Cleared before slideDidEnd(), which may store the next slide here.
    mSlide.reset();
    if (finished)
        slideDidEnd();
}

void KITabView::slideDidEnd()
{
    setCurrentIndex(int(mCurrentIndex));
    // The page that slid out is hidden by the selection; it goes back to the page frame.
    if (mOutgoing && indexOf(mOutgoing) >= 0)
        mOutgoing->setGeometry(mOutgoingFrame);
    mOutgoing = nullptr;
    if (mCurrentIndex == mFinalIndex)
        return;
    const int from = int(mCurrentIndex);
    // The direction is worked out anew, since the goal may have moved: if 3 was replaced by 0
    // during the slide from 0 to 1, the next slide goes from 1 back to 0.
    mDirectionRight = mFinalIndex > mCurrentIndex;
    mCurrentIndex = mDirectionRight ? mCurrentIndex + 1 : mCurrentIndex - 1;
    animateBetweenTabs(from, int(mCurrentIndex));
}

bool KITabView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == tabBar() && event->type() == QEvent::MouseButtonPress) {
        const auto* press = static_cast<QMouseEvent*>(event);
        if (press->button() == Qt::LeftButton) {
            const int index = tabBar()->tabAt(press->position().toPoint());
            if (index >= 0) {
                selectTabViewItem(index);
                return true;
            }
        }
    }
    return QTabWidget::eventFilter(watched, event);
}
