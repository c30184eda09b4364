#pragma once

#include "platform/ui/KPViewController.h"
#include "shared/shell/KXMainAbstractViewController.h"

#include <QAbstractButton>
#include <QHash>
#include <QPointer>
#include <memory>

class KRImportSettings;
class KXCurrentPlaybackResourceInfoViewController;
class KXFormatSpecificPlaybackOptionsViewController;
class KXMainThreadHandOff;
class KXPlaybackViewProtocol;
class KXSelectionController;
class QComboBox;
class QLabel;

// The base of the control panels: loads the subclass's layout (none here) and observes the
// player's "playhead". The player's reports may come from its own thread: every panel takes
// them to the main thread through one coalesced hand-off and reads the player there.
class KXAbstractPlaybackControlViewController : public KPViewController
{
    KP_OBJECT(KXAbstractPlaybackControlViewController)
public:
    ~KXAbstractPlaybackControlViewController() override;
    QString nibName() const override { return QString(); }

    // Stores the player and observes its "playhead"; false when there is no layout.
    virtual bool initWithPlaybackController(KXPlaybackViewProtocol* player);
    KXPlaybackViewProtocol* playbackController() const { return mPlayer; }
    void observeValueForKeyPath(const QString& keyPath, KPObject* object, const KPKeyValueChange& change) override;

    // The panel's update on the main thread, after one or more reports.
    virtual void updateFromPlayer() {}
    const KXMainThreadHandOff& handOff() const { return *mHandOff; }

protected:
    // Observes one more key of the player, removed on teardown.
    void observePlayer(const QString& key);
    // Reports that the panel acts on (all by default).
    virtual bool reactsToKey(const QString& key) const;

private:
    KXPlaybackViewProtocol* mPlayer = nullptr;
    QStringList mObserved;
    std::unique_ptr<KXMainThreadHandOff> mHandOff;
};

// The timecode at the playhead and the frame rate, inline ("TimecodeDisplay") or in the
// full-screen HUD ("TimecodeHUD"). The labels change only while the item at the playhead is the
// selection's current version.
class KXTimecodeViewController : public KXAbstractPlaybackControlViewController
{
    KP_OBJECT(KXTimecodeViewController)
public:
    bool initWithPlaybackController(KXPlaybackViewProtocol* player, bool showInHUD, KXSelectionController* selection);
    QString nibName() const override;
    bool showInHUD() const { return mShowInHUD; }
    void viewDidLoad() override { updateDisplay(); }
    void updateFromPlayer() override { updateDisplay(); }
    void updateDisplay();
    // Stores true under "hideTimecodeHUDInFullscreen" and closes the HUD.
    void closeTimecodeHUD();

    QLabel* timecodeLabel() const { return mTimecode; }
    QLabel* fpsLabel() const { return mFps; }
    void setLabels(QLabel* timecode, QLabel* fps);

protected:
    bool reactsToKey(const QString& key) const override;

private:
    KXSelectionController* mSelection = nullptr;
    QPointer<QLabel> mTimecode;
    QPointer<QLabel> mFps;
    bool mShowInHUD = false;
};

// Step back, play/stop, step forward, previous and next clip; the play button shows stop while
// the player plays.
class KXTransportationControlsViewController : public KXAbstractPlaybackControlViewController
{
    KP_OBJECT(KXTransportationControlsViewController)
public:
    QString nibName() const override { return QStringLiteral("TransportationControls"); }
    bool initWithPlaybackController(KXPlaybackViewProtocol* player) override;
    void updateFromPlayer() override { updatePlaybackIndicators(); }
    void updatePlaybackIndicators();
    // The play button's action: starts or stops.
    void togglePlayback();

    QAbstractButton* playButton() const { return mPlayButton; }
    void setPlayButton(QAbstractButton* button) { mPlayButton = button; }
    // The image name the play button shows.
    QString playButtonImageName() const { return mImageName; }

protected:
    bool reactsToKey(const QString& key) const override;

private:
    QPointer<QAbstractButton> mPlayButton;
    QString mImageName;
};

// The zoom pop-up (Fit −1, 25 to 400 %, custom −2) and the loop and in/out switches, bound to
// "values.loopPlayback" and "values.playbackRespectsInOutPoints".
class KXPlaybackOptionsViewController : public KXAbstractPlaybackControlViewController
{
    KP_OBJECT(KXPlaybackOptionsViewController)
public:
    static constexpr int kFitTag = -1;
    static constexpr int kCustomTag = -2;

    QString nibName() const override { return QStringLiteral("PlaybackOptions"); }
    bool initWithPlaybackController(KXPlaybackViewProtocol* player) override;
    void updateFromPlayer() override { updateZoomPopUp(); }
    void updateZoomPopUp();
    void setNewZoomLevel(int tag);
    void toggleLooping();
    void toggleRespectInOutPoints();

    QComboBox* zoomPopUp() const { return mZoom; }
    void setZoomPopUp(QComboBox* popUp) { mZoom = popUp; }

protected:
    bool reactsToKey(const QString& key) const override;

private:
    QPointer<QComboBox> mZoom;
};

// Shows the options panel of the camera format of the clip at the playhead, one panel per
// import settings class, made on first need and reused.
class KXFormatSpecificPlaybackOptionsContainerViewController : public KXAbstractPlaybackControlViewController
{
    KP_OBJECT(KXFormatSpecificPlaybackOptionsContainerViewController)
public:
    ~KXFormatSpecificPlaybackOptionsContainerViewController() override;
    QString nibName() const override { return QStringLiteral("FormatSpecificPlaybackOptions"); }
    bool initWithPlaybackController(KXPlaybackViewProtocol* player) override;
    void updateFromPlayer() override { showFormatSpecificView(); }
    void showFormatSpecificView();
    // A new panel for the import settings class of that name; null for any other class.
    KXFormatSpecificPlaybackOptionsViewController* loadViewControllerForClassName(const QString& className);

    QWidget* formatSpecificOptionsPlaceholder() const { return mPlaceholder; }
    void setFormatSpecificOptionsPlaceholder(QWidget* view) { mPlaceholder = view; }
    QString lastClassName() const { return mLastClassName; }
    KXFormatSpecificPlaybackOptionsViewController* loadedViewController(const QString& className) const;
    // The panel whose view is in the placeholder, or null.
    KXFormatSpecificPlaybackOptionsViewController* shownViewController() const;

protected:
    bool reactsToKey(const QString& key) const override;

private:
    QPointer<QWidget> mPlaceholder;
    QHash<QString, std::shared_ptr<KXFormatSpecificPlaybackOptionsViewController>> mLoaded;
    QString mLastClassName;
};

// The player's control strip ("PlaybackControls"): transport, options, format options and the
// information line, built the first time the player is shown; the information area grows the
// strip downwards, its top edge kept.
class KXPlaybackControlsController : public KXMainAbstractViewController
{
    KP_OBJECT(KXPlaybackControlsController)
public:
    static constexpr double kCollapsedInfoHeight = 1.0;

    KXPlaybackControlsController();
    ~KXPlaybackControlsController() override;
    // Loads the layout and observes the player's "isShown"; false when the layout is missing.
    bool initWithPlaybackController(KXPlaybackViewProtocol* player, KPViewController* optionsView);
    void observeValueForKeyPath(const QString& keyPath, KPObject* object, const KPKeyValueChange& change) override;
    void loadPlaybackViews();
    void toggleAdditionalInfo(QAbstractButton* sender);

    KXPlaybackViewProtocol* playbackController() const { return mPlayer; }
    KXTransportationControlsViewController* transportationViewController() const { return mTransport.get(); }
    KXPlaybackOptionsViewController* playbackOptionsViewController() const { return mOptions.get(); }
    KPViewController* optionsPlaybackViewController() const { return mFormatOptions; }
    KXCurrentPlaybackResourceInfoViewController* currentPlaybackResourceInfoViewController() const;
    int loadCount() const { return mLoads; }

    // Outlets of the layout.
    QWidget* transportationPlaceholder = nullptr;
    QWidget* playbackOptionsPlaceholder = nullptr;
    QWidget* formatOptionsPlaceholder = nullptr;
    QWidget* additionalInfoPlaceholder = nullptr;
    QAbstractButton* showAdditionalInfoButton = nullptr;

private:
    KXPlaybackViewProtocol* mPlayer = nullptr;
    KPViewController* mFormatOptions = nullptr;
    std::unique_ptr<KXTransportationControlsViewController> mTransport;
    std::unique_ptr<KXPlaybackOptionsViewController> mOptions;
    std::unique_ptr<KXCurrentPlaybackResourceInfoViewController> mInfo;
    int mLoads = 0;
};
