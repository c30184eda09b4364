#include "model/KXGeneralCopyOptionsBlob.h"

#include "platform/core/KPClassRegistry.h"

KP_REGISTER_CLASS(KXGeneralCopyOptionsBlob, KPManagedObject);

QString KXGeneralCopyOptionsBlob::hashModeIdentifier() const
{
    const QVariant v = valueForKey(QStringLiteral("hashModeIdentifier"));
    return v.toString();
}

void KXGeneralCopyOptionsBlob::setHashModeIdentifier(const QString& value)
{
    setValueForKey(value, QStringLiteral("hashModeIdentifier"));
}

std::optional<bool> KXGeneralCopyOptionsBlob::overwriteExistingFiles() const
{
    const QVariant v = valueForKey(QStringLiteral("overwriteExistingFiles"));
    return kxOptionalBool(v);
}

void KXGeneralCopyOptionsBlob::setOverwriteExistingFiles(std::optional<bool> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("overwriteExistingFiles"));
}

std::optional<bool> KXGeneralCopyOptionsBlob::generateReelFolderIcons() const
{
    const QVariant v = valueForKey(QStringLiteral("generateReelFolderIcons"));
    return kxOptionalBool(v);
}

void KXGeneralCopyOptionsBlob::setGenerateReelFolderIcons(std::optional<bool> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("generateReelFolderIcons"));
}

std::optional<bool> KXGeneralCopyOptionsBlob::colorFinderLabels() const
{
    const QVariant v = valueForKey(QStringLiteral("colorFinderLabels"));
    return kxOptionalBool(v);
}

void KXGeneralCopyOptionsBlob::setColorFinderLabels(std::optional<bool> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("colorFinderLabels"));
}

std::optional<bool> KXGeneralCopyOptionsBlob::shouldSkipVerification() const
{
    const QVariant v = valueForKey(QStringLiteral("shouldSkipVerification"));
    return kxOptionalBool(v);
}

void KXGeneralCopyOptionsBlob::setShouldSkipVerification(std::optional<bool> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("shouldSkipVerification"));
}

QString KXGeneralCopyOptionsBlob::wildcardHandlingIdentifier() const
{
    const QVariant v = valueForKey(QStringLiteral("wildcardHandlingIdentifier"));
    return v.toString();
}

void KXGeneralCopyOptionsBlob::setWildcardHandlingIdentifier(const QString& value)
{
    setValueForKey(value, QStringLiteral("wildcardHandlingIdentifier"));
}
