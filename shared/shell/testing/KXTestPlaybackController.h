#pragma once

#include "platform/core/KPObject.h"
#include "shared/shell/KXPlaybackView.h"
#include "shared/shell/KXPlaybackViewProtocol.h"

#include <QPointer>
#include <QStringList>
#include <optional>

class KRPlaybackClock;
class KXMainAbstractViewController;

// A player controller for tests and gallery pages over a real KXPlaybackView: the operations
// are recorded by name in calls(), the properties are stored and observable, and the timeline
// controller is a plain view controller whose view a test may size.
class KXTestPlaybackController : public KPObject, public KXPlaybackViewProtocol
{
    KP_OBJECT(KXTestPlaybackController)
public:
    // Null clock: the steady one.
    explicit KXTestPlaybackController(QWidget* parent = nullptr, std::shared_ptr<KRPlaybackClock> clock = nullptr);
    ~KXTestPlaybackController() override;

    QStringList calls() const { return mCalls; }
    void clearCalls() { mCalls.clear(); }

    void loadView() override { mCalls << QStringLiteral("loadView"); }
    QWidget* getView() override;
    void startPlayback() override { mCalls << QStringLiteral("startPlayback"); }
    void stopPlayback() override { mCalls << QStringLiteral("stopPlayback"); }
    void stepForward() override { mCalls << QStringLiteral("stepForward"); }
    void stepBackward() override { mCalls << QStringLiteral("stepBackward"); }
    void jumpToNextClip() override { mCalls << QStringLiteral("jumpToNextClip"); }
    void jumpToPreviousClip() override { mCalls << QStringLiteral("jumpToPreviousClip"); }
    void jumpToMiddleOfCurrentClip() override { mCalls << QStringLiteral("jumpToMiddleOfCurrentClip"); }
    void hidePlayhead() override { mCalls << QStringLiteral("hidePlayhead"); }
    void setInPointAtPlayhead() override { mCalls << QStringLiteral("setInPointAtPlayhead"); }
    void setOutPointAtPlayhead() override { mCalls << QStringLiteral("setOutPointAtPlayhead"); }
    void requestPlayheadInSelectedClipAtIndex(std::int64_t frame, std::int64_t clipIndex) override;
    void requestZoomLevel(int level) override;
    void setTimelineLooping(bool looping) override;
    void setRespectInOutPoints(bool respect) override;
    void setBypassFiltering(bool bypass) override;
    void setR3DDecodeMode(std::uint32_t mode) override;
    void setArriRawDecodeMode(std::int64_t mode) override;
    bool isTimelineLooping() const override { return mLooping; }
    void setNeedsRefiltering() override { mCalls << QStringLiteral("setNeedsRefiltering"); }
    void requestPlayheadInVersion(std::int64_t frame, const std::shared_ptr<KXVideoVersion>& version) override;
    void switchPlaybackViewFullscreen() override { mCalls << QStringLiteral("switchPlaybackViewFullscreen"); }
    void exitPlaybackViewFullscreen() override { mCalls << QStringLiteral("exitPlaybackViewFullscreen"); }

    void addObserver(KPObject* observer, const QString& keyPath) override { KPObject::addObserver(observer, keyPath); }
    void removeObserver(KPObject* observer, const QString& keyPath) override { KPObject::removeObserver(observer, keyPath); }

    bool isShown() const override;
    void setIsShown(bool shown);
    bool isFullscreen() const override;
    void setIsFullscreen(bool fullscreen);
    bool isPlaying() const override;
    // Answers isPlaying in place of the view (null: the view's) and announces "isPlaying".
    void setPlayingState(std::optional<bool> playing);
    KXPlaybackView* playbackView() const override { return mView; }
    std::shared_ptr<KRTimeline> timeline() const override;
    std::shared_ptr<KRTimelineItem> itemAtPlayhead() const override { return mItemAtPlayhead; }
    // A timeline answered in place of the view's (which its player keeps moving); null: the view's.
    void setDetachedTimeline(std::shared_ptr<KRTimeline> timeline) { mDetachedTimeline = std::move(timeline); }
    // Announces "itemAtPlayhead".
    void setItemAtPlayhead(std::shared_ptr<KRTimelineItem> item);
    // Tells the observers of the key that its value changed (a report of the player).
    void announceChange(const QString& key);
    std::int64_t playhead() const override;
    double zoomFactor() const override;
    bool fitToScreen() const override;
    double framesPerSecond() const override;
    KPViewController* timelineViewController() const override;

private:
    QPointer<KXPlaybackView> mView;
    std::unique_ptr<KXMainAbstractViewController> mTimelineController;
    std::shared_ptr<KRTimelineItem> mItemAtPlayhead;
    std::shared_ptr<KRTimeline> mDetachedTimeline;
    std::optional<bool> mPlaying;
    QStringList mCalls;
    bool mLooping = false;
};
