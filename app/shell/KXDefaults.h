#pragma once

#include "platform/core/KPUserDefaults.h"

// Stores the value unless the defaults answer it already: every store rewrites the defaults
// file, which start-up and quit would otherwise do for values that stay the same.
inline void kxSetDefaultIfChanged(const QVariant& value, const QString& key)
{
    KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
    if (defaults.objectForKey(key) != value)
        defaults.setObject(value, key);
}
