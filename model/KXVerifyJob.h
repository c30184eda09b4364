#pragma once

#include "model/KXActivityJob.h"
#include "model/KXEntityValues.h"
#include "model/KXModelForward.h"

// The library entity "VerifyJob".
class KXVerifyJob : public KXActivityJob
{
    KP_OBJECT(KXVerifyJob)
public:
    KXFolderRef sourceFolder() const;
    void setSourceFolder(const KXFolderRef& value);
};
