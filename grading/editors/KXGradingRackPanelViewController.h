#pragma once

#include "platform/ui/KPBinding.h"
#include "ui/colour/KIRackPanels.h"

#include <QList>
#include <QPointer>
#include <memory>
#include <utility>

class KIColorControlView;
class KIDAbstractCDLGradeProxy;
class KUTriple;
class XBGradeProxy;
class XBThreeWayGradeProxy;

// The base of every grading panel: the grade proxy it edits, observable under
// "currentGradeProxy", so that controls bound to "currentGradeProxy.<key>" follow a new proxy.
class KXGradingRackPanelViewController : public KIRackPanelViewController
{
    KP_OBJECT(KXGradingRackPanelViewController)

public:
    KXGradingRackPanelViewController(const QString& identifier, const QString& nibName);
    ~KXGradingRackPanelViewController() override;

    std::shared_ptr<XBGradeProxy> currentGradeProxy() const { return mCurrentGradeProxy; }
    virtual void setCurrentGradeProxy(const std::shared_ptr<XBGradeProxy>& proxy);
    // Lets go of the proxy through the setter (an overriding setter detaches its observers).
    virtual void teardown();

    QVariant valueForKey(const QString& key) const override;
    void setValueForKey(const QVariant& value, const QString& key) override;

    // Binds the target's binding to this panel at the key path; teardown() undoes it, which
    // ends the hold that a binding keeps on the panel.
    void bindToPanel(QObject* target, const QString& binding, const QString& keyPath,
                     const KPBindingOptions& options = {});
    // Binds a colour control's "colorTriple" to this panel at the key path, with its bounds.
    void bindColorControl(KIColorControlView* control, const QString& keyPath, const std::shared_ptr<KUTriple>& minimum,
                          const std::shared_ptr<KUTriple>& maximum, const std::shared_ptr<KUTriple>& defaultTriple);

protected:
    // The resets that three-way panels share (channel 0, 1 or 2); nothing without a proxy.
    void resetChannelLift(int channel);
    void resetChannelAngleRadius(int channel);
    void resetThreeWaySaturation();
    std::shared_ptr<XBThreeWayGradeProxy> threeWayProxy() const;

private:
    std::shared_ptr<XBGradeProxy> mCurrentGradeProxy;
    QList<std::pair<QPointer<QObject>, QString>> mBindings;
};

// The panels of CDL grades: the eight reset actions on a CDL proxy. Never made by itself.
class KXGeneralCDLGradePanelController : public KXGradingRackPanelViewController
{
    KP_OBJECT(KXGeneralCDLGradePanelController)

public:
    using KXGradingRackPanelViewController::KXGradingRackPanelViewController;

    std::shared_ptr<KIDAbstractCDLGradeProxy> cdlProxy() const;

    void resetFirstChannelLift(QObject* sender = nullptr) { (void)sender, resetChannelLift(0); }
    void resetSecondChannelLift(QObject* sender = nullptr) { (void)sender, resetChannelLift(1); }
    void resetThirdChannelLift(QObject* sender = nullptr) { (void)sender, resetChannelLift(2); }
    void resetFirstChannelAngleRadius(QObject* sender = nullptr) { (void)sender, resetChannelAngleRadius(0); }
    void resetSecondChannelAngleRadius(QObject* sender = nullptr) { (void)sender, resetChannelAngleRadius(1); }
    void resetThirdChannelAngleRadius(QObject* sender = nullptr) { (void)sender, resetChannelAngleRadius(2); }
    void resetSaturation(QObject* sender = nullptr) { (void)sender, resetThreeWaySaturation(); }
    // Offset (0, 0, 0), power (1, 1, 1), slope (1, 1, 1), then saturation 1, in that order.
    void resetToNeutral(QObject* sender = nullptr);
};
