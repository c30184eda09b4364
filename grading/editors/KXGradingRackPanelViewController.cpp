/*
 * Holds the grade proxy that a grading panel edits and undoes the panel's bindings at teardown;
 * the derived panels add reset actions. A new proxy goes through the virtual setter, whether it is
 * set directly, by key or by teardown, so an overriding panel takes part in each change. The
 * resets cast the held proxy to the kind they need, do nothing when it is of another kind, and
 * otherwise write new values through the proxy's setters.
 */
#include "grading/editors/KXGradingRackPanelViewController.h"

#include "grading/model/KIDAbstractCDLGradeProxy.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/ui/KPBinding.h"
#include "ui/colour/KIColorControlView.h"
#include "utilities/colour/KUTriple.h"

namespace {
const QString kCurrentGradeProxyKey = QStringLiteral("currentGradeProxy");
} // namespace

KXGradingRackPanelViewController::KXGradingRackPanelViewController(const QString& identifier, const QString& nibName)
    : KIRackPanelViewController(identifier, nibName)
{
}

KXGradingRackPanelViewController::~KXGradingRackPanelViewController() = default;

void KXGradingRackPanelViewController::setCurrentGradeProxy(const std::shared_ptr<XBGradeProxy>& proxy)
{
    changeValueForKey(kCurrentGradeProxyKey, [&] { mCurrentGradeProxy = proxy; });
}

void KXGradingRackPanelViewController::teardown()
{
    // Comes before the unbinding, so the controls are still bound when the proxy goes.
    setCurrentGradeProxy(nullptr);
    // The QPointer is null for a control that Qt has already destroyed; there is nothing left to
    // unbind then.
    for (const auto& [target, binding] : std::as_const(mBindings))
        if (target)
            KPBinding::unbind(target, binding);
    mBindings.clear();
}

void KXGradingRackPanelViewController::bindToPanel(QObject* target, const QString& binding, const QString& keyPath,
                                                   const KPBindingOptions& options)
{
    // Only a bind that succeeded is remembered, so teardown() does not undo one that was never
    // made.
    if (target && KPBinding::bind(target, binding, this, keyPath, options))
        mBindings.append({QPointer<QObject>(target), binding});
}

QVariant KXGradingRackPanelViewController::valueForKey(const QString& key) const
{
    if (key == kCurrentGradeProxyKey)
        return kpObjectValue(mCurrentGradeProxy);
    return KIRackPanelViewController::valueForKey(key);
}

void KXGradingRackPanelViewController::setValueForKey(const QVariant& value, const QString& key)
{
    if (key == kCurrentGradeProxyKey)
        setCurrentGradeProxy(kpObjectFromValue<XBGradeProxy>(value));
    else
        KIRackPanelViewController::setValueForKey(value, key);
}

void KXGradingRackPanelViewController::bindColorControl(KIColorControlView* control, const QString& keyPath,
                                                        const std::shared_ptr<KUTriple>& minimum,
                                                        const std::shared_ptr<KUTriple>& maximum,
                                                        const std::shared_ptr<KUTriple>& defaultTriple)
{
    if (!control)
        return;
    bindToPanel(control, QStringLiteral("colorTriple"), keyPath);
    control->setMinColorTriple(minimum);
    control->setMaxColorTriple(maximum);
    control->setDefaultColorTriple(defaultTriple);
}

std::shared_ptr<XBThreeWayGradeProxy> KXThreeWayGradePanelController::threeWayProxy() const
{
    return std::dynamic_pointer_cast<XBThreeWayGradeProxy>(currentGradeProxy());
}

namespace {

std::shared_ptr<KUARLTriple> channelARL(const XBThreeWayGradeProxy& proxy, int channel)
{
    // 0 is the first channel, 1 the second and any other number the third. setChannelARL() has to
    // map the numbers the same way, since the resets read with one and write with the other.
    return channel == 0 ? proxy.firstChannelARL() : channel == 1 ? proxy.secondChannelARL() : proxy.thirdChannelARL();
}

void setChannelARL(XBThreeWayGradeProxy& proxy, int channel, const std::shared_ptr<KUARLTriple>& triple)
{
    if (channel == 0)
        proxy.setFirstChannelARL(triple);
    else if (channel == 1)
        proxy.setSecondChannelARL(triple);
    else
        proxy.setThirdChannelARL(triple);
}

} // namespace

void KXThreeWayGradePanelController::resetChannelLift(int channel)
{
    const auto proxy = threeWayProxy();
    // A missing triple ends the reset just as a missing proxy does. Angle 30, radius 0.5 and level
    // 0.2 become 30, 0.5 and 0, in a new triple passed to the setter.
    if (const auto arl = proxy ? channelARL(*proxy, channel) : nullptr)
        setChannelARL(*proxy, channel, KUARLTriple::tripleWithAngle(arl->angle(), arl->radius(), 0));
}

void KXThreeWayGradePanelController::resetChannelAngleRadius(int channel)
{
    const auto proxy = threeWayProxy();
    // The counterpart of the lift reset: 30, 0.5 and 0.2 become 0, 0 and 0.2.
    if (const auto arl = proxy ? channelARL(*proxy, channel) : nullptr)
        setChannelARL(*proxy, channel, KUARLTriple::tripleWithAngle(0, 0, arl->level()));
}

void KXThreeWayGradePanelController::resetSaturation(QObject*)
{
    if (const auto proxy = threeWayProxy())
        proxy->setSaturation(1.0f);
}

std::shared_ptr<KIDAbstractCDLGradeProxy> KXGeneralCDLGradePanelController::cdlProxy() const
{
    return std::dynamic_pointer_cast<KIDAbstractCDLGradeProxy>(currentGradeProxy());
}

void KXGeneralCDLGradePanelController::resetToNeutral(QObject*)
{
    const auto proxy = cdlProxy();
    if (!proxy)
        return;
    // In the CDL formula (in × slope + offset) ^ power these values leave a channel as it is: 0.4
    // × 1 + 0 = 0.4, and 0.4 ^ 1 = 0.4. Saturation 1 then leaves the colour strength alone.
    proxy->setOffset(KURGBTriple::tripleWithRed(0, 0, 0));
    proxy->setPower(KURGBTriple::tripleWithRed(1, 1, 1));
    proxy->setSlope(KURGBTriple::tripleWithRed(1, 1, 1));
    proxy->setSaturation(1.0f);
}
