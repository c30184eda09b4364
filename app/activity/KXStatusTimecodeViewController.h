#pragma once

#include "platform/core/KPKeyValueObserving.h"
#include "utilities/operations/ui/KUViewController.h"

#include <QPointer>
#include <memory>

class KXPlaybackViewProtocol;
class KXSelectionController;
class QLabel;

// The playhead's timecode and the playing frame rate, shown while the player tab is in front.
// On every change of the player's "playhead" the fields follow the current version when it is
// the one at the playhead; another version there, or none, leaves them as they are. The player
// may report from any thread: the texts are read and set on the main thread.
class KXStatusTimecodeViewController : public KUViewController
{
    KP_OBJECT(KXStatusTimecodeViewController)
public:
    // Over the given player and selection controller (the shared ones when none).
    explicit KXStatusTimecodeViewController(KXPlaybackViewProtocol* player = nullptr,
                                            std::shared_ptr<KXSelectionController> selection = nullptr);
    ~KXStatusTimecodeViewController() override;

    QString nibName() const override { return QStringLiteral("KXStatusTimecodeView"); }
    // Callable on any thread.
    void updateView();
    QLabel* timecodeTextField() const { return mTimecodeTextField; }
    QLabel* fpsTextField() const { return mFpsTextField; }
    void setTextFields(QLabel* timecode, QLabel* fps);

private:
    KXPlaybackViewProtocol* mPlayer = nullptr;
    std::shared_ptr<KXSelectionController> mSelection;
    QPointer<QLabel> mTimecodeTextField;
    QPointer<QLabel> mFpsTextField;
    KPKeyValueObservation mPlayheadObservation;
    std::shared_ptr<bool> mAlive = std::make_shared<bool>(true);
};
