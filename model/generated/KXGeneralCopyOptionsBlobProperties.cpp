// Written by scripts/entity-accessors.py from the library model: change the model and run it again.

#include "model/generated/KXGeneralCopyOptionsBlobProperties.h"

QString KXGeneralCopyOptionsBlobProperties::hashModeIdentifier() const
{
    const QVariant v = valueForKey(QStringLiteral("hashModeIdentifier"));
    // The identifier is passed on as plain text, without a check that it names a known hash mode.
    // An absent one arrives as a null string, so callers need a case for empty text.
    return v.toString();
}

void KXGeneralCopyOptionsBlobProperties::setHashModeIdentifier(const QString& value)
{
    setValueForKey(value, QStringLiteral("hashModeIdentifier"));
}

std::optional<bool> KXGeneralCopyOptionsBlobProperties::overwriteExistingFiles() const
{
    const QVariant v = valueForKey(QStringLiteral("overwriteExistingFiles"));
    // No default is applied here. A caller must decide what an empty optional means before it
    // overwrites anything, for example with value_or(false).
    return kxOptionalBool(v);
}

void KXGeneralCopyOptionsBlobProperties::setOverwriteExistingFiles(std::optional<bool> value)
{
    // Passing std::nullopt differs from passing false: the helper receives an optional with no
    // value, not a flag that is off.
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("overwriteExistingFiles"));
}

std::optional<bool> KXGeneralCopyOptionsBlobProperties::generateReelFolderIcons() const
{
    const QVariant v = valueForKey(QStringLiteral("generateReelFolderIcons"));
    return kxOptionalBool(v);
}

void KXGeneralCopyOptionsBlobProperties::setGenerateReelFolderIcons(std::optional<bool> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("generateReelFolderIcons"));
}

std::optional<bool> KXGeneralCopyOptionsBlobProperties::colorFinderLabels() const
{
    const QVariant v = valueForKey(QStringLiteral("colorFinderLabels"));
    return kxOptionalBool(v);
}

void KXGeneralCopyOptionsBlobProperties::setColorFinderLabels(std::optional<bool> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("colorFinderLabels"));
}

std::optional<bool> KXGeneralCopyOptionsBlobProperties::shouldSkipVerification() const
{
    const QVariant v = valueForKey(QStringLiteral("shouldSkipVerification"));
    // The sense is negative: true asks to skip the check. Dereferencing an empty optional is
    // undefined behaviour, so test for a value first.
    return kxOptionalBool(v);
}

void KXGeneralCopyOptionsBlobProperties::setShouldSkipVerification(std::optional<bool> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("shouldSkipVerification"));
}

QString KXGeneralCopyOptionsBlobProperties::wildcardHandlingIdentifier() const
{
    const QVariant v = valueForKey(QStringLiteral("wildcardHandlingIdentifier"));
    // Read and returned like hashModeIdentifier, as unchecked text; interpreting it is left to the
    // caller.
    return v.toString();
}

void KXGeneralCopyOptionsBlobProperties::setWildcardHandlingIdentifier(const QString& value)
{
    setValueForKey(value, QStringLiteral("wildcardHandlingIdentifier"));
}
