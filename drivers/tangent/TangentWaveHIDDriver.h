#pragma once

#include "platform/core/KPObject.h"

#include "drivers/tangent/WaveCodec.h"

#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <optional>

class WaveTransport;
class WavePanelWriter;

// The receiver of panel events; every operation is optional (the defaults do nothing).
class TangentWaveHIDDriverDelegate
{
public:
    virtual ~TangentWaveHIDDriverDelegate() = default;
    virtual void waveButtonPressed(int /*button*/) {}
    virtual void waveButtonReleased(int /*button*/) {}
    virtual void waveDialChanged(int /*dial*/, float /*value*/) {}
    virtual void waveBallChanged(int /*ball*/, float /*x*/, float /*y*/) {}
};

// The Wave grading panel: decodes the input reports of every attached panel into events for one
// delegate (on the main thread) and writes text to the three displays of the panel attached last.
// Writes go to a writer thread per panel, so the main thread never waits for the device: a write
// that rewrites a whole line replaces the writes of that line not yet sent, and a partial write
// is queued after them.
class TangentWaveHIDDriver : public KPObject
{
    KP_OBJECT(TangentWaveHIDDriver)
public:
    static inline const QString kHasConnectionKey = QStringLiteral("hasConnection");
    static inline const QString kWelcomeText = QStringLiteral("Korvane Wave Driver");
    static inline const QString kVersion = QStringLiteral("1.2_18jan2012");
    // Names a folder whose FIFO "input" and file "output" stand in for a panel.
    static inline const char* kTestTransportVariable = "KORVANE_WAVE_TEST_TRANSPORT";

    // The process-wide driver, made at first use over the transport the environment chooses.
    static TangentWaveHIDDriver& sharedDriver();

    // A driver of its own over the given transport (tests, benchmarks).
    explicit TangentWaveHIDDriver(std::unique_ptr<WaveTransport> transport);
    ~TangentWaveHIDDriver() override;

    WaveTransport* transport() const { return mTransport.get(); }

    // Not owned; a delegate clears itself before it goes.
    TangentWaveHIDDriverDelegate* delegate() const { return mDelegate; }
    void setDelegate(TangentWaveHIDDriverDelegate* delegate) { mDelegate = delegate; }

    bool altModifierKeyPressed() const { return mInput.altModifierKeyPressed(); }
    bool hasConnection() const { return mHasConnection; }

    // True when the report was queued for an attached panel; refusals go to standard error.
    bool setStringValue(const std::optional<QString>& text, int display, int line, quint64 alignment, bool overwrite);
    void clearDisplay(int display);
    void showWelcomeMessage();

    // Decodes one input report (what the transport delivers).
    void inputWithReport(const QByteArray& report);

    QVariant valueForKey(const QString& key) const override;

private:
    void panelAttached(const QString& panel);
    void panelRemoved(const QString& panel);
    void writerGaveUp(const QString& panel);
    void setHasConnection(bool connected);
    QString target() const;

    std::unique_ptr<WaveTransport> mTransport;
    TangentWaveHIDDriverDelegate* mDelegate = nullptr;
    WaveCodec::InputState mInput;
    bool mHasConnection = false;
    QStringList mPanels; // in the order of attachment; output goes to the last
    std::map<QString, std::unique_ptr<WavePanelWriter>> mWriters;
};
