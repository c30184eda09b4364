#include "mediafiles/XBQTMovieClip.h"

#include "mediafiles/XBClipMetadataCache.h"
#include "mediafiles/XBQTMovieHeaderInfo.h"
#include "platform/core/KPFormat.h"
#include "utilities/ipc/XPCRequest.h"

void XBQTMovieClip::createMetadata()
{
    XBMovieClip::createMetadata();
    mergeIntoMetadata(movieInfoDictionary());
    mergeIntoMetadata(metadataInfoDictionary());
}

QString XBQTMovieClip::cacheName() const
{
    return kpFormat("%@-%@", path(), QStringLiteral("XBQTMovieClip"));
}

void XBQTMovieClip::createHeaderInfo()
{
    setHeaderInfo(XBHeaderInfo::headerInfoWithDictionary<XBQTMovieHeaderInfo>(metadata().value_or(QVariantMap())));
}

void XBQTMovieClip::loadMetadata()
{
    mRequestFailed = false;
    bool created = false;
    const std::optional<QVariantMap> cached =
        XBClipMetadataCache::sharedCache().metadataForKey(cacheName(), [this, &created]() -> std::optional<QVariantMap> {
            createMetadata();
            created = true;
            if (mRequestFailed)
                return std::nullopt;
            return metadata();
        });
    if (cached)
        setMetadata(cached);
    else if (!created)
        setMetadata(std::nullopt);
}

std::optional<QVariantMap> XBQTMovieClip::movieInfoDictionary()
{
    return sendKVNMetadataRequest(QStringLiteral("technicalMetadata"));
}

std::optional<QVariantMap> XBQTMovieClip::metadataInfoDictionary()
{
    return sendKVNMetadataRequest(QStringLiteral("auxiliaryMetadata"));
}

std::optional<QVariantMap> XBQTMovieClip::sendKVNMetadataRequest(const QString& action)
{
    auto request = std::make_shared<XPCRequest>(METADATA_XPC_SERVICE);
    request->setParameters({{QStringLiteral("action"), action}, {QStringLiteral("filePath"), path()}});
    request->setTimeout(kMetadataRequestTimeoutMs);
    std::optional<QVariantMap> reply = request->send();
    if (!reply)
        mRequestFailed = true;
    return reply;
}

void XBQTMovieClip::mergeIntoMetadata(const std::optional<QVariantMap>& reply)
{
    QVariantMap merged = metadata().value_or(QVariantMap());
    if (reply)
        for (auto it = reply->begin(); it != reply->end(); ++it)
            merged.insert(it.key(), it.value());
    setMetadata(merged);
}
