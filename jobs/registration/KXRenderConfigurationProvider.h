#pragma once

#include "jobs/registration/KXRegistrationProviders.h"

// The render configurations (preset plus destination) of a render registration, answered once
// the providing operation has run (before that, an empty list).
class KXRenderConfigurationProvider
{
public:
    virtual ~KXRenderConfigurationProvider() = default;
    virtual KXObjectIDList renderConfigurationIDs() const = 0;
};
