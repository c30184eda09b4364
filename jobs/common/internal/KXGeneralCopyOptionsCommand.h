#pragma once

#include "model/KXModelForward.h"
#include "platform/core/KPObject.h"

#include <memory>

class KXGeneralCopyOptions;

// Carries the copy options of a wizard to the camera-import items, which ask it for the folder
// a version is copied into.
class KXGeneralCopyOptionsCommand : public KPObject
{
    KP_OBJECT(KXGeneralCopyOptionsCommand)
public:
    explicit KXGeneralCopyOptionsCommand(std::shared_ptr<KXGeneralCopyOptions> options = nullptr);
    ~KXGeneralCopyOptionsCommand() override;

    std::shared_ptr<KXGeneralCopyOptions> options() const { return mOptions; }
    void setOptions(const std::shared_ptr<KXGeneralCopyOptions>& options) { mOptions = options; }
    // The source folder path when it is not empty, else null.
    QString destinationFolderPathForVideoVersion(const KXVersionRef& version, const QString& sourceFolderPath) const;

private:
    std::shared_ptr<KXGeneralCopyOptions> mOptions;
};
