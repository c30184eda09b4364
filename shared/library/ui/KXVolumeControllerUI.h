#pragma once

#include "model/KXModelForward.h"

#include <QHash>
#include <QIcon>
#include <QString>
#include <memory>

class KPArrayController;
class KXVolumeController;

// The volume controller's user-interface half: the icon cache "volumeIcons" (by a volume's
// diskUuid, filled by the mount handler and on first request, never shrinking), the
// placeholder's "folderIcon2.png" and the array controller over "mountedRemovableVolumes"
// (empty selection allowed, nothing selected after start-up). installHooks() makes this object
// the library's answer to KXVolume(KXThumbnail) volumeIcon (the model's volume-icon hook and the
// key "volumeIcon" of KXVolume and KXVolumeDummy) and the state lights' images. Main thread.
class KXVolumeControllerUI
{
public:
    // Over the shared controller, with the hooks installed; never destroyed.
    static KXVolumeControllerUI& shared();
    explicit KXVolumeControllerUI(KXVolumeController& controller);
    ~KXVolumeControllerUI();
    KXVolumeControllerUI(const KXVolumeControllerUI&) = delete;
    KXVolumeControllerUI& operator=(const KXVolumeControllerUI&) = delete;

    // Until this object goes (or another installs its own).
    void installHooks();

    KXVolumeController& controller() const { return mController; }
    QIcon iconForVolume(const KXVolumeRef& volume);
    QHash<QString, QIcon> volumeIcons() const { return mVolumeIcons; }
    KPArrayController& mountedRemovableVolumesArrayController() const { return *mArrayController; }

    static QIcon placeholderIcon();
    // "mount_led_on", "mount_led_warn", "mount_led_off"; null for another name.
    static QIcon statusImageNamed(const QString& name);

private:
    struct ListObserver;
    KXVolumeController& mController;
    QHash<QString, QIcon> mVolumeIcons;
    std::shared_ptr<KPArrayController> mArrayController;
    std::shared_ptr<ListObserver> mObserver;
};
