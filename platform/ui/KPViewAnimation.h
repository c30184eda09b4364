#pragma once

#include "platform/ui/KPAnimation.h"

#include <QRect>
#include <optional>

class QWidget;

// Several widgets moved, resized and faded at once (the platform's view animation). Each entry
// names a widget, its start frame (the current geometry when none), its end frame (the current
// geometry when none) and a fade. A fade in shows the widget as it starts; a fade out hides it
// once finished; top-level windows fade through their opacity. Stopped early, the widgets stay
// where they are. Entries whose widget is gone are skipped. The timing is ease in, ease out and
// the duration 0.5 s unless set.
class KPViewAnimation : public KPAnimation
{
public:
    using Ref = std::shared_ptr<KPViewAnimation>;
    enum class Effect { None, FadeIn, FadeOut };
    struct Entry
    {
        QWidget* target = nullptr;
        std::optional<QRect> startFrame;
        std::optional<QRect> endFrame;
        Effect effect = Effect::None;
    };

    static Ref viewAnimation(const QList<Entry>& entries);
    explicit KPViewAnimation(const QList<Entry>& entries);
    ~KPViewAnimation() override;

    QList<Entry> entries() const;

    // "frame" of the first entry's widget in flight.
    QVariant presentationValue(const QString& keyPath) const override;
    using KPAnimation::presentationValue;

    // The animator: inside a grouping with a duration (KPAnimationGroup::runAnimationGroup), moves
    // the widget to the frame over that duration and answers the running animation; elsewhere
    // sets the frame at once and answers none.
    static Ref animateFrame(QWidget* widget, const QRect& frame);

protected:
    void applyFrame(double progress) override;
    void didEnd(bool finished) override;

private:
    struct Private;
    void prepare();
    void place(double progress);
    std::unique_ptr<Private> d;
};
