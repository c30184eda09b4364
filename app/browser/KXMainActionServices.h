#pragma once

#include <QString>
#include <QVariant>
#include <functional>
#include <memory>

class KXSelectionController;
class QImage;
class KXVolumeController;
class KXVolumesController;

// What the offload wizard offers the main actions: started on a folder, it runs on its own and
// keeps itself alive until its panel closes. The offload wizard class ("KXOffloadMediaWizard")
// derives from it and is created by name from the class registry.
class KXOffloadWizardStarting
{
public:
    virtual ~KXOffloadWizardStarting() = default;
    virtual void startWizardWithFilePath(const QString& path) = 0;
};

// The controllers that the main actions and the button enabler reach: the application's shared
// ones, unless a test has put its own in place. Main thread only.
namespace KXMainActionServices {

std::shared_ptr<KXSelectionController> selectionController();
KXVolumeController& volumeController();
KXVolumesController& volumesController();

// Creates an offload wizard by its class name and starts it on the path; without such a class
// it logs an error naming the class and does nothing.
void startOffloadWizardWithFilePath(const QString& path);

// A row of a main action's list that sends the selector along the responder chain.
QVariant commandRow(const QString& label, const QImage& icon, const QString& selector);

// Replacements, each used while set (null or empty: the shared one again).
struct Overrides
{
    std::shared_ptr<KXSelectionController> selectionController;
    KXVolumeController* volumeController = nullptr;
    KXVolumesController* volumesController = nullptr;
    std::function<std::shared_ptr<KXOffloadWizardStarting>()> offloadWizardFactory;
};
// Returns the replacements in force before.
Overrides setOverrides(Overrides overrides);

} // namespace KXMainActionServices
