#pragma once

#include "app/shell/KXFastUserInfoSpecificContentController.h"
#include "platform/core/KPKeyValueObserving.h"

#include <QPointer>
#include <atomic>
#include <memory>
#include <QLineEdit>

class KRTimeline;

// Moves the playhead to a typed timecode of the current clip and shows the playhead's
// timecode, green when the clip holds it and red when not (layout "FastUserInfoTimecodeView",
// title "Jump to Timecode").
class KXFastUserInfoTimecodeContentController : public KXFastUserInfoSpecificContentController
{
    KP_OBJECT(KXFastUserInfoTimecodeContentController)

public:
    KXFastUserInfoTimecodeContentController();
    ~KXFastUserInfoTimecodeContentController() override;

    QLineEdit* hoursTextField() const { return mFields[0]; }
    QLineEdit* minutesTextField() const { return mFields[1]; }
    QLineEdit* secondsTextField() const { return mFields[2]; }
    QLineEdit* framesTextField() const { return mFields[3]; }
    void setTextFields(QLineEdit* hours, QLineEdit* minutes, QLineEdit* seconds, QLineEdit* frames);

    void prepareFastUserInfoHUD() override;
    void viewDidLoad() override;
    // The fields' delegate: an edit of any of them.
    void controlTextDidChange(QObject* notification);
    // The typed timecode's frame, checked, becomes the playhead's (only for an edit: a null
    // notification checks and colours only).
    void updateTimeline(QObject* notification);
    // The playhead's timecode into the fields (queued), all green.
    void updateTimelineHUDDisplay();
    // Whether the index (from the clip's first frame) lies in the clip's timecode range, its
    // last frame included; colours all four fields by the answer.
    bool validateNewTimecode(qint64 index);
    void colorAllTextFields(const QColor& color);

private:
    // Each field check colours its own field; false refuses the jump.
    bool checkFields();
    void observeTimeline(const std::shared_ptr<KRTimeline>& timeline);

    QPointer<QLineEdit> mFields[4];
    std::weak_ptr<KRTimeline> mObservedTimeline;
    KPKeyValueObservation mPlayheadObservation;
    // Lets a queued display update know that the content still lives; one pending at a time.
    std::shared_ptr<std::atomic<bool>> mUpdatePending = std::make_shared<std::atomic<bool>>(false);
};
