/*
 * Answers questions about a version from the objects around it: the folder of its bin decides
 * whether it is an original, and the first video resource of its owner whether it is a sequence. A
 * missing link on the way gives false. valueForKey serves these derived values by key before it
 * looks at the entity's own properties.
 */
#include "model/KXVersion.h"

#include "model/KXMediaBinInfo.h"
#include "model/KXResourceOwner.h"
#include "model/KXFolder.h"
#include "model/KXVideoResource.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPKeyExtensions.h"

KP_REGISTER_CLASS(KXVersion, KDManagedObject);

namespace {
constexpr qint64 kKXCameraRollFolderType = 20012;
} // namespace

bool KXVersion::isOriginal() const
{
    KXMediaBinInfoRef bin = mediaBin();
    KXFolderRef folder = bin ? bin->folder() : nullptr;
    return folder && folder->folderType().value_or(0) == kKXCameraRollFolderType;
}

bool KXVersion::isSequence() const
{
    KXResourceOwnerRef o = owner();
    if (!o)
        return false;
    const QList<KXVideoResourceRef> resources = o->videoResources();
    return !resources.isEmpty() && resources.first()->isSequence();
}

QString KXVersion::binTypeImageName() const
{
    return isOriginal() ? QStringLiteral("lib_importRoll_flipped.png") : QStringLiteral("lib_mediabin_flipped.png");
}

QVariant KXVersion::valueForKey(const QString& key) const
{
    if (key == QLatin1String("isOriginal"))
        return QVariant(isOriginal());
    if (key == QLatin1String("isSequence"))
        return QVariant(isSequence());
    if (key == QLatin1String("binTypeImageName"))
        return QVariant(binTypeImageName());
    if (key == QLatin1String("isGradeable"))
        return QVariant(isGradeable());
    // Without an entity the base class decides; with one, a key that is neither a property nor
    // stored goes to the extensions.
    if (entity() && !entity()->propertyNamed(key) && !hasStoredKey(key)) {
        // Keys that other libraries add to versions answer; any other undefined key nothing.
        QVariant added;
        // The value stays an invalid QVariant unless an extension fills it.
        KPKeyExtensions::valueForKey(*this, key, added);
        return added;
    }
    return KDManagedObject::valueForKey(key);
}
