/*
 * Supplies two drivers behind the one Euphonix interface: a system driver that does nothing, and
 * the recording methods of the fake one. The fake driver appends a line for each call to one
 * shared list, so the order of calls across displays and knobs can be checked as well as their
 * content.
 */
#include "grading/surfaces/KXEuphonixDriver.h"

namespace {

// No Euphonix connection exists on this system: nothing is ever connected or drawn.
class KXEuphonixSystemDriver : public KXEuphonixDriver
{
public:
    // Being always false, this keeps the controller's manager null, so the controller never gets
    // as far as the empty methods below.
    bool vendorApplicationRunning() const override { return false; }
    QString status() const override { return kKXEuphonixVendorNotRunning; }
    void setupEuphonixConnection() override {}
    void teardownEuphonixConnection() override {}
    void setDelegate(KXEuphonixDriverDelegate*) override {}
    void setStringToTextDisplay(const QString&, int) override {}
    void setStringToValueDisplay(const QString&, int) override {}
    void activateKnob(quint64, const QString&, float, float) override {}
    void deactivateKnob(quint64) override {}
    void setKnobAtIndexToValue(quint64, float) override {}
};

} // namespace

std::shared_ptr<KXEuphonixDriver> KXEuphonixDriver::systemDriver()
{
    return std::make_shared<KXEuphonixSystemDriver>();
}

void KXEuphonixFakeDriver::setStringToTextDisplay(const QString& text, int slot)
{
    // The text goes in last, so a percent marker inside it is not taken for a placeholder.
    mCalls << QStringLiteral("text %1 %2").arg(slot).arg(text);
}

void KXEuphonixFakeDriver::setStringToValueDisplay(const QString& text, int slot)
{
    mCalls << QStringLiteral("value %1 %2").arg(slot).arg(text);
}

void KXEuphonixFakeDriver::activateKnob(quint64 knob, const QString& name, float from, float to)
{
    // The empty room's first knob is recorded as "activate 0 Empty 1 -0.5 0.5".
    mCalls << QStringLiteral("activate %1 %2 %3 %4").arg(knob).arg(name).arg(from).arg(to);
}

void KXEuphonixFakeDriver::deactivateKnob(quint64 knob)
{
    mCalls << QStringLiteral("deactivate %1").arg(knob);
}

void KXEuphonixFakeDriver::setKnobAtIndexToValue(quint64 knob, float value)
{
    mCalls << QStringLiteral("knob %1 %2").arg(knob).arg(value);
}
