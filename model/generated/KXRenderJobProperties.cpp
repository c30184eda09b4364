// Written by scripts/entity-accessors.py from the library model: change the model and run it again.

#include "model/generated/KXRenderJobProperties.h"

#include "model/KXFolder.h"
#include "model/KXRenderConfiguration.h"

// Connects a render job to its source folder and its render configurations through keyed storage.
// The folder is a single reference, narrowed by a dynamic cast, while the configurations form a
// list that can be set whole or edited in steps. The list methods all name the same key, so a
// change to that string has to be made in all of them.
KXFolderRef KXRenderJobProperties::sourceFolder() const
{
    return std::dynamic_pointer_cast<KXFolder>(objectForKey(QStringLiteral("sourceFolder")));
}

void KXRenderJobProperties::setSourceFolder(const KXFolderRef& value)
{
    setObjectForKey(value, QStringLiteral("sourceFolder"));
}

QList<KXRenderConfigurationRef> KXRenderJobProperties::renderConfigurations() const
{
    return kxCastObjects<KXRenderConfiguration>(objectsForKey(QStringLiteral("renderConfigurations")));
}

void KXRenderJobProperties::setRenderConfigurations(const QList<KXRenderConfigurationRef>& values)
{
    // The conversion is needed because QList types with different element types are unrelated in
    // C++.
    setObjectsForKey(kxManagedObjects(values), QStringLiteral("renderConfigurations"));
}

void KXRenderJobProperties::addRenderConfigurationsObject(const KXRenderConfigurationRef& value)
{
    addObjectForKey(value, QStringLiteral("renderConfigurations"));
}

void KXRenderJobProperties::removeRenderConfigurationsObject(const KXRenderConfigurationRef& value)
{
    removeObjectForKey(value, QStringLiteral("renderConfigurations"));
}

void KXRenderJobProperties::addRenderConfigurations(const QList<KXRenderConfigurationRef>& values)
{
    // There is no rollback: if the call for a third value throws, the first two have already been
    // passed on.
    for (const KXRenderConfigurationRef& value : values)
        addObjectForKey(value, QStringLiteral("renderConfigurations"));
}

void KXRenderJobProperties::removeRenderConfigurations(const QList<KXRenderConfigurationRef>& values)
{
    for (const KXRenderConfigurationRef& value : values)
        removeObjectForKey(value, QStringLiteral("renderConfigurations"));
}
