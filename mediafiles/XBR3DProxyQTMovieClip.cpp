/*
 * Loads QuickTime metadata through the base class, then merges one more service reply into it for
 * the header info.
 */
#include "mediafiles/XBR3DProxyQTMovieClip.h"

#include "mediafiles/XBR3DProxyQTMovieHeaderInfo.h"

void XBR3DProxyQTMovieClip::createHeaderInfo()
{
    setHeaderInfo(
        XBHeaderInfo::headerInfoWithDictionary<XBR3DProxyQTMovieHeaderInfo>(metadata().value_or(QVariantMap())));
}

void XBR3DProxyQTMovieClip::createAdditionalMetadata()
{
    mergeIntoMetadata(redInfoDictionary());
}

void XBR3DProxyQTMovieClip::loadMetadata()
{
    XBQTMovieClip::loadMetadata();
    // Runs last, so that RED values replace QuickTime values with the same key.
    createAdditionalMetadata();
}

std::optional<QVariantMap> XBR3DProxyQTMovieClip::redInfoDictionary()
{
    return sendKVNMetadataRequest(QStringLiteral("redInfoDictionary"));
}
