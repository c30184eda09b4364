#pragma once

// Written by scripts/entity-accessors.py from the library model: change the model and run it again.

#include "model/KXActivityTask.h"
#include "model/KXEntityValues.h"
#include "model/KXModelForward.h"

// The stored keys of the library entity "RelinkTask".
class KXRelinkTaskProperties : public KXActivityTask
{
public:
    std::optional<bool> replaceMissing() const;
    void setReplaceMissing(std::optional<bool> value);
    KXVideoResourceRef verifyResource() const;
    void setVerifyResource(const KXVideoResourceRef& value);
    KXVideoResourceRef createdResource() const;
    void setCreatedResource(const KXVideoResourceRef& value);
    KXDestinationPathRef verifyPath() const;
    void setVerifyPath(const KXDestinationPathRef& value);
    KXResourceOwnerRef resourceOwner() const;
    void setResourceOwner(const KXResourceOwnerRef& value);
};
