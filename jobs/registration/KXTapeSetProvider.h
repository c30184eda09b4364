#pragma once

#include "jobs/registration/KXRegistrationProviders.h"

// The tape sets an archive registration writes to, answered once the providing operation has
// run (before that, an empty list).
class KXTapeSetProvider
{
public:
    virtual ~KXTapeSetProvider() = default;
    virtual KXObjectIDList tapeSetIDs() const = 0;
};
