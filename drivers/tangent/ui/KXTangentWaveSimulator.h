#pragma once

#include "platform/core/KPNotificationCenter.h"
#include "platform/ui/KPWindowController.h"

#include "drivers/tangent/TangentWaveHIDDriver.h"

#include <QPointer>
#include <QString>

#include <optional>

class QPlainTextEdit;

inline const QString KXTangentWaveStubDisplayCommand = QStringLiteral("KXTangentWaveStubDisplayCommand");

// A developer's window for the Wave: logs every panel event with the seconds since the one
// before, saves that log, writes test patterns to the panel's displays and mirrors display
// commands that arrive as notifications. Made by the debug menu, which keeps it; from then on it
// is the Wave driver's delegate.
class KXTangentWaveSimulator : public KPWindowController, public TangentWaveHIDDriverDelegate
{
    KP_OBJECT(KXTangentWaveSimulator)
public:
    KXTangentWaveSimulator();
    // Over the given driver; null: over none (gallery pages).
    explicit KXTangentWaveSimulator(TangentWaveHIDDriver* driver);
    ~KXTangentWaveSimulator() override;

    // No event-log replay exists in this driver, so never true.
    bool usingStub() const { return false; }

    void waveButtonPressed(int button) override;
    void waveButtonReleased(int button) override;
    void waveDialChanged(int dial, float value) override;
    void waveBallChanged(int ball, float x, float y) override;

    void addEventDescription(const QString& description);
    void displayChangeNotificationReceived(const KPNotification& notification);

    void saveEventLog();
    void clearLog();
    void testDisplay();
    void openEventLog();

    quint64 lineMode() const { return mLineMode; }
    void setLineMode(quint64 mode) { mLineMode = mode; }
    QString recordedEvents() const { return mRecordedEvents; }
    std::optional<double> lastEventDate() const { return mLastEventDate; }
    // The mirror of a display (1 to 3): five lines of 32 characters joined by line breaks.
    QString displayText(int display) const;

    // Outlets, set by the layout.
    QPointer<QPlainTextEdit> textView;
    QPointer<QPlainTextEdit> display1;
    QPointer<QPlainTextEdit> display2;
    QPointer<QPlainTextEdit> display3;

protected:
    void windowDidLoad() override;

private:
    void showLog();
    void showDisplays();

    TangentWaveHIDDriver* mDriver = nullptr;
    QString mRecordedEvents;
    std::optional<double> mLastEventDate;
    quint64 mLineMode = 0;
    QString mDisplays[3];
    KPNotificationObservation mDisplayObservation;
};
