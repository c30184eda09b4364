#pragma once

#include "app/browser/KXDetailViewController.h"
#include "model/KXModelForward.h"
#include "platform/core/KPKeyValueObserving.h"

#include "app/browser/CapacityPieChartView.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <memory>

// The selected volume's general information: its icon, capacity and free space as texts and
// as a pie, and an unmount button. It follows the selection of the shared volumes list; an
// offline volume shows its last known capacity greyed out; without a selection the pie is a
// disabled full slice and the button is off.
class KXVolumeGeneralInfoViewController : public KXDetailViewController
{
    KP_OBJECT(KXVolumeGeneralInfoViewController)
public:
    KXVolumeGeneralInfoViewController();
    ~KXVolumeGeneralInfoViewController() override;

    QString nibName() const override { return QStringLiteral("KXVolumeGeneralInfoView"); }

    // Starts following the volumes list's selection (its value at once).
    void awakeFromNib();
    // Sets the represented object to the volume (null for none) and shows it.
    void setVolume(const KXVolumeRef& volume);
    KXVolumeRef volume() const { return mVolume; }

    void setUpVolumeInformation();
    void setUpDummyVolumeInformation();
    void disablePieChartView();
    // Unmounts the volume through the volume controller; the button is off until it answers.
    void unmount();

    CapacityPieChartView* pieChartView() const { return mPie; }
    QLabel* volumeIconView() const { return mIcon; }
    QLabel* capacityString() const { return mCapacity; }
    QLabel* freeSpaceString() const { return mFree; }
    QPushButton* unmountButton() const { return mUnmount; }

private:
    void updateTexts();
    void updateUnmountButton();

    QPointer<CapacityPieChartView> mPie;
    QPointer<QLabel> mIcon, mCapacity, mFree;
    QPointer<QPushButton> mUnmount;
    KXVolumeRef mVolume;
    KPKeyValueObservation mSelectionObservation, mTotalObservation, mFreeObservation, mIconObservation;
    // Gone with the controller: a late unmount answer finds it expired.
    std::shared_ptr<int> mAlive = std::make_shared<int>(0);
    bool mUnmounting = false;
};
