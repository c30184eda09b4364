/*
 * Turns a clip's codec code and import plug-in identifier into readable text, finds an icon for a
 * media file, and publishes all three to the model. install() puts codecName() in as the function
 * KXClipCodecName holds and registers the other two as key getters, which receive a generic object
 * and cast it themselves. No results are kept here: each request is worked out again.
 */
#include "app/info/KXInfoExtensions.h"

#include "extensions/strings/KUStringDeletion.h"
#include "inputdevice/KIDInputDevice.h"
#include "inputdevice/KIDInputDeviceManager.h"
#include "model/KXClipCodecName.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoResource.h"
#include "model/KXVolume.h"
#include "model/ui/KXModelIcons.h"
#include "platform/core/KPFormat.h"
#include "platform/core/KPKeyExtensions.h"
#include "quicktime/32/KQCodecHelper.h"

namespace KXVideoClipExtension {

QString codecName(const KXVideoClip& clip)
{
    const QString code = clip.codec();
    QString name = KQCodecHelper::codecNameForFourLetterChar(code).value_or(code);
    // The fallback passes this test too, as value_or has already merged both cases. A name like
    // "Apple ProRes 422" becomes "ProRes 422".
    if (name.startsWith(QLatin1String("Apple ")))
        name = KUStringDeletion::stringByDeletingPrefix(name, QStringLiteral("Apple "));
    return name;
}

QString importPluginIdentifierHumanReadableString(const KXVideoClip& clip)
{
    const KIDInputDeviceManagerRef manager = KIDInputDeviceManager::sharedManager();
    // A missing manager and a lookup that finds nothing both leave device null and end in the
    // fixed text below.
    const std::shared_ptr<KIDInputDevice> device =
        manager ? manager->inputDeviceForIdentifier(clip.importPluginIdentifier()) : nullptr;
    if (device)
        return kpFormat("%@ Importer", device->name());
    return QStringLiteral("Unknown Source Device (fix in KXVideoClip)");
}

void install()
{
    KXClipCodecName::setFunction([](const KXVideoClip& clip) { return codecName(clip); });
    // The list at the end names the one clip value the text is derived from.
    KPKeyExtensions::registerKey(QStringLiteral("KXVideoClip"), QStringLiteral("importPluginIdentifierHumanReadableString"),
                                 [](const KPObject& object) {
                                     // An object of another class gives a null pointer here and so
                                     // an invalid QVariant.
                                     const auto* clip = dynamic_cast<const KXVideoClip*>(&object);
                                     return clip ? QVariant(importPluginIdentifierHumanReadableString(*clip)) : QVariant();
                                 },
                                 {QStringLiteral("importPluginIdentifier")});
    KPKeyExtensions::registerKey(QStringLiteral("KXVideoResource"), QStringLiteral("icon"), [](const KPObject& object) {
        const auto* resource = dynamic_cast<const KXVideoResource*>(&object);
        const QIcon image = resource ? KXVideoResourceThumbnail::icon(*resource) : QIcon();
        // A null icon is turned into an invalid QVariant, so callers can tell from the variant
        // alone that there is none.
        return image.isNull() ? QVariant() : QVariant::fromValue(image);
    });
}

} // namespace KXVideoClipExtension

namespace KXVideoResourceThumbnail {

QIcon icon(const KXVideoResource& resource)
{
    const KXVolumeRef volume = resource.volume();
    if (!volume)
        return QIcon();
    // The library services' icon cache answers the key once their hooks are installed.
    QVariant cached;
    // An unanswered key, a value of another type and a null icon all fall through to loadIcon().
    if (KPKeyExtensions::valueForKey(*volume, QStringLiteral("volumeIcon"), cached) && cached.canConvert<QIcon>() &&
        !cached.value<QIcon>().isNull())
        return cached.value<QIcon>();
    return XMThumbnail::loadIcon(volume);
}

} // namespace KXVideoResourceThumbnail
