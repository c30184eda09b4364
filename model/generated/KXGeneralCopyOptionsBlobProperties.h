#pragma once

// Written by scripts/entity-accessors.py from the library model: change the model and run it again.

#include "platform/store/KPManagedObject.h"
#include "model/KXEntityValues.h"
#include "model/KXModelForward.h"

// The stored keys of the library entity "GeneralCopyOptionsBlob".
class KXGeneralCopyOptionsBlobProperties : public KPManagedObject
{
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
