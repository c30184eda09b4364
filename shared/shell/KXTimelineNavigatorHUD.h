#pragma once

#include "shared/shell/KXHUDWindowController.h"
#include "model/KXModelForward.h"
#include "shared/shell/KXMainAbstractViewController.h"

#include <QColor>
#include <QImage>
#include <QWidget>
#include <functional>
#include <optional>

// The card over the timeline navigator with the version under the mouse: centred on the
// mouse, 5 points above the navigator, kept inside the navigator (in full screen, inside the
// full-screen window), above every other panel.
class KXTimelineNavigatorHUDWindowController : public KXHUDWindowController
{
    KP_OBJECT(KXTimelineNavigatorHUDWindowController)
public:
    static constexpr double kGap = 5.0;
    static constexpr int kLevel = 14;

    // Places the card at the pointer's current place.
    void setHUDPosition();
    // The same for a pointer at that place in the host window's coordinates.
    void setHUDPositionForMouse(const QPointF& mouse);
    void orderFrontPlaybackViewHUD() override;
};

// The card's origin (host coordinates, y down) for the pointer's x, the card's size, the
// navigator's rectangle and the full-screen window's rectangle (null when not in full screen).
QPointF kxNavigatorHUDOrigin(double mouseX, const QSizeF& card, const QRectF& navigator, const QRectF* fullscreenWindow);

// Hosts the timeline controller's whole view over the full-screen picture.
class KXTimelineViewHUDWindowController : public KXHUDWindowController
{
    KP_OBJECT(KXTimelineViewHUDWindowController)
public:
    // Moves the shared timeline controller's view into the panel.
    void changeTimelineSuperview();
    // The panel's origin at the parent view's origin.
    void setInitialPosition();
};

// The hover card's content controller ("TimelineNavigatorHUD").
class KXTimelineNavigatorHUDContentController : public KXMainAbstractViewController
{
    KP_OBJECT(KXTimelineNavigatorHUDContentController)
public:
    KXTimelineNavigatorHUDContentController() : KXMainAbstractViewController(QStringLiteral("TimelineNavigatorHUD")) {}
};

// The poster image of a version for the card (its poster through the poster cache; null for no
// version). A provider set here answers instead (tests).
QImage kxTimelineNavigatorPoster(const KXVideoVersionRef& version);
void kxSetTimelineNavigatorPosterProvider(std::function<QImage(const KXVideoVersionRef&)> provider);

// The card's poster rectangle (y up, as the card's numbers are given): 125 high, centred, its
// bottom 40 above the bounds' bottom.
QRectF kxNavigatorCardPosterRect(const QSizeF& image, const QRectF& bounds);
// The name shortened with "…" until it fits the room, never ending in a space before the
// ellipsis; it stops at a lone "…".
QString kxNavigatorCardShortenedName(const QString& name, double room, const std::function<double(const QString&)>& width);

// The hover card: poster, label-colour strip, name, duration, rating stars and flag badge of the
// shared timeline controller's hovered version, drawn only while its panel is on screen. A
// poster of another width resizes the panel; other changes only redraw.
class KXTimelineNavigatorHUDContentView : public QWidget, public KPObject
{
public:
    static constexpr double kPosterHeight = 125.0;
    static constexpr double kWindowHeight = 175.0;
    static constexpr double kViewHeight = 165.0;

    explicit KXTimelineNavigatorHUDContentView(QWidget* parent = nullptr);
    ~KXTimelineNavigatorHUDContentView() override;

    // Reads the hovered version's values (all cleared for none).
    void refreshFromVersion(const KXVideoVersionRef& version);
    void setImage(const QImage& image);
    // The card's values at once, as the hovered version would give them.
    void setValues(const QString& name, std::optional<qint64> duration, double fps, const QColor& labelColor, int rating,
                   bool flagged);
    QImage image() const { return mImage; }
    QRectF imageRect() const { return mImageRect; }
    QString name() const { return mName; }
    // The name as last drawn.
    QString drawnName() const { return mDrawnName; }
    QString durationText() const;
    int rating() const { return mRating; }
    bool flagged() const { return mFlagged; }
    double flagOpacity() const { return mFlagged ? 0.8 : 0.2; }
    QColor labelColor() const { return mLabelColor; }
    int resizeCount() const { return mResizes; }
    QRectF calculateNewImageRect() const;
    void observeValueForKeyPath(const QString& keyPath, KPObject* object, const KPKeyValueChange& change) override;
    QString className() const override { return QStringLiteral("KXTimelineNavigatorHUDContentView"); }

    // Draws the card into the painter (the widget's own paint and the gallery).
    void drawCard(QPainter& painter);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage mImage;
    QRectF mImageRect;
    QString mName;
    QString mDrawnName;
    std::optional<qint64> mDuration;
    double mFps = 0;
    QColor mLabelColor;
    int mRating = 0;
    bool mFlagged = false;
    int mResizes = 0;
    KPObject* mObserved = nullptr;
};
