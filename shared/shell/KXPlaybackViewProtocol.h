#pragma once

#include <QString>
#include <cstdint>
#include <memory>

class KPObject;
class KPViewController;
class KRTimeline;
class KRTimelineItem;
class KXPlaybackView;
class KXVideoVersion;
class QWidget;

// What the player controller offers the timeline controller, the heads-up displays and the
// panels. The properties below are observable through addObserver() under their names:
// "isShown" (the player tab is shown), "isFullscreen", "isPlaying", "playbackView", "timeline",
// "itemAtPlayhead", "playhead", "zoomFactor" (1.0 = 100 %), "fitToScreen", "framesPerSecond".
class KXPlaybackViewProtocol
{
public:
    virtual ~KXPlaybackViewProtocol() = default;

    virtual void loadView() = 0;
    virtual QWidget* getView() = 0;
    virtual void startPlayback() = 0;
    virtual void stopPlayback() = 0;
    virtual void stepForward() = 0;
    virtual void stepBackward() = 0;
    virtual void jumpToNextClip() = 0;
    virtual void jumpToPreviousClip() = 0;
    virtual void jumpToMiddleOfCurrentClip() = 0;
    virtual void hidePlayhead() = 0;
    virtual void setInPointAtPlayhead() = 0;
    virtual void setOutPointAtPlayhead() = 0;
    virtual void requestPlayheadInSelectedClipAtIndex(std::int64_t frame, std::int64_t clipIndex) = 0;
    // -1 fits to screen; N > 0 zooms to N %; anything else changes nothing.
    virtual void requestZoomLevel(int level) = 0;
    virtual void setTimelineLooping(bool looping) = 0;
    virtual void setRespectInOutPoints(bool respect) = 0;
    virtual void setBypassFiltering(bool bypass) = 0;
    // The R3D decoder's four-character mode code ('DFRP', 'DHRG', 'DQRG', 'DERG').
    virtual void setR3DDecodeMode(std::uint32_t mode) = 0;
    // ARRIRAW decode mode 0 to 9.
    virtual void setArriRawDecodeMode(std::int64_t mode) = 0;
    // The timeline loops (loop mode 2).
    virtual bool isTimelineLooping() const { return false; }
    // The filter parameters of the item at the playhead are stale: the player filters it again.
    virtual void setNeedsRefiltering() {}
    // Moves the playhead to the frame (counted from the clip's first) of the version's item.
    virtual void requestPlayheadInVersion(std::int64_t frame, const std::shared_ptr<KXVideoVersion>& version)
    {
        (void)frame;
        (void)version;
    }
    virtual void switchPlaybackViewFullscreen() = 0;
    virtual void exitPlaybackViewFullscreen() = 0;

    virtual void addObserver(KPObject* observer, const QString& keyPath) = 0;
    virtual void removeObserver(KPObject* observer, const QString& keyPath) = 0;

    virtual bool isShown() const = 0;
    virtual bool isFullscreen() const = 0;
    virtual bool isPlaying() const = 0;
    virtual KXPlaybackView* playbackView() const = 0;
    virtual std::shared_ptr<KRTimeline> timeline() const = 0;
    virtual std::shared_ptr<KRTimelineItem> itemAtPlayhead() const = 0;
    virtual std::int64_t playhead() const = 0;
    virtual double zoomFactor() const = 0;
    virtual bool fitToScreen() const = 0;
    virtual double framesPerSecond() const = 0;
    // The timeline's controller; in full screen its view lies over the picture's bottom.
    virtual KPViewController* timelineViewController() const = 0;
};
