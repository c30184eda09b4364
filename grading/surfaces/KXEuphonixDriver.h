#pragma once

#include <QString>
#include <QStringList>

#include <memory>

// The panel events of a Euphonix connection; every one is optional.
class KXEuphonixDriverDelegate
{
public:
    virtual ~KXEuphonixDriverDelegate() = default;
    virtual void switchDownWithID(int) {}
    virtual void switchUpWithID(int) {}
    virtual void knobTouchedWithIndex(quint64) {}
    virtual void knobReleasedWithIndex(quint64) {}
    virtual void knobDownWithIndex(quint64) {}
    virtual void knobUpWithIndex(quint64) {}
    virtual void knobAtIndexChangedValueTo(quint64, float) {}
    virtual void wheelWithIDTurnedBy(int, qint64) {}
    virtual void trackballWithIDTurnedBy(int, qint64, qint64) {}
    virtual void commandTriggeredWithGroupIDAtIndex(int, quint64) {}
};

// What the surface controller asks of a Euphonix panel connection: whether the vendor's control
// application runs, connecting and disconnecting, the six text and value displays and the six
// knobs (named, with their range, or dark), and the delegate that receives the panel's events.
class KXEuphonixDriver
{
public:
    virtual ~KXEuphonixDriver() = default;

    // The shipped driver: this system has no Euphonix connection, so the vendor application is
    // never found running.
    static std::shared_ptr<KXEuphonixDriver> systemDriver();

    virtual bool vendorApplicationRunning() const = 0;
    // Why there is no connection; empty while the vendor application runs.
    virtual QString status() const = 0;
    virtual void setupEuphonixConnection() = 0;
    virtual void teardownEuphonixConnection() = 0;
    // How long the connection needs after set-up before it takes calls.
    virtual int connectionSettleMilliseconds() const { return 1000; }
    virtual void setDelegate(KXEuphonixDriverDelegate* delegate) = 0;

    virtual void setStringToTextDisplay(const QString& text, int slot) = 0;
    virtual void setStringToValueDisplay(const QString& text, int slot) = 0;
    virtual void activateKnob(quint64 knob, const QString& name, float from, float to) = 0;
    virtual void deactivateKnob(quint64 knob) = 0;
    virtual void setKnobAtIndexToValue(quint64 knob, float value) = 0;
};

inline const QString kKXEuphonixVendorNotRunning = QStringLiteral("vendor application not running");

// The tests' driver: records every call as a line ("text 0 Shadows HS", "value 1 L:0.000",
// "activate 0 Saturation 0 2", "deactivate 1", "knob 0 1", "setup", "teardown") and plays panel
// events to its delegate. The vendor application "runs" once told so.
class KXEuphonixFakeDriver : public KXEuphonixDriver
{
public:
    bool vendorApplicationRunning() const override { return mRunning; }
    void setVendorApplicationRunning(bool running) { mRunning = running; }
    QString status() const override { return mRunning ? QString() : kKXEuphonixVendorNotRunning; }
    void setupEuphonixConnection() override { mCalls << QStringLiteral("setup"); }
    void teardownEuphonixConnection() override { mCalls << QStringLiteral("teardown"); }
    int connectionSettleMilliseconds() const override { return 0; }
    void setDelegate(KXEuphonixDriverDelegate* delegate) override { mDelegate = delegate; }
    KXEuphonixDriverDelegate* delegate() const { return mDelegate; }

    void setStringToTextDisplay(const QString& text, int slot) override;
    void setStringToValueDisplay(const QString& text, int slot) override;
    void activateKnob(quint64 knob, const QString& name, float from, float to) override;
    void deactivateKnob(quint64 knob) override;
    void setKnobAtIndexToValue(quint64 knob, float value) override;

    const QStringList& calls() const { return mCalls; }
    void clearCalls() { mCalls.clear(); }

private:
    bool mRunning = false;
    KXEuphonixDriverDelegate* mDelegate = nullptr;
    QStringList mCalls;
};
