/*
 * Raises an invalid-argument exception whose text names the object's class, the selector that was
 * called and the object's address.
 */
#include "mediafiles/XBLog.h"

#include "platform/core/KPException.h"
#include "platform/core/KPFormat.h"
#include "platform/core/KPObject.h"

void xbRaiseUnrecognizedSelector(const KPObject& object, const char* selector)
{
    KPException::raise(KPInvalidArgumentException,
                       kpFormat("-[%@ %s]: unrecognized selector sent to instance %p", object.className(), selector,
                                static_cast<const void*>(&object)));
}
