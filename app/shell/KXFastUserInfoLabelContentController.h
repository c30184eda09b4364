#pragma once

#include "app/shell/KXFastUserInfoSelectedClipsContentController.h"
#include "platform/core/KPNotificationCenter.h"

#include <QPointer>
#include <QButtonGroup>
#include <QComboBox>

// The label of the selected clips, chosen in a row of the eight label swatches (tags 0 to 7)
// or in a pop-up of the label names (layout "FastUserInfoLabelView", title "Label").
class KXFastUserInfoLabelContentController : public KXFastUserInfoSelectedClipsContentController
{
    KP_OBJECT(KXFastUserInfoLabelContentController)

public:
    KXFastUserInfoLabelContentController();
    ~KXFastUserInfoLabelContentController() override;

    // The swatches, their ids the labels' tags.
    QButtonGroup* labelMatrix() const { return mMatrix; }
    void setLabelMatrix(QButtonGroup* matrix) { mMatrix = matrix; }
    // The names, each item's data its tag.
    QComboBox* labelPopUpButton() const { return mPopUp; }
    void setLabelPopUpButton(QComboBox* popUp) { mPopUp = popUp; }
    // Observable "labelIndex"; each change is written into the selected clips.
    quint32 labelIndex() const { return mLabelIndex; }
    void setLabelIndex(quint32 label);
    void setLabelOfSelectedVersionsTo(quint64 label);
    void updateCurrentLabelWithKeyPath(const QString& keyPath) { updateControlWithKeyPath(keyPath); }
    // Rebuilds the pop-up from the label names and reselects the current clip's label.
    void updateLabelValues();
    void labelsDidChange(const KPNotification& notification);

    void viewDidLoad() override;
    QVariant valueForKey(const QString& key) const override;
    void setValueForKey(const QVariant& value, const QString& key) override;

protected:
    void writeValueIntoSelectedClips() override { setLabelOfSelectedVersionsTo(mLabelIndex); }
    void resetControl() override { selectTag(0); }
    void showValueOfClip(const KXVideoClip& clip) override;

private:
    // Shows the tag in both controls without telling labelIndex.
    void selectTag(qint64 tag);

    QPointer<QButtonGroup> mMatrix;
    QPointer<QComboBox> mPopUp;
    KPNotificationObservation mLabelsObservation;
    quint32 mLabelIndex = 0;
};
