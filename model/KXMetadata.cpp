/*
 * Rebuilds a header info object from the stored bytes, choosing its class by the stored name.
 */
#include "model/KXMetadata.h"

#include "mediafiles/XBHeaderInfo.h"
#include "model/KXResourceOwner.h"
#include "platform/core/KPClassRegistry.h"

KP_REGISTER_CLASS(KXMetadata, KDManagedObject);

std::shared_ptr<XBHeaderInfo> KXMetadata::headerInfo() const
{
    const QByteArray bytes = data();
    // Empty data ends here, before the name is looked at, so a name alone yields no header info.
    if (bytes.isEmpty())
        return nullptr;
    const QString subclassName = name();
    if (!subclassName.isEmpty() && XBHeaderInfo::registeredSubclassNames().contains(subclassName))
        return XBHeaderInfo::headerInfoWithSubclassName(subclassName, bytes);
    return XBHeaderInfo::headerInfoWithData<XBHeaderInfo>(bytes);
}
