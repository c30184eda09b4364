#pragma once

#include "platform/core/KPKeyValueObserving.h"
#include "platform/core/KPObject.h"

#include <QSet>
#include <QString>

#include <memory>
#include <vector>

class KXEuphonixController;
class KXEuphonixDriver;
class KXHardwarePanelController;
class KXTangentHUBController;
class KXWaveController;
class TangentHUBDriver;
class TangentWaveHIDDriver;

// The grading control surfaces: one controller each for the Tangent Wave, Euphonix panels and
// panels reached through the Tangent hub. The process has one (sharedManager(), made at the
// first editor set-up); tests make their own over fake drivers.
class KXHardwarePanelManager : public KPObject
{
    KP_OBJECT(KXHardwarePanelManager)
public:
    static inline const QString kOnlinePanelsKey = QStringLiteral("onlinePanels");

    struct Drivers
    {
        TangentWaveHIDDriver* wave = nullptr;
        TangentHUBDriver* hub = nullptr;
        std::shared_ptr<KXEuphonixDriver> euphonix;
    };

    // Made at the first call over the process's drivers.
    static KXHardwarePanelManager& sharedManager();
    // Registers hardwarePanelSensitivityFactor = 0.5.
    static void registerDefaults();

    explicit KXHardwarePanelManager(const Drivers& drivers);
    ~KXHardwarePanelManager() override;

    KXWaveController& waveController() const { return *mWave; }
    KXEuphonixController& euphonixController() const { return *mEuphonix; }
    KXTangentHUBController& hubController() const { return *mHub; }
    // The three controllers in the order of creation.
    QList<KXHardwarePanelController*> panels() const;

    // Every controller reconnects.
    void reloadAvailablePanels();
    // The identifiers of the connected controllers; announced at every change of one.
    QSet<QString> onlinePanels() const;

    QVariant valueForKey(const QString& key) const override;

private:
    std::unique_ptr<KXWaveController> mWave;
    std::unique_ptr<KXEuphonixController> mEuphonix;
    std::unique_ptr<KXTangentHUBController> mHub;
    std::vector<KPKeyValueObservation> mConnectionObservations;
};
