#pragma once

#include <QImage>

class KPObject;

// KXVolume(Icon) and KXVolumeDummy(Icon): "icon" answers a volume's volumeIcon (the volume
// controller's cached icon; the placeholder's stored one) as a row picture of the main actions,
// so that both kinds stand as rows of the offload list, whose eject column ("unmount") they
// answer with no value. The keys are registered when this library loads.
namespace KXVolumeIcon {
// The object's volumeIcon as a 20-point picture; null for an object with none.
QImage icon(const KPObject& volume);
} // namespace KXVolumeIcon
