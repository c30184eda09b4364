#pragma once

#include "shared/shell/KXHUDWindowController.h"
#include "shared/shell/KXMainAbstractViewController.h"
#include "utilities/timecode/KUValueTransformer.h"

#include <memory>

class KPTimer;
class QLabel;

// The playback controls over the bottom of the picture: shown while the mouse moves over the
// player, faded out 3.0 s after the last move unless the mouse rests on them. Not draggable.
class KXPlaybackControlsHUDWindowController : public KXHUDWindowController
{
    KP_OBJECT(KXPlaybackControlsHUDWindowController)
public:
    static constexpr double kHideDelay = 3.0;
    ~KXPlaybackControlsHUDWindowController() override;

    void orderFrontPlaybackViewHUD() override;
    // Hides when the pointer has left the player or the sender is the pending move timer, and
    // never while the pointer is over the controls.
    void orderOutPlaybackViewHUD(const KPTimer* sender);
    using KXHUDWindowController::orderOutPlaybackViewHUD;
    void mouseEntered();
    void mouseExited();
    // The top edge at 12 % of the player's height above its bottom, centred across it.
    void setInitialPosition();
    void manageMouseMovementTimer();
    bool mouseUpByControlHUD(QMouseEvent* event) override;

    std::shared_ptr<KPTimer> mouseMovementTimer() const { return mTimer; }
    bool mouseIsInPlaybackControlHUD() const { return mMouseInHUD; }
    void setMouseIsInPlaybackControlHUD(bool inHUD) { mMouseInHUD = inHUD; }

protected:
    void awakeFromNib() override;

private:
    void invalidateTimer();

    std::shared_ptr<KPTimer> mTimer;
    std::unique_ptr<QObject> mTracking;
    bool mMouseInHUD = false;
};

// The "Hold Alt and drag to pan" hint in the player's bottom-right corner while zooming.
class KXPressAltToPanHUDWindowController : public KXHUDWindowController
{
    KP_OBJECT(KXPressAltToPanHUDWindowController)
public:
    static constexpr double kHideDelay = 1.0;
    ~KXPressAltToPanHUDWindowController() override;

    // Cancels a pending hide and goes back to the corner, even after the user moved it.
    void orderFrontPlaybackViewHUD() override;
    void startTimerForOrderOutHUD();
    void setInitialPosition();
    std::shared_ptr<KPTimer> orderOutTimer() const { return mTimer; }

private:
    std::shared_ptr<KPTimer> mTimer;
};

class KXPressAltToPanHUDContentController : public KXMainAbstractViewController
{
    KP_OBJECT(KXPressAltToPanHUDContentController)
public:
    KXPressAltToPanHUDContentController() : KXMainAbstractViewController(QStringLiteral("PressAltToPanHUD")) {}
};

// The timecode over the full-screen picture: centred at 90 % of the width, 10 % of the height
// above the bottom; shown at once (no fade) above the other panels; draggable in the player.
class KXTimecodeHUDWindowController : public KXHUDWindowController
{
    KP_OBJECT(KXTimecodeHUDWindowController)
public:
    static constexpr int kLevel = 14 - 1;
    void orderFrontPlaybackViewHUD() override;
    void setInitialPosition();

protected:
    void awakeFromNib() override;
};

// The label of the cue point at the playhead, centred 5 points above the player's bottom (in
// full screen above the timeline lying over the picture).
class KXCuePointNameHUDWindowController : public KXHUDWindowController
{
    KP_OBJECT(KXCuePointNameHUDWindowController)
public:
    static constexpr double kLift = 5.0;
    static constexpr double kMinimumWidth = 52.0;

    void setCuePointNameHUDWithName(const QString& name, const QString& type, bool show);
    // The panel's origin for a frame of that size.
    QPointF updatePositionOfCuePointHUDForWindowFrame(const QRectF& frame) const;
    bool mainWindowResizesWithDifference(const QPointF& difference) override;
};

// The label's width for its two texts' widths: the wider cut to whole points, plus 20, at
// least 52.
double kxCuePointHUDWidth(double nameWidth, double typeWidth);

// The cue point's name and type ("Lucida Grande" 11), the name through
// KXCuePointNameValueTransformer.
class KXCuePointNameHUDContentController : public KXMainAbstractViewController
{
    KP_OBJECT(KXCuePointNameHUDContentController)
public:
    KXCuePointNameHUDContentController() : KXMainAbstractViewController(QStringLiteral("CuePointNameHUDView")) {}
    void setCuePoint(const QString& name, const QString& type);
    void setLabels(QLabel* name, QLabel* type);
    QString shownName() const;

private:
    QLabel* mName = nullptr;
    QLabel* mType = nullptr;
};

// Shows an unnamed cue point as "Marker"; found by its class name.
class KXCuePointNameValueTransformer : public KUValueTransformer
{
    KP_OBJECT(KXCuePointNameValueTransformer)
public:
    QMetaType transformedValueClass() const override { return QMetaType::fromType<QString>(); }
    QVariant transformedValue(const QVariant& value) const override;
};
