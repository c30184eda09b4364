#pragma once

#include "platform/core/KPObject.h"

#include <QPointF>
#include <QRectF>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>

class KRFilterProviding;
class KRPlaybackClock;
class KRPlayer;
class KRTimeline;
class KRTimelineItem;
struct KRPlayerFrame;
class QScreen;

// The view the player shows a timeline in, over the engine KRPlayer.
//
// The picture is the filter chain's output as it is (it ends in display values), drawn at
// `zoomFactor` view pixels per processed pixel: smoothly below a factor of 2, unsmoothed above
// so that pixels can be inspected; outside it the view is black. Fit to screen shows the whole
// picture centred, and `zoomFactor` then answers the fit's factor. Otherwise the picture is
// centred and moved by the drawing offset (view pixels), which is clamped so that a tenth of the
// picture stays in view.
//
// The mouse events a subclass passes on zoom and pan: a press and drag zooms about the press
// point (`interactionMode` 1; the factor doubles per 200 pixels dragged to the right, within
// 0.05 to 32); with Alt held it pans (`interactionMode` 2); the release sets 0. Zooming or
// panning turns fit off.
//
// Observable: "playing", "fps", "zoomFactor", "fitToScreen", "interactionMode", "timeline";
// they change on the main thread.
class KRPlaybackView : public QWidget, public KPObject
{
    KP_OBJECT(KRPlaybackView)
public:
    // Null clock: the steady one.
    explicit KRPlaybackView(QWidget* parent = nullptr, std::shared_ptr<KRPlaybackClock> clock = nullptr);
    ~KRPlaybackView() override;

    std::shared_ptr<KRTimeline> timeline() const;
    void setTimeline(const std::shared_ptr<KRTimeline>& timeline);
    std::shared_ptr<KRFilterProviding> filterProvider() const;
    void setFilterProvider(const std::shared_ptr<KRFilterProviding>& provider);
    KRPlayer& player() const;

    void play();
    void stop();
    void stepForward();
    void stepBackward();
    void jumpToNextClip();
    void jumpToPreviousClip();
    void jumpToMiddleOfCurrentClip();
    void requestPlayhead(std::uint32_t frame);
    void invalidateImportOrExportSettings();
    void invalidateFilterParametersForTimelineItem(const KRTimelineItem& item);
    void deactivateView();

    bool isPlaying() const;
    double fps() const;
    double zoomFactor() const;
    // Turns fit off and keeps the offset.
    void setZoomFactor(double factor);
    bool fitToScreen() const;
    void setFitToScreen(bool fit);
    QPointF drawingOffset() const;
    void setDrawingOffset(const QPointF& offset);
    int interactionMode() const;
    // Where the picture is drawn, in view coordinates; empty before the first frame.
    QRectF pictureRect() const;
    QSizeF processedSize() const;

    bool isInFullScreenMode() const;
    // Moves the view into a frameless window kept on top, full screen on the screen (null: the
    // view's own); the timeline and the playhead are kept.
    void enterFullScreenMode(QScreen* screen);
    // Back into its parent at its old place.
    void exitFullScreenMode();

    // Asks resetCursorRects() again (after a modifier change, say), once per turn of the loop.
    void invalidateCursorRects();

    // Called on the main thread with each frame shown (the display aids' histogram and scope).
    void setShownFrameObserver(std::function<void(const KRPlayerFrame&)> observer);

    QVariant valueForKey(const QString& key) const override;

protected:
    // Where a subclass sets its cursors; the base sets none.
    virtual void resetCursorRects();

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};
