/*
 * Owns the three surface controllers and reports which of them are connected under one observable
 * key. The constructor registers the sensitivity default, builds the controllers over the given
 * drivers and then observes isConnected on each; such a change is passed on as a change of
 * onlinePanels. The set is not stored but built from the controllers whenever it is read.
 */
#include "grading/surfaces/KXHardwarePanelManager.h"

#include "drivers/tangent/TangentHUBDriver.h"
#include "drivers/tangent/TangentWaveHIDDriver.h"
#include "grading/surfaces/KXEuphonixController.h"
#include "grading/surfaces/KXTangentHUBController.h"
#include "grading/surfaces/KXWaveController.h"

#include <algorithm>

KXHardwarePanelManager& KXHardwarePanelManager::sharedManager()
{
    // Never destroyed: the surfaces live as long as the process.
    static KXHardwarePanelManager* shared = new KXHardwarePanelManager(
        Drivers{&TangentWaveHIDDriver::sharedDriver(), &TangentHUBDriver::sharedDriver(), KXEuphonixDriver::systemDriver()});
    return *shared;
}

void KXHardwarePanelManager::registerDefaults()
{
    KXHardwarePanelSteps::registerSensitivityDefault();
}

KXHardwarePanelManager::KXHardwarePanelManager(const Drivers& drivers)
{
    registerDefaults();
    mWave = std::make_unique<KXWaveController>(*drivers.wave);
    mEuphonix = std::make_unique<KXEuphonixController>(drivers.euphonix);
    mHub = std::make_unique<KXTangentHUBController>(*drivers.hub);
    for (KXHardwarePanelController* panel : panels()) {
        // Options 0 bring no first call, so a controller that is connected already announces
        // nothing here; onlinePanels() still reports it when read.
        mConnectionObservations.push_back(kpObserve(panel, KXHardwarePanelController::kIsConnectedKey, 0,
                                                    [this](const QString&, KPObject*, const KPKeyValueChange&) {
                                                        willChangeValueForKey(kOnlinePanelsKey);
                                                        didChangeValueForKey(kOnlinePanelsKey);
                                                    }));
    }
}

KXHardwarePanelManager::~KXHardwarePanelManager()
{
    // Cleared while the controllers and this object are still whole, because the callbacks use
    // both.
    mConnectionObservations.clear();
}

QList<KXHardwarePanelController*> KXHardwarePanelManager::panels() const
{
    return {mWave.get(), mEuphonix.get(), mHub.get()};
}

void KXHardwarePanelManager::reloadAvailablePanels()
{
    for (KXHardwarePanelController* panel : panels())
        panel->reconnect();
}

QSet<QString> KXHardwarePanelManager::onlinePanels() const
{
    QSet<QString> online;
    for (const KXHardwarePanelController* panel : panels())
        if (panel->isConnected())
            online.insert(panel->identifier());
    return online;
}

QVariant KXHardwarePanelManager::valueForKey(const QString& key) const
{
    if (key == kOnlinePanelsKey) {
        QStringList identifiers = onlinePanels().values();
        // A QSet has no fixed order; sorting gives equal sets the same list.
        std::sort(identifiers.begin(), identifiers.end());
        return identifiers;
    }
    return KPObject::valueForKey(key);
}
