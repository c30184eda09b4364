#pragma once

#include "model/KXActivityTask.h"
#include "model/KXEntityValues.h"
#include "model/KXModelForward.h"

// The library entity "RelinkTask".
class KXRelinkTask : public KXActivityTask
{
    KP_OBJECT(KXRelinkTask)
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
