#include "XBLog.h"

#include "KPException.h"
#include "KPFormat.h"
#include "KPObject.h"

void xbRaiseUnrecognizedSelector(const KPObject& object, const char* selector)
{
    KPException::raise(KPInvalidArgumentException,
                       kpFormat("-[%@ %s]: unrecognized selector sent to instance %p", object.className(), selector,
                                static_cast<const void*>(&object)));
}
