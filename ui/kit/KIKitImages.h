#pragma once

#include <QPixmap>
#include <QString>

// The kit's own images (its bundle's resource folder), one point a pixel.
namespace KIKitImages {
// The kit bundle's image resource of that name (extension optional, imageWithFileName:), read
// once per name and kept for the process; null when the bundle has none. Main thread only.
QPixmap bundleImage(const QString& name);
// The named image of the kit's bundle (imageNamed:inBundleForClass:): the process's registered
// image of the name, else the resource, registered under the name.
QPixmap namedImage(const QString& name);
} // namespace KIKitImages
