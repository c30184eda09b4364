#pragma once

#include "platform/core/KPObject.h"

#include <memory>
#include <optional>

class KXEnumWildcardHandling;
class XBEnumHashMode;

// The copy options of a copy or offload job. New options: hash mode MHL, no overwrite, no reel
// folder icons, Finder labels on, verification not skipped, wildcard handling "inherit"; the
// enumerations have no user-defaults key, so reading options from a blob never touches the
// user's defaults. The flags may be unset (a blob with a null value).
class KXGeneralCopyOptions : public KPObject
{
    KP_OBJECT(KXGeneralCopyOptions)
public:
    KXGeneralCopyOptions();
    ~KXGeneralCopyOptions() override;

    std::shared_ptr<XBEnumHashMode> hashMode() const { return mHashMode; }
    void setHashMode(const std::shared_ptr<XBEnumHashMode>& hashMode) { mHashMode = hashMode; }
    std::optional<bool> overwriteExistingFiles() const { return mOverwriteExistingFiles; }
    void setOverwriteExistingFiles(std::optional<bool> value) { mOverwriteExistingFiles = value; }
    std::optional<bool> generateReelFolderIcons() const { return mGenerateReelFolderIcons; }
    void setGenerateReelFolderIcons(std::optional<bool> value) { mGenerateReelFolderIcons = value; }
    std::optional<bool> colorFinderLabels() const { return mColorFinderLabels; }
    void setColorFinderLabels(std::optional<bool> value) { mColorFinderLabels = value; }
    std::optional<bool> shouldSkipVerification() const { return mShouldSkipVerification; }
    void setShouldSkipVerification(std::optional<bool> value) { mShouldSkipVerification = value; }
    std::shared_ptr<KXEnumWildcardHandling> wildcardHandling() const { return mWildcardHandling; }
    void setWildcardHandling(const std::shared_ptr<KXEnumWildcardHandling>& handling) { mWildcardHandling = handling; }

    // The boolean view of overwriteExistingFiles.
    bool forceOverwrite() const { return mOverwriteExistingFiles.value_or(false); }
    void setForceOverwrite(bool value) { mOverwriteExistingFiles = value; }

    QVariant valueForKey(const QString& key) const override;

private:
    std::shared_ptr<XBEnumHashMode> mHashMode;
    std::optional<bool> mOverwriteExistingFiles = false;
    std::optional<bool> mGenerateReelFolderIcons = false;
    std::optional<bool> mColorFinderLabels = true;
    std::optional<bool> mShouldSkipVerification = false;
    std::shared_ptr<KXEnumWildcardHandling> mWildcardHandling;
};
using KXGeneralCopyOptionsRef = std::shared_ptr<KXGeneralCopyOptions>;

// A new command that carries the options to a camera-import item (its general copy options
// command), for the wizards that make clip import items of their own.
std::shared_ptr<KPObject> kxGeneralCopyOptionsCommandWithOptions(const KXGeneralCopyOptionsRef& options);
