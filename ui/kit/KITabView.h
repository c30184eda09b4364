#pragma once

#include "platform/ui/KPViewAnimation.h"

#include <QTabWidget>
#include <memory>

// A tab widget whose page changes slide: the old page moves out to one side while the new one
// comes in from the other (a KPViewAnimation of the two frames, on the clock). A change over
// several tabs passes through every tab between, one 0.2 s slide each; a change to the next or
// previous tab takes one 0.5 s slide. The widget's own selection (and currentChanged()) follows
// at the end of each slide. A request while slides run retargets them: the running slide ends,
// and the next ones go from the tab it selected towards the new one at the first request's
// speed. Clicks on the tab bar are requests.
class KITabView : public QTabWidget
{
public:
    static constexpr double kSlideDuration = 0.5;
    static constexpr double kFastSlideDuration = 0.2;

    explicit KITabView(QWidget* parent = nullptr);
    ~KITabView() override;

    // Slides to the tab; the selected tab, or an index out of range, changes nothing.
    void selectTabViewItem(int index);
    void selectTabViewItem(QWidget* page) { selectTabViewItem(indexOf(page)); }

    // The running slide goes to a tab with a higher index (the content moves left).
    bool isDirectionRight() const { return mDirectionRight; }
    // More than one slide was needed when the change was asked for.
    bool isInFastMode() const { return mFastMode; }
    // The tab the running slide goes to, and the tab asked for.
    quint64 currentIndexOfSlide() const { return mCurrentIndex; }
    quint64 finalIndex() const { return mFinalIndex; }
    // The running slide; none when idle.
    const KPViewAnimation::Ref& runningSlide() const { return mSlide; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class SlideDelegate;
    void animateBetweenTabs(int from, int to);
    void slideDidStop(KPAnimation& animation, bool finished);
    void slideDidEnd();

    std::unique_ptr<SlideDelegate> mSlideDelegate;

    bool mDirectionRight = false;
    bool mFastMode = false;
    quint64 mCurrentIndex = 0;
    quint64 mFinalIndex = 0;
    KPViewAnimation::Ref mSlide;
    QWidget* mOutgoing = nullptr;
    QRect mOutgoingFrame;
};
