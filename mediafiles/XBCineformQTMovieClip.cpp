/*
 * Builds the metadata in two layers, the QuickTime dictionary first and the CineForm dictionary
 * merged into it, and makes the header info from the metadata set at that moment, or from an empty
 * map.
 */
#include "mediafiles/XBCineformQTMovieClip.h"

#include "mediafiles/XBCineformQTMovieHeaderInfo.h"

void XBCineformQTMovieClip::createHeaderInfo()
{
    setHeaderInfo(
        XBHeaderInfo::headerInfoWithDictionary<XBCineformQTMovieHeaderInfo>(metadata().value_or(QVariantMap())));
}

void XBCineformQTMovieClip::createMetadata()
{
    XBQTMovieClip::createMetadata();
    mergeIntoMetadata(cineformInfoDictionary());
}

std::optional<QVariantMap> XBCineformQTMovieClip::cineformInfoDictionary()
{
    return sendKVNMetadataRequest(QStringLiteral("cineformInfoDictionary"));
}
