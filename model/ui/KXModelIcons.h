#pragma once

#include "model/KXModelForward.h"

#include <QIcon>
#include <QPixmap>
#include <QSize>
#include <functional>

// KXVolume(XMThumbnail) and the file-type icons of the resources.
namespace XMThumbnail {
// The volume's icon: the cached file ("VolumeIcons/<uid>.jpg", PNG data), else the icon of
// the mounted disk of the same identity (written to the cache once), else the generic disk
// (not cached). Null without identity or mount path.
QIcon loadIcon(const KXVolumeRef& volume);
// The icon drawn at exactly the size: an exact representation as it is, else the closest
// wider one (the first when none is wider) scaled to fit and centred.
QPixmap volumeIconWithSize(const KXVolumeRef& volume, const QSize& size);
// The icon of the file type (an extension) on this desktop.
QIcon workspaceFileIcon(const QString& fileType);

// The higher layers' icon service (the volume tracking's icon cache); loadIcon by default.
using VolumeIconHook = std::function<QIcon(const KXVolumeRef&)>;
void setVolumeIconHook(VolumeIconHook hook);

// KXVideoResource(KXDisplay): the name of the resource's state light, "mount_led_on" when its
// file is on disk, "mount_led_warn" when it is missing (volume online), else "mount_led_off".
QString statusImageName(const KXVideoResourceRef& resource);
// The light itself: the library services' image of that name once their hook is set at
// start-up; a drawn light (green, amber, grey) by default. Null for a null resource.
QIcon statusImage(const KXVideoResourceRef& resource);
using StatusImageHook = std::function<QIcon(const QString& imageName)>;
void setStatusImageHook(StatusImageHook hook);
} // namespace XMThumbnail
