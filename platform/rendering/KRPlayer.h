#pragma once

#include "platform/core/KPObject.h"

#include <QImage>
#include <QSize>
#include <QSizeF>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class KPImage;
class KPPointwiseKernel;
class KRFilterProviding;
class KRPlaybackClock;
class KRTimeline;
class KRTimelineItem;

// A frame the player shows: the processed picture (the filter chain's output at the item's
// processed size) as opaque 8-bit QImage::Format_RGB32 (read it through QImage's pixel
// accessors), top row first, rendered at scale × the processed size.
struct KRPlayerFrame
{
    std::uint32_t frame = 0; // absolute frame of the timeline
    QImage image;
    QSizeF processedSize;
    double scale = 1.0;
    bool playing = false;
};

// The engine under the playback view: plays a timeline through its filter provider.
//
// A decode-ahead thread renders the frames that come next in play order (the selected items in
// order, each whole or, in play mode 1, from its in to its out point) into a queue of at most 6;
// a clock thread shows each at its due time, at the rate of its item's playable (24 where it has
// none), sets the timeline's playhead for it and hands it to the frame observer. A frame not
// ready before its successor is due is dropped and the playhead follows the time (a stepped
// clock waits for it instead); the decode-ahead passes over frames it could not make ready in
// time. At the selection's last frame, loop mode 0 stops and loop mode 2 goes on from the
// first. A still (stopped, after a seek or a step) is rendered and shown in the same way.
//
// The transport calls only signal the threads, so a playhead observer (called on the clock
// thread, outside the engine's locks) may wait for the caller's thread. The threads are joined
// when the player is destroyed. "playing" and "fps" (frames shown over the last second, 0 when
// stopped) are announced on the clock thread.
class KRPlayer : public KPObject
{
    KP_OBJECT(KRPlayer)
public:
    // Null: the steady clock.
    explicit KRPlayer(std::shared_ptr<KRPlaybackClock> clock = nullptr);
    ~KRPlayer() override;

    std::shared_ptr<KRTimeline> timeline() const;
    // Stops, flushes, and shows the new timeline's playhead, announcing it (also while stopped).
    void setTimeline(const std::shared_ptr<KRTimeline>& timeline);
    std::shared_ptr<KRFilterProviding> filterProvider() const;
    void setFilterProvider(const std::shared_ptr<KRFilterProviding>& provider);

    // What the frames are rendered for: fit into the view's pixels, or a zoom factor (view
    // pixels per processed pixel). Frames are rendered at the scale this gives, at most 1.
    void setDisplayTarget(const QSize& viewPixels, bool fit, double zoomFactor);
    static double scaleForTarget(const QSizeF& processedSize, const QSize& viewPixels, bool fit, double zoomFactor);
    // A playing frame's colour steps baked into a 33³ lattice, as the player shows them. For
    // scene-linear pixels the lattice spans log2(L) from -12 to +6 stops behind a 1D shaper,
    // undone before the steps, so that values above 1 reach the steps and shadows keep theirs.
    static std::shared_ptr<KPImage> imageWithBakedSteps(const std::shared_ptr<KPImage>& image,
                                                        const std::vector<std::shared_ptr<const KPPointwiseKernel>>& kernels,
                                                        bool sceneLinear);

    bool isPlaying() const;
    double fps() const;
    // Frames shown and frames dropped (not ready when due) since playing last started.
    std::uint64_t framesShown() const;
    std::uint64_t framesDropped() const;
    // Since playing last started: frames rendered for playing (shown or not), frames the sources
    // decoded for them (references of others included), and frames passed over undecoded because
    // they would have been late.
    std::uint64_t framesRendered() const;
    std::uint64_t framesDecoded() const;
    std::uint64_t framesSkipped() const;
    void play();
    void stop();
    void stepForward();
    void stepBackward();
    void jumpToNextClip();
    void jumpToPreviousClip();
    void jumpToMiddleOfCurrentClip();
    // Moves to an absolute frame (clamped into the selection); while playing it is shown next.
    void requestPlayhead(std::uint32_t frame);

    // Reopens the items' frame sources and asks the provider for every filter and parameters again.
    void invalidateImportOrExportSettings();
    // Asks the provider for this item's parameters again.
    void invalidateFilterParametersForTimelineItem(const KRTimelineItem& item);
    // Stops and lets go of the queue and the open sources.
    void deactivateView();

    // The one observer of each shown frame, called on the clock thread.
    void setFrameObserver(std::function<void(const KRPlayerFrame&)> observer);

    QVariant valueForKey(const QString& key) const override;

private:
    struct Engine;
    std::shared_ptr<Engine> d;
};
