// Written by scripts/entity-accessors.py from the library model: change the model and run it again.

#include "model/generated/KXVerifyTaskProperties.h"

#include "model/KXHashInfo.h"
#include "model/KXVideoResource.h"

// Links a task to a video resource and a hash info object by key, where each getter returns null
// if the object is absent or of another class.
KXVideoResourceRef KXVerifyTaskProperties::verifyResource() const
{
    return std::dynamic_pointer_cast<KXVideoResource>(objectForKey(QStringLiteral("verifyResource")));
}

void KXVerifyTaskProperties::setVerifyResource(const KXVideoResourceRef& value)
{
    setObjectForKey(value, QStringLiteral("verifyResource"));
}

KXHashInfoRef KXVerifyTaskProperties::generatedHashInfo() const
{
    return std::dynamic_pointer_cast<KXHashInfo>(objectForKey(QStringLiteral("generatedHashInfo")));
}

void KXVerifyTaskProperties::setGeneratedHashInfo(const KXHashInfoRef& value)
{
    // Replaces the link only; the verifyResource key is not touched.
    setObjectForKey(value, QStringLiteral("generatedHashInfo"));
}
