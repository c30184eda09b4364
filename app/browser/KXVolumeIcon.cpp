/*
 * Reads an object's volume icon by key and turns it into a small image, and adds two keys to two
 * classes during static initialisation, so that list rows can be read by key.
 */
#include "app/browser/KXVolumeIcon.h"

#include "platform/core/KPException.h"
#include "platform/core/KPKeyExtensions.h"
#include "platform/core/KPObject.h"

#include <QIcon>

QImage KXVolumeIcon::icon(const KPObject& volume)
{
    QVariant stored;
    try {
        stored = volume.valueForKey(QStringLiteral("volumeIcon"));
    } catch (const KPException&) {
        // No volume user interface has answered the key yet.
        return {};
    }
    // A value that converts to an icon is rendered at 20 by 20; any other is read as an image and
    // keeps its own size.
    if (stored.canConvert<QIcon>()) {
        const QIcon icon = stored.value<QIcon>();
        return icon.isNull() ? QImage() : icon.pixmap(20, 20).toImage();
    }
    return stored.value<QImage>();
}

namespace {
[[maybe_unused]] const bool gKXVolumeIconKeys = [] {
    for (const char* className : {"KXVolume", "KXVolumeDummy"}) {
        KPKeyExtensions::registerKey(QString::fromLatin1(className), QStringLiteral("icon"),
                                     [](const KPObject& volume) {
                                         const QImage image = KXVolumeIcon::icon(volume);
                                         // A null image is answered as an invalid variant, so a
                                         // column sees no value instead of an empty picture.
                                         return image.isNull() ? QVariant() : QVariant(image);
                                     },
                                     {QStringLiteral("volumeIcon")});
        KPKeyExtensions::registerKey(QString::fromLatin1(className), QStringLiteral("unmount"),
                                     [](const KPObject&) { return QVariant(); });
    }
    return true;
}();
} // namespace
