/*
 * Builds a grade's URI from its uid and answers two extra keys, the URI and the in-memory
 * thumbnail, handing other keys to KDManagedObject. The class is registered as abstract.
 */
#include "model/KXGrade.h"

#include "model/KXGradeBinInfo.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoVersion.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPFormat.h"

KP_REGISTER_ABSTRACT_CLASS(KXGrade, KDManagedObject);

QUrl KXGrade::URIIdentifier() const
{
    return QUrl(kpFormat("gradeUid://%@", uid()));
}

QVariant KXGrade::valueForKey(const QString& key) const
{
    if (key == QLatin1String("URIIdentifier"))
        return QVariant(URIIdentifier());
    if (key == QLatin1String("cachedThumbnail"))
        return mCachedThumbnail;
    return KDManagedObject::valueForKey(key);
}
