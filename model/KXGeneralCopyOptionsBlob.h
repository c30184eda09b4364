#pragma once

#include "platform/store/KPManagedObject.h"
#include "model/KXEntityValues.h"
#include "model/KXModelForward.h"

// The library entity "GeneralCopyOptionsBlob".
class KXGeneralCopyOptionsBlob : public KPManagedObject
{
    KP_OBJECT(KXGeneralCopyOptionsBlob)
public:
    QString hashModeIdentifier() const;
    void setHashModeIdentifier(const QString& value);
    std::optional<bool> overwriteExistingFiles() const;
    void setOverwriteExistingFiles(std::optional<bool> value);
    std::optional<bool> generateReelFolderIcons() const;
    void setGenerateReelFolderIcons(std::optional<bool> value);
    std::optional<bool> colorFinderLabels() const;
    void setColorFinderLabels(std::optional<bool> value);
    std::optional<bool> shouldSkipVerification() const;
    void setShouldSkipVerification(std::optional<bool> value);
    QString wildcardHandlingIdentifier() const;
    void setWildcardHandlingIdentifier(const QString& value);
};
