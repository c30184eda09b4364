#pragma once

#include <QPointF>
#include <QPointer>
#include <QRect>
#include <QWidget>
#include <memory>

class KPAnimation;
class QGraphicsOpacityEffect;

// A frameless panel floating over a window's content: a child of the host's top-level window,
// kept above that window's other children, placed by a frame in the host window's coordinates
// (y down). Panels of a higher level stand above those of a lower one. The opacity goes through
// a graphics effect and can be animated on the animation clock; a fade step repaints only the
// panel's rectangle. A panel that cannot become key takes no focus. Main thread only.
class KPOverlayPanel : public QWidget
{
public:
    // The platform's floating level and the one below the highest.
    static constexpr int kFloatingLevel = 5;
    static constexpr int kRaisedLevel = 13;

    explicit KPOverlayPanel(QWidget* host = nullptr);
    ~KPOverlayPanel() override;

    // The top-level window the panel lives in; setting a widget moves the panel into its window.
    QWidget* hostWindow() const { return mHost; }
    void setHost(QWidget* widget);

    QRect frameInHost() const { return geometry(); }
    void setFrameInHost(const QRect& frame) { setGeometry(frame); }
    void setOriginInHost(const QPoint& origin) { move(origin); }

    // Shows the panel above the host's children / hides it.
    void orderFront();
    void orderOut();
    bool isPanelVisible() const { return isVisible(); }

    int level() const { return mLevel; }
    void setLevel(int level);

    double alphaValue() const;
    void setAlphaValue(double alpha);

    bool canBecomeKey() const { return mCanBecomeKey; }
    void setCanBecomeKey(bool canBecomeKey);

    // Animates the opacity to a value over a duration; done(finished) follows its end, with
    // finished false when it was stopped first. A new fade replaces a running one (stopped).
    void fadeAlpha(double to, double seconds, std::function<void(bool finished)> done);
    void stopFade();
    bool isFading() const;

    // The last place the host window's mouse events reported, in that window's coordinates
    // (Wayland answers no global pointer position). Tests may set it.
    static QPointF lastPointerPosition(const QWidget* window);
    static void setLastPointerPosition(const QWidget* window, const QPointF& position);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void restack(const KPOverlayPanel* front = nullptr);

    QPointer<QWidget> mHost;
    QGraphicsOpacityEffect* mOpacity = nullptr;
    std::shared_ptr<KPAnimation> mFade;
    int mLevel = 0;
    bool mCanBecomeKey = false;
};
