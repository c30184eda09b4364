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
} // namespace XMThumbnail
