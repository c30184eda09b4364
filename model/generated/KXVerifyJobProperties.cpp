// Written by scripts/entity-accessors.py from the library model: change the model and run it again.

#include "model/generated/KXVerifyJobProperties.h"

#include "model/KXFolder.h"

KXFolderRef KXVerifyJobProperties::sourceFolder() const
{
    return std::dynamic_pointer_cast<KXFolder>(objectForKey(QStringLiteral("sourceFolder")));
}

void KXVerifyJobProperties::setSourceFolder(const KXFolderRef& value)
{
    setObjectForKey(value, QStringLiteral("sourceFolder"));
}
