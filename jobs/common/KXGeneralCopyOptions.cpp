/*
 * Sets up the copy options with both enumerations present and answers key-value lookups by
 * comparing the key with each option's name, leaving other keys to KPObject.
 */
#include "jobs/common/KXGeneralCopyOptions.h"

#include "jobs/common/internal/KXEnumWildcardHandling.h"
#include "mediafiles/XBEnumerations.h"
#include "platform/core/KPKeyValueCoding.h"

namespace {
// An unset flag becomes an invalid QVariant, so readers can tell it from a stored false.
QVariant kxCopyOptionFlag(std::optional<bool> value)
{
    return value ? QVariant(*value) : QVariant();
}
} // namespace

KXGeneralCopyOptions::KXGeneralCopyOptions()
    : mHashMode(KUEnum::create<XBEnumHashMode>()), mWildcardHandling(KUEnum::create<KXEnumWildcardHandling>())
{
}

KXGeneralCopyOptions::~KXGeneralCopyOptions() = default;

QVariant KXGeneralCopyOptions::valueForKey(const QString& key) const
{
    if (key == QLatin1String("hashMode"))
        return kpObjectValue(mHashMode);
    if (key == QLatin1String("overwriteExistingFiles"))
        return kxCopyOptionFlag(mOverwriteExistingFiles);
    if (key == QLatin1String("generateReelFolderIcons"))
        return kxCopyOptionFlag(mGenerateReelFolderIcons);
    if (key == QLatin1String("colorFinderLabels"))
        return kxCopyOptionFlag(mColorFinderLabels);
    if (key == QLatin1String("shouldSkipVerification"))
        return kxCopyOptionFlag(mShouldSkipVerification);
    if (key == QLatin1String("wildcardHandling"))
        return kpObjectValue(mWildcardHandling);
    // Unlike "overwriteExistingFiles", this key gives a plain bool: for an unset flag it answers
    // false where the other answers an invalid QVariant.
    if (key == QLatin1String("forceOverwrite"))
        return forceOverwrite();
    return KPObject::valueForKey(key);
}
