// Written by scripts/entity-accessors.py from the library model: change the model and run it again.

#include "model/generated/KXArchiveTaskProperties.h"

#include "model/KXArchive.h"
#include "model/KXTapeSet.h"
#include "model/KXVideoResource.h"

// Gives typed access to three related objects, each kept by the base under its own key and fetched
// again on each call. The getters narrow the base's generic object pointer to the wanted class,
// while the setters pass the typed pointer on as it is.
KXVideoResourceRef KXArchiveTaskProperties::sourceResource() const
{
    return std::dynamic_pointer_cast<KXVideoResource>(objectForKey(QStringLiteral("sourceResource")));
}

void KXArchiveTaskProperties::setSourceResource(const KXVideoResourceRef& value)
{
    setObjectForKey(value, QStringLiteral("sourceResource"));
}

KXTapeSetRef KXArchiveTaskProperties::tapeSet() const
{
    return std::dynamic_pointer_cast<KXTapeSet>(objectForKey(QStringLiteral("tapeSet")));
}

void KXArchiveTaskProperties::setTapeSet(const KXTapeSetRef& value)
{
    setObjectForKey(value, QStringLiteral("tapeSet"));
}

KXArchiveRef KXArchiveTaskProperties::destinationArchive() const
{
    // A null result can mean an unset key or an object of another class. The cast needs the full
    // KXArchive type, hence the include above.
    return std::dynamic_pointer_cast<KXArchive>(objectForKey(QStringLiteral("destinationArchive")));
}

void KXArchiveTaskProperties::setDestinationArchive(const KXArchiveRef& value)
{
    setObjectForKey(value, QStringLiteral("destinationArchive"));
}
