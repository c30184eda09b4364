#pragma once

#include "app/shell/KXFastUserInfoSpecificContentController.h"
#include "model/KXModelForward.h"
#include "platform/core/KPKeyValueObserving.h"

#include <QPointer>
#include <QLabel>
#include <QLineEdit>

// Adds a cue point at the playhead every time it is shown and lets the operator name it;
// the HUD closes when the selection changes (layout "FastUserInfoCuePointsView", title
// "Cue Points").
class KXFastUserInfoCuePointsContentController : public KXFastUserInfoSpecificContentController
{
    KP_OBJECT(KXFastUserInfoCuePointsContentController)

public:
    KXFastUserInfoCuePointsContentController();
    ~KXFastUserInfoCuePointsContentController() override;

    KXCuePointRef currentCuePoint() const { return mCuePoint; }
    void setCurrentCuePoint(const KXCuePointRef& cuePoint);
    QLineEdit* nameField() const { return mName; }
    void setNameField(QLineEdit* field) { mName = field; }
    QLabel* timecodeField() const { return mTimecode; }
    void setTimecodeField(QLabel* field) { mTimecode = field; }
    // The name typed, written into the current cue point.
    void setNameOfCurrentCuePoint(const QString& name);

    void prepareFastUserInfoHUD() override;
    void viewDidLoad() override;

private:
    KXCuePointRef mCuePoint;
    QPointer<QLineEdit> mName;
    QPointer<QLabel> mTimecode;
    KPKeyValueObservation mSelectionObservation;
};
