#pragma once

#include "drivers/tangent/TangentHUBDriver.h"
#include "grading/surfaces/KXHardwarePanelController.h"

#include "platform/core/KPKeyValueObserving.h"

#include <memory>
#include <optional>

class QObject;
struct KUSuppressibleAlert;

// The hub's requests as a room or page takes them: each answers whether it handled the call.
class KXTangentHUBEvents
{
public:
    virtual ~KXTangentHUBEvents() = default;
    virtual std::optional<float> hubValueForID(int) { return std::nullopt; }
    virtual bool hubModifyValueByDelta(float, int) { return false; }
    virtual bool hubResetParameterWithID(int) { return false; }
    virtual bool hubPerformActionWithID(int) { return false; }
};

// Panels reached through the Tangent hub. Value requests are answered also while a modal
// widget runs (they only read); changes, resets and actions are then dropped. A hub warning
// (error 20) shows after the event-loop turn in which it was noticed, unless suppressed.
class KXTangentHUBController : public KXHardwarePanelController, public TangentHUBDriverDelegate
{
    KP_OBJECT(KXTangentHUBController)
public:
    static inline const QString kIdentifier = QStringLiteral("com.korvane.panel.tangentHUB");
    static inline const QString kDontWarnKey = QStringLiteral("dontWarnTangentHUBConnectionFailure");
    static inline const QString kWarningMessage = QStringLiteral("Could not connect to TangentHub!");

    explicit KXTangentHUBController(TangentHUBDriver& driver);
    ~KXTangentHUBController() override;

    TangentHUBDriver& hubDriver() const { return mDriver; }
    bool isConnected() const override { return mDriver.elementConnected(); }
    QString identifier() const override { return kIdentifier; }
    void reconnect() override { mDriver.setupConnection(); }

    float valueForID(int parameterID) override;
    void modifyValueByDelta(float delta, int parameterID) override;
    void resetParameterWithID(int parameterID) override;
    void performActionWithID(int actionID) override;

    // The warning's informative text with the application's name.
    static QString warningInformativeText();

protected:
    void prepareRoom(Room& room) override;

private:
    void connectionErrorChanged();
    void showWarning();

    TangentHUBDriver& mDriver;
    KPKeyValueObservation mElementObservation;
    KPKeyValueObservation mErrorObservation;
    std::unique_ptr<QObject> mContext;
    std::unique_ptr<KUSuppressibleAlert> mShownWarning;
    bool mWarningScheduled = false;
};

class KXTangentHUBPageController;

// A hub room: rings and balls of the three channels, the knobs through the current page, and the
// action buttons.
class KXTangentHUBRoomController : public KXHardwarePanelRoomController, public KXTangentHUBEvents
{
public:
    TangentHUBDriver* hubDriver() const { return mDriver; }
    void setHubDriver(TangentHUBDriver* driver) { mDriver = driver; }

    void activate() override;
    void activatePage(const std::shared_ptr<Page>& page) override;

    std::optional<float> hubValueForID(int id) override { return valueForID(id); }
    bool hubModifyValueByDelta(float delta, int id) override;
    bool hubResetParameterWithID(int id) override;
    bool hubPerformActionWithID(int id) override;

    virtual float valueForID(int id);
    // Ring 1 to 3 (level), ball 1 to 3 (angle and radius); other numbers change nothing.
    void ringChanged(int ring, float delta);
    void ballChanged(int ball, float dx, float dy);
    // The action of an identifier, empty for an unknown one.
    static QString actionForID(int id);

protected:
    virtual int mode() const = 0;
    KXTangentHUBPageController* hubPage() const;

private:
    TangentHUBDriver* mDriver = nullptr;
};

class KXTangentHUBCDLRoom : public KXTangentHUBRoomController
{
public:
    KXTangentHUBCDLRoom();
    std::shared_ptr<Page> defaultPage() const override;

protected:
    int mode() const override { return 0x10001; }
};

// Adds the printer lights (0x34001 to 0x35000), seen as an ARL triple with a linear level.
class KXTangentHUBAlexaRoom : public KXTangentHUBRoomController
{
public:
    KXTangentHUBAlexaRoom();
    std::shared_ptr<Page> defaultPage() const override;

    float valueForID(int id) override;
    bool hubModifyValueByDelta(float delta, int id) override;
    bool hubResetParameterWithID(int id) override;
    void printerLightsChangedByLevelValue(float delta);
    void printerLightsChangedByValue(float dx, float dy);

protected:
    int mode() const override { return 0x10002; }
};

// Hub knobs: the mapping's index is the hub parameter identifier.
class KXTangentHUBPageController : public KXHardwarePanelPageController
{
public:
    TangentHUBDriver* hubDriver() const { return mDriver; }
    void setHubDriver(TangentHUBDriver* driver) { mDriver = driver; }

    void knobWithID(int id, float delta);
    void knobPressedWithID(int id);
    float valueOfKnobWithID(int id) const;

private:
    TangentHUBDriver* mDriver = nullptr;
};

class KXTangentHUBCDLPage : public KXTangentHUBPageController
{
public:
    QString gradeProxyClass() const override;
    const QList<KXKnobMapping>& knobMappings() const override;
};

class KXTangentHUBAlexaPage : public KXTangentHUBPageController
{
public:
    QString gradeProxyClass() const override;
    const QList<KXKnobMapping>& knobMappings() const override;
};
