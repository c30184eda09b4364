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
    void bindToPanel(QObject* target, const QString& binding, const QString& keyPath, const KPBindingOptions& options = {});
    // Binds a colour control's "colorTriple" to this panel at the key path, with its bounds.
    void bindColorControl(KIColorControlView* control, const QString& keyPath, const std::shared_ptr<KUTriple>& minimum,
                          const std::shared_ptr<KUTriple>& maximum, const std::shared_ptr<KUTriple>& defaultTriple);

private:
    std::shared_ptr<XBGradeProxy> mCurrentGradeProxy;
    QList<std::pair<QPointer<QObject>, QString>> mBindings;
};

// The reset actions that the panels of three-way grades (CDL and ALEXA look) share; each does
// nothing without a proxy. Never made by itself.
class KXThreeWayGradePanelController : public KXGradingRackPanelViewController
{
    KP_OBJECT(KXThreeWayGradePanelController)

public:
    using KXGradingRackPanelViewController::KXGradingRackPanelViewController;

    std::shared_ptr<XBThreeWayGradeProxy> threeWayProxy() const;

    // Level 0, the angle and radius kept.
    void resetFirstChannelLift(QObject* sender = nullptr) { (void)sender, resetChannelLift(0); }
    void resetSecondChannelLift(QObject* sender = nullptr) { (void)sender, resetChannelLift(1); }
    void resetThirdChannelLift(QObject* sender = nullptr) { (void)sender, resetChannelLift(2); }
    // Angle and radius 0, the level kept.
    void resetFirstChannelAngleRadius(QObject* sender = nullptr) { (void)sender, resetChannelAngleRadius(0); }
    void resetSecondChannelAngleRadius(QObject* sender = nullptr) { (void)sender, resetChannelAngleRadius(1); }
    void resetThirdChannelAngleRadius(QObject* sender = nullptr) { (void)sender, resetChannelAngleRadius(2); }
    void resetSaturation(QObject* sender = nullptr);

private:
    void resetChannelLift(int channel);
    void resetChannelAngleRadius(int channel);
};

// The panels of CDL grades. Never made by itself.
class KXGeneralCDLGradePanelController : public KXThreeWayGradePanelController
{
    KP_OBJECT(KXGeneralCDLGradePanelController)

public:
    using KXThreeWayGradePanelController::KXThreeWayGradePanelController;

    std::shared_ptr<KIDAbstractCDLGradeProxy> cdlProxy() const;
    // Offset (0, 0, 0), power (1, 1, 1), slope (1, 1, 1), then saturation 1, in that order.
    void resetToNeutral(QObject* sender = nullptr);
};
