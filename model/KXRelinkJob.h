#pragma once

#include "model/KXActivityJob.h"
#include "model/KXEntityValues.h"
#include "model/KXModelForward.h"

// The library entity "RelinkJob".
class KXRelinkJob : public KXActivityJob
{
    KP_OBJECT(KXRelinkJob)
public:
    KXFolderRef sourceFolder() const;
    void setSourceFolder(const KXFolderRef& value);
    KXDestinationPathRef sourcePath() const;
    void setSourcePath(const KXDestinationPathRef& value);
};
