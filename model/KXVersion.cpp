#include "model/KXVersion.h"

#include "model/KXMediaBinInfo.h"
#include "model/KXResourceOwner.h"
#include "model/KXFolder.h"
#include "model/KXVideoResource.h"
#include "platform/core/KPClassRegistry.h"

KP_REGISTER_CLASS(KXVersion, KDManagedObject);

QString KXVersion::caption() const
{
    const QVariant v = valueForKey(QStringLiteral("caption"));
    return v.toString();
}

void KXVersion::setCaption(const QString& value)
{
    setValueForKey(value, QStringLiteral("caption"));
}

QString KXVersion::uid() const
{
    const QVariant v = valueForKey(QStringLiteral("uid"));
    return v.toString();
}

void KXVersion::setUid(const QString& value)
{
    setValueForKey(value, QStringLiteral("uid"));
}

QDateTime KXVersion::creationDate() const
{
    const QVariant v = valueForKey(QStringLiteral("creationDate"));
    return v.toDateTime();
}

void KXVersion::setCreationDate(const QDateTime& value)
{
    setValueForKey(value, QStringLiteral("creationDate"));
}

std::optional<qint64> KXVersion::version() const
{
    const QVariant v = valueForKey(QStringLiteral("version"));
    return kxOptionalInteger(v);
}

void KXVersion::setVersion(std::optional<qint64> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("version"));
}

KXMediaBinInfoRef KXVersion::mediaBin() const
{
    return std::dynamic_pointer_cast<KXMediaBinInfo>(objectForKey(QStringLiteral("mediaBin")));
}

void KXVersion::setMediaBin(const KXMediaBinInfoRef& value)
{
    setObjectForKey(value, QStringLiteral("mediaBin"));
}

KXResourceOwnerRef KXVersion::owner() const
{
    return std::dynamic_pointer_cast<KXResourceOwner>(objectForKey(QStringLiteral("owner")));
}

void KXVersion::setOwner(const KXResourceOwnerRef& value)
{
    setObjectForKey(value, QStringLiteral("owner"));
}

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
    if (entity() && !entity()->propertyNamed(key) && !hasStoredKey(key))
        return QVariant(); // an undefined key answers nothing
    return KDManagedObject::valueForKey(key);
}
