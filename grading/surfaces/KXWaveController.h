#pragma once

#include "drivers/tangent/TangentWaveHIDDriver.h"
#include "grading/surfaces/KXHardwarePanelController.h"

#include "platform/core/KPKeyValueObserving.h"

// The Wave's events as a room or page takes them: each answers whether it handled the event.
class KXWaveEvents
{
public:
    virtual ~KXWaveEvents() = default;
    virtual bool waveButtonPressed(int) { return false; }
    virtual bool waveButtonReleased(int) { return false; }
    virtual bool waveDialChanged(int, float) { return false; }
    virtual bool waveBallChanged(int, float, float) { return false; }
};

// The Tangent Wave over USB. A panel that arrives while a room is current is drawn at once.
// Panel events are dropped while a modal widget runs.
class KXWaveController : public KXHardwarePanelController, public TangentWaveHIDDriverDelegate
{
    KP_OBJECT(KXWaveController)
public:
    static inline const QString kIdentifier = QStringLiteral("com.korvane.panel.wave");

    explicit KXWaveController(TangentWaveHIDDriver& driver);
    ~KXWaveController() override;

    TangentWaveHIDDriver& manager() const { return mDriver; }
    bool isConnected() const override { return mDriver.hasConnection(); }
    QString identifier() const override { return kIdentifier; }

    void waveButtonPressed(int button) override;
    void waveButtonReleased(int button) override;
    void waveDialChanged(int dial, float value) override;
    void waveBallChanged(int ball, float x, float y) override;

protected:
    void prepareRoom(Room& room) override;

private:
    TangentWaveHIDDriver& mDriver;
    KPKeyValueObservation mConnectionObservation;
};

class KXWavePageController;

// A Wave room: dials 1 to 9 to the page's knobs, 10 to 12 and the balls to the three channels,
// dial 13 steps the player; the buttons reset channels, switch pages and send actions.
class KXWaveRoomController : public KXHardwarePanelRoomController, public KXWaveEvents
{
public:
    TangentWaveHIDDriver* manager() const { return mDriver; }
    void setManager(TangentWaveHIDDriver* driver) { mDriver = driver; }

    void activate() override;
    void activatePage(const std::shared_ptr<Page>& page) override;

    bool waveDialChanged(int dial, float value) override;
    bool waveBallChanged(int ball, float x, float y) override;
    bool waveButtonReleased(int button) override;
    void wheelWithID(int dial, float value);
    // Clears the displays and writes the separator and the button titles.
    void initPanelDisplay();

private:
    KXWavePageController* wavePage() const;
    TangentWaveHIDDriver* mDriver = nullptr;
};

class KXWaveAlexaRoom : public KXWaveRoomController
{
public:
    KXWaveAlexaRoom();
    std::shared_ptr<Page> defaultPage() const override;
};

class KXWaveCDLRoom : public KXWaveRoomController
{
public:
    KXWaveCDLRoom();
    std::shared_ptr<Page> defaultPage() const override;
};

// Nine knobs, three under each display: line 1 their titles, line 2 their values ("%.2f").
class KXWavePageController : public KXHardwarePanelPageController
{
public:
    TangentWaveHIDDriver* manager() const { return mDriver; }
    void setManager(TangentWaveHIDDriver* driver) { mDriver = driver; }

    void activate() override;
    // The values; without a grade proxy the value fields are written blank, so that the
    // displays stop showing a grade the room no longer edits.
    void gradingChanged() override;
    void knobWithID(int dial, float value);
    void knobPressedWithID(int knob);

private:
    TangentWaveHIDDriver* mDriver = nullptr;
};

class KXWaveAlexaGeneralPage : public KXWavePageController
{
public:
    QString gradeProxyClass() const override;
    const QList<KXKnobMapping>& knobMappings() const override;
};

class KXWaveAlexaAdvancedPage : public KXWavePageController
{
public:
    QString gradeProxyClass() const override;
    const QList<KXKnobMapping>& knobMappings() const override;
};

class KXWaveCDLGeneralPage : public KXWavePageController
{
public:
    QString gradeProxyClass() const override;
    const QList<KXKnobMapping>& knobMappings() const override;
};

class KXWaveCDLAdvancedPage : public KXWavePageController
{
public:
    QString gradeProxyClass() const override;
    const QList<KXKnobMapping>& knobMappings() const override;
};
